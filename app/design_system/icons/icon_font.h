#pragma once

// Icons are glyphs of the line-icon font, addressed by code point. The named
// ones below are those the application's screens share; others are written as
// their code point where they are used.

#include <QChar>
#include <QFont>
#include <QString>

class QPainter;
class QRectF;
class QColor;

namespace vo::icons {

inline constexpr char16_t bellOff = 0xE05A; // shelve, mute and muted chips
inline constexpr char16_t check = 0xE06C;   // check mark
inline constexpr char16_t chevronDown = 0xE06D;
inline constexpr char16_t chevronRight = 0xE06F; // trailing arrow, details link
inline constexpr char16_t chevronUp = 0xE070;
inline constexpr char16_t attention = 0xE077; // circle-alert: a row that needs the user
inline constexpr char16_t clock = 0xE087;     // stale, frozen
inline constexpr char16_t externalLink = 0xE0B9;
inline constexpr char16_t panel = 0xE0FF;
inline constexpr char16_t logOut = 0xE10E; // sign out
inline constexpr char16_t boardExit = 0xE11B;
inline constexpr char16_t search = 0xE151;
inline constexpr char16_t mute = 0xE1AC;
inline constexpr char16_t offline = 0xE1AF; // wifi-off
inline constexpr char16_t cross = 0xE1B2;   // close, dismiss, not met

// The bundled icon font at a size in logical pixels (scaled like text by textScale).
QFont iconFont(double px, double textScale = 1.0);
QString glyph(char16_t codePoint);

// Paints one icon centred in the box, `px` high, in one colour.
void paintIcon(QPainter &painter, const QRectF &box, char16_t codePoint, double px, const QColor &color);

} // namespace vo::icons

#pragma once

// The update banner's look, painted apart from its widget: a glass card (the
// raised surface, radius 18, an accent hairline and an accent glow over a drop
// shadow) holding an icon badge and a title over one line of text. The
// actions are widgets of their own laid over the card's right end.

#include "app/design_system/theme/vorantis_theme.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace vo {

struct GlassCardLook {
    QColor fill;
    QColor border;
    double radius = 18;
    std::vector<BoxShadow> shadows;
};
GlassCardLook glassCardLook(const VorantisColors &colors);
// Shadows, then the card, in `rect`.
void paintGlassCard(QPainter &p, const QRectF &rect, const VorantisTheme &theme);

// A square badge of `rect.width()`: accent tint, accent hairline, the glyph in accent.
void paintIconBadge(QPainter &p, const QRectF &rect, char16_t glyph, double glyphSize,
                    const VorantisTheme &theme);

struct UpdateBannerPaint {
    ThemePtr theme;
    QRectF card; // the card inside the painted area (room around it for the shadows)
    QString title;
    QString text;
    double actionsWidth = 0; // kept free at the card's right end
};

// The card's padding and the badge, as the widget lays out its actions by them.
struct UpdateBannerMetrics {
    static constexpr double padLeft = 16, padTop = 14, padRight = 12, padBottom = 14;
    static constexpr double badge = 34, badgeGlyph = 16, gap = 13, lineGap = 2;
    static constexpr double outside = 12; // the card's distance from the window's edges
};
// The card's height for a theme (the badge or the two lines, whichever is taller, or the actions).
double updateBannerCardHeight(const VorantisTheme &theme, double actionsHeight);

void paintUpdateBanner(QPainter &p, const UpdateBannerPaint &ctx);

} // namespace vo

#pragma once

// How widgets read their tokens: voColors(this) and its six siblings find the
// theme of the nearest themed ancestor (a window, or a subtree such as the
// wall-mount board), else the application's theme. There is no fallback family:
// a widget outside any theme fails at once.
//
// The references returned stay valid until the theme of that scope changes;
// read them while painting or laying out, do not keep them.

#include "app/design_system/theme/vorantis_theme.h"

#include <QObject>

#include <functional>
#include <stdexcept>

class QWidget;

namespace vo {

class ThemeMissingError : public std::logic_error {
public:
    explicit ThemeMissingError(const char *familyName);
};

// Themes a subtree (its palette too); an empty pointer removes the scope's own theme.
void setTheme(QWidget *scope, ThemePtr theme);
// The theme of every widget outside a themed subtree (the UI context's); sets
// the application palette and font.
void setApplicationTheme(ThemePtr theme);
ThemePtr applicationTheme();

// The theme in force for the widget (nullptr: the application's), or empty.
ThemePtr themeOf(const QWidget *widget);

const VorantisColors &voColors(const QWidget *widget);
const VorantisSpacing &voSpacing(const QWidget *widget);
const VorantisTypography &voType(const QWidget *widget);
const VorantisElevation &voElevation(const QWidget *widget);
const VorantisEffects &voEffects(const QWidget *widget);
const VorantisMotion &voMotion(const QWidget *widget);
const VorantisDataViz &voDataViz(const QWidget *widget);

// Calls fn whenever the appearance changes (any theme, application or subtree,
// of the UI context in force), for as long as receiver lives. Themed widgets
// repaint and drop cached pixmaps on it.
QMetaObject::Connection onAppearanceChanged(QObject *receiver, std::function<void()> fn);

} // namespace vo

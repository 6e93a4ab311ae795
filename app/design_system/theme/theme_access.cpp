/*
 * Finds the theme that applies to a widget and hands out its parts. setTheme() stores a theme per
 * scope widget, themeOf() prefers the nearest one and falls back to the application's, and the
 * typed accessors go through family(), which throws when the theme or the requested part is
 * absent. Separate helpers subscribe to appearance changes and label widget errors for reporting.
 */
#include "app/design_system/theme/theme_access.h"

#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/theme/ui_context.h"
#include "lib/async/spawn.h"

#include <QApplication>
#include <QWidget>

namespace vo {

namespace {

const ScopeKey<ThemePtr> kThemeScope{"theme"};

WidgetScope<ThemePtr> &themeScopes()
{
    return UiContext::current().scope(kThemeScope);
}

template <class T>
const T &family(const QWidget *widget, std::shared_ptr<const T> VorantisTheme::*member, const char *name)
{
    const ThemePtr theme = themeOf(widget);
    if (!theme || !((*theme).*member))
        throw ThemeMissingError(name);
    // The reference points into an object owned by the theme, and the local ThemePtr ends here.
    // Callers should fetch it again after a theme change instead of keeping it.
    return *((*theme).*member);
}

} // namespace

ThemeMissingError::ThemeMissingError(const char *familyName)
    : std::logic_error(std::string("Vorantis ") + familyName +
                       " not found in Theme \u2014 wrap the app in vorantisTheme().")
{}

void setTheme(QWidget *scope, ThemePtr theme)
{
    if (!scope)
        return;
    if (theme) {
        // The palette must be read first, because the next line moves `theme` away.
        scope->setPalette(theme->palette());
        themeScopes().set(scope, std::move(theme));
    } else {
        themeScopes().clear(scope);
        // A default palette drops the explicit colours, so the widget inherits its palette again.
        scope->setPalette(QPalette());
    }
    // Sent even when the same theme is set again, as nothing here compares it with the old one.
    UiContext::current().notifyAppearanceChanged();
}

void setApplicationTheme(ThemePtr theme)
{
    UiContext::current().setApplicationTheme(std::move(theme));
}

ThemePtr applicationTheme()
{
    return UiContext::current().applicationTheme();
}

ThemePtr themeOf(const QWidget *widget)
{
    if (const ThemePtr *scoped = themeScopes().nearest(widget))
        return *scoped;
    return UiContext::current().applicationTheme();
}

const VorantisColors &voColors(const QWidget *w)
{
    return family(w, &VorantisTheme::colors, "VorantisColors");
}
const VorantisSpacing &voSpacing(const QWidget *w)
{
    return family(w, &VorantisTheme::spacing, "VorantisSpacing");
}
const VorantisTypography &voType(const QWidget *w)
{
    return family(w, &VorantisTheme::typography, "VorantisTypography");
}
const VorantisElevation &voElevation(const QWidget *w)
{
    return family(w, &VorantisTheme::elevation, "VorantisElevation");
}
const VorantisEffects &voEffects(const QWidget *w)
{
    return family(w, &VorantisTheme::effects, "VorantisEffects");
}
const VorantisMotion &voMotion(const QWidget *w)
{
    return family(w, &VorantisTheme::motion, "VorantisMotion");
}
const VorantisDataViz &voDataViz(const QWidget *w)
{
    return family(w, &VorantisTheme::dataViz, "VorantisDataViz");
}

void reportWidgetFault(std::exception_ptr error, const QWidget *widget, const QEvent *event)
{
    const QString name = widget ? widget->objectName() : QString();
    // For a widget named "gauge", a paint event is labelled "paint gauge" and an event of type 2
    // "event 2 gauge"; without an event the label starts with "event 0".
    const QString what = event && event->type() == QEvent::Paint
                             ? QStringLiteral("paint")
                             : QStringLiteral("event %1").arg(event ? int(event->type()) : 0);
    async::reportUnhandled(error, name.isEmpty() ? what : what + QLatin1Char(' ') + name);
}

QMetaObject::Connection onAppearanceChanged(QObject *receiver, std::function<void()> fn)
{
    // `receiver` is the connection's context object: its destruction ends the connection, so `fn`
    // may use it without disconnecting by hand.
    return QObject::connect(&UiContext::current(), &UiContext::appearanceChanged, receiver, std::move(fn));
}

} // namespace vo

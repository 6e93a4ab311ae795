#include "app/design_system/theme/theme_access.h"

#include "app/design_system/theme/widget_scope.h"

#include <QApplication>
#include <QWidget>

namespace vo {

namespace {

WidgetScope<ThemePtr> &themeScopes()
{
    static WidgetScope<ThemePtr> scopes;
    return scopes;
}

ThemePtr &appTheme()
{
    static ThemePtr theme;
    return theme;
}

template <class T>
const T &family(const QWidget *widget, std::shared_ptr<const T> VorantisTheme::*member, const char *name)
{
    const ThemePtr theme = themeOf(widget);
    if (!theme || !((*theme).*member))
        throw ThemeMissingError(name);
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
        scope->setPalette(theme->palette());
        themeScopes().set(scope, std::move(theme));
    } else {
        themeScopes().clear(scope);
        scope->setPalette(QPalette());
    }
    emit ThemeHub::instance().appearanceChanged();
}

void setApplicationTheme(ThemePtr theme)
{
    appTheme() = theme;
    if (theme && qApp) {
        loadBundledFonts();
        QApplication::setPalette(theme->palette());
        QApplication::setFont(theme->defaultFont());
    }
    emit ThemeHub::instance().appearanceChanged();
}

ThemePtr applicationTheme()
{
    return appTheme();
}

ThemePtr themeOf(const QWidget *widget)
{
    if (const ThemePtr *scoped = themeScopes().nearest(widget))
        return *scoped;
    return appTheme();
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

ThemeHub &ThemeHub::instance()
{
    static ThemeHub hub;
    return hub;
}

QMetaObject::Connection onAppearanceChanged(QObject *receiver, std::function<void()> fn)
{
    return QObject::connect(&ThemeHub::instance(), &ThemeHub::appearanceChanged, receiver, std::move(fn));
}

} // namespace vo

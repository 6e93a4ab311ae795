/*
 * Builds themes by bundling shared token families, and derives from them what plain Qt widgets and
 * modal surfaces draw with. vorantisTheme() builds a theme on first request and then returns it
 * from a static cache. wallMountOverlay() and lerpTheme() start from finished themes and copy them
 * before changing anything, because a theme is const and shared once handed out. Families are held
 * by pointer, so a copied theme costs little and unchanged families keep their identity.
 */
#include "app/design_system/theme/vorantis_theme.h"

#include <map>
#include <vector>

namespace vo {

namespace {

ThemePtr buildTheme(AppearanceMode mode)
{
    auto t = std::make_shared<VorantisTheme>();
    t->mode = mode;
    t->highContrast = mode == AppearanceMode::highContrast;
    // system counts as dark here; the field defaults to true, so light and high contrast depend on
    // this assignment to become false.
    t->isDark = mode == AppearanceMode::dark || mode == AppearanceMode::system;
    t->colors = VorantisColors::shared(mode);
    t->effects = VorantisEffects::forAppearance(mode);
    t->typography = VorantisTypography::shared(mode);
    t->spacing = VorantisSpacing::shared(mode);
    t->elevation = VorantisElevation::shared(mode);
    t->motion = VorantisMotion::shared();
    t->dataViz = VorantisDataViz::shared(mode);
    return t;
}

} // namespace

QPalette VorantisTheme::palette() const
{
    QPalette p;
    // A theme without colours yields Qt's default palette instead of dereferencing null.
    if (!colors)
        return p;
    const VorantisColors &c = *colors;
    p.setColor(QPalette::Window, c.background);
    p.setColor(QPalette::WindowText, c.textPrimary);
    p.setColor(QPalette::Base, c.surface);
    p.setColor(QPalette::AlternateBase, c.surfaceVariant);
    p.setColor(QPalette::Text, c.textPrimary);
    p.setColor(QPalette::PlaceholderText, c.textTertiary);
    p.setColor(QPalette::Button, c.surfaceVariant);
    p.setColor(QPalette::ButtonText, c.textPrimary);
    p.setColor(QPalette::BrightText, c.onAccent);
    p.setColor(QPalette::Highlight, c.accent);
    p.setColor(QPalette::HighlightedText, c.onAccent);
    p.setColor(QPalette::Link, c.accent);
    p.setColor(QPalette::LinkVisited, c.accent);
    p.setColor(QPalette::ToolTipBase, c.surfaceOverlay);
    p.setColor(QPalette::ToolTipText, c.textPrimary);
    p.setColor(QPalette::Light, c.surfaceOverlay);
    p.setColor(QPalette::Midlight, c.surfaceVariant);
    p.setColor(QPalette::Mid, c.border);
    p.setColor(QPalette::Dark, c.canvas);
    p.setColor(QPalette::Shadow, c.ink);
    // setColor() without a group writes the active, inactive and disabled groups alike, so these
    // disabled overrides must come after the general roles or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.textTertiary);
    p.setColor(QPalette::Disabled, QPalette::Highlight, c.inactive);
    return p;
}

QFont VorantisTheme::defaultFont() const
{
    return typography ? typography->body.font() : QFont(kInterFamily);
}

ModalSurfaceStyle VorantisTheme::dialogStyle() const
{
    if (!colors || !elevation)
        return {};
    // The values are positional: background, elevation, top radius, bottom radius, outline.
    // Reordering the struct's fields would silently swap the numbers.
    return ModalSurfaceStyle{colors->surfaceOverlay, elevation->dialogElevation, elevation->radiusSheet,
                             elevation->radiusSheet, BorderSide{colors->hairline, elevation->borderWidth}};
}

ModalSurfaceStyle VorantisTheme::bottomSheetStyle() const
{
    if (!colors || !elevation)
        return {};
    return ModalSurfaceStyle{colors->surfaceOverlay, 0, elevation->radiusSheet, 0, std::nullopt};
}

ThemePtr vorantisTheme(AppearanceMode mode)
{
    // At most one theme per appearance: the other key fields are fixed.
    static std::vector<std::pair<ThemeCacheKey, ThemePtr>> cache;
    // Only the mode varies between calls, so the linear search below stays as short as the list of
    // appearances.
    const ThemeCacheKey key{mode, GlowTier::a, SolvaneFormFactor::compact, TargetPlatform::desktopLinux};
    for (const auto &[k, theme] : cache) {
        if (k == key)
            return theme;
    }
    ThemePtr theme = buildTheme(mode);
    cache.emplace_back(key, theme);
    return theme;
}

ThemePtr wallMountOverlay(const ThemePtr &theme)
{
    if (!theme || !theme->effects)
        return theme;
    struct Entry {
        std::weak_ptr<const VorantisTheme> source;
        ThemePtr overlay;
    };
    // The source is held weakly so that the cache does not keep it alive; the overlay is held
    // strongly and goes when a later call finds its source expired.
    static std::map<const VorantisTheme *, Entry> cache;
    // Entries die with their source theme (a new theme may reuse its address).
    std::erase_if(cache, [](const auto &e) { return e.second.source.expired(); });
    if (auto it = cache.find(theme.get()); it != cache.end())
        return it->second.overlay;
    // Copies the pointers to all families, then swaps in a private copy of the effects. Writing to
    // the source's effects would change every theme that shares them.
    auto overlay = std::make_shared<VorantisTheme>(*theme);
    auto effects = std::make_shared<VorantisEffects>(*theme->effects);
    effects->intensity = 0.6;
    overlay->effects = std::move(effects);
    cache.emplace(theme.get(), Entry{theme, overlay});
    return overlay;
}

namespace {

template <class T>
std::shared_ptr<const T> lerpFamily(const std::shared_ptr<const T> &a, const std::shared_ptr<const T> &b,
                                    double t)
{
    // With one side missing, the other is used at any t: a null and b set gives b even at t = 0.2.
    // Identical sides return the shared instance, with no allocation and no change of identity.
    if (!a || !b || a == b)
        return t < 0.5 ? (a ? a : b) : (b ? b : a);
    return std::make_shared<const T>(a->lerp(*b, t));
}

// Effects and motion switch at the midpoint; keeping the shared instances keeps
// identity checks meaningful during the animation.
template <class T>
std::shared_ptr<const T> switchFamily(const std::shared_ptr<const T> &a, const std::shared_ptr<const T> &b,
                                      double t)
{
    return t < 0.5 ? a : b;
}

} // namespace

ThemePtr lerpTheme(const ThemePtr &from, const ThemePtr &to, double t)
{
    // The ends return the original objects, so a finished animation lands on the real theme and
    // not on an equal copy. The order matters when a side is empty: no from gives to, and no to
    // gives from.
    if (!from || t >= 1.0)
        return to;
    if (!to || t <= 0.0)
        return from;
    // The copy supplies the fields that cannot be blended: mode, isDark and highContrast. From
    // dark to light, t = 0.3 still reports dark, with colours already 0.3 of the way, while t =
    // 0.5 reports light.
    auto r = std::make_shared<VorantisTheme>(t < 0.5 ? *from : *to);
    r->colors = lerpFamily(from->colors, to->colors, t);
    r->typography = lerpFamily(from->typography, to->typography, t);
    r->spacing = lerpFamily(from->spacing, to->spacing, t);
    r->elevation = lerpFamily(from->elevation, to->elevation, t);
    r->dataViz = lerpFamily(from->dataViz, to->dataViz, t);
    r->effects = switchFamily(from->effects, to->effects, t);
    r->motion = switchFamily(from->motion, to->motion, t);
    return r;
}

} // namespace vo

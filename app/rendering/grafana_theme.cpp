/*
 * Turns a colour name into colour text for one palette and one value of the dark flag.
 * getColorByName asks the palette's own colours first, falls back to Grafana's tables, and
 * remembers the answer in a NameCache shared by the themes built on the same palette instance. The
 * cache list and its maps take no lock, so themes have to be built and asked on one thread.
 */
#include "app/rendering/grafana_theme.h"

#include "app/design_system/color/brand_color.h"
#include "app/rendering/grafana_classic_palette.h"

#include <QHash>

#include <array>
#include <utility>
#include <vector>

namespace vo {

// Names resolved for one palette: one map per value of the dark flag. Colour
// names on a dashboard are few, so the maps only grow.
struct SolvaneGrafanaTheme::NameCache {
    std::array<QHash<QString, QString>, 2> byDark;
};

namespace {

// One cache per palette instance, held only as long as the palette lives.
std::shared_ptr<SolvaneGrafanaTheme::NameCache> cacheFor(const std::shared_ptr<const VorantisColors> &palette)
{
    using Entry =
        std::pair<std::weak_ptr<const VorantisColors>, std::shared_ptr<SolvaneGrafanaTheme::NameCache>>;
    // The weak pointer lets a palette die while it is listed; its entry goes at the next call.
    static std::vector<Entry> entries;
    std::erase_if(entries, [](const Entry &e) { return e.first.expired(); });
    // Neither side ordering before the other means both share one owner. Two palettes with equal
    // colours but separate owners get separate caches.
    for (const auto &e : entries)
        if (!e.first.owner_before(palette) && !palette.owner_before(e.first))
            return e.second;
    auto cache = std::make_shared<SolvaneGrafanaTheme::NameCache>();
    entries.emplace_back(palette, cache);
    return cache;
}

QString hexOf(const QColor &color)
{
    // Each channel is padded to two digits, so (10, 0, 255) gives "#0A00FF"; alpha is dropped.
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QStringList classicPaletteFor(bool dark)
{
    QStringList out;
    out.reserve(kGrafanaClassicPaletteSize);
    for (const char *name : grafanaClassicPaletteNames())
        out.push_back(grafanaColorByName(QString::fromLatin1(name), dark));
    return out;
}

} // namespace

// The cache is looked up through m_colors because the parameter has been moved from by then; this
// needs m_colors to stay declared before m_cache.
SolvaneGrafanaTheme::SolvaneGrafanaTheme(std::shared_ptr<const VorantisColors> colors, bool isDark)
    : m_colors(std::move(colors)), m_isDark(isDark), m_cache(cacheFor(m_colors))
{}

SolvaneGrafanaTheme SolvaneGrafanaTheme::forAppearance(AppearanceMode mode)
{
    return SolvaneGrafanaTheme(VorantisColors::shared(mode), mode == AppearanceMode::dark);
}

QString SolvaneGrafanaTheme::getColorByName(const std::optional<QString> &name) const
{
    if (!name)
        return QString::fromLatin1(kFallbackColor);
    auto &map = m_cache->byDark[m_isDark ? 1 : 0];
    if (const auto it = map.constFind(*name); it != map.cend())
        return *it;
    const std::optional<QColor> brand = vorantisBrandColor(*name, *m_colors);
    QString text = brand ? hexOf(*brand) : grafanaColorByName(*name, m_isDark);
    map.insert(*name, text);
    return text;
}

const QStringList &SolvaneGrafanaTheme::classicPalette() const
{
    // These lists depend on the dark flag alone, not on the palette, so one of each serves every
    // theme and the returned reference stays valid.
    if (m_isDark) {
        static const QStringList dark = classicPaletteFor(true);
        return dark;
    }
    static const QStringList light = classicPaletteFor(false);
    return light;
}

} // namespace vo

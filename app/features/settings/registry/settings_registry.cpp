/*
 * Holds the fixed list of settings sections and answers questions about it. The lookups and the
 * visible list start from settingsSections(), and routeShapes() turns sections into route data.
 * Resolving a path ignores visibility, while visibleSettingsSectionsProvider and
 * settingsSectionRoutesFrom() watch it and so follow its changes.
 */
#include "app/features/settings/registry/settings_registry.h"

#include "app/features/settings/sections/settings_sections.h"

#include <algorithm>

namespace vo {

const reactive::Provider<bool> alwaysVisible(QStringLiteral("alwaysVisible"),
                                             [](reactive::Ref &) { return true; });

std::optional<QString> settingsGroupLabel(SettingsGroup group)
{
    switch (group) {
    // The identity group has no heading, which callers see as an empty optional rather than an
    // empty string.
    case SettingsGroup::identity:
        return std::nullopt;
    case SettingsGroup::display:
        return QStringLiteral("Appearance");
    case SettingsGroup::alerts:
        return QStringLiteral("Alerts");
    case SettingsGroup::device:
        return QStringLiteral("This device");
    case SettingsGroup::support:
        return QStringLiteral("Support");
    case SettingsGroup::adminTools:
        return QStringLiteral("Admin tools");
    }
    return std::nullopt;
}

std::optional<QString> settingsGroupCaption(SettingsGroup group)
{
    if (group == SettingsGroup::adminTools)
        return QStringLiteral("Only administrators see this");
    return std::nullopt;
}

const std::vector<SettingsSectionRef> &settingsSections()
{
    // Registry order; sections of features built later take their place here.
    static const std::vector<SettingsSectionRef> sections{
        accountSection(),       securitySection(),    appearanceSection(),
        notificationsSection(), preferencesSection(), helpSection(),
        aboutSection(),         developerSection(),   devicesSection(),
        demoScenariosSection(), viewAsSection(),      importPhonesSection(),
        betaAccessSection(),
    };
    return sections;
}

std::vector<SettingsSectionRef> sortedSettingsSections(std::vector<SettingsSectionRef> sections)
{
    std::stable_sort(sections.begin(), sections.end(),
                     [](const SettingsSectionRef &a, const SettingsSectionRef &b) {
                         // The group decides first and order counts only within a group: a section
                         // with order 90 in the first group still comes before one with order 10
                         // in the second.
                         if (a->group != b->group)
                             return int(a->group) < int(b->group);
                         return a->order < b->order;
                     });
    return sections;
}

const reactive::Provider<std::vector<SettingsSectionRef>>
    visibleSettingsSectionsProvider(QStringLiteral("visibleSettingsSectionsProvider"),
                                    [](reactive::Ref &ref) {
                                        std::vector<SettingsSectionRef> visible;
                                        for (const SettingsSectionRef &section : settingsSections()) {
                                            // Hidden sections are watched too. If they were
                                            // skipped, nothing would run this again when one of
                                            // them becomes visible.
                                            if (ref.watch(visibilityOf(section->visible)))
                                                visible.push_back(section);
                                        }
                                        return sortedSettingsSections(std::move(visible));
                                    });

SettingsSectionRef quickSettingsSection()
{
    // The first section marked quick wins, in registry order and not in screen order; null when
    // none is marked.
    for (const SettingsSectionRef &section : settingsSections()) {
        if (section->quick)
            return section;
    }
    return nullptr;
}

SettingsSectionRef sectionById(const QString &id)
{
    for (const SettingsSectionRef &section : settingsSections()) {
        if (section->id == id)
            return section;
    }
    return nullptr;
}

const SettingsChild *childById(const SettingsSection &section, const QString &id)
{
    for (const SettingsChild &child : section.children) {
        // The result points into the section's own children, so it is valid only while that
        // section exists and its list of children is unchanged.
        if (child.id == id)
            return &child;
    }
    return nullptr;
}

namespace {

// Produces one route per section and one entry per child, in the same order as the input.
// settingsSectionRoutesFrom() relies on this to address both by index, so don't filter or sort
// here. The flags start out true, which means open until a provider says otherwise.
std::vector<SettingsSectionRoute> routeShapes(const std::vector<SettingsSectionRef> &sections)
{
    std::vector<SettingsSectionRoute> routes;
    for (const SettingsSectionRef &section : sections) {
        SettingsSectionRoute route{section->id, section->title, true, {}};
        for (const SettingsChild &child : section->children)
            route.children.push_back({child.id, true});
        routes.push_back(std::move(route));
    }
    return routes;
}

} // namespace

std::optional<SettingsPage> settingsPageFor(const QString &path)
{
    // Built once, which is enough because the registry doesn't change and the flags stay true
    // here. A hidden section therefore still resolves to its page.
    static const std::vector<SettingsSectionRoute> shapes = routeShapes(settingsSections());
    const auto route = settingsRouteFor(path, shapes);
    if (!route)
        return std::nullopt;
    SettingsPage page{sectionById(route->section), nullptr};
    if (!page.section)
        return std::nullopt;
    // Without a child segment page.child stays null, which means the section's own page.
    if (route->child)
        page.child = childById(*page.section, *route->child);
    return page;
}

std::vector<SettingsSectionRoute> settingsSectionRoutesFrom(reactive::Ref &ref,
                                                            const std::vector<SettingsSectionRef> &sections)
{
    std::vector<SettingsSectionRoute> routes = routeShapes(sections);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Replaces the true set by routeShapes() with the present value; watching it lets the
        // caller's provider run again when it changes.
        routes[i].visible = ref.watch(visibilityOf(sections[i]->visible));
        for (std::size_t c = 0; c < sections[i]->children.size(); ++c) {
            // A child without a provider of its own stays allowed. The section's visibility is not
            // merged into this flag: a hidden section can have allowed children, so a reader has
            // to test both.
            if (const SettingsVisibility own = sections[i]->children[c].visible)
                routes[i].children[c].allowed = ref.watch(*own);
        }
    }
    return routes;
}

} // namespace vo

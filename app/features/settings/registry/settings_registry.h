#pragma once

// The one ordered list of settings sections, and what is derived from it: the
// visible sections in screen order, the quick section, lookups by id, the
// resolution of a settings location and the route data the router reads.

#include "app/features/settings/registry/settings_section.h"
#include "app/routing/app_redirect.h"

namespace vo {

// Every registered section, in registry order (created once, on first use).
const std::vector<SettingsSectionRef> &settingsSections();

// The sections sorted by group (in `SettingsGroup` order) and then by order;
// stable, so equal places keep registry order.
std::vector<SettingsSectionRef> sortedSettingsSections(std::vector<SettingsSectionRef> sections);

// The sections whose visibility provider yields true now, sorted; follows
// every section's visibility.
extern const reactive::Provider<std::vector<SettingsSectionRef>> visibleSettingsSectionsProvider;

// The single registered section the hub shows inline (appearance).
SettingsSectionRef quickSettingsSection();

// The first registered section with exactly this id, visible or not.
SettingsSectionRef sectionById(const QString &id);
const SettingsChild *childById(const SettingsSection &section, const QString &id);

struct SettingsPage {
    SettingsSectionRef section;
    const SettingsChild *child = nullptr;
};

// "/settings/<section>[/<child>]" (empty segments dropped) to its section and
// child; none for another shape or an id the registry does not hold.
// Visibility is not part of it: the route redirects test that.
std::optional<SettingsPage> settingsPageFor(const QString &path);

// The route data of `sections` with their visibility as `ref` watches it now.
std::vector<SettingsSectionRoute> settingsSectionRoutesFrom(reactive::Ref &ref,
                                                            const std::vector<SettingsSectionRef> &sections);

} // namespace vo

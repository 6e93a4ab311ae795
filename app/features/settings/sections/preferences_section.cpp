#include "app/features/settings/sections/settings_sections.h"

namespace vo {

SettingsSectionRef preferencesSection()
{
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("preferences");
        s.title = QStringLiteral("Preferences");
        s.icon = u'\uE154';
        s.description = QStringLiteral("Haptic feedback on this device.");
        s.group = SettingsGroup::device;
        s.order = 0;
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo

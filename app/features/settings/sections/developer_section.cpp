#include "app/features/settings/sections/settings_sections.h"

namespace vo {

SettingsSectionRef developerSection()
{
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("developer");
        s.title = QStringLiteral("Developer");
        s.icon = u'\uE58A';
        s.description = QStringLiteral("Beta build tools on this device.");
        s.group = SettingsGroup::adminTools;
        s.order = 1;
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo

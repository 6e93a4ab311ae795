#include "app/features/settings/sections/settings_sections.h"

namespace vo {

SettingsSectionRef helpSection()
{
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("help");
        s.title = QStringLiteral("Help & feedback");
        s.icon = u'\uE0CC';
        s.description = QStringLiteral(
            "Get help from our team, and see what happened to the problems you have reported.");
        s.group = SettingsGroup::support;
        s.order = 0;
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo

#include "app/features/settings/sections/settings_sections.h"

namespace vo {

SettingsSectionRef appearanceSection()
{
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("appearance");
        s.title = QStringLiteral("Appearance");
        s.icon = u'\uE11E';
        s.description = QStringLiteral("Theme, the wall-mount board and motion — for this device only.");
        s.group = SettingsGroup::display;
        s.order = 0;
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo

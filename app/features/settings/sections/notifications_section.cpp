#include "app/features/settings/sections/settings_sections.h"

namespace vo {

SettingsSectionRef notificationsSection()
{
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("notifications");
        s.title = QStringLiteral("Notifications");
        s.icon = u'\uE224';
        s.description =
            QStringLiteral("Push alerts on this device, and how alarms reach you wherever you are.");
        s.group = SettingsGroup::alerts;
        s.order = 0;
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo

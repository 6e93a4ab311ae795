/*
 * Describes the Devices settings section as one immutable object shared by every caller of
 * devicesSection(). It holds no widgets: its two blocks name functions, and each function builds a
 * fresh card around a body from device_views when it is called with a SettingsContext.
 */
#include "app/features/settings/sections/settings_sections.h"

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/devices/devices_providers.h"
#include "app/features/settings/sections/device_views.h"

namespace vo {

namespace {

QWidget *thisDeviceCard(const SettingsContext &ctx)
{
    auto *card = new SolvaneSettingCard(QStringLiteral("This device"), ctx.widget);
    card->setObjectName(QStringLiteral("this-device-card"));
    card->addRow(new ThisDeviceBody(ctx.container));
    return card;
}

QWidget *otherDevicesCard(const SettingsContext &ctx)
{
    auto *card = new SolvaneSettingCard(QStringLiteral("Your devices"), ctx.widget);
    card->setObjectName(QStringLiteral("your-devices-card"));
    card->setDescription(
        QStringLiteral("Alerts are sent to every device that is receiving push. Tap a device for "
                       "its details, or to remove one you no longer use."));
    card->addRow(new DevicesBody(ctx.container));
    return card;
}

} // namespace

SettingsSectionRef devicesSection()
{
    // The lambda runs once, on the first call, and later calls return the same pointer, so nothing
    // that depends on a particular page or container may be put in here.
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("devices");
        s.title = QStringLiteral("Devices");
        s.icon = u'\uE3A2';
        s.description = QStringLiteral("The devices on your account, and whether each one receives alerts.");
        s.group = SettingsGroup::alerts;
        s.order = 1;
        s.summary = &devicesSummaryProvider;
        // No provider stands in the first field, so neither card depends on a visibility
        // condition.
        s.blocks.push_back({nullptr, SettingsColumn::start, SettingsCustomBlock{thisDeviceCard}});
        s.blocks.push_back({nullptr, SettingsColumn::start, SettingsCustomBlock{otherDevicesCard}});
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo

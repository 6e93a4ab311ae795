#include "app/features/settings/sections/settings_sections.h"

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/settings/sections/device_mute.h"
#include "app/features/settings/sections/notifications_summary.h"
#include "app/features/settings/sections/push_alerts_body.h"

namespace vo {

namespace {

const reactive::Provider<bool> notMutedProvider(QStringLiteral("quietTimeNotMutedProvider"),
                                                [](reactive::Ref &ref) {
                                                    return !ref.watch(deviceMutedUntilProvider).has_value();
                                                });

const reactive::Provider<bool> mutedProvider(QStringLiteral("quietTimeMutedProvider"),
                                             [](reactive::Ref &ref) {
                                                 return ref.watch(deviceMutedUntilProvider).has_value();
                                             });

QWidget *pushAlertsCard(const SettingsContext &ctx)
{
    auto *card = new SolvaneSettingCard(QStringLiteral("Push alerts"), ctx.widget);
    card->setObjectName(QStringLiteral("push-alerts-card"));
    card->addRow(new PushAlertsBody(ctx.container));
    return card;
}

} // namespace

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
        s.summary = &notificationsSummaryProvider;

        s.blocks.push_back({nullptr, SettingsColumn::start, SettingsCustomBlock{pushAlertsCard}});

        SettingsCardBlock quiet{QStringLiteral("Quiet time"), {}};
        quiet.items.push_back(
            {QStringLiteral("Mute for a while"), &notMutedProvider,
             SettingsAction{QStringLiteral("Silence alerts on this device for a set time"), icons::bellOff,
                            false, [](SettingsContext ctx) -> QCoro::Task<> {
                                co_await showMuteSheet(ctx.container, ctx.widget);
                            }}});
        quiet.items.push_back({QStringLiteral("Un-mute notifications"), &mutedProvider,
                               SettingsAction{QStringLiteral("Turn alerts back on now"), icons::bellOff,
                                              false, [](SettingsContext ctx) -> QCoro::Task<> {
                                                  co_await unmuteNotifications(ctx.container, ctx.widget);
                                              }}});
        s.blocks.push_back({&quietTimeVisibleProvider, SettingsColumn::start, std::move(quiet)});
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo

/*
 * Describes the Notifications settings section: the push card, the cards on how alarms reach the
 * user, a quiet-time block and a child page for contact methods. The description is built once and
 * holds card functions, action coroutines and pointers to providers, so it stays the same when the
 * state changes. What the user sees follows from those providers: they decide on the reach cards,
 * on the mute or un-mute item and on the contact page.
 */
#include "app/features/settings/sections/settings_sections.h"

#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/notify/contact_methods_view.h"
#include "app/features/settings/sections/device_mute.h"
#include "app/features/settings/sections/notifications_summary.h"
#include "app/features/settings/sections/push_alerts_body.h"
#include "app/features/settings/sections/site_reach_bodies.h"

namespace vo {

namespace {

// This provider and mutedProvider are exact opposites, so one quiet-time item is offered at a
// time: with an end time set, this gives false and the other true. Neither compares the time with
// the clock; an end that has passed counts as muted for as long as deviceMutedUntilProvider holds
// it.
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

QWidget *singleSiteReachCard(const SettingsContext &ctx)
{
    auto *card = new SolvaneSettingCard(QStringLiteral("How we reach you"), ctx.widget);
    card->setObjectName(QStringLiteral("single-site-reach-card"));
    card->addRow(new SingleSiteReachBody(ctx.container));
    return card;
}

QWidget *multiSiteReachCard(const SettingsContext &ctx)
{
    auto *card = new SolvaneSettingCard(QStringLiteral("How we reach you"), ctx.widget);
    card->setObjectName(QStringLiteral("multi-site-reach-card"));
    card->setDescription(QStringLiteral("Alerts are set up for each site you are on."));
    auto *count = new SolvaneTextLabel(QString(), QStringLiteral("multi-site-reach-count"),
                                       &VorantisTypography::caption, &VorantisColors::textSecondary);
    count->setWordWrap(false);
    // The label starts out empty and gets its text from this listener. An unknown list counts as
    // zero sites; a list of three passes 3 to siteCountLabel().
    reactive::listen(ctx.container, alertingSitesProvider, count,
                     [count](const std::optional<SiteList> &sites) {
                         count->setText(siteCountLabel(sites ? sites->size() : 0));
                     });
    card->setTitleTrailing(count);
    card->addRow(new MultiSiteReachBody(ctx.container));
    return card;
}

// Returns the bare view, with no card around it, as it fills a page of its own.
QWidget *contactMethodsPage(const SettingsContext &ctx)
{
    return new ContactMethodsView(ctx.container, ctx.widget);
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
        // Both reach cards have the same title and column. Nothing here makes them exclude each
        // other, so that rests on their two providers.
        s.blocks.push_back(
            {&singleSiteReachVisibleProvider, SettingsColumn::end, SettingsCustomBlock{singleSiteReachCard}});
        s.blocks.push_back(
            {&multiSiteReachVisibleProvider, SettingsColumn::end, SettingsCustomBlock{multiSiteReachCard}});

        SettingsCardBlock quiet{QStringLiteral("Quiet time"), {}};
        quiet.items.push_back(
            {QStringLiteral("Mute for a while"), &notMutedProvider,
             SettingsAction{QStringLiteral("Silence alerts on this device for a set time"), icons::bellOff,
                            false, [](SettingsContext ctx) -> QCoro::Task<> {
                                // ctx is a parameter and not a capture, so the coroutine has its
                                // own copy while the sheet is open.
                                co_await showMuteSheet(ctx.container, ctx.widget);
                            }}});
        quiet.items.push_back({QStringLiteral("Un-mute notifications"), &mutedProvider,
                               SettingsAction{QStringLiteral("Turn alerts back on now"), icons::bellOff,
                                              false, [](SettingsContext ctx) -> QCoro::Task<> {
                                                  co_await unmuteNotifications(ctx.container, ctx.widget);
                                              }}});
        // The block has a condition of its own on top of those of its items, so hiding it hides
        // both mute and un-mute.
        s.blocks.push_back({&quietTimeVisibleProvider, SettingsColumn::start, std::move(quiet)});

        // The last field ties the page to canSetUpOwnAlertsProvider, whereas the blocks above
        // carry their provider in the first field.
        s.children.push_back({QStringLiteral("contact-methods"), QStringLiteral("Ways to reach you"),
                              QStringLiteral("Where an alarm at this site goes, and in what order."),
                              u'\uE10F', contactMethodsPage, &canSetUpOwnAlertsProvider});
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo

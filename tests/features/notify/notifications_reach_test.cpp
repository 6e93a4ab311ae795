// The notifications section's parts that follow the user's routing: its
// shape (the reach cards by the number of alerting sites, the contact-methods
// page), the summary that says push is off at the one site, the single-site
// body with the site's rows and "Ways to reach you", and a status line per
// site in the multi-site body.

#include "app/core/push/push_providers.h"
#include "app/core/push/push_state.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/core/error/app_exception.h"
#include "app/features/notify/contact_methods_view.h"
#include "app/features/notify/notify_providers.h"
#include "app/features/settings/registry/settings_registry.h"
#include "app/features/settings/sections/notifications_summary.h"
#include "app/features/settings/sections/settings_sections.h"
#include "app/features/settings/sections/site_reach_bodies.h"
#include "tests/features/notify/notify_rig.h"
#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"
#include "tests/support/snapshot.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace notifications_reach {

// Starts nothing by itself: a test starts the rig with the account and sites it needs, then reads
// the providers or shows a body in the rig's window. Rows are looked up afresh by key, so a
// rebuilt body does no harm.
struct ReachTest : ::testing::Test {
    NotifyRig rig;
    SolvaneSettingRow *row(const QString &key) { return findByKey<SolvaneSettingRow>(&rig.window, key); }
    // Push works on this device: allowed, registered and seen.
    void pushWorks()
    {
        // Both values go into the rig's current container, so this has to be called after each
        // start(). The summary tests below expect "On" with the two in place.
        rig.container->notifier(pushRegistrationProvider).publish(PushRegistration::registered);
        rig.container->notifier(pushConfirmedProvider).confirm();
    }
};

TEST_F(ReachTest, TheSectionShowsOneReachCardByTheSitesAndOffersTheContactMethodsPage)
{
    const SettingsSectionRef section = notificationsSection();
    // The sizes are asserted before the entries are used, since an index past the end would crash
    // the run instead of failing it.
    ASSERT_EQ(section->blocks.size(), 4u);
    // Compares addresses: the block must point at this very provider, and a different one that
    // happens to give the same value would fail.
    EXPECT_EQ(section->blocks[1].visible, &singleSiteReachVisibleProvider);
    EXPECT_EQ(section->blocks[1].column, SettingsColumn::end);
    EXPECT_EQ(section->blocks[2].visible, &multiSiteReachVisibleProvider);
    ASSERT_EQ(section->children.size(), 1u);
    const SettingsChild &child = section->children[0];
    EXPECT_EQ(child.id, QStringLiteral("contact-methods"));
    EXPECT_EQ(child.title, QStringLiteral("Ways to reach you"));
    EXPECT_EQ(child.subtitle, QStringLiteral("Where an alarm at this site goes, and in what order."));
    EXPECT_EQ(child.icon, u'\uE10F');
    EXPECT_EQ(child.visible, &canSetUpOwnAlertsProvider);
    // The address is the section's own path followed by the child's id, so a child that is listed
    // but has no page registered fails here.
    ASSERT_TRUE(settingsPageFor(QStringLiteral("/settings/notifications/contact-methods")));

    struct Case {
        SiteList sites;
        bool single, multi;
    };
    // No site gives neither card, one gives the single-site card and three give the multi-site
    // one, so the two are not shown together. The contact-methods page is offered as soon as there
    // is one site. No site is active in these cases, so the answers come from the list.
    for (const Case &c : std::vector<Case>{{{}, false, false},
                                           {{kNorthWorks}, true, false},
                                           {{kNorthWorks, kRiverPlant, kHarbour}, false, true}}) {
        rig.start(kManager, c.sites, std::nullopt);
        EXPECT_EQ(rig.container->read(singleSiteReachVisibleProvider), c.single) << c.sites.size();
        EXPECT_EQ(rig.container->read(multiSiteReachVisibleProvider), c.multi) << c.sites.size();
        EXPECT_EQ(rig.container->read(canSetUpOwnAlertsProvider), !c.sites.isEmpty()) << c.sites.size();
    }
    EXPECT_EQ(siteCountLabel(3), QStringLiteral("3 sites"));
}

TEST_F(ReachTest, TheSummarySaysPushIsOffAtTheOneSiteOnlyWhenItsRoutingSaysSo)
{
    // The client admin's push is off at North Works; the manager's is on.
    for (const auto &[email, expected] : std::vector<std::pair<const char *, SettingsSummary>>{
             {kAdmin, {QStringLiteral("Off at North Works Water Treatment"), true}},
             {kManager, {QStringLiteral("On"), false}}}) {
        rig.start(email, {kNorthWorks}, kNorthWorks);
        pushWorks();
        // The callback does nothing. Holding the watch gives the summary a listener while the
        // routing loads, and the value is read once that has arrived.
        auto watch = rig.container->listen(notificationsSummaryProvider, [](const SettingsSummary &) {});
        // Reading the summary before the routing has a value would test the loading state instead
        // of what the site says.
        ASSERT_TRUE(rig.runUntil(
            [&] { return rig.container->read(selfNotifyProvider(kNorthWorks.slug)).hasValue(); }));
        rig.settle();
        EXPECT_EQ(rig.container->read(notificationsSummaryProvider), expected) << email;
    }
    // A routing that cannot be read counts as push on.
    rig.fault("GET /me/notify/* status=503");
    // The fault was set before this start and has no count, so the routing fails from the first
    // read on. The admin is used because their push is really off here: "On" then shows that a
    // failed read is not taken for push being off.
    rig.start(kAdmin, {kNorthWorks}, kNorthWorks);
    pushWorks();
    auto watch = rig.container->listen(notificationsSummaryProvider, [](const SettingsSummary &) {});
    ASSERT_TRUE(
        rig.runUntil([&] { return rig.container->read(selfNotifyProvider(kNorthWorks.slug)).hasError(); }));
    EXPECT_EQ(rig.container->read(notificationsSummaryProvider),
              (SettingsSummary{QStringLiteral("On"), false}));
    // The same failure reads differently here. This summary is about the routing itself, so it has
    // to say that it does not know.
    EXPECT_EQ(rig.container->read(contactMethodsSummaryProvider),
              (SettingsSummary{QStringLiteral("Unknown"), true}));
}

TEST_F(ReachTest, TheSingleSiteBodyHoldsTheSitesRowsAndLeadsToItsContactMethods)
{
    // The admin has push off and no phone number, so both switches start off while the verdict is
    // still "On" through the one method that is set up.
    rig.start(kAdmin, {kNorthWorks}, kNorthWorks);
    auto *body = new SingleSiteReachBody(*rig.container);
    rig.show(body, 560);
    // The site's rows depend on its routing, so they are waited for and not expected right after
    // the body is shown.
    ASSERT_TRUE(rig.runUntil([&] { return row(QStringLiteral("site-push-row")) != nullptr; }));
    EXPECT_EQ(row(QStringLiteral("site-verdict-row"))->value(), QStringLiteral("On"));
    auto *push = qobject_cast<SolvaneSwitchRow *>(row(QStringLiteral("site-push-row")));
    ASSERT_TRUE(push);
    EXPECT_FALSE(push->value());
    EXPECT_EQ(
        push->subtitle(),
        QStringLiteral("Turn on to have alarms at North Works Water Treatment pushed to the Vorantis app."));
    auto *text = qobject_cast<SolvaneSwitchRow *>(row(QStringLiteral("site-text-row")));
    ASSERT_TRUE(text) << "the site offers texts";
    EXPECT_EQ(text->subtitle(), QStringLiteral("Add your phone number to get alarms by text."));
    // The body may build its rows again after a re-read: find the row afresh each time.
    const auto waysRow = [&]() -> SolvaneSettingRow * {
        // This row is found by its label among the body's children. The return type is spelled out
        // above because the two returns, a pointer and nullptr, would not deduce to one type.
        for (SolvaneSettingRow *r : body->findChildren<SolvaneSettingRow *>())
            if (r->label() == QLatin1String("Ways to reach you"))
                return r;
        return nullptr;
    };
    SolvaneSettingRow *ways = waysRow();
    ASSERT_TRUE(ways);
    EXPECT_EQ(ways->kind(), SolvaneRowKind::navigate);
    EXPECT_EQ(ways->value(), QStringLiteral("1 set up"));
    snapshot(&rig.window, QStringLiteral("notify-single-site-reach"));

    // Turning push on writes once and the switch follows the re-read.
    rig.requests.clear();
    ASSERT_TRUE(rig.tap(QStringLiteral("site-push-row")));
    ASSERT_TRUE(rig.runUntil([&] {
        // The row is looked up on each pass and checked for null, since a rebuild could leave the
        // pointer taken earlier dangling.
        auto *p = qobject_cast<SolvaneSwitchRow *>(row(QStringLiteral("site-push-row")));
        return p && p->value();
    }));
    EXPECT_EQ(rig.sent(QStringLiteral("POST /me/notify/north-works/push")), 1);
    EXPECT_EQ(rig.snackText(),
              QStringLiteral("Alarms at North Works Water Treatment will reach the Vorantis app"));
    // The count follows once the contact methods are read again.
    EXPECT_TRUE(rig.runUntil([&] {
        // Turning push on adds the app as a way to be reached, so the count goes from one to two.
        // It has its own wait because it may change later than the switch.
        SolvaneSettingRow *w = waysRow();
        return w && w->value() == QLatin1String("2 set up");
    }));
}

TEST_F(ReachTest, TheMultiSiteBodyGivesEachSiteItsStatusLine)
{
    rig.start(kOperator, {kNorthWorks, kRiverPlant, kHarbour}, kNorthWorks);
    auto *body = new MultiSiteReachBody(*rig.container);
    rig.show(body, 560);
    const auto line = [&](const Site &site) { return row(QStringLiteral("site-hub-row-") + site.slug); };
    // A row has no value until its site's routing has settled, and a failure settles it too, so
    // this ends although two of the three sites cannot be read. The rows themselves must be there
    // at once, because line() is used without a null check.
    ASSERT_TRUE(rig.runUntil(
        [&] { return line(kNorthWorks)->value() && line(kRiverPlant)->value() && line(kHarbour)->value(); }));
    EXPECT_EQ(line(kNorthWorks)->subtitle(), QStringLiteral("Push · Text"));
    EXPECT_EQ(line(kNorthWorks)->value(), QStringLiteral("On"));
    EXPECT_FALSE(line(kNorthWorks)->attention());
    // River Plant's alerting service answered that it has no profile for the
    // operator: that is said, in the backend's words. Harbour Depot did not
    // answer at all: that one is unknown.
    struct Case {
        Site site;
        QString detail, value;
    };
    // Two failures that must not look alike: a site that answered with a refusal is "Not set up",
    // with the reason given, and a site that did not answer is "Unknown". Both are marked for
    // attention and can still be opened.
    for (const Case &c : std::vector<Case>{
             {kRiverPlant,
              QStringLiteral("River Plant Boiler House's alerting service has no profile for your account yet. "
                             "Ask a manager at the site to add you."),
              QStringLiteral("Not set up")},
             {kHarbour, QStringLiteral("Couldn't check how alarms reach you here."), QStringLiteral("Unknown")}}) {
        EXPECT_EQ(line(c.site)->subtitle(), c.detail) << c.site.slug.toStdString();
        EXPECT_EQ(line(c.site)->value(), c.value) << c.site.slug.toStdString();
        EXPECT_TRUE(line(c.site)->attention());
        EXPECT_EQ(line(c.site)->kind(), SolvaneRowKind::navigate);
    }
    snapshot(&rig.window, QStringLiteral("notify-multi-site-reach"));
}

TEST_F(ReachTest, ASiteWithNoProfileForTheUserSaysSoAndOffersNothingToSwitch)
{
    // The operator's one alerting site is River Plant, whose alerting service has no profile for them.
    rig.start(kOperator, {kRiverPlant}, kRiverPlant);
    pushWorks();
    auto *body = new SingleSiteReachBody(*rig.container);
    rig.show(body, 560);
    auto watch = rig.container->listen(contactMethodsSummaryProvider, [](const SettingsSummary &) {});
    // Here the wait is for an error, which is the expected end of this read. Settling afterwards
    // lets the body and the summary follow it.
    ASSERT_TRUE(
        rig.runUntil([&] { return rig.container->read(selfNotifyProvider(kRiverPlant.slug)).hasError(); }));
    rig.settle();
    SolvaneSettingRow *verdict = row(QStringLiteral("site-verdict-row"));
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->value(), QStringLiteral("Not set up"));
    EXPECT_EQ(verdict->subtitle(),
              QStringLiteral("River Plant Boiler House's alerting service has no profile for your account yet. "
                             "Ask a manager at the site to add you."));
    EXPECT_TRUE(verdict->attention());
    EXPECT_EQ(row(QStringLiteral("site-push-row")), nullptr) << "no push switch at a site without a profile";
    EXPECT_EQ(row(QStringLiteral("site-text-row")), nullptr);
    // The failed read in the summary test gives "Unknown" at this place. The difference is that
    // this site replied and said why.
    EXPECT_EQ(rig.container->read(contactMethodsSummaryProvider),
              (SettingsSummary{QStringLiteral("Not set up"), true}));
    // The device's push is not the site's business: the section still says it works.
    EXPECT_EQ(rig.container->read(notificationsSummaryProvider), (SettingsSummary{QStringLiteral("On"), false}));
}

// Checks the reading without a rig. A routing counts as "not set up" when its failure carries one
// of the codes for an account that could not be matched. Other failures, a document and a routing
// still loading give no reading.
TEST(NotSetUpReading, OnlyARefusalThatCouldNotMatchTheAccountIsNotSetUp)
{
    // The text "Not Found" belongs to the inner cause and must not reach the user: without a
    // sentence from the backend, the fallback is expected instead.
    const AppExceptionPtr cause = std::make_shared<ApiException>(QStringLiteral("Not Found"));
    // Every failure built here has status 404, so the status cannot tell the cases apart and the
    // code has to.
    const auto failed = [&](std::optional<QString> code, std::optional<QString> message) {
        return reactive::AsyncValue<NotifySelf>::error(
            std::make_exception_ptr(NotifyException(cause, 404, std::move(code), std::move(message))));
    };
    const QString fallback = QStringLiteral("River Plant's alerting service could not match your account.");
    struct Case {
        const char *what;
        reactive::AsyncValue<NotifySelf> routing;
        std::optional<QString> detail; // none: not a "not set up" reading
    };
    // The sentence is trimmed before use: "  Ask a manager. " becomes "Ask a manager.", while one
    // of two spaces becomes empty and gives way to the fallback. The runtime_error case proves
    // that an exception of another type is accepted and gives no reading.
    for (const Case &c : std::vector<Case>{
             {"with the backend's sentence", failed(QStringLiteral("not_provisioned"), QStringLiteral("  Ask a manager. ")),
              QStringLiteral("Ask a manager.")},
             {"without a sentence", failed(QStringLiteral("identity_ambiguous"), std::nullopt), fallback},
             {"with a blank sentence", failed(QStringLiteral("identity_unresolved"), QStringLiteral("  ")), fallback},
             {"another refusal", failed(QStringLiteral("alerting_unavailable"), QStringLiteral("Down.")), std::nullopt},
             {"no code", failed(std::nullopt, QStringLiteral("Down.")), std::nullopt},
             {"not a routing failure",
              reactive::AsyncValue<NotifySelf>::error(std::make_exception_ptr(std::runtime_error("boom"))),
              std::nullopt},
             {"a document", reactive::AsyncValue<NotifySelf>::data(NotifySelf::unknownDocument()), std::nullopt},
             {"loading", reactive::AsyncValue<NotifySelf>::loading(), std::nullopt}}) {
        const std::optional<notify_copy::Reading> reading = notSetUpReading(c.routing, QStringLiteral("River Plant"));
        // Both sides must agree on whether there is a reading. The cases without one are then
        // skipped, so the detail can be read below without another check.
        ASSERT_EQ(reading.has_value(), c.detail.has_value()) << c.what;
        if (!reading)
            continue;
        EXPECT_EQ(*reading, (notify_copy::Reading{true, *c.detail, QStringLiteral("Not set up")})) << c.what;
    }
}

} // namespace notifications_reach
} // namespace vo::test

// The notifications section: its one-line summary, and the push card's rows
// for each state of the push service, the permission, the registration, the
// mute and the confirmation.

#include "app/core/push/push_providers.h"
#include "app/core/push/push_state.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/auth/demo_session.h"
#include "app/features/settings/registry/settings_registry.h"
#include "app/features/settings/sections/device_mute.h"
#include "app/features/settings/sections/notifications_summary.h"
#include "app/features/settings/sections/push_alerts_body.h"
#include "app/features/settings/sections/settings_sections.h"
#include "app/features/settings/sections/test_push_row.h"
#include "tests/features/settings/notify_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QVBoxLayout>

#include <stdexcept>

namespace vo::test {
namespace {

// Stored in UTC, and the summary below is also formatted in UTC, so 14:05 must read "2:05 PM" on
// any machine.
const QDateTime kEnd(QDate(2026, 3, 4), QTime(14, 5), QTimeZone::utc());

// The rules are tried in order: demo, unsupported, failed permission, the permission itself,
// registration, mute, confirmation, then the single site. Several cases break two or more inputs
// at once to pin that order: "registration unknown, though muted" must say "Not receiving", while
// "muted and not confirmed" must show the mute.
TEST(NotificationsSummary, TheFirstRuleThatAppliesSpeaks)
{
    // The baseline in which everything works and the summary is "On". Each case changes only what
    // it names, so a different answer can be traced to that change.
    NotificationsSummaryInputs on;
    on.permission = PushPermission::authorized;
    on.registration = PushRegistration::registered;
    on.confirmed = true;
    const Site plant{QStringLiteral("North Works"), QStringLiteral("north-works")};

    struct Case {
        const char *name;
        std::function<void(NotificationsSummaryInputs &)> change;
        SettingsSummary expected;
    };
    // A permission that is still loading expects a default summary, not a guess. For a single
    // site, routing that is unknown counts as on; only an explicit false gives "Off at North
    // Works", and that same false is ignored when there is no single site.
    const std::vector<Case> cases{
        {"demo wins over everything",
         [](auto &in) { in.demo = true, in.unsupported = true, in.permissionFailed = true; },
         {QStringLiteral("Off"), false}},
        {"unsupported",
         [](auto &in) { in.unsupported = true, in.permissionFailed = true; },
         {QStringLiteral("Unavailable"), false}},
        {"permission failed",
         [](auto &in) { in.permissionFailed = true; },
         {QStringLiteral("Unknown"), true}},
        {"permission loading", [](auto &in) { in.permission.reset(); }, {}},
        {"denied", [](auto &in) { in.permission = PushPermission::denied; }, {QStringLiteral("Off"), false}},
        {"not determined",
         [](auto &in) { in.permission = PushPermission::notDetermined; },
         {QStringLiteral("Off"), false}},
        {"no token",
         [](auto &in) { in.registration = PushRegistration::noToken; },
         {QStringLiteral("Not receiving"), true}},
        {"registration unknown, though muted",
         [](auto &in) { in.registration = PushRegistration::unknown, in.activeMute = kEnd; },
         {QStringLiteral("Not receiving"), true}},
        {"muted and not confirmed",
         [](auto &in) { in.activeMute = kEnd, in.confirmed = false; },
         {QStringLiteral("Muted until Mar 4, 2:05 PM"), false}},
        {"not confirmed", [](auto &in) { in.confirmed = false; }, {QStringLiteral("Not confirmed"), true}},
        {"confirmed, no single site", [](auto &) {}, {QStringLiteral("On"), false}},
        {"single site, routing unknown",
         [&](auto &in) { in.singleAlertingSite = plant; },
         {QStringLiteral("On"), false}},
        {"single site, push on there",
         [&](auto &in) { in.singleAlertingSite = plant, in.sitePushEnabled = true; },
         {QStringLiteral("On"), false}},
        {"single site, push off there",
         [&](auto &in) { in.singleAlertingSite = plant, in.sitePushEnabled = false; },
         {QStringLiteral("Off at North Works"), true}},
        {"push off at a site, but no single site",
         [&](auto &in) { in.sitePushEnabled = false; },
         {QStringLiteral("On"), false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Copied for each case, so one case's changes do not reach the next.
        NotificationsSummaryInputs in = on;
        c.change(in);
        EXPECT_EQ(notificationsSummaryFor(in, QTimeZone::utc()), c.expected);
    }
}

// Fixture for the push card. Tests arrange the fake push service, the preferences and the
// providers first and then call build(), or change them afterwards to see the shown card follow.
class PushAlertsCard : public NotifyTest {
public:
    PushAlertsBody *body = nullptr;
    void build()
    {
        body = new PushAlertsBody(*container);
        show(body);
    }
    // Looks the row up again on each call, so a test that changes state between calls does not
    // depend on a pointer it took earlier.
    SolvaneSettingRow *status() const { return findByKey<SolvaneSettingRow>(body, "push-alerts-status"); }
};

// Walks through the status row's states on one container, resetting it between cases. The
// test-alert row is expected only in the last three, where the device is registered; confirmation
// and mute do not affect whether it is there.
TEST_F(PushAlertsCard, EachStateHasItsRow)
{
    struct Case {
        const char *name;
        std::function<void(PushAlertsCard &)> setUp;
        QString label;
        // An absent value is distinct from an empty one: it is expected while the permission
        // loads, when push is unsupported and when the user can still be asked.
        std::optional<QString> value;
        bool attention;
        SolvaneRowKind kind;
        QString detail;
        bool testRow;
    };
    const QString pushLabel = QStringLiteral("Alert push notifications");
    const std::vector<Case> cases{
        {"demo", [](auto &t) { t.container->notifier(demoSessionProvider).set(true); }, pushLabel,
         QStringLiteral("Off"), false, SolvaneRowKind::readOnly,
         QStringLiteral(
             "The shared demo account doesn't send push alerts. Sign in with your own account to get "
             "them on this device."),
         false},
        {"unsupported",
         [](auto &t) { t.push->supported = false; },
         QStringLiteral("Push alerts aren't available in this build"),
         std::nullopt,
         false,
         SolvaneRowKind::readOnly,
         {},
         false},
        {"permission failed",
         [](auto &t) { t.push->permissionFailure = std::make_exception_ptr(std::runtime_error("no")); },
         pushLabel, QStringLiteral("Unknown"), true, SolvaneRowKind::readOnly,
         QStringLiteral("Couldn't read this device's notification permission"), false},
        {"permission loading",
         [](auto &t) { t.push->permissionGate.emplace(); },
         pushLabel,
         std::nullopt,
         false,
         SolvaneRowKind::readOnly,
         {},
         false},
        {"askable", [](auto &t) { t.push->permission = PushPermission::notDetermined; },
         QStringLiteral("Enable push alerts"), std::nullopt, false, SolvaneRowKind::navigate,
         QStringLiteral("Get critical alarms on this device"), false},
        {"denied after asking",
         [](auto &t) {
             // The denial is paired with the record that the user was already asked. Together they
             // expect an action row pointing to the device settings, in contrast to the askable
             // case, which expects a navigating row.
             t.push->permission = PushPermission::denied;
             t.container->notifier(pushPermissionAskedProvider).setAsked();
         },
         pushLabel, QStringLiteral("Off"), false, SolvaneRowKind::action,
         QStringLiteral("Off at the system level · tap to open device Settings"), false},
        {"no token",
         [](auto &t) { t.container->notifier(pushRegistrationProvider).publish(PushRegistration::noToken); },
         pushLabel, QStringLiteral("Not receiving"), true, SolvaneRowKind::action,
         QStringLiteral(
             "Notifications are allowed, but this device has no push token yet. Make sure you are on "
             "the latest build, then tap to retry."),
         false},
        {"registration failed",
         [](auto &t) { t.container->notifier(pushRegistrationProvider).publish(PushRegistration::failed); },
         pushLabel, QStringLiteral("Not receiving"), true, SolvaneRowKind::action,
         QStringLiteral("Couldn't reach the server to register this device. Tap to retry."), false},
        {"registration unknown", [](auto &) {}, pushLabel, QStringLiteral("Not receiving"), true,
         SolvaneRowKind::action,
         QStringLiteral("This device is not confirmed for push yet. Tap to register."), false},
        {"registered, not confirmed",
         [](auto &t) {
             t.container->notifier(pushRegistrationProvider).publish(PushRegistration::registered);
         },
         pushLabel, QStringLiteral("Not confirmed"), true, SolvaneRowKind::readOnly,
         QStringLiteral("Allowed and registered — tap Send a test alert to prove it shows"), true},
        {"registered, muted and not confirmed",
         [](auto &t) {
             t.container->notifier(pushRegistrationProvider).publish(PushRegistration::registered);
             // Writes the stored end directly, as seconds since the epoch, one hour after the
             // fixture's clock. The expected 10:30 UTC therefore puts that clock at 09:30 UTC. The
             // device is also unconfirmed here, so the case shows that a mute is reported first.
             t.prefs->set(kDeviceMutedUntilPref, t.clock.now().addSecs(3600).toSecsSinceEpoch());
         },
         pushLabel, QStringLiteral("Muted"), false, SolvaneRowKind::readOnly,
         QStringLiteral("Muted until ") +
             muteUntilLabel(QDateTime(QDate(2026, 3, 14), QTime(10, 30), QTimeZone::utc())),
         true},
        {"registered and confirmed",
         [](auto &t) {
             t.container->notifier(pushRegistrationProvider).publish(PushRegistration::registered);
             t.container->notifier(pushConfirmedProvider).confirm();
         },
         pushLabel, QStringLiteral("On"), false, SolvaneRowKind::readOnly,
         QStringLiteral("Critical alarms and warnings on this device"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a fresh device.
        prefs->remove(kDeviceMutedUntilPref);
        prefs->remove(kPushConfirmedPref);
        prefs->remove(kPushPermissionAskedPref);
        prefs->remove(kDemoSessionPref);
        // The stored values are removed before the providers are invalidated. The other way round,
        // a provider could read the previous case's value again and keep it.
        container->invalidate(demoSessionProvider);
        container->invalidate(pushConfirmedProvider);
        container->invalidate(pushPermissionAskedProvider);
        container->invalidate(deviceMuteProvider);
        // Registration is put back by publishing a value, not by clearing a preference. Together
        // with the authorized permission set below, this is already the "registration unknown"
        // case, which is why its setUp is empty.
        container->notifier(pushRegistrationProvider).publish(PushRegistration::unknown);
        push->supported = true;
        push->permission = PushPermission::authorized;
        push->permissionFailure = nullptr;
        push->permissionGate.reset();
        c.setUp(*this);
        // Has to follow setUp, which may change the fake's permission, failure or gate.
        // Invalidating earlier could leave the card showing an answer from before those changes.
        container->invalidate(notificationPermissionProvider);
        build();
        SolvaneSettingRow *row = status();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->label(), c.label);
        EXPECT_EQ(row->value(), c.value);
        EXPECT_EQ(row->attention(), c.attention);
        EXPECT_EQ(row->kind(), c.kind);
        EXPECT_EQ(row->subtitle(), c.detail);
        EXPECT_EQ(body->testPushRow() != nullptr, c.testRow);
        // Removes the card before the gate is opened, so a late permission answer arrives with no
        // card on screen. The body pointer is stale from here until the next build() replaces it.
        delete body;
        // Only the loading case has a gate. Completing it and settling lets the held permission
        // read finish inside its own case, before the next one resets the gate.
        if (push->permissionGate)
            push->permissionGate->complete();
        settle();
    }
}

TEST_F(PushAlertsCard, FollowsThePermissionAndTheRegistrationAsTheyChange)
{
    push->permission = PushPermission::denied;
    container->notifier(pushPermissionAskedProvider).setAsked();
    build();
    status()->activate();
    settle();
    EXPECT_EQ(push->settingsOpened, 1) << "a final refusal opens the system settings";

    // Coming back with notifications allowed shows the authorized rows.
    push->permission = PushPermission::authorized;
    // Changing the fake's field notifies nobody; invalidating the provider is what makes the
    // permission get read again, standing in for the return from the system settings.
    container->invalidate(notificationPermissionProvider);
    settle();
    // Allowed is not enough: no registration has been published in this test yet, so the row moves
    // from "Off" to "Not receiving" and offers a retry.
    EXPECT_EQ(status()->value(), QStringLiteral("Not receiving"));
    QWidget *retry = findByKey(status(), QStringLiteral("push-alerts-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(status()->rect().contains(retry->geometry())) << "the retry glyph shows inside the row";

    container->notifier(pushRegistrationProvider).publish(PushRegistration::registered);
    settle();
    ASSERT_NE(body->testPushRow(), nullptr);
    // Kept so that the pointer can be compared after the confirmation. The same address shows that
    // the row was updated around, not destroyed and rebuilt, which would lose what it holds.
    TestPushRow *testRow = body->testPushRow();
    container->notifier(pushConfirmedProvider).confirm();
    settle();
    EXPECT_EQ(status()->value(), QStringLiteral("On"));
    EXPECT_EQ(body->testPushRow(), testRow) << "the test row keeps its state while the status changes";
}

TEST_F(PushAlertsCard, AMuteThatRunsOutHealsTheSummary)
{
    container->notifier(pushRegistrationProvider).publish(PushRegistration::registered);
    container->notifier(pushConfirmedProvider).confirm();
    // The mute lasts 45 seconds and the clock later moves by 60, so the end is 15 seconds in the
    // past when the card is checked again.
    container->notifier(deviceMuteProvider).setMutedUntil(clock.now().addSecs(45));
    // The subscription is held in a variable to the end of the test, so the summary has a listener
    // while the mute runs out. The callback is empty because the value is read directly.
    auto summary = container->listen(notificationsSummaryProvider, [](const auto &) {});
    build();
    ASSERT_TRUE(
        container->read(notificationsSummaryProvider).text->startsWith(QStringLiteral("Muted until ")));
    EXPECT_EQ(status()->value(), QStringLiteral("Muted"));

    // Nothing is written or invalidated by the test from here on. Both the row and the summary
    // must notice the passed end through the clock alone.
    clock.advance(std::chrono::seconds(60));
    settle();
    EXPECT_EQ(status()->value(), QStringLiteral("On"));
    EXPECT_EQ(container->read(notificationsSummaryProvider), (SettingsSummary{QStringLiteral("On"), false}));
    EXPECT_TRUE(prefs->contains(kDeviceMutedUntilPref)) << "the stored end stays until the next write";
}

TEST_F(NotifyTest, QuietTimeShowsOnlyWherePushWorksAndOffersOneAction)
{
    const SettingsSectionRef section = notificationsSection();
    ASSERT_EQ(sectionById(QStringLiteral("notifications")), section);
    // Compares addresses: the section must point at this very provider, not at another one that
    // happens to give equal text.
    EXPECT_EQ(section->summary, &notificationsSummaryProvider);
    // The card is taken by position, so it has to remain the section's last block. The title check
    // below catches a different card in its place.
    const SettingsBlock &quiet = section->blocks.back();
    ASSERT_TRUE(quiet.card());
    EXPECT_EQ(quiet.card()->title, QStringLiteral("Quiet time"));
    // Reads each item's visibility again whenever it is called, so the same lambda serves before
    // and after the mute. Exactly one label is expected each time, because muting and un-muting
    // replace each other.
    auto labelsShown = [&] {
        QStringList shown;
        for (const SettingsItem &item : quiet.card()->items)
            if (container->read(visibilityOf(item.visible)))
                shown << item.label;
        return shown;
    };

    EXPECT_TRUE(container->read(visibilityOf(quiet.visible)));
    EXPECT_EQ(labelsShown(), QStringList{QStringLiteral("Mute for a while")});
    container->notifier(deviceMuteProvider).setMutedUntil(clock.now().addSecs(3600));
    EXPECT_EQ(labelsShown(), QStringList{QStringLiteral("Un-mute notifications")});

    container->notifier(demoSessionProvider).set(true);
    EXPECT_FALSE(container->read(visibilityOf(quiet.visible)));
    // The demo session is ended before support is withdrawn. Otherwise the card would still be
    // hidden by the demo, and the last expectation would prove nothing about support.
    container->notifier(demoSessionProvider).set(false);
    push->supported = false;
    container->invalidate(pushSupportedProvider);
    EXPECT_FALSE(container->read(visibilityOf(quiet.visible)));
}

TEST_F(NotifyTest, SnapshotOfTheSectionRegisteredAndMuted)
{
    container->notifier(pushRegistrationProvider).publish(PushRegistration::registered);
    container->notifier(deviceMuteProvider).setMutedUntil(clock.now().addSecs(86'400));
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(16);
    // Assembles the page by hand from the section's own blocks, in their order and leaving out
    // hidden ones, so the picture follows what is registered without needing the real settings
    // page.
    for (const SettingsBlock &block : notificationsSection()->blocks) {
        if (!container->read(visibilityOf(block.visible)))
            continue;
        if (const SettingsCustomBlock *custom = block.custom()) {
            // Custom blocks build their own widget and need the container to read their state; the
            // page is passed as the parent.
            layout->addWidget(custom->builder(SettingsContext{*container, page}));
            continue;
        }
        auto *card = new SolvaneSettingCard(block.card()->title, page);
        for (const SettingsItem &item : block.card()->items) {
            if (!container->read(visibilityOf(item.visible)))
                continue;
            // Visible items of this section's cards must be actions, since std::get throws for
            // another kind. Hidden items were skipped above and are not held to that.
            const auto &action = std::get<SettingsAction>(item.kind);
            auto *row = new SolvaneSettingRow(item.label);
            row->setSubtitle(action.subtitle);
            row->setKind(SolvaneRowKind::action);
            row->setLeadingGlyph(action.icon);
            card->addRow(row);
        }
        layout->addWidget(card);
    }
    show(page, 600);
    // Takes the height from the window's size hint once the page is in it, so the picture grows
    // with the content instead of cutting off the lower rows.
    window->resize(632, window->sizeHint().height());
    settle();
    // The device was registered at the start, so the test-alert row must be there although
    // notifications are muted. Checking it here gives a clear failure apart from the image
    // comparison.
    EXPECT_NE(findByKey(page, QStringLiteral("test-push-row")), nullptr);
    snapshot(window.get(), QStringLiteral("settings-notifications-muted"));
}

} // namespace
} // namespace vo::test

// The alarm band on screen over the real providers, with the alert list,
// the snapshot, the mutes and the alert source set by the test: entries by
// key, widgets kept across rebuilds, leaving entries, the two-column ledger,
// acknowledging (busy, one at a time, failures in the snack bar), escalation
// and the states without data.

#include "app/core/config/freshness_clock.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/design_system/components/controls/flip_resort.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/alerts/alert_source.h"
#include "lib/async/shared_task.h"
#include "tests/features/overview/alarm_band_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"
#include "tests/support/snapshot.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vo::overview {
namespace {

using alerts::Alert;
using alerts::AlertSeverity;
using test::alert;
using test::at;
using test::plant;
using test::plantAlerts;
using test::plantSnapshot;
using vo::test::findByKey;

// Acknowledges by marking the alert in the test's list, after an optional gate.
class FakeAlertSource final : public alerts::AlertSource {
public:
    // Borrowed from the fixture and not owned. It has to be set before the first acknowledge,
    // which goes through it unchecked.
    std::vector<Alert> *listed = nullptr;
    // Fingerprints in the order the calls came in, noted before any waiting, so calls still under
    // way and calls that failed are in it too.
    QStringList acked;
    // While it is set, an acknowledge waits on it: completing it lets the call go on, failing it
    // makes the call throw.
    std::optional<async::Completer<void>> gate;

    // Empty, since the band's alerts come from the provider the fixture overrides, not from here.
    QCoro::Task<std::vector<Alert>> activeAlerts() override { co_return std::vector<Alert>{}; }
    // A success shows in the band only once the alerts are read again, because the flag is set in
    // the test's list and the provider hands out copies of that list.
    QCoro::Task<> acknowledge(const Alert &alert) override
    {
        // Copied before the first wait: the alert comes by reference, and its owner may be gone
        // when the coroutine resumes.
        const QString fingerprint = alert.fingerprint;
        acked << fingerprint;
        if (gate) {
            // Kept as a local, so the task lives in the coroutine's frame for as long as it is
            // waited on.
            auto waiting = gate->task();
            co_await waiting;
        }
        // Reached only when the gate did not fail. A failure leaves the list untouched, so the
        // entries stay unacknowledged.
        for (Alert &a : *listed)
            if (a.fingerprint == fingerprint)
                a.acknowledged = true;
    }
    QCoro::Task<> silence(const Alert &, std::optional<QString>, QDateTime) override { co_return; }
    QCoro::Task<> unsilence(const Alert &) override { co_return; }
};

// The providers look at the fixture's fields each time they run. A test therefore changes a field,
// invalidates the provider that reads it and settles; a changed field alone does not reach the
// band.
class AlarmBandWidget : public ::testing::Test {
protected:
    ScopedUiContext ui;
    // Null means that no readings have come yet. A change takes effect once
    // overviewSnapshotProvider is invalidated.
    OverviewSnapshotPtr snapshot = plant();
    std::vector<Alert> listed = plantAlerts();
    // Makes the next alert read throw. A read held by the gate looks at it only after the gate
    // opens.
    bool failing = false;
    std::optional<async::Completer<void>> alertsGate; // holds the alert read while set
    std::shared_ptr<FakeAlertSource> source = std::make_shared<FakeAlertSource>();
    // The band works on this container by reference, so it has to outlive the window that owns the
    // band.
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child; a test that deletes it sooner clears the pointer as well.
    AlarmBand *band = nullptr;
    // One line for each drill: the word general, or the location a panel drill would lead to.
    QStringList drills;
    QStringList went;

    void SetUp() override
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        // With a manual clock animations move only when a test steps them, so an entry can be
        // caught halfway through leaving without a race against real time.
        UiContext::current().animationClock().setManual(true);
        UiContext::current().setAnimationsDisabled(false);
        source->listed = &listed;
        // The overrides fix who is looking, the dashboard and the time, 10:30, which matches the
        // fixture's cases. The snapshot and the alerts are lambdas over the fixture, so that they
        // can change during a test.
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            overviewSnapshotProvider.overrideWith([this](reactive::Ref &) { return snapshot; }),
            overviewTargetProvider.overrideWithValue(
                std::optional<OverviewTarget>(OverviewTarget{"north-works", test::kOverviewUid})),
            alerts::activeAlertsProvider.overrideWith(
                [this](reactive::Ref &) -> QCoro::Task<std::vector<Alert>> {
                    if (alertsGate) {
                        auto waiting = alertsGate->task();
                        co_await waiting;
                    }
                    // Checked after the wait, so a test can hold a read, decide that it fails, and
                    // then let it go.
                    if (failing)
                        throw std::runtime_error("alert manager unreachable");
                    // A copy, so that later edits to the list do not change what the band already
                    // holds.
                    co_return std::vector<Alert>(listed);
                }),
            alerts::myAlertMutesProvider.overrideWith(
                [](reactive::Ref &) -> QCoro::Task<QSet<QString>> { co_return QSet<QString>{}; }),
            alerts::alertSourceProvider.overrideWithValue(std::shared_ptr<alerts::AlertSource>(source)),
            effectiveIdentityProvider.overrideWithValue(
                std::optional<EffectiveIdentity>(EffectiveIdentity{"op@north.example", std::nullopt, "op"})),
            freshnessClockProvider.overrideWithValue(FreshnessClock([] { return at(30); })),
        });
        window = std::make_unique<QWidget>();
        setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
        window->resize(1400, 1000);
        new QVBoxLayout(window.get());
    }

    // The window goes first and takes the band with it, then the events still queued are run, and
    // the container goes last. The other way round, the band would be left with a container that
    // no longer exists.
    void TearDown() override
    {
        window.reset();
        vo::test::drainEvents();
        container.reset();
        // The switch belongs to the UI context and not to this window, so a test that turned
        // animations off has to be undone here.
        UiContext::current().setAnimationsDisabled(false);
    }

    // Builds the band, shows the window and settles, so the first build is over on return. State
    // that should be there from the first build, such as a null snapshot or a gate, has to be set
    // before the call.
    void makeBand(AlarmBandLayout layout, SolvaneFormFactor form = SolvaneFormFactor::large)
    {
        AlarmBandProps props;
        props.dashboardUid = test::kOverviewUid;
        props.layout = layout;
        props.formFactor = form;
        props.onDrill = [this] { drills << QStringLiteral("general"); };
        // Recorded as the full location, so the tests check uid and panel together.
        props.onDrillPanel = [this](const QString &uid, std::optional<qint64> panel) {
            drills << dashboardDrillLocation(uid, panel);
        };
        props.go = [this](const QString &location) { went << location; };
        band = new AlarmBand(*container, props, window.get());
        static_cast<QVBoxLayout *>(window->layout())->addWidget(band);
        // The stretch takes the spare height. Without it the layout could spread the band over the
        // window and the positions would say little.
        static_cast<QVBoxLayout *>(window->layout())->addStretch(1);
        window->show();
        settle();
    }

    // Running events can wake a task that changes a provider, and flushing can post new events, so
    // the two take turns. Four rounds allow for such a chain and still end if something keeps
    // posting.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            vo::test::drainEvents();
            container->flush();
        }
    }
    // Dropping the provider's value makes it read the list again; the wait for the result is part
    // of the call.
    void reloadAlerts()
    {
        container->invalidate(alerts::activeAlertsProvider);
        settle();
    }
    // Moves the animations on and then settles, so that what happens at their end, such as the
    // removal of an entry, is done on return.
    void step(int ms)
    {
        UiContext::current().animationClock().step(std::chrono::milliseconds(ms));
        settle();
    }

    // Null when there is no such entry and also when the entry is drawn as the card, so it tells
    // the two forms apart.
    AlarmRowCompact *row(const QString &key) const
    {
        QWidget *item = findByKey(band, QStringLiteral("band-") + key);
        return item ? item->findChild<AlarmRowCompact *>() : nullptr;
    }
    EquipmentAlarmCard *card(const QString &key) const
    {
        QWidget *item = findByKey(band, QStringLiteral("band-") + key);
        return item ? item->findChild<EquipmentAlarmCard *>() : nullptr;
    }
    // Rows and card have different parents; their places can be compared only in the window's
    // coordinates.
    QRect inWindow(QWidget *w) const { return QRect(w->mapTo(window.get(), QPoint()), w->size()); }
};

// The handlers are called through the props, which checks what each entry would do without
// depending on where its controls are drawn. A missing handler means the control is not offered.
TEST_F(AlarmBandWidget, LedgerShowsEveryEntryByKeyWithItsHeaderAndActions)
{
    makeBand(AlarmBandLayout::ledger);
    EXPECT_EQ(band->displayKeys(),
              (QStringList{"p:2", "p:1", "p:3", "a:105", "p:4", "a:fp-Chiller drift", "a:fp-Shift note"}));
    ASSERT_NE(card("p:2"), nullptr);
    ASSERT_NE(row("p:1"), nullptr);
    EXPECT_EQ(card("p:2")->content().chipLabel, "CRITICAL");

    auto *header = findByKey<OverviewSectionHeader>(band, QStringLiteral("band-header"));
    ASSERT_NE(header, nullptr);
    // Seven is four critical, two warnings and the notice.
    EXPECT_EQ(header->props().count, 7);
    EXPECT_EQ(header->props().tone, CountTone::critical);
    // Tank 3 is the one acknowledged entry of seven, which leaves six: the shift note counts as
    // unacknowledged and is also the one notice.
    EXPECT_EQ(header->props().caption, QStringLiteral("6 unacknowledged · 1 notice"));
    header->props().onAction();
    EXPECT_EQ(went, QStringList{"/alerts"});

    row("p:1")->props().onTap();
    card("p:2")->content().onOpenPanel();
    EXPECT_EQ(drills, (QStringList{"/dashboards/d/north-works-overview?focusPanel=1",
                                   "/dashboards/d/north-works-overview?focusPanel=2"}));
    EXPECT_FALSE(row("a:fp-Chiller drift")->props().onTap); // an alert without a dashboard
    EXPECT_FALSE(row("p:4")->props().onAcknowledge);        // Grafana only
    EXPECT_FALSE(row("p:3")->props().onAcknowledge);        // acknowledged

    vo::test::snapshot(window.get(), QStringLiteral("alarm_band_ledger_large"));
}

// Two columns need both the large form factor and a card. The test takes away first the one and
// then the other, on the same band.
TEST_F(AlarmBandWidget, LargeLedgerPutsTheCardBesideTheRowsAndOtherwiseAboveThem)
{
    makeBand(AlarmBandLayout::ledger, SolvaneFormFactor::large);
    const QRect cardAt = inWindow(card("p:2"));
    const QRect rowAt = inWindow(row("p:1"));
    EXPECT_LT(cardAt.right(), rowAt.left());
    EXPECT_EQ(cardAt.top(), rowAt.top());
    // 13 to 11.
    EXPECT_NEAR(double(cardAt.width()) / rowAt.width(), 13.0 / 11.0, 0.1);

    // The form factor changes on the living band, so the same entries are laid out again, not made
    // anew in a second band.
    band->setFormFactor(SolvaneFormFactor::medium);
    settle();
    EXPECT_EQ(inWindow(card("p:2")).left(), inWindow(row("p:1")).left());
    EXPECT_LT(inWindow(card("p:2")).bottom(), inWindow(row("p:1")).top());

    // Rows only: one column even when large.
    band->setFormFactor(SolvaneFormFactor::large);
    // The first three alerts are those of the tanks. Without them there is nothing left for a
    // card, while site power and pump 4 remain as rows to compare.
    listed.erase(listed.begin(), listed.begin() + 3);
    reloadAlerts();
    // The cleared entries keep their place while they leave, so the layout is judged after the
    // animation.
    step(1000);
    EXPECT_EQ(card("p:2"), nullptr);
    EXPECT_EQ(inWindow(row("a:105")).left(), inWindow(row("p:4")).left());
}

// The stack stays in one column even with the large form factor, which the ledger above answers
// with two. The total of six is the critical and the warning count together.
TEST_F(AlarmBandWidget, StackCaptionCountsAndOneColumn)
{
    window->resize(700, 1400);
    makeBand(AlarmBandLayout::stack, SolvaneFormFactor::large);
    EXPECT_EQ(band->displayKeys(),
              (QStringList{"p:2", "p:1", "p:3", "a:105", "p:4", "a:fp-Chiller drift"})); // no notices
    EXPECT_EQ(findByKey<QLabel>(band, QStringLiteral("band-caption-total"))->text(), "ACTIVE ALARMS (6)");
    EXPECT_TRUE(findByKey(band, QStringLiteral("band-caption-warning"))->isVisible());
    EXPECT_EQ(findByKey<QLabel>(band, QStringLiteral("band-caption-critical"))->text(), "4 CRITICAL");
    EXPECT_EQ(findByKey<QLabel>(band, QStringLiteral("band-caption-warning"))->text(), "2 WARNING");
    EXPECT_EQ(card("p:2")->content().chipLabel, "ALARM");
    EXPECT_EQ(inWindow(card("p:2")).left(), inWindow(row("p:1")).left());
    vo::test::snapshot(window.get(), QStringLiteral("alarm_band_stack"));

    // Critical entries alone: no second text.
    listed = {alert({"Site power", AlertSeverity::critical})};
    reloadAlerts();
    // Lets the cleared entries finish leaving before the caption is read.
    step(1000);
    EXPECT_EQ(findByKey<QLabel>(band, QStringLiteral("band-caption-total"))->text(), "ACTIVE ALARMS (1)");
    EXPECT_FALSE(findByKey(band, QStringLiteral("band-caption-warning"))->isVisible());
}

// Widgets are kept by key. A row whose alert changes gets new props and a new place but stays the
// same object, which is checked by its address and by the count of widgets made.
TEST_F(AlarmBandWidget, RebuildsKeepEachKeysWidgetAndAcknowledgedEntriesMoveBehind)
{
    makeBand(AlarmBandLayout::ledger);
    const int created = band->widgetsCreated();
    EXPECT_EQ(created, 7);
    AlarmRowCompact *tank1 = row("p:1");

    // The tap reaches the fake source, which marks the alert in the list, and the alerts are then
    // read again without the test asking for it.
    tank1->props().onAcknowledge();
    settle();
    EXPECT_EQ(source->acked, QStringList{"101"});
    // Tank 1 now sorts among the acknowledged, after tank 3, whose onset is older. The card and
    // the other groups stay where they were.
    EXPECT_EQ(band->displayKeys(),
              (QStringList{"p:2", "p:3", "p:1", "a:105", "p:4", "a:fp-Chiller drift", "a:fp-Shift note"}));
    EXPECT_EQ(row("p:1"), tank1);
    EXPECT_TRUE(tank1->props().acknowledged);
    EXPECT_FALSE(tank1->props().onAcknowledge);
    EXPECT_EQ(band->widgetsCreated(), created);
}

// Busy belongs to one alert: the others can still be acknowledged meanwhile, and a second tap on
// the same one is dropped before it reaches the source.
TEST_F(AlarmBandWidget, AnAcknowledgeUnderWayIsBusyTakesNoSecondTapAndAFailureIsSaid)
{
    makeBand(AlarmBandLayout::ledger);
    // Set before the tap, because the source looks at the gate when the call begins.
    source->gate.emplace();
    row("a:105")->props().onAcknowledge();
    settle();
    EXPECT_TRUE(row("a:105")->props().acknowledgeBusy);
    EXPECT_FALSE(row("p:1")->props().acknowledgeBusy);
    // The handler is called directly, so it has to refuse by itself; a control drawn as busy would
    // not stop this call.
    row("a:105")->props().onAcknowledge(); // a second tap meanwhile
    settle();
    EXPECT_EQ(source->acked, QStringList{"105"});

    // The card's control shows its own acknowledge the same way.
    card("p:2")->content().onAcknowledge();
    settle();
    EXPECT_TRUE(card("p:2")->content().acknowledgeBusy);

    // A refusal (a 503; a lost answer would have the alerts read back first),
    // said in words, not as the status, as the alerts screen says it.
    source->gate->fail(std::make_exception_ptr(
        ApiException(QStringLiteral("API error: 503"), QStringLiteral("/goalert/north-works/graphql"), 503)));
    // Both acknowledges wait on the one gate, so its failure ends them together and two failures
    // are reported.
    settle();
    SolvaneSnackHost *snack = SolvaneSnackHost::of(band);
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->text(), "Couldn't acknowledge this alarm: the server had a problem. Try again in a moment.");
    // The entries stay as they were, ready for another try.
    EXPECT_FALSE(row("a:105")->props().acknowledgeBusy);
    EXPECT_FALSE(row("a:105")->props().acknowledged);
    EXPECT_TRUE(bool(row("a:105")->props().onAcknowledge));
    EXPECT_FALSE(card("p:2")->content().acknowledgeBusy);
    // It stays until put away, and offers the other try itself.
    EXPECT_EQ(snack->actionLabel(), "Try again");
    // Taken away before the retry, which would otherwise meet the failed gate and fail again.
    source->gate.reset();
    snack->triggerAction();
    settle();
    EXPECT_FALSE(snack->isShowing());
    // Sent once more: the tank's or the site power's, whichever failure was told last.
    ASSERT_EQ(source->acked.size(), 3);
    // Two calls came from the taps and the third from the snack bar. Which of the two it repeats
    // depends on the order of the failures, so either is accepted.
    EXPECT_TRUE(source->acked.mid(0, 2).contains(source->acked.last()));
}

// While actions are off the controls stay visible and give the reason as their accessible
// description. Turning actions on must free the same band without building it again.
TEST_F(AlarmBandWidget, ViewingAsSomeoneWithActionsOffAcknowledgeWaitsDisabledAndATapDoesNothing)
{
    ActingAs dana;
    dana.username = QStringLiteral("dana");
    dana.email = QStringLiteral("dana@north.example");
    dana.name = QStringLiteral("Dana");
    const QString why = actingReadOnlyMessage(QStringLiteral("Dana"));
    for (const AlarmBandLayout layout : {AlarmBandLayout::ledger, AlarmBandLayout::stack}) {
        SCOPED_TRACE(layout == AlarmBandLayout::ledger ? "ledger" : "stack");
        dana.allowActions = false;
        // Adopted before the band is made, so its first build already has the controls disabled.
        container->notifier(actingAsProvider).adopt(dana);
        makeBand(layout);
        // Every acknowledge the band offers, whichever control draws it.
        const auto controls = [&] {
            // The row, the card and its split form draw the acknowledge with different widgets, so
            // they are gathered by name or by type, leaving out those that are hidden.
            QList<QWidget *> found;
            for (QWidget *w : band->findChildren<QWidget *>()) {
                const bool ack = w->objectName() == QLatin1String("alarm-row-ack") ||
                                 qobject_cast<AlarmAckButton *>(w) ||
                                 w->objectName().endsWith(QLatin1String("split-acknowledge"));
                if (ack && w->isVisibleTo(band))
                    found << w;
            }
            return found;
        };
        // Without this an empty list would let the loops below pass without having checked
        // anything.
        ASSERT_FALSE(controls().isEmpty());
        for (QWidget *w : controls()) {
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_EQ(w->accessibleDescription(), why);
            // Not each of the found widgets need be a SolvaneControl; the description and the
            // click are checked on all of them.
            if (auto *b = qobject_cast<SolvaneControl *>(w)) {
                EXPECT_FALSE(b->isActivatable());
            }
            // A real click, so that one the control refuses could still fall through to the row
            // behind it. The drills checked below would show that.
            QTest::mouseClick(w, Qt::LeftButton);
        }
        settle();
        EXPECT_TRUE(source->acked.isEmpty());
        EXPECT_TRUE(drills.isEmpty()) << "a tap on a disabled control does not open the panel either";

        // Turned on: the same controls acknowledge.
        dana.allowActions = true;
        container->notifier(actingAsProvider).adopt(dana);
        settle();
        // Searched for again, because the rebuild may have changed which controls are visible.
        for (QWidget *w : controls()) {
            EXPECT_TRUE(w->accessibleDescription().isEmpty()) << w->objectName().toStdString();
            if (auto *b = qobject_cast<SolvaneControl *>(w)) {
                EXPECT_TRUE(b->isActivatable()) << w->objectName().toStdString();
            }
        }
        // The window is used for both layouts, so the first band goes before the next is added to
        // it.
        delete band;
        band = nullptr;
        settle();
    }
    container->notifier(actingAsProvider).end();
}

// A cleared entry keeps its widget and its place under a leaving- key, but no longer counts and
// takes no clicks. Site power stood at index 3 and is still there while it leaves.
TEST_F(AlarmBandWidget, AClearedEntryLeavesInPlaceAndIsGoneAfterItsAnimation)
{
    makeBand(AlarmBandLayout::ledger);
    listed.erase(listed.begin() + 4); // "Site power" resolves
    reloadAlerts();
    EXPECT_EQ(band->displayKeys(), (QStringList{"p:2", "p:1", "p:3", "leaving-a:105", "p:4",
                                                "a:fp-Chiller drift", "a:fp-Shift note"}));
    auto *leaving = findByKey<LeavingEntry>(band, QStringLiteral("leaving-a:105"));
    ASSERT_NE(leaving, nullptr);
    // Its handlers are for an alarm that is over, so the mouse must pass through it.
    EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(findByKey<OverviewSectionHeader>(band, QStringLiteral("band-header"))->props().count, 6);

    // Back before the leave ends: simply current again, on the same widget.
    QWidget *component = leaving->child();
    // No time has been stepped, so the entry is still leaving when its alert returns.
    listed = plantAlerts();
    reloadAlerts();
    EXPECT_EQ(band->displayKeys().at(3), "a:105");
    // The row comes back out of the leaving wrapper as the same widget, not as a fresh one.
    EXPECT_EQ(row("a:105"), component);

    listed.erase(listed.begin() + 4);
    reloadAlerts();
    // Longer than the leave lasts, so both the key and the wrapper must be gone.
    step(500);
    EXPECT_FALSE(band->displayKeys().contains("leaving-a:105"));
    EXPECT_EQ(findByKey(band, QStringLiteral("leaving-a:105")), nullptr);
}

// Right after sign-in the alerts come before the overview's readings: the
// alarms are rows of their own until the readings join them to their panels.
// They have not cleared then, and none of them fades out and collapses.
TEST_F(AlarmBandWidget, AlarmsJoinedToTheirPanelsWhenTheReadingsComeDoNotLeave)
{
    const OverviewSnapshotPtr readings = snapshot;
    // Set before the band is made, so its first build has alerts but no panels to join them to.
    snapshot = nullptr;
    makeBand(AlarmBandLayout::ledger);
    const QStringList before = band->displayKeys();
    ASSERT_TRUE(before.contains("a:105")) << before.join(u' ').toStdString();
    // Keys beginning with a:10 include the tanks' alerts, which have not found their panels yet.
    ASSERT_TRUE(
        std::any_of(before.begin(), before.end(), [](const QString &k) { return k.startsWith("a:10"); }));

    snapshot = readings;
    container->invalidate(overviewSnapshotProvider);
    // Time is not stepped here. A leave wrongly begun would still be on show and would be caught
    // below.
    settle();
    const QStringList after = band->displayKeys();
    EXPECT_TRUE(after.contains("p:2")) << after.join(u' ').toStdString();
    for (const QString &key : after)
        EXPECT_FALSE(key.startsWith("leaving-"))
            << key.toStdString() << " in " << after.join(u' ').toStdString();
    // Checked on the widgets as well as on the keys, in case a wrapper were left behind without a
    // place in the list.
    EXPECT_TRUE(band->findChildren<LeavingEntry *>().isEmpty());
    // One that really cleared meanwhile still leaves.
    listed.erase(listed.begin() + 4);
    reloadAlerts();
    // The exception is for alarms that moved to a panel; an alert that is gone from the list is
    // still seen to leave.
    EXPECT_TRUE(band->displayKeys().contains("leaving-a:105"));
}

// Set before the band is built. No step follows the reload, so the entry has to go in the rebuild
// itself and not at the end of an animation.
TEST_F(AlarmBandWidget, WithAnimationsOffAClearedEntryGoesAtOnce)
{
    UiContext::current().setAnimationsDisabled(true);
    makeBand(AlarmBandLayout::stack);
    listed.erase(listed.begin() + 4);
    reloadAlerts();
    EXPECT_FALSE(band->displayKeys().contains("leaving-a:105"));
    EXPECT_EQ(row("a:105"), nullptr);
}

// The first build records tank 1 at 85, between the limits 80 and 90, as a warning. At 95 it is in
// alarm, and that rise is what the eruption needs; tank 2 was in alarm from the start and has no
// earlier level to rise from.
TEST_F(AlarmBandWidget, TheCardEruptsOnlyWhenItsPanelEscalatedSinceTheLastBuild)
{
    snapshot = plant(85); // tank 1 in warning, no alarm on it yet
    listed = {alert({"Tank 2 high", AlertSeverity::critical, 2, at(0), false, 102})};
    makeBand(AlarmBandLayout::stack);
    ASSERT_NE(card("p:2"), nullptr);
    EXPECT_FALSE(card("p:2")->content().erupt); // already in alarm on the first build

    // Tank 1 crosses into alarm and, its alert the newer, takes the card.
    snapshot = plant(95);
    listed.insert(listed.begin(), alert({"Tank 1 high", AlertSeverity::critical, 1, at(5), false, 101}));
    // Both providers are invalidated before anything settles, so the new reading and the new alert
    // are taken up in the same settling.
    container->invalidate(overviewSnapshotProvider);
    reloadAlerts();
    settle();
    step(1000);
    ASSERT_NE(card("p:1"), nullptr);
    EXPECT_TRUE(card("p:1")->content().erupt);
}

// A read still under way and a failed one are told apart: the first hides the band, the second
// shows it with a note.
TEST_F(AlarmBandWidget, NothingKnownTakesNoSpaceAndAFailedAlertReadIsSaid)
{
    snapshot = nullptr;
    // Set before the band is made, so the first alert read is already held.
    alertsGate.emplace();
    makeBand(AlarmBandLayout::ledger);
    EXPECT_TRUE(band->isHidden());

    // Set while the read waits; it throws as soon as the gate opens.
    failing = true;
    alertsGate->complete();
    settle();
    EXPECT_FALSE(band->isHidden());
    auto *note = findByKey(band, QStringLiteral("band-alerts-unavailable"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(band->displayKeys().isEmpty());
    // Nothing counted, and nothing said to be acknowledged.
    auto *header = findByKey<OverviewSectionHeader>(band, QStringLiteral("band-header"));
    // The count is absent, not zero, because zero would claim that there are no alarms.
    EXPECT_FALSE(header->props().count.has_value());
    EXPECT_FALSE(header->props().caption.has_value());

    // Alerts that arrive and all clear: the band takes no space again.
    failing = false;
    // Without the gate the next read goes straight through. It succeeds with an empty list, which
    // hides the band where the failure had shown it.
    alertsGate.reset();
    listed.clear();
    reloadAlerts();
    EXPECT_TRUE(band->isHidden());
}

// Rows measure their height by width and the band keeps what they measured;
// a row whose texts change while the overview is off screen (an alarm
// shelved from the alerts screen) must get the height of its new lines when
// the overview is shown again, and its facts must not stand on each other.
TEST_F(AlarmBandWidget, RowsChangedOffScreenGetTheirNewHeightAndPlaces)
{
    // Narrow enough for long facts to need more lines, so that a row's height depends on its
    // texts.
    window->resize(760, 1000);
    makeBand(AlarmBandLayout::ledger, SolvaneFormFactor::medium);
    // Run before and after the change, so a failure tells whether the first layout or the kept
    // measurements are at fault.
    const auto wholeRows = [&](const char *what) {
        for (const QString &key : band->displayKeys()) {
            AlarmRowCompact *r = row(key);
            // The card is no row and has no facts to measure.
            if (!r)
                continue;
            // Measured at the width the row really has, since its height depends on that width.
            EXPECT_GE(r->height(), r->heightForWidth(r->width())) << what << ": " << qPrintable(key);
            // Every fact within the row's text block, none drawn over another.
            QWidget *text = findByKey(r, QStringLiteral("alarm-row-text"));
            QRect previous;
            for (QWidget *fact : findByKey(r, QStringLiteral("alarm-row-facts"))
                                     ->findChildren<QWidget *>(QStringLiteral("alarm-row-fact"),
                                                               Qt::FindDirectChildrenOnly)) {
                if (!fact->isVisibleTo(r))
                    continue;
                const QRect box(fact->mapTo(text, QPoint()), fact->size());
                EXPECT_TRUE(text->rect().contains(box)) << what << ": " << qPrintable(key) << " cuts a fact";
                if (previous.isValid()) {
                    // Each fact is compared with the one before it: it starts to its right or
                    // below it. QRect's right edge is the last pixel inside, so a fact 50 wide
                    // from 0 ends at 49 and a neighbour from 50 passes.
                    EXPECT_TRUE(box.left() >= previous.right() || box.top() >= previous.bottom())
                        << what << ": " << qPrintable(key) << " draws facts over each other";
                }
                previous = box;
            }
        }
    };
    wholeRows("first shown");

    // Chiller drift is acknowledged and shelved while another branch is shown.
    window->hide();
    for (Alert &a : listed)
        if (a.alertname == QStringLiteral("Chiller drift")) {
            // The acknowledgement and the shelve both add facts, and the long addresses make them
            // wide enough to wrap.
            a.acknowledged = true;
            a.ackBy = QStringLiteral("shift.lead@north-works.example");
            a.ackAt = at(20);
            a.shelvedUntil = at(120);
            a.shelvedBy = QStringLiteral("maintenance.planner@north-works.example");
        }
    // The rebuild happens while the window is hidden, so the new texts arrive without a visible
    // layout to measure them in.
    reloadAlerts();
    window->show();
    settle();
    vo::test::snapshot(band, QStringLiteral("alarm_band_rows_after_hidden_change"));
    wholeRows("changed off screen");
}

} // namespace
} // namespace vo::overview

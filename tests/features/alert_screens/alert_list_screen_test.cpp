// The alerts screen: what each rebuild decides (breach order and rows, the
// landing, the arrival banner), the location it leaves behind, the inset of
// its list, and the screen on a fake clock over providers set by the test:
// the placeholder and the failure text, a landing applied once the alerts
// are known, the banner, rows kept across rebuilds, the hold behind the chip
// and its release, acknowledging from the focus card, and the actions held
// while viewing as someone with actions off.

#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/alarm_cards/alarm_card_parts.h"
#include "app/design_system/components/alarm_cards/alert_card.h"
#include "app/design_system/components/controls/flip_resort.h"
#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/tokens/spacing.h"
#include "app/features/alert_screens/alert_list_body.h"
#include "app/features/alert_screens/alert_list_rows.h"
#include "app/features/alert_screens/alert_list_screen.h"
#include "app/features/alert_screens/components/alarm_state_hero.h"
#include "app/core/error/app_exception.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/notify/push_site_nudge.h"
#include "lib/router/location.h"
#include "tests/features/alert_screens/alert_screens_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vo::alert_screens {
namespace {

using alerts::Alert;
using alerts::AlertSeverity;
using alerts::AlertsLanding;
using namespace std::chrono_literals;
using test::alertOf;
using test::alertsOf;
using test::breachOf;

const auto C = AlertSeverity::critical;
const auto W = AlertSeverity::warning;

TEST(AlertListScreenState, BreachOrderChoicesLandingsAndArrivals)
{
    AlertListScreenState s;
    s.pendingLanding = AlertsLanding::critical;
    const std::vector<BreachRecord> breaches{breachOf(1, 85), breachOf(2, 95), breachOf(3, 84),
                                             breachOf(4, 96)};
    const auto alerts = alertsOf({{"1", C}});

    // Loading: critical breaches first, rows open for them, the landing waits.
    AlertListScreenFrame f = advanceAlertListScreen(s, nullptr, breaches, std::nullopt);
    EXPECT_EQ(breachIdsOf(f.breaches), (QStringList{"2", "4", "1", "3"}));
    EXPECT_TRUE(f.breachRowsOpen);
    EXPECT_FALSE(f.landing);
    // Known: the landing is handed on once.
    f = advanceAlertListScreen(s, &alerts, breaches, std::nullopt);
    EXPECT_EQ(f.landing, AlertsLanding::critical);
    EXPECT_FALSE(advanceAlertListScreen(s, &alerts, breaches, std::nullopt).landing);

    // The user folds the rows; a new critical breach undoes the choice.
    toggleBreachRows(s, true);
    EXPECT_FALSE(advanceAlertListScreen(s, &alerts, breaches, std::nullopt).breachRowsOpen);
    std::vector<BreachRecord> more = breaches;
    more.push_back(breachOf(5, 97));
    EXPECT_TRUE(advanceAlertListScreen(s, &alerts, more, std::nullopt).breachRowsOpen);
    EXPECT_FALSE(s.breachChoice);
    // Only warnings: folded unless the list is empty, or the user opens them.
    const std::vector<BreachRecord> warnings{breachOf(1, 85)};
    EXPECT_FALSE(advanceAlertListScreen(s, &alerts, warnings, std::nullopt).breachRowsOpen);
    showBreachRows(s);
    EXPECT_TRUE(advanceAlertListScreen(s, &alerts, warnings, std::nullopt).breachRowsOpen);
    EXPECT_EQ(s.breachToggleCount, 2);

    // An empty list clears the filter and opens the rows (unless folded since the last change).
    s = {};
    toggleSeverity(s, W);
    const std::vector<Alert> empty;
    f = advanceAlertListScreen(s, &empty, warnings, std::nullopt);
    EXPECT_TRUE(s.filter.isEmpty());
    EXPECT_TRUE(f.breachRowsOpen);
    toggleBreachRows(s, true);
    EXPECT_FALSE(advanceAlertListScreen(s, &empty, warnings, std::nullopt).breachRowsOpen);

    // Arrivals: a new id puts the banner up once; the same one again changes nothing.
    s = {};
    EXPECT_EQ(advanceAlertListScreen(s, &alerts, {}, QStringLiteral("77")).arrivalId, "77");
    s.bannerShown = false; // dismissed
    EXPECT_FALSE(advanceAlertListScreen(s, &alerts, {}, QStringLiteral("77")).arrivalId);
    EXPECT_EQ(advanceAlertListScreen(s, &alerts, {}, QStringLiteral("78")).arrivalId, "78");

    applyLandingTo(s, AlertsLanding::critical);
    EXPECT_EQ(s.filter, (QSet<AlertSeverity>{C}));
    applyLandingTo(s, AlertsLanding::breaches);
    EXPECT_EQ(s.breachChoice, true);
}

TEST(AlertListScreenState, TheLocationAfterALandingAndTheArrivalId)
{
    EXPECT_EQ(locationWithoutShow("/alerts?show=critical"), "/alerts");
    EXPECT_EQ(locationWithoutShow("/alerts?show=breaches&alertId=12"), "/alerts?alertId=12");
    EXPECT_EQ(locationWithoutShow("/alerts?show=nonsense&x=a%20b"), "/alerts?x=a%20b");
    EXPECT_FALSE(locationWithoutShow("/alerts"));
    EXPECT_FALSE(locationWithoutShow("/alerts?alertId=12"));
    EXPECT_FALSE(locationWithoutShow("/team?show=critical"));

    EXPECT_EQ(routeAlertIdIn("/alerts?alertId=%2012%20"), "12");
    EXPECT_FALSE(routeAlertIdIn("/alerts?alertId=%20%20"));
    EXPECT_FALSE(routeAlertIdIn("/alerts"));
}

// What fills the screen by the state of the alert list: a failed read keeps
// a list of this site on screen, marked as not current.
TEST(AlertListScreenState, AFailedReadKeepsTheListOfThisSite)
{
    using A = AlertListArea;
    struct Row {
        bool loading, hasValue, hasError, otherSite;
        A area;
    };
    const Row rows[] = {
        {true, false, false, false, A::placeholder}, // the first load
        {true, true, false, true, A::placeholder},   // loading for another site
        {true, true, true, true, A::placeholder},
        {false, false, true, false, A::failed},   // no list ever read
        {true, false, true, false, A::failed},    // trying again after that
        {false, true, true, true, A::failed},     // the list kept is another site's
        {false, true, true, false, A::staleList}, // a failed reload
        {true, true, true, false, A::staleList},  // trying again after it
        {false, true, false, false, A::list},
        {true, true, false, false, A::list}, // refreshing: the last list shows
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.loading << r.hasValue << r.hasError << r.otherSite);
        EXPECT_EQ(alertListAreaFor(r.loading, r.hasValue, r.hasError, r.otherSite), r.area);
    }
    const QTimeZone utc = QTimeZone::utc();
    EXPECT_EQ(alertsStaleNoteText(QDateTime(QDate(2026, 3, 2), QTime(21, 57), utc), utc),
              QStringLiteral("Showing the alarms as of 9:57 PM; they may have changed since."));
    EXPECT_EQ(alertsStaleNoteText(std::nullopt, utc),
              QStringLiteral("Showing the alarms last read; they may have changed since."));
}

TEST(AlertListScreenState, TheListStaysAtMostSixteenHundredWideAndCentred)
{
    const VorantisSpacing &sp = VorantisSpacing::regular();
    EXPECT_EQ(alertListLayoutFor(400, sp), (AlertListLayout{SolvaneFormFactor::compact, 16, 16}));
    EXPECT_EQ(alertListLayoutFor(1000, sp), (AlertListLayout{SolvaneFormFactor::medium, 24, 24}));
    EXPECT_EQ(alertListLayoutFor(1664, sp), (AlertListLayout{SolvaneFormFactor::large, 32, 32}));
    EXPECT_EQ(alertListLayoutFor(2064, sp), (AlertListLayout{SolvaneFormFactor::large, 32, 232}));
}

// The screen in the rig's window, with a location the test holds.
struct ScreenOnRig {
    test::ScreenRig rig;
    QString location = QStringLiteral("/alerts");
    QStringList went;
    AlertListScreen *screen = nullptr;

    explicit ScreenOnRig(std::optional<AlertsLanding> landing = std::nullopt, int width = 1000,
                         int height = 900, std::vector<Alert> alerts = {},
                         QString at = QStringLiteral("/alerts"))
    {
        rig.alerts = std::move(alerts);
        location = std::move(at);
        new QVBoxLayout(rig.window.get());
        rig.window->layout()->setContentsMargins(0, 0, 0, 0);
        rig.window->resize(width, height);
        rig.window->show();
        open(landing);
    }
    void open(std::optional<AlertsLanding> landing)
    {
        AlertListRoute route;
        route.location = [this] { return std::optional<QString>(location); };
        route.go = [this](const QString &to) {
            went << to;
            location = to;
            // The route table tells the page kept across a query-only change.
            const auto show = router::Location::parse(to).queryValue(QStringLiteral("show"));
            if (screen)
                screen->setLanding(show ? alerts::tryParseAlertsLanding(*show) : std::nullopt);
        };
        screen = new AlertListScreen(*rig.container, landing, route);
        rig.window->layout()->addWidget(screen);
        rig.settle();
    }
    AlertsBody *body() { return screen->body(); }
    QScrollBar *bar() { return body()->scrollArea()->verticalScrollBar(); }
    // Moves the list as the wheel would, and lets the scroll rest and settle.
    void scrollTo(int offset, bool settle = true)
    {
        bar()->setValue(offset);
        rig.clock.advance(ScrollActivityTracker::kRest);
        if (settle)
            rig.clock.advance(ListInteraction::kSettle);
        rig.settle();
    }
};

TEST(AlertListScreenWidget, PlaceholderFailureAndALandingOnceTheAlertsAreKnown)
{
    ScreenOnRig s(AlertsLanding::critical, 1000, 900, alertsOf({{"1", C}, {"2", W}}),
                  QStringLiteral("/alerts?show=critical"));
    EXPECT_EQ(s.screen->shownPart(), "body");
    s.rig.settle();
    // Known: the filter is exactly { critical } and "show" leaves the location.
    EXPECT_EQ(s.screen->state().filter, (QSet<AlertSeverity>{C}));
    EXPECT_EQ(s.went, (QStringList{"/alerts"}));

    // A failed reload: the list last read stays, with the failure's text and
    // Try again above it. The connection is what to check only when no
    // answer came.
    s.rig.alertsFail = true;
    s.rig.refresh();
    EXPECT_EQ(s.screen->shownPart(), "body");
    EXPECT_TRUE(s.screen->staleNotice()->isVisible());
    EXPECT_EQ(s.body()->inputs().alerts.size(), 2u);
    EXPECT_EQ(s.screen->staleNotice()->failureText(),
              QStringLiteral("Couldn't load alerts. Check your connection and try again."));
    EXPECT_EQ(s.screen->staleNotice()->noteText(),
              QStringLiteral("Showing the alarms last read; they may have changed since."));
    s.rig.alertsFailure = std::make_exception_ptr(
        ApiException(QStringLiteral("API error: 503"), QStringLiteral("/me/alerts"), 503));
    s.rig.refresh();
    EXPECT_EQ(s.screen->staleNotice()->failureText(),
              QStringLiteral("Couldn't load alerts. The server had a problem. Try again in a moment."));
    // Try again reads the list now.
    s.rig.alertsFail = false;
    QTest::mouseClick(s.screen->staleNotice()->retryButton(), Qt::LeftButton);
    s.rig.settle();
    EXPECT_EQ(s.screen->shownPart(), "body");
    EXPECT_FALSE(s.screen->staleNotice()->isVisible());

    // With no list ever read, the failure takes the list's place.
    test::ScreenRig never;
    never.alertsFail = true;
    new QVBoxLayout(never.window.get());
    never.window->resize(1000, 900);
    never.window->show();
    auto *failing = new AlertListScreen(*never.container, std::nullopt, AlertListRoute{});
    never.window->layout()->addWidget(failing);
    never.settle();
    EXPECT_EQ(failing->shownPart(), "failed");
    EXPECT_FALSE(failing->staleNotice()->isVisible());
    QStringList shown;
    for (const QLabel *l : failing->findChildren<QLabel *>(QStringLiteral("alerts-load-failed")))
        if (l->isVisible())
            shown << l->text();
    EXPECT_EQ(shown,
              QStringList{QStringLiteral("Couldn't load alerts. Check your connection and try again.")});
}

TEST(AlertListScreenWidget, TheBreachesLandingOpensTheRowsAndScrollsToThem)
{
    test::ScreenRig *rig = nullptr;
    ScreenOnRig s(std::nullopt, 1000, 600);
    rig = &s.rig;
    rig->alerts = alertsOf({{"1", C}, {"2", W}, {"3", W}, {"4", W}, {"5", W}, {"6", W}});
    rig->breaches = {breachOf(11, 85, QStringLiteral("Boiler 2 water")), breachOf(12, 84)};
    rig->refresh();
    EXPECT_FALSE(s.body()->inputs().breachRowsOpen); // warnings only: folded
    s.location = QStringLiteral("/alerts?show=breaches&alertId=%20");
    s.screen->setLanding(AlertsLanding::breaches);
    rig->settle();
    EXPECT_TRUE(s.body()->inputs().breachRowsOpen);
    EXPECT_EQ(s.location, "/alerts?alertId=%20");
    QWidget *header = s.body()->breachHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(s.bar()->value(),
              std::min(s.bar()->maximum(), header->mapTo(s.body()->scrollArea()->widget(), QPoint()).y()));
    EXPECT_GT(s.bar()->value(), 0);
    EXPECT_TRUE(vo::test::findByKey(s.screen, "breach-11"));
    EXPECT_FALSE(s.screen->banner()->isVisible()); // a blank alertId is none
    vo::test::snapshot(s.rig.window.get(), "alerts-screen-breaches");
}

TEST(AlertListScreenWidget, TheArrivalBannerAndTheRowsKeptAcrossRebuilds)
{
    ScreenOnRig s;
    s.rig.alerts = alertsOf({{"1", C}, {"2", W}, {"3", W, true}});
    s.location = QStringLiteral("/alerts?alertId=2");
    s.rig.refresh();
    ASSERT_TRUE(s.screen->banner()->isVisible());
    EXPECT_EQ(s.screen->banner()->text(), arrivalBannerText(s.rig.alerts[1]));
    auto *arrived = vo::test::findByKey<AlertRow>(s.screen, "alert-2");
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->card()->props().entrance, AlertEntrance::arrival);
    EXPECT_EQ(s.body()->displayKeys(), (QStringList{"alert-1", "hdr-now", "hdr-active", "alert-2",
                                                    "hdr-acked", "alert-3", "alerts-timeline"}));
    vo::test::snapshot(s.rig.window.get(), "alerts-screen-arrival");

    // Rebuilds with the same keys make no widget; a changed alert updates its own.
    const int made = s.body()->widgetsCreated();
    s.rig.alerts[1].summary = QStringLiteral("Changed");
    s.rig.refresh();
    s.rig.clock.advance(30s);
    s.rig.settle();
    EXPECT_EQ(s.body()->widgetsCreated(), made);
    EXPECT_EQ(vo::test::findByKey<AlertRow>(s.screen, "alert-2"), arrived);
    EXPECT_EQ(arrived->card()->props().summary, "Changed");

    // Dismissed: the entrance goes; the same id brings nothing back, another does.
    QTest::mouseClick(s.screen->banner()->dismissButton(), Qt::LeftButton);
    s.rig.settle();
    EXPECT_FALSE(s.screen->banner()->isVisible());
    EXPECT_EQ(arrived->card()->props().entrance, AlertEntrance::none);
    s.screen->setLanding(std::nullopt);
    EXPECT_FALSE(s.screen->banner()->isVisible());
    s.location = QStringLiteral("/alerts?alertId=404");
    s.screen->setLanding(std::nullopt);
    EXPECT_TRUE(s.screen->banner()->isVisible());
    EXPECT_EQ(s.screen->banner()->text(), "Opened from alert");
}

TEST(AlertListScreenWidget, ThePushCardsStandBetweenTheBannerAndTheListWhileAskedFor)
{
    ScreenOnRig s;
    s.rig.alerts = alertsOf({{"1", C}});
    s.location = QStringLiteral("/alerts?alertId=1");
    s.rig.refresh();
    EXPECT_FALSE(s.screen->pushCardsSlot()->isVisible());
    EXPECT_FALSE(s.screen->primingCard());
    EXPECT_FALSE(s.screen->nudgeCard());

    s.rig.primingVisible = true;
    s.rig.nudgeSite = Site{QStringLiteral("North Works"), QStringLiteral("north-works")};
    s.rig.refresh();
    QWidget *priming = vo::test::findByKey(s.screen, "push-priming");
    QWidget *nudge = vo::test::findByKey(s.screen, "push-site-nudge");
    ASSERT_TRUE(priming && nudge);
    EXPECT_TRUE(priming->isVisible());
    EXPECT_TRUE(nudge->isVisible());
    // Title, banner, priming, nudge, then the list; the cards in the list's gutter.
    const auto top = [&](QWidget *w) { return w->mapTo(s.screen, QPoint()).y(); };
    EXPECT_LT(top(s.screen->banner()), top(priming));
    EXPECT_LT(top(priming), top(nudge));
    EXPECT_LT(top(nudge), top(s.body()));
    EXPECT_EQ(s.screen->pushCardsSlot()->layout()->contentsMargins().left(),
              int(s.screen->currentLayout().gutter));
    vo::test::snapshot(s.rig.window.get(), "alerts-screen-push-cards");

    // Rebuilds keep the cards (and what the nudge holds); another site makes a new nudge.
    s.rig.refresh();
    EXPECT_EQ(static_cast<QWidget *>(s.screen->primingCard()), priming);
    EXPECT_EQ(static_cast<QWidget *>(s.screen->nudgeCard()), nudge);
    s.rig.nudgeSite = Site{QStringLiteral("Harbour"), QStringLiteral("harbour")};
    s.rig.refresh();
    ASSERT_TRUE(s.screen->nudgeCard());
    EXPECT_NE(static_cast<QWidget *>(s.screen->nudgeCard()), nudge);
    EXPECT_EQ(static_cast<QWidget *>(s.screen->primingCard()), priming);

    s.rig.primingVisible = false;
    s.rig.nudgeSite.reset();
    s.rig.refresh();
    EXPECT_FALSE(s.screen->primingCard());
    EXPECT_FALSE(s.screen->nudgeCard());
    EXPECT_FALSE(s.screen->pushCardsSlot()->isVisible());
}

TEST(AlertListScreenWidget, ANewCriticalWhileScrolledDownWaitsBehindTheChipUntilTheTop)
{
    ScreenOnRig s(std::nullopt, 1000, 500);
    for (int i = 0; i < 25; ++i)
        s.rig.alerts.push_back(alertOf({QString::number(100 + i), W}));
    s.rig.refresh();
    ASSERT_GT(s.bar()->maximum(), 600);
    s.scrollTo(300);
    EXPECT_TRUE(s.body()->interaction().idle());

    s.rig.alerts.insert(s.rig.alerts.begin(), alertOf({"1", C}));
    s.rig.refresh();
    EXPECT_TRUE(s.body()->chip()->isVisible());
    EXPECT_EQ(s.body()->chip()->count(), 1);
    EXPECT_FALSE(vo::test::findByKey(s.screen, "alert-1"));
    EXPECT_FALSE(s.body()->hero()->props().listed.contains("1"));
    EXPECT_EQ(s.body()->hero()->props().critical, 1); // the counts still hold it
    vo::test::snapshot(s.rig.window.get(), "alerts-screen-held");

    // Back up to 100: released, the list runs to the top, and once it has rested there it lists the alarm.
    s.scrollTo(100, false);
    EXPECT_FALSE(s.body()->chip()->isVisible());
    s.rig.clock.advance(500ms); // the release's own scroll
    EXPECT_EQ(s.bar()->value(), 0);
    s.rig.settle();
    EXPECT_FALSE(vo::test::findByKey(s.screen, "alert-1"));
    s.rig.clock.advance(ScrollActivityTracker::kRest + ListInteraction::kSettle);
    s.rig.settle();
    auto *row = vo::test::findByKey<AlertRow>(s.screen, "alert-1");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isFocus());
    EXPECT_EQ(row->card()->props().entrance, AlertEntrance::erupt);
}

TEST(AlertListScreenWidget, AcknowledgingFromTheFocusCardAndWhenItFails)
{
    ScreenOnRig s;
    s.rig.alerts = alertsOf({{"1", C}, {"2", W}});
    s.rig.refresh();
    auto *focus = vo::test::findByKey<AlertRow>(s.screen, "alert-1");
    ASSERT_TRUE(focus && focus->isFocus());
    ASSERT_TRUE(focus->card()->props().onAcknowledge);
    focus->card()->props().onAcknowledge();
    s.rig.settle();
    EXPECT_EQ(s.rig.source->calls, (QStringList{"ack 1"}));
    EXPECT_EQ(s.screen->body()->heldList().shown->acknowledged, (QStringList{"1"}));
    // The row that becomes the focus card takes the focus card's whole height.
    auto *next = vo::test::findByKey<AlertRow>(s.screen, "alert-2");
    ASSERT_TRUE(next && next->isFocus());
    s.rig.settle();
    EXPECT_EQ(next->card()->height(), next->card()->heightForWidth(next->card()->width()));

    s.rig.source->failure =
        std::make_exception_ptr(ApiException(QStringLiteral("API error: 500"), QStringLiteral("/graphql"), 500));
    auto *row = vo::test::findByKey<AlertRow>(s.screen, "alert-2");
    ASSERT_TRUE(row && row->card()->props().onAcknowledge);
    row->card()->props().onAcknowledge();
    s.rig.settle();
    EXPECT_EQ(SolvaneSnackHost::of(s.screen)->text(), kAcknowledgeWords.serverFault);
    EXPECT_FALSE(row->card()->props().acknowledgeBusy);
}

TEST(AlertListScreenWidget, ViewingAsSomeoneWithActionsOffTheActionsWaitDisabledUntilTurnedOn)
{
    ScreenOnRig s;
    s.rig.alerts = alertsOf({{"1", C}, {"2", W}});
    s.rig.refresh();
    ActingAs acting;
    acting.username = QStringLiteral("dana");
    acting.email = QStringLiteral("dana@north.example");
    acting.name = QStringLiteral("Dana");
    s.rig.container->notifier(actingAsProvider).adopt(acting);
    s.rig.settle();

    // Every write the cards offer is there but takes no press and says why;
    // a press reaches neither the backend nor the card's panel.
    const QStringList writes{"alert-focus-acknowledge", "alert-card-acknowledge", "alert-card-shelve",
                             "alert-card-mute"};
    const auto offered = [&] {
        QList<CardButton *> found;
        for (CardButton *b : s.screen->findChildren<CardButton *>())
            if (writes.contains(b->objectName()) && b->isVisibleTo(s.screen))
                found << b;
        return found;
    };
    ASSERT_EQ(offered().size(), 4) << "the focus card's acknowledge and the row's three actions";
    for (CardButton *b : offered()) {
        EXPECT_FALSE(b->isActivatable()) << b->objectName().toStdString();
        EXPECT_EQ(b->toolTip(), plainToolTip(actingReadOnlyMessage(QStringLiteral("Dana"))))
            << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    s.rig.settle();
    EXPECT_TRUE(s.rig.source->calls.isEmpty());
    EXPECT_TRUE(s.went.isEmpty()) << s.went.join(u' ').toStdString();

    // Actions turned on from the strip: the same controls act at once.
    acting.allowActions = true;
    s.rig.container->notifier(actingAsProvider).adopt(acting);
    s.rig.settle();
    for (CardButton *b : offered())
        EXPECT_TRUE(b->isActivatable()) << b->objectName().toStdString();
    vo::test::findByKey<CardButton>(s.screen, "alert-focus-acknowledge")->activate();
    s.rig.settle();
    EXPECT_EQ(s.rig.source->calls, (QStringList{"ack 1"}));
}

} // namespace
} // namespace vo::alert_screens

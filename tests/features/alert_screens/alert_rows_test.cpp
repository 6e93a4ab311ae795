// What an alert row offers and shows, and what a breach row shows: the rights
// by lifecycle, GoAlert id, labels, team rights, shelving and muting; the
// reading lines and crossing index from the evidence; the texts of the small
// pieces.

#include "app/core/error/app_exception.h"
#include "app/features/alert_screens/alert_list_rows.h"
#include "tests/features/alert_screens/alert_screens_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vo::alert_screens {
namespace {

using alerts::Alert;
using alerts::AlertSeverity;
using test::alertOf;
using test::breachOf;
using test::tenAm;
using test::testZone;

TEST(AlertRowRights, FollowLifecycleGoAlertLabelsTeamRightsShelvingAndMuting)
{
    struct Case {
        const char *what;
        bool acknowledged;
        bool goAlert;
        bool labels;
        bool ruleName;
        bool canManage;
        bool shelved;
        bool muted;
        AlertRowRights expected; // ack, shelve, unshelve, mute, unmute, open, openPanel
    };
    const std::vector<Case> cases{
        {"firing GoAlert alert, manager",
         false,
         true,
         true,
         true,
         true,
         false,
         false,
         {true, true, false, true, false, true, false}},
        {"from Grafana only: no acknowledge",
         false,
         false,
         true,
         true,
         true,
         false,
         false,
         {false, true, false, true, false, true, false}},
        {"an operator: no shelve, no un-shelve",
         false,
         true,
         true,
         true,
         false,
         true,
         false,
         {true, false, false, true, false, true, false}},
        {"shelved, manager",
         false,
         true,
         true,
         true,
         true,
         true,
         false,
         {true, true, true, true, false, true, false}},
        {"acknowledged: un-shelve and un-mute only",
         true,
         true,
         true,
         true,
         true,
         true,
         true,
         {false, false, true, false, true, true, false}},
        {"muted: un-mute instead of mute",
         false,
         true,
         true,
         true,
         false,
         false,
         true,
         {true, false, false, false, true, true, false}},
        {"no labels: no shelve, no mute",
         false,
         true,
         false,
         false,
         true,
         false,
         false,
         {true, false, false, false, false, true, false}},
        {"equipment without a rule name: no mute",
         false,
         true,
         true,
         false,
         true,
         false,
         false,
         {true, true, false, false, false, true, false}},
    };
    for (const Case &c : cases) {
        Alert a = alertOf({"42", AlertSeverity::critical, c.acknowledged, c.goAlert});
        a.dashboardUid = QStringLiteral("uid");
        if (!c.labels)
            a.labels.clear();
        else if (!c.ruleName)
            a.labels = {{QStringLiteral("equipment"), QStringLiteral("Pump 3")}};
        if (c.shelved)
            a = a.withSilence(tenAm(-5), QStringLiteral("max@north.example"), tenAm(60));
        EXPECT_EQ(alertRowRights(a, false, c.canManage, c.muted), c.expected) << c.what;
    }
    // Opening needs a dashboard; the focus card also opens the panel.
    Alert a = alertOf({"42"});
    EXPECT_FALSE(alertRowRights(a, true, true, false).open);
    a.dashboardUid = QStringLiteral("uid");
    EXPECT_TRUE(alertRowRights(a, true, true, false).openPanel);
}

AlertEvidence evidenceAt(double value, bool upper = true, int samples = 4)
{
    const BreachRecord b = breachOf(2, value, QStringLiteral("Tank 2 level"), samples);
    AlertEvidence e;
    e.reading = *b.reading;
    e.breach = overview::breachInfoFor(e.reading);
    if (e.breach && !upper)
        e.breach->isUpper = false;
    for (int i = 0; i < samples; ++i)
        e.samples.push_back({tenAm(-samples + 1 + i), e.reading.samples[std::size_t(i)]});
    e.panelTitle = QStringLiteral("Tank 2 level");
    e.dashboardTitle = QStringLiteral("North Works overview");
    e.fetchedAt = tenAm();
    return e;
}

TEST(AlertRowProps, ReadingLinesTimesAndStamps)
{
    AlertRowContext ctx;
    ctx.now = tenAm();
    ctx.zone = testZone();
    ctx.viewerEmail = QStringLiteral("max@north.example");
    Alert a = alertOf({"42", AlertSeverity::critical, false, true, 3});

    // A row without evidence: no reading lines, the time pair, no stamps.
    AlertCardProps row = alertRowProps(a, false, false, AlertEntrance::none, ctx, nullptr);
    EXPECT_EQ(row.variant, AlertCardVariant::row);
    EXPECT_FALSE(row.valueText);
    EXPECT_FALSE(row.series);
    EXPECT_EQ(row.direction, BreachDirection::above);
    EXPECT_EQ(row.startedText, "9:57 AM · 3m ago");
    EXPECT_FALSE(row.ackAttribution);
    EXPECT_FALSE(row.shelvedText);
    EXPECT_FALSE(row.mutedText);

    // With evidence past its limit: value against the limit, the row's samples and crossing.
    const AlertEvidence past = evidenceAt(93);
    row = alertRowProps(a, false, true, AlertEntrance::erupt, ctx, &past);
    EXPECT_EQ(row.valueText, "93.0%");
    EXPECT_EQ(row.limitText, "90.0%");
    EXPECT_EQ(row.direction, BreachDirection::above);
    EXPECT_EQ(row.series, (std::vector<double>{90, 91, 92, 93}));
    EXPECT_EQ(row.limit, 90);
    EXPECT_EQ(row.breachIndex, 0); // 90 is at the limit: it counts
    EXPECT_TRUE(row.bloom);
    EXPECT_EQ(row.entrance, AlertEntrance::erupt);
    EXPECT_FALSE(row.evidenceSource); // focus cards only

    // Exactly on the limit reads "at"; a lower limit "below".
    const AlertEvidence on = evidenceAt(90);
    EXPECT_EQ(alertRowProps(a, false, false, AlertEntrance::none, ctx, &on).direction, BreachDirection::at);
    const AlertEvidence lower = evidenceAt(95, false);
    const AlertCardProps below = alertRowProps(a, true, false, AlertEntrance::none, ctx, &lower);
    EXPECT_EQ(below.direction, BreachDirection::below);
    EXPECT_EQ(below.comparisonWord, "below alarm limit");

    // The focus card: comparison words, the last hour, where the reading comes from.
    const AlertCardProps focus = alertRowProps(a, true, false, AlertEntrance::none, ctx, &past);
    EXPECT_EQ(focus.variant, AlertCardVariant::focus);
    EXPECT_EQ(focus.comparisonWord, "above alarm limit");
    EXPECT_EQ(focus.evidenceWindowText, "Since 9:57 AM"); // the series began three minutes ago
    EXPECT_EQ(focus.evidenceLimitText, "limit 90.0% · past it the whole window");
    EXPECT_EQ(focus.evidenceSource, "Tank 2 level · North Works overview");
    AlertEvidence untitled = past;
    untitled.panelTitle.clear();
    EXPECT_EQ(alertRowProps(a, true, false, AlertEntrance::none, ctx, &untitled).evidenceSource,
              "North Works overview");
    untitled.dashboardTitle.reset();
    EXPECT_FALSE(alertRowProps(a, true, false, AlertEntrance::none, ctx, &untitled).evidenceSource);

    // An unknown start: no time on the focus card, the epoch's on a row.
    a.startsAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    EXPECT_EQ(alertRowProps(a, true, false, AlertEntrance::none, ctx, nullptr).startedText, "");
    EXPECT_TRUE(alertRowProps(a, false, false, AlertEntrance::none, ctx, nullptr)
                    .startedText.startsWith("1:00 AM · "));

    // Acknowledged, shelved by the viewer, muted for them, an acknowledge under way.
    a.acknowledged = true;
    a.ackBy = QStringLiteral("Dana");
    a.ackAt = tenAm(-2);
    a = a.withSilence(tenAm(-1), QStringLiteral("max@north.example"), tenAm(65));
    ctx.muteKeys = {QStringLiteral("equipment:Pump 42")};
    ctx.acknowledging = {QStringLiteral("42")};
    const AlertCardProps stamped = alertRowProps(a, false, false, AlertEntrance::none, ctx, nullptr);
    EXPECT_EQ(stamped.lifecycle, AlertLifecycle::acknowledged);
    EXPECT_EQ(stamped.ackAttribution, "Acked by Dana · 9:58 AM");
    EXPECT_EQ(stamped.shelvedText, "Shelved by you until 11:05 AM");
    EXPECT_EQ(stamped.mutedText, "Muted for you");
    EXPECT_TRUE(stamped.acknowledgeBusy);
}

TEST(AlertRowWidget, ShowsItsAgeAsTheClockMovesOn)
{
    // Each rebuild gives a later instant; a row reads it as its age.
    test::ScreenRig rig;
    AlertRowContext ctx;
    ctx.zone = testZone();
    const Alert older = alertOf({"42", AlertSeverity::critical, false, true, 3});
    Alert young = alertOf({"43", AlertSeverity::warning, false, true, 0});
    young.startsAt = tenAm().addSecs(-10);
    struct Step {
        int seconds; // after ten
        const char *older;
        const char *young;
    };
    const Step steps[] = {
        {0, "9:57 AM · 3m ago", "9:59 AM · 10s ago"},  {1, "9:57 AM · 3m ago", "9:59 AM · 11s ago"},
        {30, "9:57 AM · 3m ago", "9:59 AM · 40s ago"}, {59, "9:57 AM · 3m ago", "9:59 AM · 1m ago"},
        {60, "9:57 AM · 4m ago", "9:59 AM · 1m ago"},  {30, "9:57 AM · 3m ago", "9:59 AM · 40s ago"},
    };
    AlertRow olderRow(*rig.container, {}, rig.window.get());
    AlertRow youngRow(*rig.container, {}, rig.window.get());
    for (const Step &step : steps) {
        SCOPED_TRACE(step.seconds);
        ctx.now = tenAm().addSecs(step.seconds);
        olderRow.set(older, false, false, AlertEntrance::none, ctx);
        youngRow.set(young, false, false, AlertEntrance::none, ctx);
        EXPECT_EQ(olderRow.card()->props().startedText, step.older);
        EXPECT_EQ(youngRow.card()->props().startedText, step.young);
    }
}

TEST(AlertRowProps, RowsDrawTheLastSixtySamplesAndCountCrossingsInThem)
{
    std::vector<double> samples;
    for (int i = 0; i < 200; ++i)
        samples.push_back(i < 100 ? 95 : (i < 180 ? 85 : 92));
    samples[180] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> last = lastSamples(samples);
    ASSERT_EQ(last.size(), 60u);
    // The 95s lie before the last 60: in them 40 at 85, a NaN (never counts), then 92.
    EXPECT_EQ(crossingIndexOf(last, {90, true}), 41);
    EXPECT_EQ(crossingIndexOf(last, {90, false}), 0);
    EXPECT_EQ(crossingIndexOf({80, 85}, {90, true}), std::nullopt);
}

TEST(BreachTile, TitleValueLimitAndCrossing)
{
    const BreachRecord critical = breachOf(7, 91.5, QStringLiteral("Tank 2 fill"));
    BreachRowContent c = breachTileContentFor(critical);
    EXPECT_EQ(c.title, "Tank 2 fill");
    EXPECT_EQ(c.valueText, "91.5%");
    EXPECT_EQ(c.limitText, "90.0%");
    EXPECT_EQ(c.direction, BreachDirection::above);
    EXPECT_FALSE(c.warning);
    EXPECT_EQ(c.series.size(), 4u);
    EXPECT_EQ(c.breachIndex, 2); // 88.5, 89.5, then 90.5 is the first at or past 90

    // A warning crosses its amber limit; an empty title is "Equipment"; a value on the limit is "at".
    const BreachRecord warning = breachOf(8, 80, QString());
    c = breachTileContentFor(warning);
    EXPECT_EQ(c.title, "Equipment");
    EXPECT_TRUE(c.warning);
    EXPECT_EQ(c.limitText, "80.0%");
    EXPECT_EQ(c.direction, BreachDirection::at);
}

TEST(AlertListPieces, TextsOfTheChipBannerAndFailures)
{
    EXPECT_EQ(newCriticalChipText(1), "1 new critical");
    EXPECT_EQ(newCriticalChipText(2), "2 new criticals");
    EXPECT_EQ(newCriticalChipSpokenLabel(1), "1 new critical alert — show at top");
    EXPECT_EQ(newCriticalChipSpokenLabel(3), "3 new critical alerts — show at top");

    EXPECT_EQ(arrivalBannerText(std::nullopt, testZone()), "Opened from alert");
    EXPECT_EQ(arrivalBannerText(alertOf({"42", AlertSeverity::critical, false, true, 12}), testZone()),
              "Opened from alert · Alert 42 · 9:48 AM");

    EXPECT_EQ(acknowledgeFailureText(std::make_exception_ptr(ActingReadOnlyException("Viewing as Dana"))),
              "Viewing as Dana");
    EXPECT_EQ(acknowledgeFailureText(std::make_exception_ptr(
                  AuthException("Read-only view", AuthFailureReason::actingReadOnly))),
              "Read-only view");
    EXPECT_EQ(acknowledgeFailureText(
                  std::make_exception_ptr(AuthException("Forbidden", AuthFailureReason::unauthorized))),
              "Couldn't acknowledge this alarm. You may not have permission.");
    // Lost without being read back: it may have gone through, never "check your connection".
    EXPECT_EQ(acknowledgeFailureText(std::make_exception_ptr(NetworkException("No network connection"))),
              "The answer was lost on the way: this alarm may have been acknowledged. Check the list before "
              "trying again.");

    // The uid is one encoded segment: it can name no other location.
    EXPECT_EQ(alertDrillLocation(QStringLiteral("abc"), 4), "/dashboards/d/abc?focusPanel=4");
    EXPECT_EQ(alertDrillLocation(QStringLiteral("../settings?x=1"), std::nullopt),
              "/dashboards/d/..%2Fsettings%3Fx%3D1");
}

} // namespace
} // namespace vo::alert_screens

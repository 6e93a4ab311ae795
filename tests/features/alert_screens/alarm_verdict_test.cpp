// The verdict over the standing alerts: every title and kind, the sentence's
// spans with alert names emphasised, the resolution wording by day, and what
// "— acknowledge below." depends on.

#include "app/features/alert_screens/alarm_verdict.h"
#include "tests/features/alert_screens/alert_screens_fixture.h"

#include <gtest/gtest.h>

namespace vo::alert_screens {
namespace {

using alerts::AlertSeverity;
using test::alertOf;
using test::AlertShape;
using test::tenAm;
using test::testZone;

using Spans = std::vector<VerdictSpan>;

// The leading true marks the span as an alert's name, the part the sentence emphasises. The flag
// is compared too, so the right text without the mark still fails.
VerdictSpan name(const char *text)
{
    return {true, QString::fromUtf8(text)};
}
// Decoded as UTF-8 because the expected sentences contain dashes and middle dots, which a Latin-1
// reading would garble.
VerdictSpan words(const char *text)
{
    return {false, QString::fromUtf8(text)};
}

// Each case is judged at a fixed 10 AM in the test's zone. tenAm takes an offset in minutes:
// tenAm(-20) is 9:40 AM, and tenAm(-11 * 60) is 11:00 PM the day before, worded as yesterday
// though only eleven hours have passed. Two days and twenty minutes back gets a weekday and date
// instead.
TEST(AlarmVerdict, TitlesKindsAndSentences)
{
    // Sets who acknowledged and when on an alert already marked acknowledged, so 20 gives "Acked
    // by Dana · 9:40 AM". The last case of the table uses alertOf without this and expects the
    // bare "Acknowledged".
    auto acked = [](const char *fp, AlertSeverity s, int ackedMinutesAgo) {
        alerts::Alert a = alertOf({fp, s, true});
        a.ackBy = QStringLiteral("Dana");
        a.ackAt = tenAm(-ackedMinutesAgo);
        return a;
    };
    struct Case {
        const char *what;
        std::vector<alerts::Alert> alerts;
        // With no alerts, a count above zero turns the verdict from all clear to quiet. The
        // 90-second critical is given 4 here and its sentence says nothing of them: a standing
        // alert takes precedence.
        int unwatched = 0;
        std::optional<QDateTime> lastResolved;
        // Ids of the alerts on the list below the verdict. An open alert missing from this set
        // gets no "acknowledge below". Being listed is not enough by itself: an alert from Grafana
        // alerting goes without the words too, even when its id is all digits like a GoAlert one.
        QSet<QString> listed;
        AlarmVerdict expected;
    };
    // A start at millisecond 0 counts as unknown, so the sentence leaves the age out; otherwise it
    // would give the minutes since 1970.
    alerts::Alert epochStart = alertOf({"7", AlertSeverity::critical});
    epochStart.startsAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // Under a full minute the age reads "<1 min" rather than 0.
    alerts::Alert thirtySeconds = alertOf({"8", AlertSeverity::critical});
    thirtySeconds.startsAt = tenAm().addSecs(-30);
    // Ages drop the unfinished minute: 90 s is 1 min, where rounding to the nearest could give 2.
    alerts::Alert ninetySeconds = alertOf({"9", AlertSeverity::critical});
    ninetySeconds.startsAt = tenAm().addSecs(-90);
    // The title counts only the severity it names: one critical beside three warnings is still the
    // singular "Critical alarm standing". With two criticals acknowledged and a warning open, the
    // title stays with the criticals, and the warning is named at the end of the sentence.
    const std::vector<Case> cases{
        {"nothing at all",
         {},
         0,
         std::nullopt,
         {},
         {"All clear", AlarmVerdictKind::allClear, {words("No active alerts")}}},
        {"resolved this morning",
         {},
         0,
         tenAm(-20),
         {},
         {"All clear",
          AlarmVerdictKind::allClear,
          {words("Nothing standing. Last alert resolved 9:40 AM.")}}},
        {"resolved before midnight",
         {},
         0,
         tenAm(-11 * 60),
         {},
         {"All clear",
          AlarmVerdictKind::allClear,
          {words("Nothing standing. Last alert resolved yesterday at 11:00 PM.")}}},
        {"resolved days ago",
         {},
         0,
         tenAm(-2 * 24 * 60 - 20),
         {},
         {"All clear",
          AlarmVerdictKind::allClear,
          {words("Nothing standing. Last alert resolved Mon Mar 2 at 9:40 AM.")}}},
        {"one reading unwatched",
         {},
         1,
         tenAm(-20),
         {},
         {"No active alarms",
          AlarmVerdictKind::quiet,
          {words("No active alerts. 1 reading is outside limits with no rule watching them.")}}},
        {"three readings unwatched",
         {},
         3,
         std::nullopt,
         {},
         {"No active alarms",
          AlarmVerdictKind::quiet,
          {words("No active alerts. 3 readings are outside limits with no rule watching them.")}}},
        {"a listed GoAlert critical 90 s old",
         {ninetySeconds},
         4,
         std::nullopt,
         {"9"},
         {"Critical alarm standing",
          AlarmVerdictKind::standing,
          {name("Alert 9"), words(", 1 min in — acknowledge below.")}}},
        {"30 s old",
         {thirtySeconds},
         0,
         std::nullopt,
         {"8"},
         {"Critical alarm standing",
          AlarmVerdictKind::standing,
          {name("Alert 8"), words(", <1 min in — acknowledge below.")}}},
        {"not listed (held or filtered out)",
         {ninetySeconds},
         0,
         std::nullopt,
         {},
         {"Critical alarm standing", AlarmVerdictKind::standing, {name("Alert 9"), words(", 1 min in.")}}},
        {"from Grafana alerting only",
         {alertOf({"ab12", AlertSeverity::critical, false, false, 1})},
         0,
         std::nullopt,
         {"ab12"},
         {"Critical alarm standing", AlarmVerdictKind::standing, {name("Alert ab12"), words(", 1 min in.")}}},
        {"digits only, but not in GoAlert",
         {alertOf({"12", AlertSeverity::critical, false, false, 1})},
         0,
         std::nullopt,
         {"12"},
         {"Critical alarm standing", AlarmVerdictKind::standing, {name("Alert 12"), words(", 1 min in.")}}},
        {"an unknown start",
         {epochStart},
         0,
         std::nullopt,
         {"7"},
         {"Critical alarm standing",
          AlarmVerdictKind::standing,
          {name("Alert 7"), words(" — acknowledge below.")}}},
        {"criticals outrank warnings",
         {alertOf({"1"}), alertOf({"2", AlertSeverity::warning}), alertOf({"3", AlertSeverity::warning}),
          alertOf({"4", AlertSeverity::warning})},
         0,
         std::nullopt,
         {"1"},
         {"Critical alarm standing",
          AlarmVerdictKind::standing,
          {name("Alert 1"), words(", 10 min in — acknowledge below.")}}},
        {"two warnings",
         {alertOf({"5", AlertSeverity::warning}), alertOf({"6", AlertSeverity::warning})},
         0,
         std::nullopt,
         {"5"},
         {"2 warnings standing",
          AlarmVerdictKind::standing,
          {name("Alert 5"), words(", 10 min in — acknowledge below.")}}},
        {"one info notice",
         {alertOf({"6", AlertSeverity::info})},
         0,
         std::nullopt,
         {"6"},
         {"Info notice standing",
          AlarmVerdictKind::standing,
          {name("Alert 6"), words(", 10 min in — acknowledge below.")}}},
        {"criticals acknowledged, a warning open",
         {alertOf({"3", AlertSeverity::warning}), acked("1", AlertSeverity::critical, 20),
          acked("2", AlertSeverity::critical, 5)},
         0,
         std::nullopt,
         {"1", "2", "3"},
         {"2 critical alarms acknowledged",
          AlarmVerdictKind::acknowledged,
          {name("Alert 1"), words(" · Acked by Dana · 9:40 AM · "), name("Alert 3"),
           words(" is the worst unacknowledged alarm.")}}},
        {"everything acknowledged",
         {acked("4", AlertSeverity::warning, 1)},
         0,
         std::nullopt,
         {"4"},
         {"Warning acknowledged",
          AlarmVerdictKind::acknowledged,
          {name("Alert 4"), words(" · Acked by Dana · 9:59 AM · "), words("nothing left to acknowledge.")}}},
        {"acknowledged without attribution",
         {alertOf({"5", AlertSeverity::info, true}), alertOf({"6", AlertSeverity::info, true})},
         0,
         std::nullopt,
         {},
         {"2 info notices acknowledged",
          AlarmVerdictKind::acknowledged,
          {name("Alert 5"), words(" · Acknowledged · "), words("nothing left to acknowledge.")}}},
    };
    for (const Case &c : cases) {
        const AlarmVerdict v =
            alarmVerdict(c.alerts, c.unwatched, c.lastResolved, tenAm(), c.listed, testZone());
        EXPECT_EQ(v.title, c.expected.title) << c.what;
        EXPECT_EQ(v.kind, c.expected.kind) << c.what;
        EXPECT_EQ(v.sentence(), c.expected.sentence()) << c.what;
        // Stricter than the sentence check. When everything is acknowledged, two plain spans stand
        // side by side; merging them would keep the same words but fail here.
        EXPECT_EQ(v.spans, c.expected.spans) << c.what;
    }
    EXPECT_EQ(alarmVerdictKindText(AlarmVerdictKind::acknowledged), "AlarmVerdictKind.acknowledged");
}

} // namespace
} // namespace vo::alert_screens

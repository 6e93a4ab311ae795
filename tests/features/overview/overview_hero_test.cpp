// The hero's state from the snapshot, the conditions and connectivity; the
// worst alarm it names; and the trace of alert starts that keeps its list
// while nothing changes.

#include "app/features/alerts/alert_provider.h"
#include "app/features/overview/overview_hero.h"
#include "tests/features/overview/overview_fixtures.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

using alerts::Alert;
using alerts::AlertSeverity;

// One fixed moment for the whole file: alerts start at it unless told otherwise, and the stale
// case's "9:30 AM" is this time read in UTC.
const QDateTime kFetched = QDateTime(QDate(2026, 12, 16), QTime(9, 30), Qt::UTC);

// The name serves as fingerprint and alertname alike, so two alerts made with the same name also
// share a fingerprint.
Alert alert(const char *name, AlertSeverity severity, bool acknowledged = false,
            QDateTime startsAt = kFetched)
{
    Alert a;
    a.fingerprint = QString::fromLatin1(name);
    a.alertname = QString::fromLatin1(name);
    a.severity = severity;
    a.acknowledged = acknowledged;
    a.startsAt = startsAt;
    return a;
}

// A snapshot with these counts and `healthy` healthy readings.
OverviewSnapshot snapshotOf(int panels, int settled, int healthy, bool stale = false)
{
    OverviewSnapshot s;
    s.panelCount = panels;
    s.settledCount = settled;
    s.plantHealth.healthy = healthy;
    s.isStale = stale;
    // Set for fresh snapshots too, so that isStale alone tells the two kinds apart.
    s.staleTimestamp = kFetched;
    return s;
}

// Conditions with this many critical and warning alerts that joined no panel.
AlarmConditions conditionsOf(int critical, int warning)
{
    std::vector<Alert> alerts;
    for (int i = 0; i < critical; ++i)
        alerts.push_back(alert("Tank 2 high", AlertSeverity::critical));
    for (int i = 0; i < warning; ++i)
        alerts.push_back(alert("Pump 3 warm", AlertSeverity::warning));
    // No snapshot is passed, so there are no panels for the alerts to join. The healthy count is
    // not known here either; the decision table fills it in afterwards.
    return alarmConditionsOf(nullptr, alerts, std::nullopt);
}

// "Kind healthy/warning/critical[ asOf][ label]".
QString describe(const KardelHeroState &state)
{
    // Flattens the state to one string, so a table row can check the kind of state and its counts
    // in a single comparison, and a failure prints both.
    return std::visit(
        [](const auto &c) -> QString {
            using T = std::decay_t<decltype(c)>;
            // The branches must be if constexpr: the alternatives have different members (only the
            // stale one is asked for asOf, only the alarm for worstLabel), and a plain if would
            // have to compile each branch for each type. The last else takes whatever is left, so
            // a new alternative with a healthy member would be printed as "healthy" until it gets
            // its own branch.
            if constexpr (std::is_same_v<T, KardelHeroLoading>)
                return QStringLiteral("loading");
            else if constexpr (std::is_same_v<T, KardelHeroNoData>)
                return QStringLiteral("no data");
            else if constexpr (std::is_same_v<T, KardelHeroOffline>)
                return QStringLiteral("offline %1/%2/%3").arg(c.healthy).arg(c.warnings).arg(c.alarms);
            else if constexpr (std::is_same_v<T, KardelHeroStale>)
                return QStringLiteral("stale %1/%2/%3 %4")
                    .arg(c.healthy)
                    .arg(c.warnings)
                    .arg(c.alarms)
                    .arg(c.asOf);
            else if constexpr (std::is_same_v<T, KardelHeroAlarm>)
                return QStringLiteral("alarm %1/%2/%3 %4")
                    .arg(c.healthy)
                    .arg(c.warnings)
                    .arg(c.alarms)
                    .arg(c.worstLabel);
            else if constexpr (std::is_same_v<T, KardelHeroWarning>)
                return QStringLiteral("warning %1/%2").arg(c.healthy).arg(c.warnings);
            else
                return QStringLiteral("healthy %1").arg(c.healthy);
        },
        state.value());
}

// The rows fix an order of precedence. Offline comes first, even without a snapshot, and then
// loading when there is none. A stale snapshot hides an alarm, a critical alarm shows even before
// a panel has answered, and "no data" hides warnings until at least one panel has settled. Only
// after these do warnings and then healthy get their turn.
TEST(OverviewHero, DecisionTable)
{
    const struct {
        const char *name;
        std::optional<OverviewSnapshot> snapshot;
        bool offline;
        int critical, warning;
        QString state;
    } cases[] = {
        {"no snapshot, online", std::nullopt, false, 0, 0, "loading"},
        {"no snapshot, offline", std::nullopt, true, 2, 1, "offline 0/0/0"},
        {"nothing answered yet", snapshotOf(4, 0, 0), false, 0, 3, "no data"},
        {"nothing answered yet, but a critical alarm", snapshotOf(4, 0, 0), false, 1, 0,
         "alarm 0/0/1 Tank 2 high"},
        {"every panel failed: settled, counts decide", snapshotOf(4, 4, 0), false, 0, 1, "warning 0/1"},
        {"offline wins over stale", snapshotOf(4, 4, 3, true), true, 1, 1, "offline 3/1/1"},
        {"offline before any answer", snapshotOf(4, 0, 0), true, 0, 0, "offline 0/0/0"},
        {"a cached dashboard while online", snapshotOf(4, 4, 3, true), false, 1, 0, "stale 3/0/1 9:30 AM"},
        {"all healthy", snapshotOf(4, 4, 4), false, 0, 0, "healthy 4"},
        {"only rows and text", snapshotOf(0, 0, 0), false, 0, 0, "no data"},
    };
    for (const auto &c : cases) {
        AlarmConditions conditions = conditionsOf(c.critical, c.warning);
        // The healthy count comes from the snapshot. Without one it keeps its initial value, and
        // the offline row expects zeros even though two critical alerts and a warning are passed
        // in.
        if (c.snapshot)
            conditions.healthy = c.snapshot->plantHealth.healthy;
        // A null pointer stands for having no snapshot. The UTC zone keeps the expected clock time
        // the same on machines in other time zones.
        const KardelHeroState s =
            heroStateOf(c.snapshot ? &*c.snapshot : nullptr, c.offline, conditions, QTimeZone::utc());
        EXPECT_EQ(describe(s), c.state) << c.name;
    }
}

// The verdict's "2 critical · 3 warnings" counts conditions: its tool tip
// splits each count into alarms and breaches, which the alerts screen (alerts
// only) and a dashboard (its panels) do not count alike.
TEST(OverviewHero, TheVerdictsNoteSplitsItsCountsIntoAlarmsAndBreaches)
{
    const std::string alarm = test::defaults("percent", 1, {"green", "red@90"});
    // A row with a joined alert is counted as an alarm, one without as a breach. The rows are made
    // by hand, so no reading has to be resolved to get a breach.
    const auto row = [&](qint64 id, bool critical, bool joined) {
        AlarmConditionRow r;
        r.critical = critical;
        r.panel = std::make_shared<Panel>(test::panel(id, "stat", "Reading", alarm));
        if (joined)
            r.joined = alert("Rule", critical ? AlertSeverity::critical : AlertSeverity::warning);
        return r;
    };
    AlarmConditions c;
    EXPECT_TRUE(heroCountsNote(c).isEmpty());
    // Rows 1 and 2 are the two critical alarms. The three warnings are row 3 and the unmatched
    // alert, which count as alarms, and row 4, the one breach.
    c.rows = {row(1, true, true), row(2, true, true), row(3, false, true), row(4, false, false)};
    c.unmatchedWarning = {alert("Pump warm", AlertSeverity::warning)};
    EXPECT_EQ(heroCountsNote(c), "2 critical: 2 alarms \u00B7 0 breaches\n3 warnings: 2 alarms \u00B7 1 breach\n"
                                 "An alarm is an alert; a breach, a reading outside its limits that no alert rule "
                                 "watches. The alerts screen counts alerts, a dashboard its panels.");
    c.rows = {row(4, false, false)};
    c.unmatchedWarning.clear();
    // With nothing critical the note opens with the warning line instead of a line of zeros.
    // Within a line a zero part is still written, and a count of one takes the singular.
    EXPECT_TRUE(heroCountsNote(c).startsWith("1 warning: 0 alarms \u00B7 1 breach\n"));
}

TEST(OverviewHero, WorstAlarmLabel)
{
    const std::string alarm = test::defaults("percent", 1, {"green", "red@90"});
    // A critical row with no joined alert. The title is the part that varies, since an empty one
    // must be passed over when a label is chosen.
    const auto breach = [&](qint64 id, const char *title) {
        AlarmConditionRow r;
        r.critical = true;
        r.panel = std::make_shared<Panel>(test::panel(id, "stat", title, alarm));
        return r;
    };
    // Titled and placed first in its list, so it would be named if the choice looked at titles
    // without checking for critical.
    AlarmConditionRow warningRow = breach(9, "Pump 3 pressure");
    warningRow.critical = false;
    Alert shelved = alert("Boiler hot", AlertSeverity::critical);
    shelved.shelvedUntil = kFetched.addSecs(3600);
    // Starts a minute after the other critical alerts, so it would win as the newest. Only the
    // mute can keep it from being named, which the cases with and without the mute set show.
    Alert muted = alert("Tank 1 high", AlertSeverity::critical, false, kFetched.addSecs(60));
    // alert() leaves the labels empty, so the alertname label is added by hand, with the same name
    // as in the mute key below.
    muted.labels = {{"alertname", "Tank 1 high"}};
    const QSet<QString> mutes{QStringLiteral("rule:Tank 1 high")};
    // A label of nullopt means that no alarm may be named at all, which differs from the fallback
    // texts for set-aside alarms and untitled breaches. The mutes default to none, so only the
    // cases about them spell them out.
    const struct {
        const char *name;
        std::vector<Alert> alerts;
        std::vector<AlarmConditionRow> rows;
        std::optional<QString> label;
        QSet<QString> mutes = {};
    } cases[] = {
        {"the worst critical alert: one nobody answered before an acknowledged one, whatever the order",
         {alert("Pump warm", AlertSeverity::warning), alert("Tank 2 high", AlertSeverity::critical, true),
          alert("Boiler hot", AlertSeverity::critical)},
         {breach(1, "Tank 2 level")},
         QStringLiteral("Boiler hot")},
        {"the newest of those nobody answered",
         {alert("Tank 2 high", AlertSeverity::critical),
          alert("Tank 1 high", AlertSeverity::critical, false, kFetched.addSecs(60))},
         {},
         QStringLiteral("Tank 1 high")},
        {"a shelved one is set aside behind one nobody answered",
         {shelved, alert("Tank 2 high", AlertSeverity::critical, false, kFetched.addSecs(-60))},
         {},
         QStringLiteral("Tank 2 high")},
        {"a shelved one is never the worst, not even before an acknowledged one",
         {alert("Tank 2 high", AlertSeverity::critical, true), shelved},
         {},
         QStringLiteral("Tank 2 high")},
        {"every critical alarm set aside: none is named", {shelved, muted}, {}, QStringLiteral("shelved or muted"),
         mutes},
        {"the viewer's own mute sets one aside", {muted, alert("Tank 2 high", AlertSeverity::critical)}, {},
         QStringLiteral("Tank 2 high"), mutes},
        {"another viewer's mute does not", {muted, alert("Tank 2 high", AlertSeverity::critical)}, {},
         QStringLiteral("Tank 1 high")},
        {"else the first titled critical breach",
         {alert("Pump warm", AlertSeverity::warning)},
         {warningRow, breach(1, ""), breach(2, "Tank 3 level")},
         QStringLiteral("Tank 3 level")},
        {"untitled breaches", {}, {breach(1, ""), breach(2, "")}, QStringLiteral("Equipment alarm")},
        {"nothing critical", {alert("Pump warm", AlertSeverity::warning)}, {warningRow}, std::nullopt},
    };
    for (const auto &c : cases) {
        AlarmConditions conditions = alarmConditionsOf(nullptr, c.alerts, std::nullopt, false, c.mutes);
        // The rows are put in afterwards because the call above had no snapshot to build them
        // from. Alerts and breaches can then be combined freely in each case.
        conditions.rows = c.rows;
        EXPECT_EQ(worstAlarmLabel(conditions), c.label) << c.name;
    }
}

// Feeds the timeline provider from a plain list that the test edits between reloads. The member
// order matters: the container's override reads listed, so listed is declared first and outlives
// it, and the subscription, declared last, is released before the container goes.
class HealthTimeline : public ::testing::Test {
protected:
    std::vector<Alert> listed;
    reactive::Container container{{
        alerts::activeAlertsProvider.overrideWith([this](reactive::Ref &) -> QCoro::Task<std::vector<Alert>> {
            co_return std::vector<Alert>(listed); // a copy: the task moves what it returns
        }),
    }};
    reactive::Subscription keep = container.listen(overviewHealthTimelineProvider, [](const auto &) {});

    HealthSamples reload()
    {
        // Changing listed does nothing by itself; the invalidation makes the override run again
        // and copy the new contents.
        container.invalidate(alerts::activeAlertsProvider);
        // The alerts arrive through a coroutine, so the new value may need the event loop to
        // finish and then a flush to reach the timeline. Several rounds let such steps follow one
        // another before the value is read.
        for (int i = 0; i < 3; ++i) {
            vo::test::drainEvents();
            container.flush();
        }
        return container.read(overviewHealthTimelineProvider);
    }
};

TEST_F(HealthTimeline, AlertStartsInTimeOrderAndTheSameListWhileUnchanged)
{
    EXPECT_TRUE(reload()->empty());
    // Given newest first, to show that the samples are sorted by start. The info alert leaves no
    // sample, while the acknowledged critical one still counts as an alarm.
    listed = {alert("Newer warning", AlertSeverity::warning, false, kFetched.addSecs(300)),
              alert("Note", AlertSeverity::info, false, kFetched.addSecs(100)),
              alert("Older alarm", AlertSeverity::critical, true, kFetched)};
    const HealthSamples first = reload();
    EXPECT_EQ(*first, (std::vector<HealthSample>{{kFetched, HealthSampleLevel::alarm},
                                                 {kFetched.addSecs(300), HealthSampleLevel::warning}}));
    // A new list with equal samples (the info alert went) keeps the list object.
    listed.erase(listed.begin() + 1);
    // Compares the handles, not the samples: equal contents in a new list object would fail here.
    EXPECT_EQ(reload(), first);
    // Drops the critical alert, now the last, and leaves the newer warning as the single sample.
    listed.pop_back();
    const HealthSamples second = reload();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->size(), 1u);
}

} // namespace
} // namespace vo::overview

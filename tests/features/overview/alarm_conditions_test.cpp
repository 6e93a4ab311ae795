// Alarm conditions: breaching panels joined to the alerts raised on them,
// the alerts left over by severity, the counts every place shares, and the
// badge and tally read from them, also when the alert read fails.

#include "app/features/alerts/alert_provider.h"
#include "app/features/overview/alarm_conditions.h"
#include "tests/features/overview/overview_fixtures.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vo::overview {
namespace {

using alerts::Alert;
using alerts::AlertSeverity;

// Drives `alarmConditionsOf` with hand-built panels and alerts, first directly and then through
// the providers. The direct tests mostly run a table of cases over one small plant: each case
// hands in an alert list, and the resulting rows, leftovers and counts are flattened to strings
// and numbers, so a failure prints readable values beside the case name. The provider tests swap
// the snapshot, target and alert list for overrides, then change the list or make its read throw
// between reloads. There the order matters: set the inputs, start or reload, and only then read.
const QString kUid = QStringLiteral("north-works-overview");

// Tank 2 in alarm (1), pump 3 in warning (2), boiler 1 healthy (3), a panel
// without data (4), and a second alarm panel (5) listed before the first in
// grid order but after it in stored order.
OverviewSnapshot conditionsPlant()
{
    // Orange starts at 80 and red at 90, so the values below fall on both sides of each step: 95
    // and 97 are in alarm, 85 is a warning and 50 is healthy.
    const std::string usual = test::defaults("percent", 1, {"green", "orange@80", "red@90"});
    OverviewSnapshot s;
    auto panels = std::make_shared<std::vector<Panel>>();
    const struct {
        qint64 id;
        const char *title;
        std::optional<double> value;
        qint64 y;
    } rows[] = {{1, "Tank 2 level", 95, 4},
                {2, "Pump 3 pressure", 85, 4},
                {3, "Boiler 1", 50, 4},
                {4, "Flow", std::nullopt, 4},
                {5, "Tank 3 level", 97, 0}};
    for (const auto &r : rows) {
        Panel p = test::panel(r.id, "stat", r.title, usual, GridPos{4, 4, 0, r.y});
        // A row without a value gets no entry in `readings` at all, so panel 4 is known to the
        // plant but has nothing read for it.
        if (r.value)
            s.readings.insert(r.id, std::make_shared<PanelReading>(test::readingOf(p, {*r.value})));
        // Moves the panel away, so this has to come after the reading has been built from `p`.
        panels->push_back(std::move(p));
    }
    s.renderable = std::move(panels);
    return s;
}

// Builds an alert whose name doubles as its fingerprint, so alerts with different names count as
// different alerts. Acknowledged defaults to false and the dashboard to the one under test, which
// leaves most cases with three arguments.
Alert alert(const char *name, AlertSeverity severity, std::optional<qint64> panel, bool acknowledged = false,
            const QString &uid = kUid)
{
    Alert a;
    a.fingerprint = QString::fromLatin1(name);
    a.alertname = QString::fromLatin1(name);
    a.severity = severity;
    a.acknowledged = acknowledged;
    a.panelId = panel;
    // Only an alert tied to a panel names a dashboard; one without a panel leaves `dashboardUid`
    // as it was constructed, and no case can join it to a row.
    if (panel)
        a.dashboardUid = uid;
    return a;
}

const auto crit = AlertSeverity::critical;
const auto warn = AlertSeverity::warning;
const auto info = AlertSeverity::info;

// Keeps the order of the list, so comparing the result checks the order of the leftovers as well
// as which they are.
QStringList names(const std::vector<Alert> &list)
{
    QStringList out;
    for (const Alert &a : list)
        out << a.alertname;
    return out;
}

// "id:c=joined" per row, c or w for critical or warning.
QStringList rowsOf(const AlarmConditions &c)
{
    // A row without an alert ends right after the equals sign: "5:c=" is panel 5, critical, with
    // nothing joined.
    QStringList out;
    for (const AlarmConditionRow &r : c.rows)
        out << QStringLiteral("%1:%2=%3")
                   .arg(r.panel->id)
                   .arg(r.critical ? QStringLiteral("c") : QStringLiteral("w"))
                   .arg(r.joined ? r.joined->alertname : QString());
    return out;
}

// Covers which alerts become part of a row and which stay apart. A row exists for a breaching
// reading or for an alert on one of the plant's panels, and it takes the worse grade of the two:
// an info alert on tank 2 leaves that row critical, while a critical alert lifts pump 3 from
// warning. One alert joins per row; further critical and warning alerts on that panel are left
// over.
TEST(OverviewAlarmConditions, JoinsEachBreachToTheFirstAlertOnItsPanel)
{
    const OverviewSnapshot snapshot = conditionsPlant();
    const struct {
        const char *name;
        std::vector<Alert> alerts;
        bool withSnapshot;
        QStringList rows;
        QStringList unmatchedCritical, unmatchedWarning;
        int critical, warning;
    } cases[] = {
        {"no alerts", {}, true, {"1:c=", "2:w=", "5:c="}, {}, {}, 2, 1},
        {"a warning row takes the grade of its critical alert",
         {alert("Pump 3 surge", crit, 2)},
         true,
         {"1:c=", "2:c=Pump 3 surge", "5:c="},
         {},
         {},
         3,
         0},
        {"two alerts on one panel: the second is left over",
         {alert("Tank 2 high", crit, 1), alert("Tank 2 above normal", warn, 1)},
         true,
         {"1:c=Tank 2 high", "2:w=", "5:c="},
         {},
         {"Tank 2 above normal"},
         2,
         2},
        {"another dashboard's alert never joins",
         {alert("Other plant", crit, 1, false, QStringLiteral("river-plant-overview"))},
         true,
         {"1:c=", "2:w=", "5:c="},
         {"Other plant"},
         {},
         3,
         1},
        {"info joins its panel but is never left over",
         {alert("Tank 2 note", info, 1), alert("Shift change", info, std::nullopt)},
         true,
         {"1:c=Tank 2 note", "2:w=", "5:c="},
         {},
         {},
         2,
         1},
        {"an alert on a healthy panel or one without data makes it a row; one on no panel is left over",
         {alert("Boiler 1 warm", warn, 3), alert("Flow high", crit, 4), alert("Site power", crit, std::nullopt)},
         true,
         {"1:c=", "2:w=", "3:w=Boiler 1 warm", "4:c=Flow high", "5:c="},
         {"Site power"},
         {},
         4,
         2},
        {"without a snapshot every alert is left over",
         {alert("Tank 2 high", crit, 1), alert("Pump 3 surge", warn, 2), alert("Note", info, 1)},
         false,
         {},
         {"Tank 2 high"},
         {"Pump 3 surge"},
         1,
         1},
    };
    for (const auto &c : cases) {
        // A null snapshot stands for an overview that has no panels yet. No rows can be formed
        // then, so even alerts that name a panel end up among the leftovers, except info.
        const AlarmConditions r = alarmConditionsOf(c.withSnapshot ? &snapshot : nullptr, c.alerts, kUid);
        EXPECT_EQ(rowsOf(r), c.rows) << c.name;
        EXPECT_EQ(names(r.unmatchedCritical), c.unmatchedCritical) << c.name;
        EXPECT_EQ(names(r.unmatchedWarning), c.unmatchedWarning) << c.name;
        // The counts add rows and leftovers of a grade. With the other plant's alert that is rows
        // 1 and 5 plus one leftover, so 3 critical; with two alerts on tank 2 the pump row and the
        // leftover warning make 2 warnings.
        EXPECT_EQ(r.critical(), c.critical) << c.name;
        EXPECT_EQ(r.warning(), c.warning) << c.name;
        EXPECT_EQ(r.resolvedCount, 0) << c.name;
    }
}

TEST(OverviewAlarmConditions, APanelKeepsTheAlertOfItsGradeWhateverIsAcknowledged)
{
    // Lists in the provider's order: unacknowledged first, so acknowledging
    // an alert moves it behind the others raised on the same panel. Tank 2 in
    // alarm and pump 3 in warning breach, nothing else.
    const OverviewSnapshot all = conditionsPlant();
    // Takes over the full panel list but only the readings of tank 2 and pump 3. Tank 3 would
    // otherwise add a critical row without an alert, and `hasUnackedCritical` would be true in
    // every case.
    OverviewSnapshot snapshot;
    snapshot.renderable = all.renderable;
    for (const qint64 id : {1, 2})
        snapshot.readings.insert(id, all.readings.shared(id));
    // Gives the alert a start time by minute, which decides between two alerts of the same grade.
    // The alert is taken by value, so the changed copy is what goes into the table.
    const auto at = [](Alert a, int minute) {
        a.startsAt = QDateTime(QDate(2026, 1, 5), QTime(10, minute), Qt::UTC);
        return a;
    };
    const struct {
        const char *name;
        std::vector<Alert> alerts;
        QString tankRow, pumpRow;
        QStringList unmatchedCritical, unmatchedWarning;
        bool hasUnackedCritical;
    } cases[] = {
        {"the alarm's critical alert, acknowledged, behind the warning",
         {alert("Tank 2 above normal", warn, 1), alert("Tank 2 high", crit, 1, true)},
         "1:c=Tank 2 high",
         "2:w=",
         {},
         {"Tank 2 above normal"},
         false},
        {"the same before acknowledging",
         {alert("Tank 2 high", crit, 1), alert("Tank 2 above normal", warn, 1)},
         "1:c=Tank 2 high",
         "2:w=",
         {},
         {"Tank 2 above normal"},
         true},
        {"the critical alert speaks for a warning breach, the warning stands apart",
         {alert("Pump 3 surge", crit, 2), alert("Pump 3 elevated", warn, 2)},
         "1:c=",
         "2:c=Pump 3 surge",
         {},
         {"Pump 3 elevated"},
         true},
        {"two of one grade: the newer, acknowledged or not",
         {at(alert("Tank 2 high", crit, 1), 0), at(alert("Tank 2 very high", crit, 1, true), 5)},
         "1:c=Tank 2 very high",
         "2:w=",
         {"Tank 2 high"},
         {},
         true},
    };
    for (const auto &c : cases) {
        const AlarmConditions r = alarmConditionsOf(&snapshot, c.alerts, kUid);
        const QStringList rows = rowsOf(r);
        // `value` yields an empty string for a missing row, so a lost row fails the comparison
        // instead of reading past the end of the list.
        EXPECT_EQ(rows.value(0), c.tankRow) << c.name;
        EXPECT_EQ(rows.value(1), c.pumpRow) << c.name;
        EXPECT_EQ(names(r.unmatchedCritical), c.unmatchedCritical) << c.name;
        EXPECT_EQ(names(r.unmatchedWarning), c.unmatchedWarning) << c.name;
        // Looks at rows and leftovers together. In the last case the row's own alert is
        // acknowledged, yet the older critical alert left over is not, so the flag stays true. In
        // the first case the only unacknowledged alert is a warning, so it is false.
        EXPECT_EQ(r.hasUnackedCritical, c.hasUnackedCritical) << c.name;
    }
}

// An alert is the news: it decides the grade of its panel's row, the counts
// and the worst alarm at once, and the row waits for the reading that shows
// it; a shelved or muted alarm is never the worst.
TEST(OverviewAlarmConditions, AnAlertDecidesAtOnceAndItsReadingFollows)
{
    OverviewSnapshot snapshot =
        conditionsPlant(); // tank 2 and 3 alarm, pump 3 warning, boiler 1 healthy, flow no data
    // The fixture fills in panels and readings but no health summary, so the one healthy panel,
    // boiler 1, is entered by hand. The cases then check whether an alert takes it out of that
    // count.
    snapshot.plantHealth.healthy = 1;
    const auto at = [](Alert a, int minute, bool shelved = false) {
        // The minute sets which alert is the newest, and the newest critical one that is neither
        // shelved nor muted is expected as the worst.
        a.startsAt = QDateTime(QDate(2026, 1, 5), QTime(10, minute), Qt::UTC);
        a.labels = {{"alertname", a.alertname}};
        if (shelved)
            a.shelvedUntil = a.startsAt.addSecs(3600);
        return a;
    };
    const Alert tank2 = at(alert("Tank 2 high", crit, 1), 0);
    // Names the boiler alert by its alert name behind "rule:". The last two cases use the same
    // alert with and without this set, showing that the mute comes only from what the caller
    // passes in.
    const QSet<QString> mutedBoiler{QStringLiteral("rule:Boiler 1 high")};
    const struct {
        const char *name;
        std::vector<Alert> alerts;
        QSet<QString> mutes;
        QStringList awaiting; // rows waiting for their reading
        int healthy, critical;
        std::optional<QString> worst;
        int setAside;
    } cases[] = {
        {"a reading that shows the alert waits for nothing", {tank2}, {}, {}, 1, 2, "Tank 2 high", 0},
        {"a critical alert on a warning reading: critical at once, the newest is the worst",
         {tank2, at(alert("Pump 3 high", crit, 2), 5)},
         {},
         {"2:c=Pump 3 high"},
         1,
         3,
         "Pump 3 high",
         0},
        {"on a healthy reading: it counts healthy no more",
         {tank2, at(alert("Boiler 1 high", crit, 3), 5)},
         {},
         {"3:c=Boiler 1 high"},
         0,
         3,
         "Boiler 1 high",
         0},
        {"on a panel not read yet", {at(alert("Flow high", crit, 4), 5)}, {}, {"4:c=Flow high"}, 1, 3, "Flow high", 0},
        {"a shelved alarm is never the worst, not even before an acknowledged one",
         {at(alert("Tank 2 high", crit, 1), 9, true), at(alert("Tank 3 high", crit, 5, true), 0)},
         {},
         {},
         1,
         2,
         "Tank 3 high",
         1},
        {"with only a shelved alarm, none is the worst", {at(alert("Tank 2 high", crit, 1), 9, true)}, {}, {}, 1, 2,
         std::nullopt, 1},
        {"nor is a muted one, even beside an acknowledged alarm",
         {at(alert("Boiler 1 high", crit, 3), 9), at(alert("Tank 3 high", crit, 5, true), 0)},
         mutedBoiler,
         {"3:c=Boiler 1 high"},
         0,
         3,
         "Tank 3 high",
         1},
        {"a muted alarm is no one else's mute", {at(alert("Boiler 1 high", crit, 3), 9)}, {}, {"3:c=Boiler 1 high"},
         0, 3, "Boiler 1 high", 0},
    };
    for (const auto &c : cases) {
        const AlarmConditions r = alarmConditionsOf(&snapshot, c.alerts, kUid, false, c.mutes);
        // Works on a copy that keeps only the rows still waiting for a reading, so `rowsOf` can
        // print them in the same form as in the other tests.
        AlarmConditions waiting = r;
        waiting.rows.clear();
        for (const AlarmConditionRow &row : r.rows)
            if (row.awaitingReading)
                waiting.rows.push_back(row);
        EXPECT_EQ(rowsOf(waiting), c.awaiting) << c.name;
        // Falls from 1 to 0 only when the alert sits on boiler 1, whose reading still says
        // healthy. The flow panel was never counted as healthy, so an alert there leaves the 1
        // alone.
        EXPECT_EQ(r.healthy, c.healthy) << c.name;
        EXPECT_EQ(r.critical(), c.critical) << c.name;
        // Reduces the worst alert to its name but keeps "none" as an empty optional, so a missing
        // worst alarm differs from one with an empty name.
        EXPECT_EQ(r.worst ? std::optional(r.worst->alertname) : std::nullopt, c.worst) << c.name;
        // Being set aside does not lower the critical count. The muted boiler alert still gives 3
        // critical, from rows 1, 3 and 5, with 1 of them set aside.
        EXPECT_EQ(r.setAsideCritical, c.setAside) << c.name;
    }
}

TEST(OverviewAlarmConditions, AlertsWithoutFingerprintsAreKeptApart)
{
    // Two alerts without a fingerprint: joining the first must not hide the second.
    Alert joined = alert("Tank 2 high", crit, 1);
    Alert other = alert("Site power", crit, std::nullopt);
    // Both fingerprints become equal by being empty. If joined alerts were told apart by
    // fingerprint alone, the site alert would look already joined and vanish from the leftovers.
    joined.fingerprint.clear();
    other.fingerprint.clear();
    const OverviewSnapshot snapshot = conditionsPlant();
    const AlarmConditions c = alarmConditionsOf(&snapshot, {joined, other}, kUid);
    EXPECT_EQ(names(c.unmatchedCritical), QStringList{"Site power"});
}

// Separates two flags that are easily confused. `hasUnackedCritical` is also true for a critical
// row with no alert at all, since nobody has acknowledged it, while `anyUnackedCriticalAlert`
// needs an actual alert.
TEST(OverviewAlarmConditions, AcknowledgementAndCounts)
{
    OverviewSnapshot onlyTank = conditionsPlant();
    // Only panel 1 in alarm: drop the others' readings.
    OverviewSnapshot single;
    single.renderable = onlyTank.renderable;
    // Shares the reading with the full plant rather than building a new one, leaving tank 2 as the
    // single breach.
    single.readings.insert(1, onlyTank.readings.shared(1));
    const struct {
        const char *name;
        const OverviewSnapshot *snapshot;
        std::vector<Alert> alerts;
        bool hasUnackedCritical, anyUnackedCriticalAlert;
        int critical, unacked, criticalAlerts, warningAlerts, infoAlerts;
    } cases[] = {
        {"a critical row nobody watches", &single, {}, true, false, 1, 0, 0, 0, 0},
        {"its acknowledged alert",
         &single,
         {alert("Tank 2 high", crit, 1, true)},
         false,
         false,
         1,
         0,
         1,
         0,
         0},
        {"its unacknowledged alert", &single, {alert("Tank 2 high", crit, 1)}, true, true, 1, 1, 1, 0, 0},
        {"an unacknowledged critical alert apart",
         nullptr,
         {alert("Site power", crit, std::nullopt)},
         true,
         true,
         1,
         1,
         1,
         0,
         0},
        {"an acknowledged critical alert apart",
         nullptr,
         {alert("Site power", crit, std::nullopt, true)},
         false,
         false,
         1,
         0,
         1,
         0,
         0},
        {"info and warnings count but raise nothing critical",
         nullptr,
         {alert("Note", info, std::nullopt), alert("Warm", warn, std::nullopt),
          alert("Old", warn, std::nullopt, true)},
         false,
         false,
         0,
         2,
         0,
         2,
         1},
    };
    for (const auto &c : cases) {
        const AlarmConditions r = alarmConditionsOf(c.snapshot, c.alerts, kUid);
        EXPECT_EQ(r.hasUnackedCritical, c.hasUnackedCritical) << c.name;
        EXPECT_EQ(r.anyUnackedCriticalAlert, c.anyUnackedCriticalAlert) << c.name;
        EXPECT_EQ(r.critical(), c.critical) << c.name;
        // Counts unacknowledged alerts of any severity, whereas the counts per severity below
        // include acknowledged ones. In the last case the note and one warning make 2
        // unacknowledged, while both warnings count towards `warningAlertCount`.
        EXPECT_EQ(r.unackedCount, c.unacked) << c.name;
        EXPECT_EQ(r.criticalAlertCount, c.criticalAlerts) << c.name;
        EXPECT_EQ(r.warningAlertCount, c.warningAlerts) << c.name;
        EXPECT_EQ(r.infoAlertCount, c.infoAlerts) << c.name;
    }
}

// The breach lists are filtered from the rows and keep their order. With an alert joined to panel
// 1 only, the unmatched list holds 2 and 5, mixing both grades.
TEST(OverviewAlarmConditions, BreachListsFollowStoredOrder)
{
    const OverviewSnapshot snapshot = conditionsPlant();
    const AlarmConditions c = alarmConditionsOf(&snapshot, {alert("Tank 2 high", crit, 1)}, kUid);
    const auto ids = [](const std::vector<AlarmConditionRow> &rows) {
        std::vector<qint64> out;
        for (const AlarmConditionRow &r : rows)
            out.push_back(r.panel->id);
        return out;
    };
    EXPECT_EQ(ids(c.criticalPanelBreaches()), (std::vector<qint64>{1, 5})); // stored order, not grid order
    EXPECT_EQ(ids(c.warningPanelBreaches()), (std::vector<qint64>{2}));
    EXPECT_EQ(ids(c.unmatchedPanelBreaches()), (std::vector<qint64>{2, 5}));
    // Compares pointers, not values: the row has to refer to the very reading held by the
    // snapshot, not to an equal copy.
    EXPECT_EQ(c.rows.front().reading.get(), snapshot.readingFor(1));
}

// The providers over an alert list the test hands out, or a failed read.
class AlarmProviders : public ::testing::Test {
protected:
    // The alert override reads this list and the flag below through `this` each time it runs, so a
    // test changes them first and then calls `start` or `reload`. Both are declared before the
    // container and therefore outlive it.
    std::vector<Alert> listed;
    bool failing = false;
    // The snapshot override is a null pointer, so these tests have no rows and their critical and
    // warning alerts all arrive as leftovers, whatever panel they name.
    reactive::Container container{{
        overviewSnapshotProvider.overrideWithValue(OverviewSnapshotPtr()),
        overviewTargetProvider.overrideWithValue(
            std::optional<OverviewTarget>(OverviewTarget{"north-works", kUid})),
        alerts::activeAlertsProvider.overrideWith([this](reactive::Ref &) -> QCoro::Task<std::vector<Alert>> {
            if (failing)
                throw std::runtime_error("alert manager unreachable");
            co_return std::vector<Alert>(listed); // a copy: the task moves what it returns
        }),
    }};
    // Declared after the container, so the subscriptions are destroyed before the container they
    // came from.
    std::vector<reactive::Subscription> subs;

    void start()
    {
        subs.push_back(container.listen(unackedAlertBadgeProvider, [](const auto &) {}));
        subs.push_back(container.listen(firingSeverityTallyProvider, [](const auto &) {}));
        subs.push_back(container.listen(alarmConditionsProvider, [](const auto &) {}));
        settle();
    }
    void reload()
    {
        container.invalidate(alerts::activeAlertsProvider);
        settle();
    }
    void settle()
    {
        // Draining lets the asynchronous alert read finish, and flushing passes its result on to
        // the providers that depend on it. Several rounds are run so that work set off by one
        // flush is picked up by the next.
        for (int i = 0; i < 3; ++i) {
            vo::test::drainEvents();
            container.flush();
        }
    }
};

TEST_F(AlarmProviders, BadgeAndTallyCountTheActiveAlerts)
{
    listed = {alert("Tank 2 high", crit, 1, true), alert("Site power", crit, std::nullopt),
              alert("Pump 3 surge", warn, 2), alert("Note", info, std::nullopt, true)};
    start();
    // Two of the four alerts are unacknowledged, the site alert and the pump warning, and the
    // first of them is critical, which gives true and 2.
    EXPECT_EQ(container.read(unackedAlertBadgeProvider), (AlertBadgeSummary{true, 2}));
    // Unlike the badge, the tally ignores acknowledgement: the leading 2 includes the acknowledged
    // tank alert.
    EXPECT_EQ(container.read(firingSeverityTallyProvider), (FiringSeverityTally{2, 1, 0, 1}));
    EXPECT_FALSE(container.read(alarmConditionsProvider)->alertsUnavailable);

    listed = {alert("Tank 2 high", crit, 1, true)};
    reload();
    EXPECT_EQ(container.read(unackedAlertBadgeProvider), (AlertBadgeSummary{false, 0}));
}

TEST_F(AlarmProviders, AFailedReadIsNoEmptyList)
{
    // Set before the first read, so no list has ever arrived. The count of 0 alone would look like
    // a quiet plant; only `alertsUnavailable` tells the two apart.
    failing = true;
    start();
    const AlarmConditionsPtr failed = container.read(alarmConditionsProvider);
    EXPECT_TRUE(failed->alertsUnavailable);
    EXPECT_EQ(failed->criticalAlertCount, 0);

    // After a list has arrived, a failed reload keeps showing it.
    failing = false;
    listed = {alert("Site power", crit, std::nullopt)};
    reload();
    // The list itself is left unchanged, but the read throws before copying it, so the alert seen
    // below can only come from the earlier successful read.
    failing = true;
    reload();
    const AlarmConditionsPtr kept = container.read(alarmConditionsProvider);
    EXPECT_FALSE(kept->alertsUnavailable);
    EXPECT_EQ(names(kept->unmatchedCritical), QStringList{"Site power"});
    EXPECT_EQ(container.read(unackedAlertBadgeProvider), (AlertBadgeSummary{true, 1}));
}

} // namespace
} // namespace vo::overview

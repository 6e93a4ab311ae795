// What the alarm band shows, worked out without widgets: the triage order,
// where leaving entries stand, the ledger's note and tone, when the card
// erupts, the drill locations, and the entries built from a small plant.

#include "app/design_system/icons/icon_font.h"
#include "tests/features/overview/alarm_band_fixture.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vo::overview {
namespace {

using alerts::Alert;
using alerts::AlertSeverity;
using test::alert;
using test::PlannedAlert;
using test::at;
using test::bandCase;
using test::keysOf;
using test::plant;
using test::plantAlerts;
using test::plantSnapshot;

// The epoch serves these tests as an onset nobody knows. The expectations below want it sorted
// ahead of real times in its group and shown as a dash, not as a date in 1970.
const QDateTime kUnknown = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);

// triageOrder answers with positions in the list it was given, not with the keys themselves. In
// the second case the keys at 10:00, 9:00 and 8:00 come out as 1, 0, 2: 9:00 before 10:00, and the
// acknowledged 8:00 last although it is the oldest.
TEST(AlarmBandRules, TriageOrderPutsUnacknowledgedFirstThenOldestThenInputOrder)
{
    struct Case {
        const char *name;
        // In each key the flag says acknowledged and the time is the onset.
        std::vector<TriageKey> keys;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"oldest unacknowledged first, acknowledged last even when older",
         {{false, at(0)}, {false, at(-60)}, {true, at(-120)}},
         {1, 0, 2}},
        {"equal onsets keep the input order", {{false, at(5)}, {false, at(5)}, {false, at(5)}}, {0, 1, 2}},
        {"an unknown onset sorts first within its group",
         {{false, at(-60)}, {true, kUnknown}, {false, kUnknown}, {true, at(0)}},
         {2, 0, 1, 3}},
        {"acknowledged among themselves by onset", {{true, at(10)}, {true, at(1)}}, {1, 0}},
    };
    // The case's name goes with a mismatch, since a failing line in a loop would not tell which
    // row of the table it was.
    for (const Case &c : cases)
        EXPECT_EQ(triageOrder(c.keys), c.order) << c.name;
}

// The places are filled in ascending former index, whatever order they are given in. For y at 2
// and x at 0 on a, b: x goes in first and gives x, a, b, then y at 2 gives x, a, y, b. Taking y
// first would give x, a, b, y.
TEST(AlarmBandRules, LeavingEntriesStandAtTheirFormerIndexClampedToTheList)
{
    struct Case {
        const char *name;
        QStringList current;
        // A key and the index it had while it was still current. The index may lie past the end of
        // the present list: with nothing current, y at 1 goes to 0 and then x at 3 goes to 1.
        std::vector<LeavingPlace> leaving;
        QStringList shown; // leaving ones marked "~"
    };
    const Case cases[] = {
        {"inside the list", {"a", "b", "c"}, {{"x", 1}}, {"a", "~x", "b", "c"}},
        {"beyond the list goes to the end", {"a"}, {{"x", 7}}, {"a", "~x"}},
        {"by ascending former index, each on the list as it grows",
         {"a", "b"},
         {{"y", 2}, {"x", 0}},
         {"~x", "a", "~y", "b"}},
        {"nothing current", {}, {{"x", 3}, {"y", 1}}, {"~y", "~x"}},
        {"nothing leaving", {"a", "b"}, {}, {"a", "b"}},
    };
    // Each list is flattened to strings with a mark on the leaving entries, so that one comparison
    // covers both the order and which entries are leaving.
    for (const Case &c : cases) {
        QStringList shown;
        for (const BandPlace &p : bandDisplayList(c.current, c.leaving))
            shown << (p.leaving ? QStringLiteral("~") : QString()) + p.key;
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

// The note has a part for the acknowledgements and, when there are notices, a second part with its
// own singular and plural. Zero unacknowledged is put in words, not as a number.
TEST(AlarmBandRules, LedgerNoteAndTone)
{
    const struct {
        int unacked;
        int notices;
        const char *note;
    } notes[] = {
        {0, 0, "all acknowledged"},
        {2, 0, "2 unacknowledged"},
        {0, 1, "all acknowledged · 1 notice"},
        {1, 2, "1 unacknowledged · 2 notices"},
    };
    // The middle dot is not ASCII, so the expected text is decoded as UTF-8 before it is compared.
    for (const auto &n : notes)
        EXPECT_EQ(ledgerNote(n.unacked, n.notices), QString::fromUtf8(n.note)) << n.note;

    // The tone follows the number of unacknowledged entries: it is critical from the first one,
    // and drops to warning, not to a neutral tone, once all are acknowledged.
    EXPECT_EQ(ledgerTone(0), CountTone::warning);
    EXPECT_EQ(ledgerTone(1), CountTone::critical);
    EXPECT_EQ(ledgerTone(4), CountTone::critical);
}

// An eruption needs a recorded level for that very panel, and one other than alarm. A panel
// missing from the map has no level to have risen from, so it does not erupt, while a recorded
// unknown level does count.
TEST(AlarmBandRules, CardEruptsOnlyAfterANonAlarmLevel)
{
    const struct {
        std::optional<HealthLevel> last;
        bool erupts;
    } cases[] = {
        {std::nullopt, false}, // never seen
        {HealthLevel::healthy, true}, {HealthLevel::warning, true},
        {HealthLevel::unknown, true}, {HealthLevel::alarm, false}, // already in alarm
    };
    for (const auto &c : cases) {
        // Panel 9 is in the map in all the cases, so the one without a level for panel 4 also
        // shows that another panel's warning is not taken for it.
        std::unordered_map<qint64, HealthLevel> levels{{9, HealthLevel::warning}};
        if (c.last)
            levels[4] = *c.last;
        EXPECT_EQ(cardErupts(levels, 4), c.erupts) << (c.last ? debugText(*c.last).toStdString() : "none");
    }

    // Through a build: the first one never erupts, whatever the levels say.
    auto band = bandCase(AlarmBandLayout::stack, plantSnapshot({{4, "Tank 4 level", 95}}),
                         {alert({"Tank 4 high", AlertSeverity::critical, 4})});
    // The level alone would make the card erupt, so the first expectation below can hold only if
    // firstBuild overrules it. The body is worked out anew at each call, which lets one case be
    // asked again after its inputs change.
    band.in.lastLevels = {{4, HealthLevel::warning}};
    band.in.firstBuild = true;
    EXPECT_FALSE(band.body().entries.at(0).cardContent.erupt);
    band.in.firstBuild = false;
    EXPECT_TRUE(band.body().entries.at(0).cardContent.erupt);
    // Now firstBuild is off and the recorded level by itself holds the eruption back: the panel
    // was in alarm already.
    band.in.lastLevels = {{4, HealthLevel::alarm}};
    EXPECT_FALSE(band.body().entries.at(0).cardContent.erupt);
}

// The uid is percent-encoded so that it stays a single path segment. Left as they are, a slash
// would split it, a question mark or hash would end the path, and two dots would read as a step
// up. The panel is added as a query after the encoding, so its own question mark stays.
TEST(AlarmBandRules, DrillLocationKeepsTheUidOneSegment)
{
    const struct {
        const char *uid;
        std::optional<qint64> panel;
        const char *location;
    } cases[] = {
        {"north-overview", std::nullopt, "/dashboards/d/north-overview"},
        {"north-overview", 7, "/dashboards/d/north-overview?focusPanel=7"},
        {"a/b?c#d", 2, "/dashboards/d/a%2Fb%3Fc%23d?focusPanel=2"},
        {"..", std::nullopt, "/dashboards/d/%2E%2E"},
        {"tank 2&x=1", std::nullopt, "/dashboards/d/tank%202%26x%3D1"},
    };
    // A failure prints the raw uid, which tells the cases apart better than the encoded location.
    for (const auto &c : cases)
        EXPECT_EQ(dashboardDrillLocation(QString::fromUtf8(c.uid), c.panel), QString::fromUtf8(c.location))
            << c.uid;
}

// Of the four active alerts one is joined to a row and one is a warning, which leaves Shift note
// and Filter note in that order. The sort passed in turns them round, so the expected order also
// proves that it was applied.
TEST(AlarmBandRules, InfoNoticesAreTheUnjoinedInfoAlertsSorted)
{
    // The conditions are made by hand with a single row, because the joined alert is what this
    // rule needs from them.
    AlarmConditions conditions;
    AlarmConditionRow row;
    row.joined = alert({"Joined info", AlertSeverity::info, 1});
    conditions.rows.push_back(row);
    const std::vector<Alert> active = {
        alert({"Joined info", AlertSeverity::info, 1}), alert({"Pump warning", AlertSeverity::warning}),
        alert({"Shift note", AlertSeverity::info}), alert({"Filter note", AlertSeverity::info})};
    // A plain reversal is enough of a sort here: its result differs from the input order, which a
    // sort by name or time might happen to keep.
    const auto reversed = [](std::vector<Alert> list) {
        std::reverse(list.begin(), list.end());
        return list;
    };
    QStringList names;
    for (const Alert &a : ledgerInfoAlerts(active, conditions, reversed))
        names << a.alertname;
    EXPECT_EQ(names, (QStringList{"Filter note", "Shift note"}));
}

// In the keys, p: is a panel with its alert joined to it, a: an alert on no panel of this
// dashboard, and a star marks the card. The panel entries precede the critical alert without a
// panel, then come the warnings and last the notice.
TEST(AlarmBandBody, EntriesComeInTriageGroupsWithTheWorstCriticalPanelAsTheCard)
{
    // Tank 2's alarm is the newest nobody has answered: the card. The other
    // rows keep the triage order, tank 1 (older) before tank 3 (acknowledged).
    const auto ledger = bandCase(AlarmBandLayout::ledger, plant(), plantAlerts()).body();
    EXPECT_FALSE(ledger.hidden);
    EXPECT_EQ(keysOf(ledger),
              (QStringList{"p:2*", "p:1", "p:3", "a:105", "p:4", "a:fp-Chiller drift", "a:fp-Shift note"}));
    // Acknowledging does not take an alarm out of the counts: the four are tanks 1 to 3, tank 3
    // included, and site power. The two warnings are pump 4 and the chiller drift.
    EXPECT_EQ(ledger.criticalCount, 4);
    EXPECT_EQ(ledger.warningCount, 2);
    EXPECT_EQ(ledger.noticeCount, 1);

    // The board's stack shows no notices.
    const auto stack = bandCase(AlarmBandLayout::stack, plant(), plantAlerts()).body();
    EXPECT_EQ(keysOf(stack), (QStringList{"p:2*", "p:1", "p:3", "a:105", "p:4", "a:fp-Chiller drift"}));
    // The notice is left out of the count as well as the rows, so a caption built from the counts
    // agrees with what is shown.
    EXPECT_EQ(stack.noticeCount, 0);

    // A shelve or the viewer's own mute sets an alarm aside: it leaves the
    // card and goes after every alarm nobody has answered, in both layouts;
    // the newest of those leads, here site power's, on no panel, so no card.
    std::vector<Alert> setAside = plantAlerts();
    // Element 1 is tank 2's alert. Noon lies after the case's 10:30, so the shelve is still
    // running when the body is built.
    setAside[1].shelvedUntil = at(120);
    EXPECT_EQ(keysOf(bandCase(AlarmBandLayout::ledger, plant(), setAside).body()).mid(0, 4),
              (QStringList{"a:105", "p:1", "p:3", "p:2"}));
    setAside = plantAlerts();
    // The mute is matched through the rule name in the labels, so the alert needs the label that
    // the key below names.
    setAside[1].labels = {{"alertname", "Tank 2 high"}};
    auto muted = bandCase(AlarmBandLayout::stack, plant(), setAside);
    muted.in.muteKeys = {QStringLiteral("rule:Tank 2 high")};
    EXPECT_EQ(keysOf(muted.body()).mid(0, 4), (QStringList{"a:105", "p:1", "p:3", "p:2"}));
    // Without site power, tank 1 takes the card.
    setAside.erase(setAside.begin() + 4);
    // The shorter list needs a new case, and that one starts from fresh inputs, so the mute has to
    // be set once more.
    muted = bandCase(AlarmBandLayout::stack, plant(), setAside);
    muted.in.muteKeys = {QStringLiteral("rule:Tank 2 high")};
    EXPECT_EQ(keysOf(muted.body()).mid(0, 3), (QStringList{"p:1*", "p:3", "p:2"}));
}

// Acknowledging is offered when the alert has a GoAlert id and is not acknowledged yet. Severity
// and panel are the same in the three cases, so nothing else can make the difference.
TEST(AlarmBandBody, OnlyAlertsGoAlertKnowsAndNobodyAckedOfferAcknowledge)
{
    const struct {
        const char *name;
        PlannedAlert planned;
        bool ackable;
    } cases[] = {
        {"GoAlert alert", {"A", AlertSeverity::critical, std::nullopt, at(0), false, 41}, true},
        {"acknowledged", {"B", AlertSeverity::critical, std::nullopt, at(0), true, 42}, false},
        {"Grafana only", {"C", AlertSeverity::critical, std::nullopt, at(0), false, std::nullopt}, false},
    };
    for (const auto &c : cases) {
        const auto body = bandCase(AlarmBandLayout::stack, plant(), {alert(c.planned)}).body();
        // The plant's tanks are above their limits as well, yet one entry is expected: with the
        // alerts known, a high reading that has no alert makes no entry of its own.
        ASSERT_EQ(body.entries.size(), 1u) << c.name;
        EXPECT_EQ(body.entries[0].ackable, c.ackable) << c.name;
    }

    // A Grafana fingerprint of digits alone is no GoAlert id.
    Alert digits = alert({"D", AlertSeverity::critical});
    // The id must come from its own field. Reading digits out of the fingerprint would offer an
    // acknowledge for an alert GoAlert does not know.
    digits.fingerprint = QStringLiteral("12345");
    EXPECT_FALSE(bandCase(AlarmBandLayout::stack, plant(), {digits}).body().entries.at(0).ackable);
}

// The target is chosen in steps: a panel drill when the entry has a dashboard and the band can
// open panels, otherwise the general drill, otherwise none. An alert with no dashboard stays
// without a target even where a general drill exists.
TEST(AlarmBandBody, DrillTargets)
{
    using Kind = BandDrill::Kind;
    Alert noUid = alert({"No uid", AlertSeverity::critical});
    Alert dashboardOnly = alert({"Dashboard only", AlertSeverity::critical});
    dashboardOnly.dashboardUid = QStringLiteral("boilers");
    Alert elsewhere = alert({"Elsewhere", AlertSeverity::warning});
    // Another dashboard's panel is not joined to this plant, so the alert keeps a row of its own
    // and drills to the place it names.
    elsewhere.dashboardUid = QStringLiteral("pumps");
    elsewhere.panelId = 12;
    const std::vector<Alert> alerts = {noUid, dashboardOnly, elsewhere,
                                       alert({"Tank 1 high", AlertSeverity::critical, 1})};

    auto band = bandCase(AlarmBandLayout::ledger, plant(), alerts);
    // The body is built again at each call, so each change to the inputs below shows in the next
    // map. Keys are used because the position of a row does not matter here.
    auto drills = [&] {
        std::map<QString, BandDrill> out;
        for (const AlarmBandEntry &e : band.body().entries)
            out[e.key] = e.drill;
        return out;
    };
    auto d = drills();
    EXPECT_EQ(d["p:1"], (BandDrill{Kind::panel, test::kOverviewUid, 1}));
    EXPECT_EQ(d["a:fp-No uid"], BandDrill{});
    // A dashboard without a panel is still a panel drill, with the panel left empty: it opens the
    // dashboard and focuses nothing.
    EXPECT_EQ(d["a:fp-Dashboard only"], (BandDrill{Kind::panel, "boilers", std::nullopt}));
    EXPECT_EQ(d["a:fp-Elsewhere"], (BandDrill{Kind::panel, "pumps", 12}));

    // Without a panel drill every tap that can drill takes the general one.
    band.in.hasDrillPanel = false;
    d = drills();
    EXPECT_EQ(d["p:1"].kind, Kind::general);
    EXPECT_EQ(d["a:fp-Dashboard only"].kind, Kind::general);
    EXPECT_EQ(d["a:fp-No uid"].kind, Kind::none);

    // Nor without the band's dashboard uid, for a panel entry.
    band.in.hasDrillPanel = true;
    // A joined entry takes its dashboard from the band, not from the alert, so clearing the band's
    // uid leaves it nowhere particular to go and it falls back to the general drill.
    band.in.dashboardUid.clear();
    EXPECT_EQ(drills()["p:1"].kind, Kind::general);
    // The uid is still empty here, so the general drill was the last choice left, and with it gone
    // the entry cannot be tapped through.
    band.in.hasDrill = false;
    EXPECT_EQ(drills()["p:1"].kind, Kind::none);
}

// The epoch must not reach the age or the clock text, where it would read as decades. It still
// takes part in the sorting, which puts the unknown warning before the one from 9:30.
TEST(AlarmBandBody, AnUnknownOnsetShowsNoTimeAndSortsFirst)
{
    const std::vector<Alert> alerts = {
        alert({"Tank 1 high", AlertSeverity::critical, 1, at(-30), true}),
        alert({"Tank 2 high", AlertSeverity::critical, 2, kUnknown}),
        alert({"Old one", AlertSeverity::warning, std::nullopt, at(-30)}),
        alert({"Unknown one", AlertSeverity::warning, std::nullopt, kUnknown})};
    for (AlarmBandLayout layout : {AlarmBandLayout::stack, AlarmBandLayout::ledger}) {
        const auto body = bandCase(layout, plant(), alerts).body();
        // The checks below go by position, so a wrong order stops the test here instead of
        // comparing the wrong rows.
        ASSERT_EQ(keysOf(body), (QStringList{"p:2*", "p:1", "a:fp-Unknown one", "a:fp-Old one"}));
        EXPECT_EQ(body.entries[0].cardContent.sinceText, "—");
        EXPECT_FALSE(body.entries[0].cardContent.onsetText.has_value());
        // From 9:30 to the case's 10:30 is exactly one hour.
        EXPECT_EQ(body.entries[1].rowProps.timeText, "1 h");
        EXPECT_EQ(body.entries[2].rowProps.timeText, "—");
        // The ledger would otherwise give the clock in a status line, so an unknown onset has to
        // leave that line out, not fill it with a dash.
        for (const AlarmRowStatus &s : body.entries[2].rowProps.statuses)
            EXPECT_FALSE(s.text.startsWith("since")) << s.text.toStdString();
    }
}

// Both layouts are built from the same alerts, so any difference between the rows comes from the
// layout. The entries are addressed by the positions the triage test pins down: 1 is tank 1, 2
// tank 3, 3 site power, 4 pump 4, 5 the chiller drift and, in the ledger, 6 the shift note.
TEST(AlarmBandBody, RowsInEachLayout)
{
    std::vector<Alert> alerts = plantAlerts();
    alerts[2].ackBy = QStringLiteral("Dana");
    // A hundred minutes before ten is 8:20, the time the attribution must show.
    alerts[2].ackAt = at(-100);
    const auto stack = bandCase(AlarmBandLayout::stack, plant(), alerts).body();
    const auto ledger = bandCase(AlarmBandLayout::ledger, plant(), alerts).body();

    // A critical panel row: the reading against its alarm limit.
    const AlarmRowCompactProps &tank1 = stack.entries[1].rowProps;
    EXPECT_EQ(tank1.title, "Tank 1 level");
    EXPECT_EQ(tank1.timeText, "1 h");
    EXPECT_EQ(tank1.direction, BreachDirection::above);
    EXPECT_TRUE(tank1.valueText.has_value() && tank1.limitText.has_value());
    EXPECT_EQ(tank1.layout, AlarmRowLayout::cascade);
    // The series is given to the stack's rows only; the ledger's row of the same panel has none.
    EXPECT_TRUE(tank1.series.has_value());
    EXPECT_EQ(tank1.limit, std::optional<double>(90));
    EXPECT_FALSE(ledger.entries[1].rowProps.series.has_value());
    EXPECT_EQ(ledger.entries[1].rowProps.layout, AlarmRowLayout::ledger);

    // The acknowledged row says by whom.
    EXPECT_TRUE(stack.entries[2].rowProps.acknowledged);
    EXPECT_EQ(stack.entries[2].rowProps.ackAttribution, QStringLiteral("Acked by Dana · 8:20 AM"));
    EXPECT_FALSE(tank1.ackAttribution.has_value());

    // The warning panel row is measured against its warning limit.
    const AlarmRowCompactProps &pump = stack.entries[4].rowProps;
    EXPECT_TRUE(pump.warning);
    // The panel has both limits, 80 and 90. The row takes the one its severity is about, so a
    // warning is not measured against 90.
    EXPECT_EQ(pump.limit, std::optional<double>(80));

    // Summary rows: the stack gives the clock, the ledger the age and a "since" status.
    const AlarmRowCompactProps &power = stack.entries[3].rowProps;
    EXPECT_EQ(power.title, "Site power");
    EXPECT_EQ(power.summary, QStringLiteral("Site power summary"));
    // Site power began at 9:55, which at 10:30 is 35 minutes ago; the ledger row below gives that
    // age and moves the clock time to a status.
    EXPECT_EQ(power.timeText, "Since 9:55 AM");
    EXPECT_FALSE(power.warning);
    EXPECT_TRUE(stack.entries[5].rowProps.warning);
    const AlarmRowCompactProps &powerLedger = ledger.entries[3].rowProps;
    EXPECT_EQ(powerLedger.timeText, "35 min");
    ASSERT_FALSE(powerLedger.statuses.empty());
    EXPECT_EQ(powerLedger.statuses[0].text, "since 9:55 AM");
    // A critical row is told by the absence of both flags.
    EXPECT_FALSE(powerLedger.warning || powerLedger.info);
    EXPECT_TRUE(ledger.entries[5].rowProps.warning);
    EXPECT_TRUE(ledger.entries[6].rowProps.info);
    EXPECT_FALSE(ledger.entries[6].rowProps.warning);
}

// The three alerts share one severity and onset and are all set aside, so they keep the order they
// were given in and can be addressed by position.
TEST(AlarmBandBody, LedgerStatusesTellShelvesAndMutes)
{
    Alert mine = alert({"Mine", AlertSeverity::warning});
    mine.shelvedUntil = at(60);
    mine.shelvedBy = QStringLiteral("op@north.example");
    Alert theirs = alert({"Theirs", AlertSeverity::warning});
    theirs.shelvedUntil = at(90);
    theirs.shelvedBy = QStringLiteral("lee@north.example");
    Alert muted = alert({"Muted", AlertSeverity::warning});
    // The label differs from the alert's own name on purpose: the mute key is matched against the
    // alertname label.
    muted.labels = {{"alertname", "HighTemp"}};
    auto band = bandCase(AlarmBandLayout::ledger, plant(), {mine, theirs, muted});
    band.in.viewerEmail = QStringLiteral("op@north.example");
    band.in.muteKeys = {QStringLiteral("rule:HighTemp")};

    // The since lines are dropped here because the ledger adds one to each of these rows, and the
    // icon is written out as text so that one comparison covers both.
    auto statuses = [](const AlarmBandEntry &e) {
        QStringList out;
        for (const AlarmRowStatus &s : e.rowProps.statuses)
            if (!s.text.startsWith("since "))
                out << s.text + (s.icon == icons::bellOff ? QStringLiteral(" [bell-off]") : QString());
        return out;
    };
    const auto body = band.body();
    EXPECT_EQ(statuses(body.entries[0]), QStringList{"Shelved by you until 11:00 AM"});
    EXPECT_EQ(statuses(body.entries[1]), QStringList{"Shelved by lee@north.example until 11:30 AM"});
    EXPECT_EQ(statuses(body.entries[2]), QStringList{"Muted for you [bell-off]"});

    // The viewer's own acknowledgement is theirs, as their shelve is.
    Alert acked = alert({"Acked", AlertSeverity::warning, std::nullopt, at(0), true});
    // The address differs from the viewer's in case, and must still count as the same person.
    acked.ackBy = QStringLiteral("OP@north.example");
    acked.ackAt = at(20);
    auto ackBand = bandCase(AlarmBandLayout::ledger, plant(), {acked});
    ackBand.in.viewerEmail = QStringLiteral("op@north.example");
    EXPECT_EQ(ackBand.body().entries.at(0).rowProps.ackAttribution, QStringLiteral("Acked by you · 10:20 AM"));

    // Without an identity nobody is "you"; the wall board's stack marks them
    // the same way, without the "since" lines.
    band.in.viewerEmail.reset();
    EXPECT_EQ(statuses(band.body().entries[0]), QStringList{"Shelved by op@north.example until 11:00 AM"});
    // The same inputs serve the other layout; the viewer is still unset, and the mute still
    // applies because it goes by rule, not by address.
    band.in.layout = AlarmBandLayout::stack;
    const auto stack = band.body();
    EXPECT_EQ(statuses(stack.entries[0]), QStringList{"Shelved by op@north.example until 11:00 AM"});
    EXPECT_EQ(statuses(stack.entries[2]), QStringList{"Muted for you [bell-off]"});
    for (const AlarmBandEntry &e : stack.entries)
        for (const AlarmRowStatus &s : e.rowProps.statuses)
            EXPECT_FALSE(s.text.startsWith("since ")) << s.text.toStdString();
}

// Tank 1 is the newer of the two unacknowledged alarms and so takes the card. The stack names the
// card after the panel, while the ledger names the equipment and moves the panel's title to the
// metric label.
TEST(AlarmBandBody, TheCardInEachLayout)
{
    auto snapshot = plantSnapshot({{1, "Level", 95, "Tank 1"}, {2, "Boiler 2", 96}}, 80);
    const std::vector<Alert> alerts = {alert({"Tank 1 high", AlertSeverity::critical, 1, at(-60), false, 7}),
                                       alert({"Boiler 2 high", AlertSeverity::critical, 2, at(-120)})};
    const AlarmBandEntry stack = bandCase(AlarmBandLayout::stack, snapshot, alerts).body().entries.at(0);
    const AlarmBandEntry ledger = bandCase(AlarmBandLayout::ledger, snapshot, alerts).body().entries.at(0);
    ASSERT_TRUE(stack.card && ledger.card);

    const EquipmentAlarmCardContent &s = stack.cardContent;
    EXPECT_EQ(s.equipmentName, "Level");
    EXPECT_FALSE(s.metricLabel.has_value());
    EXPECT_EQ(s.chipLabel, "ALARM");
    EXPECT_EQ(s.layout, AlarmCardLayout::stacked);
    EXPECT_TRUE(s.ornament.has_value());
    EXPECT_FALSE(s.onsetText.has_value());
    // At 10:30 the alarm is 90 minutes old and reads as 1 h: the age is cut to whole hours, not
    // rounded up.
    EXPECT_EQ(s.sinceText, "Since 9:00 AM · 1 h");
    EXPECT_EQ(s.series.size(), 60u); // the last 60 of 80
    // The cut keeps the newest end of the series, so the last sample is still the current reading.
    EXPECT_EQ(s.series.back(), 95);
    EXPECT_EQ(s.limit, 90);
    EXPECT_EQ(s.lifecycle, AlarmLifecycle::unacked);
    EXPECT_EQ(s.lifecycleLabel, "UNACKNOWLEDGED");

    const EquipmentAlarmCardContent &l = ledger.cardContent;
    EXPECT_EQ(l.equipmentName, "Tank 1");
    EXPECT_EQ(l.metricLabel, QStringLiteral("Level"));
    EXPECT_EQ(l.chipLabel, "CRITICAL");
    EXPECT_EQ(l.layout, AlarmCardLayout::split);
    EXPECT_FALSE(l.ornament.has_value());
    EXPECT_EQ(l.onsetText, QStringLiteral("Onset 9:00 AM"));
    EXPECT_EQ(l.valueText, s.valueText);
    EXPECT_EQ(l.limitText, s.limitText);
}

// Membership goes by the equipment id, not by words in the title: the outlet has an id but no name
// and belongs, while panels that merely mention a tank do not.
TEST(AlarmBandBody, SupportingMetricsAreTheCardsOwnEquipmentLeavingOutTheBandsOtherRows)
{
    // Tank 2 the card, beside the other tanks' readings and a reading of all
    // three tanks in one panel, none of which is tank 2's; its outlet a
    // warning row, its inlet without data.
    auto snapshot = plantSnapshot({{2, "Tank 1 level", 60},
                                   {1, "Tank 2 level", 95, "Tank 2", "tank2"},
                                   {3, "Tank fill", 60},
                                   {4, "Tank 3 level", 40, "Tank 3", "tank3"},
                                   {5, "Tank 2 inlet", std::nullopt, "Tank 2", "tank2"},
                                   {6, "Tank 2 outlet", 85, nullptr, "tank2"},
                                   {7, "Tank 2 fill", 70, "Tank 2", "tank2"},
                                   {8, "Tank 2 vent", 20, "Tank 2", "tank2"},
                                   {9, "Tank 2 drain", 20, "Tank 2", "tank2"}});
    const std::vector<Alert> alerts = {alert({"Tank 2 high", AlertSeverity::critical, 1}),
                                       alert({"Tank 2 outlet", AlertSeverity::warning, 6})};
    auto metrics = [&](AlarmBandLayout layout) {
        QStringList out;
        const AlarmBandBody body = bandCase(layout, snapshot, alerts).body();
        for (const SupportingMetric &m : body.entries.at(0).cardContent.supportingMetrics)
            out << m.label + (m.inAlarm ? QStringLiteral("!") : QString());
        return out;
    };
    // Inlet is skipped for want of a reading, and three of the four left are shown, so the drain
    // falls off. The ledger leaves out the outlet, which has its own row there, and the drain
    // moves up.
    EXPECT_EQ(metrics(AlarmBandLayout::stack), (QStringList{"TANK 2 OUTLET!", "TANK 2 FILL", "TANK 2 VENT"}));
    EXPECT_EQ(metrics(AlarmBandLayout::ledger), (QStringList{"TANK 2 FILL", "TANK 2 VENT", "TANK 2 DRAIN"}));

    // A card on a panel of no equipment has nothing beside it, whatever its group holds.
    const std::vector<Alert> untagged = {alert({"Tank 1 high", AlertSeverity::critical, 2})};
    auto tank1 = plantSnapshot({{1, "Tank 2 level", 70, "Tank 2", "tank2"},
                                {2, "Tank 1 level", 95},
                                {3, "Tank fill", 60},
                                {7, "Tank 2 fill", 70, "Tank 2", "tank2"}});
    for (AlarmBandLayout layout : {AlarmBandLayout::stack, AlarmBandLayout::ledger}) {
        const AlarmBandBody body = bandCase(layout, tank1, untagged).body();
        ASSERT_TRUE(body.entries.at(0).card);
        EXPECT_TRUE(body.entries.at(0).cardContent.supportingMetrics.empty());
    }

    // Without a snapshot there is no group to look in.
    auto bare = bandCase(AlarmBandLayout::stack, snapshot, alerts);
    // The snapshot is copied before its dashboard is taken away, so the shared one stays whole.
    // The copy must outlive the call below, because the inputs hold a bare pointer to it.
    auto noDashboard = std::make_shared<OverviewSnapshot>(*snapshot);
    noDashboard->dashboard.reset();
    bare.in.snapshot = noDashboard.get();
    EXPECT_TRUE(bare.body().entries.at(0).cardContent.supportingMetrics.empty());
}

// Three states are kept apart: alerts without readings still make rows, nothing known hides the
// band, and a failed alert read shows the band with a notice and no rows.
TEST(AlarmBandBody, WhenTheBandShowsNothingAndWhenItSaysAlertsAreUnavailable)
{
    auto band = bandCase(AlarmBandLayout::ledger, plant(), {alert({"Site power", AlertSeverity::critical})});
    band.in.snapshot = nullptr;
    // The conditions were joined over the snapshot, so they are joined again without it; the old
    // ones would still tell of its panels.
    band.in.conditions =
        std::make_shared<AlarmConditions>(alarmConditionsOf(nullptr, *band.alerts, test::kOverviewUid));
    EXPECT_EQ(keysOf(band.body()), QStringList{"a:fp-Site power"}); // alert rows only

    band.in.activeAlerts = nullptr;
    band.in.conditions = std::make_shared<AlarmConditions>();
    EXPECT_TRUE(band.body().hidden); // nothing known yet

    // The last argument says that the alert read failed. It alone turns the hidden state above
    // into the visible one, though both have no alerts and no rows.
    band.in.conditions =
        std::make_shared<AlarmConditions>(alarmConditionsOf(nullptr, {}, test::kOverviewUid, true));
    const auto failed = band.body();
    EXPECT_FALSE(failed.hidden);
    EXPECT_TRUE(failed.alertsUnavailable);
    EXPECT_TRUE(failed.entries.empty());
}

} // namespace
} // namespace vo::overview

// The alarm-state hero (where its tally goes at measured widths, what its
// tiles offer and say) and the timeline card (its rows, their wording and
// dots, and the axis painted into an image).

#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/features/alert_screens/components/alarm_state_hero.h"
#include "app/features/alert_screens/components/alert_timeline_card.h"
#include "tests/features/alert_screens/alert_screens_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::alert_screens {
namespace {

using alerts::AlertSeverity;
using alerts::AlertTimelineEvent;
using alerts::AlertTimelineKind;
using test::alertsOf;
using test::tenAm;
using test::testZone;

// Works on plain numbers instead of measured fonts, so the sums hold on every machine. The
// severity tiles, the two count tiles and the gaps between them add up to the tally's width, and
// the verdict gets what is left of the hero.
TEST(HeroLayout, TheTallyStandsBesideTheVerdictWhileThreeHundredPixelsRemain)
{
    TallyTextWidths w;
    w.severityLabels = {60, 58, 28}; // each tile at least 104 wide
    w.unackedLabel = 110;
    w.unwatchedLabel = 130;
    // With the 26 added further down, a count of 14 needs 40 pixels, less than either label, so
    // the labels 110 and 130 set these two tiles' widths in the first sum.
    w.unackedCount = 14;
    w.unwatchedCount = 14;
    // The gap between neighbouring tiles: two of them between three severity tiles make the 8 in
    // the sum, one between the count tiles makes the 4.
    const double s = 4;
    // 3 × 104 + 8 + 25 + 110 + 4 + 130 = 589
    EXPECT_EQ(inlineTallyWidth(w, s), 589);
    // Room = W − 589 − 24 − B − 16, at least 300.
    EXPECT_TRUE(heroLayoutFor(589 + 24 + 48 + 16 + 300, false, w, s).inlineTally);
    // One pixel either side of the limit: 977 leaves exactly 300 for the verdict and stays inline,
    // 976 leaves 299 and stacks. The smaller box of the compact hero moves the limit down to 969.
    EXPECT_FALSE(heroLayoutFor(589 + 24 + 48 + 16 + 299, false, w, s).inlineTally);
    EXPECT_TRUE(heroLayoutFor(589 + 24 + 40 + 16 + 300, true, w, s).inlineTally); // a 40 box when compact

    // Wide counts widen the tally and can move the hero into the column.
    TallyTextWidths wide = w;
    wide.unwatchedCount = 140; // 140 + 26 beats the label
    EXPECT_EQ(inlineTallyWidth(wide, s), 589 - 130 + 166);
    // The same 980 pixels give both answers. The wide tally takes 625 and leaves 980 − 625 − 24 −
    // 48 − 16 = 267, too little; the first tally takes 589 and leaves 303.
    EXPECT_FALSE(heroLayoutFor(980, false, wide, s).inlineTally);
    EXPECT_TRUE(heroLayoutFor(980, false, w, s).inlineTally);

    // Stacked: as many equal columns as the widest label fits (1 to 3, and 1 to 2).
    struct Case {
        // The width given to the stacked tally, then the columns expected for the severity tiles
        // and for the two count tiles.
        double width;
        int severity;
        int stat;
    };
    // needFilter = 60 + 28 = 88; needStat = max(130, 14 + 26) = 130.
    for (const Case &c : std::vector<Case>{{320, 3, 2}, {270, 2, 2}, {260, 2, 1}, {180, 2, 1}, {170, 1, 1}}) {
        // Each column count has to leave its cells wide enough after the 4 pixel gaps. At 270,
        // three severity columns would be (270 − 8) / 3 = 87.3, short of 88, so there are two,
        // while two count columns of 133 still fit 130. At 260 those would be 128, so they fall to
        // one. At 180 two severity columns are exactly 88 and stay; at 170 they would be 83.
        const HeroLayout l = heroLayoutFor(c.width, true, w, s);
        EXPECT_FALSE(l.inlineTally);
        EXPECT_EQ(l.severityColumns, c.severity) << c.width;
        EXPECT_EQ(l.statColumns, c.stat) << c.width;
    }
}

TEST(HeroLayout, SpokenLabels)
{
    EXPECT_EQ(filterTileSpokenLabel(3, QStringLiteral("CRITICAL")), "3 CRITICAL alerts filter");
    // The noun follows the count: one alert is singular, four are plural.
    EXPECT_EQ(unackedTileSpokenLabel(1), "1 unacknowledged alert");
    EXPECT_EQ(unackedTileSpokenLabel(4), "4 unacknowledged alerts");
    EXPECT_EQ(unwatchedTileSpokenLabel(1),
              "1 readings outside limits with no alert rule — show threshold breaches");
}

// Shows a hero in a real window and records what its tiles ask for. The actions capture this
// object's address, so a rig has to stay where it was built and is not to be copied or moved.
struct HeroRig {
    test::ScreenRig rig;
    AlarmStateHero *hero = nullptr;
    QList<AlertSeverity> filtered;
    int showBreaches = 0;

    HeroRig(AlarmStateHeroProps props, int width)
    {
        // The props came in by value, so the actions are added to the rig's copy alone. A test
        // that later passes its own props to setProps hands over a set without them, and the tiles
        // lose what they offered.
        props.onFilter = [this](AlertSeverity s) { filtered << s; };
        props.onShowBreaches = [this] { ++showBreaches; };
        hero = new AlarmStateHero(std::move(props), rig.window.get());
        // Nothing here lays the hero out in the window, so it gets its height for the width by
        // hand, and the window is then cut to the same size.
        hero->resize(width, hero->heightForWidth(width));
        rig.window->resize(width, hero->height());
        rig.window->show();
        // Showing the window queues events; they are worked off here so that clicks, positions and
        // snapshots meet a finished layout.
        vo::test::drainEvents();
    }
    // The tests use the result without a null check, so the key has to be one that a tile of the
    // hero carries.
    SolvaneControl *tile(const char *key) { return vo::test::findByKey<SolvaneControl>(hero, key); }
};

// A critical and a warning alert standing, neither acknowledged, and one
// reading outside its limits with no rule.
AlarmStateHeroProps standingProps()
{
    AlarmStateHeroProps p;
    p.alerts = alertsOf({{"1"}, {"2", AlertSeverity::warning}});
    // The counts are stated by hand and not derived from the alerts above: one critical and one
    // warning, neither acknowledged, make two unacknowledged. Change the alerts and these have to
    // change with them.
    p.critical = 1;
    p.warning = 1;
    p.unacknowledged = 2;
    p.unwatched = 1;
    p.now = tenAm();
    p.listed = {"1", "2"};
    return p;
}

// The hero only reports a tap. It is the owner who would change the filter, and nobody does here,
// so two clicks in a row are simply recorded in their order.
TEST(AlarmStateHero, TilesFilterOnlyWithAlertsAndTheUnwatchedTileShowsTheBreaches)
{
    AlarmStateHeroProps p = standingProps();
    p.filter = {AlertSeverity::info};
    HeroRig h(p, 1200);
    EXPECT_TRUE(h.hero->currentLayout().inlineTally);
    EXPECT_EQ(h.hero->verdict().title, "Critical alarm standing");
    vo::test::snapshot(h.hero, "alarm-state-hero-inline");
    QTest::mouseClick(h.tile("alerts-tally-critical"), Qt::LeftButton);
    QTest::mouseClick(h.tile("alerts-tally-info"), Qt::LeftButton); // 0, but alerts stand
    EXPECT_EQ(h.filtered, (QList<AlertSeverity>{AlertSeverity::critical, AlertSeverity::info}));
    EXPECT_EQ(h.tile("alerts-tally-critical")->accessibleName(), "1 CRITICAL alerts filter");
    EXPECT_EQ(h.tile("alerts-tally-unacked")->accessibleName(), "2 unacknowledged alerts");
    // A severity tile's tool tip says it counts alerts, the readings no rule watches apart.
    EXPECT_TRUE(h.tile("alerts-tally-warning")
                    ->toolTip()
                    .contains("1 warning alert standing; readings outside their limits with no alert rule count "
                              "under READINGS UNWATCHED"))
        << h.tile("alerts-tally-warning")->toolTip().toStdString();
    // Zero takes the plural, where the tool tip above has "1 warning alert" for a count of one.
    EXPECT_EQ(severityTileNote(0, AlertSeverity::info), "0 info alerts standing");
    QTest::mouseClick(h.tile("alerts-tally-unwatched"), Qt::LeftButton);
    EXPECT_EQ(h.showBreaches, 1);
    // The tiles keep their row: the three severity tiles share one top.
    EXPECT_EQ(h.tile("alerts-tally-critical")->y(), h.tile("alerts-tally-info")->y());
    // A tile starting past the middle shows the tally standing to the right of the verdict and not
    // under it.
    EXPECT_GT(h.tile("alerts-tally-info")->x(), h.hero->width() / 2);
}

// The tally's tiles are one group: the arrow keys move through them in the
// order they read, Home and End to the ends; Space filters.
TEST(AlarmStateHero, TheArrowKeysMoveThroughTheTally)
{
    HeroRig h(standingProps(), 1200);
    // Qt reports a focus widget only while one of the application's windows is active, and a test
    // window may not become so by itself. Without this line the focusWidget() calls below could
    // return null.
    QApplication::setActiveWindow(h.rig.window.get());
    // The unacknowledged count taps to nothing here, so it is no stop.
    ASSERT_FALSE(h.tile("alerts-tally-unacked")->isActivatable());
    // The four stops in reading order. The indices used below count in this list, which leaves out
    // the unacknowledged tile.
    const char *order[] = {"alerts-tally-critical", "alerts-tally-warning", "alerts-tally-info",
                           "alerts-tally-unwatched"};
    h.tile(order[0])->setFocus(Qt::TabFocusReason);
    for (int i = 1; i < 4; ++i) {
        // Right and Down alternate, each moving one stop: Right to warning, Down to info, Right to
        // unwatched. Both keys follow the order of the group and not the tiles' positions on
        // screen.
        QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Right : Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), h.tile(order[i])) << order[i];
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(QApplication::focusWidget(), h.tile(order[0]));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(QApplication::focusWidget(), h.tile(order[3]));
    // From the last stop, Left goes back to info and Up to warning, which is therefore the tile
    // that Space presses below.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), h.tile(order[1]));
    EXPECT_TRUE(h.filtered.isEmpty()) << "moving filters nothing";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // Exactly one entry: the press filtered once, and the moves before it added nothing.
    EXPECT_EQ(h.filtered, QList<AlertSeverity>{AlertSeverity::warning});
}

// The counterpart of the inline test: there a tile counting 0 still filters because other alerts
// stand, here no alert stands at all and the same click does nothing.
TEST(AlarmStateHero, WithoutAlertsAllClearStacksAndOffersNothing)
{
    AlarmStateHeroProps p;
    p.now = tenAm();
    p.compact = true;
    // A filter is left on although there is nothing to filter. Even the tile of the chosen
    // severity stays without effect.
    p.filter = {AlertSeverity::critical};
    HeroRig h(p, 280);
    EXPECT_EQ(h.hero->verdict().kind, AlarmVerdictKind::allClear);
    const HeroLayout l = h.hero->currentLayout();
    EXPECT_FALSE(l.inlineTally);
    vo::test::snapshot(h.hero, "alarm-state-hero-all-clear-compact");
    QTest::mouseClick(h.tile("alerts-tally-critical"), Qt::LeftButton);
    QTest::mouseClick(h.tile("alerts-tally-unwatched"), Qt::LeftButton);
    EXPECT_TRUE(h.filtered.isEmpty());
    EXPECT_EQ(h.showBreaches, 0);
    EXPECT_FALSE(h.tile("alerts-tally-unwatched")->isActivatable());
    // Each grid keeps equal cells, rows of `columns` tiles.
    const int columns = l.severityColumns;
    // The comparison of heights below depends on this: in three columns the info tile would share
    // the critical tile's row, while in one or two it wraps to a lower one.
    ASSERT_LT(columns, 3);
    EXPECT_EQ(h.tile("alerts-tally-critical")->width(), h.tile("alerts-tally-warning")->width());
    EXPECT_EQ(h.tile("alerts-tally-info")->y() > h.tile("alerts-tally-critical")->y(), true);
    EXPECT_EQ(h.tile("alerts-tally-unacked")->width(), h.tile("alerts-tally-unwatched")->width());
}

// Heights are compared at two widths throughout, 1200 with the tally beside the verdict and 520
// with it below, so that a height kept from before would show up in either layout.
TEST(AlarmStateHero, MeasuresAgainForANewVerdictOrTextScaleOnly)
{
    AlarmStateHeroProps p;
    p.alerts =
        alertsOf({{"1", AlertSeverity::critical, false, true, 10, QStringLiteral("Tank 2 level high")}});
    p.critical = 1;
    p.unacknowledged = 1;
    p.now = tenAm();
    p.listed = {"1"};
    HeroRig h(p, 1200);
    const int wide = h.hero->heightForWidth(1200);
    const int narrow = h.hero->heightForWidth(520);
    ASSERT_GT(narrow, wide); // the tally stacks under the verdict

    // Another summary of the same alarm: the same verdict, the same heights, and the tiles follow.
    p.alerts[0].summary = QStringLiteral("Re-evaluated");
    // Only the count in a tile changes, from 1 to 2. It must reach the tile's label even though
    // the verdict, and with it the heights, stay as they were.
    p.critical = 2;
    h.hero->setProps(p);
    EXPECT_EQ(h.hero->heightForWidth(520), narrow);
    EXPECT_EQ(h.hero->heightForWidth(1200), wide);
    EXPECT_EQ(h.tile("alerts-tally-critical")->accessibleName(), "2 CRITICAL"); // given no filter action

    // A name that wraps at both widths: taller at each.
    p.alerts[0].alertname =
        QStringLiteral("Tank 2 level high at the clarifier inlet, north basin, beside the "
                       "sludge return line, second stage of the primary settlement works");
    h.hero->setProps(p);
    const int wrapped = h.hero->heightForWidth(520);
    EXPECT_GT(wrapped, narrow);
    EXPECT_GT(h.hero->heightForWidth(1200), wide);

    // Larger text measures taller; removed, the same height as before.
    TextScale::provide(h.rig.window.get(), 1.5);
    // No setProps comes between the change of scale and this line: the hero has to notice by
    // itself that the scale of the window above it has changed. The wrapped height is the
    // reference, as the long name is still set.
    EXPECT_GT(h.hero->heightForWidth(520), wrapped);
    TextScale::remove(h.rig.window.get());
    EXPECT_EQ(h.hero->heightForWidth(520), wrapped);
}

// ---- the timeline

AlertTimelineEvent event(AlertTimelineKind kind, int minutesAgo,
                         std::optional<AlertSeverity> severity = std::nullopt)
{
    // Times count back from ten o'clock, so 5 minutes ago reads 9:55 AM. The field "matched" is
    // left unset, which is a state of its own beside true and false.
    AlertTimelineEvent e;
    e.kind = kind;
    e.at = tenAm(-minutesAgo);
    e.name = QStringLiteral("Tank 2 level high");
    e.severity = severity;
    return e;
}

alerts::HistoryPreset preset(const char *id)
{
    for (const auto &p : alerts::historyPresets())
        if (p.id == QLatin1String(id))
            return p;
    // An unknown id yields an empty preset and no failure, so a misspelt id shows up only as odd
    // rows or texts in the test that asked for it.
    return {};
}

// Flattens a detail into one string that a table can hold, with strong pieces in square brackets.
QString detailText(const TimelineDetail &d)
{
    // An actor set on the detail itself stands for the whole line, and the pieces are not read.
    // That is the acknowledged event; elsewhere in the table the name is one strong piece among
    // others, as in "[Dana]".
    if (d.actor)
        return QStringLiteral("✓ ") + *d.actor;
    QString out;
    for (const TimelinePiece &p : d.pieces)
        out += p.strong ? u'[' + p.text + u']' : p.text;
    return out;
}

// One table covers the three states of "matched" for a fired event: unset keeps the severity's
// colour and says nothing more, true says the alert is still standing, false turns the dot grey
// and hollow.
TEST(AlertTimeline, EachKindHasItsLabelColourDotAndDetail)
{
    const auto C = AlertSeverity::critical;
    struct Case {
        const char *what;
        AlertTimelineEvent e;
        // Written as the label, the label's tone, whether the dot is hollow, and the dot's tone.
        TimelineEventLook look;
        QString detail;
    };
    // Takes the event by value, applies the change to that copy and returns it, so each row of the
    // table can be a single expression.
    auto with = [](AlertTimelineEvent e, auto change) {
        change(e);
        return e;
    };
    const std::vector<Case> cases{
        {"fired, from history, alert gone",
         with(event(AlertTimelineKind::fired, 5, C), [](auto &e) { e.fromHistory = true; }),
         {"FIRED · CRITICAL", TimelineTone::critical, false, TimelineTone::critical},
         ""},
        {"fired and standing, unacknowledged",
         with(event(AlertTimelineKind::fired, 5, AlertSeverity::warning), [](auto &e) { e.matched = true; }),
         {"FIRED · WARNING", TimelineTone::warning, false, TimelineTone::warning},
         "Still standing · unacknowledged"},
        {"standing, acknowledged and shelved",
         with(event(AlertTimelineKind::fired, 5, C),
              [](auto &e) {
                  // Compare the case before: being acknowledged greys the label and hollows the
                  // dot, but the dot keeps the tone of its severity. The detail lists its parts in
                  // a fixed order, standing, acknowledged, shelved.
                  e.matched = true;
                  e.acknowledged = true;
                  e.until = tenAm(60);
              }),
         {"FIRED · CRITICAL", TimelineTone::secondary, true, TimelineTone::critical},
         "Still standing · acknowledged · shelved until [11:00 AM]"},
        {"cleared, built from a current alert",
         with(event(AlertTimelineKind::fired, 5), [](auto &e) { e.matched = false; }),
         {"FIRED", TimelineTone::secondary, true, TimelineTone::grey},
         "Resolved · resolve time not recorded"},
        {"cleared, from history, shelved",
         with(event(AlertTimelineKind::fired, 5, AlertSeverity::info),
              [](auto &e) {
                  // An event that comes from history does not mention a missing resolve time,
                  // unlike the cleared one built from a current alert. Only the end of its
                  // shelving is left to say.
                  e.matched = false;
                  e.fromHistory = true;
                  e.until = tenAm(60);
              }),
         {"FIRED · INFO", TimelineTone::secondary, true, TimelineTone::grey},
         "Shelved until [11:00 AM]"},
        {"info, standing: a hollow blue ring",
         with(event(AlertTimelineKind::fired, 5, AlertSeverity::info), [](auto &e) { e.matched = true; }),
         {"FIRED · INFO", TimelineTone::info, true, TimelineTone::info},
         "Still standing · unacknowledged"},
        {"acknowledged by someone",
         with(event(AlertTimelineKind::acknowledged, 5, C), [](auto &e) { e.actor = "Dana"; }),
         {"ACKNOWLEDGED", TimelineTone::secondary, true, TimelineTone::critical},
         "✓ Dana"},
        {"shelved without an end, actor known",
         with(event(AlertTimelineKind::shelved, 5), [](auto &e) { e.actor = "Dana"; }),
         {"SHELVED", TimelineTone::secondary, true, TimelineTone::grey},
         ""},
        {"shelved until",
         with(event(AlertTimelineKind::shelved, 5),
              [](auto &e) {
                  // The name appears here because an end is known. In the case before, with the
                  // same actor but no end, the detail stays empty.
                  e.actor = "Dana";
                  e.until = tenAm(120);
              }),
         {"SHELVED", TimelineTone::secondary, true, TimelineTone::grey},
         "Until [12:00 PM] · [Dana]"},
        {"unshelved",
         with(event(AlertTimelineKind::unshelved, 5), [](auto &e) { e.actor = "Dana"; }),
         {"UNSHELVED", TimelineTone::secondary, true, TimelineTone::grey},
         "[Dana]"},
        {"closed by the auto-close rule",
         with(event(AlertTimelineKind::resolved, 5),
              [](auto &e) {
                  // This reason brings its own fixed wording, and the time until clearing follows
                  // as the strong piece "3 h".
                  e.reason = alerts::AlertResolveReason::autoClose;
                  e.clearedAfter = std::chrono::hours(3);
              }),
         {"RESOLVED", TimelineTone::info, false, TimelineTone::info},
         "Closed automatically · unacknowledged for 7 days · cleared after [3 h]"},
        {"resolved by someone",
         with(event(AlertTimelineKind::resolved, 5), [](auto &e) { e.actor = "Dana"; }),
         {"RESOLVED", TimelineTone::info, false, TimelineTone::info},
         "[Dana]"},
        {"the last resolution",
         with(event(AlertTimelineKind::lastResolved, 5), [](auto &e) { e.name.reset(); }),
         {"RESOLVED", TimelineTone::info, false, TimelineTone::info},
         ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(timelineEventLook(c.e), c.look) << c.what;
        EXPECT_EQ(detailText(timelineDetail(c.e, testZone())), c.detail) << c.what;
    }
    // The spoken label joins label, name, time and detail with commas and drops the tick and the
    // emphasis. Cases are picked by position, 2 and 6 counted from 0, so a row inserted above them
    // shifts which event is meant.
    EXPECT_EQ(timelineSpokenLabel(cases[2].e, testZone()),
              "FIRED · CRITICAL, Tank 2 level high, 9:55 AM, Still standing · acknowledged · shelved until "
              "11:00 AM");
    EXPECT_EQ(timelineSpokenLabel(cases[6].e, testZone()), "ACKNOWLEDGED, Tank 2 level high, 9:55 AM, Dana");
    // This event has no name, and the text "Last alert resolved" takes its place.
    EXPECT_EQ(timelineSpokenLabel(cases.back().e, testZone()), "RESOLVED, Last alert resolved, 9:55 AM");
}

QStringList rowKinds(const std::vector<TimelineRow> &rows)
{
    QStringList out;
    // Only event rows have their time label read, and without a check, so each event row must
    // carry one. The mark for the first row can follow any of the three kinds.
    for (const TimelineRow &r : rows)
        out << (r.kind == TimelineRowKind::day   ? QStringLiteral("day ") + r.dayLabel
                : r.kind == TimelineRowKind::end ? QStringLiteral("end ") + r.endText
                                                 : QStringLiteral("event ") + *r.timeLabel) +
                   (r.first ? QStringLiteral(" (first)") : QString());
    return out;
}

TEST(AlertTimeline, DayRowsForEarlierDaysAndTheStartOfTheRange)
{
    // No events in the last 24 hours: yesterday's day row opens the body, then the end.
    EXPECT_EQ(rowKinds(timelineRowsFor({}, preset("24h"), tenAm(), testZone())),
              (QStringList{"day YESTERDAY · TUE MAR 3 (first)", "end Start of range · 24h ago"}));
    // Six hours from 10:00: still today, the end row alone.
    EXPECT_EQ(rowKinds(timelineRowsFor({}, preset("6h"), tenAm(), testZone())),
              (QStringList{"end Start of range · 6h ago (first)"}));
    // Events of today, yesterday and two days ago over a week.
    const std::vector<AlertTimelineEvent> events{
        event(AlertTimelineKind::fired, 5), event(AlertTimelineKind::resolved, 30),
        event(AlertTimelineKind::fired, 14 * 60), event(AlertTimelineKind::acknowledged, 14 * 60 + 1),
        event(AlertTimelineKind::fired, 50 * 60)};
    // Now is Wednesday, March 4, 10:00. 14 hours back is 8:00 PM on Tuesday and 50 hours back is
    // 8:00 AM on Monday, so each of those days gets one heading, however many events it holds.
    // Today gets none. The range starts seven days back, on February 25, and that day is headed
    // although it has no events.
    EXPECT_EQ(rowKinds(timelineRowsFor(events, preset("7d"), tenAm(), testZone())),
              (QStringList{"event 9:55 AM (first)", "event 9:30 AM", "day YESTERDAY · TUE MAR 3",
                           "event 8:00 PM", "event 7:59 PM", "day MON MAR 2", "event 8:00 AM",
                           "day WED FEB 25", "end Start of range · 7d ago"}));
    // The text comes in two parts, joined here to check the whole sentence along with the wording
    // of the range.
    const auto [lead, rest] = timelineEmptyText(preset("7d"));
    EXPECT_EQ(
        lead + rest,
        "No events in this range. No alarm fired, was acknowledged, shelved or resolved in the last 7 days.");
}

TEST(AxisPainter, LinesRunBetweenTheDotAndTheRowEdges)
{
    const VorantisColors &c = VorantisColors::dark();
    // Paints onto a fully transparent image, 24 wide and 52 high, so any pixel with alpha above
    // zero was drawn by the painter.
    const auto paint = [](const AxisPainter &a) {
        QImage img(24, 52, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        a.paint(p, img.size());
        return img;
    };
    const auto alpha = [](const QImage &img, int x, int y) { return qAlpha(img.pixel(x, y)); };
    // The 15 is the height of the dot's centre and x = 12 is the middle of the image. The probes
    // below at y 5 and y 40 therefore lie above and below the dot.
    AxisPainter line{c.hairline, 2, 15, false, false, std::nullopt, 2};
    QImage img = paint(line);
    EXPECT_GT(alpha(img, 12, 1), 0);
    EXPECT_GT(alpha(img, 12, 50), 0);
    EXPECT_EQ(alpha(img, 3, 30), 0);

    // The first row's line starts at the dot; the last row's ends there.
    line.first = true;
    img = paint(line);
    EXPECT_EQ(alpha(img, 12, 5), 0);
    EXPECT_GT(alpha(img, 12, 40), 0);
    line.first = false;
    line.last = true;
    img = paint(line);
    EXPECT_GT(alpha(img, 12, 5), 0);
    EXPECT_EQ(alpha(img, 12, 40), 0);
    // First and last: no line at all.
    line.first = true;
    img = paint(line);
    EXPECT_EQ(alpha(img, 12, 5), 0);
    EXPECT_EQ(alpha(img, 12, 40), 0);

    // A solid dot fills its circle; a hollow one shows its fill inside the ring.
    AxisPainter dot{c.hairline, 2, 15, true, true, TimelineDot{false, QColor(255, 0, 0), QColor(), 12}, 2};
    img = paint(dot);
    EXPECT_EQ(QColor(img.pixel(12, 15)), QColor(255, 0, 0));
    dot.dot = TimelineDot{true, QColor(255, 0, 0), QColor(0, 0, 255), 12};
    img = paint(dot);
    EXPECT_EQ(QColor(img.pixel(12, 15)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(img.pixel(12, 10)).red(), 255); // the ring, 5 px above the centre
    // Above the dot nothing is painted, neither ring nor line.
    EXPECT_EQ(alpha(img, 12, 2), 0);
    // Repainting depends on the values: a painter with other fields asks for it, an equal one does
    // not.
    EXPECT_TRUE(dot.shouldRepaint(AxisPainter{}));
    EXPECT_FALSE(dot.shouldRepaint(dot));
}

TEST(AlertTimelineCard, CountsEventsFlagsAFailedHistoryAndAsksForAnotherRange)
{
    test::ScreenRig rig;
    QStringList asked;
    AlertTimelineCardProps props;
    props.events = {event(AlertTimelineKind::fired, 5, AlertSeverity::critical)};
    props.events[0].matched = true;
    props.preset = preset("24h");
    props.onPreset = [&](const QString &id) { asked << id; };
    props.now = tenAm();
    props.historyFailed = true;
    // The window is the card's Qt parent and deletes it, so the test never does.
    auto *card = new AlertTimelineCard(props, rig.window.get());
    card->resize(480, card->heightForWidth(480));
    rig.window->resize(480, card->height());
    rig.window->show();
    vo::test::drainEvents();
    EXPECT_EQ(vo::test::findByKey<QLabel>(card, "alerts-timeline-count")->text(), "1 event");
    EXPECT_TRUE(vo::test::findByKey(card, "alerts-history-unavailable")->isVisible());
    vo::test::snapshot(card, "alert-timeline-card");
    props.events.clear();
    props.historyFailed = false;
    // Without events the count is hidden instead of reading zero, and the notice goes once the
    // history no longer counts as failed.
    card->setProps(props);
    EXPECT_FALSE(vo::test::findByKey(card, "alerts-timeline-count")->isVisible());
    EXPECT_FALSE(vo::test::findByKey(card, "alerts-history-unavailable")->isVisible());
    EXPECT_EQ(card->rows().size(), 2u); // yesterday's day row and the end
    // Every segment asks; the card keeps no choice of its own.
    QWidget *range = vo::test::findByKey(card, "alerts-history-presets");
    ASSERT_TRUE(range);
    const QList<SolvaneControl *> segments = range->findChildren<SolvaneControl *>();
    ASSERT_GE(segments.size(), 6);
    // The list of segments was taken before the loop, and the action only notes the id. If it
    // passed a new range to setProps, the card would replace its segments and the remaining
    // pointers in this list would be left dangling.
    for (SolvaneControl *segment : segments)
        segment->activate();
    EXPECT_TRUE(asked.contains("7d"));
    EXPECT_EQ(card->props().preset.id, "24h");
}

TEST(AlertTimelineCard, TheSameRowsKeepTheSelectorAndNewRowsMeasureAgain)
{
    test::ScreenRig rig;
    AlertTimelineCardProps props;
    props.events = {event(AlertTimelineKind::fired, 5, AlertSeverity::critical)};
    props.preset = preset("24h");
    props.now = tenAm();
    auto *card = new AlertTimelineCard(props, rig.window.get());
    card->resize(480, card->heightForWidth(480));
    rig.window->resize(480, card->height());
    rig.window->show();
    vo::test::drainEvents();
    const int one = card->heightForWidth(480);
    const int narrow = card->heightForWidth(300);
    QWidget *range = vo::test::findByKey(card, "alerts-history-presets");
    ASSERT_TRUE(range);
    // A QPointer turns null when its widget is destroyed. Checking it after each setProps tells
    // whether the selector was kept or built anew, which a plain pointer could not show.
    const QPointer<SolvaneControl> segment = range->findChildren<SolvaneControl *>().value(0);
    ASSERT_TRUE(segment);

    // Given again as a list rebuilds: the selector keeps its segments (and their focus).
    card->setProps(props);
    EXPECT_TRUE(segment);
    EXPECT_EQ(card->heightForWidth(480), one);
    EXPECT_EQ(card->heightForWidth(300), narrow);
    // The rows read the clock to the minute: the range's start moves with the next one.
    const std::optional<QString> start = card->rows().back().timeLabel;
    // 59 seconds on, the clock still reads 10:00, so the label stays. At 10:01 the range starts at
    // 10:01 the day before, which is the 1 − 24 × 60 minutes used below.
    props.now = tenAm().addSecs(59);
    card->setProps(props);
    EXPECT_EQ(card->rows().back().timeLabel, start);
    props.now = tenAm(1);
    card->setProps(props);
    EXPECT_NE(card->rows().back().timeLabel, start);
    // The card writes its times in the machine's local zone, so the expected text is formatted
    // with that zone too and not with the fixed one of the row tests.
    EXPECT_EQ(card->rows().back().timeLabel,
              SolvaneFormats::clockTime(tenAm(1 - 24 * 60), SolvaneFormats::localZone()));
    EXPECT_TRUE(segment);

    // A second event: taller at both widths; another range: new segments.
    props.events.push_back(event(AlertTimelineKind::acknowledged, 3, AlertSeverity::critical));
    card->setProps(props);
    EXPECT_GT(card->heightForWidth(480), one);
    EXPECT_GT(card->heightForWidth(300), narrow);
    props.preset = preset("7d");
    card->setProps(props);
    // No events are processed in between, so the old segments must already be destroyed when
    // setProps returns.
    EXPECT_FALSE(segment);

    // A failed history adds its line.
    const int withTwo = card->heightForWidth(480);
    props.historyFailed = true;
    card->setProps(props);
    EXPECT_GT(card->heightForWidth(480), withTwo);
}

TEST(AlertTimelineCard, TwoThousandEventsLayOutWithoutARowEach)
{
    test::ScreenRig rig;
    AlertTimelineCardProps props;
    // Seven minutes apart and newest first, the last event is 1999 × 7 = 13993 minutes old, a
    // little under ten days and well inside the 30 day range.
    for (int i = 0; i < 2000; ++i)
        props.events.push_back(event(i % 3 ? AlertTimelineKind::fired : AlertTimelineKind::resolved, i * 7,
                                     AlertSeverity(i % 3)));
    props.preset = preset("30d");
    props.now = tenAm();
    auto *card = new AlertTimelineCard(props, rig.window.get());
    const int h = card->heightForWidth(480);
    // The full height counts 52 pixels and more for each event, at least 104000, although hardly
    // any of the rows get a widget.
    EXPECT_GT(h, 2000 * 52);
    card->resize(480, 900); // shown through a window onto it
    rig.window->resize(480, 900);
    rig.window->show();
    // The nodes appear only as events are processed, so the test keeps processing until the first
    // ones exist.
    vo::test::processUntil([&] { return !card->body()->findChildren<QWidget *>().isEmpty(); }, 2000);
    // Accessible nodes only for the rows near the view.
    EXPECT_LT(card->body()->findChildren<QWidget *>().size(), 100);
    // Needed beside the upper bound, which an empty body would also meet, for instance if the wait
    // above ran out.
    EXPECT_FALSE(card->body()->findChildren<QWidget *>().isEmpty());
}

} // namespace
} // namespace vo::alert_screens

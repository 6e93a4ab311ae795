// The plant-health details sheet: its counts and explanation in words, the
// firing rules oldest first, each group's contribution, and the sheet built
// from the providers it watches.

#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/components/instruments/kardel_hero.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/health_breakdown.h"
#include "app/features/overview/health_details_sheet.h"
#include "app/features/overview/overview_hero.h"
#include "tests/features/overview/groups_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"
#include "tests/support/task_probe.h"
#include "tests/support/event_loop.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/theme/theme_access.h"

#include <QLabel>
#include <QPainterPath>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

using namespace test;
using vo::test::findAllByKey;
using vo::test::findByKey;
using vo::test::snapshot;
using vo::test::snapshotDir;

// Arguments are healthy, warning, critical. Only the warning word has a plural, which 0 takes as
// well, and a count of zero is still written out.
TEST(HealthDetailsText, CountsSayWarningOrWarningsByTheCount)
{
    EXPECT_EQ(healthCountsText(41, 2, 1), QStringLiteral("41 healthy · 2 warnings · 1 critical"));
    EXPECT_EQ(healthCountsText(7, 1, 0), QStringLiteral("7 healthy · 1 warning · 0 critical"));
    EXPECT_EQ(healthCountsText(0, 0, 0), QStringLiteral("0 healthy · 0 warnings · 0 critical"));
}

TEST(HealthDetailsText, ExplanationAgreesWithItsCounts)
{
    // The pieces are joined without a separator, so each one brings its own leading space.
    const QString always = QStringLiteral(
        " These counts cover the readings on this overview. Each dashboard counts every reading on that "
        "dashboard in its own header, so its numbers can be higher.");
    // Starts in mid-sentence, because the sheet shows the formula "healthy ÷ (healthy + warning +
    // critical)" in front of it.
    const QString lead = QStringLiteral(
        " — healthy readings over all counted readings (healthy, warning or critical), where warning and "
        "critical also include firing alert rules with no charted reading.");
    EXPECT_EQ(healthExplanationTail({}), lead + always);

    struct Case {
        // In order: panels without a value, readings without thresholds, stale readings, firing
        // rules with no charted reading, and the time of the last data.
        HealthExplanationInput in;
        QString sentence;
    };
    // Each case sets a single field, so the text must be the fixed parts around exactly one
    // sentence. Between one and several, the verb and the pronoun change along with the noun:
    // "counts at its last value", "count at their last value".
    const Case cases[] = {
        {{1, 0, 0, 0, {}},
         QStringLiteral(" 1 panel is reporting no value (unreachable, or not received yet) and is not counted.")},
        {{3, 0, 0, 0, {}},
         QStringLiteral(" 3 panels are reporting no value (unreachable, or not received yet) and are not counted.")},
        {{0, 1, 0, 0, {}}, QStringLiteral(" 1 reading has no thresholds to grade it against and is not counted.")},
        {{0, 2, 0, 0, {}},
         QStringLiteral(" 2 readings have no thresholds to grade them against and are not counted.")},
        {{0, 0, 1, 0, {}}, QStringLiteral(" 1 stale reading counts at its last value.")},
        {{0, 0, 4, 0, {}}, QStringLiteral(" 4 stale readings count at their last value.")},
        {{0, 0, 0, 1, {}}, QStringLiteral(" Includes 1 firing alert rule over data this overview doesn't chart.")},
        {{0, 0, 0, 2, {}}, QStringLiteral(" Includes 2 firing alert rules over data this overview doesn't chart.")},
        {{0, 0, 0, 0, QStringLiteral("14:05")}, QStringLiteral(" As of 14:05 — the last data received.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sentence.toStdString());
        EXPECT_EQ(healthExplanationTail(c.in), lead + c.sentence + always);
    }
    // All at once, in their order.
    const QString all = healthExplanationTail({2, 1, 1, 1, QStringLiteral("09:00")});
    const qsizetype noValue = all.indexOf(QStringLiteral("2 panels"));
    const qsizetype thresholds = all.indexOf(QStringLiteral("1 reading has"));
    const qsizetype stale = all.indexOf(QStringLiteral("1 stale"));
    const qsizetype includes = all.indexOf(QStringLiteral("Includes"));
    const qsizetype asOf = all.indexOf(QStringLiteral("As of"));
    // A sentence that is missing has index -1 and breaks the rising chain, so this checks that all
    // five are present as well as their order.
    EXPECT_TRUE(noValue > 0 && noValue < thresholds && thresholds < stale && stale < includes && includes < asOf);
}

// The name serves as the fingerprint too, so different alerts in one test need different names.
// `minute` is the minute past nine, from 0 to 59; a larger number makes the time invalid.
alerts::Alert alert(const char *name, alerts::AlertSeverity severity, int minute, bool acked = false)
{
    alerts::Alert a;
    a.fingerprint = QString::fromLatin1(name);
    a.alertname = QString::fromLatin1(name);
    a.severity = severity;
    a.startsAt = QDateTime(QDate(2026, 12, 17), QTime(9, minute), Qt::UTC);
    a.acknowledged = acked;
    return a;
}

TEST(HealthDetailsText, FiringRulesLeaveOutInfoAndRunOldestFirst)
{
    using S = alerts::AlertSeverity;
    // The epoch stands for an unknown start: not the oldest, but last.
    alerts::Alert unknown = alert("unknown-start", S::critical, 0);
    unknown.startsAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // The info rule starts at minute 1 and would come first if it were kept. The two rules of
    // minute 5 are given b before a and come out a before b, so a tie isn't left in the order of
    // the input.
    const auto firing = firingByOnset({alert("late", S::critical, 30), unknown, alert("info", S::info, 1),
                                       alert("b-early", S::warning, 5), alert("a-early", S::critical, 5)});
    ASSERT_EQ(firing.size(), 4u);
    EXPECT_EQ(firing[0].alertname, QStringLiteral("a-early"));
    EXPECT_EQ(firing[1].alertname, QStringLiteral("b-early"));
    EXPECT_EQ(firing[2].alertname, QStringLiteral("late"));
    EXPECT_EQ(firing[3].alertname, QStringLiteral("unknown-start"));
}

TEST(HealthDetailsText, ContributionStatusAndDetail)
{
    struct Case {
        const char *name;
        GroupContribution c;
        ContributionText text;
    };
    // The six numbers are healthy, warning, alarm, stale, noValue and noThresholds. Threshold
    // readings are the sum of the first three: 9 + 2 + 0 = 11, and 10 + 1 + 1 = 12. Stale readings
    // are already among them, while panels without a value or thresholds are not. A sum of 0 gives
    // a dash and no tone, since nothing was graded as healthy.
    const Case cases[] = {
        {"only readings without thresholds", {0, 0, 0, 0, 0, 3},
         {QStringLiteral("—"), QStringLiteral("0 threshold readings · 3 without thresholds"), ContributionTone::none, 0}},
        {"healthy", {1, 0, 0, 0, 0, 0},
         {QStringLiteral("healthy"), QStringLiteral("1 threshold reading"), ContributionTone::healthy, 1}},
        {"warnings only", {9, 2, 0, 2, 1, 0},
         {QStringLiteral("2 warnings"), QStringLiteral("11 threshold readings · 2 stale · 1 not reporting"),
          ContributionTone::warning, 11}},
        {"alarm and warning", {10, 1, 1, 0, 0, 0},
         {QStringLiteral("1 critical · 1 warning"), QStringLiteral("12 threshold readings"), ContributionTone::alarm, 12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contributionTextFor(&c.c, 0, 0, false), c.text);
    }
    // With no group, the two numbers are the critical and warning rules over data that isn't
    // charted. Here a zero is written out, "0 critical · 1 warning", where a group with warnings
    // alone says just "2 warnings".
    const ContributionText off = contributionTextFor(nullptr, 0, 1, true);
    EXPECT_EQ(off.status, QStringLiteral("0 critical · 1 warning"));
    EXPECT_EQ(off.tone, ContributionTone::warning);
    EXPECT_EQ(off.detail, QStringLiteral("firing alert rules over data this overview doesn't chart"));
    // One critical rule is enough for the alarm tone, even when warnings outnumber it.
    EXPECT_EQ(contributionTextFor(nullptr, 2, 3, true).tone, ContributionTone::alarm);
    EXPECT_EQ(contributionTextFor(nullptr, 2, 3, true).status, QStringLiteral("2 critical · 3 warnings"));
}

// Shows the sheet over provider answers written by hand. A test sets the fields and then calls
// open(). The breakdown and the conditions are copied at that moment, so later changes to them
// have no effect, while `active` and `alertsFail` are read when the alert provider runs.
class HealthDetailsSheetTest : public GroupWidgetTest {
protected:
    // Left empty, the breakdown provider answers with a null pointer.
    std::optional<HealthBreakdown> breakdown;
    AlarmConditions conditions;
    std::vector<alerts::Alert> active;
    bool alertsFail = false;

    // A dashboard of one untitled panel above the rows, "Boilers" (two
    // panels) and "Pumps" (one panel); readings put Pumps in alarm.
    void useDashboard()
    {
        // groupPanel() puts each panel at the origin, so they are moved here: the site panel above
        // the first title, the boilers between the two titles, the pump under the second.
        auto at = [](Panel p, qint64 y) {
            p.gridPos = GridPos{4, 4, 0, y};
            return p;
        };
        std::vector<Panel> panels{at(groupPanel(1, "stat", QStringLiteral("Site power")), 0),
                                  at(groupPanel(10, "row", QStringLiteral("Boilers")), 1),
                                  at(groupPanel(2, "stat", QStringLiteral("Boiler 1")), 2),
                                  at(groupPanel(3, "stat", QStringLiteral("Boiler 2")), 2),
                                  at(groupPanel(11, "row", QStringLiteral("Pumps")), 6),
                                  at(groupPanel(4, "stat", QStringLiteral("Pump 1")), 7)};
        // Panel 3 gets no reading. It is the one panel without a value in the breakdown below.
        sources.snapshot = snapshotOf(panels, {{1, reading(QStringLiteral("4 MW"), HealthLevel::healthy)},
                                               {2, reading(QStringLiteral("8 bar"), HealthLevel::healthy)},
                                               {4, reading(QStringLiteral("TRIPPED"), HealthLevel::alarm)}});
        // The pointer is to a const snapshot, but snapshotOf() made the object itself non-const,
        // so writing through the cast is allowed. The healthy count has to be set by hand, as
        // snapshotOf() doesn't work it out: Site power and Boiler 1 make 2.
        auto snap = std::const_pointer_cast<OverviewSnapshot>(sources.snapshot);
        snap->plantHealth.healthy = 2;
        // The totals are written by hand and not summed from the groups: none of the groups below
        // has a reading without thresholds, though the total says 1.
        HealthBreakdown b;
        b.noValue = 1;
        b.noThresholds = 1;
        // Placeholders in the composition's order: open() puts the container's own groups in their place.
        for (const CcGroupPtr &g : composeOverview(*sources.snapshot->dashboard)) {
            if (g->title == QLatin1String("Boilers"))
                b.groups.push_back({g, GroupContribution{1, 0, 0, 0, 1, 0}});
            else if (g->title == QLatin1String("Pumps"))
                b.groups.push_back({g, GroupContribution{0, 0, 1, 0, 0, 0}});
            else
                b.groups.push_back({g, GroupContribution{1, 0, 0, 0, 0, 0}});
        }
        breakdown = b;
    }

    // Builds its own container instead of calling make(), because it adds overrides to those of
    // `sources`. The fields must be set before the call. It replaces an earlier container, so a
    // sheet that still uses one has to be gone by then. The window owns the sheet that is
    // returned.
    HealthDetailsSheet *open()
    {
        auto overrides = sources.overrides();
        const std::optional<HealthBreakdown> planned = breakdown;
        // The snapshot's own pointer, so that the composition taken from the container below is
        // one of the dashboard the sheet is shown.
        const std::shared_ptr<const Dashboard> dashboard =
            sources.snapshot ? sources.snapshot->dashboard : nullptr;
        overrides.push_back(overviewHealthBreakdownProvider.overrideWith(
            [planned, dashboard](reactive::Ref &ref) -> HealthBreakdownPtr {
                if (!planned)
                    return {};
                // The sheet finds each group by the very object its container composed.
                auto b = std::make_shared<HealthBreakdown>(*planned);
                const auto composed = composeOverviewCached(ref, dashboard);
                // Groups are swapped in by position, which works because both lists come from
                // composing the same dashboard. Only the copy `b` is changed, so the provider can
                // run again from `planned`.
                for (std::size_t i = 0; i < b->groups.size() && i < composed->size(); ++i)
                    b->groups[i].first = (*composed)[i];
                return b;
            }));
        // The conditions count the snapshot's healthy readings, as they do when joined.
        AlarmConditions joined = conditions;
        // Without a snapshot the healthy count stays as the test left it.
        if (sources.snapshot)
            joined.healthy = sources.snapshot->plantHealth.healthy;
        const auto conds = std::make_shared<const AlarmConditions>(joined);
        overrides.push_back(alarmConditionsProvider.overrideWith([conds](reactive::Ref &) { return conds; }));
        // Fixed, and not worked out from the snapshot or the conditions, so the fields above don't
        // change it.
        overrides.push_back(overviewHeroStateProvider.overrideWith(
            [](reactive::Ref &) { return KardelHeroState::fromCounts(1, 2, 0); }));
        overrides.push_back(alerts::activeAlertsProvider.overrideWith(
            [this](reactive::Ref &) -> QCoro::Task<std::vector<alerts::Alert>> {
                // Thrown inside the coroutine, so the read ends as failed. An empty `active` would
                // instead be a good read that finds nothing firing.
                if (alertsFail)
                    throw std::runtime_error("alerts unavailable");
                co_return active;
            }));
        // Kept in the fixture's member, so TearDown() releases it after the window and therefore
        // after the sheet, which is built on a reference to it.
        container = std::make_unique<reactive::Container>(std::move(overrides));
        auto *sheet = new HealthDetailsSheet(*container);
        place(sheet, QSize(560, 900));
        // place() has already settled once. This second round is for answers that come in after
        // the sheet was first shown.
        settle();
        return sheet;
    }

    // Reads the rows by accessible name, which holds title, status and detail in one string, so a
    // test can compare content and order together.
    static QStringList rowNames(QWidget *sheet)
    {
        QStringList out;
        for (QWidget *w : findAllByKey(sheet, QStringLiteral("contribution-row")))
            out << w->accessibleName();
        return out;
    }
};

TEST_F(HealthDetailsSheetTest, OnlyTheLoadingLineWithoutASnapshot)
{
    // useDashboard() isn't called, so there is no snapshot and the sheet has only its title and
    // the loading line to show.
    HealthDetailsSheet *sheet = open();
    EXPECT_EQ(sheet->body()->titleLabel()->text(), QStringLiteral("Plant health"));
    ASSERT_NE(findByKey(sheet, QStringLiteral("health-loading")), nullptr);
    EXPECT_EQ(findByKey(sheet, QStringLiteral("health-loading"))->accessibleName(),
              QStringLiteral("Plant health is still loading."));
    EXPECT_EQ(findByKey(sheet, QStringLiteral("health-headline")), nullptr);
    EXPECT_TRUE(rowNames(sheet).isEmpty());
}

TEST_F(HealthDetailsSheetTest, GroupsWorstFirstWithoutTheUntitledOneAndTheUnchartedRowLast)
{
    useDashboard();
    // The same rule is given twice, since the two lists feed different parts: the unmatched one
    // the explanation and the last row, the active one the list of firing rules. Equal arguments
    // give both the same fingerprint.
    conditions.unmatchedWarning = {alert("Cooling tower fan", alerts::AlertSeverity::warning, 3)};
    active = {alert("Pump 1 tripped", alerts::AlertSeverity::critical, 12, /*acked=*/true),
              alert("Cooling tower fan", alerts::AlertSeverity::warning, 3),
              alert("Weekly report", alerts::AlertSeverity::info, 1)};
    HealthDetailsSheet *sheet = open();

    // Agrees with the conditions: 2 healthy from the snapshot and 1 unmatched warning. The alarm
    // of Pumps isn't counted as critical, because the test puts no such breach into its
    // conditions.
    EXPECT_EQ(findByKey(sheet, QStringLiteral("health-counts"))->accessibleName(),
              QStringLiteral("2 healthy · 1 warning · 0 critical"));
    const QString explanation = findByKey(sheet, QStringLiteral("health-explanation"))->accessibleName();
    EXPECT_TRUE(explanation.startsWith(QStringLiteral("healthy ÷ (healthy + warning + critical) — ")));
    EXPECT_TRUE(explanation.contains(QStringLiteral("1 panel is reporting no value")));
    EXPECT_TRUE(explanation.contains(QStringLiteral("Includes 1 firing alert rule over")));

    // Pumps comes second in the dashboard but first here because of its alarm. The group of Site
    // power has no title and gets no row, though its reading is in the healthy count.
    EXPECT_EQ(rowNames(sheet),
              (QStringList{QStringLiteral("Pumps: 1 critical, 1 threshold reading"),
                           QStringLiteral("Boilers: healthy, 1 threshold reading · 1 not reporting"),
                           QStringLiteral("Not on this overview: 0 critical · 1 warning, firing alert rules over data "
                                          "this overview doesn't chart")}));

    // Info left out, oldest first; the acknowledged critical one is hollow.
    const auto rows = findAllByKey(sheet, QStringLiteral("firing-row"));
    // The info rule of minute 1 is gone, which leaves the warning of minute 3 in row 0 and the
    // critical rule of minute 12 in row 1.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->accessibleName().endsWith(QStringLiteral("Cooling tower fan")));
    auto *glyph = findByKey<SafetyGlyph>(rows[1], QStringLiteral("firing-glyph"));
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->severity(), SafetySeverity::critical);
    EXPECT_FALSE(glyph->filled());
    EXPECT_TRUE(findByKey<SafetyGlyph>(rows[0], QStringLiteral("firing-glyph"))->filled());
    EXPECT_EQ(findByKey(sheet, QStringLiteral("health-no-firing")), nullptr);

    // Saves a picture only when a directory for it is set; the test's result doesn't hang on the
    // picture.
    if (!snapshotDir().isEmpty())
        snapshot(sheet, QStringLiteral("health-details"));
}

TEST_F(HealthDetailsSheetTest, FailedAlertsAndNoBreakdownLeaveTheirPartsOut)
{
    useDashboard();
    // Has to come after useDashboard(), which fills the breakdown in.
    breakdown.reset();
    alertsFail = true;
    HealthDetailsSheet *sheet = open();
    // A failed alert read is not "nothing firing".
    EXPECT_EQ(findByKey(sheet, QStringLiteral("health-no-firing")), nullptr);
    ASSERT_NE(findByKey(sheet, QStringLiteral("health-alerts-unavailable")), nullptr);
    EXPECT_TRUE(findAllByKey(sheet, QStringLiteral("firing-row")).isEmpty());
    EXPECT_TRUE(rowNames(sheet).isEmpty());
    // The snapshot still lacks a reading for panel 3, but the sentence about missing values takes
    // its number from the breakdown, so it goes when the breakdown does.
    const QString explanation = findByKey(sheet, QStringLiteral("health-explanation"))->accessibleName();
    EXPECT_FALSE(explanation.contains(QStringLiteral("reporting no value")));
}

TEST_F(HealthDetailsSheetTest, OpensOverTheWindowAndReturnsWhenClosed)
{
    HealthDetailsSheet *inline_ = open(); // builds the container
    // Only the container was wanted. If this sheet stayed in the window, findChild() below could
    // return it instead of the one in the dialog.
    delete inline_;
    window->show();
    // The task runs for as long as the dialog is open, so the probe must not be done before
    // closeModal() is called.
    auto probe = vo::test::probe(showHealthDetails(window.get(), *container));
    settle();
    auto *sheet = window->findChild<HealthDetailsSheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(probe->done);
    closeModal(sheet);
    // Closing may take several rounds of events, so the test waits for the task, at most five
    // seconds, before it looks at the result.
    vo::test::processUntil([&] { return probe->done; }, 5000);
    EXPECT_TRUE(probe->done);
    EXPECT_FALSE(probe->failed()) << probe->errorText();
}

// The sheet is as tall as what it shows, so it scrolls no further than its
// last line, and its scroll bar keeps inside the dialog's rounded corners.
TEST_F(HealthDetailsSheetTest, ScrollsOnlyOverItsContentWithTheBarInsideTheCard)
{
    useDashboard();
    HealthDetailsSheet *inline_ = open(); // builds the container
    delete inline_;
    // Low enough that the sheet with its groups doesn't fit and has to scroll. The check that the
    // bar is visible, further down, makes sure of it.
    window->resize(900, 420);
    window->show();
    auto probe = vo::test::probe(showHealthDetails(window.get(), *container));
    settle();
    auto *sheet = window->findChild<HealthDetailsSheet *>();
    ASSERT_NE(sheet, nullptr);
    SolvaneModalBody *body = sheet->body();
    QWidget *column = body->widget();
    // A column isn't laid out lower than its minimum height. Were that more than its text needs at
    // this width, there would be empty space to scroll through after the last line.
    EXPECT_LE(column->minimumSizeHint().height(), column->heightForWidth(column->width()));
    // The furthest scroll is the content's height less the visible part: 700 in a view of 300 may
    // scroll by 400 at most.
    EXPECT_LE(body->verticalScrollBar()->maximum(),
              column->heightForWidth(column->width()) - body->viewport()->height());

    auto *dialog = window->findChild<SolvaneDialog *>();
    ASSERT_NE(dialog, nullptr);
    auto *bar = body->findChild<QScrollBar *>(QStringLiteral("solvane-modal-scrollbar"));
    ASSERT_TRUE(bar && bar->isVisible()) << "the window is too low for the whole sheet";
    const double radius = themeOf(dialog)->dialogStyle().topRadius;
    // Mapped into the dialog's coordinates, the same ones the card's outline is drawn in.
    const QRectF inDialog(bar->mapTo(dialog, QPoint(0, 0)), bar->size());
    QPainterPath card;
    // The plain rectangle wouldn't do as a test, since a point can lie in it and still be outside
    // the rounding: with a radius of 20, the point (1, 1) is about 27 from the arc's centre at
    // (20, 20).
    card.addRoundedRect(QRectF(dialog->rect()), radius, radius);
    for (const QPointF &corner : {inDialog.topLeft(), inDialog.topRight(), inDialog.bottomLeft(), inDialog.bottomRight()})
        EXPECT_TRUE(card.contains(corner)) << corner.x() << "," << corner.y();
    // The dialog is closed and its task finished here, before TearDown() takes away the window and
    // the container they use.
    closeModal(sheet);
    vo::test::processUntil([&] { return probe->done; }, 5000);
}

} // namespace
} // namespace vo::overview

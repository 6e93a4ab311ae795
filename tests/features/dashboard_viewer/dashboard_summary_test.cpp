/*
 * Tests the path from a dashboard's panels to the words of its summary. summaryPanels picks the
 * panels that carry readings and notes their row section; the readings are then folded twice, by
 * pageSummaryOf into page totals with a worst reading and by sectionCountsOf into counts per row.
 * summaryFormOf and summaryLine put the page totals into words. Most tests feed hand-built
 * readings straight into these functions, while the last one runs the providers in a reactive
 * container with one panel failed and one still loading.
 */
#include "app/core/platform/appearance_providers.h"
#include "app/data/grafana/panel_data.h"
#include "app/features/dashboard_viewer/dashboard_summary.h"

#include "lib/reactive/container.h"
#include "lib/async/delay.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vo;

namespace {

Panel panel(qint64 id, QString type, QString title = {})
{
    Panel p;
    p.id = id;
    p.type = std::move(type);
    p.title = title.isEmpty() ? QStringLiteral("Panel %1").arg(id) : title;
    return p;
}

// An open row's panels follow it in the dashboard's own list, while a collapsed row holds them
// itself. Members passed for an open row are therefore dropped.
Panel row(qint64 id, bool collapsed, std::vector<Panel> members = {})
{
    Panel p = panel(id, QStringLiteral("row"));
    p.collapsed = collapsed;
    if (collapsed)
        p.panels = std::move(members);
    return p;
}

// A reading inside a domain 0..100 with bands normal [0, 80), warning [80, 90), alarm [90, 100].
ReadingState reading(QString label, double value, SafetyFamily family,
                     ReadingDirection direction = ReadingDirection::high)
{
    // The family is taken from the caller and not worked out from the value, so a test must pass a
    // pair that agrees with the bands, such as 85 with warning.
    ReadingState s;
    s.label = std::move(label);
    s.value = value;
    s.text = QString::number(value);
    s.suffix = QStringLiteral(" bar");
    s.family = family;
    // A neutral reading has no direction, even though the parameter defaults to high.
    s.direction = family == SafetyFamily::neutral ? ReadingDirection::none : direction;
    BandDomain d;
    d.min = 0;
    d.max = 100;
    d.segments = {
        {0, 80, SafetyFamily::neutral}, {80, 90, SafetyFamily::warning}, {90, 100, SafetyFamily::alarm}};
    s.segments = d.segments;
    s.domain = d;
    // Index of the reading's band in the segments above: 2 for alarm, 1 for warning, 0 for
    // neutral. A test that replaces the segments must set this again.
    s.active = family == SafetyFamily::alarm ? 2 : family == SafetyFamily::warning ? 1 : 0;
    return s;
}

// Domain, segments and active band go together; with all three gone the reading counts as one
// without limits.
ReadingState noLimits(QString label, double value)
{
    ReadingState s = reading(std::move(label), value, SafetyFamily::neutral);
    s.domain.reset();
    s.segments.clear();
    s.active.reset();
    return s;
}

PanelReading at(qint64 id, ReadingState state, std::optional<qint64> section = {})
{
    // Braced initialisers run from left to right, so the label is copied into the panel title
    // before the state is moved from. Moving the state first would leave the title unspecified.
    return {panel(id, QStringLiteral("stat"), state.label), section, std::move(state)};
}

DashboardPageSummary summaryOf(std::vector<PanelReading> readings, int pending = 0, int unavailable = 0,
                               int charts = 0)
{
    return pageSummaryOf({std::move(readings), pending, unavailable, charts});
}

} // namespace

TEST(DashboardSummary, SummaryPanelsFollowTheirRowSections)
{
    Dashboard d;
    // Covers the ways a panel gets its section: panel 1 stands before any row and has none, 3 and
    // 9 follow the open rows 10 and 30, and 5 sits inside the collapsed row 20.
    d.panels = {panel(1, "stat"),
                panel(2, "timeseries"),
                row(10, false),
                panel(3, "gauge"),
                panel(4, "table"),
                row(20, true, {panel(5, "bargauge"), panel(6, "timeseries"), panel(7, "text")}),
                panel(8, "timeseries"),
                row(30, false),
                panel(9, "stat")};
    std::vector<std::pair<qint64, std::optional<qint64>>> got;
    for (const SummaryPanel &p : summaryPanels(d))
        got.emplace_back(p.panel.id, p.sectionId);
    EXPECT_EQ(got, (std::vector<std::pair<qint64, std::optional<qint64>>>{
                       {1, std::nullopt}, {3, 10}, {5, 20}, {9, 30}}));
    // The time series 2, 6 and 8 count, including the one inside the collapsed row. The table and
    // the text panel are neither readings nor charts.
    EXPECT_EQ(summaryChartCount(d), 3);
}

TEST(DashboardSummary, HeadsAndSuffixesForEveryForm)
{
    ReadingState lolo = reading("Feed pressure", 5, SafetyFamily::alarm, ReadingDirection::low);
    // Together with the low direction, this flag turns LO into LOLO.
    lolo.outer = true;
    lolo.segments = {
        {0, 10, SafetyFamily::alarm}, {10, 20, SafetyFamily::warning}, {20, 100, SafetyFamily::neutral}};
    lolo.domain->segments = lolo.segments;
    // The bands now run from alarm at the bottom, so 5 falls in [0, 10) at index 0 and not at the
    // index 2 that reading() gave.
    lolo.active = 0;
    // The order of this table matters, since the tool tip checks below pick row 4 (all normal) and
    // row 6 (abnormal) by index. The loading total adds up what has arrived, what is pending and
    // what failed: 2 + 2 + 1 = 5. One abnormal reading outranks loading, so in the abnormal row
    // the pending panel moves to a suffix. A reading without limits still counts among the 4
    // normal ones.
    struct Case {
        const char *name;
        DashboardPageSummary summary;
        SummaryForm form;
        QString full;  // head and suffixes
        QString phone; // the phone head without suffixes
    } cases[] = {
        {"only charts", summaryOf({}, 0, 0, 3), SummaryForm::noReadings, "No readings · 3 charts",
         "No readings · 3 charts"},
        {"nothing", summaryOf({}), SummaryForm::noReadings, "No readings", "No readings"},
        // Every summary panel failed (the backend is down): nothing is known to be normal.
        {"none readable", summaryOf({}, 0, 4), SummaryForm::noReadings, "No readings · 4 unavailable",
         "No readings"},
        {"none readable beside charts", summaryOf({}, 0, 2, 1), SummaryForm::noReadings,
         "No readings · 1 chart · 2 unavailable", "No readings · 1 chart"},
        {"all normal, one without limits",
         summaryOf({at(1, reading("A", 10, SafetyFamily::neutral)),
                    at(2, reading("B", 20, SafetyFamily::neutral)),
                    at(3, reading("C", 30, SafetyFamily::neutral)), at(4, noLimits("D", 4))}),
         SummaryForm::allNormal, "All normal · 4 readings · 1 without limits", "All normal · 4 readings"},
        {"loading",
         summaryOf(
             {at(1, reading("A", 10, SafetyFamily::neutral)), at(2, reading("B", 20, SafetyFamily::neutral))},
             2, 1),
         SummaryForm::loading, "Loading · 2 of 5 readings · 1 unavailable", "Loading · 2 of 5 readings"},
        {"abnormal",
         summaryOf({at(1, reading("Drum level", 85, SafetyFamily::warning)), at(2, lolo),
                    at(3, reading("Steam flow", 82, SafetyFamily::warning))},
                   1),
         SummaryForm::abnormal, "1 alarm · 2 warnings: Feed pressure 5 bar LOLO · 1 loading",
         "1 alarm · 2 warnings: Feed pressure"},
        {"one warning", summaryOf({at(1, reading("Drum level", 85, SafetyFamily::warning))}),
         SummaryForm::abnormal, "1 warning: Drum level 85 bar HI", "1 warning: Drum level"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(summaryFormOf(c.summary), c.form) << c.name;
        // The flags are phone first and suffixes second, the same order as in SummaryCandidate.
        EXPECT_EQ(summaryLine(c.summary, false, true), c.full) << c.name;
        EXPECT_EQ(summaryLine(c.summary, true, false), c.phone) << c.name;
    }

    // The head's tool tip says that it counts panels, not alarms or alerts.
    EXPECT_EQ(summaryCountsNote(cases[6].summary),
              "Panels of this dashboard: 1 in alarm, 2 in warning. A reading shown on several panels counts on "
              "each; the overview and the alerts screen count alarms and alerts.");
    EXPECT_TRUE(summaryCountsNote(cases[4].summary).isEmpty()); // all normal
}

TEST(DashboardSummary, ReadingLinesAndSeverityWords)
{
    ReadingState stale = reading("Tank level", 40, SafetyFamily::neutral);
    stale.isStale = true;
    // For a reading both stale and in alarm, the severity word wins and STALE is left out.
    ReadingState staleAlarm = reading("Tank level", 95, SafetyFamily::alarm);
    staleAlarm.isStale = true;
    ReadingState mapped = reading("Pump", 1, SafetyFamily::alarm);
    mapped.mapped = true;
    // The mapped text takes the place of value, unit and severity word alike, hence "Pump TRIPPED"
    // without HI although the family is alarm.
    mapped.mappedText = QStringLiteral("TRIPPED");
    ReadingState noData = reading("Flow", NAN, SafetyFamily::neutral);
    noData.noData = true;
    noData.text = QStringLiteral("No data");
    // Without a direction there is no HI or LO to show, so the family gives the word WARN.
    ReadingState undirected = reading("Valve", 3, SafetyFamily::warning, ReadingDirection::none);
    ReadingState prefixed = reading("Cost", 12.5, SafetyFamily::neutral);
    prefixed.prefix = QStringLiteral("€");
    // With the suffix unset nothing follows the number, and the prefix joins it without a space.
    prefixed.suffix.reset();
    struct Case {
        ReadingState state;
        QString line;
    } cases[] = {
        {reading("Boiler pressure", 12.3, SafetyFamily::alarm), "Boiler pressure 12.3 bar HI"},
        {stale, "Tank level 40 bar STALE"},
        {staleAlarm, "Tank level 95 bar HI"},
        {mapped, "Pump TRIPPED"},
        {noData, "Flow No data NO DATA"},
        {undirected, "Valve 3 bar WARN"},
        {prefixed, "Cost €12.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(summaryReadingLine(c.state), c.line) << c.line.toStdString();
    EXPECT_EQ(severityWordOf(mapped), std::nullopt);
    // A mapped value has no meaningful depth in a band, so its distance is 0 and it can't win on
    // depth.
    EXPECT_EQ(severityDistance(mapped), 0);
}

TEST(DashboardSummary, TheWorstReadingIsTheDeepestOfTheHighestRank)
{
    // This warning lies 9 above the start of its band and the shallow alarm just 1 above its own,
    // so the first case fails if depth is compared before rank.
    const PanelReading warning = at(1, reading("W", 89, SafetyFamily::warning));
    const PanelReading shallow = at(2, reading("A1", 91, SafetyFamily::alarm));
    const PanelReading deep = at(3, reading("A2", 99, SafetyFamily::alarm));
    const PanelReading deepToo = at(4, reading("A3", 99, SafetyFamily::alarm));
    // Comparisons with NaN are false, so a NaN distance can't beat the reading already held.
    ReadingState nanState = reading("A4", NAN, SafetyFamily::alarm);
    const PanelReading nanReading = at(5, nanState);
    // Depth into the band as a share of the domain: (99 − 90) / 100.
    EXPECT_DOUBLE_EQ(severityDistance(deep.state), 0.09);

    struct Case {
        const char *name;
        std::vector<PanelReading> readings;
        std::optional<qint64> worst;
    } cases[] = {
        {"alarm beats warning", {warning, shallow}, 2},
        {"deeper alarm wins", {shallow, deep}, 3},
        {"equal depth keeps the earlier", {deep, deepToo}, 3},
        {"a value that is not a number never replaces", {shallow, nanReading}, 2},
        {"neutral readings are never worst", {at(6, reading("N", 10, SafetyFamily::neutral))}, std::nullopt},
        {"none", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto w = worstOf(c.readings);
        // Compares ids and not whole readings, with nullopt standing for no worst reading.
        EXPECT_EQ(w ? std::optional<qint64>(w->panel.id) : std::nullopt, c.worst) << c.name;
    }
}

TEST(DashboardSummary, SectionCountsFoldPerRow)
{
    // One reading that is stale and without data at once, to show that it adds to both counts.
    ReadingState staleNoData = reading("S", NAN, SafetyFamily::neutral);
    staleNoData.noData = true;
    staleNoData.isStale = true;
    const DashboardReadings readings{{at(1, reading("A", 95, SafetyFamily::alarm)),
                                      at(2, reading("W", 85, SafetyFamily::warning), 10),
                                      at(3, staleNoData, 10), at(4, noLimits("L", 3), 20)},
                                     0,
                                     0,
                                     0};
    const SectionCountsIndex index = sectionCountsOf(readings);
    // The first two numbers are alarm and warning, the next two stale and no data, then without
    // limits, and last the readings. Categories overlap, so they don't add up to the last number:
    // here 1 + 1 + 1 against 2 readings.
    EXPECT_EQ(index.of(10), (SectionCounts{0, 1, 1, 1, 0, 2}));
    EXPECT_EQ(index.of(20), (SectionCounts{0, 0, 0, 0, 1, 1}));
    // An unknown section gives zero counts, so a caller needs no check before asking.
    EXPECT_EQ(index.of(99), SectionCounts{});
    // The reading above the first row counts only in the page totals.
    EXPECT_EQ(pageSummaryOf(readings).counts, (SectionCounts{1, 1, 1, 1, 1, 4}));
}

TEST(DashboardSummary, ProvidersFoldTheDashboardsPanelData)
{
    const DashboardKey key{QStringLiteral("north-works"), QStringLiteral("boilers")};
    const auto frames = [](double v) {
        Field field;
        field.name = QStringLiteral("value");
        field.type = FieldType::number;
        field.values = Column::fromDoubles({v});
        DataFrame f;
        f.fields = {field};
        return std::vector<DataFrame>{f};
    };
    ThresholdsConfig thresholds;
    // The step without a value is the base and the next one starts at 80, so 85 reads as a warning
    // and 12 as normal.
    thresholds.steps = {{QStringLiteral("green"), std::nullopt}, {QStringLiteral("orange"), 80.0}};
    FieldConfigDefaults defaults;
    defaults.thresholds = thresholds;

    Dashboard d;
    d.uid = key.uid;
    d.panels = {panel(1, "stat", "Drum level"), panel(2, "gauge", "Feed pressure"), panel(3, "stat", "Steam"),
                row(10, true, {panel(4, "stat", "Condensate")}), panel(5, "timeseries")};
    d.panels[0].fieldConfig = FieldConfig{defaults, {}};
    // The fourth entry is the collapsed row, so its stat is reached through the row's own list.
    d.panels[3].panels->at(0).fieldConfig = FieldConfig{defaults, {}};

    // Drum level reads in its warning band; feed pressure failed; steam is
    // still loading; condensate reads normal.
    std::vector<reactive::Override> o;
    o.push_back(resolvedAppearanceProvider.overrideWithValue(AppearanceMode::dark));
    o.push_back(dashboardProvider(key).overrideWithValue(CachedData<Dashboard>{d, {}, false}));
    o.push_back(panelDataProvider(PanelKey{key.siteId, key.uid, 1})
                    .overrideWithValue(PanelFrames{frames(85), {}, false}));
    o.push_back(panelDataProvider(PanelKey{key.siteId, key.uid, 2})
                    .overrideWith([](reactive::Ref &) -> QCoro::Task<PanelFrames> {
                        // The co_return below is never reached, but it makes this lambda a
                        // coroutine. The exception is then stored in the task and surfaces when it
                        // is awaited; without it the call itself would throw.
                        throw std::runtime_error("query failed");
                        co_return PanelFrames{};
                    }));
    // Captured by reference in the loading panel's provider, so it is declared before the
    // container and outlives it. Nothing advances this clock, which keeps panel 3 pending for the
    // whole test.
    vo::test::FakeClock clock;
    o.push_back(panelDataProvider(PanelKey{key.siteId, key.uid, 3})
                    .overrideWith([&clock](reactive::Ref &) -> QCoro::Task<PanelFrames> {
                        co_await async::delay(clock, std::chrono::hours(1)); // still loading
                        co_return PanelFrames{};
                    }));
    o.push_back(panelDataProvider(PanelKey{key.siteId, key.uid, 4})
                    .overrideWithValue(PanelFrames{frames(12), {}, false}));
    reactive::Container c(std::move(o));
    // Both subscriptions are kept to the end of the test. Their callbacks do nothing because the
    // values are read from the container instead.
    auto keepSummary = c.listen(dashboardSummaryProvider(key), [](const DashboardPageSummary &) {});
    auto keepSections = c.listen(sectionCountsProvider(key), [](const SectionCountsIndex &) {});
    // The failure arrives through the event loop, so the summary is not settled right after
    // listening. Waiting for the failed panel is enough: the loading one stays pending, and a
    // timeout ends the test here.
    ASSERT_TRUE(
        vo::test::processUntil([&] { return c.read(dashboardSummaryProvider(key)).unavailable == 1; }));

    const DashboardPageSummary summary = c.read(dashboardSummaryProvider(key));
    // No unit is configured, so HI follows the number directly. The normal Condensate reading
    // isn't mentioned.
    EXPECT_EQ(summaryLine(summary, false, true), "1 warning: Drum level 85 HI · 1 unavailable · 1 loading");
    // The time series has no data override; it enters the summary just as a chart.
    EXPECT_EQ(summary.charts, 1);
    // The stat in the collapsed row counts as one reading, and its thresholds keep it out of the
    // count without limits.
    EXPECT_EQ(c.read(sectionCountsProvider(key)).of(10), (SectionCounts{0, 0, 0, 0, 0, 1}));
}

// Evidence from an alert's panel: the series read from the frames, the
// provider over the dashboard and panel reads (values only, so a failed
// refresh keeps the evidence), and the focus card's last hour with its
// captions and limit line.

#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/panel_data.h"
#include "app/features/alert_screens/alert_evidence.h"
#include "app/features/alert_screens/focus_evidence.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "lib/async/shared_task.h"
#include "lib/json/reader.h"
#include "tests/features/alert_screens/alert_screens_fixture.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vo::alert_screens {
namespace {

using test::tenAm;
using test::testZone;

// Times are milliseconds since the epoch, held as integers; the far-off times further down need a
// column of doubles and so bypass this helper.
Field timeField(const std::vector<qint64> &ms)
{
    return Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(ms), std::nullopt};
}

// The mask runs parallel to the values, true meaning null, and has to be as long as they are. Left
// out, it becomes all false.
Field numberField(const std::vector<double> &v, std::vector<bool> nulls = {})
{
    if (nulls.empty())
        nulls.assign(v.size(), false);
    return Field{QStringLiteral("value"), FieldType::number, Column::fromDoubles(v, nulls), std::nullopt};
}

// One sample a minute, the last at `end`, values in order.
DataFrame minutes(const QDateTime &end, const std::vector<double> &values)
{
    std::vector<qint64> times;
    // Sample i of n lies n - 1 - i minutes before the end: three values ending at 10:00 fall at
    // 9:58, 9:59 and 10:00. The cast keeps the product with -60 signed.
    for (std::size_t i = 0; i < values.size(); ++i)
        times.push_back(end.addSecs(-60 * qint64(values.size() - 1 - i)).toMSecsSinceEpoch());
    DataFrame f;
    f.fields = {timeField(times), numberField(values)};
    return f;
}

TEST(EvidenceSamples, TheFirstFrameWithAValueFieldGivesTheSeries)
{
    const qint64 t0 = tenAm().toMSecsSinceEpoch();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DataFrame onlyTime;
    onlyTime.fields = {timeField({t0})};
    DataFrame series;
    // Of the four rows, the second is NaN and the fourth is masked as null although it holds a 4,
    // so rows one and three remain, and the sample at index 1 is the 3.
    series.fields = {numberField({1, nan, 3, 4}, {false, false, false, true}),
                     timeField({t0, t0 + 1000, t0 + 2000, t0 + 3000})};
    const auto samples = evidenceSamples({onlyTime, series});
    // The NaN and the null are skipped; the time field may follow the values.
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].at, tenAm());
    EXPECT_EQ(samples[1].value, 3);

    // A text field first: no series, whatever number field follows, and no
    // time field of another frame stands in.
    DataFrame texts;
    texts.fields = {Field{QStringLiteral("name"), FieldType::string,
                          Column::fromStrings({QStringLiteral("a")}), std::nullopt},
                    numberField({1})};
    DataFrame timesOnly;
    timesOnly.fields = {timeField({t0})};
    // The series frame gives samples by itself, as shown above, so an empty result means the text
    // frame ended the search instead of being passed over like the frame with only a time field.
    EXPECT_TRUE(evidenceSamples({texts, series}).empty());
    DataFrame untimed;
    untimed.fields = {numberField({1, 2})};
    EXPECT_TRUE(evidenceSamples({untimed, timesOnly}).empty());
    EXPECT_TRUE(evidenceSamples({}).empty());

    // Times no instant can hold are skipped rather than converted.
    DataFrame far;
    // The first two times lie beyond what a 64-bit count of milliseconds holds, on either side,
    // and converting such a double to an integer is undefined in C++. The third is an ordinary
    // time and must survive its neighbours.
    far.fields = {numberField({1, 2, 3}),
                  Field{QStringLiteral("time"), FieldType::time,
                        Column::fromDoubles({1.8e136, -1e300, double(t0)}), std::nullopt}};
    const auto kept = evidenceSamples({far});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].at, tenAm());
}

// A panel with a warning step at 80 and a critical one at 90, which the values in these tests are
// chosen around. The percent unit with one decimal is what makes 93 read "93.0%" and the limit
// "90.0%". It is parsed from JSON, so the thresholds pass through the real panel reader.
Panel percentPanel(qint64 id)
{
    const std::string json =
        R"({"type": "stat", "id": )" + std::to_string(id) +
        R"(, "title": "Tank 2 level", "gridPos": {"h": 4, "w": 4, "x": 0, "y": 0}, )"
        R"("fieldConfig": {"defaults": {"unit": "percent", "decimals": 1, "thresholds": {"mode": "absolute", "steps": [)"
        R"({"color": "green", "value": null}, {"color": "orange", "value": 80}, {"color": "red", "value": 90}]}}, "overrides": []}})";
    return Panel::fromJson(json::Reader(json::parse(json)));
}

// Derives reading, breach and samples from one frame with the functions under test, in that order
// because the breach is worked out from the reading. The reading is dereferenced unchecked, so the
// frame must hold a usable value.
AlertEvidence evidenceOver(const DataFrame &frame, bool cached = false, QDateTime fetched = tenAm())
{
    static const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const Panel panel = percentPanel(2);
    AlertEvidence e;
    e.reading = *overview::resolvePanelReading({frame}, panel, theme);
    e.breach = overview::breachInfoFor(e.reading);
    e.samples = evidenceSamples({frame});
    e.fromCache = cached;
    e.fetchedAt = fetched;
    return e;
}

TEST(FocusEvidence, TheLastHourWithItsCaptionAndLimitLine)
{
    const QDateTime now = tenAm();
    struct Case {
        const char *what;
        AlertEvidence evidence;
        std::optional<FocusEvidence> expected;
    };
    // Index i is 120 - i minutes before now, so index 100 is 9:40 AM. The hour keeps the last 61
    // samples, both ends included, which start at index 60; the crossing therefore sits at 100 -
    // 60 = 40. The values fall back to 85 in between, yet the first crossing is reported, not the
    // one at the end.
    std::vector<double> twoHours(121, 85);
    twoHours[100] = 91;
    twoHours.back() = 92;
    // Climbs from 80 to 100 in steps of 1 and is exactly 90 at index 10, 9:50 AM: reaching the
    // limit already counts as crossing it.
    std::vector<double> rising(21);
    for (int i = 0; i < 21; ++i)
        rising[std::size_t(i)] = 80 + i;
    // For cached evidence the window ends at the fetch, not at now. Fetched at 7:00 AM, the series
    // crosses at 6:40 AM; an hour counted back from 10 AM would hold none of its samples.
    const std::vector<Case> cases{
        {"a series of two hours crossing 20 minutes ago", evidenceOver(minutes(now, twoHours)),
         FocusEvidence{40, "Last 1 h", 90, "limit 90.0% · crossed 9:40 AM",
                       std::vector<double>(twoHours.end() - 61, twoHours.end())}},
        {"a series begun 20 minutes ago", evidenceOver(minutes(now, rising)),
         FocusEvidence{10, "Since 9:40 AM", 90, "limit 90.0% · crossed 9:50 AM", rising}},
        {"past the limit from the first sample", evidenceOver(minutes(now, {95, 85, 93})),
         FocusEvidence{0, "Since 9:58 AM", 90, "limit 90.0% · past it the whole window", {95, 85, 93}}},
        {"cached three hours ago: the hour before the fetch",
         evidenceOver(minutes(now.addSecs(-3 * 3600), twoHours), true, now.addSecs(-3 * 3600)),
         FocusEvidence{40, "Cached · hour to 7:00 AM", 90, "limit 90.0% · crossed 6:40 AM",
                       std::vector<double>(twoHours.end() - 61, twoHours.end())}},
        {"cached, begun in that hour", evidenceOver(minutes(now, {91, 92}), true, now),
         FocusEvidence{0, "Cached · since 9:59 AM", 90, "limit 90.0% · past it the whole window", {91, 92}}},
    };
    for (const Case &c : cases) {
        const auto got = focusEvidenceFor(c.evidence, now, testZone());
        // Stops the test on an empty result, since the checks below dereference it.
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(got->windowCaption, c.expected->windowCaption) << c.what;
        EXPECT_EQ(got->limitLine, c.expected->limitLine) << c.what;
        EXPECT_EQ(got->crossingIndex, c.expected->crossingIndex) << c.what;
        EXPECT_EQ(got->values, c.expected->values) << c.what;
        EXPECT_EQ(got->limit, 90) << c.what;
    }

    // Not crossed in the hour, though in alarm before it.
    std::vector<double> earlier(121, 85);
    earlier[10] = 95;
    earlier.back() = 89.9;
    AlertEvidence old = evidenceOver(minutes(now, earlier));
    // The last value, 89.9, lies between the two steps, so the breach is set by hand to the limit
    // of 90. The 95 at index 10 is 110 minutes old, outside the hour, and nothing inside it
    // reaches 90.
    old.breach = overview::BreachInfo{90, true};
    EXPECT_EQ(focusEvidenceFor(old, now, testZone())->limitLine, "limit 90.0% · not crossed in this window");

    // None: a reading without a breach, or fewer than two samples in the hour.
    EXPECT_FALSE(focusEvidenceFor(evidenceOver(minutes(now, {70, 75})), now, testZone()));
    EXPECT_FALSE(focusEvidenceFor(evidenceOver(minutes(now, {95})), now, testZone()));
    // The first of 62 samples is 61 minutes old, just outside the hour. Two samples remain after
    // the erase but only one counts, so the minimum applies to the window and not to the series.
    AlertEvidence lone = evidenceOver(minutes(now, std::vector<double>(62, 95)));
    lone.samples.erase(lone.samples.begin() + 1, lone.samples.end() - 1); // one old, one in the hour
    EXPECT_FALSE(focusEvidenceFor(lone, now, testZone()));
}

TEST(AlertEvidenceProvider, FollowsTheValuesAndKeepsThemThroughFailedRefreshes)
{
    // Holds back the first dashboard read until the test completes it. It is reset afterwards so
    // that later reads run without waiting.
    std::optional<async::Completer<void>> gate = async::Completer<void>();
    bool dashboardFails = false;
    bool dataFails = false;
    double value = 93;
    Dashboard dashboard;
    dashboard.uid = QStringLiteral("ov");
    dashboard.title = QStringLiteral("North Works overview");
    dashboard.panels = {percentPanel(2)};
    reactive::Container c({
        dashboardProvider.overrideWith(
            [&](reactive::Ref &, DashboardKey) -> QCoro::Task<CachedData<Dashboard>> {
                if (gate) {
                    // Kept in a local so that the wait does not go through the gate again, which
                    // the test resets right after completing it.
                    auto waiting = gate->task();
                    co_await waiting;
                }
                if (dashboardFails)
                    throw std::runtime_error("dashboard unreachable");
                co_return CachedData<Dashboard>{dashboard, tenAm(), false};
            }),
        panelDataProvider.overrideWith([&](reactive::Ref &, PanelKey) -> QCoro::Task<PanelFrames> {
            if (dataFails)
                throw std::runtime_error("query failed");
            // The later sample carries the current value and gives the reading, so setting value
            // and invalidating this provider is enough to move the alarm.
            co_return PanelFrames{{minutes(tenAm(), {value - 1, value})}, tenAm(), false};
        }),
        grafanaThemeProvider.overrideWithValue(SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark)),
    });
    const AlertEvidenceKey key{QStringLiteral("north-works"), QStringLiteral("ov"), 2};
    std::vector<AlertEvidencePtr> seen;
    auto sub = c.listen(alertEvidenceProvider(key), [&](const AlertEvidencePtr &e) { seen.push_back(e); });
    // Nothing while the dashboard loads for the first time.
    vo::test::drainEvents();
    EXPECT_FALSE(c.read(alertEvidenceProvider(key)));
    gate->complete();
    gate.reset();
    ASSERT_TRUE(vo::test::processUntil([&] { return c.read(alertEvidenceProvider(key)) != nullptr; }));
    AlertEvidencePtr e = c.read(alertEvidenceProvider(key));
    EXPECT_EQ(e->panelTitle, "Tank 2 level");
    EXPECT_EQ(e->dashboardTitle, "North Works overview");
    EXPECT_EQ(e->reading.displayText, "93.0%");
    ASSERT_TRUE(e->breach);
    EXPECT_EQ(e->breach->limit, 90);
    EXPECT_EQ(e->samples.size(), 2u);

    // Failed refreshes of either read keep the evidence of the last data.
    dashboardFails = dataFails = true;
    c.invalidate(dashboardProvider);
    c.invalidate(panelDataProvider);
    vo::test::drainEvents();
    // Waits for the failure to arrive; a check made sooner would pass on evidence no failure had
    // touched yet.
    vo::test::processUntil([&] {
        return c.read(panelDataProvider(PanelKey{"north-works", "ov", 2})).hasError();
    });
    // Compares pointers: the very same evidence object must remain, not an equal one built anew.
    EXPECT_EQ(c.read(alertEvidenceProvider(key)), e);

    // New data: new evidence; a reading back under its warning level has no breach.
    dashboardFails = dataFails = false;
    value = 70;
    // Both samples, 69 and 70, now lie under the warning step at 80. A changed pointer is the sign
    // that the new values came through.
    c.invalidate(panelDataProvider);
    ASSERT_TRUE(vo::test::processUntil([&] { return c.read(alertEvidenceProvider(key)) != e; }));
    EXPECT_FALSE(c.read(alertEvidenceProvider(key))->breach);

    // A panel the dashboard lacks has none.
    EXPECT_FALSE(c.read(alertEvidenceProvider(AlertEvidenceKey{"north-works", "ov", 99})));
    EXPECT_EQ(describe(key), "alertEvidenceProvider(north-works, ov, 2)");
}

} // namespace
} // namespace vo::alert_screens

/*
 * Checks the bounded store of panel traces, and the summary that reduces a panel's frames to
 * counts, values, a text and a threshold state.
 */
#include "app/core/observability/panel_trace.h"
#include "app/data/grafana/panel_frame_summary.h"
#include "tests/data/grafana/grafana_fixtures.h"

#include <gtest/gtest.h>

namespace vo {
namespace {

PanelTrace trace(qint64 panelId, const QString &title = {})
{
    PanelTrace t;
    t.dashboardUid = QStringLiteral("d");
    t.panelId = panelId;
    t.title = title;
    return t;
}

TEST(PanelTraceStoreTest, NewestLastAndAtMost128)
{
    PanelTraceStore store;
    // Ids 0 to 128 are one more than fit, so 0 drops out and 1 becomes the oldest.
    for (int i = 0; i < 129; ++i)
        store.record(trace(i));
    std::vector<PanelTrace> all = store.all();
    ASSERT_EQ(all.size(), 128u);
    EXPECT_EQ(all.front().panelId, 1); // the first recorded went out
    store.record(trace(1, QStringLiteral("again")));
    all = store.all();
    EXPECT_EQ(all.back().title, QStringLiteral("again"));
    EXPECT_EQ(all.front().panelId, 2);
    EXPECT_EQ(store.forDashboard(QStringLiteral("other")).size(), 0u);
}

TEST(SummarisePanelFrames, CountsValuesTextsAndThresholds)
{
    const Dashboard d = test::dashboardFromText(
        R"J({"uid": "d", "title": "t", "panels": [{"gridPos": {"h": 1, "w": 1, "x": 0, "y": 0}, "type": "stat", "id": 1,
        "title": "p", "fieldConfig": {"defaults": {"unit": "percent", "decimals": 1, "thresholds": {"mode": "absolute",
        "steps": [{"color": "green", "value": null}, {"color": "red", "value": 80}]}}, "overrides": []}}]})J");
    const Panel &panel = d.panels[0];
    // The NaN counts as a point, giving 3 + 1 = 4, but is skipped for the last value, which is 90.
    // The last value and the minimum come from the first frame: the 1 in the second would
    // otherwise be both. 90 lies above the step at 80, hence critical.
    DataFrame frame = test::numberFrame({50, 90, std::nan("")});
    const PanelFrameSummary s = summarisePanelFrames({frame, test::numberFrame({1})}, panel);
    EXPECT_EQ(s.seriesCount, 2);
    EXPECT_EQ(s.pointCount, 4);
    EXPECT_EQ(s.lastValue, 90);
    EXPECT_EQ(s.minValue, 50);
    EXPECT_EQ(s.lastText, QStringLiteral("90.0%"));
    EXPECT_EQ(s.unit, QStringLiteral("percent"));
    EXPECT_EQ(s.thresholdState, ReportThresholdState::critical);

    // Without frames the optional fields stay empty, so no data cannot be mistaken for a value of
    // 0.
    const PanelFrameSummary empty = summarisePanelFrames({}, panel);
    EXPECT_EQ(empty.pointCount, 0);
    EXPECT_FALSE(empty.lastValue);
    EXPECT_FALSE(empty.thresholdState);
}

} // namespace
} // namespace vo

// The trend band: its columns by width, how its tiles flow in runs of equal
// tiles, its header line, and that every tile is a slot tile of its chart.

#include "app/core/config/config_providers.h"
#include "app/core/config/preferences.h"
#include "app/data/grafana/panel_data.h"
#include "app/features/overview/slot_tile.h"
#include "app/features/overview/trend_band.h"
#include "tests/features/overview/stats_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QTemporaryDir>

namespace vo::overview {
namespace {

using vo::test::findByKey;

TEST(TrendBandColumns, ByTheWidthOfTheBody)
{
    const std::pair<double, int> cases[] = {{0, 1}, {1199, 1}, {1200, 2}, {1899, 2}, {1900, 4}, {3000, 4}};
    for (const auto &[width, columns] : cases)
        EXPECT_EQ(trendBandColumnsFor(width), columns) << width;
}

TEST(TrendTileRects, EqualTilesFlowInRuns)
{
    // Three tiles in two columns: two in the first run, one of the same width in the second.
    const std::vector<QRectF> three = trendTileRects(3, 2, 808, 170, 8);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], QRectF(0, 0, 400, 170));
    EXPECT_EQ(three[1], QRectF(408, 0, 400, 170));
    EXPECT_EQ(three[2], QRectF(0, 178, 400, 170));

    const std::vector<QRectF> four = trendTileRects(4, 4, 1000, 240, 8);
    for (std::size_t i = 0; i < four.size(); ++i) {
        EXPECT_DOUBLE_EQ(four[i].width(), 244);
        EXPECT_DOUBLE_EQ(four[i].top(), 0);
    }
    EXPECT_DOUBLE_EQ(four.back().right(), 1000);

    EXPECT_TRUE(trendTileRects(0, 2, 800, 170, 8).empty());
    // A column count below one is one column, never a division by zero.
    const std::vector<QRectF> none = trendTileRects(2, 0, 300, 100, 8);
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[1], QRectF(0, 108, 300, 100));
}

class TrendBandTest : public test::StatsWidgetTest {
protected:
    QTemporaryDir dir;

    void SetUp() override
    {
        StatsWidgetTest::SetUp();
        // The slot tiles read their panels' data: none has arrived.
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            sharedPreferencesProvider.overrideWithValue(
                std::make_shared<Preferences>(dir.filePath("prefs.ini"))),
            panelDataProvider.overrideWith(
                [](reactive::Ref &, PanelKey) -> QCoro::Task<PanelFrames> { co_return PanelFrames{}; }),
        });
    }

    static std::vector<CcSlotPtr> charts(int n)
    {
        std::vector<CcSlotPtr> out;
        for (int i = 0; i < n; ++i) {
            Panel p;
            p.type = QStringLiteral("timeseries");
            p.id = 20 + i;
            p.title = QStringLiteral("Boiler %1 pressure").arg(i + 1);
            out.push_back(std::make_shared<CcChartSlot>(std::move(p)));
        }
        return out;
    }
    TrendBandProps props(int n, int columns, double tileHeight)
    {
        TrendBandProps p;
        p.chartSlots = charts(n);
        p.siteSlug = QStringLiteral("north-works");
        p.dashboardUid = QStringLiteral("north-works-overview");
        p.columns = columns;
        p.tileHeight = tileHeight;
        return p;
    }
};

TEST_F(TrendBandTest, BoardBandHasNoHeaderAndTwoColumns)
{
    TrendBandProps p = props(3, 2, 170);
    p.showHeader = false;
    auto *band = new TrendBand(*container, p);
    place(band, 808);
    const QList<QWidget *> tiles = band->tiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0]->geometry(), QRect(0, 0, 400, 170));
    EXPECT_EQ(tiles[1]->geometry(), QRect(408, 0, 400, 170));
    EXPECT_EQ(tiles[2]->geometry(), QRect(0, 178, 400, 170));
    EXPECT_EQ(band->height(), 348);
    for (int i = 0; i < 3; ++i) {
        auto *tile = qobject_cast<SlotTile *>(tiles[i]);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->props().slot, p.chartSlots[std::size_t(i)]);
        EXPECT_EQ(tile->props().siteSlug, p.siteSlug);
        EXPECT_EQ(tile->props().dashboardUid, p.dashboardUid);
        EXPECT_FALSE(tile->props().onDrill); // a tap reaches the recorder
    }
    EXPECT_FALSE(findByKey(band, QStringLiteral("trend-band-header")));
}

TEST_F(TrendBandTest, HeaderLineAboveTheTiles)
{
    // No header given: the plain "TRENDS" label takes a line.
    auto *plain = new TrendBand(*container, props(1, 1, 240));
    place(plain, 600);
    const int plainTop = plain->tiles().front()->geometry().top();
    EXPECT_GT(plainTop, 12);
    EXPECT_EQ(plain->height(), plainTop + 240);
    vo::test::snapshot(plain, QStringLiteral("trend_band_plain_label"));

    // A given header is the section header, with its title and caption.
    TrendBandProps p = props(4, 4, 240);
    p.header = OverviewSectionHeaderProps{QStringLiteral("TRENDS")};
    p.header->caption = QStringLiteral("Last 6 hours");
    auto *headed = new TrendBand(*container, p);
    place(headed, 1200);
    auto *header = findByKey<OverviewSectionHeader>(headed, QStringLiteral("trend-band-header"));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->props().title, QStringLiteral("TRENDS"));
    EXPECT_EQ(headed->tiles().front()->geometry().top(), header->geometry().bottom() + 1);
    EXPECT_EQ(headed->tiles().back()->geometry().top(), headed->tiles().front()->geometry().top());
}

} // namespace
} // namespace vo::overview

// The board's stat cluster: what its two boxed figures say and in which
// colours, and how the vertical and horizontal clusters share their space.

#include "app/design_system/tokens/colors.h"
#include "app/features/overview/stat_cluster.h"
#include "tests/features/overview/stats_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

namespace vo::overview {
namespace stat_cluster_test {

using test::breachRow;
using test::conditionsOf;
using test::criticalAlert;
using test::snapshotOf;
using vo::test::findByKey;

// Expected colours are taken from the theme and not written out, so a changed token does not break
// these tests.
const VorantisColors &dark()
{
    return VorantisColors::dark();
}

// The snapshot stays the same for every case, so differences in the critical figure come from the
// conditions alone. A row's second argument is its alert: none, unacknowledged (false) or
// acknowledged (true).
TEST(StatClusterContent, CriticalFigureCaptionAndRegister)
{
    const OverviewSnapshot snap = snapshotOf(7, 9, 9);
    const QColor tertiary = dark().textTertiary;
    struct Case {
        const char *name;
        AlarmConditions conditions;
        const char *value;
        QColor color;
        std::optional<QString> caption;
        std::vector<ClusterLine> lines;
    };
    const Case cases[] = {
        {"nothing standing", conditionsOf({}), "0", dark().textSecondary, std::nullopt, {}},
        {"only a warning nobody watches",
         conditionsOf({breachRow(false, std::nullopt)}),
         "0",
         dark().textSecondary,
         std::nullopt,
         {{QStringLiteral("UNWATCHED 1 \u00B7 no alert rule"), dark().warningText}}},
        {"one alarm, two breaches",
         conditionsOf({breachRow(true, false), breachRow(true, std::nullopt), breachRow(true, std::nullopt)}),
         "3",
         dark().alarmText,
         QStringLiteral("1 alarm \u00B7 2 breaches"),
         {{QStringLiteral("1 unacknowledged alert"), tertiary},
          {QStringLiteral("UNWATCHED 2 \u00B7 no alert rule"), dark().alarmText}}},
        {"all acknowledged",
         conditionsOf({breachRow(true, true)}, {criticalAlert(true)}),
         "2",
         dark().warningText,
         QStringLiteral("2 alarms \u00B7 0 breaches"),
         {}},
        {"unacknowledged alerts counted",
         conditionsOf({breachRow(true, false), breachRow(false, false)}, {criticalAlert(false)}),
         "2",
         dark().alarmText,
         QStringLiteral("2 alarms \u00B7 0 breaches"),
         {{QStringLiteral("3 unacknowledged alerts"), tertiary}}},
        {"alert list unavailable",
         conditionsOf({breachRow(false, std::nullopt)}, {}, true),
         "\u2014",
         dark().textSecondary,
         QStringLiteral("Alerts unavailable"),
         {}},
    };
    for (const Case &c : cases) {
        const StatClusterContent content = statClusterContentOf(c.conditions, &snap, dark());
        const BoxedFigureContent &f = content.critical;
        EXPECT_EQ(f.label, QStringLiteral("Critical conditions")) << c.name;
        EXPECT_EQ(f.value, QString::fromUtf8(c.value)) << c.name;
        EXPECT_EQ(f.valueColor, c.color) << c.name;
        EXPECT_EQ(f.caption, c.caption) << c.name;
        EXPECT_TRUE(f.captionInline) << c.name;
        EXPECT_EQ(f.registerLines, c.lines) << c.name;
    }
}

// A dash stands for "not known yet". With 9 counted panels and none settled, 0/9 would look like a
// total outage, so the figure waits until one has settled. With nothing to count there is nothing
// to wait for, and 0/0 shows at once.
TEST(StatClusterContent, AssetsOnlineWaitsForTheFirstSettledPanel)
{
    struct Case {
        const char *name;
        std::optional<OverviewSnapshot> snapshot;
        const char *value;
    };
    const Case cases[] = {
        {"no snapshot", std::nullopt, "\u2014"},
        {"counted, none settled", snapshotOf(0, 9, 0), "\u2014"},
        {"one settled", snapshotOf(0, 9, 1), "0/9"},
        {"settled", snapshotOf(7, 9, 9), "7/9"},
        {"no counted panels", snapshotOf(0, 0, 0), "0/0"},
    };
    for (const Case &c : cases) {
        const auto content =
            statClusterContentOf(conditionsOf({}), c.snapshot ? &*c.snapshot : nullptr, dark());
        EXPECT_EQ(content.assets.value, QString::fromUtf8(c.value)) << c.name;
        EXPECT_EQ(content.assets.label, QStringLiteral("Assets online"));
        EXPECT_EQ(content.assets.valueColor, dark().textPrimary);
        EXPECT_EQ(content.assets.caption, QStringLiteral("reporting"));
        EXPECT_TRUE(content.assets.captionInline);
        EXPECT_TRUE(content.assets.registerLines.empty());
    }
}

// Failed reads tell of the connection, not of assets gone offline.
TEST(StatClusterContent, FailedReadsAreNoAssetsOffline)
{
    const OverviewSnapshot outage = snapshotOf(0, 21, 21, 21);
    const auto content = statClusterContentOf(conditionsOf({}), &outage, dark());
    EXPECT_EQ(content.assets.value, QStringLiteral("\u2014"));
    EXPECT_EQ(content.assets.caption, QStringLiteral("Readings unavailable"));
    EXPECT_EQ(content.critical.value, QStringLiteral("\u2014"));
    EXPECT_EQ(content.critical.caption, QStringLiteral("Readings unavailable"));

    // With 12 online and 9 failed reads the figure is shown again, and the failures move to a
    // register line. The critical figure goes back to a plain 0.
    const OverviewSnapshot partial = snapshotOf(12, 21, 21, 9, true);
    const auto some = statClusterContentOf(conditionsOf({}), &partial, dark());
    EXPECT_EQ(some.assets.value, QStringLiteral("12/21"));
    EXPECT_EQ(some.assets.caption, QStringLiteral("reporting"));
    ASSERT_EQ(some.assets.registerLines.size(), 1u);
    EXPECT_EQ(some.assets.registerLines[0].text, QStringLiteral("9 unavailable"));
    EXPECT_EQ(some.critical.value, QStringLiteral("0"));
}

// An inline caption takes its own width beside a short figure ("2 alarms ·
// 0 breaches" beside "2" was cut at half the row on the wall board), and a
// long figure keeps a third of the row.
TEST(StatClusterLayout, AnInlineCaptionTakesWhatTheFigureLeaves)
{
    struct Case {
        const char *name;
        double inner, figure;
        double room;
    } cases[] = {
        {"a one-digit figure", 230, 40, 182},
        {"a figure wider than a third", 300, 180, 192},
        {"a row too narrow for both", 6, 40, 1},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(inlineCaptionRoom(c.inner, c.figure, 8), c.room) << c.name;
}

class StatClusterTest : public test::StatsWidgetTest {};

// Both axes take off a gap of 8 and split the rest three to two. Vertically 508 leaves 500, so 300
// and 200 with the second box at 308; horizontally 808 leaves 800, so 480 and 320 with the second
// box at 488.
TEST_F(StatClusterTest, BoxesShareThreeToTwo)
{
    conditions =
        conditionsOf({breachRow(true, false), breachRow(true, std::nullopt), breachRow(true, std::nullopt)});
    snapshot = snapshotOf(7, 9, 9);

    auto *vertical = new StatCluster(*container, StatCluster::Axis::vertical, window.get());
    vertical->setGeometry(20, 20, 320, 508);
    vertical->show();
    window->show();
    settle();
    QWidget *crit = findByKey(vertical, QStringLiteral("stat-cluster-critical"));
    QWidget *assets = findByKey(vertical, QStringLiteral("stat-cluster-assets"));
    ASSERT_TRUE(crit && assets);
    EXPECT_EQ(crit->geometry(), QRect(0, 0, 320, 300));
    EXPECT_EQ(assets->geometry(), QRect(0, 308, 320, 200));
    // The spoken name joins label, value, caption and register lines, so a screen reader gets what
    // the box shows.
    EXPECT_EQ(crit->accessibleName(),
              QStringLiteral("Critical conditions: 3, 1 alarm \u00B7 2 breaches, 1 unacknowledged alert, "
                             "UNWATCHED 2 \u00B7 no alert rule"));
    EXPECT_EQ(assets->accessibleName(), QStringLiteral("Assets online: 7/9, reporting"));
    // Written with its namespace because the plain name would find the fixture's snapshot member,
    // which is assigned above.
    vo::test::snapshot(vertical, QStringLiteral("stat_cluster_vertical"));

    auto *horizontal = new StatCluster(*container, StatCluster::Axis::horizontal, window.get());
    place(horizontal, 808);
    crit = findByKey(horizontal, QStringLiteral("stat-cluster-critical"));
    assets = findByKey(horizontal, QStringLiteral("stat-cluster-assets"));
    EXPECT_EQ(crit->geometry().left(), 0);
    EXPECT_EQ(crit->width(), 480);
    EXPECT_EQ(assets->geometry().left(), 488);
    EXPECT_EQ(assets->width(), 320);
    EXPECT_EQ(crit->height(), assets->height()); // one row of equal height
    EXPECT_EQ(crit->height(), horizontal->height());
    // The critical box carries the register: it sets the row's height.
    EXPECT_GT(horizontal->height(), 80);
    vo::test::snapshot(horizontal, QStringLiteral("stat_cluster_horizontal"));

    // Clearing the conditions drops the register and shortens the row.
    const int before = horizontal->heightForWidth(808);
    conditions = conditionsOf({});
    // Assigning the conditions changes just the fixture's source. The reload makes the cluster
    // read them again.
    reload();
    EXPECT_EQ(horizontal->content().critical.value, QStringLiteral("0"));
    EXPECT_LT(horizontal->heightForWidth(808), before);
}

} // namespace stat_cluster_test
} // namespace vo::overview

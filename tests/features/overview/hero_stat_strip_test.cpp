// The hero statistics strip on screen: its tap targets, what they say to
// assistive technology, how it follows the alarm conditions and the snapshot,
// and how each arrangement places the three statistics.

#include "app/design_system/theme/text_scale.h"
#include "app/features/overview/hero_stat_strip.h"
#include "tests/features/overview/stats_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QTest>

namespace vo::overview {
namespace {

using vo::test::findByKey;

// The fixture counts taps through the strip's three actions, builds strips already placed at a
// width, and finds their tap targets by key. Tests set the inherited conditions and snapshot
// before building a strip, or change them afterwards and call reload().
class HeroStatStripTest : public test::StatsWidgetTest {
protected:
    // One counter per action. GoogleTest makes a new fixture object for each test, so they start
    // at zero every time.
    int critical = 0;
    int breaches = 0;
    int health = 0;

    HeroStatStripActions actions()
    {
        // The initialisers are positional, so their order must match the fields of
        // HeroStatStripActions. The lambdas capture this, so a strip must not be tapped once its
        // fixture is gone.
        return {[this] { ++critical; }, [this] { ++breaches; }, [this] { ++health; }};
    }
    // Places the strip before returning it, so callers can read geometry at once. Tests that need
    // a second strip delete the first one themselves.
    HeroStatStrip *strip(HeroStatsArrangement arrangement, int width, HeroStatStripActions a)
    {
        auto *s = new HeroStatStrip(*container, arrangement, std::move(a));
        place(s, width);
        return s;
    }
    HeroStatStrip *strip(HeroStatsArrangement arrangement, int width)
    {
        return strip(arrangement, width, actions());
    }
    // The first test asserts that the lookup succeeded before using it. The other callers, boxOf
    // included, dereference the result directly and so need the key to exist.
    static QWidget *tap(QWidget *root, const char *key) { return findByKey(root, QString::fromLatin1(key)); }
    // geometry() is relative to the parent widget, which is why the tests can compare these boxes
    // with the strip's own left edge, width and height.
    static QRect boxOf(QWidget *root, const char *key) { return tap(root, key)->geometry(); }
};

TEST_F(HeroStatStripTest, EachStatisticIsATapTargetThatSpeaksItsFigures)
{
    // The first argument of breachRow marks a critical row; the second is the acknowledged state
    // of its alert, or nullopt when no alert joins it. Here two rows are critical, one joined and
    // one not, giving "1 alarm · 1 breach". The two nullopt rows, one of them only a warning, give
    // UNWATCHED 2.
    conditions = test::conditionsOf({test::breachRow(true, false), test::breachRow(true, std::nullopt),
                                     test::breachRow(false, std::nullopt)});
    snapshot = test::snapshotOf(12, 14, 14);
    HeroStatStrip *s = strip(HeroStatsArrangement::wideColumns, 504);
    EXPECT_EQ(s->accessibleName(), QStringLiteral("Plant status"));

    struct Case {
        const char *key;
        const char *spoken;
        const char *hint;
        int *counter;
    };
    // Each row ties a key to the counter that its tap must raise, so swapped actions fail here.
    const Case cases[] = {
        {"hero-stat-critical", "CRITICAL CONDITIONS: 2, 1 alarm \u00B7 1 breach", "Shows the critical alarms",
         &critical},
        {"hero-stat-unwatched", "UNWATCHED: 2, no alert rule",
         "Shows the readings outside their limits with no alert rule", &breaches},
        {"hero-stat-assets", "ASSETS ONLINE: 12 / 14, reporting fresh data", "Shows plant health details",
         &health},
    };
    for (const Case &c : cases) {
        QWidget *t = tap(s, c.key);
        ASSERT_TRUE(t) << c.key;
        EXPECT_EQ(t->accessibleName(), QString::fromUtf8(c.spoken));
        EXPECT_EQ(t->accessibleDescription(), QString::fromUtf8(c.hint));
        // Compared as a difference, so the check does not depend on how often earlier rows raised
        // the counter.
        const int before = *c.counter;
        QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
        EXPECT_EQ(*c.counter, before + 1) << c.key;
    }
    EXPECT_EQ(critical + breaches + health, 3); // each tap reached only its own action
}

TEST_F(HeroStatStripTest, AStatisticWithoutActionIsPlain)
{
    snapshot = test::snapshotOf(3, 3, 3);
    HeroStatStripActions a = actions();
    // Only this action is removed. The statistic must then lose its hint and its focus, and a
    // click on it must do nothing.
    a.onHealth = nullptr;
    HeroStatStrip *s = strip(HeroStatsArrangement::strip, 600, a);
    auto *assets = tap(s, "hero-stat-assets");
    EXPECT_TRUE(assets->accessibleDescription().isEmpty());
    EXPECT_EQ(assets->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(assets, Qt::LeftButton, {}, assets->rect().center());
    EXPECT_EQ(health, 0);
    // The counterpart: a statistic that kept its action can still take focus, so the missing focus
    // above belongs to the one statistic and not to the strip.
    EXPECT_NE(tap(s, "hero-stat-critical")->focusPolicy(), Qt::NoFocus);
}

TEST_F(HeroStatStripTest, FollowsTheConditionsAndTheSnapshot)
{
    HeroStatStrip *s = strip(HeroStatsArrangement::narrowColumns, 384);
    // The strip is built before a snapshot exists, so the figure is a dash and no detail is spoken
    // after it.
    EXPECT_EQ(tap(s, "hero-stat-assets")->accessibleName(), QStringLiteral("ASSETS ONLINE: \u2014"));

    // The same strip object must pick up the new values; it is not rebuilt between the checks.
    snapshot = test::snapshotOf(5, 6, 6);
    conditions = test::conditionsOf({test::breachRow(true, true)});
    reload();
    EXPECT_EQ(s->stats()[0].value, QStringLiteral("1"));
    EXPECT_EQ(s->stats()[0].color, colors().warningText); // acknowledged
    EXPECT_EQ(tap(s, "hero-stat-assets")->accessibleName(),
              QStringLiteral("ASSETS ONLINE: 5 / 6, reporting fresh data"));
    // Narrow columns draw no details; the spoken label still carries them.
    EXPECT_EQ(tap(s, "hero-stat-critical")->accessibleName(),
              QStringLiteral("CRITICAL CONDITIONS: 1, 1 alarm \u00B7 0 breaches"));

    // The added critical alert is unacknowledged, so the count goes from 1 to 2, and that single
    // alert moves the figure from the warning colour to the alarm colour although the row is still
    // acknowledged.
    conditions = test::conditionsOf({test::breachRow(true, true)}, {test::criticalAlert(false)});
    reload();
    EXPECT_EQ(s->stats()[0].color, colors().alarmText);
    EXPECT_EQ(s->stats()[0].value, QStringLiteral("2"));
}

TEST_F(HeroStatStripTest, ColumnsShareTheHerosPanel)
{
    conditions = test::conditionsOf({test::breachRow(true, false)});
    snapshot = test::snapshotOf(120, 140, 140);
    for (const auto arrangement : {HeroStatsArrangement::wideColumns, HeroStatsArrangement::narrowColumns}) {
        const bool wide = arrangement == HeroStatsArrangement::wideColumns;
        // Three equal columns of 168 or 128, the unit widths that heroColumnUnitWidth gives for a
        // unit of 4.
        const int panel = wide ? 504 : 384;
        HeroStatStrip *s = strip(arrangement, panel);
        const QRect a = boxOf(s, "hero-stat-critical");
        const QRect b = boxOf(s, "hero-stat-unwatched");
        const QRect c = boxOf(s, "hero-stat-assets");
        // Side by side, no gap, as high as the strip, filling the panel.
        EXPECT_EQ(a.left(), 0);
        // QRect::right() is left + width - 1, so the next column starts at right() + 1. The
        // tolerance of 1 absorbs the rounding of fractional column widths to whole pixels.
        EXPECT_NEAR(b.left(), a.right() + 1, 1);
        EXPECT_NEAR(c.left(), b.right() + 1, 1);
        EXPECT_NEAR(c.right() + 1, panel, 1);
        EXPECT_EQ(a.height(), s->height());
        EXPECT_EQ(b.height(), s->height());
        EXPECT_EQ(c.height(), s->height());
        EXPECT_FALSE(s->showsRows());
        const HeroColumnsFit &fit = s->columnsFit();
        EXPECT_NEAR(a.width(), fit.widths[0], 1);
        EXPECT_NEAR(b.width(), fit.widths[1], 1);
        // The wide lead figure (48) is taller than the narrow one (40).
        EXPECT_GT(s->height(), 60);
        vo::test::snapshot(s, wide ? QStringLiteral("hero_stats_wide") : QStringLiteral("hero_stats_narrow"));
        // Removed before the next round places another strip in the same container.
        delete s;
    }
}

TEST_F(HeroStatStripTest, LargeTextFallsBackToEqualColumnsWithGlyphsOnTheirOwnLine)
{
    snapshot = test::snapshotOf(12, 14, 14);
    HeroStatStrip *normal = strip(HeroStatsArrangement::wideColumns, 504);
    EXPECT_FALSE(normal->columnsFit().iconsOnOwnLine);
    // Unequal widths show that the fallback to equal columns was not taken at normal text size.
    EXPECT_NE(normal->columnsFit().widths[0], normal->columnsFit().widths[1]); // natural widths
    // Read before the delete, for the comparison with the scaled strip below.
    const int normalHeight = normal->height();
    delete normal;

    // Scaled text (as on the wall board) no longer fits the natural widths:
    // equal columns, and every glyph moves above its label.
    TextScale::provide(window.get(), 1.6);
    HeroStatStrip *scaled = strip(HeroStatsArrangement::wideColumns, 504);
    const HeroColumnsFit &fit = scaled->columnsFit();
    // A third of 504 each, whatever the texts would need.
    EXPECT_EQ(fit.widths, (std::array<double, 3>{168, 168, 168}));
    EXPECT_TRUE(fit.iconsOnOwnLine);
    EXPECT_GT(scaled->height(), normalHeight);
    for (const char *key : {"hero-stat-critical", "hero-stat-unwatched", "hero-stat-assets"})
        EXPECT_EQ(boxOf(scaled, key).width(), 168) << key;
    vo::test::snapshot(scaled, QStringLiteral("hero_stats_wide_scaled"));
}

TEST_F(HeroStatStripTest, StripTurnsIntoRowsWhenAThirdIsTooNarrow)
{
    conditions = test::conditionsOf({test::breachRow(true, false), test::breachRow(true, std::nullopt)});
    snapshot = test::snapshotOf(12, 14, 14);
    HeroStatStrip *s = strip(HeroStatsArrangement::strip, 720);
    EXPECT_FALSE(s->showsRows());
    const QRect a = boxOf(s, "hero-stat-critical");
    const QRect c = boxOf(s, "hero-stat-assets");
    EXPECT_EQ(a.top(), c.top());
    // 720 / 3 = 240.
    EXPECT_NEAR(a.width(), 240, 1);
    EXPECT_NEAR(c.width(), 240, 1);
    vo::test::snapshot(s, QStringLiteral("hero_stats_strip_columns"));

    // A third of 200 is about 66.7, too little for a column, so the same strip has to switch to
    // rows when resized. The height is asked for at the new width because rows stack and need more
    // of it.
    s->setGeometry(20, 20, 200, s->heightForWidth(200));
    settle();
    EXPECT_TRUE(s->showsRows());
    const double minTap = 44;
    // Holds the expected top of the next row: each round sets it to the pixel below the row just
    // checked.
    int y = 0;
    for (const char *key : {"hero-stat-critical", "hero-stat-unwatched", "hero-stat-assets"}) {
        const QRect r = boxOf(s, key);
        EXPECT_EQ(r.left(), 0) << key;
        EXPECT_EQ(r.width(), 200) << key;
        EXPECT_GE(r.height(), minTap) << key;
        EXPECT_NEAR(r.top(), y, 1) << key; // stacked in order
        y = r.bottom() + 1;
    }
    // After the loop y is the bottom of the last row, so the rows must fill the strip's whole
    // height.
    EXPECT_NEAR(y, s->height(), 1);
    vo::test::snapshot(s, QStringLiteral("hero_stats_strip_rows"));
}

TEST_F(HeroStatStripTest, HeroBuildsTheStripForItsArrangement)
{
    snapshot = test::snapshotOf(7, 9, 9);
    auto *hero = new KardelHero(window.get());
    hero->setState(KardelHeroState::fromCounts(0, 7, 0));
    std::vector<HeroStatsArrangement> built;
    // The builder records each arrangement it is asked for. It refers to the local vector, so it
    // may run only while this test body does.
    hero->setStatsBuilder([&](HeroStatsArrangement a) -> QWidget * {
        built.push_back(a);
        return new HeroStatStrip(*container, a, actions());
    });
    // One hero is resized through all three widths, so this also covers a change of arrangement on
    // a live hero.
    for (const int width : {1200, 900, 600}) {
        hero->setGeometry(0, 0, width, hero->heightForWidth(width));
        hero->show();
        window->show();
        settle();
        // Fetched again in each round, because the hero may have had a new panel built for the new
        // width.
        auto *stats = qobject_cast<HeroStatStrip *>(hero->statsPanel());
        ASSERT_TRUE(stats) << width;
        EXPECT_EQ(stats->arrangement(), heroStatsArrangementFor(width)) << width;
        // Only the latest request is compared; how many times the hero calls the builder is left
        // open.
        EXPECT_EQ(built.back(), stats->arrangement()) << width;
        EXPECT_GT(stats->height(), 0) << width;
        EXPECT_EQ(findByKey(stats, QStringLiteral("hero-stat-assets"))->accessibleName(),
                  QStringLiteral("ASSETS ONLINE: 7 / 9, reporting fresh data"));
        if (width == 1200)
            vo::test::snapshot(hero, QStringLiteral("hero_with_stats_1200"));
    }
}

} // namespace
} // namespace vo::overview

// The plant-health hero: states from counts, the health figure, what each
// state says and how its trace behaves, both layouts by width, the wake and
// the sweep under the motion budget.

#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/instruments/kardel_hero.h"
#include "app/design_system/theme/text_scale.h"

#include "tests/rendering/instruments/kardel_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QLabel>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using namespace vo;
using namespace vo::test;

// Checks the plant-health hero in two layers. The first tests need no widget: tables of states go
// through plain functions that turn counts into a state, and a state into a figure, texts and
// trace settings. The rest build heroes inside the window of the KardelTest fixture and drive them
// with state changes, clicks and a clock stepped by hand. Window, theme, clock and motion ledger
// are shared within a test, so heroes built in a loop are deleted before the next one, and show()
// has to follow hero() for a new one to appear. The last test writes images when a snapshot folder
// is set.
const VorantisColors &darkColors()
{
    // No copy is made, so the reference depends on the theme's own colors object staying alive.
    return *vorantisTheme(AppearanceMode::dark)->colors;
}

TEST(KardelHeroState, CountsGiveAStateAndAFigure)
{
    struct Case {
        const char *name;
        KardelHeroState state;
        int index; // the case's position in the variant
        // Empty when there is nothing to divide by, which is different from a figure of 0.0.
        std::optional<QString> percent;
    };
    // fromCounts takes alarms, healthy, warnings, then the label, so the healthy count sits in the
    // middle. The figure is healthy over the total, to one decimal: (0, 5, 2) gives 5 / 7 = 71.4,
    // and (3, 0, 0) gives 0.0. A total of zero gives no figure, even for a healthy state built by
    // hand. The stale state takes its time first, then its three counts.
    const std::vector<Case> cases = {
        {"nothing to judge", KardelHeroState::fromCounts(0, 0, 0, QStringLiteral("Pump")), 1, std::nullopt},
        {"alarms only", KardelHeroState::fromCounts(3, 0, 0), 4, QStringLiteral("0.0")},
        {"warnings", KardelHeroState::fromCounts(0, 5, 2), 5, QStringLiteral("71.4")},
        {"two healthy and a warning", KardelHeroState::fromCounts(0, 2, 1), 5, QStringLiteral("66.7")},
        {"all healthy", KardelHeroState::fromCounts(0, 12, 0), 6, QStringLiteral("100.0")},
        {"a healthy state built with no reading", KardelHeroHealthy{0}, 6, std::nullopt},
        {"offline before any data", KardelHeroOffline{}, 2, std::nullopt},
        {"offline with counts", KardelHeroOffline{3, 1, 0}, 2, QStringLiteral("75.0")},
        {"stale", KardelHeroStale{QString(), 1, 1, 1}, 3, QStringLiteral("33.3")},
        {"loading", KardelHeroLoading{}, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        // The number is the alternative's place in the variant: loading 0, no data 1, offline 2,
        // stale 3, alarm 4, warning 5, healthy 6. Reordering or inserting an alternative breaks
        // this table even if behaviour stays the same.
        EXPECT_EQ(int(c.state.value().index()), c.index) << c.name;
        // The bare number without a percent sign; the sign first appears in the resolved figure,
        // as "70.0%".
        EXPECT_EQ(KardelHero::percentFigure(c.state), c.percent) << c.name;
    }
    // One alarm is enough to outrank warnings: 2 alarms and 1 warning give the alarm state,
    // whatever the healthy count. The label argument is left out here, and the worst label then
    // comes back empty.
    const KardelHeroState alarm = KardelHeroState::fromCounts(2, 7, 1);
    // Stops the test here if another state was chosen, because the next line dereferences the
    // result.
    ASSERT_TRUE(alarm.as<KardelHeroAlarm>());
    EXPECT_EQ(alarm.as<KardelHeroAlarm>()->worstLabel, QString());
    EXPECT_EQ(debugText(KardelHeroLayout::signature), "KardelHeroLayout.signature");
    EXPECT_EQ(debugText(HeroStatsArrangement::narrowColumns), "HeroStatsArrangement.narrowColumns");
}

// Runs each state through the three text sources: the resolution (figure, signature verdict,
// spoken summary), the command-centre verdict and the trace caption. The two verdicts word the
// same state differently, so a change to one has to be checked against the other.
TEST(KardelHeroTexts, EachStateSaysWhatItIs)
{
    struct Case {
        const char *name;
        KardelHeroState state;
        QString figure;
        QString signature;
        QString command;
        std::optional<QString> caption;
        QString spoken;
    };
    // Stands in for the figure whenever a state has no counts to divide, so no percent sign
    // follows it.
    const QString dash = QStringLiteral("\u2014");
    // With 2 alarms, 7 healthy and 1 warning the figure is 7 / 10 = 70.0%. Singular and plural
    // depend on each count by itself: "1 alarm, 0 warnings". Markup in a label stays untouched in
    // these strings; escaping happens later, for the tool tip. Stale counts run healthy, warnings,
    // alarms, so 2, 0, 1 reads as 66.7% with 1 alarm.
    const std::vector<Case> cases = {
        {"healthy", KardelHeroState::fromCounts(0, 12, 0), "100.0%", "ALL SYSTEMS NORMAL",
         "ALL SYSTEMS NORMAL", std::nullopt, "Plant health 100.0 percent. 0 alarms, 0 warnings, 12 healthy."},
        {"alarm", KardelHeroState::fromCounts(2, 7, 1, QStringLiteral("L")), "70.0%",
         "2 CRITICAL \u2014 L \u00B7 1 WARNING", "2 critical \u00B7 1 warning \u2014 worst: L",
         QStringLiteral("TRACE PAUSED \u00B7 ALARM ACTIVE"),
         "Plant health 70.0 percent. 2 alarms, 1 warning, 7 healthy."},
        {"one alarm, no warning", KardelHeroState::fromCounts(1, 1, 0, QStringLiteral("Boiler <b>2</b>")),
         "50.0%", "1 CRITICAL \u2014 Boiler <b>2</b>", "1 critical \u2014 worst: Boiler <b>2</b>",
         QStringLiteral("TRACE PAUSED \u00B7 ALARM ACTIVE"),
         "Plant health 50.0 percent. 1 alarm, 0 warnings, 1 healthy."},
        {"warnings", KardelHeroState::fromCounts(0, 1, 3), "25.0%", "3 WARNINGS",
         "3 warnings \u00B7 nothing critical", std::nullopt,
         "Plant health 25.0 percent. 0 alarms, 3 warnings, 1 healthy."},
        {"stale without a time", KardelHeroStale{}, dash, "DATA FROM ", "Frozen", QStringLiteral("FROZEN"),
         "Plant health, stale data from . "},
        {"stale with a time", KardelHeroStale{QStringLiteral("9:05 AM"), 2, 0, 1}, "66.7%",
         "DATA FROM 9:05 AM", "Frozen \u2014 as of 9:05 AM", QStringLiteral("FROZEN \u00B7 AS OF 9:05 AM"),
         "Plant health, stale data from 9:05 AM. 1 alarm, 0 warnings, 2 healthy."},
        {"offline", KardelHeroOffline{}, dash, "OFFLINE", "Offline \u2014 showing the last data received",
         QStringLiteral("OFFLINE"), "Plant health unavailable. Offline."},
        {"loading", KardelHeroLoading{}, dash, "LOADING", "Loading", std::nullopt, "Loading plant health."},
        {"no data", KardelHeroNoData{}, dash, "NO DATA", "No threshold readings yet", std::nullopt,
         "No plant health data."},
    };
    for (const Case &c : cases) {
        const HeroResolution r = heroResolutionFor(c.state, darkColors());
        EXPECT_EQ(r.figure, c.figure) << c.name;
        EXPECT_EQ(r.verdict, c.signature) << c.name;
        EXPECT_EQ(commandVerdictText(c.state), c.command) << c.name;
        EXPECT_EQ(traceCaptionFor(c.state), c.caption) << c.name;
        EXPECT_EQ(r.spokenSummary, c.spoken) << c.name;
    }
}

// Pins the flags the widget acts on. The alarm mix is 1 for states that are not live, 0.6 for an
// alarm and 0 for warning and healthy. Glow and sweep go together and need a live state without
// alarms.
TEST(KardelHeroTexts, LiveStatesDriveTheTraceOthersDimOrFreezeIt)
{
    struct Case {
        const char *name;
        KardelHeroState state;
        bool tappable, live;
        double alarmMix, trackOpacity;
        bool frozen, glow, sweep;
    };
    // The frozen flag belongs to offline alone: a stale state has the caption "FROZEN" but leaves
    // the flag false. Healthy is live yet not tappable, so live and tappable cannot replace one
    // another.
    const std::vector<Case> cases = {
        {"loading", KardelHeroLoading{}, false, false, 1, 0.35, false, false, false},
        {"no data", KardelHeroNoData{}, false, false, 1, 0.35, false, false, false},
        {"offline", KardelHeroOffline{}, false, false, 1, 1, true, false, false},
        {"stale", KardelHeroStale{}, false, false, 1, 1, false, false, false},
        {"alarm", KardelHeroAlarm{1, 0, 1, {}}, true, true, 0.6, 1, false, false, false},
        {"warning", KardelHeroWarning{1, 1}, true, true, 0, 1, false, true, true},
        {"healthy", KardelHeroHealthy{1}, false, true, 0, 1, false, true, true},
    };
    for (const Case &c : cases) {
        const HeroResolution r = heroResolutionFor(c.state, darkColors());
        EXPECT_EQ(r.verdictTappable, c.tappable) << c.name;
        EXPECT_EQ(r.live, c.live) << c.name;
        // The state and its resolution each report whether they are live; both are held to the
        // same column so they cannot drift apart.
        EXPECT_EQ(c.state.isLive(), c.live) << c.name;
        EXPECT_DOUBLE_EQ(r.alarmMix, c.alarmMix) << c.name;
        EXPECT_DOUBLE_EQ(r.trackOpacity, c.trackOpacity) << c.name;
        EXPECT_EQ(r.frozen, c.frozen) << c.name;
        EXPECT_EQ(r.glowEligible, c.glow) << c.name;
        EXPECT_EQ(r.sweepEligible, c.sweep) << c.name;
    }
}

// --- the widget

class KardelHeroWidget : public KardelTest {
protected:
    // Has to be declared before the next member, which is computed from it: members are
    // initialised in order of declaration. A fixed UTC time keeps the window independent of the
    // day and zone of the run.
    const QDateTime to = QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC);
    const QDateTime from = to.addSecs(-3600);

    // Builds a hero owned by the fixture's window, with a one-hour window and samples at 5, 25, 30
    // and 45 minutes. The state goes in before the height is asked for, so the size belongs to
    // that state. The result is not shown yet.
    KardelHero *hero(KardelHeroState state, int width = 1200)
    {
        auto *h = new KardelHero(window.get());
        h->setWindow(from, to);
        auto samples = std::make_shared<std::vector<HealthSample>>();
        samples->push_back({from.addSecs(300), HealthSampleLevel::healthy});
        samples->push_back({from.addSecs(1500), HealthSampleLevel::warning});
        samples->push_back({from.addSecs(1800), HealthSampleLevel::healthy});
        samples->push_back({from.addSecs(2700), HealthSampleLevel::alarm});
        h->setSamples(samples);
        h->setState(std::move(state));
        h->resize(width, h->heightForWidth(width));
        return h;
    }
    // Stands in for the real statistics panel. Its text is the arrangement it was asked for, so a
    // test can read back what the hero passed to the builder, and the two minimum heights give
    // strip and columns different shapes.
    static QWidget *statsOf(HeroStatsArrangement arrangement)
    {
        auto *stats = new QLabel(debugText(arrangement));
        stats->setObjectName(QStringLiteral("test-stats"));
        stats->setMinimumHeight(arrangement == HeroStatsArrangement::strip ? 64 : 140);
        return stats;
    }
    int traceSubscriptions(KardelHero *h) { return h->traceView()->isSweeping() ? 1 : 0; }
};

// The widths sit at the edges of the layouts: 1099 still gives narrow columns and 1100 is the
// first width with wide ones. At 839 the strip takes the full width, while the columns have fixed
// widths of 384 and 504.
TEST_F(KardelHeroWidget, StatisticsFollowTheWidth)
{
    struct Case {
        int width;
        HeroStatsArrangement arrangement;
        int statsWidth;
    };
    for (const Case &c :
         {Case{839, HeroStatsArrangement::strip, 839}, Case{1099, HeroStatsArrangement::narrowColumns, 384},
          Case{1100, HeroStatsArrangement::wideColumns, 504}}) {
        KardelHero *h = hero(KardelHeroState::fromCounts(0, 12, 0), c.width);
        h->setStatsBuilder(statsOf);
        // hero() sized the widget before it had a builder, so the height is worked out again with
        // the panel in place.
        h->resize(c.width, h->heightForWidth(c.width));
        EXPECT_EQ(h->arrangement(), c.arrangement) << c.width;
        ASSERT_TRUE(h->statsPanel()) << c.width;
        // The cast holds because statsOf makes a QLabel; a builder returning another type would
        // need another check.
        EXPECT_EQ(static_cast<QLabel *>(h->statsPanel())->text(), debugText(c.arrangement));
        EXPECT_EQ(h->statsPanel()->width(), c.statsWidth) << c.width;
        delete h;
    }
    // Without a builder there is no panel at all.
    KardelHero *plain = hero(KardelHeroState::fromCounts(0, 12, 0), 1100);
    EXPECT_FALSE(plain->statsPanel());
    EXPECT_FALSE(findByKey(plain, QStringLiteral("test-stats")));
}

// Clicks the verdict in a tappable state, then again after the state turns healthy. The same
// control pointer is used throughout, so a state change must update the control and not replace
// it.
TEST_F(KardelHeroWidget, VerdictTapsOnlyForAlarmsAndWarnings)
{
    for (auto layout : {KardelHeroLayout::commandCenter, KardelHeroLayout::signature}) {
        int taps = 0;
        KardelHero *h = hero(KardelHeroState::fromCounts(0, 4, 3), 900);
        h->setLayout(layout);
        h->setOnVerdictTap([&taps] { ++taps; });
        show();
        auto *verdict = findByKey<SolvaneControl>(h, QStringLiteral("solvane-kardel-hero-verdict"));
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->accessibleName(), layout == KardelHeroLayout::signature
                                                 ? "3 WARNINGS"
                                                 : "3 warnings \u00B7 nothing critical");
        QTest::mouseClick(verdict, Qt::LeftButton, {}, QPoint(4, verdict->height() / 2));
        EXPECT_EQ(taps, 1);
        // With the 3 warnings gone the state is healthy, and the second click must leave the count
        // at 1.
        h->setState(KardelHeroState::fromCounts(0, 4, 0));
        EXPECT_FALSE(verdict->isActivatable());
        QTest::mouseClick(verdict, Qt::LeftButton, {}, QPoint(4, verdict->height() / 2));
        EXPECT_EQ(taps, 1);
        // The callback holds a reference to taps, so the hero goes before that variable leaves
        // scope.
        delete h;
    }
}

TEST_F(KardelHeroWidget, DetailsLinkOnlyWithAnActionAndStackedWhenTextIsLarge)
{
    KardelHero *h = hero(KardelHeroState::fromCounts(0, 12, 0), 1400);
    show();
    auto *link = findByKey(h, QStringLiteral("solvane-kardel-hero-details"));
    ASSERT_TRUE(link);
    // show() has shown the hero, so the link is hidden by its own rule: no action has been set.
    EXPECT_FALSE(link->isVisible());

    int opened = 0;
    h->setOnViewDetails([&opened] { ++opened; });
    // Setting the action is enough to reveal the link, with no new size or state in between.
    EXPECT_TRUE(link->isVisible());
    EXPECT_EQ(link->accessibleName(), "View health details");
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
    EXPECT_EQ(opened, 1);
    // Taken at normal text size, as the mark that the stacked position must lie below.
    const int besideTop = link->y();

    // Caption and link no longer fit side by side: the link moves under the caption.
    TextScale::provide(window.get(), 2.0);
    h->setOnViewDetails([&opened] { ++opened; });
    // Larger text needs a new height for the same width.
    h->resize(1400, h->heightForWidth(1400));
    EXPECT_GT(link->y(), besideTop);
    // Being lower is not enough: the link must also have moved to the left edge, where the caption
    // starts.
    EXPECT_LT(link->x(), 100);
}

// The clock is manual, so the fade moves only through step(). It starts at 0.6 as soon as live
// data arrives, is still under way after 150 ms and has ended by 350 ms, which leaves the exact
// duration and curve open.
TEST_F(KardelHeroWidget, WakesOnceWhenDataFirstArrives)
{
    KardelHero *h = hero(KardelHeroLoading{});
    show();
    // Waiting for data is not dimmed; the drop to 0.6 comes with the first live state.
    EXPECT_DOUBLE_EQ(h->contentOpacity(), 1);
    h->setState(KardelHeroState::fromCounts(0, 12, 0));
    EXPECT_NEAR(h->contentOpacity(), 0.6, 1e-9);
    step(150);
    EXPECT_GT(h->contentOpacity(), 0.6);
    EXPECT_LT(h->contentOpacity(), 1);
    step(200);
    EXPECT_DOUBLE_EQ(h->contentOpacity(), 1);

    // Later changes, even through a non-live state, do not fade again.
    h->setState(KardelHeroOffline{});
    h->setState(KardelHeroState::fromCounts(0, 3, 1));
    EXPECT_DOUBLE_EQ(h->contentOpacity(), 1);

    // A hero first built live never fades; with animations off nothing fades.
    KardelHero *live = hero(KardelHeroState::fromCounts(0, 2, 0));
    live->setState(KardelHeroState::fromCounts(0, 2, 1));
    EXPECT_DOUBLE_EQ(live->contentOpacity(), 1);
    // Changes the shared UI context, not just this hero; TearDown sets it back for the next test.
    UiContext::current().setAnimationsDisabled(true);
    KardelHero *still = hero(KardelHeroLoading{});
    still->setState(KardelHeroState::fromCounts(0, 2, 0));
    EXPECT_DOUBLE_EQ(still->contentOpacity(), 1);
}

// Separates holding a handle from being granted the budget. A trace that wants to sweep keeps its
// handle while stronger holders crowd it out, and resumes by itself when one lets go. A trace that
// does not want to sweep gives the handle back.
TEST_F(KardelHeroWidget, SweepRunsOnlyWhileGrantedAndWanted)
{
    KardelHero *h = hero(KardelHeroState::fromCounts(0, 12, 0));
    show();
    KardelTraceView *trace = h->traceView();
    EXPECT_TRUE(trace->holdsAmbientHandle());
    EXPECT_TRUE(trace->isSweeping());
    step(16);

    // Two stronger holders take the budget: no clock subscription, handle kept.
    const int subscribersBefore = clock().subscriberCount();
    // Both handles are kept in variables because letting go of one frees its place. With two of
    // them the sweep stops; with one it runs again. The one still held at the end is released
    // before TearDown destroys the window.
    auto a = ledger->acquire(AmbientPriority::alarmBreath);
    auto b = ledger->acquire(AmbientPriority::alarmBreath);
    EXPECT_FALSE(trace->isSweeping());
    // Exactly one subscriber fewer: the paused sweep must leave the clock, not merely ignore its
    // ticks.
    EXPECT_EQ(clock().subscriberCount(), subscribersBefore - 1);
    EXPECT_TRUE(trace->holdsAmbientHandle());
    a.reset();
    EXPECT_TRUE(trace->isSweeping());

    // Not wanted: an alarm state does not sweep, and gives the handle back.
    h->setState(KardelHeroState::fromCounts(1, 12, 0, QStringLiteral("Pump")));
    EXPECT_FALSE(trace->isSweeping());
    EXPECT_FALSE(trace->holdsAmbientHandle());
    // One warning among 12 healthy still allows the sweep, so the handle is taken again without a
    // rebuild.
    h->setState(KardelHeroState::fromCounts(0, 12, 1));
    EXPECT_TRUE(trace->holdsAmbientHandle());

    // Hidden or with animations off: nothing held, nothing ticks.
    h->hide();
    EXPECT_FALSE(trace->holdsAmbientHandle());
    EXPECT_FALSE(trace->isSweeping());
    h->show();
    EXPECT_TRUE(trace->holdsAmbientHandle());
    // The switch must reach a trace that is already visible, at once and with no new state.
    UiContext::current().setAnimationsDisabled(true);
    EXPECT_FALSE(trace->holdsAmbientHandle());
    EXPECT_FALSE(trace->isSweeping());
}

// The healthy state would sweep in the dark theme and animations are on, so the appearance alone
// accounts for the missing sweep, handle and glow. The theme is set before the hero is built.
TEST_F(KardelHeroWidget, SweepOnlyInTheDarkAppearance)
{
    for (auto mode : {AppearanceMode::light, AppearanceMode::highContrast}) {
        setTheme(window.get(), vorantisTheme(mode));
        KardelHero *h = hero(KardelHeroState::fromCounts(0, 12, 0));
        show();
        EXPECT_FALSE(h->traceView()->isSweeping());
        EXPECT_FALSE(h->traceView()->holdsAmbientHandle());
        EXPECT_FALSE(h->traceView()->trace().glow);
        // Of the two appearances tried, light has the paper grid and high contrast does not; high
        // contrast has the thicker line instead, 3 against 2.5.
        EXPECT_EQ(h->traceView()->trace().paperGrid.has_value(), mode == AppearanceMode::light);
        EXPECT_DOUBLE_EQ(h->traceView()->trace().strokeWidth, mode == AppearanceMode::highContrast ? 3 : 2.5);
        delete h;
    }
}

// A sweep frame may repaint the widget but must reuse the drawn trace. The count is taken after a
// first render, which may have to draw it, and must not move over five frames of 100 ms.
TEST_F(KardelHeroWidget, SweepFramesDoNotRedrawTheMainTrace)
{
    KardelHero *h = hero(KardelHeroState::fromCounts(0, 12, 0));
    show();
    QImage target(h->size(), QImage::Format_ARGB32_Premultiplied);
    h->render(&target);
    const int renders = h->traceView()->mainRenderCount();
    for (int i = 0; i < 5; ++i) {
        step(100);
        h->render(&target);
    }
    EXPECT_EQ(h->traceView()->mainRenderCount(), renders);
}

// The name must follow the state, so it is read once after building and again after a change to
// offline.
TEST_F(KardelHeroWidget, SpokenSummaryIsTheAccessibleName)
{
    KardelHero *h = hero(KardelHeroState::fromCounts(0, 12, 0));
    EXPECT_EQ(h->accessibleName(), "Plant health 100.0 percent. 0 alarms, 0 warnings, 12 healthy.");
    h->setState(KardelHeroOffline{});
    EXPECT_EQ(h->accessibleName(), "Plant health unavailable. Offline.");
}

// Qt shows a tool tip as rich text when it looks like markup, so a label such as "<b>vent</b>" has
// to be escaped there or its tags would be lost. The accessible name is plain text and keeps the
// label as written; escaping it too would make a screen reader speak the entities.
TEST_F(KardelHeroWidget, VerdictToolTipShowsAConditionsLabelAsPlainText)
{
    KardelHero *h =
        hero(KardelHeroState::fromCounts(1, 3, 0, QStringLiteral("<img src=x>Tank & <b>vent</b>")));
    auto *verdict = findByKey(h, QStringLiteral("solvane-kardel-hero-verdict"));
    ASSERT_TRUE(verdict);
    const QString tip = verdict->toolTip();
    EXPECT_FALSE(tip.contains("<img")) << tip.toStdString();
    EXPECT_FALSE(tip.contains("<b>")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("&lt;img src=x&gt;Tank &amp; &lt;b&gt;vent&lt;/b&gt;")) << tip.toStdString();
    EXPECT_EQ(verdict->accessibleName(), "1 critical \u2014 worst: <img src=x>Tank & <b>vent</b>");
}

// The widget over the appearance's screen background, with a margin.
void snapshotOnGround(QWidget *w, const QString &name)
{
    constexpr int margin = 16;
    // Two image pixels per logical pixel, margin included: a hero 839 wide gives (839 + 32) * 2 =
    // 1742 pixels.
    QImage image((w->size() + QSize(2 * margin, 2 * margin)) * 2, QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so that the offset and the widget are still measured in logical pixels.
    image.setDevicePixelRatio(2);
    image.fill(voColors(w).background);
    // DrawChildren without the window background flag, so the ground filled in above shows through
    // behind the hero.
    w->render(&image, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    saveSnapshot(image, name);
}

// Sheets for people to look at: both layouts at the widths that change them,
// in each appearance and state.
TEST_F(KardelHeroWidget, Snapshots)
{
    if (snapshotDir().isEmpty())
        GTEST_SKIP() << "VO_SNAPSHOT_DIR not set";
    // A still image must not depend on where a fade or sweep happens to be.
    UiContext::current().setAnimationsDisabled(true);
    // Six states in three appearances, with three command-centre and three signature images each,
    // make 108 files.
    const std::vector<std::pair<const char *, KardelHeroState>> states = {
        {"healthy", KardelHeroState::fromCounts(0, 12, 0)},
        {"alarm", KardelHeroState::fromCounts(2, 7, 1, QStringLiteral("Boiler 2 drum level low"))},
        {"warning", KardelHeroState::fromCounts(0, 9, 3)},
        {"stale", KardelHeroStale{QStringLiteral("9:05 AM"), 8, 1, 0}},
        {"offline", KardelHeroOffline{}},
        {"loading", KardelHeroLoading{}},
    };
    for (auto [modeName, mode] :
         {std::pair{"dark", AppearanceMode::dark}, std::pair{"light", AppearanceMode::light},
          std::pair{"hc", AppearanceMode::highContrast}}) {
        setTheme(window.get(), vorantisTheme(mode));
        for (const auto &[stateName, state] : states) {
            for (int width : {839, 1099, 1100}) {
                // hero() takes the state by value, so the list entry can be used again for the
                // next width.
                KardelHero *h = hero(state, width);
                h->setStatsBuilder(statsOf);
                h->setOnViewDetails([] {});
                h->resize(width, h->heightForWidth(width));
                // The name carries appearance, state and width, such as
                // kardel-hero-dark-healthy-839, so no two images overwrite each other.
                snapshotOnGround(h,
                                 QStringLiteral("kardel-hero-%1-%2-%3").arg(modeName, stateName).arg(width));
                delete h;
            }
            for (auto [sigName, width, wall] :
                 {std::tuple{"compact", 520, false}, std::tuple{"wide", 1000, false},
                  std::tuple{"wall", 1400, true}}) {
                KardelHero *h = hero(state, width);
                h->setLayout(KardelHeroLayout::signature);
                h->setWallMount(wall);
                // Layout and wall mount are set after hero() has sized the widget, so the height
                // is asked for again.
                h->resize(width, h->heightForWidth(width));
                snapshotOnGround(
                    h, QStringLiteral("kardel-signature-%1-%2-%3").arg(modeName, stateName, sigName));
                delete h;
            }
        }
    }
}

} // namespace

// The freshness line: its labels, the tight form when room is short, the age
// refresh on a fake clock, and the connection mark with its breathing under
// the motion budget.

#include "app/design_system/components/instruments/connection_indicator.h"
#include "app/design_system/components/instruments/freshness_cluster.h"
#include "app/design_system/formats/solvane_formats.h"

#include "tests/rendering/instruments/kardel_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace vo;
using namespace vo::test;
using CS = ConnectionStatus;
using namespace std::chrono_literals;

// Stamps in these tests are written as offsets from this moment, so the expected ages can be
// worked out by hand.
const QDateTime kNow(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);

TEST(FreshnessLabels, ByStatusAndUpdateTime)
{
    // An empty tight means that the status has no shorter form, so its full label is used whatever
    // the room.
    struct Case {
        CS status;
        std::optional<QDateTime> lastUpdated;
        QString full;
        std::optional<QString> tight;
    };
    // Ages are cut down to whole units: 90 seconds read as 1m, not 2m.
    const QDateTime before = kNow.addSecs(-90);
    // Formatted by the same function that the app uses, so the expected text does not depend on
    // how clock times are written.
    const QString clock = SolvaneFormats::clockTime(before);
    // The tight form keeps what matters most for the status: the age for live data, the word
    // itself for delayed and cached data. Offline is given a time here as well, yet its label
    // leaves it out.
    const std::vector<Case> cases = {
        {CS::live, before, "Live \u00B7 1m ago", QStringLiteral("1m ago")},
        {CS::live, std::nullopt, "Live", std::nullopt},
        // Reads fail: the view's age is told, as the live one's is.
        {CS::delayed, before, "Delayed \u00B7 1m ago", QStringLiteral("Delayed")},
        {CS::delayed, std::nullopt, "Delayed", std::nullopt},
        {CS::stale, before, "Cached \u00B7 " + clock, QStringLiteral("Cached")},
        {CS::stale, std::nullopt, "Cached", std::nullopt},
        {CS::offline, before, "Offline", std::nullopt},
        {CS::loading, std::nullopt, "Loading\u2026", std::nullopt},
    };
    for (const Case &c : cases) {
        const FreshnessLabels l = freshnessLabelsFor(c.status, c.lastUpdated, kNow);
        EXPECT_EQ(l.full, c.full);
        EXPECT_EQ(l.tight, c.tight) << c.full.toStdString();
    }
    // An update stamped in the future reads as just now.
    EXPECT_EQ(freshnessLabelsFor(CS::live, kNow.addSecs(30), kNow).full, "Live \u00B7 0s ago");
}

TEST(FreshnessLabels, FullFormWhileItFitsThenTheTightOne)
{
    // The arguments are the width the full label needs, whether a tight form exists, and the room
    // there is. An exact fit of 80 in 80 still counts as fitting, half a pixel less does not, and
    // without a tight form the full one stays even in a room of 10.
    EXPECT_EQ(freshnessLabelFormFor(80, true, 80), FreshnessLabelForm::full);
    EXPECT_EQ(freshnessLabelFormFor(80, true, 79.5), FreshnessLabelForm::tight);
    EXPECT_EQ(freshnessLabelFormFor(80, false, 10), FreshnessLabelForm::full);
}

class FreshnessClusterTest : public KardelTest {
protected:
    // One clock drives both the refresh timer and the time that ages are counted from, so
    // advancing it moves the two together.
    FakeClock fake{kNow};

    // Timers and time source are set before the status, so that the first label and the first
    // refresh already run on the fake clock. The size is taken last, because the hint depends on
    // the label that the status gives.
    FreshnessCluster *cluster(CS status, std::optional<QDateTime> lastUpdated)
    {
        auto *c = new FreshnessCluster(window.get());
        c->setTimers(&fake);
        c->setNow([this] { return fake.now(); });
        c->setStatus(status, std::move(lastUpdated));
        c->resize(c->sizeHint());
        return c;
    }
};

TEST_F(FreshnessClusterTest, ShowsTheTightFormWhenNarrowButAlwaysSpeaksTheFullOne)
{
    FreshnessCluster *c = cluster(CS::live, kNow.addSecs(-90));
    show();
    EXPECT_EQ(c->shownLabel(), "Live \u00B7 1m ago");
    EXPECT_EQ(c->minimumSizeHint().width() < c->sizeHint().width(), true);
    // At its minimum the cluster has room for the tight form but not for the full one, as the
    // width check above established.
    c->resize(c->minimumSizeHint());
    EXPECT_EQ(c->shownLabel(), "1m ago");
    // Narrower than the tight form needs: there is no third form to fall back on, so the chosen
    // label stays the same.
    c->resize(c->minimumSizeHint().width() - 20, c->height());
    EXPECT_EQ(c->shownLabel(), "1m ago") << "cut with an ellipsis when painted";
    EXPECT_EQ(c->accessibleName(), "Data status: Live \u00B7 1m ago");
    snapshot(c, QStringLiteral("freshness-live-narrow"));

    // The new label has a minimum width of its own, so the cluster is resized again before the
    // tight form is expected.
    c->setStatus(CS::stale, kNow.addSecs(-90));
    c->resize(c->minimumSizeHint());
    EXPECT_EQ(c->shownLabel(), "Cached");
    // Just the start is compared, which leaves the wording of the clock time to the formatter.
    EXPECT_TRUE(c->accessibleName().startsWith("Data status: Cached \u00B7 "));
}

TEST_F(FreshnessClusterTest, RefreshesTheAgeEveryTenSecondsOnlyWhileLiveOrDelayedWithATime)
{
    FreshnessCluster *c = cluster(CS::live, kNow.addSecs(-50));
    show();
    EXPECT_TRUE(c->isTicking());
    EXPECT_EQ(c->labels().full, "Live \u00B7 50s ago");
    // The refresh is due after exactly these ten seconds. The age goes from 50 to 60 seconds,
    // which is where the label changes from seconds to minutes.
    fake.advance(10s);
    EXPECT_EQ(c->accessibleName(), "Data status: Live \u00B7 1m ago");

    // Without a time there is no age to refresh. The timer must be gone from the clock, not merely
    // ignored when it fires, hence the count of pending timers.
    c->setStatus(CS::live, std::nullopt);
    EXPECT_FALSE(c->isTicking());
    EXPECT_EQ(fake.pendingTimers(), 0);
    // A time alone is not enough: the offline label shows no age, so nothing has to tick.
    c->setStatus(CS::offline, kNow);
    EXPECT_FALSE(c->isTicking());
    c->setStatus(CS::live, kNow);
    EXPECT_TRUE(c->isTicking());
    // Delayed data goes on ageing on screen.
    c->setStatus(CS::delayed, kNow.addSecs(-110));
    EXPECT_TRUE(c->isTicking());
    // The clock already stands 10 seconds past kNow, so the stamp 110 seconds before kNow is 120
    // seconds old when it is set and 130 after this step: 2m.
    fake.advance(10s);
    EXPECT_EQ(c->accessibleName(), "Data status: Delayed \u00B7 2m ago");
    // With animations off too: no delivery will move a delayed view's age.
    UiContext::current().setAnimationsDisabled(true);
    EXPECT_TRUE(c->isTicking());
    // 50 seconds more bring the age to 180 seconds, the first moment that reads as 3m.
    fake.advance(50s);
    EXPECT_EQ(c->accessibleName(), "Data status: Delayed \u00B7 3m ago");
    // A live one waits for its next delivery.
    c->setStatus(CS::live, kNow);
    EXPECT_FALSE(c->isTicking());
    EXPECT_EQ(fake.pendingTimers(), 0);
}

// What a paint shows is what was laid out: without ticks (animations off) a
// paint later on, for whatever reason, shows the age of the last refresh in
// the room it was given, not a longer age squeezed into its tight form.
TEST_F(FreshnessClusterTest, APaintBetweenRefreshesShowsTheLaidOutLabel)
{
    // Switched off before the cluster is created, so that a live cluster starts without a refresh
    // timer. The assertion below stops the test if one runs, since a tick would renew the label
    // and make the later checks meaningless.
    UiContext::current().setAnimationsDisabled(true);
    FreshnessCluster *c = cluster(CS::live, kNow.addSecs(-5));
    show();
    ASSERT_FALSE(c->isTicking());
    // The data is now 15 seconds old by the clock, while the label was laid out at 5 seconds.
    fake.advance(10s);
    c->repaint();
    EXPECT_EQ(c->shownLabel(), "Live \u00B7 5s ago");
    EXPECT_EQ(c->sizeHint().width(), c->width());
    // The next change reads the clock again and asks for the room it needs.
    c->setStatus(CS::live, kNow.addSecs(-5));
    // The same status and stamp as before, and still the age is worked out anew: 5 seconds before
    // kNow plus the 10 the clock has moved make 15.
    EXPECT_EQ(c->labels().full, "Live \u00B7 15s ago");
    // "15s" is a digit longer than "5s", so the hint outgrows the width that the cluster was
    // given. The cluster asks for room but does not resize itself.
    EXPECT_GT(c->sizeHint().width(), c->width());
}

TEST_F(FreshnessClusterTest, TheBreathingDotRepaintsItselfAtVisibleStepsAndNotTheLabel)
{
    FreshnessCluster *c = cluster(CS::live, kNow);
    show();
    ConnectionIndicator *dot = c->indicator();
    ASSERT_TRUE(dot->isBreathing());
    // Counts paint events separately for the dot and for the cluster. It returns false so that the
    // events go on to the widgets and the painting really happens.
    struct Paints : QObject {
        int dot = 0;
        int cluster = 0;
        QObject *dotWidget = nullptr;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++(o == dotWidget ? dot : cluster);
            return false;
        }
    } paints;
    // The filter has to know the dot before it sees a paint, or the dot's paints would be counted
    // as the cluster's.
    paints.dotWidget = dot;
    dot->installEventFilter(&paints);
    c->installEventFilter(&paints);
    // The picture from before the breath, kept to compare the label with afterwards.
    QImage shown = c->grab().toImage();
    const int frames = 200; // over three seconds at 60 frames a second
    double lowest = 1;
    // Events are processed after each 16 ms step, so that a repaint asked for in one frame is
    // carried out before the next. Without that, the requests of many frames would merge into one
    // paint and the count would say nothing.
    for (int i = 0; i < frames; ++i) {
        step(16);
        lowest = std::min(lowest, dot->markOpacity());
        QApplication::processEvents();
    }
    // Checked first, because a dot that never moved would also keep the number of paints low.
    EXPECT_LT(lowest, 0.85) << "the breath went its way";
    EXPECT_GT(paints.dot, 10);
    EXPECT_LT(paints.dot, frames / 2) << "a frame only for a step that shows";
    // The cluster under the dot repaints with it, but its label stays as painted.
    EXPECT_EQ(paints.cluster, paints.dot);
    dot->removeEventFilter(&paints);
    c->removeEventFilter(&paints);
    // Everything to the right of the dot, less a 2 px gap, so that pixels changed by the breath
    // stay out of the comparison. With a dot 8 px wide the area would begin at x = 10.
    const QRect label(int(std::ceil(dot->width() + 2)), 0, c->width() - dot->width() - 2, c->height());
    EXPECT_EQ(c->grab().toImage().copy(label), shown.copy(label));
}

TEST_F(FreshnessClusterTest, LiveDotBreathesUnderTheBudgetAndStopsWhenNotLive)
{
    FreshnessCluster *c = cluster(CS::live, kNow);
    show();
    ConnectionIndicator *dot = c->indicator();
    EXPECT_TRUE(dot->holdsAmbientHandle());
    EXPECT_TRUE(dot->isBreathing());
    // A point inside the breath: the opacity moves between 0.8 and 1, with a tiny allowance at the
    // lower end for rounding.
    step(1000);
    EXPECT_GT(dot->markOpacity(), 0.8 - 1e-9);
    EXPECT_LT(dot->markOpacity(), 1.0);

    // The budget goes to two stronger loops: still, at full opacity, handle kept.
    auto a = ledger->acquire(AmbientPriority::alarmBreath);
    // The slots stay taken for as long as a and b hold their handles. Resetting b frees one, and
    // the dot resumes by itself because it kept its own handle while it was still.
    auto b = ledger->acquire(AmbientPriority::heroSweep);
    EXPECT_FALSE(dot->isBreathing());
    EXPECT_DOUBLE_EQ(dot->markOpacity(), 1);
    EXPECT_TRUE(dot->holdsAmbientHandle());
    b.reset();
    EXPECT_TRUE(dot->isBreathing());

    // Leaving the live status gives the handle back, unlike losing the budget, where it is kept
    // for a later turn.
    c->setStatus(CS::offline, kNow);
    EXPECT_FALSE(dot->holdsAmbientHandle());
    EXPECT_FALSE(dot->isBreathing());
    EXPECT_EQ(dot->accessibleName(), "Connection offline");

    c->setStatus(CS::live, kNow);
    EXPECT_TRUE(dot->holdsAmbientHandle());
    // The switch takes effect on a running dot at once, with no new status needed.
    UiContext::current().setAnimationsDisabled(true);
    EXPECT_FALSE(dot->holdsAmbientHandle());
    EXPECT_FALSE(dot->isBreathing());
}

TEST_F(FreshnessClusterTest, MarkPerStatus)
{
    // The colours are used by reference below, so the theme is held in a variable for the whole
    // test.
    const ThemePtr theme = vorantisTheme(AppearanceMode::dark);
    const auto &c = *theme->colors;
    struct Case {
        CS status;
        QString label;
        QPointF probe; // a point of the 8 px mark
        QColor color;
    };
    // Most marks cover their centre and are probed there. The loading ring is hollow, so its point
    // lies on the left rim, 0.6 px in.
    const std::vector<Case> cases = {
        {CS::live, "Connection live", {4, 4}, c.ok},
        {CS::delayed, "Connection delayed", {4, 4}, c.warning},
        {CS::offline, "Connection offline", {4, 4}, c.alarm},
        {CS::stale, "Connection stale", {4, 4}, c.inactive},
        {CS::loading, "Loading data", {0.6, 4}, c.textTertiary},
    };
    for (const Case &k : cases) {
        // 32 by 32 pixels at a ratio of 4 give an 8 by 8 drawing area. The probes can use the
        // mark's own coordinates, and thin strokes still cover several pixels.
        QImage image(QSize(8, 8) * 4, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(4);
        // A new QImage holds undefined pixels. The checks for an alpha of 0 below depend on this
        // clean start.
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintConnectionMark(p, {theme, k.status, 1});
        p.end();
        EXPECT_TRUE(colorNear(pixelAt(image, k.probe), k.color, 30)) << k.label.toStdString();
        EXPECT_EQ(connectionLabelFor(k.status), k.label);
        if (k.status == CS::loading) {
            EXPECT_EQ(pixelAt(image, QPointF(4, 4)).alpha(), 0) << "a hollow ring";
        }
        if (k.status == CS::stale) {
            EXPECT_EQ(pixelAt(image, QPointF(4, 1)).alpha(), 0) << "a flat line";
        }
    }
}

TEST_F(FreshnessClusterTest, Snapshots)
{
    if (snapshotDir().isEmpty())
        GTEST_SKIP() << "VO_SNAPSHOT_DIR not set";
    // Keeps the live dot from being caught at some point of its breath.
    UiContext::current().setAnimationsDisabled(true);
    for (auto [modeName, mode] :
         {std::pair{"dark", AppearanceMode::dark}, std::pair{"light", AppearanceMode::light},
          std::pair{"hc", AppearanceMode::highContrast}}) {
        setTheme(window.get(), vorantisTheme(mode));
        // Built after the theme is set on the window, and filled itself so that the labels have a
        // ground in the picture.
        auto *sheet = new QWidget(window.get());
        sheet->setAutoFillBackground(true);
        int y = 8;
        for (auto [status, last] :
             {std::pair{CS::live, std::optional(kNow.addSecs(-90))},
              std::pair{CS::live, std::optional<QDateTime>()}, std::pair{CS::delayed, std::optional(kNow)},
              std::pair{CS::stale, std::optional(kNow.addSecs(-600))},
              std::pair{CS::offline, std::optional<QDateTime>()},
              std::pair{CS::loading, std::optional<QDateTime>()}}) {
            // The helper makes the cluster a child of the window, and setParent moves it to the
            // sheet. It needs no show() of its own, as the sheet is shown after all its clusters
            // are in.
            FreshnessCluster *c = cluster(status, last);
            c->setParent(sheet);
            c->move(8, y);
            c->resize(c->sizeHint());
            y += c->height() + 8;
        }
        sheet->resize(200, y);
        sheet->show();
        snapshot(sheet, QStringLiteral("freshness-%1").arg(modeName));
        // Takes its clusters with it, so the sheets of earlier appearances do not pile up in the
        // window.
        delete sheet;
    }
}

} // namespace

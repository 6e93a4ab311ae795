// The breach inspector on its sheet, over providers the test drives: the
// back-inside line, a panel that stops reporting, the history for few and
// many samples, the ribbon's limit label, the sheet's drag range, and the
// open-panel button without a target.

#include "app/design_system/components/alarm_cards/breach_sparkline.h"
#include "app/design_system/components/overlays/overlay_stack.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/components/instruments/threshold_ribbon.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/overview/breach_inspector.h"
#include "lib/async/microtask.h"
#include "app/design_system/theme/theme_access.h"
#include "tests/features/overview/breach_band_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/snapshot.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

using test::BreachPanel;
using test::Pressure;

// Opens the real inspector sheet in the fixture's window and reads the result back from the
// widgets by object name. A test publishes readings with setPlant, calls open, then publishes
// again to act as a live update and checks what the page shows now. Time comes from the fixture's
// now, and animations move on only as the test steps them, so both must be advanced before the
// checks that depend on them. Later tests drive the sheet's handle and count the page's rebuilds.
class InspectorWidget : public test::BreachBandTest {
protected:
    // Set when the coroutine started by open gets past its co_await, which is when the sheet has
    // finished closing.
    bool closed = false;

    // Shows the sheet for one panel and returns its inspector, or null when none is found, so
    // callers assert on the result before using it.
    BreachInspector *open(qint64 panelId)
    {
        window->show();
        // The lambda captures nothing and takes what it needs as parameters. Those are copied into
        // the coroutine's frame, while captures would live in this local lambda object and be gone
        // once open returns, long before the sheet closes.
        auto run = [](InspectorWidget *self, QWidget *anchor, reactive::Container *c, qint64 id,
                      std::function<void(const QString &)> go) -> QCoro::Task<> {
            co_await showBreachInspector(anchor, *c, id, std::move(go));
            self->closed = true;
        };
        async::spawn(run(this, window.get(), container.get(), panelId, go()), QStringLiteral("test"));
        settle();
        // Twenty steps of 20 ms give the opening animation 400 ms to finish, so tests start from a
        // sheet at rest.
        for (int i = 0; i < 20; ++i)
            step(20);
        settle();
        return window->findChild<BreachInspector *>();
    }
    QString textOf(const QString &key) const
    {
        QWidget *w = window->findChild<QWidget *>(key);
        return w ? w->accessibleName() : QStringLiteral("<none>");
    }
    bool has(const QString &key) const { return window->findChild<QWidget *>(key) != nullptr; }
    // Gives -1 for a missing line and 1.0 for a line without an opacity effect, since such a
    // widget is painted opaque.
    double lineOpacity() const
    {
        QWidget *line = window->findChild<QWidget *>(QStringLiteral("breach-inspector-back-inside"));
        if (!line)
            return -1;
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(line->graphicsEffect());
        return fade ? fade->opacity() : 1.0;
    }
};

TEST_F(InspectorWidget, ReadingBlockHistoryAndRibbonOfABreach)
{
    // The last 200 samples are 150 nines and 50 twelves, so the mean is (1350 + 600) / 200 = 9.75,
    // shown as 9.8. Over the whole list it would be 3300 / 350, about 9.4.
    std::vector<double> samples;
    for (int i = 0; i < 350; ++i)
        samples.push_back(i < 300 ? 9.0 : 12.0);
    // The angle brackets would vanish if the title were taken as rich text.
    setPlant({{4, QStringLiteral("Boiler 2 <drum>"), Pressure{12.0, samples}}});
    BreachInspector *inspector = open(4);
    ASSERT_TRUE(inspector);
    EXPECT_EQ(textOf("breach-inspector-title"), QStringLiteral("Boiler 2 <drum>")); // plain text
    EXPECT_EQ(textOf("breach-inspector-glyph"), QStringLiteral("critical threshold breach"));
    EXPECT_EQ(textOf("breach-inspector-value"), QStringLiteral("12.0 bar"));
    EXPECT_EQ(textOf("breach-inspector-limit"), QStringLiteral("▲ limit 10.0 bar"));
    EXPECT_EQ(textOf("breach-inspector-distance"), QStringLiteral("2.0 bar above the red limit"));
    EXPECT_EQ(textOf("breach-inspector-sample-count"), QStringLiteral("LAST 200 SAMPLES"));
    EXPECT_EQ(textOf("breach-inspector-stat-min"), QStringLiteral("MIN 9.0 bar")); // the last 200 only
    EXPECT_EQ(textOf("breach-inspector-stat-max"), QStringLiteral("MAX 12.0 bar"));
    EXPECT_EQ(textOf("breach-inspector-stat-mean"), QStringLiteral("MEAN 9.8 bar"));
    auto *spark = window->findChild<BreachSparkline *>(QStringLiteral("breach-inspector-sparkline"));
    ASSERT_TRUE(spark);
    EXPECT_EQ(spark->props().values.size(), 200u);
    // The breach starts at sample 300 of the full list. The sparkline's index counts within its
    // own 200 values, so 300 - 150 = 150.
    EXPECT_EQ(spark->props().breachIndex, 150);
    EXPECT_FALSE(has("breach-inspector-back-inside"));

    auto *ribbon = window->findChild<ThresholdRibbon *>(QStringLiteral("breach-inspector-ribbon"));
    ASSERT_TRUE(ribbon);
    const ThresholdRibbonProps &props = ribbon->props();
    ASSERT_EQ(props.bands.size(), 3u); // sorted: base, amber from 8, red from 10
    // The outer bands are open-ended: the lowest starts at minus infinity and the highest ends at
    // plus infinity, so drawing code can't treat their bounds as finite numbers.
    EXPECT_TRUE(std::isinf(props.bands[0].from) && props.bands[0].from < 0);
    EXPECT_EQ(props.bands[1].from, 8);
    EXPECT_EQ(props.bands[2].from, 10);
    EXPECT_TRUE(std::isinf(props.bands[2].to) && props.bands[2].to > 0);
    ASSERT_EQ(props.labels.size(), 2u);
    EXPECT_FALSE(props.labels[0].color);                             // 8: not the crossed limit
    EXPECT_EQ(props.labels[1].color, voColors(inspector).alarmText); // 10: the crossed limit
    EXPECT_EQ(props.semanticLabel, QStringLiteral("Threshold bands: 12.0 bar, 2.0 bar above the red limit"));
    window->resize(420, 900);
    settle();
    vo::test::snapshot(window.get(), QStringLiteral("breach_inspector_critical"));
}

TEST_F(InspectorWidget, BackInsideLineAppearsWhenTheReadingReturnsAndGoesOnANewBreach)
{
    setPlant({{4, QStringLiteral("Pump 4"), Pressure{8.5}}});
    ASSERT_TRUE(open(4));
    EXPECT_FALSE(has("breach-inspector-back-inside"));

    // The clock moves before the update, because the first healthy build stamps the line with the
    // time it finds then.
    now = now.addSecs(120);
    setPlant({{4, QStringLiteral("Pump 4"), Pressure{7.0}}});
    const QString expected = QStringLiteral("Back inside limits · ") + SolvaneFormats::clockTime(now);
    EXPECT_EQ(textOf("breach-inspector-back-inside-text"), expected);
    EXPECT_FALSE(has("breach-inspector-limit")); // no longer breached
    EXPECT_EQ(window->findChild<BreachInspector *>()->backInsideTime(), now);
    // It fades in once: transparent at first, opaque 200 ms on, and opaque at once on later rebuilds.
    EXPECT_LT(lineOpacity(), 0.5);
    // Twelve steps make 240 ms, just past the 200 ms fade.
    for (int i = 0; i < 12; ++i)
        step(20);
    EXPECT_EQ(lineOpacity(), 1.0);

    // A later healthy update keeps the time; a new breach clears the line.
    const QDateTime first = now;
    now = now.addSecs(60);
    setPlant({{4, QStringLiteral("Pump 4"), Pressure{6.5}}});
    EXPECT_EQ(window->findChild<BreachInspector *>()->backInsideTime(), first);
    EXPECT_EQ(lineOpacity(), 1.0);
    // 9.0 is over the amber limit at 8, so a warning is enough to remove the line; it need not be
    // a red breach.
    setPlant({{4, QStringLiteral("Pump 4"), Pressure{9.0}}});
    EXPECT_FALSE(has("breach-inspector-back-inside"));
}

TEST_F(InspectorWidget, OpenedOnAHealthyReadingShowsTheBackInsideLineAtOnce)
{
    // Switched off before open, so the sheet is built without animations from the start.
    UiContext::current().setAnimationsDisabled(true);
    // No breach came before this reading, so the time shown is that of the first build and not of
    // a return from a breach.
    setPlant({{4, QStringLiteral("Pump 4"), Pressure{5.0}}});
    ASSERT_TRUE(open(4));
    EXPECT_EQ(textOf("breach-inspector-back-inside-text"),
              QStringLiteral("Back inside limits · ") + SolvaneFormats::clockTime(now));
}

TEST_F(InspectorWidget, APanelThatStopsReportingKeepsItsNameAndTheButton)
{
    setPlant({{4, QStringLiteral("Pump 4"), Pressure{8.5}}});
    // The same pointer is used after the updates below: the inspector itself outlives them and
    // only its contents are rebuilt.
    BreachInspector *inspector = open(4);
    ASSERT_TRUE(inspector);

    setPlant({}); // gone from the dashboard
    EXPECT_EQ(inspector->title(), QStringLiteral("Pump 4"));
    EXPECT_EQ(textOf("breach-inspector-no-reading"),
              QStringLiteral("No current reading — this panel is no longer reporting."));
    EXPECT_FALSE(has("breach-inspector-ribbon"));
    EXPECT_FALSE(has("breach-inspector-history"));
    auto *button =
        dynamic_cast<SolvaneControl *>(window->findChild<QWidget *>("breach-inspector-open-panel"));
    ASSERT_TRUE(button);
    // The button needs the overview target and not a reading, so it stays usable after the panel
    // has gone.
    EXPECT_TRUE(button->isActivatable());

    // The panel is back without a title: the last title stays.
    setPlant({{4, QString(), Pressure{8.5}}});
    EXPECT_EQ(inspector->title(), QStringLiteral("Pump 4"));

    // Without the overview target there is nowhere to go.
    setTarget(std::nullopt);
    // Looked up again, because the update may have replaced the button and left the earlier
    // pointer dangling.
    button = dynamic_cast<SolvaneControl *>(window->findChild<QWidget *>("breach-inspector-open-panel"));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isActivatable());
}

TEST_F(InspectorWidget, FirstOpenWithoutTitleOrSnapshotSaysEquipment)
{
    // Nothing is published before this open, so there is neither a reading nor an earlier title to
    // fall back on.
    BreachInspector *inspector = open(9);
    ASSERT_TRUE(inspector);
    EXPECT_EQ(inspector->title(), QStringLiteral("Equipment"));
    EXPECT_TRUE(has("breach-inspector-no-reading"));
    // With no reading to take a level from, the glyph uses the warning wording.
    EXPECT_EQ(textOf("breach-inspector-glyph"), QStringLiteral("warning threshold breach"));
}

TEST_F(InspectorWidget, HistoryOfOneSampleIsTheLastValueOnly)
{
    const struct {
        std::vector<double> samples;
        bool sparkline;
        QString caption;
    } cases[] = {{{8.5}, false, QStringLiteral("<none>")},
                 {{8.2, 8.5}, true, QStringLiteral("LAST 2 SAMPLES")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.samples.size());
        setPlant({{4, QStringLiteral("Pump 4"), Pressure{8.5, c.samples}}});
        // Only the first pass opens the sheet. The second reaches the open one as a live update,
        // so going from one sample to two is tested as well.
        if (!window->findChild<BreachInspector *>()) {
            ASSERT_TRUE(open(4));
        }
        EXPECT_EQ(has("breach-inspector-sparkline"), c.sparkline);
        EXPECT_EQ(textOf("breach-inspector-sample-count"), c.caption);
        EXPECT_EQ(textOf("breach-inspector-stat-last"), QStringLiteral("LAST 8.5 bar"));
        // The mean and the sparkline appear together from two samples on, while the last value is
        // shown in both cases.
        EXPECT_EQ(has("breach-inspector-stat-mean"), c.sparkline);
    }
}

TEST_F(InspectorWidget, SheetStartsAtTwoThirdsAndDragsBetweenItsLimits)
{
    // A height of 1000 lets the sheet's heights read as shares of the window: 660 is 66%, 920 is
    // 92% and 400 is 40%.
    window->resize(600, 1000);
    setPlant({{4, QStringLiteral("Pump 4"), Pressure{8.5}}});
    ASSERT_TRUE(open(4));
    QWidget *sheet = window->findChild<QWidget *>(QStringLiteral("breach-inspector-sheet"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->height(), 660);

    auto *handle = window->findChild<SheetWithDismissHandle *>()->handle();
    // A negative dy drags upwards and makes the sheet taller. The press, move and release go to
    // the handle itself.
    const auto drag = [&](int dy) {
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        // Built by hand so that the move reports the left button as held: no button caused the
        // event, but the left one is in the pressed set, as in a real drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, dy)),
                         QPointF(handle->mapToGlobal(from + QPoint(0, dy))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, dy));
        settle();
    };
    // Unlimited, this would give 660 + 600 = 1260, so the sheet stops at its upper limit. The next
    // drag would give 920 - 800 = 120 and stops at the lower one.
    drag(-600);
    EXPECT_EQ(sheet->height(), 920);
    drag(800);
    EXPECT_EQ(sheet->height(), 400);
    EXPECT_FALSE(closed); // a drag on the handle is no tap

    // A tap on the handle closes the sheet.
    handle->activate();
    settle();
    // Lets the closing animation run. The coroutine may resume later still, so the wait below
    // allows up to two seconds for the flag.
    for (int i = 0; i < 20; ++i)
        step(20);
    ASSERT_TRUE(vo::test::processUntil([&] { return closed; }, 2000));
}

// A live update that changes nothing the inspector shows (another panel's
// reading, the same reading again) keeps its page; one that changes what it
// shows builds the page once in that turn.
TEST_F(InspectorWidget, RebuildsOnceATurnAndOnlyForWhatItShows)
{
    // The snapshot as it stands with one panel's reading replaced by a new object.
    const auto withReading = [this](qint64 id, double bar) {
        // Works on a copy, so the snapshot already handed out stays as it was. The reading is a
        // new object even when its value is equal, so a comparison by address would count as a
        // change.
        auto next = std::make_shared<OverviewSnapshot>(*snapshot);
        next->readings.insert(id, std::make_shared<const PanelReading>(readingOf(Pressure{bar})));
        snapshot = next;
        container->invalidate(overviewSnapshotProvider);
    };
    const auto withoutTarget = [this] {
        target.reset();
        container->invalidate(overviewTargetProvider);
    };
    struct Case {
        const char *name;
        std::function<void()> change;
        int rebuilds;
    } cases[] = {
        {"another panel's reading", [&] { withReading(9, 6.0); }, 0},
        {"the same reading in a new snapshot", [&] { withReading(4, 12.0); }, 0},
        {"its reading", [&] { withReading(4, 12.5); }, 1},
        {"the overview's target", [&] { withoutTarget(); }, 1},
        {"its reading and the target in one turn",
         [&] {
             // Two providers are invalidated before the turn ends, and the page must answer both
             // with a single build.
             withReading(4, 12.5);
             withoutTarget();
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have removed the target or changed the reading, so both are put back
        // before the count is taken.
        target = OverviewTarget{QStringLiteral("north-works"), test::kBreachBandOverviewUid};
        container->invalidate(overviewTargetProvider);
        setPlant(
            {{4, QStringLiteral("Boiler 2"), Pressure{12.0}}, {9, QStringLiteral("Pump 9"), Pressure{5.0}}});
        auto *inspector = window->findChild<BreachInspector *>();
        if (!inspector)
            inspector = open(4);
        ASSERT_TRUE(inspector);
        // Finishes the rebuilds caused by the reset above; otherwise they would be counted against
        // the case.
        settle();
        const int before = inspector->rebuilds();
        c.change();
        async::drainMicrotasks(); // the end of this turn
        // Checked twice: here to show that the build isn't put off to a later turn, and after
        // settling to catch a second, late one.
        EXPECT_EQ(inspector->rebuilds() - before, c.rebuilds) << "in the turn of the change";
        settle();
        EXPECT_EQ(inspector->rebuilds() - before, c.rebuilds) << "once everything settled";
    }
}

} // namespace
} // namespace vo::overview

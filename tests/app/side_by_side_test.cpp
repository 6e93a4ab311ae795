// Two applications in one process, each with its own container and window, as
// tests build them by the dozen: what one of them holds (a frame's title-bar
// notices, the press under way, the dashboards it composed, its open report
// composer) never reaches the other, and it ends with its own container or
// window.

#include "app/core/config/preferences.h"
#include "app/core/config/config_providers.h"
#include "app/data/models/dashboard.h"
#include "app/design_system/components/controls/flip_resort.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/features/field_report/field_report_composer.h"
#include "app/features/field_report/report_entry_points.h"
#include "app/features/overview/overview_composition.h"
#include "lib/reactive/reactive.h"
#include "tests/support/event_loop.h"
#include "tests/support/task_probe.h"

#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace vo::test {
namespace {

// One application: its container and its window.
struct Side {
    QTemporaryDir dir;
    std::unique_ptr<reactive::Container> container = std::make_unique<reactive::Container>(
        std::vector<reactive::Override>{sharedPreferencesProvider.overrideWithValue(
            std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini"))))});
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    Side() { window->resize(640, 480); }
    void show()
    {
        window->show();
        drainEvents();
    }
};

class SideBySide : public ::testing::Test {
protected:
    void SetUp() override { ui.context().setApplicationTheme(vorantisTheme(AppearanceMode::dark)); }

    ScopedUiContext ui;
    Side a;
    Side b;
};

// Counts what reaches it.
class PressCounter final : public QWidget {
public:
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        ++presses;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        ++releases;
        e->accept();
    }
};

TEST_F(SideBySide, AFramesTitleBarWakesOnlyItsOwnContent)
{
    // Two frames in one window and one in the other, each content counting
    // the notices of its frame's bar and of the reserve above it.
    struct Framed {
        PanelChrome *chrome;
        QWidget *content;
        int bar = 0;
        int reserve = 0;
    };
    auto *row = new QWidget(a.window.get());
    row->setGeometry(0, 0, 640, 240);
    const auto frame = [](QWidget *parent, int x) {
        auto *content = new QWidget;
        auto *chrome = new PanelChrome({.title = QStringLiteral("Boiler drum pressure")}, content, parent);
        chrome->setGeometry(x, 0, 300, 43);
        return Framed{chrome, content};
    };
    Framed first = frame(row, 0);
    Framed second = frame(row, 320);
    Framed elsewhere = frame(b.window.get(), 0);
    for (Framed *f : {&first, &second, &elsewhere}) {
        PanelTitleBarScope::onChanged(f->content, [f] { ++f->bar; });
        PanelTitleReserve::onChanged(f->chrome, [f] { ++f->reserve; });
    }
    a.show();
    b.show();
    for (Framed *f : {&first, &second, &elsewhere}) {
        ASSERT_EQ(f->chrome->titleBarFit().form, PanelTitleBarForm::dense);
        f->bar = 0;
    }

    // The first frame grows: its bar turns standard.
    first.chrome->resize(300, 200);
    EXPECT_EQ(PanelTitleBarScope::maybeOf(first.content), PanelTitleBarForm::standard);
    EXPECT_GE(first.bar, 1);
    EXPECT_EQ(second.bar, 0) << "a frame beside it";
    EXPECT_EQ(elsewhere.bar, 0) << "a frame in the other window";

    // A reserve over the row reaches the frames in it, and no other.
    PanelTitleReserve::provide(row, 2);
    EXPECT_GE(first.reserve, 1);
    EXPECT_GE(second.reserve, 1);
    EXPECT_EQ(elsewhere.reserve, 0);
}

TEST_F(SideBySide, APressInOneWindowLeavesTheOthersAlone)
{
    // A panel that a long press reports, in each window.
    const auto target = [](Side &side) {
        auto *child = new PressCounter;
        auto *t = new PanelLongPressTarget([] {}, child, side.window.get());
        t->setGeometry(0, 0, 300, 200);
        return std::pair{t, child};
    };
    const auto [holdA, panelA] = target(a);
    const auto [holdB, panelB] = target(b);

    // A row that just changed, which takes no press, in a list of the first window.
    auto *list = new FlipResort(a.window.get());
    list->setGeometry(320, 0, 300, 200);
    auto *row = new PressCounter;
    row->setFixedHeight(40);
    list->setChildren({{QStringLiteral("tank-1"), row}});
    a.show();
    b.show();
    list->noteChanged(QStringLiteral("tank-1"));
    ASSERT_TRUE(list->settling(QStringLiteral("tank-1")));

    // A hold on the first window's panel survives a press and its release in the other.
    QTest::mousePress(panelA, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(holdA->isHeld());
    QTest::mousePress(panelB, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(holdB->isHeld());
    EXPECT_TRUE(holdA->isHeld()) << "a press in the other window ended the hold";
    QTest::mouseRelease(panelB, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(holdB->isHeld());
    EXPECT_TRUE(holdA->isHeld());
    QTest::mouseRelease(panelA, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(holdA->isHeld());
    EXPECT_EQ(panelA->releases, 1); // no hold fired: the release is the panel's

    // The press dropped on the changing row takes its release with it, even
    // when the other window was pressed in between.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(row->presses, 0);
    QTest::mousePress(panelB, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(panelB, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(row->releases, 0) << "the release of a dropped press reached the row";
    EXPECT_EQ(panelB->presses, 2);
}

Panel statPanel(qint64 id)
{
    Panel p;
    p.id = id;
    p.type = QStringLiteral("stat");
    p.title = QStringLiteral("Tank %1").arg(id);
    p.gridPos = GridPos{4, 4, id * 4, 0};
    return p;
}

TEST_F(SideBySide, EachContainerComposesItsOwnDashboardsAndLetsThemGo)
{
    Dashboard plant;
    plant.uid = QStringLiteral("overview");
    plant.panels = {statPanel(1), statPanel(2)};
    auto dashboard = std::make_shared<const Dashboard>(plant);

    const std::weak_ptr<const overview::CcGroups> keptByA =
        overview::composeOverviewCached(*a.container, dashboard);
    const std::weak_ptr<const overview::CcGroups> keptByB =
        overview::composeOverviewCached(*b.container, dashboard);
    EXPECT_EQ(overview::composeOverviewCached(*a.container, dashboard), keptByA.lock());
    EXPECT_NE(keptByB.lock(), keptByA.lock()) << "two containers share one composition";

    // Gone with its container, while the other keeps its own.
    a.container.reset();
    EXPECT_FALSE(keptByA.lock()) << "the composition outlived its container";
    EXPECT_EQ(overview::composeOverviewCached(*b.container, dashboard), keptByB.lock());

    // Gone with its dashboard, by the next look-up.
    dashboard.reset();
    overview::composeOverviewCached(*b.container, std::make_shared<const Dashboard>(plant));
    EXPECT_FALSE(keptByB.lock()) << "the composition outlived its dashboard";
}

TEST_F(SideBySide, AComposerOpenInOneApplicationLetsTheOtherOpenItsOwn)
{
    a.show();
    b.show();
    const auto composerIn = [](Side &side) { return side.window->findChild<FieldReportComposer *>(); };
    auto first = probe(showFieldReport(a.window.get(), *a.container));
    ASSERT_TRUE(processUntil([&] { return composerIn(a) != nullptr || first->done; }, 3000));
    ASSERT_FALSE(first->done) << first->errorText();
    auto second = probe(showFieldReport(b.window.get(), *b.container));
    EXPECT_TRUE(processUntil([&] { return composerIn(b) != nullptr; }))
        << "the composer of one application kept the other's from opening";
    // And in one application a second request opens nothing more.
    auto again = probe(showFieldReport(a.window.get(), *a.container));
    drainEvents();
    EXPECT_TRUE(again->done);
    EXPECT_EQ(a.window->findChildren<FieldReportComposer *>().size(), 1);
}

} // namespace
} // namespace vo::test

// The whole client against the stand-in, signed in as the client admin with
// motion on: every screen of the five branches is visited in rounds, the
// window resized between form factors while each page change fades. Screens
// that build their content at a resize meet those resizes hidden, while the
// fade renders the window. Each screen then shows whole: laid out, drawn, and
// only what is drawn reported to assistive technology.

#include "app/app.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "lib/router/router_view.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"
#include "tests/support/snapshot.h"

#include <QAccessible>
#include <QBackingStore>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vo;
using namespace std::chrono_literals;

namespace {

const QString kStops[] = {
    QStringLiteral("/"),
    QStringLiteral("/dashboards"),
    QStringLiteral("/dashboards/d/north-works-tanks"),
    QStringLiteral("/alerts"),
    QStringLiteral("/team"),
    QStringLiteral("/team/partners/acme-service"),
    QStringLiteral("/settings"),
    QStringLiteral("/settings/notifications"),
};

const QSize kSizes[] = {{800, 600}, {1920, 1080}, {1000, 700}, {1280, 820}};

QString named(const QWidget *w)
{
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

struct PageRounds : ::testing::Test {
    // Fades follow the animation clock, which the test moves.
    struct ManualClock {
        ManualClock() { UiContext::current().animationClock().setManual(true); }
        ~ManualClock() { UiContext::current().animationClock().setManual(false); }
    } manualClock;
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::unique_ptr<reactive::Container> container;
    reactive::Subscription session;
    std::unique_ptr<SolvaneApp> app;

    PageRounds()
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        prefs->set(kWhatsNewLastSeenSeq, 86);
        container = std::make_unique<reactive::Container>(
            test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"),
                                       std::make_shared<InMemorySecureStorage>(), /*reduceMotion=*/false));
        session = container->listen(authProvider, [](const auto &) {});
        test::processUntil(
            [&] { return container->read(appSessionStatusProvider) != SessionStatus::loading; });
        test::runTask(container->notifier(authProvider)
                          .loginWithPassword(QStringLiteral("admin@demo.vorantis.test"),
                                             QStringLiteral("Admin-demo-1")));
        app = std::make_unique<SolvaneApp>(*container);
        app->resize(1280, 820);
        app->show();
        EXPECT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }));
    }

    ~PageRounds() override
    {
        app.reset();
        session = {};
        test::endClient(container);
    }

    // One frame of whatever animates, and what it paints.
    static void frame(std::chrono::milliseconds span = 40ms)
    {
        UiContext::current().animationClock().step(span);
        test::drainEvents();
    }

    void go(const QString &location)
    {
        app->router().go(location);
        test::drainEvents();
    }

    // Lets the page change end and what it asked of the stand-in arrive.
    void settle()
    {
        for (int i = 0; i < 6; ++i)
            frame(100ms);
    }

    QWidget *page() const { return app->findChild<router::RouterView *>()->currentPage(); }

    // The page on top is laid out over its place, every part shown paints,
    // the window shows what it paints, and that holds more than a background.
    void expectWhole(const QString &where)
    {
        SCOPED_TRACE(where.toStdString());
        QWidget *top = page();
        ASSERT_TRUE(top);
        ASSERT_TRUE(top->isVisible());
        const QRect place(top->mapTo(app.get(), QPoint()), top->size());
        EXPECT_TRUE(app->rect().contains(place));
        EXPECT_GT(place.width(), 300);
        EXPECT_GT(place.height(), 200);
        int shown = 0;
        for (QWidget *w : top->findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            ++shown;
            EXPECT_TRUE(w->updatesEnabled()) << named(w).toStdString();
        }
        EXPECT_GT(shown, 3);

        const QImage before = static_cast<QImage *>(app->backingStore()->paintDevice())->copy();
        app->repaint();
        const QImage painted = static_cast<QImage *>(app->backingStore()->paintDevice())->copy();
        const qreal ratio = painted.devicePixelRatio();
        const QRect area = QRectF(QPointF(place.topLeft()) * ratio, QSizeF(place.size()) * ratio).toRect();
        EXPECT_EQ(before.copy(area), painted.copy(area));
        QSet<QRgb> colours;
        const QImage drawn = painted.copy(area);
        for (int y = 0; y < drawn.height(); y += 2)
            for (int x = 0; x < drawn.width(); x += 2)
                colours.insert(drawn.pixel(x, y));
        EXPECT_GT(colours.size(), 8);
        test::saveSnapshot(painted, QStringLiteral("page-rounds") + QString(where).replace(u'/', u'-'));

        // What a screen reader is told shows is drawn.
        expectReadIsDrawn(QAccessible::queryAccessibleInterface(app.get()));
    }

    static void expectReadIsDrawn(QAccessibleInterface *node)
    {
        if (!node || node->state().invisible)
            return;
        if (auto *w = qobject_cast<QWidget *>(node->object())) {
            EXPECT_TRUE(w->isVisible()) << named(w).toStdString();
            EXPECT_TRUE(w->updatesEnabled()) << named(w).toStdString();
        }
        for (int i = 0; i < node->childCount(); ++i)
            expectReadIsDrawn(node->child(i));
    }
};

TEST_F(PageRounds, EveryScreenShowsWholeAfterPageChangesWithResizes)
{
    int next = 0;
    for (int round = 0; round < 2; ++round) {
        for (const QString &stop : kStops) {
            go(stop);
            frame();
            app->resize(kSizes[next++ % std::size(kSizes)]);
            frame();
            app->resize(kSizes[next++ % std::size(kSizes)]);
            frame();
            settle();
        }
    }
    // The last width is met hidden too, by every branch: set while one page
    // change fades and again while another does.
    for (const char *location : {"/dashboards", "/team"}) {
        go(QString::fromLatin1(location));
        frame();
        app->resize(800, 600);
        frame();
        app->resize(1280, 820);
        frame();
        settle();
    }

    // Each branch as it was left, by its place in the rail.
    for (const char *key : {"solvane-nav-overview", "solvane-nav-dashboards", "solvane-nav-alerts",
                            "solvane-nav-team", "solvane-nav-settings"}) {
        auto *item = app->findChild<QWidget *>(QString::fromLatin1(key));
        ASSERT_TRUE(item) << key;
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
        settle();
        expectWhole(QString::fromLatin1(key));
    }
    // And every screen on the way.
    for (const QString &stop : kStops) {
        go(stop);
        settle();
        EXPECT_EQ(app->router().location(), stop);
        expectWhole(stop);
    }
}

} // namespace

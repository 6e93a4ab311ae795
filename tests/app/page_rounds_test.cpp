// The whole client against the stand-in, signed in as the client admin with
// motion on: every screen of the five branches is visited in rounds, the
// window resized between form factors while each page change fades. Screens
// that build their content at a resize meet those resizes hidden, while the
// fade renders the window. Each screen then shows whole: laid out, drawn, and
// only what is drawn reported to assistive technology. And each modal that
// reads its content after it opens holds that content once it has come.

#include "app/app.h"
#include "app/design_system/components/overlays/modal_route.h"
#include "app/design_system/components/overlays/overlay_stack.h"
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
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/snapshot.h"

#include <QAccessible>
#include <QBackingStore>
#include <QImage>
#include <QScrollArea>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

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

    explicit PageRounds(const char *email = "admin@demo.vorantis.test", const char *password = "Admin-demo-1")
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
                          .loginWithPassword(QString::fromLatin1(email), QString::fromLatin1(password)));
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

    // The first shown widget with that key (or whose key starts with it, for "…*").
    QWidget *shown(const QString &key) const
    {
        const bool prefix = key.endsWith(u'*');
        for (QWidget *w : app->findChildren<QWidget *>()) {
            const bool named = prefix ? w->objectName().startsWith(key.chopped(1)) : w->objectName() == key;
            if (named && w->isVisible() && !w->size().isEmpty())
                return w;
        }
        return nullptr;
    }

    // Clicks the widget as a user would: scrolled into view first.
    static void click(QWidget *w)
    {
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p);
                area && area->widget() && area->widget()->isAncestorOf(w))
                area->ensureWidgetVisible(w, 0, 0);
        test::drainEvents();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    ModalRoute *topModal() const
    {
        OverlayStack *stack = OverlayStack::find(app.get());
        return stack ? qobject_cast<ModalRoute *>(stack->top()) : nullptr;
    }

    // Everything the modal shows lies inside what draws it. Each part that is
    // no container (a line, a row, a control) is drawn whole once it is
    // scrolled into view in every scroll area that holds it, or, when it is
    // taller than one of them, fills it.
    void expectModalHoldsWhatItShows(ModalRoute *route, const QString &where)
    {
        SCOPED_TRACE(where.toStdString());
        ASSERT_TRUE(route);
        const QRect surface = route->frame();
        EXPECT_TRUE(route->rect().contains(surface));
        int parts = 0;
        for (QWidget *w : route->findChildren<QWidget *>()) {
            if (!w->isVisible() || w->size().isEmpty())
                continue;
            const bool container = std::any_of(w->children().cbegin(), w->children().cend(), [](QObject *c) {
                return c->isWidgetType() && static_cast<QWidget *>(c)->isVisible();
            });
            if (container && w->focusPolicy() == Qt::NoFocus)
                continue;
            int room = INT_MAX; // the shortest scroll area it lies in
            for (QWidget *p = w->parentWidget(); p && p != route; p = p->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(p);
                    area && area->widget() && area->widget()->isAncestorOf(w)) {
                    const QRect in(w->mapTo(area->widget(), QPoint()), w->size());
                    area->ensureVisible(in.center().x(), in.center().y(), in.width() / 2 + 1,
                                        in.height() / 2 + 1);
                    room = std::min(room, area->viewport()->height());
                }
            const QRect at(w->mapTo(route, QPoint()), w->size());
            QRect drawn = at & surface;
            QString clippedBy;
            for (QWidget *p = w->parentWidget(); p && p != route; p = p->parentWidget()) {
                const QRect before = drawn;
                drawn &= QRect(p->mapTo(route, QPoint()), p->size());
                if (drawn != before)
                    clippedBy += named(p) + u' ';
            }
            ++parts;
            const int whole = std::min(at.height(), room);
            EXPECT_TRUE(drawn.width() == at.width() && drawn.height() == whole)
                << named(w).toStdString() << " at " << at.y() << "+" << at.height() << " shows "
                << drawn.height() << " in " << surface.y() << "+" << surface.height() << " cut by "
                << clippedBy.toStdString();
        }
        EXPECT_GT(parts, 3);
        QImage shot(app->size(), QImage::Format_ARGB32);
        app->render(&shot);
        test::saveSnapshot(shot, QStringLiteral("page-rounds-modal-") + where);
    }

    // What a screen reader calls the modal: the name of its dialog.
    static QString dialogName(ModalRoute *route)
    {
        for (QWidget *w : route->findChildren<QWidget *>())
            if (QAccessibleInterface *iface =
                    w->isVisible() ? QAccessible::queryAccessibleInterface(w) : nullptr;
                iface && iface->role() == QAccessible::Dialog)
                return iface->text(QAccessible::Name);
        return {};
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

// The manager: two sites to switch between, commands to run, a team and reports of their own.
struct LateModals : PageRounds {
    LateModals() : PageRounds("manager@demo.vorantis.test", "Manager-demo-1") {}
};

// Each modal whose content is read after it opens, as a dialog on a wide
// window and as a sheet on a narrow one: once what it reads has come, it has
// grown to hold it, and every row of it is drawn.
TEST_F(LateModals, EveryModalThatReadsItsContentLateGrowsToHoldIt)
{
    struct Late {
        const char *name;
        const char *location;
        std::function<QWidget *()> opener;
        const char *arrived; // a part that shows once the content has come
        const char *title; // the dialog's name, or the key of the part whose spoken label holds it (any: "")
    };
    const auto byKey = [this](const char *key) {
        return [this, key] { return shown(QString::fromLatin1(key)); };
    };
    const std::vector<Late> modals{
        {"your-reports", "/settings/help",
         [this] { return test::findByAccessibleName(app.get(), QStringLiteral("Your reports")); },
         "my-report-row", "Your reports"},
        {"site-switcher", "/", byKey("solvane-header-client"), "site-switcher-tile", "Switch site"},
        {"health-details", "/", byKey("solvane-kardel-hero-details"), "contribution-row", "Plant health"},
        {"command-history", "/", byKey("commands-history-*"), "command-history-run-*", ""},
        {"member", "/team", byKey("team-member-*"), "member-sheet-access", "member-sheet-header"},
        {"device", "/settings/devices", byKey("device-row-this"), "device-sheet-identity",
         "device-sheet-header"},
        {"report-composer", "/dashboards", byKey("report-action"), "field-report-thumbnail", "Field report"},
    };
    for (const QSize size : {QSize(1280, 820), QSize(480, 820)}) {
        app->resize(size);
        for (const Late &m : modals) {
            const QString where = QString::fromLatin1(m.name) + u'-' + QString::number(size.width());
            SCOPED_TRACE(where.toStdString());
            go(QString::fromLatin1(m.location));
            settle();
            QWidget *opener = nullptr;
            ASSERT_TRUE(test::processUntil([&] {
                frame();
                return (opener = m.opener()) != nullptr;
            }));
            click(opener);
            ASSERT_TRUE(test::processUntil([&] {
                frame();
                return topModal() && shown(QString::fromLatin1(m.arrived));
            }));
            settle();
            expectModalHoldsWhatItShows(topModal(), where);
            // Read by its title, not by a heading further in.
            const QString name = dialogName(topModal());
            const QString title = QString::fromLatin1(m.title);
            EXPECT_FALSE(name.trimmed().isEmpty()) << "the dialog has no name";
            QWidget *part = title.isEmpty() ? nullptr : test::findByKey(topModal(), title);
            if (part) {
                EXPECT_TRUE(
                    QAccessible::queryAccessibleInterface(part)->text(QAccessible::Name).contains(name))
                    << name.toStdString();
            } else if (!title.isEmpty()) {
                EXPECT_EQ(name, title);
            }
            topModal()->finish(std::nullopt);
            settle();
            ASSERT_EQ(topModal(), nullptr);
        }
    }
}

} // namespace

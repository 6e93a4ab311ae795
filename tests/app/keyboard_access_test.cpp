// The whole client against the stand-in, signed in as the demo manager, used
// with the keyboard only and through the accessibility interface: Tab moves
// through each main screen in the order it is read, every stop has a name and
// is seen by assistive technology, and a control's default accessible action
// does what a click does.

#include "app/app.h"
#include "app/bootstrap.h"
#include "app/core/sites/fleet_status.h"
#include "app/data/grafana/time_range.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/features/alerts/alert_provider.h"
#include "lib/router/router.h"
#include "tests/app/composed_client.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace vo;

namespace {

std::vector<reactive::Override> startUpSources()
{
    // As start-up binds them: the sites' health and the alerts from the backend.
    std::vector<reactive::Override> o{orbendFleetStatusSourceOverride()};
    for (auto &a : alertSourceOverrides())
        o.push_back(std::move(a));
    return o;
}

struct KeyboardAccess : ::testing::Test, test::ComposedClient {
    KeyboardAccess() : ComposedClient(startUpSources())
    {
        // The manager may manage the team: the Team screen is there too.
        EXPECT_TRUE(openSignedIn("manager@demo.vorantis.test", "Manager-demo-1"));
        app->resize(1440, 1000);
    }

    QWidget *shown(const QString &key) const
    {
        for (QWidget *w : app->findChildren<QWidget *>(key))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    // Goes to the screen and waits until the parts named are shown, and the
    // site switcher (the first stop of every screen) knows the sites.
    void open(const QString &location, const QStringList &ready)
    {
        app->router().go(location);
        EXPECT_TRUE(test::processUntil([&] {
            for (const QString &key : ready)
                if (!shown(key))
                    return false;
            auto *switcher = qobject_cast<SolvaneControl *>(shown(QStringLiteral("solvane-header-client")));
            return switcher && switcher->isActivatable();
        })) << location.toStdString();
        // The offscreen platform lets the window go inactive when its focus widget goes.
        app->activateWindow();
        test::processUntil([&] { return QApplication::activeWindow() == app.get(); }, 2000);
    }

    // Every stop Tab (or Shift+Tab) reaches from `start` until it comes round again.
    QList<QWidget *> tabCycle(QWidget *start, bool forward = true)
    {
        QList<QWidget *> stops;
        start->setFocus(Qt::OtherFocusReason);
        stops << start;
        for (int i = 0; i < 400; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget *now = QApplication::focusWidget();
            if (!now || now == start)
                break;
            stops << now;
        }
        return stops;
    }
};

// Whether assistive technology sees the widget: it has an interface, is not
// marked invisible, and each interface above it lists it among its children.
QString unseenBecause(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    if (!iface)
        return QStringLiteral("no interface");
    if (iface->state().invisible)
        return QStringLiteral("marked invisible");
    for (QAccessibleInterface *c = iface; QAccessibleInterface *p = c->parent(); c = p) {
        const int at = p->indexOfChild(c);
        if (p->state().invisible || at < 0 || at >= p->childCount())
            return QStringLiteral("not a child of ") + (p->object() ? p->object()->objectName() : QString());
        if (p->object() == w->window())
            break;
    }
    return {};
}

QString accessibleName(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The position of the first stop whose key is `key` (or starts with it, for a "…*" key).
qsizetype positionOf(const QList<QWidget *> &stops, const QString &key)
{
    for (qsizetype i = 0; i < stops.size(); ++i) {
        const QString name = stops[i]->objectName();
        if (key.endsWith(u'*') ? name.startsWith(key.chopped(1)) : name == key)
            return i;
    }
    return -1;
}

struct Screen {
    QString location;
    // Stops, in the order the screen is read; each must come after the one before.
    QStringList order;
};

const QList<Screen> &screens()
{
    static const QList<Screen> list{
        {QStringLiteral("/"),
         {"solvane-header-client", "solvane-time-range-menu", "solvane-time-range-segment-24h",
          "solvane-time-range-refresh", "solvane-nav-overview", "solvane-nav-settings", "report-action",
          "solvane-kardel-hero-details", "solvane-kardel-hero-verdict", "hero-stat-critical", "hero-stat-assets",
          "overview-section-action", "solvane-equipment-alarm-card",
          "solvane-equipment-alarm-card-split-acknowledge", "solvane-equipment-alarm-card-open-panel",
          "alarm-row-compact", "solvane-breach-row", "commands-run-*", "group-header", "drill-surface"}},
        {QStringLiteral("/alerts"),
         {"solvane-header-client", "solvane-nav-overview", "solvane-nav-settings", "report-action",
          "alerts-tally-critical", "alerts-tally-unwatched", "alert-card", "alert-focus-acknowledge",
          "alert-focus-quiet-muteforyou", "alert-card-shelve", "hdr-breaches", "solvane-time-range-segment-24h"}},
        {QStringLiteral("/team"),
         {"solvane-header-client", "solvane-nav-team", "team-header-refresh", "team-header-invite",
          "report-action", "team-stat-members", "team-stat-unreachable", "team-tab-people", "team-tab-escalation",
          "team-member-*"}},
        {QStringLiteral("/settings"),
         {"solvane-header-client", "solvane-nav-settings", "solvane-account-identity", "security-entry-row",
          "settings-index-row-appearance", "settings-index-row-about", "report-action",
          "solvane-theme-cell-dark", "solvane-theme-cell-highContrast", "solvane-appearance-wall-mount",
          "solvane-segment-auto", "solvane-segment-comfortable", "solvane-appearance-fill"}},
    };
    return list;
}

QStringList readyKeys(const Screen &screen)
{
    QStringList keys;
    for (const QString &key : screen.order)
        if (!key.endsWith(u'*'))
            keys << key;
    return keys;
}

TEST_F(KeyboardAccess, TabFollowsEachScreenAsItIsReadAndEveryStopIsNamed)
{
    for (const Screen &screen : screens()) {
        SCOPED_TRACE(screen.location.toStdString());
        open(screen.location, readyKeys(screen));
        const QList<QWidget *> stops = tabCycle(shown(QStringLiteral("solvane-header-client")));
        ASSERT_GT(stops.size(), screen.order.size());

        qsizetype last = -1;
        QString lastKey;
        for (const QString &key : screen.order) {
            const qsizetype at = positionOf(stops, key);
            EXPECT_GE(at, 0) << key.toStdString() << " is no stop";
            EXPECT_GT(at, last) << key.toStdString() << " comes before " << lastKey.toStdString();
            last = std::max(last, at);
            lastKey = key;
        }
        for (QWidget *stop : stops) {
            const std::string what =
                stop->metaObject()->className() + std::string(" #") + stop->objectName().toStdString();
            EXPECT_FALSE(accessibleName(stop).trimmed().isEmpty()) << what << " has no name";
            EXPECT_EQ(unseenBecause(stop), QString()) << what;
        }
        // Shift+Tab walks the same stops backwards.
        QList<QWidget *> back = tabCycle(stops.front(), false);
        std::reverse(back.begin() + 1, back.end());
        EXPECT_EQ(back, stops);
    }
}

// The nine presets of the header are one group: Tab stops once in it, on the
// range shown, and the arrows walk the presets without loading each one. The
// scopes of Mute for you are a radio group: Tab stops on the chosen one and
// the arrows choose as they move.
TEST_F(KeyboardAccess, AGroupOfChoicesIsOneTabStopAndARadioGroupChoosesAsTheArrowsMove)
{
    const auto stopsNamed = [](const QList<QWidget *> &stops, const QString &prefix) {
        QStringList out;
        for (QWidget *w : stops)
            if (w->objectName().startsWith(prefix))
                out << w->objectName();
        return out;
    };
    open(QStringLiteral("/"), {QStringLiteral("solvane-time-range-segment-24h")});
    QList<QWidget *> stops = tabCycle(shown(QStringLiteral("solvane-header-client")));
    EXPECT_EQ(stopsNamed(stops, QStringLiteral("solvane-time-range-segment-")),
              QStringList{"solvane-time-range-segment-24h"});
    QWidget *day = shown(QStringLiteral("solvane-time-range-segment-24h"));
    day->setFocus(Qt::TabFocusReason);
    QTest::keyClick(day, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), shown(QStringLiteral("solvane-time-range-segment-7d")));
    EXPECT_EQ(container->read(timeRangeProvider).durationMs(), 24 * 3600 * 1000) << "walking picks nothing";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), shown(QStringLiteral("solvane-time-range-refresh")));

    open(QStringLiteral("/alerts"), {QStringLiteral("alert-focus-quiet-muteforyou")});
    qobject_cast<SolvaneControl *>(shown(QStringLiteral("alert-focus-quiet-muteforyou")))->activate();
    ASSERT_TRUE(test::processUntil([&] { return shown(QStringLiteral("alarm-mute-sheet")); }));
    ASSERT_TRUE(test::processUntil([&] { return shown(QStringLiteral("alarm-mute-scope-rule")); }));
    test::drainEvents();
    QWidget *rule = shown(QStringLiteral("alarm-mute-scope-rule"));
    QWidget *equipment = shown(QStringLiteral("alarm-mute-scope-equipment"));
    ASSERT_TRUE(equipment);
    stops = tabCycle(rule);
    EXPECT_EQ(stopsNamed(stops, QStringLiteral("alarm-mute-scope-")), QStringList{"alarm-mute-scope-rule"});
    EXPECT_TRUE(stopsNamed(stops, QStringLiteral("solvane-modal-body")).isEmpty());
    rule->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rule, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), equipment);
    EXPECT_TRUE(equipment->property("voChecked").toBool());
    EXPECT_FALSE(rule->property("voChecked").toBool());
    // Tab now stops on the equipment, the scope chosen.
    EXPECT_EQ(stopsNamed(tabCycle(shown(QStringLiteral("alarm-mute-option-0"))),
                         QStringLiteral("alarm-mute-scope-")),
              QStringList{"alarm-mute-scope-equipment"});
}

// Every stop of the invitation draws its ring as Tab reaches it; its scrolled
// body, which holds them, is no stop of its own.
TEST_F(KeyboardAccess, EveryStopOfASheetShowsItsRing)
{
    open(QStringLiteral("/team"), {QStringLiteral("team-header-invite")});
    qobject_cast<SolvaneControl *>(shown(QStringLiteral("team-header-invite")))->activate();
    ASSERT_TRUE(test::processUntil([&] { return shown(QStringLiteral("invite-email")); }));
    test::drainEvents();
    QWidget *email = shown(QStringLiteral("invite-email"));
    email->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (now == email)
            break;
        const auto *control = qobject_cast<SolvaneControl *>(now);
        EXPECT_TRUE(control && control->focusRingShown())
            << now->metaObject()->className() << " #" << now->objectName().toStdString() << " shows no ring";
    }
}

TEST_F(KeyboardAccess, TheDefaultAccessibleActionDoesWhatAClickDoes)
{
    open(QStringLiteral("/"), {QStringLiteral("solvane-nav-alerts"), QStringLiteral("solvane-header-client")});
    // Every control a stop stands for offers its click first.
    for (QWidget *stop : tabCycle(shown(QStringLiteral("solvane-header-client")))) {
        auto *control = qobject_cast<SolvaneControl *>(stop);
        if (!control)
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(stop);
        ASSERT_TRUE(iface && iface->actionInterface()) << stop->objectName().toStdString();
        const QStringList actions = iface->actionInterface()->actionNames();
        ASSERT_FALSE(actions.isEmpty()) << stop->objectName().toStdString();
        const bool checkable = iface->role() == QAccessible::CheckBox || iface->state().checkable;
        EXPECT_EQ(actions.front(),
                  checkable ? QAccessibleActionInterface::toggleAction() : QAccessibleActionInterface::pressAction())
            << stop->objectName().toStdString();
    }

    // Pressed through the interface, a rail item opens its section, as a click does.
    const struct {
        const char *item;
        const char *location;
    } rail[] = {{"solvane-nav-alerts", "/alerts"}, {"solvane-nav-team", "/team"}, {"solvane-nav-overview", "/"}};
    for (const auto &r : rail) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(shown(QString::fromLatin1(r.item)));
        ASSERT_TRUE(iface && iface->actionInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(test::processUntil([&] { return app->router().location() == QString::fromLatin1(r.location); }))
            << r.item;
    }

    // A button on the page too: "All alerts" goes to the alerts.
    open(QStringLiteral("/"), {QStringLiteral("overview-section-action")});
    QAccessibleInterface *all = QAccessible::queryAccessibleInterface(shown(QStringLiteral("overview-section-action")));
    ASSERT_TRUE(all && all->actionInterface());
    all->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(test::processUntil([&] { return app->router().location().startsWith(QStringLiteral("/alerts")); }));
}

// The desktop's Back (Alt+Left, the mouse's back button) does what the
// screen's back control does; F5 and Ctrl+R do what the header's refresh does
// where the header offers it, and a screen reader reads each key with its control.
TEST_F(KeyboardAccess, BackAndRefreshHaveTheirDesktopKeys)
{
    const auto dashboardListReads = [this] {
        return requests.filter(QRegularExpression(QStringLiteral("^GET /dashboards/north-works ")));
    };
    // A dashboard opened from the list leads back to the list.
    const auto backBy = [this](const std::function<void()> &press) {
        open(QStringLiteral("/dashboards"), {});
        open(QStringLiteral("/dashboards/d/north-works-overview"), {QStringLiteral("dashboard-viewer-back")});
        press();
        return test::processUntil([&] { return app->router().location() == QStringLiteral("/dashboards"); });
    };
    EXPECT_TRUE(backBy([this] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier); }))
        << "Alt+Left";
    EXPECT_TRUE(backBy([this] {
        QWidget *page = shown(QStringLiteral("dashboard-viewer-back"))->window();
        QTest::mouseClick(page->childAt(page->width() / 2, page->height() / 2), Qt::BackButton);
    })) << "the mouse's back button";
    // Where there is no back, the key changes nothing.
    open(QStringLiteral("/alerts"), {QStringLiteral("alert-card")});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
    test::drainEvents();
    EXPECT_EQ(app->router().location(), QStringLiteral("/alerts"));

    open(QStringLiteral("/"), {QStringLiteral("solvane-time-range-refresh")});
    QAccessibleInterface *refresh = QAccessible::queryAccessibleInterface(shown("solvane-time-range-refresh"));
    EXPECT_EQ(refresh->text(QAccessible::Accelerator), QStringLiteral("F5"));
    ASSERT_TRUE(test::processUntil([&] { return !dashboardListReads().isEmpty(); })); // the screen's first read
    // Whether a key press is answered by the client, and so not left to the window.
    const auto answered = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        return press.isAccepted();
    };
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_F5, Qt::KeyboardModifiers{}},
                                         std::pair{Qt::Key_R, Qt::KeyboardModifiers{Qt::ControlModifier}}}) {
        const qsizetype before = dashboardListReads().size();
        EXPECT_TRUE(answered(key, modifiers)) << QTest::toString(key);
        EXPECT_TRUE(test::processUntil([&] { return dashboardListReads().size() > before; }))
            << QTest::toString(key);
    }
    // The alerts screen has no header refresh: the keys are left alone there.
    open(QStringLiteral("/alerts"), {QStringLiteral("alert-card")});
    EXPECT_FALSE(answered(Qt::Key_F5, {}));
    EXPECT_FALSE(answered(Qt::Key_R, Qt::ControlModifier));
}

} // namespace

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
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/overlays/modal_route.h"
#include "app/design_system/components/overlays/overlay_stack.h"
#include "app/features/alerts/alert_provider.h"
#include "lib/router/router.h"
#include "tests/app/composed_client.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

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
    // The manager may manage the team: the Team screen is there too.
    explicit KeyboardAccess(const char *email = "manager@demo.vorantis.test",
                            const char *password = "Manager-demo-1")
        : ComposedClient(startUpSources())
    {
        EXPECT_TRUE(openSignedIn(email, password));
        app->resize(1440, 1000);
    }

    // A key ending in "*" names every widget whose key starts so.
    QWidget *shown(const QString &key) const
    {
        if (key.endsWith(u'*')) {
            const QString prefix = key.chopped(1);
            for (QWidget *w : app->findChildren<QWidget *>())
                if (w->objectName().startsWith(prefix) && w->isVisible())
                    return w;
            return nullptr;
        }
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

// Every description under the node reads as plain words, never as markup.
void expectPlainDescriptions(QAccessibleInterface *node)
{
    if (!node || node->state().invisible)
        return;
    const QString description = node->text(QAccessible::Description);
    EXPECT_FALSE(Qt::mightBeRichText(description))
        << (node->object() ? node->object()->objectName().toStdString() : std::string()) << ": "
        << description.toStdString();
    for (int i = 0; i < node->childCount(); ++i)
        expectPlainDescriptions(node->child(i));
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
          "report-action", "team-stat-members", "team-stat-unreachable", "team-tab-people",
          "team-tab-escalation", "team-member-*"}},
        // The page, its grid of panels and a recorder's legend are no stops of their own.
        {QStringLiteral("/dashboards/d/north-works-overview"),
         {"solvane-header-client", "solvane-time-range-refresh", "dashboard-viewer-back", "report-action",
          "dashboard-summary-strip", "dashboard-viewer-sections", "dashboard-row-toggle",
          "text-panel-scroll"}},
        {QStringLiteral("/dashboards/d/north-works-boilers"),
         {"solvane-header-client", "dashboard-viewer-back", "report-action", "text-panel-scroll",
          "text-panel-link"}},
        {QStringLiteral("/settings"),
         {"solvane-header-client", "solvane-nav-settings", "solvane-account-identity", "security-entry-row",
          "settings-index-row-appearance", "settings-index-row-about", "report-action",
          "solvane-theme-cell-dark", "solvane-theme-cell-highContrast", "solvane-appearance-wall-mount",
          "solvane-segment-auto", "solvane-segment-comfortable", "solvane-appearance-fill"}},
    };
    return list;
}

// Every part the screen's order names, those read from the backend (a
// command's run button) among them: the order is taken once they are shown.
QStringList readyKeys(const Screen &screen)
{
    return screen.order;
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
        expectPlainDescriptions(QAccessible::queryAccessibleInterface(app.get()));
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
    // From the grid of panels, which a click gives the keys to and which scrolls with the arrows.
    EXPECT_TRUE(backBy([this] {
        QWidget *grid = nullptr;
        ASSERT_TRUE(
            test::processUntil([&] { return (grid = shown(QStringLiteral("dashboard-grid"))) != nullptr; }));
        grid->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(grid, Qt::Key_Left, Qt::AltModifier);
    })) << "Alt+Left on the panel grid";
    // An alert's panel opened with the keys: the dashboard has them, and Back leads to the alerts.
    open(QStringLiteral("/alerts"), {QStringLiteral("alert-focus-open-panel")});
    shown(QStringLiteral("alert-focus-open-panel"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::processUntil(
        [&] { return app->router().location().startsWith(QStringLiteral("/dashboards/d/")); }));
    app->activateWindow(); // the offscreen platform lets the window go inactive with its focus widget
    ASSERT_TRUE(test::processUntil([&] {
        QWidget *focus = QApplication::focusWidget();
        return focus && focus->isVisible() && shown(QStringLiteral("dashboard-viewer-back"));
    })) << "the keys are somewhere on the dashboard";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(
        test::processUntil([&] { return app->router().location().startsWith(QStringLiteral("/alerts")); }));
    // Back where it was: the keys are on the control that opened the panel.
    app->activateWindow();
    EXPECT_TRUE(test::processUntil([&] {
        QWidget *focus = QApplication::focusWidget();
        return focus && focus->objectName() == QStringLiteral("alert-focus-open-panel");
    }));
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

namespace {

// The keys where the window sends them: to the focused widget, or with none
// to the window itself, as a desktop does.
void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QWidget *to = QApplication::focusWidget();
    QTest::keyClick(to ? to : window, key, modifiers);
    test::drainEvents();
}

QString describe(const QWidget *w)
{
    return w ? QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName()
             : QStringLiteral("nothing");
}

// The service firm's super admin by default: every role of a site's manager is theirs to give.
struct ModalKeys : KeyboardAccess {
    explicit ModalKeys(const char *email = "super@vorantis.test", const char *password = "Super-demo-1")
        : KeyboardAccess(email, password)
    {}

    ModalRoute *top() const
    {
        OverlayStack *stack = OverlayStack::find(app.get());
        return stack ? qobject_cast<ModalRoute *>(stack->top()) : nullptr;
    }
    // What a screen reader calls the modal on top: the name of its dialog.
    QString modalName() const
    {
        if (!top())
            return {};
        for (QWidget *w : top()->findChildren<QWidget *>()) {
            QAccessibleInterface *iface = w->isVisible() ? QAccessible::queryAccessibleInterface(w) : nullptr;
            if (iface && iface->role() == QAccessible::Dialog)
                return iface->text(QAccessible::Name);
        }
        return {};
    }
    // Whether the keys are on a shown control inside the modal on top.
    ::testing::AssertionResult keysInModal() const
    {
        QWidget *focus = QApplication::focusWidget();
        if (!top())
            return ::testing::AssertionFailure() << "no modal";
        if (!focus || !focus->isVisible() || !top()->isAncestorOf(focus) || focus->objectName().isEmpty())
            return ::testing::AssertionFailure() << "the keys are on " << describe(focus).toStdString();
        return ::testing::AssertionSuccess();
    }
    // Tab goes round the modal's stops and no further, each named.
    void expectTabStaysInModal()
    {
        ASSERT_TRUE(keysInModal());
        QWidget *start = QApplication::focusWidget();
        for (int i = 0; i < 60; ++i) {
            press(app.get(), Qt::Key_Tab);
            ASSERT_TRUE(keysInModal()) << "after " << i + 1 << " tabs";
            EXPECT_FALSE(accessibleName(QApplication::focusWidget()).trimmed().isEmpty())
                << describe(QApplication::focusWidget()).toStdString();
            if (QApplication::focusWidget() == start)
                return;
        }
        ADD_FAILURE() << "Tab does not come round";
    }
    // Tabs until a stop whose key starts with `key` has the keys.
    bool tabTo(const QString &key)
    {
        for (int i = 0; i < 80; ++i) {
            if (QWidget *f = QApplication::focusWidget(); f && f->objectName().startsWith(key))
                return true;
            press(app.get(), Qt::Key_Tab);
        }
        return false;
    }
    std::string focusedKey() const
    {
        QWidget *f = QApplication::focusWidget();
        return f ? f->objectName().toStdString() : std::string();
    }
    bool waitFor(const std::function<bool()> &pred) { return test::processUntil(pred); }
    // The offscreen platform lets the window go inactive when a page change takes its focus widget.
    void reactivate()
    {
        app->activateWindow();
        test::processUntil([&] { return QApplication::activeWindow() == app.get(); }, 2000);
    }
};

// Every modal holds the keys from the moment it opens and at every step it
// goes through: they land on the step's first control, Tab goes round inside
// and Escape closes it, and closing gives them back to what opened it.
TEST_F(ModalKeys, AModalHoldsTheKeysAtEveryStepAndGivesThemBack)
{
    // Team › a member › Change role: the roles are a group the arrows walk.
    open(QStringLiteral("/team"), {QStringLiteral("team-tab-people")});
    QWidget *member = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *w : app->findChildren<QWidget *>())
            if (w->isVisible() && w->objectName().startsWith(QStringLiteral("team-member-")) &&
                accessibleName(w).startsWith(QStringLiteral("Manager")))
                return (member = w) != nullptr;
        return false;
    }));
    const std::string memberKey = member->objectName().toStdString();
    member->setFocus(Qt::TabFocusReason);
    press(app.get(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shown(QStringLiteral("member-sheet-change-role")) != nullptr; }));
    EXPECT_TRUE(keysInModal());
    expectTabStaysInModal();
    ASSERT_TRUE(tabTo(QStringLiteral("member-sheet-change-role")));
    press(app.get(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shown(QStringLiteral("role-picker-cancel")) != nullptr; }));
    test::drainEvents();
    EXPECT_TRUE(keysInModal());
    EXPECT_EQ(modalName(), QStringLiteral("Change role"));
    const std::string firstRole = focusedKey();
    EXPECT_EQ(firstRole.rfind("role-picker-", 0), 0u) << firstRole;
    press(app.get(), Qt::Key_Down);
    EXPECT_EQ(focusedKey().rfind("role-picker-", 0), 0u) << focusedKey();
    EXPECT_NE(focusedKey(), firstRole) << "Down moves to the next role";
    press(app.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return top() == nullptr; }));
    EXPECT_EQ(focusedKey(), memberKey);

    // The report composer: sent, it says "Report filed" and still holds the keys.
    QWidget *report = shown(QStringLiteral("report-action"));
    ASSERT_TRUE(report);
    report->setFocus(Qt::TabFocusReason);
    press(app.get(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        auto *send = qobject_cast<SolvaneControl *>(shown(QStringLiteral("field-report-send")));
        return top() && send && send->isActivatable();
    }));
    EXPECT_TRUE(keysInModal());
    ASSERT_TRUE(tabTo(QStringLiteral("field-report-send")));
    press(app.get(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        auto *title = qobject_cast<QLabel *>(shown(QStringLiteral("field-report-title")));
        return title && title->text() == QStringLiteral("Report filed");
    }));
    test::drainEvents();
    EXPECT_TRUE(keysInModal());
    EXPECT_EQ(modalName(), QStringLiteral("Report filed"));
    EXPECT_NE(focusedKey(), "solvane-dialog-close") << "on the step's first control";
    expectTabStaysInModal();
    press(app.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return top() == nullptr; }));
    EXPECT_EQ(focusedKey(), "report-action");

    // Alerts › an alert's "Mute for you", left with Escape.
    open(QStringLiteral("/alerts"), {QStringLiteral("alert-focus-quiet-muteforyou")});
    shown(QStringLiteral("alert-focus-quiet-muteforyou"))->setFocus(Qt::TabFocusReason);
    press(app.get(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shown(QStringLiteral("alarm-mute-sheet")) != nullptr; }));
    test::drainEvents();
    EXPECT_TRUE(keysInModal());
    EXPECT_FALSE(modalName().isEmpty());
    press(app.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return top() == nullptr; }));
    test::drainEvents();
    EXPECT_EQ(focusedKey(), "alert-focus-quiet-muteforyou");
}

// Adding an e-mail with the keyboard alone: the address and its name, the
// mailed code, and the step that says it is done.
// The manager, who sets up how alarms reach them.
struct ManagerModalKeys : ModalKeys {
    ManagerModalKeys() : ModalKeys("manager@demo.vorantis.test", "Manager-demo-1") {}
};

TEST_F(ManagerModalKeys, AnEmailIsAddedAndCheckedWithTheKeysAlone)
{
    open(QStringLiteral("/settings/notifications"), {QStringLiteral("site-hub-row-north-works")});
    shown(QStringLiteral("site-hub-row-north-works"))->setFocus(Qt::TabFocusReason);
    press(app.get(), Qt::Key_Return);
    QWidget *add = nullptr;
    ASSERT_TRUE(waitFor([&] { return (add = shown(QStringLiteral("add-row-email"))) != nullptr; }));
    reactivate();
    // The section's pane shows the site's ways to reach the user: the keys
    // are on its first control, the way back, not in the index beside it.
    EXPECT_TRUE(waitFor([&] { return focusedKey() == "settings-back-link"; })) << focusedKey();
    add->setFocus(Qt::TabFocusReason);
    press(app.get(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shown(QStringLiteral("add-method-destination")) != nullptr; }));
    test::drainEvents();
    EXPECT_EQ(focusedKey(), "add-method-destination");
    const QString address = QStringLiteral("max.keys@example.org");
    QTest::keyClicks(QApplication::focusWidget(), address);
    // Enter in the address does not send, since the name follows it: it
    // moves on to the name, whose offered text is ready to be typed over.
    press(app.get(), Qt::Key_Return);
    EXPECT_TRUE(shown(QStringLiteral("add-method-destination")));
    EXPECT_TRUE(sim.backend().accounts().mailbox(address).size() == 0) << "nothing was sent";
    EXPECT_EQ(focusedKey(), "add-method-name");
    if (auto *name = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        EXPECT_EQ(name->selectedText(), QStringLiteral("Email"));
    else
        ADD_FAILURE() << "the name's input has the keys";
    press(app.get(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shown(QStringLiteral("verify-code")) != nullptr; }));
    test::drainEvents();
    EXPECT_TRUE(keysInModal());
    EXPECT_EQ(focusedKey(), "verify-code");
    const auto mail = sim.backend().accounts().mailbox(address);
    ASSERT_EQ(mail.size(), 1);
    QTest::keyClicks(QApplication::focusWidget(), mail.last().code);
    press(app.get(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shown(QStringLiteral("verify-result")) != nullptr; }));
    test::drainEvents();
    EXPECT_TRUE(keysInModal());
    EXPECT_EQ(modalName(), QStringLiteral("Done"));
    EXPECT_EQ(focusedKey(), "verify-close");
    expectTabStaysInModal();
    press(app.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return top() == nullptr; }));
    test::drainEvents();
    // The site allows no more: the row that opened it gave way, and the keys
    // are on what stands nearest to it, the address just added.
    EXPECT_EQ(shown(QStringLiteral("add-row-email")), nullptr);
    EXPECT_EQ(focusedKey().rfind("method-row-", 0), 0u) << focusedKey();
    EXPECT_TRUE(accessibleName(QApplication::focusWidget()).contains(address));
}

} // namespace

/*
 * Exercises URL matching, navigation and the widget view of a router against one small route
 * table. Router tests drive go, push, pop, goBranch and back, then read the location, the branch
 * stacks and the page keys, where an equal key means the same page entry. View tests attach a
 * RouterView before navigating and recognise pages by object name or widget pointer. Results of
 * pushed pages come back as tasks, waited for only once the page has gone. Checks that a widget
 * has been deleted drain the event loop first.
 */
#include "lib/router/router.h"
#include "lib/router/router_view.h"

#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

#include <QLabel>
#include <QPushButton>

#include <functional>

#include <gtest/gtest.h>

using router::Route;
using router::Router;
using router::RouterConfig;
using router::RouteState;

namespace {

// The name serves as text and as object name, which is how view tests recognise the page on show.
// The label has no parent, so whoever calls the builder must take it over.
QWidget *labelPage(const QString &name)
{
    auto *l = new QLabel(name);
    l->setObjectName(name);
    return l;
}

// Captures the name by value because the builder is called long after this function has returned.
// Each call makes a new widget, so two entries of the same route never share one.
router::PageBuilder page(const QString &name)
{
    return [name](const RouteState &) { return labelPage(name); };
}

// A shell of three branches and a couple of top-level routes.
RouterConfig sampleConfig()
{
    RouterConfig c;
    router::ShellRoute shell;
    // Child patterns carry no leading slash and are joined to the parent's: "approve/:id" under
    // "/" matches as "/approve/:id", and "d/:uid" under "/dashboards" as "/dashboards/d/:uid".
    shell.branches.push_back({{Route{"/", page("home"), {Route{"approve/:id", page("approve")}}}}, {}});
    shell.branches.push_back(
        {{Route{"/dashboards", page("dashboards"), {Route{"d/:uid", page("viewer")}}}}, {}});
    // The "oncall" child has no page of its own. Going to "/team/oncall" ends on the team page
    // with the query tab=oncall.
    shell.branches.push_back(
        {{Route{
             "/team",
             page("team"),
             {Route::redirecting(
                 "oncall", [](const RouteState &) { return std::optional<QString>("/team?tab=oncall"); })}}},
         {}});
    // Assigned after the branches are filled in, since this copies the shell; a branch added to
    // the local variable later would not reach the configuration.
    c.shell = shell;
    // Must stay the first top-level route: the query hook test reaches the sign-in route as
    // c.routes[0].
    c.routes.push_back(Route{"/login", page("login")});
    Route modal{"/confirm", page("confirm")};
    modal.modal = true;
    c.routes.push_back(modal);
    return c;
}

} // namespace

// Matching alone, with no Router involved. The chain runs from the outermost route to the leaf, so
// its last element holds the full pattern. A branch of -1 marks a top-level route, and
// "/team/oncall" matches its own pattern because redirects are not followed here.
TEST(RouteMatching, ParametersChildrenAndCase)
{
    const RouterConfig c = sampleConfig();
    struct Case {
        QString path;
        int branch;
        QString leafPattern;
        QHash<QString, QString> params;
    };
    // The path is split before it is decoded: "ch%2F1" stays one segment and only then becomes
    // "ch/1". One trailing slash is ignored, so "/dashboards/" matches like "/dashboards".
    const std::vector<Case> cases{
        {"/", 0, "/", {}},
        {"/approve/ch%2F1", 0, "/approve/:id", {{"id", "ch/1"}}},
        {"/dashboards", 1, "/dashboards", {}},
        {"/dashboards/", 1, "/dashboards", {}},
        {"/dashboards/d/abc", 1, "/dashboards/d/:uid", {{"uid", "abc"}}},
        {"/team/oncall", 2, "/team/oncall", {}},
        {"/login", -1, "/login", {}},
    };
    for (const auto &tc : cases) {
        const auto m = router::matchPath(c, tc.path);
        ASSERT_TRUE(m) << tc.path.toStdString();
        EXPECT_EQ(m->branch, tc.branch) << tc.path.toStdString();
        EXPECT_EQ(m->chain.back().fullPath, tc.leafPattern) << tc.path.toStdString();
        EXPECT_EQ(m->pathParameters, tc.params) << tc.path.toStdString();
    }
    // Case counts, the leading slash is required and empty segments do not match. "/dashboards/d/"
    // misses because, with its trailing slash dropped, it is "/dashboards/d", which has no uid.
    for (const QString miss : {"/Dashboards", "/dashboards/d", "/dashboards/d/a/b", "/dashboards//d/a",
                               "//login", "login", "/nowhere", "/dashboards/d/"}) {
        EXPECT_FALSE(router::matchPath(c, miss)) << miss.toStdString();
    }
}

// A single go to a nested path stacks a page for each route in the chain. The viewer therefore has
// "/dashboards" below it, though that page was never visited, and pop has somewhere to lead.
TEST(Router, GoBuildsParentPagesAndPopReturnsToParent)
{
    Router r(sampleConfig());
    EXPECT_EQ(r.location(), "/");
    r.go("/dashboards/d/abc?focusPanel=3");
    EXPECT_EQ(r.location(), "/dashboards/d/abc?focusPanel=3");
    EXPECT_EQ(r.currentBranch(), 1);
    ASSERT_EQ(r.branchStack(1).size(), 2u);
    EXPECT_EQ(r.state().pathParameter("uid"), "abc");
    EXPECT_EQ(r.state().queryParameter("focusPanel"), "3");
    EXPECT_TRUE(r.pop());
    EXPECT_EQ(r.location(), "/dashboards");
    EXPECT_FALSE(r.pop()) << "the branch root cannot be popped";
}

TEST(Router, BranchesKeepTheirStacks)
{
    Router r(sampleConfig());
    r.go("/dashboards");
    r.push("/dashboards/d/one");
    r.push("/dashboards/d/two");
    // A copy of the stack, so the keys can be compared after the branch has been left and entered
    // again.
    const auto keys = r.branchStack(1);
    // The team branch has not been visited yet, so it opens at its first route.
    r.goBranch(2);
    EXPECT_EQ(r.location(), "/team");
    r.goBranch(1);
    EXPECT_EQ(r.location(), "/dashboards/d/two");
    ASSERT_EQ(r.branchStack(1).size(), 3u);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(r.branchStack(1)[i].key, keys[i].key);
    // With true as second argument the branch drops back to its first page instead of showing its
    // stack as it was left: three entries become one, and that one keeps its key.
    r.goBranch(1, true);
    EXPECT_EQ(r.location(), "/dashboards");
    EXPECT_EQ(r.branchStack(1).size(), 1u);
    EXPECT_EQ(r.branchStack(1)[0].key, keys[0].key) << "the branch root page is kept";
}

TEST(Router, LeavingTheShellResetsBranches)
{
    Router r(sampleConfig());
    r.go("/dashboards/d/abc");
    r.go("/login");
    EXPECT_FALSE(r.shellShown());
    EXPECT_TRUE(r.branchStack(1).empty());
    // The viewer went with the shell, so the branch starts again at its first route and not at
    // "/dashboards/d/abc".
    r.goBranch(1);
    EXPECT_EQ(r.location(), "/dashboards");
}

TEST(Router, TopLevelPushOverShellAndPop)
{
    Router r(sampleConfig());
    r.go("/dashboards/d/abc");
    // Unlike go in the previous test, push lays the top-level page over the shell. The shell and
    // its stacks stay, and pop uncovers the viewer again.
    r.push("/login");
    EXPECT_EQ(r.location(), "/login");
    EXPECT_TRUE(r.shellShown());
    r.pop();
    EXPECT_EQ(r.location(), "/dashboards/d/abc");

    r.go("/login");
    // The reverse order: go left only the sign-in page, and this push puts the shell above it.
    // Hence canPop holds although the branch shows its first page.
    r.push("/dashboards");
    EXPECT_EQ(r.location(), "/dashboards");
    EXPECT_TRUE(r.canPop()) << "back to the sign-in page below the shell";
    r.go("/");
    EXPECT_FALSE(r.canPop()) << "go leaves only the shell";
}

// With stop at 5 the chain 0, 1, 2, 3, 4, 5 takes exactly five hops and is followed. With stop at
// 6 a sixth hop would be needed, so the router gives up, keeps the requested "/hop/0" as location
// and sets the error.
TEST(Router, RedirectHopsAreLimitedToFive)
{
    // /hop/N redirects to /hop/N+1 until /hop/<stop>, which stays.
    for (const int stop : {5, 6}) {
        RouterConfig c = sampleConfig();
        c.routes.push_back(Route{"/hop/:n", page("hop")});
        c.redirect = [stop](const RouteState &s) -> std::optional<QString> {
            // This redirect is asked about other locations too, such as the "/" a router starts
            // at, and must let them pass.
            if (!s.path.startsWith("/hop/"))
                return std::nullopt;
            const int n = s.pathParameters.value("n").toInt();
            if (n >= stop)
                return std::nullopt;
            return QStringLiteral("/hop/%1").arg(n + 1);
        };
        Router r(c);
        r.go("/hop/0");
        if (stop == 5) {
            EXPECT_EQ(r.location(), "/hop/5");
            EXPECT_FALSE(r.state().error);
        } else {
            EXPECT_EQ(r.location(), "/hop/0");
            ASSERT_TRUE(r.state().error);
            EXPECT_TRUE(r.state().error->startsWith("Too many redirects"));
        }
    }
}

TEST(Router, RouteRedirectsAndUnknownLocations)
{
    Router r(sampleConfig());
    r.go("/team/oncall");
    EXPECT_EQ(r.location(), "/team?tab=oncall");
    r.go("/login/?x=1");
    EXPECT_EQ(r.location(), "/login?x=1") << "one trailing slash is dropped before the redirects see it";
    // An unknown path is not replaced by another one: the location stays as requested, query
    // included, and the failure is reported through state().error.
    r.go("/nowhere?x=1");
    EXPECT_EQ(r.location(), "/nowhere?x=1");
    ASSERT_TRUE(r.state().error);
    EXPECT_FALSE(r.shellShown()) << "the error page shows without the shell";
}

TEST(Router, RefreshFollowsTheRedirectAgain)
{
    bool signedIn = false;
    RouterConfig c = sampleConfig();
    // Captures signedIn by reference, so changing the flag below changes the answer of the
    // redirect the router already holds.
    c.redirect = [&](const RouteState &s) -> std::optional<QString> {
        // Exempting "/login" itself ends the chain; without that the sign-in page would redirect
        // to itself until the hop limit.
        if (!signedIn && s.path != "/login")
            return QStringLiteral("/login");
        if (signedIn && s.path == "/login")
            return QStringLiteral("/dashboards");
        return std::nullopt;
    };
    Router r(c);
    QStringList trail;
    // Connected after construction, so the first move from "/" to "/login" is not in the trail and
    // the list starts empty.
    QObject::connect(&r, &Router::locationChanged, [&](const QString &l) { trail << l; });
    EXPECT_EQ(r.location(), "/login");
    r.refresh();
    EXPECT_TRUE(trail.isEmpty()) << "nothing changed, nothing moves";
    signedIn = true;
    r.refresh();
    EXPECT_EQ(r.location(), "/dashboards");
    EXPECT_EQ(trail, QStringList{"/dashboards"});
}

TEST(Router, PushedPageResolvesWithThePopValue)
{
    Router r(sampleConfig());
    auto task = r.pushForResult("/confirm");
    EXPECT_EQ(r.location(), "/confirm");
    // The page has to be popped before the wait below, since nothing else in this test would
    // complete the task.
    r.pop(QVariant(42));
    const auto value = QCoro::waitFor(task);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toInt(), 42);
    EXPECT_EQ(r.location(), "/");
}

TEST(Router, PushedPageThatLeavesOtherwiseResolvesEmpty)
{
    Router r(sampleConfig());
    // The page is removed by go, not popped with a value, so the task still completes but carries
    // nothing.
    auto typed = r.pushFor<int>("/confirm");
    r.go("/login");
    EXPECT_FALSE(QCoro::waitFor(typed));

    // The popped text cannot be turned into a QPoint. The caller gets an empty result, the same as
    // when no value was given.
    auto wrongType = r.pushFor<QPoint>("/confirm");
    r.pop(QVariant(QStringLiteral("text")));
    EXPECT_FALSE(QCoro::waitFor(wrongType));

    auto branchPage = r.pushForResult("/dashboards/d/x");
    r.goBranch(0); // switching branches keeps the page: still waiting
    r.goBranch(1);
    r.pop(QVariant(QStringLiteral("done")));
    EXPECT_EQ(QCoro::waitFor(branchPage)->toString(), "done");
}

// A page that takes itself away leaves the user where they are: in a hidden
// branch only that branch's stack shrinks; a gone page or a branch's first
// page cannot be taken.
TEST(Router, PopPageLeavesTheCurrentBranchAlone)
{
    Router r(sampleConfig());
    r.go("/dashboards/d/abc");
    // Keys name an entry wherever it is, so the page can still be addressed once its branch is
    // hidden.
    const quint64 viewer = r.branchStack(1).back().key;
    EXPECT_EQ(r.state().pageKey, viewer) << "the builder sees the key of its page";
    r.go("/team");
    QStringList trail;
    QObject::connect(&r, &Router::locationChanged, [&](const QString &l) { trail << l; });
    EXPECT_TRUE(r.popPage(viewer));
    EXPECT_EQ(r.currentBranch(), 2);
    EXPECT_EQ(r.location(), "/team");
    EXPECT_TRUE(trail.isEmpty());
    ASSERT_EQ(r.branchStack(1).size(), 1u);
    EXPECT_FALSE(r.popPage(viewer)) << "already gone";
    EXPECT_FALSE(r.popPage(r.branchStack(1).front().key)) << "the branch keeps its first page";
    r.goBranch(1);
    EXPECT_EQ(r.location(), "/dashboards");

    // In the branch on show, the page and what was pushed above it go.
    r.push("/dashboards/d/one");
    const quint64 one = r.branchStack(1).back().key;
    auto above = r.pushForResult("/dashboards/d/two");
    // Forgets the locations recorded by goBranch and the two pushes, so that only the change made
    // by popPage is left to compare.
    trail.clear();
    // Takes the middle page of three. The page above goes with it in the same step, giving one
    // location change, and its waiting task resolves empty.
    EXPECT_TRUE(r.popPage(one));
    EXPECT_EQ(r.location(), "/dashboards");
    EXPECT_EQ(trail, QStringList{"/dashboards"});
    EXPECT_FALSE(QCoro::waitFor(above));

    // A top-level page above the shell.
    auto confirm = r.pushForResult("/confirm");
    EXPECT_TRUE(r.popPage(r.rootStack().back().page.key));
    EXPECT_EQ(r.location(), "/dashboards");
    EXPECT_FALSE(QCoro::waitFor(confirm));
}

// The way back from a page opened from another branch leads to that branch as
// it was, in one step; once the user has been elsewhere it leads to the parent.
TEST(Router, BackReturnsToTheBranchThatOpenedThePage)
{
    struct Case {
        const char *name;
        std::function<void(Router &)> before; // from the overview
        QString expected;
        int branch;
    };
    // Each setup ends on the viewer, but the way back differs. Opened straight from the team
    // branch, by go or by push, it leads to "/team". Opened from its own list, or left and entered
    // again since, it leads to the parent "/dashboards".
    const std::vector<Case> cases = {
        {"from the list",
         [](Router &r) {
             r.go("/dashboards");
             r.go("/dashboards/d/abc");
         },
         "/dashboards", 1},
        {"from another branch",
         [](Router &r) {
             r.go("/team");
             r.go("/dashboards/d/abc");
         },
         "/team", 2},
        {"pushed from another branch",
         [](Router &r) {
             r.go("/team");
             r.go("/dashboards");
             r.goBranch(2);
             r.push("/dashboards/d/abc");
         },
         "/team", 2},
        {"away and back by the tabs",
         [](Router &r) {
             r.go("/team");
             r.go("/dashboards/d/abc");
             r.goBranch(0);
             r.goBranch(1);
         },
         "/dashboards", 1},
        {"on to a third branch by a link",
         [](Router &r) {
             r.go("/team");
             r.go("/dashboards/d/abc");
             r.go("/");
             r.goBranch(1);
         },
         "/dashboards", 1},
    };
    for (const Case &c : cases) {
        Router r(sampleConfig());
        c.before(r);
        ASSERT_EQ(r.location(), "/dashboards/d/abc") << c.name;
        const quint64 viewer = r.branchStack(1).back().key;
        QStringList trail;
        QObject::connect(&r, &Router::locationChanged, [&](const QString &l) { trail << l; });
        EXPECT_TRUE(r.back(viewer)) << c.name;
        EXPECT_EQ(r.location(), c.expected) << c.name;
        EXPECT_EQ(r.currentBranch(), c.branch) << c.name;
        // Exactly one signal: when the way leads to another branch, the parent page must not show
        // up as a stop in between.
        EXPECT_EQ(trail, QStringList{c.expected}) << c.name << ": one step";
        EXPECT_EQ(r.branchStack(1).size(), 1u) << c.name << ": the page is gone from its branch";
        EXPECT_FALSE(r.back(viewer)) << c.name << ": already gone";
        EXPECT_FALSE(r.back(r.branchStack(1).front().key)) << c.name << ": the branch keeps its first page";
    }

    // The opener's stack is shown as it was, its pages kept.
    Router r(sampleConfig());
    r.go("/");
    r.push("/approve/x");
    // Remembered to show that going back uncovers the very same entry in branch 0 and does not
    // build "/approve/x" again.
    const quint64 approve = r.branchStack(0).back().key;
    r.go("/dashboards/d/abc");
    EXPECT_TRUE(r.back(r.branchStack(1).back().key));
    EXPECT_EQ(r.location(), "/approve/x");
    EXPECT_EQ(r.branchStack(0).back().key, approve);
    // A top-level page goes as popPage takes it.
    auto confirm = r.pushForResult("/confirm");
    EXPECT_TRUE(r.back(r.rootStack().back().page.key));
    EXPECT_EQ(r.location(), "/approve/x");
    EXPECT_FALSE(QCoro::waitFor(confirm));
}

TEST(Router, ResultOfARouterDestroyedWhileWaitingIsEmpty)
{
    auto r = std::make_unique<Router>(sampleConfig());
    auto task = r->pushForResult("/confirm");
    // Destroys the router while the task is pending. The task must outlive it and finish empty;
    // otherwise the wait below would never return.
    r.reset();
    EXPECT_FALSE(QCoro::waitFor(task));
}

TEST(RouterView, ShowsTopPageAndKeepsWidgetsPerEntry)
{
    Router r(sampleConfig());
    router::RouterView view(r);
    view.resize(400, 300);
    // The view has to be shown, because isVisible is false for a child of a hidden window and the
    // visibility checks below would mean nothing.
    view.show();
    ASSERT_NE(view.currentPage(), nullptr);
    EXPECT_EQ(view.currentPage()->objectName(), "home");

    r.go("/dashboards");
    // A QPointer turns null when its widget is deleted, which lets the end of the test tell
    // deletion from mere hiding.
    QPointer<QWidget> list = view.currentPage();
    r.push("/dashboards/d/a");
    EXPECT_EQ(view.currentPage()->objectName(), "viewer");
    EXPECT_FALSE(list->isVisible());
    r.goBranch(0);
    EXPECT_EQ(view.currentPage()->objectName(), "home");
    r.goBranch(1);
    r.pop();
    EXPECT_EQ(view.currentPage(), list.data()) << "the list page's widget is the same one";
    EXPECT_TRUE(list->isVisible());

    r.push("/confirm");
    EXPECT_EQ(view.currentPage()->objectName(), "confirm");
    EXPECT_TRUE(list->isVisible()) << "a modal page leaves the page below visible";

    r.go("/login");
    // Runs the pending events so that deferred deletions are carried out before the pointer is
    // checked.
    vo::test::drainEvents();
    EXPECT_TRUE(list.isNull()) << "pages that left their stack are deleted";
    EXPECT_EQ(view.shellWidget(), nullptr);
}

TEST(RouterView, NavigationFromInsideAPageIsSafe)
{
    RouterConfig c = sampleConfig();
    // Filled in once the router exists. The click handler holds a reference to this pointer and
    // reads it only when clicked, which breaks the circle between route table and router.
    Router *rp = nullptr;
    c.routes.push_back(Route{"/button", [&](const RouteState &) -> QWidget * {
                                 auto *b = new QPushButton("go");
                                 b->setObjectName("button");
                                 QObject::connect(b, &QPushButton::clicked, [&] { rp->go("/login"); });
                                 return b;
                             }});
    Router r(c);
    rp = &r;
    router::RouterView view(r);
    view.show();
    r.go("/button");
    auto *button = view.findChild<QPushButton *>("button");
    ASSERT_NE(button, nullptr);
    // click() calls the handler directly, so the router leaves this page while the button is still
    // emitting its signal. The widget must survive until that call has returned.
    button->click();
    vo::test::drainEvents();
    EXPECT_EQ(view.currentPage()->objectName(), "login");
}

TEST(RouterView, EntranceRunsForNewPagesOnly)
{
    RouterConfig c = sampleConfig();
    QStringList entered;
    // A reference into c, so both hooks land in the table and must be set before the router is
    // made from it.
    auto &dash = c.shell->branches[1].routes[0];
    dash.transition = [&](QWidget *w) { entered << w->objectName(); };
    dash.routes[0].transition = [&](QWidget *w) { entered << w->objectName(); };
    Router r(c);
    router::RouterView view(r);
    r.go("/dashboards");
    r.push("/dashboards/d/a");
    r.pop();
    r.goBranch(0);
    r.goBranch(1);
    // Five navigations, two entrances: pop and the two branch switches bring back pages that
    // already exist, and "home" has no transition set.
    EXPECT_EQ(entered, (QStringList{"dashboards", "viewer"}));
}

TEST(RouterView, APageThatFollowsItsQueryStaysAndIsToldEachNewOne)
{
    RouterConfig c = sampleConfig();
    struct Told {
        QWidget *page;
        QString location;
        std::optional<QString> focus;
    };
    std::vector<Told> told;
    const auto record = [&](QWidget *page, const RouteState &s) {
        told.push_back({page, s.uri, s.queryParameter("focusPanel")});
    };
    // The nested indexes lead from the dashboards branch to its first route and on to the "d/:uid"
    // child.
    c.shell->branches[1].routes[0].routes[0].queryChanged = record; // the viewer follows its query
    c.routes[0].queryChanged = record;                              // so does the sign-in page
    Router r(c);
    router::RouterView view(r);
    view.resize(400, 300);
    view.show();
    QStringList locations;
    QObject::connect(&r, &Router::locationChanged, [&](const QString &l) { locations << l; });

    r.go("/dashboards/d/a?focusPanel=1");
    QPointer<QWidget> viewer = view.currentPage();
    const quint64 key = r.branchStack(1).back().key;
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(told.empty()) << "a page is built with its query, not told it";

    // Only the query differs, so entry, key and widget all stay and the hook is called with the
    // new state. Without the hook the page would be replaced, as the last test shows.
    r.go("/dashboards/d/a?focusPanel=2");
    EXPECT_EQ(view.currentPage(), viewer.data());
    EXPECT_EQ(r.branchStack(1).back().key, key);
    EXPECT_EQ(r.state().pageKey, key);
    ASSERT_EQ(told.size(), 1u) << "told once";
    EXPECT_EQ(told[0].page, viewer.data());
    EXPECT_EQ(told[0].location, "/dashboards/d/a?focusPanel=2");
    EXPECT_EQ(told[0].focus, "2");
    EXPECT_EQ(r.location(), "/dashboards/d/a?focusPanel=2");
    EXPECT_EQ(locations.last(), "/dashboards/d/a?focusPanel=2");

    r.go("/dashboards/d/a?focusPanel=2");
    r.refresh();
    EXPECT_EQ(told.size(), 1u) << "the same location tells nothing";
    // Dropping the query altogether is a change as well: the hook runs and finds no focusPanel.
    r.go("/dashboards/d/a");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].focus, std::nullopt);
    EXPECT_EQ(view.currentPage(), viewer.data());

    // Another path parameter is another page, built, not told.
    r.go("/dashboards/d/b?focusPanel=2");
    EXPECT_NE(r.branchStack(1).back().key, key);
    EXPECT_EQ(view.currentPage()->objectName(), "viewer");
    EXPECT_NE(view.currentPage(), viewer.data());
    EXPECT_EQ(told.size(), 2u);
    vo::test::drainEvents();
    EXPECT_TRUE(viewer.isNull());

    // A top-level page that follows its query stays too.
    r.go("/login?from=%2Fa");
    QPointer<QWidget> login = view.currentPage();
    r.go("/login?from=%2Fb");
    EXPECT_EQ(view.currentPage(), login.data());
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2].location, "/login?from=%2Fb");
}

TEST(Router, APageWithoutAQueryHookIsBuiltAfreshForANewQuery)
{
    Router r(sampleConfig());
    router::RouterView view(r);
    view.show();
    r.go("/team");
    QPointer<QWidget> team = view.currentPage();
    const quint64 key = r.branchStack(2).back().key;
    // The redirect leads to the page already on show with a query added. The sample routes set no
    // query hook, so the entry gets a new key and a new widget.
    r.go("/team/oncall");
    EXPECT_EQ(r.location(), "/team?tab=oncall");
    EXPECT_NE(r.branchStack(2).back().key, key);
    EXPECT_NE(view.currentPage(), team.data());
    r.go("/login?x=1");
    QPointer<QWidget> login = view.currentPage();
    r.go("/login?x=2");
    EXPECT_NE(view.currentPage(), login.data());
}

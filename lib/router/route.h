#pragma once

// The declarative route table: routes with path parameters and child routes,
// one optional stateful shell of branches, redirects and the error page.

#include "lib/router/location.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace router {

class Router;

// What a builder or a redirect sees of a navigation.
struct RouteState {
    QString uri;                            // full location: path and query
    QString path;                           // path without query
    QString matchedLocation;                // the part of the path this route matched ("/dashboards")
    QString fullPath;                       // the route pattern ("/dashboards/d/:uid")
    QHash<QString, QString> pathParameters; // decoded
    QueryItems queryParameters;             // decoded, in order
    QVariant extra;
    std::optional<QString> error; // set for the error page
    quint64 pageKey = 0;          // the page this state is shown by; 0 while redirects run

    std::optional<QString> queryParameter(const QString &key) const;
    std::optional<QString> pathParameter(const QString &key) const;
};

// Returns a location to go to instead, or none to stay.
using Redirect = std::function<std::optional<QString>(const RouteState &)>;
// Builds the page widget; the router's host owns and keeps it for the life of the stack entry.
using PageBuilder = std::function<QWidget *(const RouteState &)>;
// Called on a freshly built page as it enters on top of its stack.
using EnterTransition = std::function<void(QWidget *page)>;
// Tells a page that stays the new state of its location: only the query (and
// the extra value) changed.
using QueryChanged = std::function<void(QWidget *page, const RouteState &)>;

struct Route {
    Route() = default;
    Route(QString path, PageBuilder builder, std::vector<Route> routes = {})
        : path(std::move(path)), builder(std::move(builder)), routes(std::move(routes))
    {}
    // A route that shows nothing of its own and always leads elsewhere.
    static Route redirecting(QString path, Redirect redirect)
    {
        Route r;
        r.path = std::move(path);
        r.redirect = std::move(redirect);
        return r;
    }

    // Absolute for top-level and branch routes ("/team"), relative for children ("d/:uid").
    // A segment that begins with ":" is a parameter; matching is case-sensitive.
    QString path;
    PageBuilder builder;        // none: the route only redirects or groups children
    Redirect redirect;          // runs after the top-level redirect, parents first
    std::vector<Route> routes;  // children
    EnterTransition transition; // none: the page appears at once
    // Set for a page that keeps its state in the query (a filter, a tab): a
    // change of the query alone keeps the page and tells it here. None: a new
    // query builds a new page. A different path always builds a new page.
    QueryChanged queryChanged;
    bool modal = false; // shown above the page below without hiding it
};

struct ShellBranch {
    std::vector<Route> routes;
    QString initialLocation{}; // empty: the path of the first route
};

class BranchContainer;

struct ShellRoute {
    std::vector<ShellBranch> branches;
    // Lays out the branch navigators; none gives a plain stacked container.
    std::function<BranchContainer *(const QList<QWidget *> &navigators)> containerBuilder;
    // Wraps the container (navigation rail, header ...); none shows the container alone.
    std::function<QWidget *(Router &router, QWidget *container)> builder;
};

struct RouterConfig {
    std::vector<Route> routes; // top-level routes, shown without the shell
    std::optional<ShellRoute> shell;
    QString initialLocation = QStringLiteral("/");
    Redirect redirect;     // evaluated for every navigation, matched or not
    int redirectLimit = 5; // redirects followed in a row before the navigation fails
    PageBuilder errorBuilder;
};

} // namespace router

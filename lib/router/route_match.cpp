/*
 * Finds the chain of routes for a path by a depth-first search with backtracking. The path is cut
 * into segments, each route consumes its share and hands the rest to its children, and a shared
 * RouteMatch grows along the way and is rolled back on failure. The first complete match in table
 * order wins, so a literal route must stand before a parameter route that would take the same
 * segment. The result points into the config, which must outlive it unchanged.
 */
#include "lib/router/route_match.h"

namespace router {

namespace {

// Relies on a leading "/", which matchPath checks: "/a/b/" gives "a" and "b", "/" gives nothing.
QStringList segmentsOf(const QString &path)
{
    QString p = path;
    if (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p == QLatin1String("/"))
        return {};
    return p.mid(1).split(QLatin1Char('/')); // keeps empty segments, which match nothing
}

// Matches the route's own segments at position `at`; on success appends to the
// chain and recurses into children until the whole path is used.
bool matchRoute(const Route &route, const QStringList &segments, qsizetype at, const QString &parentPath,
                const QString &parentPattern, RouteMatch &match)
{
    const QString own = route.path.startsWith(QLatin1Char('/')) ? route.path.mid(1) : route.path;
    const QStringList pattern = own.isEmpty() ? QStringList() : own.split(QLatin1Char('/'));
    if (at + pattern.size() > segments.size())
        return false;
    QHash<QString, QString> params;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString &want = pattern.at(i);
        const QString &got = segments.at(at + i);
        if (got.isEmpty())
            return false;
        // A parameter takes any non-empty segment. Decoding happens after the split, so "a%2Fb"
        // stays one segment with the value "a/b"; a malformed escape is kept raw.
        if (want.startsWith(QLatin1Char(':'))) {
            params.insert(want.mid(1), percentDecode(got).value_or(got));
        } else if (want != got) {
            return false;
        }
    }
    auto join = [](const QString &base, const QStringList &parts) {
        // A base of "/" counts as empty, so "team" under it gives "/team" and not "//team".
        QString out = base == QLatin1String("/") ? QString() : base;
        for (const auto &p : parts)
            out += QLatin1Char('/') + p;
        return out.isEmpty() ? QStringLiteral("/") : out;
    };
    const qsizetype next = at + pattern.size();
    MatchedRoute mine{&route, join(parentPath, segments.mid(at, pattern.size())), join(parentPattern, pattern)};
    match.chain.push_back(mine);
    // A whole copy is kept for the rollback, because a parameter may overwrite a parent's of the
    // same name.
    const auto savedParams = match.pathParameters;
    match.pathParameters.insert(params);
    if (next == segments.size())
        return true;
    for (const Route &child : route.routes) {
        if (matchRoute(child, segments, next, mine.matchedLocation, mine.fullPath, match))
            return true;
    }
    match.chain.pop_back();
    match.pathParameters = savedParams;
    return false;
}

// A failed try leaves match as it was, so matchPath can pass the same object on to the next list.
bool matchList(const std::vector<Route> &routes, const QStringList &segments, RouteMatch &match)
{
    for (const Route &route : routes) {
        if (matchRoute(route, segments, 0, QStringLiteral("/"), QStringLiteral("/"), match))
            return true;
    }
    return false;
}

} // namespace

std::optional<RouteMatch> matchPath(const RouterConfig &config, const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QStringList segments = segmentsOf(path);
    RouteMatch match;
    if (config.shell) {
        for (size_t b = 0; b < config.shell->branches.size(); ++b) {
            if (matchList(config.shell->branches[b].routes, segments, match)) {
                match.branch = static_cast<int>(b);
                return match;
            }
        }
    }
    if (matchList(config.routes, segments, match))
        return match;
    return std::nullopt;
}

} // namespace router

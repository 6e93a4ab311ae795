/*
 * Turns locations into stacks of pages. A navigation is first resolved through the redirects, then
 * applied to the stacks, and then settled emits the signals; the popping methods change the stacks
 * directly and settle as well. The root stack holds top-level pages and at most one shell entry,
 * which stands for the stack of the current branch. A branch has pages only while the shell is in
 * the root stack, so whatever removes the shell must empty the branches too. Pages that leave
 * complete their pending result, so that a waiting caller resumes.
 */
#include "lib/router/router.h"

namespace router {

std::optional<QString> RouteState::queryParameter(const QString &key) const
{
    for (const auto &[k, v] : queryParameters) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

std::optional<QString> RouteState::pathParameter(const QString &key) const
{
    const auto it = pathParameters.constFind(key);
    if (it == pathParameters.constEnd())
        return std::nullopt;
    return *it;
}

// The branch stacks must have their size before go runs, since apply indexes them. The signals of
// this first navigation fire before anyone can connect, so a new listener has to read location()
// itself. Pages point at routes inside m_config, so its route table must not change afterwards.
Router::Router(RouterConfig config, QObject *parent) : QObject(parent), m_config(std::move(config))
{
    if (m_config.shell)
        m_branches.resize(m_config.shell->branches.size());
    go(m_config.initialLocation);
}

// Callers still waiting in pushForResult get none. The shell entry is skipped because it has no
// page of its own; its pages sit in the branch stacks.
Router::~Router()
{
    for (auto &entry : m_root) {
        if (!entry.isShell)
            discard(entry.page);
    }
    for (auto &stack : m_branches)
        discardAll(stack);
}

// The pointer leads into a stack and is good only until the stacks change. With the shell on top,
// the current branch decides; null means there is no page to show.
const Page *Router::topPage() const
{
    if (m_root.empty())
        return nullptr;
    if (!m_root.back().isShell)
        return &m_root.back().page;
    const auto &stack = m_branches.at(m_currentBranch);
    return stack.empty() ? nullptr : &stack.back();
}

QString Router::location() const
{
    const Page *top = topPage();
    return top ? top->state.uri : QString();
}

// With no page this refers to a shared empty state. Otherwise it refers into a stack, so copy what
// is needed before navigating.
const RouteState &Router::state() const
{
    static const RouteState none;
    const Page *top = topPage();
    return top ? top->state : none;
}

bool Router::shellShown() const
{
    return std::any_of(m_root.begin(), m_root.end(), [](const RootEntry &e) { return e.isShell; });
}

// `at` picks the route of the chain that the state describes, while the path parameters come from
// the whole chain: a parent's redirect sees its child's parameters too. Without a match the whole
// path serves as matchedLocation. pageKey stays unset here, and the page-making callers fill it
// in.
RouteState Router::stateFor(const QString &location, const Location &parsed, const RouteMatch *match,
                            const MatchedRoute *at, const QVariant &extra) const
{
    RouteState s;
    s.uri = location;
    s.path = parsed.path;
    s.matchedLocation = at ? at->matchedLocation : parsed.path;
    s.fullPath = at ? at->fullPath : QString();
    if (match)
        s.pathParameters = match->pathParameters;
    s.queryParameters = parsed.query;
    s.extra = extra;
    return s;
}

namespace {

// One trailing "/" is dropped, so "/login/" is "/login" for the redirects too.
QString canonical(const QString &location)
{
    Location parsed = Location::parse(location);
    if (parsed.path.size() <= 1 || !parsed.path.endsWith(QLatin1Char('/')))
        return location;
    // "/login/?a=1" becomes "/login?a=1"; the bare "/" was left alone above.
    parsed.path.chop(1);
    return parsed.toString();
}

} // namespace

// Follows redirects until a round asks for none. Every round parses and matches again, because the
// new location may belong to another route with redirects of its own. Nothing is changed here, so
// the redirects still see the old stacks.
Router::Resolution Router::resolve(const QString &location, const QVariant &extra) const
{
    QString current = canonical(location);
    QStringList trail{location};
    for (int hops = 0;; ++hops) {
        const Location parsed = Location::parse(current);
        const auto match = matchPath(m_config, parsed.path);
        const RouteMatch *m = match ? &*match : nullptr;
        std::optional<QString> next;
        // Runs without a match too, so an unknown path can still be sent elsewhere before it
        // becomes an error.
        if (m_config.redirect)
            next = m_config.redirect(stateFor(current, parsed, m, m ? &m->chain.back() : nullptr, extra));
        // An answer equal to the current location means stay; otherwise a guard that sends
        // everyone to "/login" would loop on "/login" itself.
        if (next && *next == current)
            next.reset();
        if (!next && m) {
            for (const MatchedRoute &mr : m->chain) {
                if (!mr.route->redirect)
                    continue;
                next = mr.route->redirect(stateFor(current, parsed, m, &mr, extra));
                if (next && *next == current)
                    next.reset();
                // The first route that leads elsewhere ends the round, so a child's redirect does
                // not run when its parent has already turned the user away.
                if (next)
                    break;
            }
        }
        if (!next) {
            if (!m)
                return {current, std::nullopt, QStringLiteral("No page matches %1").arg(current)};
            return {current, match, std::nullopt};
        }
        *next = canonical(*next);
        trail << *next;
        // With a limit of 5, the fifth redirect is still followed (4 + 1 is not above 5) and a
        // sixth gives the error. The error carries the location first asked for, not the last hop.
        if (hops + 1 > m_config.redirectLimit)
            return {canonical(location), std::nullopt,
                    QStringLiteral("Too many redirects: %1").arg(trail.join(QStringLiteral(" → ")))};
        current = *next;
    }
}

// There is no route to describe, so the state holds only the location, the extra value and the
// error text.
Page Router::makeErrorPage(const Resolution &res, const QVariant &extra)
{
    Page p;
    p.key = m_nextKey++;
    const Location parsed = Location::parse(res.location);
    p.state = stateFor(res.location, parsed, nullptr, nullptr, extra);
    p.state.error = res.error.value_or(QStringLiteral("No page matches %1").arg(res.location));
    p.state.pageKey = p.key;
    return p;
}

// Needs a resolution with a match, as does makePage; both dereference it unchecked.
RouteState Router::leafState(const Resolution &res, const QVariant &extra) const
{
    return stateFor(res.location, Location::parse(res.location), &*res.match, &res.match->chain.back(),
                    extra);
}

// Each call takes a new key, so the page counts as different from earlier ones even at the same
// location. For "/dashboards/d/7?tab=2" the parent's uri is "/dashboards", and the leaf keeps the
// whole text.
Page Router::makePage(const Resolution &res, size_t chainIndex, const QVariant &extra)
{
    const MatchedRoute &mr = res.match->chain.at(chainIndex);
    Page p;
    p.key = m_nextKey++;
    p.route = mr.route;
    // A parent page stands for its own part of the path: popping back to it
    // leads to that location, without the child's query.
    const bool leaf = chainIndex + 1 == res.match->chain.size();
    const QString location = leaf ? res.location : mr.matchedLocation;
    p.state = stateFor(location, Location::parse(location), &*res.match, &mr, extra);
    p.state.pageKey = p.key;
    return p;
}

// One page per route of the chain that builds one. Pages of `reuse` that show
// the same route at the same place are kept, so their widgets survive; a
// route that follows its query keeps its page when only the query changed,
// with the new state. `onlyQueryAware` keeps no other page.
std::vector<Page> Router::pagesFor(const Resolution &res, const QVariant &extra,
                                   const std::vector<Page> *reuse, bool onlyQueryAware)
{
    std::vector<Page> pages;
    const auto &chain = res.match->chain;
    for (size_t i = 0; i < chain.size(); ++i) {
        const Route *route = chain[i].route;
        if (!route->builder)
            continue;
        const bool leaf = i + 1 == chain.size();
        // Counts pages, not routes: a route without a builder has no page, so with a chain of
        // group, list and detail the list is route 1 but page 0.
        const size_t at = pages.size();
        if (reuse && at < reuse->size() && (!onlyQueryAware || route->queryChanged)) {
            const Page &old = (*reuse)[at];
            // matchedLocation holds the actual values, so the page for "/d/1" is not reused for
            // "/d/2". A page somebody awaits is not kept either, so that its caller is resolved.
            if (old.route == route && old.state.matchedLocation == chain[i].matchedLocation && !old.result) {
                // A parent stays whatever the new query is, a leaf only for the same full
                // location. Both keep their earlier state, the extra value included.
                if (!leaf || old.state.uri == res.location) {
                    pages.push_back(old);
                    continue;
                }
                if (route->queryChanged) {
                    Page kept = old;
                    kept.state = leafState(res, extra);
                    // leafState leaves the key unset; it must equal the kept page's key, by which
                    // apply recognises the page as staying.
                    kept.state.pageKey = kept.key;
                    pages.push_back(std::move(kept));
                    continue;
                }
            }
        }
        pages.push_back(makePage(res, i, extra));
    }
    if (pages.empty()) // a route that neither builds nor redirects
        pages.push_back(makeErrorPage(
            {res.location, std::nullopt, QStringLiteral("No page for %1").arg(res.location)}, extra));
    // Never empty, so callers may use back() without a check.
    return pages;
}

// Must run before a page is dropped from a stack, or its caller would go on waiting. A repeated
// call does no harm, as the first completion wins.
void Router::discard(Page &page)
{
    if (page.result)
        page.result->complete(std::nullopt);
}

void Router::discardAll(std::vector<Page> &pages)
{
    for (auto &p : pages)
        discard(p);
    pages.clear();
}

// Drops the top-level pages above the shell, or puts the shell on top.
void Router::ensureShellOnTop()
{
    const auto it = std::find_if(m_root.begin(), m_root.end(), [](const RootEntry &e) { return e.isShell; });
    if (it == m_root.end()) {
        // Top-level pages already there stay below the shell, so pop can later return to them.
        m_root.push_back({true, {}});
        return;
    }
    for (auto j = it + 1; j != m_root.end(); ++j)
        discard(j->page);
    m_root.erase(it + 1, m_root.end());
}

// Top-level pages and error pages go to the root stack, branch pages to their branch under the
// shell. The result belongs to the last page only. No signal is sent from here: callers must
// follow up with settled.
void Router::apply(const Resolution &res, const QVariant &extra, bool asPush,
                   std::shared_ptr<PageResult> result)
{
    const int branch = res.match ? res.match->branch : -1;
    if (branch < 0) {
        std::vector<Page> pages;
        if (!res.match) {
            pages.push_back(makeErrorPage(res, extra));
        } else if (asPush) {
            // A push adds the leaf alone, without its parents, and leaves the shell and the
            // branches below untouched.
            pages.push_back(pagesFor(res, extra, nullptr).back());
        } else {
            // Top-level pages are built afresh, but for one that follows its query.
            std::vector<Page> shown;
            // With a shell in the root stack the entries would not line up with pages, so nothing
            // is offered for reuse then.
            if (!shellShown()) {
                for (const auto &entry : m_root)
                    shown.push_back(entry.page);
            }
            pages = pagesFor(res, extra, &shown, /*onlyQueryAware=*/true);
        }
        pages.back().result = result;
        if (!asPush) {
            // Reaches no result of a kept page, because pagesFor refuses to keep a page that has
            // one.
            for (auto &entry : m_root) {
                if (!entry.isShell)
                    discard(entry.page);
            }
            m_root.clear();
            // Leaving the shell ends the branches; they start afresh next time.
            for (auto &stack : m_branches)
                discardAll(stack);
        }
        for (auto &p : pages)
            m_root.push_back({false, std::move(p)});
        return;
    }

    // Has to be worked out before the root stack and m_currentBranch change below. It is true only
    // when the user sees one branch and is taken to another.
    const bool crossed = shellShown() && m_root.back().isShell && branch != m_currentBranch;
    const int before = m_currentBranch;
    if (crossed)
        leaveBranch(before);
    if (asPush) {
        ensureShellOnTop();
    } else {
        // go() leaves only the shell at the root; the branches keep their stacks.
        for (auto &entry : m_root) {
            if (!entry.isShell)
                discard(entry.page);
        }
        m_root.clear();
        m_root.push_back({true, {}});
    }
    auto &stack = m_branches.at(branch);
    m_currentBranch = branch;
    // On a branch that already has pages, a push adds just the leaf. An empty branch falls through
    // to the code below and gets the whole chain, so the leaf has its parents to go back to.
    if (asPush && !stack.empty()) {
        Page leaf = pagesFor(res, extra, nullptr).back();
        leaf.result = result;
        if (crossed)
            leaf.openedFrom = before;
        stack.push_back(std::move(leaf));
        return;
    }
    // go offers the old stack for reuse; a push gets here only with an empty one.
    std::vector<Page> pages = pagesFor(res, extra, asPush ? nullptr : &stack);
    pages.back().result = result;
    for (auto &old : stack) {
        // Kept pages are copies with the same key and new ones have fresh keys, so the key tells
        // which pages leave. This has to happen before the stack is replaced.
        const bool kept =
            std::any_of(pages.begin(), pages.end(), [&](const Page &p) { return p.key == old.key; });
        if (!kept)
            discard(old);
    }
    stack = std::move(pages);
    // A page above the branch's first leads back to where the user came from.
    if (crossed && stack.size() > 1)
        stack.back().openedFrom = before;
}

// Forgets where the top page of a branch was opened from once the user leaves that branch.
// Example: a page in branch 2 was opened from branch 0, and the user switches to 1 and returns to
// 2; back on that page then stays in branch 2 instead of jumping to 0.
void Router::leaveBranch(int index)
{
    if (index >= 0 && index < static_cast<int>(m_branches.size()) && !m_branches[index].empty())
        m_branches[index].back().openedFrom.reset();
}

// Ends every change of the stacks. The location is read after stacksChanged, so a navigation made
// by a directly connected slot is already included. m_lastLocation is set before locationChanged
// for the same reason: a nested call must compare with the new value.
void Router::settled()
{
    emit stacksChanged();
    const QString now = location();
    if (now != m_lastLocation) {
        m_lastLocation = now;
        emit locationChanged(now);
    }
}

void Router::go(const QString &location, const QVariant &extra)
{
    apply(resolve(location, extra), extra, false, nullptr);
    settled();
}

void Router::push(const QString &location, const QVariant &extra)
{
    apply(resolve(location, extra), extra, true, nullptr);
    settled();
}

// The task starts running at once, so the page is on its stack when the call returns. The
// reference arguments are used only before the wait and need not outlive the call. If the page has
// already left by then, the wait ends immediately.
QCoro::Task<std::optional<QVariant>> Router::pushForResult(const QString &location, const QVariant &extra)
{
    auto result = PageResult::create();
    apply(resolve(location, extra), extra, true, result);
    settled();
    co_return co_await result->wait();
}

// The first page of a branch can go only together with the shell, and only when something lies
// below the shell to return to.
bool Router::canPop() const
{
    if (m_root.empty())
        return false;
    if (!m_root.back().isShell)
        return m_root.size() > 1;
    return m_branches.at(m_currentBranch).size() > 1 || m_root.size() > 1;
}

bool Router::pop(std::optional<QVariant> result)
{
    if (!canPop())
        return false;
    if (!m_root.back().isShell) {
        // The page is moved out first, so its result is completed after the stack has lost it.
        Page page = std::move(m_root.back().page);
        m_root.pop_back();
        if (page.result)
            page.result->complete(std::move(result));
    } else if (auto &stack = m_branches.at(m_currentBranch); stack.size() > 1) {
        Page page = std::move(stack.back());
        stack.pop_back();
        if (page.result)
            page.result->complete(std::move(result));
    } else {
        // The shell itself leaves, back to the page below it.
        m_root.pop_back();
        // The branches end with the shell, and callers waiting on their pages get none.
        for (auto &s : m_branches)
            discardAll(s);
    }
    settled();
    return true;
}

// Removes the page with this key and everything above it, also in a branch that is not on show:
// keys 3, 5, 8 with key 5 leave 3. An unknown key or the bottom page of a stack changes nothing
// and gives false.
bool Router::popPage(quint64 key)
{
    for (auto &stack : m_branches) {
        const auto it =
            std::find_if(stack.begin(), stack.end(), [key](const Page &p) { return p.key == key; });
        if (it == stack.end())
            continue;
        if (it == stack.begin())
            return false; // a branch is never left without a page
        for (auto j = it; j != stack.end(); ++j)
            discard(*j);
        stack.erase(it, stack.end());
        settled();
        return true;
    }
    const auto it = std::find_if(m_root.begin(), m_root.end(),
                                 [key](const RootEntry &e) { return !e.isShell && e.page.key == key; });
    if (it == m_root.end() || it == m_root.begin())
        return false;
    // The shell may lie above the page and then leaves with it, which must empty the branches as
    // in pop.
    bool shellLeft = false;
    for (auto j = it; j != m_root.end(); ++j) {
        if (j->isShell)
            shellLeft = true;
        else
            discard(j->page);
    }
    m_root.erase(it, m_root.end());
    if (shellLeft) {
        for (auto &s : m_branches)
            discardAll(s);
    }
    settled();
    return true;
}

// Works like popPage for a branch page, but also returns to the branch the page was opened from.
// With a page of branch 2 opened from branch 0, it drops the page and shows branch 0 again.
bool Router::back(quint64 key)
{
    for (size_t b = 0; b < m_branches.size(); ++b) {
        auto &stack = m_branches[b];
        const auto it =
            std::find_if(stack.begin(), stack.end(), [key](const Page &p) { return p.key == key; });
        if (it == stack.end())
            continue;
        if (it == stack.begin())
            return false;
        // Copied now, because erasing from the stack invalidates the iterator.
        const std::optional<int> from = it->openedFrom;
        for (auto j = it; j != stack.end(); ++j)
            discard(*j);
        stack.erase(it, stack.end());
        const bool onShow = shellShown() && m_root.back().isShell && static_cast<int>(b) == m_currentBranch;
        // Switches only if the user is looking at this branch, and only to a branch that still has
        // a page to show.
        const bool toOpener = onShow && from && *from >= 0 && *from < static_cast<int>(m_branches.size()) &&
                              !m_branches[*from].empty();
        if (toOpener)
            m_currentBranch = *from;
        settled();
        if (toOpener)
            refresh(); // the opener's page may no longer be allowed
        return true;
    }
    // Not a branch page: top-level pages and unknown keys are left to popPage.
    return popPage(key);
}

// Runs the redirects again for the location on show, for use when their answer may have changed.
// If the answer differs, the outcome is applied like go, not like push.
void Router::refresh()
{
    const Page *top = topPage();
    if (!top)
        return;
    // Copies, because apply changes the stack that top points into.
    const QString current = top->state.uri;
    const QVariant extra = top->state.extra;
    const bool wasError = top->isError();
    const Resolution res = resolve(current, extra);
    // A normal page stays while its location still has a match, an error page while it still has
    // none. An error page whose location matches by now is therefore replaced.
    if (res.location == current && res.match.has_value() != wasError)
        return; // still where we are
    apply(res, extra, false, nullptr);
    settled();
}

void Router::goBranch(int index, bool initial)
{
    if (!m_config.shell || index < 0 || index >= static_cast<int>(m_branches.size()))
        return;
    // A branch without pages, or one asked to start over, goes to its start location. go resolves
    // redirects and settles by itself, so nothing is left to do after it.
    if (initial || m_branches[index].empty()) {
        const ShellBranch &branch = m_config.shell->branches[index];
        QString start = branch.initialLocation;
        if (start.isEmpty() && !branch.routes.empty())
            start = branch.routes.front().path;
        go(start);
        return;
    }
    // The branch keeps its own stack; only top-level pages above the shell are dropped.
    ensureShellOnTop();
    // Choosing the branch already on show keeps its top page's way back to the opener.
    if (index != m_currentBranch)
        leaveBranch(m_currentBranch);
    m_currentBranch = index;
    settled();
    refresh(); // the branch's page may no longer be allowed
}

} // namespace router

#include "moc_router.cpp"

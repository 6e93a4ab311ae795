#pragma once

// A declarative router: a root stack of pages (top-level routes, or the shell),
// and inside the shell one stack per branch. go() replaces the stack of the
// target, push() adds a page, pop() removes the top one. Switching branches
// keeps every branch's stack. Every navigation passes the top-level redirect
// and the matched routes' own redirects; refresh() evaluates them again for the
// current location.

#include "lib/router/page_result.h"
#include "lib/router/route.h"
#include "lib/router/route_match.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace router {

struct Page {
    quint64 key = 0;              // unique for the life of the router; newer pages have larger keys
    const Route *route = nullptr; // none for the error page
    RouteState state;
    std::shared_ptr<PageResult> result; // set for pages pushed for a result
    // The branch on show when a navigation from there opened this page on
    // another branch; cleared once the user leaves this page's branch.
    std::optional<int> openedFrom;
    bool isError() const { return route == nullptr; }
};

struct RootEntry {
    bool isShell = false;
    Page page; // unused for the shell
};

class Router : public QObject {
    Q_OBJECT
public:
    // Navigates to the initial location at once.
    explicit Router(RouterConfig config, QObject *parent = nullptr);
    ~Router() override;

    const RouterConfig &config() const { return m_config; }

    // Full location (path and query) of the page on top.
    QString location() const;
    const RouteState &state() const;

    void go(const QString &location, const QVariant &extra = {});
    void push(const QString &location, const QVariant &extra = {});
    // Resolves with the value the page is popped with; none when it goes otherwise.
    QCoro::Task<std::optional<QVariant>> pushForResult(const QString &location, const QVariant &extra = {});
    template <typename T>
    QCoro::Task<std::optional<T>> pushFor(const QString &location, const QVariant &extra = {})
    {
        const auto value = co_await pushForResult(location, extra);
        if (!value || !value->template canConvert<T>())
            co_return std::nullopt;
        co_return value->template value<T>();
    }

    bool canPop() const;
    // Removes the top page and resolves its result; false when nothing can be popped.
    bool pop(std::optional<QVariant> result = std::nullopt);
    // Removes the page with this key and the pages above it in its own stack,
    // leaving the current branch as it is: a page that can no longer show
    // takes itself away without moving the user. False when no stack holds
    // the page, or when it is the first page of its stack.
    bool popPage(quint64 key);
    // The way back from a page: takes it away as popPage does and, when a
    // navigation from another branch opened it and the user has stayed on its
    // branch since, shows that branch again as it was. False as for popPage.
    bool back(quint64 key);

    // Evaluates the redirects for the current location again and follows them.
    void refresh();

    int currentBranch() const { return m_currentBranch; }
    // Shows a branch with the stack it had; `initial` restarts it at its initial location.
    void goBranch(int index, bool initial = false);

    const std::vector<RootEntry> &rootStack() const { return m_root; }
    const std::vector<Page> &branchStack(int index) const { return m_branches.at(index); }
    bool shellShown() const;

signals:
    void locationChanged(const QString &location);
    // Any change of the stacks or the current branch; the host widget follows it.
    void stacksChanged();

private:
    struct Resolution {
        QString location;
        std::optional<RouteMatch> match; // none: error page
        std::optional<QString> error;
    };
    Resolution resolve(const QString &location, const QVariant &extra) const;
    RouteState stateFor(const QString &location, const Location &parsed, const RouteMatch *match,
                        const MatchedRoute *at, const QVariant &extra) const;
    RouteState leafState(const Resolution &res, const QVariant &extra) const;
    Page makePage(const Resolution &res, size_t chainIndex, const QVariant &extra);
    Page makeErrorPage(const Resolution &res, const QVariant &extra);
    std::vector<Page> pagesFor(const Resolution &res, const QVariant &extra, const std::vector<Page> *reuse,
                               bool onlyQueryAware = false);
    void ensureShellOnTop();
    void discard(Page &page);
    void discardAll(std::vector<Page> &pages);
    void apply(const Resolution &res, const QVariant &extra, bool asPush, std::shared_ptr<PageResult> result);
    // The user leaves a branch: its top page no longer leads back elsewhere.
    void leaveBranch(int index);
    void settled();
    const Page *topPage() const;

    RouterConfig m_config;
    std::vector<RootEntry> m_root;
    std::vector<std::vector<Page>> m_branches;
    int m_currentBranch = 0;
    quint64 m_nextKey = 1;
    QString m_lastLocation;
};

} // namespace router

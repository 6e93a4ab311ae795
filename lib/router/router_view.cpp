/*
 * Turns the router's stacks into widgets on screen. The view runs sync() once at construction and
 * again on each stacksChanged, and sync() compares the page keys in the stacks with the map of
 * built widgets. It drops widgets whose page is gone, creates or removes the shell, builds the
 * pages that must show, then sets visibility and stacking order. Branch pages sit in one host
 * widget per branch, root pages directly in the view. Callbacks about changed queries come last,
 * since they may change the stacks again.
 */
#include "lib/router/router_view.h"

#include <QLabel>
#include <QResizeEvent>

#include <vector>

namespace router {

namespace {

// Keeps every child at its full size; only the shown ones are visible.
class PageHost final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Windows are skipped: a dialog parented here is a child too, but keeps a geometry of its
        // own.
        for (QObject *child : children()) {
            if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
                w->setGeometry(QRect(QPoint(), event->size()));
        }
    }
};

// A resize event reaches only the children present at that moment, so a widget added later takes
// its size here.
void fill(QWidget *child, QWidget *host)
{
    child->setGeometry(QRect(QPoint(), host->size()));
}

} // namespace

// Reparenting hands the navigators to Qt's ownership. All stay hidden until the first
// setCurrentIndex().
StackedBranchContainer::StackedBranchContainer(const QList<QWidget *> &navigators, QWidget *parent)
    : BranchContainer(parent), m_navigators(navigators)
{
    for (QWidget *nav : m_navigators) {
        nav->setParent(this);
        nav->hide();
    }
}

// An index that matches no navigator, such as -1, hides them all.
void StackedBranchContainer::setCurrentIndex(int index)
{
    m_current = index;
    for (int i = 0; i < m_navigators.size(); ++i)
        m_navigators[i]->setVisible(i == index);
}

void StackedBranchContainer::resizeEvent(QResizeEvent *event)
{
    for (QWidget *nav : m_navigators)
        nav->setGeometry(QRect(QPoint(), event->size()));
}

RouterView::RouterView(Router &router, QWidget *parent) : QWidget(parent), m_router(router)
{
    connect(&m_router, &Router::stacksChanged, this, &RouterView::sync);
    // The signal reports later changes only, so the stacks that already exist are shown here.
    sync();
}

// Null when no widget was built for the key, and also when the widget was deleted elsewhere, which
// clears the QPointer.
QWidget *RouterView::pageWidget(quint64 key) const
{
    const auto it = m_pages.find(key);
    return it == m_pages.end() ? nullptr : it->second.widget.data();
}

QWidget *RouterView::currentPage() const
{
    const auto &root = m_router.rootStack();
    if (root.empty())
        return nullptr;
    if (!root.back().isShell)
        return pageWidget(root.back().page.key);
    const auto &stack = m_router.branchStack(m_router.currentBranch());
    return stack.empty() ? nullptr : pageWidget(stack.back().key);
}

void RouterView::resizeEvent(QResizeEvent *event)
{
    for (QObject *child : children()) {
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
            w->setGeometry(QRect(QPoint(), event->size()));
    }
}

// Looks the widget up by page key before building, so a page keeps its widget across syncs.
// `built` tells sync() whether the page is new to the view, which decides about its entrance.
QWidget *RouterView::ensureWidget(const Page &page, QWidget *host, bool &built)
{
    built = false;
    if (QWidget *w = pageWidget(page.key))
        return w;
    QWidget *w = nullptr;
    if (page.route && page.route->builder)
        w = page.route->builder(page.state);
    else if (m_router.config().errorBuilder)
        w = m_router.config().errorBuilder(page.state);
    // Reached when there is no builder to call or the one called returned null, so the caller gets
    // a widget in either case.
    if (!w) {
        auto *label = new QLabel;
        // Plain text keeps Qt from reading angle brackets in the error as markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(page.state.error.value_or(QString()));
        label->setAlignment(Qt::AlignCenter);
        w = label;
    }
    w->setParent(host);
    fill(w, host);
    m_pages[page.key] = {w, page.state.uri};
    built = true;
    return w;
}

// Needs a configured shell. m_navigators follows the order of the branches, as sync() uses the
// branch index to find a page's host.
void RouterView::buildShell()
{
    const ShellRoute &shell = *m_router.config().shell;
    QList<QWidget *> navigators;
    for (size_t i = 0; i < shell.branches.size(); ++i) {
        auto *nav = new PageHost;
        nav->setObjectName(QStringLiteral("router-branch-%1").arg(i));
        navigators << nav;
        m_navigators << nav;
    }
    BranchContainer *container =
        shell.containerBuilder ? shell.containerBuilder(navigators) : new StackedBranchContainer(navigators);
    m_container = container;
    // Without a shell builder the container itself becomes the shell, so m_shell and m_container
    // name the same widget.
    QWidget *outer = shell.builder ? shell.builder(m_router, container) : container;
    outer->setParent(this);
    fill(outer, this);
    m_shell = outer;
}

void RouterView::sync()
{
    // Widgets of pages that left every stack go; deleted later, since the
    // navigation may have started inside one of them.
    std::unordered_map<quint64, const Page *> live;
    for (const auto &entry : m_router.rootStack()) {
        if (!entry.isShell)
            live.emplace(entry.page.key, &entry.page);
    }
    const int branchCount =
        m_router.config().shell ? static_cast<int>(m_router.config().shell->branches.size()) : 0;
    for (int b = 0; b < branchCount; ++b) {
        for (const auto &p : m_router.branchStack(b))
            live.emplace(p.key, &p);
    }
    // Pages that stayed while their query changed, to be told once the view is in order.
    struct Tell {
        // Copies, not pointers into the stacks: an earlier callback may navigate and alter them.
        QPointer<QWidget> widget;
        QueryChanged queryChanged;
        RouteState state;
    };
    std::vector<Tell> tell;
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (const auto page = live.find(it->first); page != live.end()) {
            const Page &p = *page->second;
            if (it->second.widget && p.state.uri != it->second.location && p.route && p.route->queryChanged) {
                // Noted before the callback runs, so a sync() started from inside it does not tell
                // the page the same location again.
                it->second.location = p.state.uri;
                tell.push_back({it->second.widget, p.route->queryChanged, p.state});
            }
            ++it;
            continue;
        }
        if (QWidget *w = it->second.widget) {
            // deleteLater() waits for the event loop; hiding takes the widget off the screen at
            // once.
            w->hide();
            w->deleteLater();
        }
        it = m_pages.erase(it);
    }

    const bool shellShown = m_router.shellShown();
    if (!shellShown && m_shell) {
        m_shell->hide();
        m_shell->deleteLater();
        // The QPointer would stay set until the deletion really happens, so it is cleared by hand.
        m_shell = nullptr;
        m_navigators.clear();
    } else if (shellShown && !m_shell) {
        buildShell();
    }

    quint64 builtTop = 0;
    QWidget *builtTopWidget = nullptr;
    const Page *topPage = nullptr;
    if (shellShown) {
        for (int b = 0; b < branchCount; ++b) {
            const auto &stack = m_router.branchStack(b);
            if (stack.empty())
                continue;
            bool built = false;
            // Done for branches off screen too, but only the current one can set builtTop, so a
            // page built in the background gets no entrance.
            QWidget *top = ensureWidget(stack.back(), m_navigators[b], built);
            for (const auto &p : stack) {
                if (QWidget *w = pageWidget(p.key))
                    w->setVisible(w == top);
            }
            if (b == m_router.currentBranch()) {
                if (built) {
                    builtTop = stack.back().key;
                    builtTopWidget = top;
                }
                topPage = &stack.back();
            }
        }
        m_container->setCurrentIndex(m_router.currentBranch());
    }

    // Root layer: the last opaque entry and the modal pages above it.
    const auto &root = m_router.rootStack();
    // Walks down past modal pages. With shell, A, M1, M2 and the last two modal, base goes 3, 2, 1
    // and stops at A: A, M1 and M2 show, the shell is hidden.
    size_t base = root.empty() ? 0 : root.size() - 1;
    while (base > 0 && !root[base].isShell && root[base].page.route && root[base].page.route->modal)
        --base;
    for (size_t i = 0; i < root.size(); ++i) {
        const RootEntry &entry = root[i];
        QWidget *w = nullptr;
        if (entry.isShell) {
            w = m_shell;
        } else if (i >= base) {
            bool built = false;
            w = ensureWidget(entry.page, this, built);
            if (i + 1 == root.size()) {
                topPage = &entry.page;
                builtTop = built ? entry.page.key : 0;
                builtTopWidget = built ? w : nullptr;
            }
        } else {
            // A covered page is only looked up; one that never showed is built when it is
            // uncovered.
            w = pageWidget(entry.page.key);
        }
        if (!w)
            continue;
        w->setVisible(i >= base);
        // Raising from the bottom up leaves the widgets in stack order.
        if (i >= base)
            w->raise();
    }

    // A page that enters on top gets its route's entrance; a page revealed by
    // a pop or rebuilt for a branch switch does not.
    if (topPage && builtTopWidget && builtTop == topPage->key && builtTop > m_lastTopKey && topPage->route &&
        topPage->route->transition)
        topPage->route->transition(builtTopWidget);
    // The mark only rises. After key 7 was on top, a rebuilt page 5 fails 5 > 7 and enters without
    // a transition, while a new page 8 gets one.
    if (topPage)
        m_lastTopKey = std::max(m_lastTopKey, topPage->key);

    // Last, since a page may navigate when told.
    for (const Tell &t : tell) {
        if (t.widget)
            t.queryChanged(t.widget, t.state);
    }
}

} // namespace router

#include "moc_router_view.cpp"

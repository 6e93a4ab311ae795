/*
 * Tells whether a dashboard panel can be seen right now. An observer widget wraps a panel's view
 * and puts itself, not the view, in the registry under dashboard and panel id, and takes itself
 * out when it is rebound or destroyed. A question about a panel looks up its list of observers and
 * tests their geometry at that moment, so no visibility is stored and nothing has to be told about
 * scrolling or resizing.
 */
#include "app/features/field_report/panel_viewport.h"

#include <QVBoxLayout>

namespace vo {

void PanelViewportRegistry::registerView(const QString &dashboardUid, qint64 panelId, QWidget *view)
{
    // Creates the empty list on first use. A view registered twice under one key is kept once, so
    // a single unregister is enough to remove it.
    QList<QPointer<QWidget>> &views = m_views[Key(dashboardUid, panelId)];
    if (!views.contains(view))
        views.append(view);
}

void PanelViewportRegistry::unregisterView(const QString &dashboardUid, qint64 panelId, QWidget *view)
{
    const auto it = m_views.find(Key(dashboardUid, panelId));
    if (it == m_views.end())
        return;
    it->removeAll(view);
    // An emptied list is dropped with its key, so panels that came and went leave no entries
    // behind.
    if (it->isEmpty())
        m_views.erase(it);
}

bool PanelViewportRegistry::hasRegistrations(const QString &dashboardUid) const
{
    for (auto it = m_views.constBegin(); it != m_views.constEnd(); ++it)
        if (it.key().first == dashboardUid && !it->isEmpty())
            return true;
    return false;
}

bool PanelViewportRegistry::isOnScreen(const QString &dashboardUid, qint64 panelId) const
{
    const auto it = m_views.constFind(Key(dashboardUid, panelId));
    if (it == m_views.constEnd())
        return false;
    for (const QPointer<QWidget> &view : *it)
        if (view && isViewOnScreen(view))
            return true;
    return false;
}

int PanelViewportRegistry::viewCount(const QString &dashboardUid, qint64 panelId) const
{
    const auto it = m_views.constFind(Key(dashboardUid, panelId));
    return it == m_views.constEnd() ? 0 : int(it->size());
}

bool overlapsWindow(const QRectF &view, const QSizeF &window)
{
    // QRectF's right is left plus width, so the strict comparisons exclude mere contact: in a
    // window 800 wide, a view starting at 800 is outside and one starting at 799.5 overlaps.
    return view.right() > 0 && window.width() > view.left() && view.bottom() > 0 &&
           window.height() > view.top();
}

bool isViewOnScreen(const QWidget *view)
{
    try {
        // isVisible is also false when an ancestor is hidden, which covers views on a page that is
        // not shown.
        if (!view || !view->isVisible() || view->width() <= 0 || view->height() <= 0)
            return false;
        const QWidget *window = view->window();
        // A view that is its own window has nothing around it to be inside of, and counts as off
        // screen.
        if (!window || window == view)
            return false;
        // The part its ancestors leave of it: a panel scrolled out of its
        // list is clipped away even where the list lies inside the window.
        QRectF shown(view->mapTo(window, QPoint(0, 0)), QSizeF(view->size()));
        // All rectangles are mapped to window coordinates before they are intersected. A list
        // covering y 100 to 400 in a window 600 high leaves nothing of a view at y 450, though the
        // window alone would contain it.
        for (const QWidget *a = view->parentWidget(); a && a != window; a = a->parentWidget())
            shown &= QRectF(a->mapTo(window, QPoint(0, 0)), QSizeF(a->size()));
        if (shown.isEmpty())
            return false;
        return overlapsWindow(shown, QSizeF(window->size()));
    } catch (...) {
        return false;
    }
}

const reactive::Provider<std::shared_ptr<PanelViewportRegistry>> panelViewportRegistryProvider =
    reactive::Provider<std::shared_ptr<PanelViewportRegistry>>(
        QStringLiteral("panelViewportRegistryProvider"),
        [](reactive::Ref &) { return std::make_shared<PanelViewportRegistry>(); })
        .keepAlive();

PanelViewportObserver::PanelViewportObserver(std::shared_ptr<PanelViewportRegistry> registry,
                                             QString dashboardUid, qint64 panelId, QWidget *child,
                                             QWidget *parent)
    : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("panel-viewport-observer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    setPanel(std::move(registry), std::move(dashboardUid), panelId);
}

PanelViewportObserver::~PanelViewportObserver()
{
    // This runs before the QWidget base is torn down, while the registry's guarded pointer still
    // equals this and can be found.
    if (m_registry)
        m_registry->unregisterView(m_uid, m_panelId, this);
}

void PanelViewportObserver::setPanel(std::shared_ptr<PanelViewportRegistry> registry, QString dashboardUid,
                                     qint64 panelId)
{
    // The old registration must go before the fields change, as they hold the key it was made
    // under. On the call from the constructor the registry is still null and this step does
    // nothing.
    if (m_registry)
        m_registry->unregisterView(m_uid, m_panelId, this);
    m_registry = std::move(registry);
    m_uid = std::move(dashboardUid);
    m_panelId = panelId;
    if (m_registry)
        m_registry->registerView(m_uid, m_panelId, this);
}

QSize PanelViewportObserver::sizeHint() const
{
    // The size questions go to the wrapped view, so the wrapper does not alter the layout. The
    // guarded pointer turns null if the view is destroyed first, and the plain QWidget answers
    // then apply.
    return m_child ? m_child->sizeHint() : QWidget::sizeHint();
}

QSize PanelViewportObserver::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QWidget::minimumSizeHint();
}

bool PanelViewportObserver::hasHeightForWidth() const
{
    return m_child && m_child->hasHeightForWidth();
}

int PanelViewportObserver::heightForWidth(int width) const
{
    return m_child ? m_child->heightForWidth(width) : -1;
}

} // namespace vo

#include "moc_panel_viewport.cpp"

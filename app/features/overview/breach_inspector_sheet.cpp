// The bottom sheet that holds the breach inspector, resized by dragging its top edge.
#include "app/features/overview/breach_inspector.h"

#include "app/design_system/components/overlays/overlay_stack.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/theme/theme_access.h"
#include "lib/async/shared_task.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vo::overview {

namespace {

// The sheet's surface; dragging its top edge resizes it.
class InspectorSurface final : public SheetSurfaceBox {
public:
    explicit InspectorSurface(QWidget *parent)
        : SheetSurfaceBox(QStringLiteral("breach-inspector-sheet"), parent)
    {}
};

// The modal layer of the inspector: a bottom sheet that starts at 0.66 of
// the window's height and is dragged between 0.4 and 0.92 of it.
class InspectorRoute final : public OverlayEntry {
public:
    static Settings settings()
    {
        Settings s;
        // Opening and closing differ in length: 250 ms to slide in, 200 ms to slide out.
        s.enter = std::chrono::milliseconds(250);
        s.exit = std::chrono::milliseconds(200);
        return s;
    }

    explicit InspectorRoute(QWidget *opener) : OverlayEntry(opener, settings())
    {
        setObjectName(QStringLiteral("breach-inspector-route"));
        m_surface = new InspectorSurface(this);
        m_sheet = new SheetWithDismissHandle(m_surface);
        m_surface->setChild(m_sheet);
        m_sheet->handle()->setOnActivate([this] { finish(); });
        // Both widgets are filtered because a press beside the handle lands on the sheet itself,
        // while one on the handle goes to the handle.
        m_sheet->handle()->installEventFilter(this);
        m_sheet->installEventFilter(this);
    }
    // Settling here as well lets the coroutine awaiting done() resume when the route is deleted
    // without finish() having run, for example with its parent.
    ~InspectorRoute() override { settleLater(); }

    SheetWithDismissHandle *sheet() const { return m_sheet; }
    double extent() const { return m_extent; }
    void setExtent(double extent)
    {
        m_extent = std::clamp(extent, kInspectorMinExtent, kInspectorMaxExtent);
        layoutEntry();
    }
    void open() { present(); }
    void finish()
    {
        // Several paths lead here (the handle, dismissed(), the inspector's close callback and the
        // anchor's destruction), so a second call during the exit must do nothing.
        if (isClosing())
            return;
        close();
        settleLater();
    }
    async::SharedTask<bool> done() const { return m_done.task(); }

protected:
    void dismissed() override { finish(); }
    QRect surface() const override { return m_surface->geometry(); }
    void layoutEntry() override
    {
        const QRect r = rect();
        // QRect::bottom() is top + height - 1, hence the + 1 below. In a window 1000 px high at
        // extent 0.66 the sheet is 660 px high and its top rests at 340.
        const int h = int(std::round(r.height() * m_extent));
        m_rest = QRect(r.left(), r.bottom() + 1 - h, r.width(), h);
        progressChanged();
    }
    void progressChanged() override
    {
        update();
        const double t = std::clamp(progress(), 0.0, 1.0);
        // At progress 0 the surface lies a full sheet height below its resting place, at 1 it is
        // in place; halfway, a 660 px sheet sits 330 px too low.
        m_surface->setGeometry(m_rest.translated(0, int(std::round((1 - t) * m_rest.height()))));
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A vertical drag on the handle or the strip beside it resizes the sheet.
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            // The event position is relative to whichever widget was pressed, so it is mapped to
            // the surface before it is compared with the strip along the top edge.
            const QPoint at = static_cast<QWidget *>(watched)->mapTo(m_surface, e->position().toPoint());
            if (e->button() == Qt::LeftButton && at.y() < int(spacing().controlHeight)) {
                m_pressY = e->globalPosition().y();
                m_pressExtent = m_extent;
                m_dragging = false;
                m_tracking = true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (!m_tracking || height() <= 0)
                break;
            // Global coordinates are used because the sheet moves under the pointer while it is
            // resized, which would distort local ones.
            const double dy = e->globalPosition().y() - m_pressY;
            // A smaller movement still counts as a tap. Once the threshold is passed the drag
            // lasts until release, even if the pointer returns to where it started.
            if (!m_dragging && std::abs(dy) >= spacing().xs)
                m_dragging = true;
            if (m_dragging) {
                // Moving up makes dy negative and the sheet taller: from 0.66, 100 px up in a 1000
                // px window gives 0.76. Starting from the pressed extent keeps clamped moves from
                // adding up.
                setExtent(m_pressExtent - dy / height());
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            if (m_tracking) {
                m_tracking = false;
                if (m_dragging) {
                    m_dragging = false;
                    return true; // a drag is not a tap on the handle
                }
            }
            break;
        default:
            break;
        }
        return OverlayEntry::eventFilter(watched, event);
    }

private:
    // Completes the result on a later turn of the event loop, so the awaiting coroutine does not
    // resume inside finish() or the destructor. The lambda holds a copy of the completer instead
    // of this, since the route may be gone by then.
    void settleLater()
    {
        if (m_done.isCompleted())
            return;
        auto done = m_done;
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [done] { done.complete(true); }, Qt::QueuedConnection);
    }

    InspectorSurface *m_surface;
    SheetWithDismissHandle *m_sheet;
    double m_extent = kInspectorInitialExtent;
    // The sheet's geometry when fully open; progressChanged() shifts it down from here.
    QRect m_rest;
    async::Completer<bool> m_done;
    double m_pressY = 0;
    double m_pressExtent = kInspectorInitialExtent;
    bool m_tracking = false;
    bool m_dragging = false;
};

} // namespace

QCoro::Task<void> showBreachInspector(QWidget *anchor, reactive::Container &container, qint64 panelId,
                                      std::function<void(const QString &)> go)
{
    if (!anchor)
        co_return;
    QPointer<InspectorRoute> route = new InspectorRoute(anchor);
    // The guarded pointer turns this into a no-op once the route has been deleted.
    auto close = [route] {
        if (route)
            route->finish();
    };
    auto *inspector = new BreachInspector(container, panelId, std::move(go), close, route->sheet());
    route->sheet()->setContent(inspector);
    // A sheet whose opener went away closes.
    QObject::connect(
        anchor, &QObject::destroyed, route.data(), [close] { close(); }, Qt::QueuedConnection);
    route->open();
    // The task is taken before suspending, so nothing after the await has to touch the route.
    const async::SharedTask<bool> done = route->done();
    co_await done;
}

} // namespace vo::overview

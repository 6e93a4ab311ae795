/*
 * Shows a page as an entry of the overlay stack and hands back the value it is closed with. open()
 * picks the settings for the presentation, lets the builder make the page, ties the route to its
 * opener and presents it. layoutEntry() works out the resting place in m_rest, and
 * progressChanged() derives the visible position and opacity from that and the entry's progress.
 * finish() starts the closing and queues the result; the destructor queues an empty one if none
 * has been delivered.
 */
#include "app/design_system/components/overlays/modal_route.h"

#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/motion/fade_opacity.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vo {

namespace {

// Room kept clear around a centred page, as the toolkit's dialogs keep it.
constexpr int kInsetX = 40;
constexpr int kInsetY = 24;
constexpr int kSheetMaxWidth = 640;
constexpr double kSheetMaxHeightShare = 9.0 / 16.0;

// The surface of a bottom sheet.
class SheetSurface final : public SheetSurfaceBox {
public:
    explicit SheetSurface(QWidget *parent) : SheetSurfaceBox(QStringLiteral("solvane-bottom-sheet"), parent)
    {}
    using SolvaneModalBox::setChild;
};

// Resumes whoever waits on the next turn of the event loop: never from inside
// a button's handler or a window's teardown.
void settleLater(const async::Completer<std::optional<QVariant>> &done, std::optional<QVariant> value)
{
    // The lambda keeps its own copy of the completer, since the route may be deleted before the
    // queued call runs.
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [done, value = std::move(value)] { done.complete(value); }, Qt::QueuedConnection);
}

} // namespace

ModalRoute::ModalRoute(QWidget *opener, ModalPresentation presentation, Settings settings,
                       ModalTransitionBuilder transition)
    : OverlayEntry(opener, std::move(settings)), m_presentation(presentation),
      m_transition(std::move(transition))
{
    setObjectName(QStringLiteral("solvane-modal-route"));
}

ModalRoute::~ModalRoute()
{
    // Covers a route deleted without finish(), so that its caller does not wait forever.
    if (!m_done.isCompleted())
        settleLater(m_done, std::nullopt);
}

ModalRoute *ModalRoute::of(const QWidget *inside)
{
    // Starts at the widget itself, so a route passed in finds itself.
    for (const QWidget *w = inside; w; w = w->parentWidget())
        if (auto *route = qobject_cast<const ModalRoute *>(w))
            return const_cast<ModalRoute *>(route);
    return nullptr;
}

// Returns null without an opener or a builder, and also when the builder makes no page. The dialog
// presentation changes only the barrier and keeps the other defaults.
ModalRoute *ModalRoute::open(QWidget *opener, ModalPresentation presentation, const ModalBuilder &builder,
                             ModalTransitionBuilder transition)
{
    if (!opener || !builder)
        return nullptr;
    Settings settings;
    // Dimmed as the toolkit's modals are, in every appearance: the window
    // under a dialog reads as out of reach on a dark shell too.
    settings.barrier = kDialogBarrier;
    switch (presentation) {
    case ModalPresentation::dialog:
        break;
    case ModalPresentation::generalDialog:
        // The transition builder brings its own curve.
        settings.barrierDismissible = false;
        settings.barrier = kGeneralDialogBarrier;
        settings.enter = settings.exit = std::chrono::milliseconds(250);
        settings.curve = QEasingCurve(QEasingCurve::Linear);
        break;
    case ModalPresentation::bottomSheet:
        settings.enter = std::chrono::milliseconds(250);
        settings.exit = std::chrono::milliseconds(200);
        break;
    case ModalPresentation::page:
        settings.enter = settings.exit = std::chrono::milliseconds(250);
        settings.barrier = kPageBarrier;
        break;
    }
    auto *route = new ModalRoute(opener, presentation, settings, std::move(transition));
    QWidget *parent = route;
    // The surface has to exist before the builder runs, because a sheet's page is built with it as
    // parent.
    if (presentation == ModalPresentation::bottomSheet)
        parent = route->m_sheet = new SheetSurface(route);
    QWidget *page = nullptr;
    try {
        page = builder(parent);
    } catch (...) {
        // The route is not yet presented, so it is deleted directly; the surface and whatever the
        // builder had parented to them go with it.
        delete route;
        throw;
    }
    if (!page) {
        delete route;
        return nullptr;
    }
    // The cast holds because m_sheet is only ever set above, to a SheetSurface.
    if (route->m_sheet)
        static_cast<SheetSurface *>(route->m_sheet)->setChild(page);
    else if (page->parentWidget() != route)
        page->setParent(route);
    // Qt hides a widget when its parent changes, so the page needs an explicit show.
    page->show();
    route->m_page = page;
    // A modal whose opener went away closes; its caller gets none.
    connect(
        opener, &QObject::destroyed, route, [route] { route->finish(std::nullopt); }, Qt::QueuedConnection);
    // Comes last: until the page or the sheet is set, frameWidget() is null and there is nothing
    // to lay out.
    route->present();
    return route;
}

void ModalRoute::finish(std::optional<QVariant> value)
{
    // The result is delivered a turn later, so the completer is still open just after the first
    // call; isClosing() turns away a second call in that gap.
    if (isClosing() || m_done.isCompleted())
        return;
    close();
    settleLater(m_done, std::move(value));
}

QWidget *ModalRoute::frameWidget() const
{
    // A sheet moves as a whole with the page inside it; the other presentations move the page
    // itself.
    return m_sheet ? m_sheet : m_page;
}

QRect ModalRoute::surface() const
{
    QWidget *f = frameWidget();
    // The current geometry, which during a transition may differ from the resting frame().
    return f ? f->geometry() : QRect();
}

void ModalRoute::layoutEntry()
{
    QWidget *f = frameWidget();
    if (!f)
        return;
    const QRect r = rect();
    if (m_presentation == ModalPresentation::page) {
        m_rest = r;
    } else if (m_presentation == ModalPresentation::bottomSheet) {
        const int w = std::min(r.width(), kSheetMaxWidth);
        // In a window 1000 by 900 the sheet is 640 wide and starts at 180. Its height is limited
        // to 506, so a page that prefers 300 gets it and starts at 600.
        const int h = std::clamp(preferredHeightAt(f, w), 0, int(r.height() * kSheetMaxHeightShare));
        // QRect::bottom() is one less than top plus height, hence the + 1 that sets the sheet
        // flush with the edge.
        m_rest = QRect(r.left() + (r.width() - w) / 2, r.bottom() + 1 - h, w, h);
    } else {
        // Centred, as wide as the page prefers and as tall as it needs at
        // that width, within the room and the page's own maximum.
        const QRect room = r.adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
        const int hint = f->sizeHint().width();
        // A page without a usable width hint takes the whole room. In a window 800 wide the room
        // is 720, so a hint of 900 gives 720 and a hint of 500 stays 500, starting at 150.
        const int w =
            std::max(0, std::min({hint > 0 ? hint : room.width(), f->maximumWidth(), room.width()}));
        const int h = std::max(0, std::min({preferredHeightAt(f, w), f->maximumHeight(), room.height()}));
        m_rest = QRect(r.left() + (r.width() - w) / 2, r.top() + (r.height() - h) / 2, w, h);
    }
    // Only m_rest has changed so far; this moves the widget, at the current progress, so a resize
    // in mid-transition does not make it jump to its end.
    progressChanged();
}

void ModalRoute::progressChanged()
{
    update(); // the barrier
    QWidget *f = frameWidget();
    if (!f)
        return;
    const double t = std::clamp(progress(), 0.0, 1.0);
    ModalTransition look;
    switch (m_presentation) {
    case ModalPresentation::dialog:
    case ModalPresentation::page:
        look.opacity = t;
        break;
    case ModalPresentation::generalDialog:
        // Without a transition builder a general dialog simply fades.
        look = m_transition ? m_transition(t) : ModalTransition{t, {}};
        break;
    case ModalPresentation::bottomSheet:
        // A sheet 400 high is 300 below its resting place at a progress of 0.25.
        look.offset = QPointF(0, (1 - t) * m_rest.height());
        break;
    }
    // The offset is applied to the resting place rather than to the current geometry, so steps do
    // not add up.
    f->setGeometry(m_rest.translated(look.offset.toPoint()));
    setFadeOpacity(f, look.opacity);
}

// True means that a route was found, not that the value was taken: a route already closing keeps
// its first result.
bool closeModal(QWidget *inside, std::optional<QVariant> value)
{
    ModalRoute *route = ModalRoute::of(inside);
    if (!route)
        return false;
    route->finish(std::move(value));
    return true;
}

} // namespace vo

#include "moc_modal_route.cpp"

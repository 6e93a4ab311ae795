/*
 * Covers a window with a child widget that dims it and frames the given content as a dialog or a
 * sheet. The constructor takes over the content, places it, shows it and starts the fade; from
 * then on an event filter on the window repeats the placing at each resize. place() computes
 * m_frame, which painting and the test for presses outside both rely on. Closing goes through
 * finish() or the destructor, and both complete m_done, on which showModal waits.
 */
#include "app/design_system/components/modal_overlay.h"

#include "app/design_system/components/solvane_paint.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vo {

namespace {

constexpr std::chrono::milliseconds kTransition{250};

} // namespace

ModalOverlay::ModalOverlay(QWidget *window, QWidget *content, ModalOptions options)
    : ThemedWidget(window), m_window(window), m_content(content), m_options(options),
      m_fade([this] { update(); })
{
    setObjectName(QStringLiteral("solvane-modal-overlay"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    content->setParent(this);
    // A child does not follow its parent's size by itself, so resizes have to be watched on the
    // window.
    window->installEventFilter(this);
    // Placed before it is shown, so that the first paint already has a frame.
    place();
    raise();
    show();
    content->show();
    content->setFocus();
    m_fade.animateTo(1, kTransition, QEasingCurve(QEasingCurve::OutCubic));
}

ModalOverlay::~ModalOverlay()
{
    // The window may delete the overlay as its child without finish() being called; this still
    // ends the wait, with no value.
    m_done.complete(std::nullopt);
}

// The search starts at the parent, so an overlay passed in does not find itself.
ModalOverlay *ModalOverlay::of(const QWidget *widget)
{
    for (QObject *o = widget ? widget->parent() : nullptr; o; o = o->parent())
        if (auto *overlay = qobject_cast<ModalOverlay *>(o))
            return overlay;
    return nullptr;
}

void ModalOverlay::finish(std::optional<QVariant> value)
{
    if (m_done.isCompleted())
        return;
    hide();
    // Deletion is deferred because finish() may be running inside this overlay's own mouse or key
    // handler.
    deleteLater();
    m_done.complete(std::move(value));
}

bool ModalOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    // The resize is only observed; the window still handles it.
    return ThemedWidget::eventFilter(watched, event);
}

void ModalOverlay::place()
{
    if (!m_window)
        return;
    setGeometry(m_window->rect());
    const auto &sp = spacing();
    const double margin = sp.xl; // kept clear around a dialog, above a sheet
    const double W = width();
    const double H = height();
    // The -1 is a placeholder that is never read: content with height for width is asked again
    // below, once the width is known.
    const double hint = m_content->hasHeightForWidth() ? -1 : m_content->sizeHint().height();
    if (m_options.form == ModalForm::dialog) {
        const double maxWidth = m_options.maxWidth.value_or(sp.dialogMaxWidth);
        const double maxHeight = m_options.maxHeight.value_or(sp.dialogMaxHeight);
        // With a margin of 24 and a maximum of 560, a window 400 wide gives a dialog 352 wide. The
        // outer max stops a tiny window from yielding a negative size.
        const double w = std::max(0.0, std::min(maxWidth, W - 2 * margin));
        const double want = m_content->hasHeightForWidth() ? m_content->heightForWidth(int(w)) : hint;
        const double h = std::max(0.0, std::min({maxHeight, H - 2 * margin, want}));
        m_frame = QRectF((W - w) / 2, (H - h) / 2, w, h);
        m_content->setGeometry(m_frame.toRect());
    } else {
        const double w = W;
        // A sheet takes the full width and ignores maxWidth and maxHeight. Its handle area is
        // added to what the content wants, and the content is placed below that area.
        const double want =
            (m_content->hasHeightForWidth() ? m_content->heightForWidth(int(w)) : hint) + sp.sheetHandleArea;
        const double h = std::max(0.0, std::min(want, H - margin));
        m_frame = QRectF(0, H - h, w, h);
        m_content->setGeometry(m_frame.adjusted(0, sp.sheetHandleArea, 0, 0).toRect());
    }
}

void ModalOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const auto &el = elevation();
    const auto &sp = spacing();
    const double t = m_fade.value();
    p.fillRect(rect(), withAlpha(c.scrim, t));
    // This fades the frame and the handle only; the content is a child widget and paints itself.
    p.setOpacity(t);
    QPainterPath path;
    if (m_options.form == ModalForm::dialog) {
        const double r = el.radiusSheet;
        path.addRoundedRect(m_frame, r, r);
    } else {
        const double r = m_options.sheetRadius.value_or(el.radiusBottomSheet);
        const QRectF f = m_frame;
        // The two top corners are curves with the corner as control point; the bottom ones stay
        // square against the window's edge.
        path.moveTo(f.left(), f.bottom());
        path.lineTo(f.left(), f.top() + r);
        path.quadTo(f.left(), f.top(), f.left() + r, f.top());
        path.lineTo(f.right() - r, f.top());
        path.quadTo(f.right(), f.top(), f.right(), f.top() + r);
        path.lineTo(f.right(), f.bottom());
        path.closeSubpath();
    }
    p.fillPath(path, c.surfaceOverlay);
    p.setPen(QPen(c.hairline, el.hairlineWidth));
    p.drawPath(path);
    if (m_options.form == ModalForm::sheet) {
        // The dismiss handle, a pill.
        const QRectF handle(m_frame.center().x() - sp.sheetHandleWidth / 2, m_frame.top() + sp.sm,
                            sp.sheetHandleWidth, sp.sheetHandleHeight);
        paintRoundedBox(p, handle, sp.sheetHandleHeight / 2, withAlpha(c.textTertiary, 0.6));
    }
}

// Presses that the content ignores arrive here too, so the frame is tested before closing. The
// event stays accepted and does not travel on to the window.
void ModalOverlay::mousePressEvent(QMouseEvent *event)
{
    if (!m_frame.contains(event->position()))
        finish(std::nullopt);
}

void ModalOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

QCoro::Task<std::optional<QVariant>> showModal(QWidget *anchor, QWidget *content, ModalOptions options)
{
    QWidget *window = anchor ? anchor->window() : nullptr;
    if (!window) {
        // The caller has handed over the content, so it must be deleted when there is no window to
        // show it in.
        delete content;
        co_return std::nullopt;
    }
    auto *overlay = new ModalOverlay(window, content, options);
    // The task is held in the coroutine itself, so the wait does not touch the overlay, which may
    // be gone by the time it resumes.
    auto done = overlay->result();
    co_return co_await done;
}

} // namespace vo

#include "moc_modal_overlay.cpp"

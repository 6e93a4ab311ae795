/*
 * Offers two ways into a report: a button that draws itself, and a hold or context menu on a
 * panel. Both end in showFieldReport(), started through async::spawn, and both follow
 * reportingSuppressedProvider, which hides the button and takes the callback off the panel. For
 * the hold, a HoldWatcher looks at the mouse events of its window, picks the PanelLongPressTarget
 * around the press and starts its timer. A drag or a release stops the timer; if it runs out
 * first, the target marks the watcher as fired and runs its callback.
 */
#include "app/features/field_report/report_entry_points.h"

#include "app/design_system/components/controls/window_press_filter.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/field_report/field_report_composer.h"
#include "app/features/field_report/report_capture.h"
#include "lib/async/spawn.h"
#include "lib/reactive/widget_subscription.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QVBoxLayout>

#include <cmath>

namespace vo {

namespace {

constexpr char16_t kReportGlyph = 0xE0CC;
const QString kReportLabel = QStringLiteral("Report");
const QString kReportSpoken = QStringLiteral("Report a problem with this screen");

// addWidget() makes owner the parent of child, so the owner also deletes it. A null child leaves
// an empty layout.
void fill(QWidget *owner, QWidget *child)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

// Holds of the mouse on the panels of one window that can be reported: the
// window's press filter finds the panel a press landed in.
class HoldWatcher final : public WindowPressFilter {
public:
    explicit HoldWatcher(QWidget *window) : WindowPressFilter(window) {}

    QPointer<PanelLongPressTarget> pressed;
    QPoint pressedAt;
    bool fired = false;

protected:
    bool mouseEvent(QWidget *target, QMouseEvent *event) override;
};

// Climbs from the widget under the mouse to the nearest target. That one decides: if it has no
// gesture the result is null, and a target further out is not tried.
PanelLongPressTarget *targetAbove(QWidget *watched)
{
    for (QWidget *w = watched; w; w = w->parentWidget())
        if (auto *t = qobject_cast<PanelLongPressTarget *>(w))
            return t->hasGesture() ? t : nullptr;
    return nullptr;
}

} // namespace

// ---- the action ----------------------------------------------------------------

ReportActionLook reportActionLook(const ReportActionPaint &ctx)
{
    // Both painting and sizeHint() take their measures from here, so the space asked for matches
    // what is drawn. ink is left unset when the button is neither pressed nor hovered, and pressed
    // wins over hovered.
    const VorantisColors &c = *ctx.theme->colors;
    ReportActionLook look;
    look.foreground = c.textSecondary;
    if (ctx.pressed || ctx.hovered)
        look.ink = withAlpha(c.textPrimary, ctx.pressed ? 0.08 : 0.04);
    look.horizontalPadding = ctx.compact ? 0 : ctx.theme->spacing->sm;
    look.glyphSize = 18;
    look.gap = ctx.theme->spacing->xs;
    look.minSide = ctx.theme->spacing->minTapTarget;
    look.showsLabel = !ctx.compact;
    return look;
}

void paintReportAction(QPainter &p, const ReportActionPaint &ctx)
{
    const ReportActionLook look = reportActionLook(ctx);
    const QRectF box(QPointF(0, 0), ctx.size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (look.ink.isValid())
        paintRoundedBox(p, box, ctx.theme->elevation->radiusControl, look.ink);
    const TextStyle &style = ctx.theme->typography->label;
    const double labelWidth = look.showsLabel ? textWidth(style, kReportLabel, ctx.textScale) : 0;
    const double content = look.glyphSize + (look.showsLabel ? look.gap + labelWidth : 0);
    const double inner = std::max(0.0, box.width() - 2 * look.horizontalPadding);
    // Centres glyph and label as one block, and starts at the left padding when they do not fit.
    // For a width of 100, padding 8, glyph 18, gap 4 and label 40: content is 62, inner 84, left 8
    // + 11 = 19, and the label starts at 41.
    double left = look.horizontalPadding + std::max(0.0, (inner - std::min(content, inner)) / 2);
    const QRectF glyph(left, (box.height() - look.glyphSize) / 2, look.glyphSize, look.glyphSize);
    icons::paintIcon(p, glyph, kReportGlyph, look.glyphSize, look.foreground);
    if (look.showsLabel) {
        left += look.glyphSize + look.gap;
        const double room = std::max(0.0, box.width() - look.horizontalPadding - left);
        paintTextLine(p, QRectF(left, 0, room, box.height()), style, kReportLabel, look.foreground,
                      Qt::AlignLeft | Qt::AlignVCenter, ctx.textScale);
    }
    p.restore();
}

ReportAction::ReportAction(reactive::Container &container, QWidget *parent)
    : SolvaneControl(parent), m_container(container)
{
    setObjectName(QStringLiteral("report-action"));
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(kReportSpoken);
    setToolTip(kReportSpoken);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    reactive::Container *c = &m_container;
    setOnActivate([this, c] { async::spawn(showFieldReport(this, *c), QStringLiteral("field report")); });
    reactive::listen(
        container, reportingSuppressedProvider, this,
        [this](bool suppressed) {
            // Set before setVisible(), whose override reads it; the other order would test the old
            // value.
            m_suppressed = suppressed;
            setVisible(!suppressed);
        },
        true);
}

void ReportAction::setVisible(bool visible)
{
    // show() ends up here as well, so a caller cannot bring the button back while reporting is
    // suppressed.
    SolvaneControl::setVisible(visible && !m_suppressed);
}

void ReportAction::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    // The label and padding change the size hint, so the layout has to ask again; a repaint alone
    // would keep the old width.
    updateGeometry();
    update();
}

QSize ReportAction::sizeHint() const
{
    ReportActionPaint ctx{themeOf(this), {}, m_compact, false, false, TextScale::of(this)};
    const ReportActionLook look = reportActionLook(ctx);
    double width = look.glyphSize + 2 * look.horizontalPadding;
    if (look.showsLabel)
        width += look.gap + textWidth(ctx.theme->typography->label, kReportLabel, ctx.textScale);
    // Rounded up so that a fraction of a pixel does not cut the label. With a minSide of 44, a
    // compact button whose glyph is 18 wide becomes 44 by 44.
    return QSize(int(std::ceil(std::max(width, look.minSide))), int(std::ceil(look.minSide)));
}

void ReportAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintReportAction(
        p, {themeOf(this), QSizeF(size()), m_compact, isHovered(), isPressed(), TextScale::of(this)});
}

// ---- the long press ------------------------------------------------------------

bool HoldWatcher::mouseEvent(QWidget *target, QMouseEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (event->button() != Qt::LeftButton)
            break;
        if (PanelLongPressTarget *t = targetAbove(target)) {
            // A press that starts a new hold first ends the one before, so two panels do not count
            // down at once.
            if (pressed)
                pressed->stopHold();
            pressed = t;
            pressedAt = event->globalPosition().toPoint();
            fired = false;
            t->startHold();
        }
        break;
    }
    case QEvent::MouseMove: {
        // With a drag distance of 10, a move by 6 and 5 has length 11 and ends the hold. pressed
        // stays set, and the release clears it.
        if (pressed && !fired &&
            (event->globalPosition().toPoint() - pressedAt).manhattanLength() >
                QApplication::startDragDistance())
            pressed->stopHold(); // a drag, not a hold
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (event->button() != Qt::LeftButton || !pressed)
            break;
        pressed->stopHold();
        pressed.clear();
        if (fired) {
            fired = false;
            // The hold was the gesture: the release is no tap on what lies under it.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

PanelLongPressTarget::PanelLongPressTarget(std::function<void()> onLongPress, QWidget *child, QWidget *parent)
    : QWidget(parent), m_onLongPress(std::move(onLongPress)), m_child(child)
{
    setObjectName(QStringLiteral("panel-long-press"));
    fill(this, child);
    m_hold.setSingleShot(true);
    m_hold.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    QObject::connect(&m_hold, &QTimer::timeout, this, [this] {
        HoldWatcher *watcher = WindowPressFilter::find<HoldWatcher>(this);
        // The timer may run out when the watcher is gone or follows another panel; the callback is
        // not run then.
        if (!watcher || watcher->pressed != this)
            return;
        watcher->fired = true;
        // The press under the hold ends here, outside of everything, so that
        // nothing under it takes it for a tap.
        if (QWidget *grabber = QWidget::mouseGrabber()) {
            QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1e5, -1e5), QPointF(-1e5, -1e5),
                               Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(grabber, &cancel);
        }
        longPress();
    });
}

PanelLongPressTarget::~PanelLongPressTarget() = default;

// Clearing the callback also stops a hold under way. A target that is not yet visible asks for its
// watcher in showEvent() instead.
void PanelLongPressTarget::setOnLongPress(std::function<void()> onLongPress)
{
    m_onLongPress = std::move(onLongPress);
    if (!m_onLongPress)
        m_hold.stop();
    else if (isVisible())
        WindowPressFilter::of<HoldWatcher>(this);
}

void PanelLongPressTarget::showEvent(QShowEvent *event)
{
    // Shown, it lies in the window whose presses reach it.
    if (m_onLongPress)
        WindowPressFilter::of<HoldWatcher>(this);
    QWidget::showEvent(event);
}

void PanelLongPressTarget::longPress()
{
    if (m_onLongPress) {
        const auto run = m_onLongPress; // the callback may replace it
        run();
    }
}

void PanelLongPressTarget::contextMenuEvent(QContextMenuEvent *event)
{
    // Without a callback the event is left to the parent widgets. With one, a right click or the
    // menu key runs it at once, with no hold needed.
    if (!m_onLongPress) {
        event->ignore();
        return;
    }
    event->accept();
    longPress();
}

QSize PanelLongPressTarget::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QWidget::sizeHint();
}

QSize PanelLongPressTarget::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QWidget::minimumSizeHint();
}

bool PanelLongPressTarget::hasHeightForWidth() const
{
    return m_child && m_child->hasHeightForWidth();
}

int PanelLongPressTarget::heightForWidth(int width) const
{
    return m_child ? m_child->heightForWidth(width) : -1;
}

ReportLongPress::ReportLongPress(reactive::Container &container, qint64 panelId, QWidget *child,
                                 QWidget *parent)
    : QWidget(parent), m_container(container), m_panelId(panelId),
      m_target(new PanelLongPressTarget({}, child, this))
{
    setObjectName(QStringLiteral("report-long-press"));
    fill(this, m_target);
    // m_target starts without a callback and must exist before this listener is set up, since
    // sync() writes to it.
    reactive::listen(
        container, reportingSuppressedProvider, this, [this](bool suppressed) { sync(suppressed); }, true);
}

void ReportLongPress::sync(bool suppressed)
{
    if (suppressed) {
        // An empty callback turns off both the hold and the context menu of the panel.
        m_target->setOnLongPress({});
        return;
    }
    reactive::Container *c = &m_container;
    const qint64 id = m_panelId;
    // The callback is stored in m_target and runs from a copy, so it checks through the QPointer
    // that this widget still exists. The container has no such check and must outlive the
    // callback.
    QPointer<ReportLongPress> self(this);
    m_target->setOnLongPress([self, c, id] {
        if (self)
            async::spawn(showFieldReport(self, *c, id), QStringLiteral("field report"));
    });
}

QSize ReportLongPress::sizeHint() const
{
    return m_target->sizeHint();
}

QSize ReportLongPress::minimumSizeHint() const
{
    return m_target->minimumSizeHint();
}

bool ReportLongPress::hasHeightForWidth() const
{
    return m_target->hasHeightForWidth();
}

int ReportLongPress::heightForWidth(int width) const
{
    return m_target->heightForWidth(width);
}

} // namespace vo

#include "moc_report_entry_points.cpp"

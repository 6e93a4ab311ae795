/*
 * Covers the anchor's window with a child widget, places a panel of rows on it and reports one
 * result. `open` builds the menu, shows it and picks the focus. Activating a row leads to
 * `choose`, while Escape or a press outside the panel leads to `dismiss`; both end in `finish`,
 * which emits the index once and schedules deletion. `showSolvaneMenu` wraps this in a coroutine
 * that waits for the signal.
 */
#include "app/design_system/components/solvane_menu.h"

#include "app/design_system/art/glow.h"
#include "app/design_system/components/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QCoroSignal>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vo {
namespace {

constexpr double kEdge = 8;
constexpr double kCheckSlot = 16;
constexpr double kRowPadding = 12;
constexpr double kPanelRadius = 4;
constexpr std::chrono::milliseconds kFade{120};

class MenuPanel : public ThemedWidget {
public:
    explicit MenuPanel(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("solvane-menu-panel"));
        setAccessibleRole(this, QAccessible::PopupMenu);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintRoundedBox(p, QRectF(rect()), kPanelRadius, colors().surfaceOverlay, colors().hairline, 1);
    }
};

} // namespace

// Example with an overlay 400 high, no padding and an anchor from 300 to 340: there is 392 - 340 =
// 52 below and 300 - 8 = 292 above. A panel 120 high doesn't fit below, so it goes above at y =
// 180; one 40 high stays below at 340. A panel taller than both sides is cut to the larger one.
QRectF menuPlacement(const QRectF &anchor, const QSizeF &overlay, const QMarginsF &pad, const QSizeF &panel)
{
    const double left = pad.left() + kEdge;
    const double top = pad.top() + kEdge;
    const double right = overlay.width() - pad.right() - kEdge;
    const double bottom = overlay.height() - pad.bottom() - kEdge;
    const double below = bottom - anchor.bottom();
    const double above = anchor.top() - top;
    const double w = std::min(panel.width(), std::max(0.0, right - left));
    const double h = std::min(panel.height(), std::max(0.0, std::max(below, above)));
    double y = anchor.bottom();
    if (h > below && below < above)
        y = anchor.top() - h;
    // The inner max keeps the upper bound from falling under `left`, which `std::clamp` requires.
    // In an overlay 300 wide, a panel of 180 for an anchor at 200 moves left to 292 - 180 = 112.
    const double x = std::clamp(anchor.left(), left, std::max(left, right - w));
    return QRectF(x, y, w, h);
}

SolvaneMenuRow::SolvaneMenuRow(const SolvaneMenuItem &item, QWidget *parent) : SolvaneControl(parent), m_item(item)
{
    setObjectName(QStringLiteral("solvane-menu-item"));
    setAccessibleRole(this, QAccessible::MenuItem);
    setAccessibleName(item.label);
    setAccessibleSelected(this, item.selected);
    setAccessibleDisabled(this, !item.enabled);
}

QSize SolvaneMenuRow::sizeHint() const
{
    const auto &s = spacing();
    const double w = 2 * kRowPadding + kCheckSlot + 12 + textWidth(typography().labelStrong, m_item.label,
                                                                    TextScale::of(this));
    const double h = std::max(s.minTapTarget + 4, textHeight(typography().labelStrong, TextScale::of(this)) + 8);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void SolvaneMenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &c = colors();
    // The press shade shows only on a hovered or focused row, doubling the tint from 0.06 to 0.12.
    if (isHovered() || hasFocus())
        p.fillRect(rect(), withAlpha(c.textPrimary, isPressed() ? 0.12 : 0.06));
    const double h = height();
    if (m_item.selected)
        icons::paintIcon(p, QRectF(kRowPadding, (h - kCheckSlot) / 2, kCheckSlot, kCheckSlot), icons::check,
                         kCheckSlot, c.accent);
    // The check's slot is kept free on unselected rows too, so all labels line up at 12 + 16 + 12
    // = 40.
    const double x = kRowPadding + kCheckSlot + 12;
    PaintedText t = PaintedText::forWidget(this, typography().labelStrong, m_item.label);
    t.layout(std::max(0.0, width() - x - kRowPadding));
    t.paint(p, QPointF(x, (h - t.height()) / 2), m_item.enabled ? c.textPrimary : c.textTertiary);
}

SolvaneMenu::SolvaneMenu(QWidget *anchor, const QList<SolvaneMenuItem> &items)
    : ThemedWidget(anchor->window()), m_anchor(anchor), m_panel(new MenuPanel(this)),
      m_fade(new QGraphicsOpacityEffect(this)), m_opacity([this] { m_fade->setOpacity(m_opacity.value()); })
{
    setObjectName(QStringLiteral("solvane-menu"));
    setAccessibleRole(this, QAccessible::Pane);
    setAccessibleName(QStringLiteral("Dismiss menu"));
    // The menu looks like the screen that opened it.
    setTheme(this, themeOf(anchor));
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto *row = new SolvaneMenuRow(items[i], m_panel);
        // A disabled row gets no handler, so activating it can't finish the menu. The captured
        // index is the item's place in `items`, disabled ones included, and is what the caller
        // receives.
        if (items[i].enabled)
            row->setOnActivate([this, i] { choose(i); });
        column->addWidget(row);
        m_rows.push_back(row);
    }
    m_panel->setGraphicsEffect(m_fade);
    m_fade->setOpacity(0);
    m_opacity.animateTo(1, kFade, QEasingCurve(QEasingCurve::OutCubic));
    anchor->window()->installEventFilter(this);
    // Comes after the rows are added, since the panel's size hint depends on them.
    relayout();
}

SolvaneMenu *SolvaneMenu::open(QWidget *anchor, const QList<SolvaneMenuItem> &items)
{
    auto *menu = new SolvaneMenu(anchor, items);
    menu->show();
    menu->raise();
    // Keyboard users land on the chosen row (or the first).
    SolvaneMenuRow *target = nullptr;
    // Takes the first activatable row, then lets the first selected one replace it. With A plain
    // and B and C selected, B gets the focus.
    for (auto *row : menu->m_rows)
        if (row->isActivatable() && (!target || (row->item().selected && !target->item().selected)))
            target = row;
    if (target)
        target->setFocus(Qt::PopupFocusReason);
    else
        menu->setFocus(Qt::PopupFocusReason);
    return menu;
}

// Runs at construction and again at each resize of the window. If the anchor has been deleted, the
// barrier still follows the window and the panel stays where it was.
void SolvaneMenu::relayout()
{
    QWidget *overlay = parentWidget();
    setGeometry(overlay->rect());
    if (!m_anchor)
        return;
    const QRectF anchor(m_anchor->mapTo(overlay, QPoint(0, 0)), QSizeF(m_anchor->size()));
    const QSize want = m_panel->sizeHint();
    const QSizeF panel(std::max<double>(kMinWidth, want.width()), want.height());
    m_panel->setGeometry(menuPlacement(anchor, QSizeF(overlay->size()), QMarginsF(), panel).toAlignedRect());
}

bool SolvaneMenu::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        relayout();
    return false;
}

void SolvaneMenu::resizeEvent(QResizeEvent *) {}

void SolvaneMenu::choose(int index) { finish(index); }
void SolvaneMenu::dismiss() { finish(-1); }

// The order matters: `m_done` is set first, so a second call made while hiding or from a listener
// does nothing, and listeners find the menu already hidden. Deletion is deferred because the call
// may come from a handler of one of the menu's own rows.
void SolvaneMenu::finish(int index)
{
    if (m_done)
        return;
    m_done = true;
    hide();
    emit finished(index);
    deleteLater();
}

void SolvaneMenu::mousePressEvent(QMouseEvent *e)
{
    if (!m_panel->geometry().contains(e->position().toPoint()))
        dismiss();
    // Accepted in either case, so a press on the barrier or on the panel's padding doesn't pass on
    // to the window underneath.
    e->accept();
}

void SolvaneMenu::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    // Down moves the focus as Tab does, and Up as Shift+Tab.
    if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
        focusNextPrevChild(e->key() == Qt::Key_Down);
        return;
    }
    ThemedWidget::keyPressEvent(e);
}

// `anchor` is used only before the wait, so it may be gone when the coroutine resumes. Afterwards
// only the index is read, as the menu is about to delete itself. Index 0 is a real choice; only a
// negative one becomes `nullopt`.
QCoro::Task<std::optional<int>> showSolvaneMenu(QWidget *anchor, QList<SolvaneMenuItem> items)
{
    SolvaneMenu *menu = SolvaneMenu::open(anchor, items);
    const int index = co_await qCoro(menu, &SolvaneMenu::finished);
    if (index < 0)
        co_return std::nullopt;
    co_return index;
}

} // namespace vo

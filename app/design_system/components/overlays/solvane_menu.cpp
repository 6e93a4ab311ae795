#include "app/design_system/components/overlays/solvane_menu.h"

#include "app/design_system/art/glow.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"
#include "lib/async/shared_task.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vo {
namespace {

constexpr double kEdge = 8;
constexpr double kCheckSlot = 16;
// Menus fade quicker than other one-off fades.
constexpr std::chrono::milliseconds kMenuFade{120};
// The thin bar of a menu taller than its room.
constexpr int kScrollbar = 4;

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
        // A soft drop shadow under the panel (elevation 3), one layer per
        // pixel of its depth, then the surface.
        p.setRenderHint(QPainter::Antialiasing);
        const auto &el = elevation();
        const double depth = el.menuShadowDepth;
        const QRectF box = QRectF(rect()).adjusted(depth, depth / 2, -depth, -depth * 1.5);
        for (int i = 1; i <= int(depth); ++i)
            paintRoundedBox(p, box.adjusted(-i, -i + 1, i, i + 1), el.radiusMenu + i, el.shadowColor);
        paintRoundedBox(p, box, el.radiusMenu, colors().surfaceOverlay, colors().hairline, el.hairlineWidth);
    }
};

} // namespace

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
    const double x = std::clamp(anchor.left(), left, std::max(left, right - w));
    return QRectF(x, y, w, h);
}

SolvaneMenuItem::SolvaneMenuItem(const QString &label, bool selected, std::function<void()> onTap,
                                 QWidget *parent)
    : SolvaneControl(parent), m_label(label), m_selected(selected)
{
    setObjectName(QStringLiteral("solvane-menu-item"));
    setAccessibleName(label);
    setAccessibleSelected(this, selected);
    setAccessibleDisabled(this, !onTap);
    useHeightForWidth(this);
    setOnActivate(std::move(onTap));
}

double SolvaneMenuItem::labelLeft() const
{
    // The row's padding, the check slot and a medium gap before the label.
    const double pad = spacing().md;
    return pad + kCheckSlot + pad;
}

QSize SolvaneMenuItem::sizeHint() const
{
    const double w =
        labelLeft() + spacing().md + textWidth(typography().labelStrong, m_label, TextScale::of(this));
    return sizeAtWidth(this, int(std::ceil(w)));
}

int SolvaneMenuItem::heightForWidth(int width) const
{
    PaintedText t = PaintedText::forWidget(this, typography().labelStrong, m_label);
    t.layout(std::max(0.0, width - labelLeft() - spacing().md));
    return int(std::ceil(std::max(spacing().minTapTarget + 4, t.height() + 8)));
}

void SolvaneMenuItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &c = colors();
    if (isActivatable() && (isHovered() || hasFocus()))
        p.fillRect(rect(), withAlpha(c.textPrimary, isPressed() ? 0.12 : 0.06));
    const double h = height();
    if (m_selected)
        icons::paintIcon(p, QRectF(spacing().md, (h - kCheckSlot) / 2, kCheckSlot, kCheckSlot), icons::check,
                         kCheckSlot, c.accent);
    const double x = labelLeft();
    PaintedText t = PaintedText::forWidget(this, typography().labelStrong, m_label);
    t.layout(std::max(0.0, width() - x - spacing().md));
    t.paint(p, QPointF(x, (h - t.height()) / 2), isActivatable() ? c.textPrimary : c.textTertiary);
}

void SolvaneMenuItem::keyPressEvent(QKeyEvent *e)
{
    // Arrows walk the rows (the scrolling panel would take them otherwise).
    if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
        focusNextPrevChild(e->key() == Qt::Key_Down);
        e->accept();
        return;
    }
    SolvaneControl::keyPressEvent(e);
}

QWidget *solvaneMenuColumn(const QList<QWidget *> &rows)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget *row : rows)
        layout->addWidget(row);
    return column;
}

namespace {

OverlayEntry::Settings menuSettings(const QWidget *anchor)
{
    OverlayEntry::Settings settings;
    settings.dimmed = false;
    settings.enter = settings.exit = kMenuFade;
    settings.curve = voMotion(anchor).curve();
    return settings;
}

} // namespace

SolvaneMenu::SolvaneMenu(QWidget *anchor, const ContentBuilder &builder)
    : OverlayEntry(anchor, menuSettings(anchor)), m_anchor(anchor), m_panel(new MenuPanel(this)),
      m_scroll(new QScrollArea(m_panel))
{
    setObjectName(QStringLiteral("solvane-menu"));
    setAccessibleRole(this, QAccessible::Pane);
    setAccessibleName(QStringLiteral("Dismiss menu"));
    auto *frame = new QVBoxLayout(m_panel);
    // The content sits inside the shadow margin and the hairline outline.
    const double depth = elevation().menuShadowDepth;
    const int outline = int(elevation().hairlineWidth);
    frame->setContentsMargins(int(depth) + outline, int(depth / 2) + outline, int(depth) + outline,
                              int(depth * 1.5) + outline);
    frame->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setStyleSheet(
        QStringLiteral(
            "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
            "QScrollBar:vertical { background: transparent; width: %1px; margin: 0; border: none; }"
            "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 16px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(kScrollbar)
            .arg(colors().textTertiary.name(QColor::HexArgb))
            .arg(kScrollbar / 2));
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    const int pad = int(spacing().sm);
    column->setContentsMargins(0, pad, 0, pad);
    column->setSpacing(0);
    m_content = builder ? builder(*this) : nullptr;
    if (m_content)
        column->addWidget(m_content);
    column->addStretch(1);
    m_scroll->setWidget(inner);
    // Up and Down walk the rows round (the rows take them); Home and End go to
    // the ends as in any group of choices.
    moveFocusWithArrows(m_panel);
}

void SolvaneMenu::progressChanged()
{
    // The effect is only there while fading: a fully shown panel paints
    // directly (cheaper, and renders where it stands).
    setFadeOpacity(m_panel, progress());
}

SolvaneMenu::~SolvaneMenu()
{
    // A menu taken down with its window still answers whoever waits on it.
    if (!m_done) {
        m_done = true;
        if (auto onClosed = std::exchange(m_onClosed, nullptr))
            onClosed({});
        emit closed({});
    }
}

SolvaneMenu *SolvaneMenu::open(QWidget *anchor, const ContentBuilder &builder)
{
    auto *menu = new SolvaneMenu(anchor, builder);
    menu->present();
    if (auto *target = qobject_cast<SolvaneMenuItem *>(QApplication::focusWidget());
        target && menu->isAncestorOf(target))
        menu->m_scroll->ensureWidgetVisible(target, 0, 0);
    return menu;
}

QWidget *SolvaneMenu::initialFocus() const
{
    // Keyboard users land on the chosen row (or the first).
    SolvaneMenuItem *target = nullptr;
    for (auto *row : items())
        if (row->isActivatable() && (!target || (row->isSelected() && !target->isSelected())))
            target = row;
    if (target)
        return target;
    return const_cast<SolvaneMenu *>(this);
}

QList<SolvaneMenuItem *> SolvaneMenu::items() const
{
    return m_content ? m_content->findChildren<SolvaneMenuItem *>() : QList<SolvaneMenuItem *>{};
}

QRect SolvaneMenu::surface() const
{
    return m_panel->geometry();
}

void SolvaneMenu::layoutEntry()
{
    QWidget *window = parentWidget() ? parentWidget()->parentWidget() : nullptr;
    if (!m_anchor || !window || !window->isAncestorOf(m_anchor))
        return;
    const QRectF anchor(mapFrom(window, m_anchor->mapTo(window, QPoint(0, 0))), QSizeF(m_anchor->size()));
    // As wide as the widest content (at least 180), as tall as the content at
    // that width; when the room is shorter the content scrolls beside a thin bar.
    QWidget *inner = m_scroll->widget();
    auto heightAt = [inner](double width) {
        const int h = inner->heightForWidth(int(std::ceil(width)));
        return h > 0 ? double(h) : double(inner->sizeHint().height());
    };
    const QSizeF overlaySize(size());
    double width = std::max<double>(kMinWidth, inner->sizeHint().width());
    QRectF panel = menuPlacement(anchor, overlaySize, QMarginsF(), QSizeF(width + 2, heightAt(width) + 2));
    const bool scrolls = panel.height() < heightAt(width) + 2;
    m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (scrolls)
        panel = menuPlacement(anchor, overlaySize, QMarginsF(),
                              QSizeF(width + 2 + kScrollbar, heightAt(width) + 2));
    const double depth = elevation().menuShadowDepth;
    m_panel->setGeometry(panel.adjusted(-depth, -depth / 2, depth, depth * 1.5).toAlignedRect());
}

void SolvaneMenu::pop(std::any value)
{
    finish({std::move(value)});
}
void SolvaneMenu::dismiss()
{
    finish({});
}

void SolvaneMenu::finish(SolvaneMenuResult result)
{
    if (m_done)
        return;
    m_done = true;
    // The choice is known at once; the panel fades out and takes no more input.
    for (auto *row : items())
        row->setOnActivate({});
    QPointer<SolvaneMenu> self(this);
    if (auto onClosed = std::exchange(m_onClosed, nullptr))
        onClosed(result);
    if (!self)
        return;
    emit closed(std::move(result));
    if (!self)
        return;
    close();
}

void SolvaneMenu::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
        focusNextPrevChild(e->key() == Qt::Key_Down);
        return;
    }
    OverlayEntry::keyPressEvent(e);
}

bool SolvaneMenu::focusNextPrevChild(bool next)
{
    // Focus stays inside the open menu, wrapping at either end.
    QList<SolvaneMenuItem *> rows;
    for (auto *row : items())
        if (row->isActivatable())
            rows.push_back(row);
    if (rows.isEmpty())
        return true;
    qsizetype at = rows.indexOf(qobject_cast<SolvaneMenuItem *>(QApplication::focusWidget()));
    at = at < 0 ? (next ? 0 : rows.size() - 1) : (at + (next ? 1 : rows.size() - 1)) % rows.size();
    rows[at]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    m_scroll->ensureWidgetVisible(rows[at], 0, 0);
    return true;
}

// Carries a menu's result to the waiting coroutine; it outlives the menu,
// which may be destroyed with its window before anyone resumes.
QCoro::Task<std::optional<std::any>> showSolvaneMenuValue(QWidget *anchor,
                                                          SolvaneMenu::ContentBuilder builder)
{
    if (!anchor)
        co_return std::nullopt;
    async::Completer<SolvaneMenuResult> done;
    SolvaneMenu *menu = SolvaneMenu::open(anchor, builder);
    menu->setOnClosed([done](SolvaneMenuResult r) {
        // Resumed on the next turn: never from inside a row's tap or a window's teardown.
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [done, r = std::move(r)] { done.complete(r); }, Qt::QueuedConnection);
    });
    const async::SharedTask<SolvaneMenuResult> closed = done.task();
    const SolvaneMenuResult result = co_await closed;
    co_return result.value;
}

} // namespace vo

#include "moc_solvane_menu.cpp"

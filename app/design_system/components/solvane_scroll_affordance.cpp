/*
 * Wraps a scroll area, fades its content at the ends where there is more to scroll to, and can
 * show a thin scroll bar over it. The child's own scroll bar holds the position: its signals
 * update the fade and are copied to m_bar, and m_bar writes its value back. Scrolling rebuilds the
 * mask only when a fade appears or goes, while a resize applies it again because the gradient is
 * as long as the child.
 */
#include "app/design_system/components/solvane_scroll_affordance.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QScrollBar>

#include <algorithm>

namespace vo {
namespace {

constexpr double kFade = 16;
constexpr int kGutter = 5;
constexpr int kThickness = 3;

} // namespace

ScrollFadeFlags scrollFadeFlags(double position, double minExtent, double maxExtent)
{
    // The half-pixel threshold ignores rounding remainders. At position 0 in a range of 0 to 300
    // only the far end fades; with an empty range neither does.
    return {std::max(0.0, position - minExtent) > 0.5, std::max(0.0, maxExtent - position) > 0.5};
}

double scrollFadeFraction(double extent)
{
    if (extent <= 0)
        return 0;
    // The cap keeps the two inner stops from crossing on a short child: an extent of 20 would give
    // 0.8 and gets 0.5, so both fades meet in the middle. An extent of 160 gives 0.1.
    return std::clamp(kFade / extent, 0.0, 0.5);
}

QGradientStops scrollFadeStops(const ScrollFadeFlags &flags, double extent)
{
    const double f = scrollFadeFraction(extent);
    // Stops of an alpha mask: only their alpha counts.
    const QColor clear(Qt::transparent);
    QColor opaque = clear;
    opaque.setAlpha(255);
    return {{0.0, flags.before ? clear : opaque},
            {f, opaque},
            {1.0 - f, opaque},
            {1.0, flags.after ? clear : opaque}};
}

SolvaneScrollAffordance::SolvaneScrollAffordance(QAbstractScrollArea *child, Qt::Orientation axis,
                                                 QWidget *parent)
    : ThemedWidget(parent), m_child(child), m_axis(axis)
{
    setObjectName(QStringLiteral("solvane-scroll-affordance"));
    // As a child of this widget the scroll area takes its geometry from resizeEvent(), in this
    // widget's coordinates.
    child->setParent(this);
    QScrollBar *bar = axis == Qt::Horizontal ? child->horizontalScrollBar() : child->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { refresh(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { refresh(); });
    // Our own thin bar runs along the edge of the whole affordance, over the
    // child (or in its gutter) and outside the fade; it drives the child's
    // scroll position, the one both share.
    m_bar = new QScrollBar(axis, this);
    m_bar->setObjectName(QStringLiteral("solvane-scroll-affordance-bar"));
    m_bar->hide();
    auto sync = [this, bar] {
        // A new range can clamp m_bar's old value. Unblocked, that would emit valueChanged and
        // push the clamped value into the child before the child's own position is copied.
        const QSignalBlocker block(m_bar);
        m_bar->setRange(bar->minimum(), bar->maximum());
        m_bar->setPageStep(bar->pageStep());
        m_bar->setSingleStep(bar->singleStep());
        m_bar->setValue(bar->value());
    };
    connect(bar, &QScrollBar::valueChanged, this, sync);
    connect(bar, &QScrollBar::rangeChanged, this, sync);
    // The two bars feed each other, but a scroll bar emits valueChanged only when its value
    // differs, so the exchange settles.
    connect(m_bar, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    sync();
    applyScrollbar();
    refresh();
}

void SolvaneScrollAffordance::setShowScrollbar(bool show)
{
    m_showScrollbar = show;
    applyScrollbar();
    // The handler ignores its event, so null will do. A visible bar may take a gutter from the
    // child, which changes its geometry.
    resizeEvent(nullptr);
}

void SolvaneScrollAffordance::setScrollbarGutter(bool gutter)
{
    m_gutter = gutter;
    resizeEvent(nullptr);
}

void SolvaneScrollAffordance::refresh()
{
    QScrollBar *bar =
        m_axis == Qt::Horizontal ? m_child->horizontalScrollBar() : m_child->verticalScrollBar();
    const ScrollFadeFlags flags = scrollFadeFlags(bar->value(), bar->minimum(), bar->maximum());
    // The second test makes sure a mask exists exactly when a fade is wanted; with both satisfied,
    // a scroll step costs nothing more.
    if (flags == m_flags && (m_mask != nullptr) == (flags.before || flags.after))
        return;
    m_flags = flags;
    applyMask();
}

void SolvaneScrollAffordance::applyMask()
{
    if (!m_flags.before && !m_flags.after) {
        if (m_mask) {
            m_child->setGraphicsEffect(nullptr); // deletes the effect
            // m_mask also tells refresh() whether a mask is installed, so it is cleared together
            // with the effect.
            m_mask = nullptr;
        }
        return;
    }
    if (!m_mask) {
        m_mask = new QGraphicsOpacityEffect(m_child);
        // The effect starts out partly transparent by default; at 1 the mask alone decides what
        // fades.
        m_mask->setOpacity(1);
        m_child->setGraphicsEffect(m_mask);
    }
    const QRect r = m_child->rect();
    const bool horizontal = m_axis == Qt::Horizontal;
    QLinearGradient g(QPointF(0, 0), horizontal ? QPointF(r.width(), 0) : QPointF(0, r.height()));
    g.setStops(scrollFadeStops(m_flags, horizontal ? r.width() : r.height()));
    m_mask->setOpacityMask(QBrush(g));
}

void SolvaneScrollAffordance::applyScrollbar()
{
    const bool horizontal = m_axis == Qt::Horizontal;
    m_bar->setVisible(m_showScrollbar);
    if (m_showScrollbar) {
        // The child's own bar gives way to ours.
        (horizontal ? m_child->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff)
                    : m_child->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff));
    }
    // A thin bar, always shown, thumb in textTertiary with round ends.
    const QString thumb = colors().textTertiary.name(QColor::HexArgb);
    const QString dim = horizontal ? QStringLiteral("height") : QStringLiteral("width");
    m_bar->setStyleSheet(
        QStringLiteral("QScrollBar { background: transparent; %1: %2px; margin: 0; border: none; }"
                       "QScrollBar::handle { background: %3; border-radius: %4px; min-%1: %2px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(dim)
            .arg(kThickness)
            .arg(thumb)
            .arg(kThickness / 2.0));
}

void SolvaneScrollAffordance::appearanceChanged()
{
    // The thumb's colour is written into the style sheet as text, so a theme change needs the
    // sheet built again.
    applyScrollbar();
    ThemedWidget::appearanceChanged();
}

void SolvaneScrollAffordance::resizeEvent(QResizeEvent *)
{
    QRect r = rect();
    // With a vertical axis and a width of 200, the child gets 195 and the bar the last 3 px, which
    // leaves 2 px between them. Without the gutter the bar lies over the child.
    if (m_showScrollbar && m_gutter)
        r.adjust(0, 0, m_axis == Qt::Vertical ? -kGutter : 0, m_axis == Qt::Horizontal ? -kGutter : 0);
    m_child->setGeometry(r);
    const QRect all = rect();
    m_bar->setGeometry(m_axis == Qt::Horizontal
                           ? QRect(0, all.height() - kThickness, all.width(), kThickness)
                           : QRect(all.width() - kThickness, 0, kThickness, all.height()));
    // The child and the bar are siblings that may overlap, so the bar has to be on top to be seen
    // and dragged.
    m_bar->raise();
    applyMask();
}

} // namespace vo

#include "moc_solvane_scroll_affordance.cpp"

/*
 * Places the chart tiles in a grid of equal boxes under an optional header. One pure function
 * gives the boxes, and both the height reported to the parent layout and the actual placement go
 * through it, so the two must pass it the same columns and gap. The constructor makes the tiles
 * once from the props; later resizes and theme changes only move them.
 */
#include "app/features/overview/trend_band.h"

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/tokens/colors.h"
#include "app/features/overview/slot_tile.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vo::overview {

namespace {

const QString kTrends = QStringLiteral("TRENDS");

// A tile of one chart slot without a drill action: a tap reaches the
// recorder, which opens its full-screen view.
QWidget *chartTile(reactive::Container &container, const CcSlotPtr &slot, const TrendBandProps &props,
                   QWidget *parent)
{
    return new SlotTile(container, SlotTileProps{slot, props.siteSlug, props.dashboardUid, {}}, parent);
}

} // namespace

int trendBandColumnsFor(double width)
{
    if (width >= 1900)
        return 4;
    if (width >= 1200)
        return 2;
    return 1;
}

// Fills row by row from the left. Three tiles in 2 columns, 608 wide and 170 high with a gap of 8,
// are (608 - 8) / 2 = 300 wide each, and the third sits at (0, 178).
std::vector<QRectF> trendTileRects(int count, int columns, double width, double tileHeight, double gap)
{
    std::vector<QRectF> out;
    if (count <= 0)
        return out;
    // Zero or negative columns count as one, which also keeps the division below from dividing by
    // zero.
    const int cols = std::max(1, columns);
    const double tileWidth = std::max(0.0, (width - (cols - 1) * gap) / cols);
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int row = i / cols;
        const int col = i % cols;
        out.emplace_back(col * (tileWidth + gap), row * (tileHeight + gap), tileWidth, tileHeight);
    }
    return out;
}

TrendBand::TrendBand(reactive::Container &container, TrendBandProps props, QWidget *parent)
    : ThemedWidget(parent), m_props(std::move(props))
{
    setObjectName(QStringLiteral("trend-band"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_props.showHeader && m_props.header) {
        m_header = new OverviewSectionHeader(*m_props.header, this);
        m_header->setObjectName(QStringLiteral("trend-band-header"));
    }
    for (const CcSlotPtr &slot : m_props.chartSlots) {
        // Empty slots get no tile, so the grid is sized by the tiles made and not by the slots
        // given.
        if (!slot)
            continue;
        m_tiles.push_back(chartTile(container, slot, m_props, this));
    }
}

TrendBand::~TrendBand() = default;

double TrendBand::headerHeight(double width) const
{
    if (!m_props.showHeader)
        return 0;
    if (m_header)
        return m_header->heightForWidth(int(width));
    // Must match the label drawn in paintEvent: one xs above the text and one below.
    return textHeight(typography().overline, TextScale::of(this)) + 2 * spacing().xs;
}

int TrendBand::heightForWidth(int width) const
{
    const double gap = spacing().sm;
    const std::vector<QRectF> rects =
        trendTileRects(int(m_tiles.size()), m_props.columns, width, m_props.tileHeight, gap);
    // The last box is in the lowest row, so its bottom edge is the height of the grid.
    const double tiles = rects.empty() ? 0.0 : rects.back().bottom();
    return int(std::ceil(headerHeight(width) + tiles));
}

QSize TrendBand::sizeHint() const
{
    const int w = std::max(width(), 1);
    return {w, heightForWidth(w)};
}

void TrendBand::resizeEvent(QResizeEvent *)
{
    relayout();
}

void TrendBand::appearanceChanged()
{
    ThemedWidget::appearanceChanged();
    relayout();
}

void TrendBand::relayout()
{
    const double top = headerHeight(width());
    if (m_header)
        m_header->setGeometry(0, 0, width(), int(std::ceil(top)));
    const std::vector<QRectF> rects =
        trendTileRects(int(m_tiles.size()), m_props.columns, width(), m_props.tileHeight, spacing().sm);
    // Rounds outward to whole pixels: a box from 100.5 to 150.5 becomes 100 to 151.
    for (int i = 0; i < int(m_tiles.size()); ++i)
        m_tiles[i]->setGeometry(rects[std::size_t(i)].translated(0, top).toAlignedRect());
}

void TrendBand::paintEvent(QPaintEvent *)
{
    if (!m_props.showHeader || m_header)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double ts = TextScale::of(this);
    const TextStyle &style = typography().overline;
    paintTextLine(p, QRectF(0, spacing().xs, width(), textHeight(style, ts)), style, kTrends,
                  colors().textSecondary, Qt::AlignLeft | Qt::AlignVCenter, ts);
}

} // namespace vo::overview

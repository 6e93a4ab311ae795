/*
 * Turns the inputs of one dashboard into placed tile widgets. Inputs, resizes and the first show
 * lead to relayout, which fills the id map, lets either the proportional or the compact placement
 * set the geometry, drops tiles whose panels are gone, and scrolls last. Both placements take
 * their widgets from frameFor, which keeps a tile while nothing but its panel's position changes,
 * and both record the offsets that scrolling reads. The id map must therefore be filled before
 * placement, and the offsets and content height must be set before scrolling.
 */
#include "app/features/dashboard_viewer/dashboard_grid.h"

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_focus_ring.h"
#include "app/design_system/components/instruments/instrument_bank.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/tokens/motion.h"
#include "app/design_system/tokens/spacing.h"
#include "app/design_system/tokens/typography.h"

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace vo {

namespace {

// Lowest floor width given to dashboardFillFactor; a ledger can raise the floor but not bring it
// below this.
constexpr double kFloorWidth = 1150;

bool isRowPanel(const vo::Panel &p)
{
    return p.type == QLatin1String("row");
}

// A panel as its tile sees it: the tile does not depend on where it sits.
vo::Panel placeless(vo::Panel p)
{
    // With the position cleared, frameFor's comparison ignores moves and resizes in the grid, so a
    // moved panel keeps its built widget and the state in it.
    p.gridPos = {};
    return p;
}

InstrumentDensity instrumentDensityOf(DashboardDensity d)
{
    return d == DashboardDensity::compact ? InstrumentDensity::compact : InstrumentDensity::comfortable;
}

} // namespace

DashboardGrid::DashboardGrid(TileBuilder tileBuilder, QWidget *parent)
    : QScrollArea(parent), m_build(std::move(tileBuilder)), m_content(new QWidget)
{
    setObjectName(QStringLiteral("dashboard-grid"));
    // A click gives it the keys (the arrows scroll it); Tab goes to what it holds.
    setAccessibleName(QStringLiteral("Panels"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The placements size m_content themselves; automatic resizing would override the height they
    // work out.
    setWidgetResizable(false);
    m_content->setObjectName(QStringLiteral("dashboard-grid-content"));
    // A tile that fills its cell (a row's header) keeps its focus ring whole.
    acceptFocusRings(m_content);
    // The scroll area takes ownership of m_content here; until then it has no parent.
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
}

// Defined here because the header only forward-declares ControlAnimation, and unique_ptr needs the
// complete type to delete it.
DashboardGrid::~DashboardGrid() = default;

void DashboardGrid::setInputs(DashboardGridInputs inputs)
{
    m_inputs = std::move(inputs);
    // A grid that has not been given its size yet would place every tile in
    // a narrow column, only to place them all again when its size arrives.
    if (!isVisible() && !testAttribute(Qt::WA_Resized)) {
        // Whichever comes first, a resize or the show, does the layout; relayout clears the flag,
        // so it is not done twice.
        m_layoutPending = true;
        return;
    }
    relayout();
}

void DashboardGrid::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (m_layoutPending)
        relayout();
}

QWidget *DashboardGrid::tileOf(qint64 panelId) const
{
    const auto it = m_tiles.constFind(panelId);
    // Null for an unknown id and also for a frame that has been destroyed, since the QPointer
    // clears itself.
    return it == m_tiles.cend() ? nullptr : it->frame.data();
}

std::optional<double> DashboardGrid::offsetOf(qint64 panelId) const
{
    // Content coordinates from the last layout, not yet clamped to what the bar can reach.
    const auto it = m_offsets.constFind(panelId);
    return it == m_offsets.cend() ? std::nullopt : std::optional<double>(*it);
}

void DashboardGrid::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

bool DashboardGrid::event(QEvent *event)
{
    // Qt does not carry exceptions through its event loop, so one thrown by a handler called from
    // here stops here and the event counts as handled.
    try {
        return QScrollArea::event(event);
    } catch (...) {
        return true;
    }
}

QWidget *DashboardGrid::frameFor(const vo::Panel &panel, bool stacked)
{
    // A new id gets an empty entry, whose null frame forces the build below.
    Tile &tile = m_tiles[panel.id];
    const vo::Panel key = placeless(panel);
    if (!tile.frame || tile.panel != key) {
        if (tile.frame)
            tile.frame->deleteLater();
        auto *frame = new QWidget(m_content);
        frame->setObjectName(QStringLiteral("dashboard-grid-cell-%1").arg(panel.id));
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        // Without a builder, or when it returns null, the empty frame still occupies the panel's
        // cell.
        if (QWidget *built = m_build ? m_build(panel) : nullptr)
            layout->addWidget(built);
        tile.frame = frame;
        tile.panel = key;
    }
    // Done on every layout, not just after a build: density and stacking can change while the
    // panel, and so its tile, stays the same.
    InstrumentPresentationScope::provide(tile.frame, {instrumentDensityOf(m_inputs.density), stacked});
    return tile.frame;
}

std::optional<double> DashboardGrid::bankHeight(const vo::Panel &panel, double width) const
{
    if (panel.type != QLatin1String("bargauge"))
        return std::nullopt;
    // A panel without a count reads as 0 and, like one with a single row, asks for no height of
    // its own.
    const int rows = m_inputs.bankRowCounts.value(panel.id, 0);
    if (rows <= 1)
        return std::nullopt;
    const bool hasLinks = panel.links && !panel.links->empty();
    return InstrumentBankPanel::naturalHeight(this, instrumentDensityOf(m_inputs.density), hasLinks, rows,
                                              panel.title, width);
}

void DashboardGrid::relayout()
{
    m_layoutPending = false;
    // Null inputs leave existing tiles as they are and do not count as the first layout.
    if (!m_inputs.panels)
        return;
    const VorantisSpacing &tokens = voSpacing(this);
    const double scale = voType(this).scale;
    const double width = viewport()->width();
    const double gap = dashboardGridGap(m_inputs.density, tokens);
    m_byId.clear();
    // Keyed by text because GridItem carries its id as a string.
    for (const vo::Panel &p : *m_inputs.panels)
        m_byId.insert(QString::number(p.id), p);
    m_offsets.clear();
    m_proportional = !(width < kDashboardProportionalMinWidth);
    if (m_proportional)
        placeProportional(width, gap, scale);
    else
        placeCompact(width, gap, scale);

    // Tiles of panels no longer placed go.
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (!m_byId.contains(QString::number(it.key()))) {
            if (it->frame)
                it->frame->deleteLater();
            // erase returns the next entry, so the iterator advances by hand only in the other
            // branch.
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    const bool first = !m_laidOut;
    m_laidOut = true;
    scrollToTargets(first);
}

void DashboardGrid::placeProportional(double width, double gap, double scale)
{
    const VorantisSpacing &tokens = voSpacing(this);
    const ProportionalGridMetrics m = proportionalGridMetrics(tokens, width, gap, m_inputs.density, scale);
    const std::vector<vo::Panel> &panels = *m_inputs.panels;
    const auto narrowest = narrowestSingleValueWidth(panels, m.columnWidth, gap);
    const bool stacked = narrowest && *narrowest < kSingleValueMinWidth * scale;

    QMap<qint64, int> minimumRows;
    if (!m_inputs.bankRowCounts.isEmpty())
        for (const vo::Panel &p : panels) {
            // A tile spans w columns and the w - 1 gaps between them: 6 columns of 40 with a gap
            // of 8 give 240 + 40 = 280. The clamp to 0 covers w = 0, which would come out as minus
            // one gap.
            const double w = double(std::min<qint64>(p.gridPos.w, 24));
            const double tileWidth = std::max(0.0, w * m.columnWidth + (w - 1) * gap);
            if (const auto h = bankHeight(p, tileWidth))
                minimumRows.insert(p.id, bankMinimumRows(*h, m.rowHeight, gap));
        }
    const PanelList capped = capSingleValuePanels(m_inputs.panels, m_inputs.density, minimumRows, stacked);
    const auto items = m_resolver.resolve(capped, false);
    const auto isRow = [this](const GridItem &i) {
        const auto it = m_byId.constFind(i.i);
        return it != m_byId.cend() && isRowPanel(*it);
    };
    const double content = gridContentHeight(*items, isRow, gap, m.rowHeight);

    const bool zoom = m_inputs.fill && m_inputs.density == DashboardDensity::compact;
    double floor = kFloorWidth;
    // The ledger width is measured inside the margins, so it is converted to viewport width: 1200
    // with a width of 1600 and an innerWidth of 1568 gives 1200.5 * 1600 / 1568 = 1225, which
    // replaces 1150.
    if (zoom && !stacked)
        if (const auto ledger = ledgerFloorGridWidth(panels, gap, scale))
            floor = std::max(kFloorWidth, (*ledger + 0.5) * width / m.innerWidth);
    double authored = content;
    if (zoom && m_inputs.authoredPanels && m_inputs.authoredPanels != m_inputs.panels) {
        // A resolver of its own, so that m_resolver is only ever given the shown panels.
        PanelLayoutResolver authoredResolver;
        const PanelList cappedAuthored =
            capSingleValuePanels(m_inputs.authoredPanels, m_inputs.density, minimumRows, stacked);
        // m_byId knows just the shown panels, so the authored list needs its own lookup of which
        // ids are rows.
        QHash<QString, bool> rows;
        for (const vo::Panel &p : *m_inputs.authoredPanels)
            rows.insert(QString::number(p.id), isRowPanel(p));
        authored = gridContentHeight(
            *authoredResolver.resolve(cappedAuthored, false),
            [&](const GridItem &i) { return rows.value(i.i); }, gap, m.rowHeight);
    }
    const double viewportHeight = viewport()->height();
    // The outer gaps are added unscaled when tiles are placed, so both come off the heights before
    // the factor is worked out.
    m_factor = dashboardFillFactor(m_inputs.density, zoom, floor, authored - 2 * gap,
                                   viewportHeight - 2 * gap, width);

    // The zoomed grid is laid out narrower and drawn larger: widgets do not
    // scale, so the geometry grows by the factor instead.
    const double layoutColumn = (m.innerWidth / m_factor - 23 * gap) / 24;
    double bottom = 0;
    for (const GridItem &item : *items) {
        const vo::Panel &panel = m_byId.value(item.i);
        // The rectangle is in unzoomed units. With innerWidth 1568, gap 8 and factor 1.25,
        // layoutColumn is (1254.4 - 184) / 24 = 44.6; 24 of these plus 23 gaps make 1254.4, and
        // times 1.25 they fill 1568 again.
        const GridTileRect r = positionedTile(item, isRowPanel(panel), layoutColumn, m.rowHeight, gap);
        QWidget *frame = frameFor(panel, stacked);
        // Placed before it is shown: a new tile is laid out once, at its size.
        frame->setGeometry(QRectF(m.margin + r.left * m_factor, gap + r.top * m_factor, r.width * m_factor,
                                  r.height * m_factor)
                               .toRect());
        frame->show();
        // Neighbours can differ in height, so the lowest edge counts, not the last item's.
        bottom = std::max(bottom, gap + (r.top + r.height) * m_factor);
        // Only the part below the top gap grows: y = 8, rowHeight 30, gap 8 and factor 1.25 give 8
        // + 8 * 38 * 1.25 = 388.
        m_offsets.insert(panel.id, gap + item.y * (m.rowHeight + gap) * m_factor);
    }
    // content is an unzoomed height, so under zoom the viewport's height serves as the minimum
    // instead.
    const double extent =
        m_factor != 1 ? std::max(viewportHeight, bottom + gap) : std::max(content, bottom + gap);
    m_content->resize(int(width), int(std::ceil(extent)));
}

void DashboardGrid::placeCompact(double width, double gap, double scale)
{
    // Otherwise zoomFactor would still report the zoom of an earlier proportional layout.
    m_factor = 1;
    const std::vector<vo::Panel> &panels = *m_inputs.panels;
    bool anySingleValue = false;
    for (const vo::Panel &p : panels)
        anySingleValue = anySingleValue || isSingleValue(p.type);
    const CompactFlowShape shape = compactFlowShape({width, gap, m_inputs.density, scale, anySingleValue});
    const auto items = m_resolver.resolve(m_inputs.panels, true);
    const auto typeOf = [this](const GridItem &i) { return m_byId.value(i.i).type; };
    const auto bank = [this, &shape](const GridItem &i) {
        return bankHeight(m_byId.value(i.i), shape.cellWidth);
    };
    const std::vector<CompactRow> rows =
        compactFlow(*items, bank, m_inputs.density, shape.pairs, typeOf, scale);

    double y = gap;
    const double full = width - 2 * gap;
    for (const CompactRow &row : rows) {
        // The first cell decides for the whole row, so a single value left alone in its row still
        // gets half the width. At width 400 and gap 8, full is 384 and each half 188; the second
        // starts at 204 and ends at 392, one gap from the edge.
        const bool pair = shape.pairs && isSingleValue(typeOf(row.cells.front()));
        const double cellWidth = pair ? (full - gap) / 2 : full;
        double x = gap;
        for (const GridItem &cell : row.cells) {
            const vo::Panel &panel = m_byId.value(cell.i);
            QWidget *frame = frameFor(panel, shape.stacked);
            frame->setGeometry(QRectF(x, y, cellWidth, row.height).toRect());
            frame->show();
            // Both cells of a pair share the row's top as their offset.
            m_offsets.insert(panel.id, y);
            x += cellWidth + gap;
        }
        y += row.height + gap;
    }
    m_content->resize(int(width), int(std::ceil(y + gap)));
}

void DashboardGrid::scrollToTargets(bool firstLayout)
{
    QScrollBar *bar = verticalScrollBar();
    const double extent = m_content->height();
    const double view = viewport()->height();
    // Once reached, the same focus does not scroll again, so later layouts leave the user's own
    // scrolling alone. Clearing the focus forgets it, and focusing the same panel again then
    // scrolls.
    if (firstLayout || m_inputs.focusPanel != m_scrolledFocus) {
        if (!m_inputs.focusPanel) {
            m_scrolledFocus.reset();
        } else if (const auto offset = offsetOf(*m_inputs.focusPanel)) {
            // Done once the bar got there: the first layout may come before
            // the page is as tall as its tiles, and the next one tries again.
            const int target = int(clampedScrollOffset(*offset, extent, view));
            bar->setValue(target);
            if (bar->value() == target)
                m_scrolledFocus = m_inputs.focusPanel;
        }
    }
    // Compared by number, not by panel, so a second jump to the same panel counts as new. Number 0
    // equals the initial value and never scrolls.
    if (!m_inputs.landing || m_inputs.landing->number == m_scrolledLanding)
        return;
    const auto offset = offsetOf(m_inputs.landing->panelId);
    if (!offset)
        return; // not placed yet: tried again on the next layout
    // Marked before the glide starts, so a layout during the glide does not start it over.
    m_scrolledLanding = m_inputs.landing->number;
    const int target = int(clampedScrollOffset(*offset, extent, view));
    // From where the bar stands; with animations off it jumps there.
    if (!m_scroll)
        m_scroll = std::make_unique<ControlAnimation>(
            [this] { verticalScrollBar()->setValue(int(m_scroll->value())); });
    // Read after any focus scroll above, so the glide starts from where that left the bar.
    m_scroll->jumpTo(bar->value());
    m_scroll->animateTo(target, voMotion(this).reveal, voMotion(this).curve());
}

} // namespace vo

#include "moc_dashboard_grid.cpp"

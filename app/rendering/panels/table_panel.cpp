#include "app/rendering/panels/table_panel.h"

#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/design_system/color/contrast.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/controls/solvane_scroll_affordance.h"
#include "app/grafana_compat/display_processor.h"
#include "app/grafana_compat/field_overrides.h"
#include "app/grafana_compat/value_formats.h"
#include "app/rendering/panels/field_defaults.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/readings/reading_state.h"
#include "app/rendering/readings/safety_family.h"
#include "app/rendering/panels/panel_frame.h"

#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_focus_ring.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/panels/table_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace vo {

namespace {

constexpr double kRowHeight = 36;
constexpr double kDefaultWidth = 140;
constexpr int kUnboundedRows = 10;
// A wheel notch moves three rows, as lists elsewhere in the desktop do.
constexpr double kNotchPixels = 3 * kRowHeight;

QString textOf(const boost::json::value *v)
{
    if (!v)
        return {};
    if (v->is_string())
        return QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
    if (v->is_null())
        return {};
    return QString::fromStdString(boost::json::serialize(*v));
}

const boost::json::value *member(const boost::json::object *o, const char *key)
{
    return o ? o->if_contains(key) : nullptr;
}

TableCellMode modeOfText(const QString &t)
{
    if (t == QLatin1String("color-background") || t == QLatin1String("color-background-solid"))
        return TableCellMode::background;
    if (t == QLatin1String("color-text"))
        return TableCellMode::text;
    return TableCellMode::none;
}

QColor over(const QColor &color, double alpha, const QColor &ground)
{
    auto mix = [&](double c, double g) { return int(std::lround(g * (1 - alpha) + c * alpha)); };
    return QColor(mix(color.red(), ground.red()), mix(color.green(), ground.green()),
                  mix(color.blue(), ground.blue()));
}

} // namespace

std::optional<double> tableColumnWidthOption(const boost::json::object *custom)
{
    const boost::json::value *v = member(custom, "width");
    if (!v || !v->is_number())
        return std::nullopt;
    const double w = v->to_number<double>();
    // A width that cannot lay out falls back to the default column.
    if (!std::isfinite(w) || w < 0)
        return std::nullopt;
    return w;
}

Qt::Alignment tableAlignOption(const boost::json::object *custom)
{
    const QString t = textOf(member(custom, "align"));
    if (t == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (t == QLatin1String("right"))
        return Qt::AlignRight;
    if (t == QLatin1String("left"))
        return Qt::AlignLeft;
    return Qt::AlignLeading;
}

TableCellMode tableCellModeOption(const boost::json::object *custom)
{
    if (const boost::json::value *cell = member(custom, "cellOptions"); cell && cell->is_object()) {
        if (const boost::json::value *type = cell->get_object().if_contains("type"))
            return modeOfText(textOf(type));
    }
    return modeOfText(textOf(member(custom, "displayMode")));
}

TableColumnWidths tableColumnWidthsFor(const std::vector<std::optional<double>> &widths, double available)
{
    TableColumnWidths out;
    if (widths.empty())
        return out;
    out.frozen = widths.front().value_or(kDefaultWidth);
    for (std::size_t i = 1; i < widths.size(); ++i)
        out.rest.push_back(widths[i].value_or(kDefaultWidth));
    if (out.rest.empty() || !std::isfinite(available))
        return out;
    double total = out.frozen;
    for (double w : out.rest)
        total += w;
    if (total > 0 && total < available) {
        const double k = available / total;
        out.frozen *= k;
        for (double &w : out.rest)
            w *= k;
    } else {
        out.frozen = std::clamp(out.frozen, 0.0, std::max(0.0, 0.6 * available));
    }
    return out;
}

double tableBodyHeightFor(int rowCount, double availableBelowHeader)
{
    if (!std::isfinite(availableBelowHeader))
        return std::min(std::max(rowCount, 0), kUnboundedRows) * kRowHeight;
    return std::max(0.0, availableBelowHeader);
}

TableCellLook tableCellLookFor(TableCellMode mode, const std::optional<QColor> &color, bool instrument,
                               const VorantisColors &palette)
{
    const TableCellLook plain{std::nullopt, palette.textPrimary, false};
    if (mode == TableCellMode::none || !color)
        return plain;
    const bool transparent = instrument && color->alpha() == 0;
    if (transparent)
        return {std::nullopt, palette.textPrimary, mode == TableCellMode::background};
    // Inside the dashboard grid only alarm colours keep their own hue.
    const std::optional<SafetyFamily> family =
        instrument ? std::optional(familyOf(palette, *color)) : std::nullopt;
    const QColor &card = palette.surface;
    if (mode == TableCellMode::background) {
        if (!family || *family == SafetyFamily::alarm)
            return {over(*color, 0.18, card), textGradeOf(*color, card), true};
        if (*family == SafetyFamily::warning)
            return {over(palette.warning, 0.18, card), textGradeOf(palette.warning, card), true};
        return {palette.bandNeutral, palette.textPrimary, true};
    }
    if (!family || *family == SafetyFamily::alarm)
        return {std::nullopt, *color, false};
    if (*family == SafetyFamily::warning)
        return {std::nullopt, palette.warningText, false};
    return plain;
}

TableCellRef tableCellAfterKey(TableCellRef from, int key, Qt::KeyboardModifiers modifiers, int rows,
                               int columns, int pageRows)
{
    if (rows <= 0 || columns <= 0)
        return from;
    const bool control = modifiers & Qt::ControlModifier;
    TableCellRef to = from;
    switch (key) {
    case Qt::Key_Left:
        --to.column;
        break;
    case Qt::Key_Right:
        ++to.column;
        break;
    case Qt::Key_Up:
        --to.row;
        break;
    case Qt::Key_Down:
        ++to.row;
        break;
    case Qt::Key_PageUp:
        to.row -= std::max(1, pageRows);
        break;
    case Qt::Key_PageDown:
        to.row += std::max(1, pageRows);
        break;
    case Qt::Key_Home:
        to.column = 0;
        if (control)
            to.row = 0;
        break;
    case Qt::Key_End:
        to.column = columns - 1;
        if (control)
            to.row = rows - 1;
        break;
    default:
        break;
    }
    to.row = std::clamp(to.row, 0, rows - 1);
    to.column = std::clamp(to.column, 0, columns - 1);
    return to;
}

// The columns of the panel's first frame with a field. Display values and
// colours are made on first use and kept, so a table of many rows costs only
// the rows that were shown.
class TableModel {
public:
    struct TableColumn {
        QString name;
        std::optional<double> width;
        TableCellMode mode = TableCellMode::none;
        Qt::Alignment align = Qt::AlignLeading;
        vo::Column values;
        std::unique_ptr<DisplayProcessor> display;
        mutable std::unordered_map<int, DisplayValue> displayCache;
        mutable std::unordered_map<int, std::optional<QColor>> colorCache;

        const DisplayValue &cell(int row) const
        {
            auto it = displayCache.find(row);
            if (it == displayCache.end()) {
                const boost::json::value v =
                    std::size_t(row) < values.size() ? values.jsonAt(std::size_t(row)) : boost::json::value();
                it = displayCache.emplace(row, (*display)(v)).first;
            }
            return it->second;
        }
        const std::optional<QColor> &cellColor(int row) const
        {
            auto it = colorCache.find(row);
            if (it == colorCache.end()) {
                const DisplayValue &dv = cell(row);
                it = colorCache.emplace(row, dv.color ? parseDisplayColor(*dv.color) : std::nullopt).first;
            }
            return it->second;
        }
    };

    TableModel(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme)
        : m_theme(theme)
    {
        const DataFrame *frame = nullptr;
        for (const DataFrame &f : frames)
            if (!f.fields.empty()) {
                frame = &f;
                break;
            }
        if (!frame)
            return;
        const std::optional<FieldConfigDefaults> defaults =
            panel.fieldConfig ? std::optional(panel.fieldConfig->defaults) : std::nullopt;
        std::vector<Field> fields;
        for (const Field &f : frame->fields) {
            Field copy = f;
            copy.config = mergeFieldDefaults(f.config, defaults);
            fields.push_back(std::move(copy));
        }
        if (panel.fieldConfig && !panel.fieldConfig->overrides.empty())
            fields = applyFieldOverrides(fields, panel.fieldConfig->overrides);
        for (const Field &f : fields)
            m_rows = std::max(
                m_rows, int(std::min<std::size_t>(f.values.size(), std::numeric_limits<int>::max() / 64)));
        for (const Field &f : fields) {
            TableColumn c;
            const boost::json::object *custom = f.config && f.config->custom ? &*f.config->custom : nullptr;
            c.name = f.config && f.config->displayName ? *f.config->displayName : f.name;
            c.width = tableColumnWidthOption(custom);
            c.mode = tableCellModeOption(custom);
            c.align = tableAlignOption(custom);
            c.values = f.values;
            c.display = std::make_unique<DisplayProcessor>(getDisplayProcessor(f, m_theme));
            m_columns.push_back(std::move(c));
        }
    }

    const std::vector<TableColumn> &columns() const { return m_columns; }
    int rowCount() const { return m_rows; }

private:
    SolvaneGrafanaTheme m_theme; // the display processors point at it
    std::vector<TableColumn> m_columns;
    int m_rows = 0;
};

namespace {

// One side of the table body: rows of fixed height, only the visible ones painted.
// What the two sides of the body and the header strip share (SideView): the
// grid takes the keyboard for them (they are not stops of their own), a press
// puts the grid's current cell where it lands, and a cell cut to its column
// shows its whole text as a tip.
void pressCell(TableGrid *grid, QWidget *view, QMouseEvent *e)
{
    grid->setFocus(Qt::MouseFocusReason);
    if (const auto cell = grid->cellAt(view->mapTo(grid, e->position().toPoint())); cell && cell->row >= 0)
        grid->setCurrentCell(*cell);
}

bool showCellTip(TableGrid *grid, QWidget *view, QHelpEvent *e)
{
    const auto cell = grid->cellAt(view->mapTo(grid, e->pos()));
    if (!cell || !grid->cellIsCut(*cell)) {
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    const QRect box = grid->cellRect(*cell).toAlignedRect().intersected(grid->cellClip(*cell));
    QToolTip::showText(e->globalPos(), plainToolTip(grid->cellText(cell->row, cell->column)), view,
                       QRect(view->mapFrom(grid, box.topLeft()), box.size()));
    e->accept();
    return true;
}

class SideView : public Themed<QAbstractScrollArea> {
public:
    explicit SideView(TableGrid *grid) : m_grid(grid)
    {
        setFocusPolicy(Qt::NoFocus);
        hideFromAccessibility(this);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void scrollContentsBy(int, int) override { viewport()->update(); }
    bool viewportEvent(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip)
            return showCellTip(m_grid, viewport(), static_cast<QHelpEvent *>(e));
        return Themed<QAbstractScrollArea>::viewportEvent(e);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            pressCell(m_grid, viewport(), e);
        e->accept();
    }

    TableGrid *m_grid;
};

class RowsView : public SideView {
public:
    RowsView(TableGrid *grid, std::shared_ptr<TableModel> model, int firstColumn, int endColumn)
        : SideView(grid), m_model(std::move(model)), m_first(firstColumn), m_end(endColumn)
    {
        verticalScrollBar()->setSingleStep(int(kRowHeight));
    }

    void setWidths(std::vector<double> widths)
    {
        m_widths = std::move(widths);
        updateRanges();
        viewport()->update();
    }
    // New rows under the same columns; the scroll position stays where the new rows allow.
    void setModel(std::shared_ptr<TableModel> model)
    {
        m_model = std::move(model);
        updateRanges();
        viewport()->update();
    }
    double contentWidth() const
    {
        double w = 0;
        for (double c : m_widths)
            w += c;
        return w;
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QAbstractScrollArea::resizeEvent(e);
        updateRanges();
    }
    void wheelEvent(QWheelEvent *e) override
    {
        e->accept();
        const QPoint px = e->pixelDelta();
        const QPoint deg = e->angleDelta();
        double dy = !px.isNull() ? px.y() : deg.y() / 120.0 * kNotchPixels;
        double dx = !px.isNull() ? px.x() : deg.x() / 120.0 * kNotchPixels;
        // With Shift a wheel that only turns up and down scrolls sideways, as
        // elsewhere on the desktop: the columns past the edge are in reach of
        // any mouse.
        if ((e->modifiers() & Qt::ShiftModifier) && dx == 0) {
            dx = dy;
            dy = 0;
        }
        // Sideways over the frozen column moves the columns that scroll.
        QScrollBar *sideways = m_first == 0 ? m_grid->bodyScroll() : horizontalScrollBar();
        if (dx != 0 && sideways)
            sideways->setValue(sideways->value() - int(std::lround(dx)));
        if (dy == 0)
            return;
        QScrollBar *v = verticalScrollBar();
        const double wanted = v->value() - dy;
        const double reached = std::clamp(wanted, double(v->minimum()), double(v->maximum()));
        v->setValue(int(std::lround(reached)));
        const double overscroll = wanted - reached;
        // A drag past the ends carries on into the page; a fling stops at the table.
        if (overscroll != 0 && e->phase() != Qt::ScrollMomentum)
            chainToPage(overscroll);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(viewport());
        // Only the rows and cells in the part asked for: an edge fade paints the
        // view in pieces.
        const QRect dirty = event->rect();
        const VorantisColors &c = colors();
        const bool instrument = InstrumentPresentationScope::maybeOf(this).has_value();
        const QFont data = typography().mono.font();
        const QFont strong = typography().labelStrong.withSize(14 * typography().scale).font();
        const int top = verticalScrollBar()->value();
        const int left = horizontalScrollBar()->value();
        const int rows = m_model->rowCount();
        const int firstRow = std::max(0, int((top + std::max(0, dirty.top())) / kRowHeight));
        const int lastRow =
            std::min(rows, int((top + std::min(viewport()->height(), dirty.bottom() + 1)) / kRowHeight) + 1);
        QColor rule = c.border;
        rule.setAlphaF(rule.alphaF() * 0.4);
        const auto &columns = m_model->columns();
        for (int r = firstRow; r < lastRow; ++r) {
            const double y = r * kRowHeight - top;
            const QRectF rowRect(-left, y, contentWidth(), kRowHeight);
            p.fillRect(rowRect, (r % 2) ? c.background : c.surface);
            double x = -left;
            for (int i = m_first; i < m_end && std::size_t(i - m_first) < m_widths.size(); ++i) {
                const double w = m_widths[std::size_t(i - m_first)];
                if (x + w >= std::max(0, dirty.left()) &&
                    x <= std::min(viewport()->width(), dirty.right() + 1))
                    paintCell(p, columns[std::size_t(i)], r, QRectF(x, y, w, kRowHeight), instrument, data,
                              strong);
                x += w;
            }
            p.fillRect(QRectF(rowRect.left(), y + kRowHeight - 1, rowRect.width(), 1), rule);
        }
        paintCurrentCell(p);
    }

private:
    // The keyboard's cell, ringed while the grid has the keyboard's focus.
    void paintCurrentCell(QPainter &p)
    {
        const std::optional<TableCellRef> current = m_grid->currentCell();
        if (!current || !m_grid->hasFocus() || !UiContext::current().keyboardFocusMode() ||
            current->column < m_first || current->column >= m_end || current->row >= m_model->rowCount())
            return;
        const QRectF cell = m_grid->cellRect(*current);
        const QPointF origin = viewport()->mapTo(m_grid, QPoint(0, 0));
        const BorderSide border = effects().focusBorder;
        const double inset = std::ceil(border.width / 2) + 1;
        paintFocusRing(p, {cell.translated(-origin).adjusted(inset, inset, -inset, -inset),
                           elevation().radiusControl / 2, 0, border});
    }

    void paintCell(QPainter &p, const TableModel::TableColumn &column, int row, const QRectF &rect,
                   bool instrument, const QFont &data, const QFont &strong)
    {
        const TableCellLook look = tableCellLookFor(column.mode, column.cellColor(row), instrument, colors());
        if (look.background)
            p.fillRect(rect, *look.background);
        const QFont &font = look.strong ? strong : data;
        p.setFont(font);
        p.setPen(look.text);
        const double pad = spacing().sm;
        const QRectF box = rect.adjusted(pad, 0, -pad, 0);
        // The column's alignment belongs to the text itself; the text keeps to the cell's left,
        // one line centred in the row.
        drawTextLine(p, box, Qt::AlignLeft | Qt::AlignVCenter, formattedValueToString(column.cell(row)),
                     true);
    }

    void updateRanges()
    {
        const int rows = m_model->rowCount();
        verticalScrollBar()->setRange(0, std::max(0, int(rows * kRowHeight) - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentWidth())) - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
    }

    void chainToPage(double overscroll)
    {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(w);
            if (!area)
                continue;
            QScrollBar *page = area->verticalScrollBar();
            const int to =
                std::clamp(int(std::lround(page->value() + overscroll)), page->minimum(), page->maximum());
            if (to != page->value())
                page->setValue(to);
            return;
        }
    }

    std::shared_ptr<TableModel> m_model;
    int m_first;
    int m_end;
    std::vector<double> m_widths;
};

// The headers of the scrolling columns.
class HeaderStrip : public SideView {
public:
    HeaderStrip(TableGrid *grid, std::shared_ptr<TableModel> model)
        : SideView(grid), m_model(std::move(model))
    {}
    void setWidths(std::vector<double> widths)
    {
        m_widths = std::move(widths);
        updateRange();
        viewport()->update();
    }
    void setModel(std::shared_ptr<TableModel> model)
    {
        m_model = std::move(model);
        viewport()->update();
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QAbstractScrollArea::resizeEvent(e);
        updateRange();
    }
    void wheelEvent(QWheelEvent *e) override
    {
        e->accept();
        const QPoint px = e->pixelDelta();
        const QPoint deg = e->angleDelta();
        double dx = !px.isNull() ? px.x() : deg.x() / 120.0 * kNotchPixels;
        if ((e->modifiers() & Qt::ShiftModifier) && dx == 0)
            dx = !px.isNull() ? px.y() : deg.y() / 120.0 * kNotchPixels;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - int(std::lround(dx)));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(viewport());
        double x = -horizontalScrollBar()->value();
        for (std::size_t i = 0; i < m_widths.size(); ++i) {
            paintTableHeaderCell(p, this, m_model->columns()[i + 1].name,
                                 QRectF(x, 0, m_widths[i], kRowHeight));
            x += m_widths[i];
        }
    }

public:
    static void paintTableHeaderCell(QPainter &p, const QWidget *w, const QString &name, const QRectF &rect)
    {
        const TextStyle style = voType(w).overline;
        const QFont font = style.font();
        p.setFont(font);
        p.setPen(voColors(w).textSecondary);
        const double pad = voSpacing(w).sm;
        const QRectF box = rect.adjusted(pad, 0, -pad, 0);
        drawTextLine(p, box, Qt::AlignLeft | Qt::AlignVCenter, name, true);
    }

private:
    void updateRange()
    {
        double total = 0;
        for (double w : m_widths)
            total += w;
        horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(total)) - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
    }

    std::shared_ptr<TableModel> m_model;
    std::vector<double> m_widths;
};

} // namespace

class TableGrid::Lists {
public:
    RowsView *frozen = nullptr;
    RowsView *rest = nullptr;
    HeaderStrip *header = nullptr;
    SolvaneScrollAffordance *headerBox = nullptr;
    SolvaneScrollAffordance *bodyBox = nullptr;
};

TableGrid::TableGrid(std::shared_ptr<TableModel> model, QWidget *parent)
    : ThemedWidget(parent), m_model(std::move(model)), m_lists(std::make_unique<Lists>())
{
    setObjectName(QStringLiteral("solvane-table-grid"));
    // One stop for the keyboard: the arrows then move through the cells.
    setFocusPolicy(Qt::StrongFocus);
    installTableAccessibility();
    const int n = int(m_model->columns().size());
    m_lists->frozen = new RowsView(this, m_model, 0, 1);
    m_lists->frozen->setParent(this);
    m_lists->frozen->setObjectName(QStringLiteral("solvane-table-frozen"));
    if (n > 1) {
        m_lists->rest = new RowsView(this, m_model, 1, n);
        m_lists->rest->setObjectName(QStringLiteral("solvane-table-rest"));
        m_lists->bodyBox = new SolvaneScrollAffordance(m_lists->rest, Qt::Horizontal, this);
        m_lists->header = new HeaderStrip(this, m_model);
        m_lists->header->setObjectName(QStringLiteral("solvane-table-header"));
        m_lists->headerBox = new SolvaneScrollAffordance(m_lists->header, Qt::Horizontal, this);
        hideFromAccessibility(m_lists->bodyBox);
        hideFromAccessibility(m_lists->headerBox);

        QScrollBar *frozen = frozenScroll();
        QScrollBar *rest = restScroll();
        QScrollBar *header = headerScroll();
        QScrollBar *body = bodyScroll();
        connect(frozen, &QScrollBar::valueChanged, this, [=, this] { link(frozen, rest); });
        connect(rest, &QScrollBar::valueChanged, this, [=, this] { link(rest, frozen); });
        connect(header, &QScrollBar::valueChanged, this, [=, this] { link(header, body); });
        connect(body, &QScrollBar::valueChanged, this, [=, this] { link(body, header); });
    }
    relayout();
}

TableGrid::~TableGrid() = default;

bool TableGrid::setModel(std::shared_ptr<TableModel> model)
{
    if (model->columns().size() != m_model->columns().size())
        return false;
    m_model = std::move(model);
    m_lists->frozen->setModel(m_model);
    if (m_lists->rest) {
        m_lists->rest->setModel(m_model);
        m_lists->header->setModel(m_model);
    }
    if (m_current && m_current->row >= rowCount())
        m_current =
            rowCount() > 0 ? std::optional(TableCellRef{rowCount() - 1, m_current->column}) : std::nullopt;
    // Widths and the body's height follow the new columns' options and rows.
    relayout();
    updateGeometry();
    // Cells a screen reader holds may be gone or read otherwise now.
    tableRowsRenewed(this);
    return true;
}

QScrollBar *TableGrid::frozenScroll() const
{
    return m_lists->frozen->verticalScrollBar();
}
QScrollBar *TableGrid::restScroll() const
{
    return m_lists->rest ? m_lists->rest->verticalScrollBar() : nullptr;
}
QScrollBar *TableGrid::headerScroll() const
{
    return m_lists->header ? m_lists->header->horizontalScrollBar() : nullptr;
}
QScrollBar *TableGrid::bodyScroll() const
{
    return m_lists->rest ? m_lists->rest->horizontalScrollBar() : nullptr;
}
QWidget *TableGrid::frozenList() const
{
    return m_lists->frozen;
}
QWidget *TableGrid::restList() const
{
    return m_lists->rest;
}
int TableGrid::rowCount() const
{
    return m_model->rowCount();
}

int TableGrid::columnCount() const
{
    return int(m_model->columns().size());
}

QString TableGrid::columnName(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    return m_model->columns()[std::size_t(column)].name;
}

QString TableGrid::cellText(int row, int column) const
{
    if (row < 0)
        return columnName(column);
    if (column < 0 || column >= columnCount() || row >= rowCount())
        return {};
    return formattedValueToString(m_model->columns()[std::size_t(column)].cell(row));
}

double TableGrid::columnLeft(int column) const
{
    double x = 0;
    for (int i = 1; i < column && std::size_t(i - 1) < m_widths.rest.size(); ++i)
        x += m_widths.rest[std::size_t(i - 1)];
    return x;
}

double TableGrid::columnWidth(int column) const
{
    if (column == 0)
        return m_widths.frozen;
    return std::size_t(column - 1) < m_widths.rest.size() ? m_widths.rest[std::size_t(column - 1)] : 0;
}

QRect TableGrid::cellClip(TableCellRef cell) const
{
    QWidget *view = nullptr;
    if (cell.column == 0)
        view = cell.row < 0 ? nullptr : m_lists->frozen->viewport();
    else if (m_lists->rest)
        view = cell.row < 0 ? m_lists->header->viewport() : m_lists->rest->viewport();
    if (!view) // the frozen header cell is painted by the grid itself
        return QRectF(themeOf(this) ? spacing().md : 12, 0, m_lists->frozen->width(), kRowHeight)
            .toAlignedRect();
    return QRect(view->mapTo(this, QPoint(0, 0)), view->size());
}

QRectF TableGrid::cellRect(TableCellRef cell) const
{
    const QRect clip = cellClip(cell);
    double x = clip.left();
    double y = clip.top();
    if (cell.column > 0) {
        const QScrollBar *side = cell.row < 0 ? headerScroll() : bodyScroll();
        x += columnLeft(cell.column) - (side ? side->value() : 0);
    }
    if (cell.row >= 0)
        y += cell.row * kRowHeight - frozenScroll()->value();
    return QRectF(x, y, columnWidth(cell.column), kRowHeight);
}

bool TableGrid::cellShowing(TableCellRef cell) const
{
    if (!isVisible() || cell.column < 0 || cell.column >= columnCount() || cell.row >= rowCount())
        return false;
    // Less than a pixel of a cell is not seen; nor is one the page has scrolled away.
    const QRect seen = cellRect(cell).toAlignedRect().intersected(cellClip(cell)).adjusted(0, 0, -1, -1);
    return !seen.isEmpty() && !visibleRegion().intersected(seen).isEmpty();
}

std::optional<TableCellRef> TableGrid::cellAt(QPoint at) const
{
    const int columns = columnCount();
    for (int row : {-1, 0}) {
        for (int column = 0; column < columns; ++column) {
            const TableCellRef probe{row, column};
            if (!cellClip(probe).contains(at))
                continue;
            const QRectF first = cellRect(probe);
            if (at.x() < first.left() || at.x() >= first.right())
                continue;
            if (row < 0)
                return probe;
            const int r = int(std::floor((at.y() - first.top()) / kRowHeight));
            if (r < 0 || r >= rowCount())
                return std::nullopt;
            return TableCellRef{r, column};
        }
    }
    return std::nullopt;
}

QFont TableGrid::cellFont(TableCellRef cell) const
{
    if (cell.row < 0)
        return typography().overline.font();
    const auto &column = m_model->columns()[std::size_t(cell.column)];
    const bool instrument = InstrumentPresentationScope::maybeOf(this).has_value();
    const TableCellLook look =
        tableCellLookFor(column.mode, column.cellColor(cell.row), instrument, colors());
    return look.strong ? typography().labelStrong.withSize(14 * typography().scale).font()
                       : typography().mono.font();
}

bool TableGrid::cellIsCut(TableCellRef cell) const
{
    if (cell.column < 0 || cell.column >= columnCount() || cell.row >= rowCount() || !themeOf(this))
        return false;
    const double room = columnWidth(cell.column) - 2 * spacing().sm;
    return textAdvance(cellFont(cell), cellText(cell.row, cell.column)) > room + 0.5;
}

void TableGrid::scrollToCell(TableCellRef cell)
{
    const auto reveal = [](QScrollBar *bar, double start, double extent, int view) {
        if (!bar)
            return;
        int v = bar->value();
        if (start + extent > v + view)
            v = int(std::ceil(start + extent - view));
        if (start < v)
            v = int(std::floor(start));
        bar->setValue(std::clamp(v, bar->minimum(), bar->maximum()));
    };
    if (cell.row >= 0)
        reveal(frozenScroll(), cell.row * kRowHeight, kRowHeight, m_lists->frozen->viewport()->height());
    if (cell.column > 0 && m_lists->rest)
        reveal(bodyScroll(), columnLeft(cell.column), columnWidth(cell.column),
               m_lists->rest->viewport()->width());
}

void TableGrid::setCurrentCell(TableCellRef cell)
{
    if (rowCount() <= 0 || columnCount() <= 0)
        return;
    cell.row = std::clamp(cell.row, 0, rowCount() - 1);
    cell.column = std::clamp(cell.column, 0, columnCount() - 1);
    const bool moved = m_current != cell;
    m_current = cell;
    scrollToCell(cell);
    repaintCells();
    if (moved)
        tellCurrentCell();
}

void TableGrid::repaintCells()
{
    m_lists->frozen->viewport()->update();
    if (m_lists->rest)
        m_lists->rest->viewport()->update();
}

// A screen reader follows the keyboard from cell to cell; a sighted reader
// of the keyboard gets the whole text of a cell cut to its column.
void TableGrid::tellCurrentCell()
{
    if (!m_current || !hasFocus())
        return;
    if (QAccessible::isActive()) {
        if (QAccessibleInterface *table = QAccessible::queryAccessibleInterface(this))
            if (QAccessibleTableInterface *cells = table->tableInterface())
                if (QAccessibleInterface *cell = cells->cellAt(m_current->row, m_current->column)) {
                    QAccessibleEvent focus(cell, QAccessible::Focus);
                    QAccessible::updateAccessibility(&focus);
                }
    }
    if (UiContext::current().keyboardFocusMode() && cellIsCut(*m_current)) {
        const QRect box = cellRect(*m_current).toAlignedRect().intersected(cellClip(*m_current));
        QToolTip::showText(mapToGlobal(box.bottomLeft()),
                           plainToolTip(cellText(m_current->row, m_current->column)), this, box);
    } else {
        QToolTip::hideText();
    }
}

void TableGrid::keyPressEvent(QKeyEvent *event)
{
    const int rows = rowCount();
    const int columns = columnCount();
    const int page = std::max(1, int(m_lists->frozen->viewport()->height() / kRowHeight));
    static const int kMoves[] = {Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,   Qt::Key_Down,
                                 Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
    if (rows <= 0 || std::find(std::begin(kMoves), std::end(kMoves), event->key()) == std::end(kMoves)) {
        ThemedWidget::keyPressEvent(event);
        return;
    }
    const TableCellRef from = m_current.value_or(TableCellRef{});
    setCurrentCell(tableCellAfterKey(from, event->key(), event->modifiers(), rows, columns, page));
    event->accept();
}

void TableGrid::focusInEvent(QFocusEvent *event)
{
    ThemedWidget::focusInEvent(event);
    if (!m_current && rowCount() > 0 && columnCount() > 0)
        m_current = TableCellRef{0, 0};
    if (m_current && event->reason() != Qt::MouseFocusReason)
        scrollToCell(*m_current);
    repaintCells();
    tellCurrentCell();
}

void TableGrid::focusOutEvent(QFocusEvent *event)
{
    ThemedWidget::focusOutEvent(event);
    repaintCells();
}

void TableGrid::link(QScrollBar *source, QScrollBar *target)
{
    if (m_linking || !source || !target || source->value() == target->value())
        return;
    m_linking = true;
    target->setValue(source->value());
    m_linking = false;
}

QSize TableGrid::sizeHint() const
{
    const auto w = tableColumnWidthsFor(
        [&] {
            std::vector<std::optional<double>> o;
            for (const auto &c : m_model->columns())
                o.push_back(c.width);
            return o;
        }(),
        std::numeric_limits<double>::infinity());
    double total = w.frozen;
    for (double r : w.rest)
        total += r;
    return QSize(int(std::ceil(total + 2 * 12.0)), heightForWidth(0));
}

int TableGrid::heightForWidth(int) const
{
    const double pad = 12;
    return int(kRowHeight + tableBodyHeightFor(rowCount(), std::numeric_limits<double>::infinity()) + pad);
}

void TableGrid::resizeEvent(QResizeEvent *)
{
    relayout();
}

void TableGrid::appearanceChanged()
{
    relayout();
    ThemedWidget::appearanceChanged();
}

void TableGrid::relayout()
{
    const double pad = themeOf(this) ? spacing().md : 12;
    const double inner = std::max(0.0, width() - 2 * pad);
    std::vector<std::optional<double>> options;
    for (const auto &c : m_model->columns())
        options.push_back(c.width);
    m_widths = tableColumnWidthsFor(options, inner);
    const double bodyHeight = tableBodyHeightFor(rowCount(), height() - kRowHeight - pad);
    const double frozenW = m_lists->rest ? m_widths.frozen : std::min(m_widths.frozen, inner);
    m_lists->frozen->setWidths({m_widths.frozen});
    m_lists->frozen->setGeometry(QRectF(pad, kRowHeight, frozenW, bodyHeight).toAlignedRect());
    if (m_lists->rest) {
        const QRectF strip(pad + frozenW, 0, std::max(0.0, inner - frozenW), kRowHeight);
        m_lists->headerBox->setGeometry(strip.toAlignedRect());
        m_lists->header->setWidths(m_widths.rest);
        // The bar marks a strip that scrolls; over a strip that fits it would read as a rule.
        double restTotal = 0;
        for (double w : m_widths.rest)
            restTotal += w;
        m_lists->headerBox->setShowScrollbar(restTotal > strip.width() + 0.5);
        m_lists->bodyBox->setGeometry(
            QRectF(strip.left(), kRowHeight, strip.width(), bodyHeight).toAlignedRect());
        m_lists->rest->setWidths(m_widths.rest);
    }
    update();
}

void TableGrid::paintEvent(QPaintEvent *)
{
    if (!themeOf(this))
        return;
    QPainter p(this);
    const double pad = spacing().md;
    const QRectF header(pad, 0, std::max(0.0, width() - 2 * pad), kRowHeight);
    p.fillRect(header, colors().surfaceVariant);
    p.fillRect(QRectF(header.left(), kRowHeight - 1, header.width(), 1), colors().border);
    if (!m_model->columns().empty())
        HeaderStrip::paintTableHeaderCell(p, this, m_model->columns().front().name,
                                          QRectF(pad, 0, m_lists->frozen->width(), kRowHeight));
}

TablePanel::TablePanel(const std::vector<DataFrame> &frames, const Panel &panel,
                       const SolvaneGrafanaTheme &theme, bool isStale,
                       std::optional<QDateTime> staleTimestamp, QWidget *parent)
    : PanelChrome(panelChromeOptionsOf(panel, isStale, std::move(staleTimestamp)), nullptr, parent),
      m_panel(std::make_unique<Panel>(panel))
{
    setObjectName(QStringLiteral("solvane-table-panel"));
    showModel(std::make_shared<TableModel>(frames, panel, theme));
}

bool TablePanel::updateInput(const std::vector<DataFrame> &frames, const Panel &panel,
                             const SolvaneGrafanaTheme &theme, bool isStale,
                             std::optional<QDateTime> staleTimestamp)
{
    if (!(panel == *m_panel))
        return false;
    setChromeOptions(this, panelChromeOptionsOf(panel, isStale, std::move(staleTimestamp)));
    auto model = std::make_shared<TableModel>(frames, panel, theme);
    // The same columns keep their grid, and with it the four scroll positions.
    if (m_grid && !model->columns().empty() && m_grid->setModel(model))
        return true;
    showModel(std::move(model));
    return true;
}

void TablePanel::showModel(std::shared_ptr<TableModel> model)
{
    m_grid = nullptr;
    if (model->columns().empty()) {
        const std::optional<QString> noValue =
            m_panel->fieldConfig ? m_panel->fieldConfig->defaults.noValue : std::nullopt;
        // The text shown in place of a table without columns.
        auto *empty = new SolvaneTextLabel(noValue.value_or(QStringLiteral("No data")),
                                           QStringLiteral("solvane-table-empty"), &VorantisTypography::micro,
                                           &VorantisColors::textTertiary);
        empty->setAlignment(Qt::AlignCenter);
        empty->setPadding(&VorantisSpacing::md);
        setChild(empty);
        return;
    }
    m_grid = new TableGrid(std::move(model));
    // A screen reader names the table as the panel's title names it.
    m_grid->setAccessibleName(options().title);
    setChild(m_grid);
}

TablePanel::~TablePanel() = default;

} // namespace vo

#include "moc_table_panel.cpp"

// The table's options, column widths, cell looks and keyboard moves.
#include "app/rendering/panels/table_panel.h"
#include "app/rendering/panels/table_parts.h"

#include "app/design_system/color/contrast.h"
#include "app/rendering/readings/safety_family.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

// Width of a column whose options give none or an unusable one.
constexpr double kDefaultWidth = 140;
// Most rows the body asks room for when its height is not limited; further rows are reached by
// scrolling.
constexpr int kUnboundedRows = 10;

// Strings come back without quotes. Other values are written as JSON, so true gives "true", while
// a missing option and a null both give an empty text, which matches no known setting.
QString optionText(const boost::json::value *v)
{
    if (!v)
        return {};
    if (v->is_string())
        return QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
    if (v->is_null())
        return {};
    return QString::fromStdString(boost::json::serialize(*v));
}

const boost::json::value *optionAt(const boost::json::object *o, const char *key)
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

// Blends each channel over the ground: 200 over 100 at alpha 0.18 gives 100 × 0.82 + 200 × 0.18 =
// 118. The result is opaque, and the colour's own alpha plays no part.
QColor mixedOver(const QColor &color, double alpha, const QColor &ground)
{
    auto mix = [&](double c, double g) { return int(std::lround(g * (1 - alpha) + c * alpha)); };
    return QColor(mix(color.red(), ground.red()), mix(color.green(), ground.green()),
                  mix(color.blue(), ground.blue()));
}

} // namespace

// Integers and fractions are both accepted, and 0 is kept as a real width. A number written as a
// string counts as unset.
std::optional<double> tableColumnWidthOption(const boost::json::object *custom)
{
    const boost::json::value *v = optionAt(custom, "width");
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
    const QString t = optionText(optionAt(custom, "align"));
    if (t == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (t == QLatin1String("right"))
        return Qt::AlignRight;
    if (t == QLatin1String("left"))
        return Qt::AlignLeft;
    // Qt defines AlignLeading as the same flag as AlignLeft, so an unset or unknown setting cannot
    // be told from "left" by the caller.
    return Qt::AlignLeading;
}

// cellOptions.type wins over displayMode as soon as it is present: an unknown type there gives no
// colouring, and displayMode is not consulted.
TableCellMode tableCellModeOption(const boost::json::object *custom)
{
    if (const boost::json::value *cell = optionAt(custom, "cellOptions"); cell && cell->is_object()) {
        if (const boost::json::value *type = cell->get_object().if_contains("type"))
            return modeOfText(optionText(type));
    }
    return modeOfText(optionText(optionAt(custom, "displayMode")));
}

// Narrow tables are stretched in proportion to fill the room. Widths of unset and 200 in 680 total
// 340, so k = 2 and they become 280 and 400. A lone column, or unlimited room as sizeHint passes,
// keeps the natural widths.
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
        // When the columns do not fit, the others keep their widths and scroll, while the frozen
        // one may take at most 60% of the room so that some scrolling area remains. With 500 and
        // 300 in 600, the frozen column shrinks to 360.
        out.frozen = std::clamp(out.frozen, 0.0, std::max(0.0, 0.6 * available));
    }
    return out;
}

// Infinite room means the caller is asking for a preferred height: 25 rows then count as 10, and 4
// as 4. With finite room the body takes all of it, whatever the row count, and never goes below
// zero.
double tableBodyHeightFor(int rowCount, double availableBelowHeader)
{
    if (!std::isfinite(availableBelowHeader))
        return std::min(std::max(rowCount, 0), kUnboundedRows) * kTableRowHeight;
    return std::max(0.0, availableBelowHeader);
}

// Picks ground, text colour and weight for one cell. Without instrument presentation there is no
// family and the cell's own colour is used; with it, the colour is first sorted into a family that
// decides the paint.
TableCellLook tableCellLookFor(TableCellMode mode, const std::optional<QColor> &color, bool instrument,
                               const VorantisColors &palette)
{
    const TableCellLook plain{std::nullopt, palette.textPrimary, false};
    if (mode == TableCellMode::none || !color)
        return plain;
    const bool transparent = instrument && color->alpha() == 0;
    // Tested before the family, as a fully transparent colour has no hue worth sorting. The cell
    // loses its ground but keeps the strong weight of background mode.
    if (transparent)
        return {std::nullopt, palette.textPrimary, mode == TableCellMode::background};
    // Inside the dashboard grid only alarm colours keep their own hue.
    const std::optional<SafetyFamily> family =
        instrument ? std::optional(familyOf(palette, *color)) : std::nullopt;
    const QColor &card = palette.surface;
    if (mode == TableCellMode::background) {
        if (!family || *family == SafetyFamily::alarm)
            return {mixedOver(*color, 0.18, card), textGradeOf(*color, card), true};
        if (*family == SafetyFamily::warning)
            return {mixedOver(palette.warning, 0.18, card), textGradeOf(palette.warning, card), true};
        // Neutral states share one quiet band, so they do not compete with warnings and alarms.
        return {palette.bandNeutral, palette.textPrimary, true};
    }
    if (!family || *family == SafetyFamily::alarm)
        return {std::nullopt, *color, false};
    if (*family == SafetyFamily::warning)
        return {std::nullopt, palette.warningText, false};
    return plain;
}

// Applies the key's step first and clamps afterwards, so moves stop at the edges and do not wrap
// to the next row. PageDown from row 20 of 25 with 10 rows a page aims at 30 and lands on 24. An
// empty table returns the position untouched, as there is no range to clamp to.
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
        // At least one row, so that paging still moves in a view lower than a row.
        to.row -= std::max(1, pageRows);
        break;
    case Qt::Key_PageDown:
        to.row += std::max(1, pageRows);
        break;
    case Qt::Key_Home:
        to.column = 0;
        // Home and End stay within the row; with Ctrl they go to the first or last cell of the
        // table.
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

} // namespace vo

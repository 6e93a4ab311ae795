/*
 * Turns panel frames into doughnut slices, lays out their arcs, labels and legend, and paints
 * them. piechartOptionsFor and piechartSlicesFor read the panel. piechartArcsFor,
 * piechartGeometryFor and piechartLegendLayoutFor are pure arithmetic, called again at each paint,
 * so a resize or a hidden slice needs only a repaint. Slices, arcs, hidden flags and legend
 * entries are matched by index, so a slice that is not drawn still keeps its place. PiechartPanel
 * reuses its PiechartView when new frames arrive, which preserves the reader's hidden slices.
 */
#include "app/rendering/panels/piechart_panel.h"

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/tokens/unreadable_colour.h"
#include "app/grafana_compat/display_processor.h"
#include "app/grafana_compat/field_overrides.h"
#include "app/grafana_compat/js_coercion.h"
#include "app/rendering/readings/reading_state.h"
#include "app/rendering/panels/panel_frame.h"
#include "lib/json/reader.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace vo {

namespace {

std::optional<ReducerID> reducerOf(const QString &id)
{
    // These two names are accepted as aliases for mean and sum. Other names go to reducerFromKey,
    // which may not know them.
    if (id == QLatin1String("avg"))
        return ReducerID::mean;
    if (id == QLatin1String("total"))
        return ReducerID::sum;
    return reducerFromKey(id);
}

// The panel's defaults replace the field's own configuration when the panel
// has a field configuration; the panel's overrides apply on top.
Field resolveField(const Field &field, const Panel &panel)
{
    // The frames are shared and const, so configuration is changed on a copy.
    Field copy = field;
    if (panel.fieldConfig)
        copy.config = panel.fieldConfig->defaults;
    if (!panel.fieldConfig || panel.fieldConfig->overrides.empty())
        return copy;
    // Overrides work on a list of fields, so this one goes in as a list of one. Should nothing
    // come back, the field with the defaults applied is used.
    std::vector<Field> out = applyFieldOverrides({copy}, panel.fieldConfig->overrides);
    return out.empty() ? copy : out.front();
}

QString textOf(const DisplayValue &d)
{
    return d.prefix.value_or(QString()) + d.text + d.suffix.value_or(QString());
}

QColor paletteColor(const SolvaneGrafanaTheme &theme, std::size_t index)
{
    const QStringList &palette = theme.classicPalette();
    if (palette.isEmpty())
        return QColor::fromRgba(kUnreadableColourFallback);
    // Colours repeat when the palette runs out: with 8 colours, slice 9 takes colour 1. The check
    // above keeps the modulo from dividing by zero.
    return piechartColorOf(palette.at(qsizetype(index % std::size_t(palette.size()))));
}

std::vector<PieSlice> categorySlices(const Field &names, const Field &numbers, const Panel &panel,
                                     const SolvaneGrafanaTheme &theme, int limit)
{
    // The overrides are resolved once for the column, and one display processor then formats every
    // row.
    const Field field = resolveField(numbers, panel);
    const DisplayProcessor display = getDisplayProcessor(field, theme);
    std::vector<PieSlice> out;
    // Columns may differ in length, so only rows present in both are read.
    const std::size_t rows = std::min(names.values.size(), field.values.size());
    // The limit counts slices kept, not rows read. With a limit of 2, the values null, 3, 5, 7
    // give slices for 3 and 5.
    for (std::size_t i = 0; i < rows && out.size() < std::size_t(limit); ++i) {
        if (!field.values.isNumber(i))
            continue;
        const double v = field.values.toDouble(i);
        if (!std::isfinite(v))
            continue;
        PieSlice s;
        s.text = textOf(display(boost::json::value(v)));
        s.label = names.values.stringAt(i).value_or(QString());
        // A missing or empty name still gets a visible label, so its legend entry can be read and
        // clicked.
        if (s.label.isEmpty())
            s.label = QStringLiteral("(empty)");
        s.value = v;
        // Colours follow the slices kept, so a skipped row does not use one up.
        s.color = paletteColor(theme, out.size());
        out.push_back(std::move(s));
    }
    return out;
}

// Makes one slice for each number field across all frames, by reducing its column to a single
// value. The row limit has no part here.
std::vector<PieSlice> wideSlices(const std::vector<DataFrame> &frames, const Panel &panel,
                                 const SolvaneGrafanaTheme &theme, ReducerID calc)
{
    std::vector<PieSlice> out;
    for (const DataFrame &frame : frames)
        for (const Field &f : frame.fields) {
            if (f.type != FieldType::number)
                continue;
            // Each field is resolved by itself, as an override may give it a unit, a name or a
            // format of its own.
            const Field field = resolveField(f, panel);
            const std::optional<boost::json::value> reduced = reduceFieldValue(calc, field);
            // A missing or non-numeric reduction becomes NaN, so the single test below drops it
            // along with infinities.
            const double v = reduced ? jsonNumber(*reduced).value_or(NAN) : NAN;
            if (!std::isfinite(v))
                continue;
            PieSlice s;
            s.text = textOf(getDisplayProcessor(field, theme)(boost::json::value(v)));
            // The name is read after the overrides, so an override can rename the slice.
            s.label = field.config && field.config->displayName ? *field.config->displayName : field.name;
            s.value = v;
            s.color = paletteColor(theme, out.size());
            out.push_back(std::move(s));
        }
    return out;
}

QPointF onCircle(QPointF centre, double radius, double degrees)
{
    // Degrees run clockwise from twelve o'clock, unlike the usual mathematical angle. 0 gives the
    // point straight above the centre and 90 the point to its right; y is subtracted because it
    // grows downwards on screen.
    const double a = degrees * std::numbers::pi / 180.0;
    return {centre.x() + radius * std::sin(a), centre.y() - radius * std::cos(a)};
}

} // namespace

PiechartOptions piechartOptionsFor(const boost::json::object &options)
{
    // Each option is checked for its JSON type before it is read. A missing or unsuitable value
    // falls back instead of failing, since boost::json accessors require the right kind.
    PiechartOptions o;
    if (const boost::json::object *legend = json::objectAt(options, "legend")) {
        const boost::json::value *show = legend->if_contains("showLegend");
        const boost::json::value *mode = legend->if_contains("displayMode");
        // Either setting hides the legend: showLegend set to false, or a displayMode of "hidden".
        if ((show && show->is_bool() && !show->get_bool()) ||
            (mode && mode->is_string() && mode->get_string() == "hidden"))
            o.showLegend = false;
        const boost::json::value *placement = legend->if_contains("placement");
        // Any placement other than "right", including a missing one, puts the legend below.
        o.legendRight = placement && placement->is_string() && placement->get_string() == "right";
    }
    // Any non-empty array turns the labels on, whatever it lists. The label itself is the
    // formatted value.
    if (const boost::json::value *labels = options.if_contains("displayLabels"))
        o.showLabels = labels->is_array() && !labels->get_array().empty();
    if (const boost::json::object *reduce = json::objectAt(options, "reduceOptions")) {
        if (const boost::json::value *calcs = reduce->if_contains("calcs"); calcs && calcs->is_array())
            for (const boost::json::value &c : calcs->get_array()) {
                // The first name that is recognised wins and the rest are skipped, so an unknown
                // name followed by "avg" gives the mean.
                if (!c.is_string())
                    continue;
                const std::string_view id = c.get_string();
                if (const auto r = reducerOf(QString::fromUtf8(id.data(), qsizetype(id.size())))) {
                    o.calc = *r;
                    break;
                }
            }
        // A limit below 1 is ignored and a fraction is cut, so 2.7 becomes 2. Large numbers are
        // capped first, because converting a double outside the range of int is undefined.
        if (const boost::json::value *limit = reduce->if_contains("limit"))
            if (const std::optional<double> n = jsonNumber(*limit); n && *n >= 1)
                o.limit =
                    *n >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(*n);
    }
    return o;
}

QColor piechartColorOf(const QString &text)
{
    return parseDisplayColor(text).value_or(QColor::fromRgba(kUnreadableColourFallback));
}

std::vector<PieSlice> piechartSlicesFor(const std::vector<DataFrame> &frames, const Panel &panel,
                                        const SolvaneGrafanaTheme &theme, ReducerID calc, int limit)
{
    // The first frame with both a string and a number field decides the chart alone, using the
    // first field of each type. Its rows become the slices, even if none of them turns out usable.
    for (const DataFrame &frame : frames) {
        const Field *names = nullptr;
        const Field *numbers = nullptr;
        for (const Field &f : frame.fields) {
            if (!names && f.type == FieldType::string)
                names = &f;
            if (!numbers && f.type == FieldType::number)
                numbers = &f;
        }
        if (names && numbers)
            return categorySlices(*names, *numbers, panel, theme, limit);
    }
    // No frame pairs names with numbers, so each number field becomes a slice instead.
    return wideSlices(frames, panel, theme, calc);
}

std::vector<PieArc> piechartArcsFor(const std::vector<PieSlice> &slices, const std::vector<bool> &hidden)
{
    // Zero, negative and NaN values take no part, nor do hidden slices. A hidden list shorter than
    // the slices leaves the remainder visible.
    const auto counts = [&](std::size_t i) {
        return slices[i].value > 0 && !(i < hidden.size() && hidden[i]);
    };
    double total = 0;
    for (std::size_t i = 0; i < slices.size(); ++i)
        if (counts(i))
            total += slices[i].value;
    // There is one arc per slice, drawn or not, so that indices keep matching. Values 1, 5 and 3
    // with the second hidden total 4: the spans are 90, 0 and 270, and the starts are 0, 90 and
    // 90.
    std::vector<PieArc> arcs(slices.size());
    double at = 0;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        arcs[i].start = at;
        // A sum that overflows leaves every span zero rather than NaN.
        if (counts(i) && total > 0 && std::isfinite(total))
            arcs[i].span = 360.0 * slices[i].value / total;
        at += arcs[i].span;
    }
    return arcs;
}

PiechartGeometry piechartGeometryFor(const QRectF &rect, const std::vector<PieArc> &arcs,
                                     const std::vector<double> &labelWidths, double labelHeight)
{
    constexpr double kElbow = 6;   // the connector's first leg, beyond the ring
    constexpr double kRun = 8;     // its level leg
    constexpr double kTextGap = 2; // between the line's end and the text
    constexpr double kMinScale = 0.5;
    PiechartGeometry g;
    const double half = std::min(rect.width(), rect.height()) / 2;
    // An empty or NaN rectangle has no room for a ring, so the geometry is returned as it was
    // initialised.
    if (!(half > 0))
        return g;
    g.centre = rect.center();
    const auto widthOf = [&](std::size_t i) { return i < labelWidths.size() ? labelWidths[i] : 0.0; };
    // A slice is labelled only when it has both an arc and a text width, so a width of 0 is how
    // the caller turns a label off.
    const auto labelled = [&](std::size_t i) { return arcs[i].span > 0 && widthOf(i) > 0; };
    const auto middle = [&](std::size_t i) {
        return (arcs[i].start + arcs[i].span / 2) * std::numbers::pi / 180.0;
    };

    // The largest share of the full radii at which every label fits.
    const double fullOuter = half * 0.8;
    double scale = 1;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        if (!labelled(i))
            continue;
        const double across = std::abs(std::sin(middle(i)));
        const double upDown = std::abs(std::cos(middle(i)));
        // What is left of half the width once the level leg, the gap and the text are taken off.
        // The elbow may lie no further than this from the centre.
        const double sideRoom = rect.width() / 2 - kRun - kTextGap - widthOf(i);
        // The elbow lies (outer + kElbow) * across to the side, and this solves for outer. In a
        // 200 by 200 rectangle the full radius is 80. A label 40 wide at three o'clock leaves 50,
        // so the scale is (50 - 6) / 80 = 0.55. The threshold avoids dividing by almost nothing
        // for labels straight above or below.
        if (across > 1e-9)
            scale = std::min(scale, (sideRoom / across - kElbow) / fullOuter);
        // The same bound vertically, where half the text height must fit beyond the elbow.
        if (upDown > 1e-9)
            scale = std::min(scale, ((rect.height() - labelHeight) / 2 / upDown - kElbow) / fullOuter);
    }
    // Below half size the ring stops shrinking, and labels that still do not fit are moved inwards
    // below.
    scale = std::clamp(scale, kMinScale, 1.0);
    g.outer = fullOuter * scale;
    // The hole shrinks with the ring, so the proportions stay the same at any scale.
    g.inner = half * 0.5 * scale;

    std::vector<QRectF> placed;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        if (!labelled(i))
            continue;
        const double mid = arcs[i].start + arcs[i].span / 2;
        PieLabel label;
        label.slice = i;
        label.from = onCircle(g.centre, g.outer, mid);
        label.elbow = onCircle(g.centre, g.outer + kElbow, mid);
        // An elbow exactly above or below the centre counts as right, so each label has a definite
        // side.
        label.rightSide = label.elbow.x() >= g.centre.x();
        label.end = QPointF(label.elbow.x() + (label.rightSide ? kRun : -kRun), label.elbow.y());
        const double w = widthOf(i);
        // The text extends away from the ring. On the left the box starts a full text width before
        // the line's end.
        label.box = QRectF(label.rightSide ? label.end.x() + kTextGap : label.end.x() - kTextGap - w,
                           label.end.y() - labelHeight / 2, w, labelHeight);
        // Still past an edge (a doughnut at its smallest): the text moves inside.
        label.box.moveLeft(std::max(rect.left(), std::min(label.box.left(), rect.right() - w)));
        // The near edge is applied last in both directions, so text larger than the rectangle
        // starts at its top left and runs over on the far side.
        label.box.moveTop(std::max(rect.top(), std::min(label.box.top(), rect.bottom() - labelHeight)));
        // Crowded thin slices keep the labels that came first rather than overprint.
        if (std::any_of(placed.begin(), placed.end(),
                        [&](const QRectF &r) { return r.intersects(label.box); }))
            continue;
        // Only labels that are kept reach g.labels, and connectors are drawn from that list, so a
        // dropped label leaves no stray line.
        placed.push_back(label.box);
        g.labels.push_back(label);
    }
    return g;
}

void paintPiechart(QPainter &p, const QRectF &rect, const PiechartPaintContext &ctx)
{
    const std::vector<PieArc> arcs = piechartArcsFor(ctx.slices, ctx.hidden);
    // Widths stay 0 when labels are off or a text is empty. The geometry then makes no room for
    // them and the ring keeps its full size.
    std::vector<double> widths(ctx.slices.size(), 0.0);
    if (ctx.showLabels)
        for (std::size_t i = 0; i < ctx.slices.size(); ++i)
            if (!ctx.slices[i].text.isEmpty())
                widths[i] = textAdvance(ctx.labelFont, ctx.slices[i].text);
    const PiechartGeometry g = piechartGeometryFor(rect, arcs, widths, QFontMetricsF(ctx.labelFont).height());
    if (!(g.outer > 0))
        return;
    const QPointF c = g.centre;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Under the default odd-even fill rule the inner ellipse cuts a hole in the outer one.
    QPainterPath ring;
    ring.addEllipse(c, g.outer, g.outer);
    ring.addEllipse(c, g.inner, g.inner);
    bool any = false;
    for (const PieArc &a : arcs)
        any = any || a.span > 0;
    // With nothing to show, for example when every slice is hidden, a plain ring stands in. The
    // painter is restored on this early return too.
    if (!any) {
        p.fillPath(ring, ctx.ring);
        p.restore();
        return;
    }

    const QRectF outerBox(c.x() - g.outer, c.y() - g.outer, 2 * g.outer, 2 * g.outer);
    const QRectF innerBox(c.x() - g.inner, c.y() - g.inner, 2 * g.inner, 2 * g.inner);
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        if (!(arcs[i].span > 0))
            continue;
        // Qt's angles run anticlockwise from three o'clock.
        const double qtStart = 90 - arcs[i].start;
        // The path runs clockwise along the outer edge and back along the inner one; arcTo adds
        // the straight side between them and closeSubpath the other. A slice from 90 spanning 90
        // starts at Qt angle 0, sweeps to -90 and returns to 0.
        QPainterPath path;
        path.arcMoveTo(outerBox, qtStart);
        path.arcTo(outerBox, qtStart, -arcs[i].span);
        path.arcTo(innerBox, qtStart - arcs[i].span, arcs[i].span);
        path.closeSubpath();
        p.fillPath(path, ctx.slices[i].color);
        // A slice that fills the circle has no neighbour to be parted from, and an outline would
        // draw a seam where its start meets its end.
        if (arcs[i].span < 360)
            p.strokePath(path, QPen(ctx.outline, 2));
    }

    // Labels come after all the slices, so that no later slice paints over a connector or a text.
    if (!g.labels.empty()) {
        p.setFont(ctx.labelFont);
        p.setPen(QPen(ctx.labelColor, 1));
        for (const PieLabel &label : g.labels) {
            p.drawPolyline(QList<QPointF>{label.from, label.elbow, label.end});
            drawTextLine(p, label.box, Qt::AlignVCenter | (label.rightSide ? Qt::AlignLeft : Qt::AlignRight),
                         ctx.slices[label.slice].text);
        }
    }
    p.restore();
}

std::optional<PiechartLegendLayout>
piechartLegendLayoutFor(const std::vector<double> &widths, double entryHeight, const QRectF &room, bool right)
{
    constexpr double gap = 8;      // between chart and legend, and between entries
    constexpr double minSide = 48; // a smaller doughnut says nothing
    PiechartLegendLayout out;
    if (widths.empty())
        return std::nullopt;
    // On the right, entries stand in one column as wide as the widest of them, centred vertically.
    // In a room of 200 by 100, widths 60 and 40 at height 16 leave a chart 132 wide, and the
    // entries start at x 140, y 34.
    if (right) {
        double w = 0;
        for (double x : widths)
            w = std::max(w, x);
        const double h = double(widths.size()) * entryHeight;
        out.chart = QRectF(room.left(), room.top(), room.width() - w - gap, room.height());
        // Without a layout the caller draws no legend and gives the chart the whole room.
        if (h > room.height() || std::min(out.chart.width(), out.chart.height()) < minSide)
            return std::nullopt;
        double y = room.top() + (room.height() - h) / 2;
        for (std::size_t i = 0; i < widths.size(); ++i, y += entryHeight)
            out.entries.emplace_back(room.right() - w, y, widths[i], entryHeight);
        return out;
    }
    // Below: entries flow into centred lines.
    std::vector<std::vector<std::size_t>> lines(1);
    double lineWidth = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // An entry wider than the room would not fit on a line of its own either, so the legend is
        // given up.
        if (widths[i] > room.width())
            return std::nullopt;
        // The first entry of a line needs no gap before it. In a room 100 wide, widths 40, 50 and
        // 30 give 40, then 40 + 8 + 50 = 98, then 136, so the third opens a second line.
        const double need = lines.back().empty() ? widths[i] : lineWidth + gap + widths[i];
        if (need > room.width() && !lines.back().empty()) {
            lines.emplace_back();
            lineWidth = widths[i];
        } else {
            lineWidth = need;
        }
        lines.back().push_back(i);
    }
    const double h = double(lines.size()) * entryHeight;
    // The legend's height and one gap come off the bottom, and the chart keeps the full width.
    out.chart = QRectF(room.left(), room.top(), room.width(), room.height() - h - gap);
    if (std::min(out.chart.width(), out.chart.height()) < minSide)
        return std::nullopt;
    // Entries are stored by their original index, not by line, so entry i still belongs to slice
    // i.
    out.entries.resize(widths.size());
    double y = room.bottom() - h;
    for (const std::vector<std::size_t> &line : lines) {
        // Starting at minus one gap cancels the extra gap added after the last entry: widths 40
        // and 50 give -8 + 48 + 58 = 98.
        double lw = -gap;
        for (std::size_t i : line)
            lw += widths[i] + gap;
        double x = room.left() + (room.width() - lw) / 2;
        for (std::size_t i : line) {
            out.entries[i] = QRectF(x, y, widths[i], entryHeight);
            x += widths[i] + gap;
        }
        y += entryHeight;
    }
    return out;
}

namespace {

// The swatch and its gap are used both in measuring an entry and in placing its text. The two uses
// have to agree, or labels would outgrow their boxes.
constexpr double kSwatch = 8;
constexpr double kSwatchGap = 6;

class PiechartView : public ThemedWidget {
public:
    // m_hidden takes its size from m_slices, not from the parameter, which has been moved from by
    // then. This relies on m_slices being declared before m_hidden.
    PiechartView(std::vector<PieSlice> slices, PiechartOptions options)
        : m_slices(std::move(slices)), m_options(options), m_hidden(m_slices.size(), false)
    {
        setObjectName(QStringLiteral("piechart-view"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!themeOf(this))
            return;
        QPainter p(this);
        const QFont font = typography().micro.font();
        const double inset = spacing().md;
        const QRectF room = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        QRectF chart = room;
        // Cleared first, so that a legend that is off or does not fit leaves no invisible areas to
        // click.
        m_legend.clear();
        if (m_options.showLegend) {
            // Entries are measured with the font they are drawn in, since a different one would
            // cut or overlap the labels.
            const QFontMetricsF fm(font);
            std::vector<double> widths;
            for (const PieSlice &s : m_slices)
                widths.push_back(kSwatch + kSwatchGap + textAdvance(font, s.label));
            // The legend is laid out before the chart, because it decides how much room the chart
            // gets.
            if (const auto layout =
                    piechartLegendLayoutFor(widths, fm.height() + 4, room, m_options.legendRight)) {
                chart = layout->chart;
                m_legend = layout->entries;
            }
        }
        PiechartPaintContext ctx;
        ctx.slices = m_slices;
        ctx.hidden = m_hidden;
        ctx.showLabels = m_options.showLabels;
        ctx.outline = colors().surface;
        ctx.ring = colors().surfaceVariant;
        ctx.labelColor = colors().textPrimary;
        ctx.labelFont = font;
        paintPiechart(p, chart, ctx);

        p.setFont(font);
        p.setRenderHint(QPainter::Antialiasing);
        for (std::size_t i = 0; i < m_legend.size(); ++i) {
            const QRectF &e = m_legend[i];
            const QRectF sw(e.left(), e.center().y() - kSwatch / 2, kSwatch, kSwatch);
            // A hidden slice keeps its entry, hollow and faint, so it can be shown again.
            if (m_hidden[i]) {
                p.setPen(QPen(m_slices[i].color, 1));
                p.setBrush(Qt::NoBrush);
                // Half a pixel of inset keeps the one-pixel outline within the swatch's own
                // square.
                p.drawRoundedRect(sw.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(m_slices[i].color);
                p.drawRoundedRect(sw, 2, 2);
            }
            p.setPen(m_hidden[i] ? colors().textTertiary : colors().textSecondary);
            drawTextLine(p, e.adjusted(kSwatch + kSwatchGap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         m_slices[i].label);
        }
    }

public:
    // New slices in place. A slice hidden from the legend stays hidden while a
    // slice of its name is there: new frames do not undo the reader's choice.
    void setSlices(std::vector<PieSlice> slices, PiechartOptions options)
    {
        std::vector<bool> hidden(slices.size(), false);
        // Slices are matched by label because new frames may reorder them: a hidden "B" at index 1
        // stays hidden when it arrives at index 0. If several new slices share that label, all of
        // them are hidden.
        for (std::size_t i = 0; i < slices.size(); ++i)
            for (std::size_t j = 0; j < m_slices.size(); ++j)
                if (m_hidden[j] && m_slices[j].label == slices[i].label)
                    hidden[i] = true;
        // The old slices are replaced only after the loop above has read their labels.
        m_slices = std::move(slices);
        m_hidden = std::move(hidden);
        m_options = options;
        update();
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        for (std::size_t i = 0; i < m_legend.size(); ++i)
            if (m_legend[i].contains(e->position())) {
                // The arcs are worked out again on the repaint, so the remaining slices grow to
                // fill the circle, or shrink when this one returns.
                m_hidden[i] = !m_hidden[i];
                update();
                return;
            }
        ThemedWidget::mousePressEvent(e);
    }

private:
    std::vector<PieSlice> m_slices;
    PiechartOptions m_options;
    // One flag per slice, at the same index as in m_slices.
    std::vector<bool> m_hidden;
    std::vector<QRectF> m_legend; // as last painted
};

// Returns the widget for the chrome to hold: the shown view with new slices where possible,
// otherwise a new view or a text label.
QWidget *bodyFor(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
                 QWidget *shown = nullptr)
{
    const PiechartOptions options = piechartOptionsFor(panel.options);
    std::vector<PieSlice> slices = piechartSlicesFor(frames, panel, theme, options.calc, options.limit);
    // A view is reused only while there are slices. Once the data has been empty, the next view is
    // a new one with nothing hidden.
    if (auto *view = dynamic_cast<PiechartView *>(shown); view && !slices.empty()) {
        view->setSlices(std::move(slices), options);
        return view;
    }
    if (slices.empty()) {
        // The panel's own text for missing values takes precedence over "No data".
        const std::optional<QString> noValue =
            panel.fieldConfig ? panel.fieldConfig->defaults.noValue : std::nullopt;
        auto *empty = new SolvaneTextLabel(noValue.value_or(QStringLiteral("No data")),
                                           QStringLiteral("piechart-empty"), &VorantisTypography::micro,
                                           &VorantisColors::textTertiary);
        empty->setAlignment(Qt::AlignCenter);
        empty->setPadding(&VorantisSpacing::md);
        return empty;
    }
    return new PiechartView(std::move(slices), options);
}

} // namespace

PiechartPanel::PiechartPanel(const std::vector<DataFrame> &frames, const Panel &panel,
                             const SolvaneGrafanaTheme &theme, bool isStale,
                             std::optional<QDateTime> staleTimestamp, QWidget *parent)
    : PanelChrome(panelChromeOptionsOf(panel, isStale, std::move(staleTimestamp)),
                  bodyFor(frames, panel, theme), parent),
      m_panel(std::make_unique<Panel>(panel))
{
    setObjectName(QStringLiteral("piechart-panel"));
}

// The unique_ptr needs the complete Panel type to delete it, and that type is known here.
PiechartPanel::~PiechartPanel() = default;

bool PiechartPanel::updateInput(const std::vector<DataFrame> &frames, const Panel &panel,
                                const SolvaneGrafanaTheme &theme, bool isStale,
                                std::optional<QDateTime> staleTimestamp)
{
    // The panel is compared with the copy kept at construction, before the title bar or the body
    // is touched.
    if (!(panel == *m_panel))
        return false;
    setChromeOptions(this, panelChromeOptionsOf(panel, isStale, std::move(staleTimestamp)));
    // The current child is offered for reuse, so setChild() may be handed the very widget it
    // already holds.
    setChild(bodyFor(frames, panel, theme, child()));
    return true;
}

} // namespace vo

#include "moc_piechart_panel.cpp"

// The instrument tile and panel: the fitted rung laid out as baseline rows and
// painted as one widget, the panel frame chosen from the reading, and the
// sentence announced for the whole instrument.

#include "app/design_system/components/instruments/instrument_tile.h"

#include "app/design_system/components/instruments/ignite_flash.h"
#include "app/design_system/components/instruments/instrument_tile_engine.h"
#include "app/design_system/components/instruments/instrument_band.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/instruments/severity_glyph.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <limits>

namespace vo {

namespace {

// Means no limit on a text's width; sizeHint() also passes it as a height, to get a fit that no
// box height restricts.
constexpr double kNoWidthLimit = std::numeric_limits<double>::infinity();

// An alarm that is still arriving: a stale one is shown as the last value read,
// without the emphasis, tint and flash of a live alarm.
bool isUnmappedAlarm(const InstrumentReading &r)
{
    return !r.mapped && r.family == InstrumentFamily::alarm && !r.stale;
}

// The widget's theme; outside every theme it fails loudly, as the token
// getters do, rather than measuring with no tokens.
ThemePtr requireTheme(const QWidget *w)
{
    if (auto theme = themeOf(w);
        theme && theme->colors && theme->typography && theme->spacing && theme->effects && theme->elevation)
        return theme;
    throw ThemeMissingError("VorantisTheme");
}

// Whether the frame around the widget shows a title bar that names it.
bool isTitled(const QWidget *w)
{
    // Finding no form at all counts as untitled, just as the form none does.
    const auto form = PanelTitleBarScope::maybeOf(w);
    return form && *form != PanelTitleBarForm::none;
}

} // namespace

// ---------------------------------------------------------------------------
// Layout of one fit

namespace instrument_tile {

namespace {

// One element of a baseline row: a text, a glyph or a gap.
struct RowItem {
    // How far the row advances past this item, and for a glyph also the side of its square. An
    // item with neither ink nor glyph is a gap, where only this counts.
    double width = 0;
    std::optional<TextInk> ink{};
    QString text{};
    // The limit handed to drawing, apart from the width the row reserves above.
    double maxWidth = kNoWidthLimit;
    std::optional<InstrumentFamily> glyph{};
    QColor glyphColor{};
    // Shown while hovering over the item's width and the row's height; empty adds no hover area.
    QString tip{};
    bool label = false; // the reading's label, as fitted
};
using Lockup = std::vector<RowItem>;

double widthOf(const Lockup &lockup)
{
    double w = 0;
    for (const auto &p : lockup)
        w += p.width;
    return w;
}

void append(Lockup &to, const Lockup &more)
{
    to.insert(to.end(), more.begin(), more.end());
}

RowItem gap(double w)
{
    return RowItem{.width = w};
}

// Turns one Fit into positioned texts, glyphs, hover areas and band rectangles. Rows are first
// assembled as lockups, whose total widths decide where they start, and place() then turns a
// lockup into coordinates. The fit and its paint are held by reference, so both must outlive the
// builder.
class Builder {
public:
    Builder(const Fit &fit, const QSizeF &box, double labelsH)
        : f(fit), p(fit.paint), r(fit.paint.reading()), box(box), labelsH(labelsH)
    {
        out.rung = f.rung;
    }

    // Moves the finished layout out, so a builder serves a single call.
    TileLayout build()
    {
        const double left = f.inset;
        const double width = f.contentWidth;
        const double bandH = bandHeightOf(f.rung);
        switch (f.rung) {
        case InstrumentRung::comfortable: {
            // Stacked from the top without centring. With a pad of 8, a value row of 30 and a band
            // of 10, the band starts at 8 + 30 + 4 = 42 and the marks at 42 + 10 + 2 = 54.
            double y = f.pad;
            valueRow(left, y, width);
            y += f.valueRowHeight + 4;
            out.band = QRectF(left, y, width, bandH);
            y += bandH + 2;
            out.marks = QRectF(left, y, width, labelsH);
            break;
        }
        case InstrumentRung::phone:
        case InstrumentRung::stacked:
        case InstrumentRung::ledger:
        case InstrumentRung::ledgerBare: {
            const double afterValue = f.rung == InstrumentRung::phone     ? 4
                                      : f.rung == InstrumentRung::stacked ? 3
                                      : f.rung == InstrumentRung::ledger  ? 2
                                                                          : 0;
            const double marksH = f.rung == InstrumentRung::phone ? 2 + labelsH : 0;
            const double labelH = f.labelRow ? f.labelRowHeight + 2 : 0;
            // Must add up the same steps that y takes below, or the block sits off centre.
            // Stacked, with a label row of 14, a value row of 30 and a band of 8, it is 16 + 30 +
            // 3 + 8 = 57; in a box of 100 with a pad of 6, y starts at 6 + (88 - 57) / 2 = 21.5.
            // In a box of 40 the sum gives -8.5, which becomes 0.
            const double content = labelH + f.valueRowHeight + (bandH > 0 ? afterValue + bandH : 0) + marksH;
            // Centred in the padded box; content taller than the box keeps its top.
            double y = std::max(0.0, f.pad + (box.height() - 2 * f.pad - content) / 2);
            if (f.labelRow) {
                labelRow(left, y, width);
                y += labelH;
            }
            valueRow(left, y, width);
            y += f.valueRowHeight;
            // Without a band its rectangle stays unset, and paintEvent() then skips it.
            if (bandH > 0) {
                y += afterValue;
                out.band = QRectF(left, y, width, bandH);
                y += bandH;
            }
            if (f.rung == InstrumentRung::phone)
                out.marks = QRectF(left, y + 2, width, labelsH);
            break;
        }
        case InstrumentRung::valueOnly: {
            const Lockup row = lockup();
            const double w = widthOf(row);
            // A run that fits ends at the right edge; one that does not starts at the left, so its
            // beginning stays in view and the overflow goes to the right.
            const double x = f.fits ? left + width - w : left;
            const double top = (box.height() - f.valueRowHeight) / 2;
            place(row, x, top, valueAscent());
            // No label is drawn on this rung, so the whole tile names it on hover. Added after the
            // row, because the first matching hover area wins and a mapped text keeps its own tip.
            hiddenLabelTip(QRectF(0, 0, box.width(), box.height()));
            break;
        }
        }
        return std::move(out);
    }

private:
    double ascentOf(const std::vector<Line> &lines) const
    {
        double a = 0;
        for (const auto &l : lines)
            a = std::max(a, l.ascent());
        return a;
    }

    // Measures the whole label, not its fitted text; that is enough, as only the line's ascent is
    // used.
    Line labelLine() const { return p.measureLine(r.label, p.label()); }
    Line wordLine() const { return p.measureLine(p.indicator().word.value_or(QString()), p.word()); }

    // The baseline of the value row from its top, over the lines it counts.
    double valueAscent() const
    {
        // Texts of different sizes share one baseline, so the largest ascent sets it: ascents of
        // 24, 10 and 12 put it 24 below the row's top. The word counts only when it is not drawn
        // in the label row.
        std::vector<Line> lines;
        if (f.valueStyle) {
            lines.push_back(p.measureLine(p.valueText(), *f.valueStyle));
            lines.push_back(p.measureLine(p.unitText(), p.unit()));
        } else if (f.mappedFit) {
            lines.push_back(f.mappedFit->line);
        }
        if (f.inlineLabel)
            lines.push_back(labelLine());
        if (f.wordShown && f.slot != IndicatorSlot::labelRow)
            lines.push_back(wordLine());
        return ascentOf(lines);
    }

    // Empty when the reading has no indicator, which callers detect by its zero width. A glyph of
    // 12 and a word of 40 make 12 + 4 + 40 = 56; without a glyph the gap goes too.
    Lockup indicatorLockup(bool showWord) const
    {
        Lockup out;
        const auto &ind = p.indicator();
        if (ind.glyph)
            out.push_back(RowItem{.width = p.glyphSide(), .glyph = ind.family, .glyphColor = p.wordColor()});
        if (showWord && ind.word) {
            if (ind.glyph)
                out.push_back(gap(4));
            const TextInk ink = p.word();
            out.push_back(
                RowItem{.width = p.measureLine(*ind.word, ink).width, .ink = ink, .text = *ind.word});
        }
        return out;
    }

    // Needs a fitted value style, so callers take the mapped branch first. The unit takes its
    // whole slot even when its text is narrower or empty, which keeps the figure's end in place
    // whatever the unit's text.
    Lockup valueLockup() const
    {
        const TextInk style = *f.valueStyle;
        const QString text = p.valueText();
        const double slot = p.unitSlot();
        return {RowItem{.width = p.measureLine(text, style).width, .ink = style, .text = text}, gap(4),
                RowItem{.width = slot, .ink = p.unit(), .text = p.unitText(), .maxWidth = slot}};
    }

    // Needs a mapped fit. A state word wider than its limit reserves only the limit, say 80 for a
    // word of 120, and the tip carries the whole word.
    Lockup mappedText() const
    {
        const MappedFit &m = *f.mappedFit;
        const double w = std::min(m.line.width, m.maxWidth);
        return {RowItem{.width = w,
                        .ink = m.style,
                        .text = p.mappedTextValue(),
                        .maxWidth = m.maxWidth,
                        .tip = p.mappedTextValue()}};
    }

    // Indicator, gap and figure (or state word), as one run.
    Lockup lockup() const
    {
        // A mapped reading shows its state word in place of the figure, so the indicator
        // contributes its glyph alone.
        if (f.mappedFit) {
            Lockup out = indicatorLockup(false);
            if (widthOf(out) > 0)
                out.push_back(gap(4));
            append(out, mappedText());
            return out;
        }
        Lockup out = indicatorLockup(f.wordShown);
        if (widthOf(out) > 0)
            out.push_back(gap(6));
        append(out, valueLockup());
        return out;
    }

    // The room left beside a wide run can come out negative, so it is held at 0. The text may be a
    // shortened label, while the tip keeps the full one.
    RowItem labelItem(double width) const
    {
        return RowItem{.width = std::max(0.0, width),
                       .ink = p.label(),
                       .text = f.labelText().value_or(QString()),
                       .maxWidth = std::max(0.0, width),
                       .tip = r.label,
                       .label = true};
    }

    void hiddenLabelTip(const QRectF &rect)
    {
        if (!r.label.isEmpty())
            out.tips.push_back({rect, r.label});
    }

    // Walks the items from x to the right on one baseline. A negative height means the value row's
    // height; the label row passes its own so that its hover areas match it.
    void place(const Lockup &row, double x, double top, double ascent, double height = -1)
    {
        const double baseline = top + ascent;
        const double h = height >= 0 ? height : f.valueRowHeight;
        for (const RowItem &item : row) {
            if (item.glyph) {
                const double s = item.width;
                // The glyph stands on the baseline: with a side of 12 and a baseline at 30 it
                // covers 18 to 30.
                out.glyphs.push_back({QRectF(x, baseline - s, s, s), *item.glyph, item.glyphColor});
            } else if (item.ink && !item.text.isEmpty()) {
                out.texts.push_back({QPointF(x, baseline), item.text, *item.ink, item.maxWidth});
                // Recorded only when the text is actually placed, so shownLabel() has no value for
                // a label that is hidden or fitted to nothing.
                if (item.label)
                    out.label = item.text;
            }
            if (!item.tip.isEmpty())
                out.tips.push_back({QRectF(x, top, item.width, h), item.tip});
            x += item.width;
        }
    }

    void valueRow(double left, double top, double width)
    {
        const double ascent = valueAscent();
        const QRectF rowRect(left, top, width, f.valueRowHeight);
        switch (f.slot) {
        case IndicatorSlot::valueRowEnd:
            // Splitting is only for a figure that fits. Otherwise indicator and content stay
            // together as one run from the left, where overflow cannot make them overlap.
            if (f.mappedFit || !f.fits) {
                place(lockup(), left, top, ascent);
            } else {
                place(valueLockup(), left, top, ascent);
                const Lockup ind = indicatorLockup(f.wordShown);
                place(ind, left + width - widthOf(ind), top, ascent);
            }
            break;
        case IndicatorSlot::labelRow:
            // The indicator is left out here because labelRow() draws it.
            place(f.mappedFit ? mappedText() : valueLockup(), left, top, ascent);
            break;
        case IndicatorSlot::beforeValue: {
            const Lockup run = lockup();
            if (!f.fits) {
                // Overflow leaves no room for a label, so the run starts at the left and the row's
                // hover area names the reading instead.
                place(run, left, top, ascent);
                hiddenLabelTip(rowRect);
            } else if (f.labelShown) {
                const double runW = widthOf(run);
                // The label gets what the run leaves, less a gap of 8: in a width of 200 with a
                // run of 120 that is 72. The run itself ends at the right edge.
                place({labelItem(width - 8 - runW)}, left, top, ascent);
                place(run, left + width - runW, top, ascent);
            } else {
                place(run, left + width - widthOf(run), top, ascent);
                // A label that was allowed but found no room is still offered on hover; one that
                // was not allowed is left out altogether.
                if (f.labelAllowed)
                    hiddenLabelTip(rowRect);
            }
            break;
        }
        }
    }

    // The row's baseline follows the taller of label and word, and the word counts only when it is
    // shown here.
    void labelRow(double left, double top, double width)
    {
        std::vector<Line> lines{labelLine()};
        if (f.wordInLabelRow)
            lines.push_back(wordLine());
        const double ascent = ascentOf(lines);
        const double h = f.labelRowHeight;
        const QRectF rowRect(left, top, width, h);
        const Lockup ind = indicatorLockup(f.wordInLabelRow);
        const double indW = widthOf(ind);
        if (f.labelShown) {
            // The gap of 8 is taken off only when there is an indicator to keep clear of, so a
            // label on its own gets the full width.
            place({labelItem(width - (indW > 0 ? indW + 8 : 0))}, left, top, ascent, h);
            place(ind, left + width - indW, top, ascent, h);
        } else if (indW > f.contentWidth) {
            // An indicator wider than the row starts at the left, which keeps its glyph visible
            // and lets the word run over.
            place(ind, left, top, ascent, h);
            hiddenLabelTip(rowRect);
        } else {
            place(ind, left + width - indW, top, ascent, h);
            hiddenLabelTip(rowRect);
        }
    }

    const Fit &f;
    const Paint &p;
    const InstrumentReading &r;
    QSizeF box;
    double labelsH;
    TileLayout out;
};

} // namespace

QString TileLayout::toolTipAt(const QPointF &point) const
{
    // Areas may overlap and the first match wins, so the order in which the builder adds them is
    // part of the result: an item's own tip comes before the row or tile behind it.
    for (const auto &tip : tips) {
        if (tip.rect.contains(point))
            return tip.text;
    }
    return {};
}

// The positions are relative to the box's top left corner. The tile passes its own size as the
// box, so painting and hovering use them without an offset.
TileLayout layoutTile(const Fit &fit, const QSizeF &box, double labelsH)
{
    return Builder(fit, box, labelsH).build();
}

} // namespace instrument_tile

// ---------------------------------------------------------------------------
// Chrome and semantics

InstrumentChromeSpec InstrumentChromeSpec::resolve(const VorantisTheme &theme, InstrumentForm form,
                                                   const InstrumentReading &reading)
{
    InstrumentChromeSpec chrome;
    chrome.showTitle = form == InstrumentForm::comfortable;
    const EmphasisSpec &alarm = theme.effects->alarmEmphasis;
    // Data that no longer arrives takes the stale frame alone.
    if (reading.stale)
        return chrome;
    if (reading.mapped) {
        // A mapped state brings its own colours: its fill tints the surface, and its border
        // becomes an emphasis of border alone, without the alarm's glow, fill or stripe. The
        // border is used only when the theme's alarm emphasis has a glow or a fill.
        const auto m = InstrumentMappedPaint::resolve(theme, reading);
        chrome.tint = m.fill;
        if (m.border && (alarm.glow || alarm.fill)) {
            EmphasisSpec e;
            e.border = m.border;
            chrome.emphasis = e;
        }
    } else if (reading.family == InstrumentFamily::alarm) {
        chrome.emphasis = alarm;
    }
    return chrome;
}

InstrumentChromeSpec InstrumentChromeSpec::resolveBank(const VorantisTheme &theme, InstrumentDensity density,
                                                       const std::vector<InstrumentReading> &readings)
{
    InstrumentChromeSpec chrome;
    chrome.showTitle = density == InstrumentDensity::comfortable;
    // One live unmapped alarm is enough to frame the whole bank. Mapped and stale readings do not
    // count here, and no tint is set.
    if (std::any_of(readings.begin(), readings.end(), isUnmappedAlarm))
        chrome.emphasis = theme.effects->alarmEmphasis;
    return chrome;
}

// Glow and stripe go in by colour alone, so specs that differ elsewhere in them share a hash,
// which a hash may do as long as equal specs agree. The -1 tells a missing emphasis from one whose
// parts are all absent.
std::size_t hashOf(const InstrumentChromeSpec &chrome)
{
    QtPrivate::QHashCombine combine;
    std::size_t h = combine(0, chrome.showTitle);
    if (chrome.emphasis) {
        const EmphasisSpec &e = *chrome.emphasis;
        h = combine(h, e.glow ? e.glow->color.rgba() : 0u);
        h = combine(h, e.fill ? e.fill->rgba() : 0u);
        h = combine(h, e.border ? e.border->color.rgba() : 0u);
        h = combine(h, e.border ? e.border->width : 0.0);
        h = combine(h, e.stripe ? e.stripe->color.rgba() : 0u);
    } else {
        h = combine(h, -1);
    }
    return combine(h, chrome.tint ? chrome.tint->rgba() : 0u);
}

// Builds the announced sentence in the order label, value, severity, limit, staleness. An outer
// high alarm of 92 °C with a limit text of 90 °C reads "Boiler, 92 °C, high-high alarm, above 90
// °C".
QString instrumentSemanticsOf(const InstrumentReading &r)
{
    QStringList parts;
    parts << r.label;
    // The mapped text is tested before missing data, so a state word is announced even when noData
    // is set as well.
    if (r.mapped)
        parts << r.mappedText.value_or(r.valueText());
    else if (r.noData)
        parts << QStringLiteral("no data");
    else
        parts << (r.valueText() + QLatin1Char(' ') + r.unit()).trimmed();
    // A neutral mapped state is fully told by its word, so severity and limit are skipped for it.
    if (!r.mapped || r.family != InstrumentFamily::neutral) {
        if (r.family != InstrumentFamily::neutral) {
            QString prefix;
            if (r.direction == InstrumentDirection::low)
                prefix = r.outer ? QStringLiteral("low-low ") : QStringLiteral("low ");
            else if (r.direction == InstrumentDirection::high)
                prefix = r.outer ? QStringLiteral("high-high ") : QStringLiteral("high ");
            parts << prefix + (r.family == InstrumentFamily::alarm ? QStringLiteral("alarm")
                                                                   : QStringLiteral("warning"));
        }
        if (r.limitText && r.direction != InstrumentDirection::none)
            parts << (r.direction == InstrumentDirection::high ? QStringLiteral("above ")
                                                               : QStringLiteral("below ")) +
                         *r.limitText;
    }
    if (r.stale)
        parts << QStringLiteral("stale");
    // Drops empty parts, such as a missing label, which would otherwise leave stray commas in the
    // sentence.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

namespace instrument_tile {

void paintTileText(QPainter &p, const TileLayout &l, double textScale, bool hollowGlyphs)
{
    for (const TileText &t : l.texts) {
        const QFont font = t.ink.style.font(textScale);
        p.setFont(font);
        p.setPen(t.ink.color);
        // The half pixel gives a text whose limit equals its measured width some slack for
        // rounding; an unlimited text stays at infinity.
        drawTextLineAt(p, t.origin, t.text, t.maxWidth + 0.5);
    }
    for (const TileGlyph &g : l.glyphs) {
        SeverityGlyphPainter glyph;
        glyph.shape =
            g.family == InstrumentFamily::alarm ? SeverityGlyphShape::octagon : SeverityGlyphShape::triangle;
        glyph.color = g.color;
        glyph.hollow = hollowGlyphs;
        // The glyph painter receives only a size and draws from the origin, so the origin moves to
        // the glyph's corner. Restoring it keeps the offsets of several glyphs from adding up.
        p.save();
        p.translate(g.rect.topLeft());
        glyph.paint(p, g.rect.size());
        p.restore();
    }
}

} // namespace instrument_tile

// ---------------------------------------------------------------------------
// The tile

InstrumentTile::InstrumentTile(InstrumentReading reading, InstrumentForm form, QWidget *parent)
    : ThemedWidget(parent), m_reading(std::move(reading)), m_form(form),
      m_band(std::make_unique<InstrumentBand>([this] { update(); }))
{
    m_band->setReading(m_reading);
    setObjectName(QStringLiteral("solvane-instrument-tile"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without tracking, Qt reports mouse moves only while a button is held, and the tips set in
    // mouseMoveEvent() would not follow a plain hover.
    setMouseTracking(true);
    setAccessibleRole(this, QAccessible::Grouping);
    setAccessibleName(instrumentSemanticsOf(m_reading));
    // Its frame's bar changed form: a tile lays out again only when the bar came or went.
    PanelTitleBarScope::onChanged(this, [this] {
        // m_titled holds what the last layout assumed. Without a layout there is nothing to drop,
        // as the next one asks for the title bar itself.
        if (m_layout && isTitled(this) != m_titled)
            invalidate();
    });
}

InstrumentTile::~InstrumentTile() = default;

void InstrumentTile::setReading(InstrumentReading reading)
{
    // NaN values count as equal in this comparison, so a repeated reading without a number does
    // not cause a new layout either.
    if (reading == m_reading)
        return;
    m_reading = std::move(reading);
    m_band->setReading(m_reading);
    // The spoken sentence is derived from the reading and does not follow by itself, so it must be
    // set again with each change.
    setAccessibleName(instrumentSemanticsOf(m_reading));
    invalidate();
}

void InstrumentTile::setForm(InstrumentForm form)
{
    if (form == m_form)
        return;
    m_form = form;
    invalidate();
}

// Drops the layout for the next caller of layout() to rebuild. The size hint depends on reading
// and form too, so the parent layout is told as well as the painter.
void InstrumentTile::invalidate()
{
    m_layout.reset();
    updateGeometry();
    update();
}

// The surface behind the band while an unmapped alarm is live: the theme's alarm fill laid over
// the panel surface, with a transparent fill standing in when the theme has none. No value means
// the plain surface.
std::optional<QColor> InstrumentTile::tint() const
{
    if (!isUnmappedAlarm(m_reading))
        return std::nullopt;
    const auto &fill = effects().alarmEmphasis.fill;
    return instrument_tile::compositeOver(fill.value_or(QColor(Qt::transparent)), colors().surface);
}

const instrument_tile::TileLayout &InstrumentTile::layout() const
{
    using namespace instrument_tile;
    // Hidden widgets hear of a resize only when shown; the size is checked here.
    if (!m_layout || m_layoutSize != size()) {
        // The size and the title state are stored with the layout they belong to, since later
        // checks compare against them. The returned reference lasts only until the layout is
        // dropped or rebuilt, so callers must not keep it.
        m_layoutSize = size();
        m_titled = isTitled(this);
        const Resolver resolver(requireTheme(this), measureFor(this), m_reading, width(), height(), m_titled);
        const Fit fit = resolver.resolve(m_form);
        m_layout = std::make_unique<TileLayout>(layoutTile(fit, QSizeF(size()), resolver.labelsH()));
    }
    return *m_layout;
}

InstrumentRung InstrumentTile::rung() const
{
    return layout().rung;
}

std::optional<QString> InstrumentTile::shownLabel() const
{
    return layout().label;
}

QString InstrumentTile::toolTipAt(const QPointF &point) const
{
    return layout().toolTipAt(point);
}

QSize InstrumentTile::sizeHint() const
{
    using namespace instrument_tile;
    // A tile that has no width yet is measured at 240. The hint is otherwise the height its form
    // takes at the current width, rounded up so that no fraction of a pixel is lost.
    const double w = width() > 0 ? width() : 240;
    const Resolver resolver(requireTheme(this), measureFor(this), m_reading, w, kNoWidthLimit, isTitled(this));
    return QSize(int(std::ceil(w)), int(std::ceil(resolver.resolve(m_form).height)));
}

void InstrumentTile::resizeEvent(QResizeEvent *)
{
    // No update() is needed, as Qt repaints a resized widget by default and painting builds the
    // new layout.
    m_layout.reset();
}

void InstrumentTile::appearanceChanged()
{
    // Fonts, colours and text scale are baked into the layout. It goes before the base class
    // reacts, so whatever that triggers measures with the new theme.
    m_layout.reset();
    ThemedWidget::appearanceChanged();
}

void InstrumentTile::mouseMoveEvent(QMouseEvent *event)
{
    // Set again on every move, because one widget carries several hover areas; a point outside
    // them all yields an empty text, which clears the tip.
    setToolTip(plainToolTip(toolTipAt(event->position())));
    ThemedWidget::mouseMoveEvent(event);
}

void InstrumentTile::paintEvent(QPaintEvent *)
{
    using namespace instrument_tile;
    // Fetched before painting begins, so a missing or resized layout is rebuilt first. Band and
    // marks are then drawn only where the layout has a rectangle for them, and the texts and
    // glyphs come last, on top.
    const TileLayout &l = layout();
    const auto theme = requireTheme(this);
    const double textScale = measureContextOf(this).textScale;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (l.band)
        paintTileBand(p, *l.band, *m_band, l.rung, tint().value_or(colors().surface), this);
    if (l.marks)
        paintTileMarks(p, *l.marks, m_reading, this);
    paintTileText(p, l, textScale, hasFlatEffects(effects()));
}

// ---------------------------------------------------------------------------
// The panel

InstrumentPanel::InstrumentPanel(InstrumentReading reading, InstrumentForm form,
                                 std::optional<QDateTime> staleTimestamp, QWidget *parent)
    : ThemedWidget(parent), m_reading(std::move(reading)), m_form(form), m_staleTimestamp(staleTimestamp),
      m_tile(new InstrumentTile(m_reading, m_form)), m_chrome(new PanelChrome({}, m_tile)),
      m_flash(new IgniteFlash(m_chrome, m_reading.family == InstrumentFamily::alarm, 8, this))
{
    setObjectName(QStringLiteral("solvane-instrument-panel"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    sync();
}

void InstrumentPanel::setReading(InstrumentReading reading, std::optional<QDateTime> staleTimestamp)
{
    m_reading = std::move(reading);
    m_staleTimestamp = staleTimestamp;
    // The tile skips an equal reading by itself, but sync() must still run, since the stale
    // timestamp may have changed alone.
    m_tile->setReading(m_reading);
    sync();
}

void InstrumentPanel::setForm(InstrumentForm form)
{
    m_form = form;
    m_tile->setForm(form);
    sync();
}

// Derives frame and flash afresh from reading, form and theme. Each setter and each theme change
// ends here, so new state that affects the frame belongs in this method.
void InstrumentPanel::sync()
{
    const auto chrome = InstrumentChromeSpec::resolve(*requireTheme(this), m_form, m_reading);
    PanelChromeOptions o;
    o.title = m_reading.label;
    o.hasLinks = false;
    o.isStale = m_reading.stale;
    o.staleTimestamp = m_staleTimestamp;
    o.showTitle = chrome.showTitle;
    o.emphasis = chrome.emphasis;
    o.surfaceColor = chrome.tint;
    // The tile's accessible name already begins with the label; announcing the title as well would
    // say it twice.
    o.suppressTitleSemantics = true;
    m_chrome->setOptions(std::move(o));
    m_flash->setBorderRadius(elevation().radiusPanel);
    // A stale alarm counts as inactive, so the flash follows only alarms whose data still arrives.
    m_flash->setActive(m_reading.family == InstrumentFamily::alarm && !m_reading.stale);
}

QSize InstrumentPanel::sizeHint() const
{
    return m_flash->sizeHint();
}

void InstrumentPanel::resizeEvent(QResizeEvent *)
{
    // The flash wraps the chrome, which in turn holds the tile, so it is the one child the panel
    // places.
    m_flash->setGeometry(rect());
}

void InstrumentPanel::appearanceChanged()
{
    // The emphasis, tint and corner radius were copied out of the old theme, so they are resolved
    // again before the base class reacts.
    sync();
    ThemedWidget::appearanceChanged();
}

} // namespace vo

#include "moc_instrument_tile.cpp"

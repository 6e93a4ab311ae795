// Choosing an instrument tile's presentation from measurements alone: the
// ladder of rungs, and within a rung the paddings and figure sizes.

#include "app/design_system/components/instruments/instrument_tile_engine.h"

#include <cmath>

namespace vo {

// Chooses a tile's presentation by trying each rung from the form's own downward and keeping the
// first whose height fits the box. For each rung the resolver measures the label, unit and limit
// word once, then tries paddings and figure sizes from roomiest to tightest, with a helper fitting
// the value row for either a figure or a mapped state word. Width decides what is dropped or
// shortened within a row, while height alone decides which combination and rung win. The result is
// a Fit carrying the paint and the chosen measurements for layout.
QString diagnosticText(InstrumentRung rung)
{
    // Indexed by the enum's integer value, so the names must stay in the declaration order of
    // InstrumentRung.
    static const char *const names[] = {"comfortable", "phone",      "stacked",
                                        "ledger",      "ledgerBare", "valueOnly"};
    return QStringLiteral("InstrumentRung.") + QLatin1String(names[int(rung)]);
}

InstrumentForm formOf(InstrumentRung rung)
{
    switch (rung) {
    case InstrumentRung::comfortable:
        return InstrumentForm::comfortable;
    case InstrumentRung::phone:
        return InstrumentForm::phone;
    case InstrumentRung::stacked:
        return InstrumentForm::stacked;
    case InstrumentRung::ledger:
    case InstrumentRung::ledgerBare:
    case InstrumentRung::valueOnly:
        break;
    }
    return InstrumentForm::ledger;
}

// Relies on the enum being declared from tallest to barest: stacked gives stacked, ledger,
// ledgerBare, valueOnly. The result always ends in valueOnly, so it is never empty, which
// resolve() depends on.
std::vector<InstrumentRung> ladderFrom(InstrumentForm form)
{
    InstrumentRung first = InstrumentRung::ledger;
    switch (form) {
    case InstrumentForm::comfortable:
        first = InstrumentRung::comfortable;
        break;
    case InstrumentForm::phone:
        first = InstrumentRung::phone;
        break;
    case InstrumentForm::stacked:
        first = InstrumentRung::stacked;
        break;
    case InstrumentForm::ledger:
        break;
    }
    std::vector<InstrumentRung> out;
    for (int r = int(first); r <= int(InstrumentRung::valueOnly); ++r)
        out.push_back(InstrumentRung(r));
    return out;
}

namespace instrument_tile {

namespace {

bool unbounded(double h)
{
    // NaN counts as no limit too; otherwise every height comparison against it would be false and
    // the ladder would fall to its last rung.
    return std::isinf(h) || std::isnan(h);
}

// A width plus the gap that follows it, or nothing when there is nothing.
double withGap(double width, double gap)
{
    return width > 0 ? width + gap : 0;
}

// What a rung's value row is fitted in: the indicator's slot, the widths of
// the content, the label's floor and the indicator with and without its word.
struct ValueRowRoom {
    IndicatorSlot slot;
    bool hasWord;
    bool inlineLabel;
    bool wordInLabelRow;
    double a;  // the content's width
    // Equals a - 8. Tests that involve the label use this, tests without it use a, so the gap is
    // only charged when a label stands in the row.
    double d;  // the content's width less the label's gap
    double F;  // the label's floor
    double Ww; // the indicator with its word
    double Wg; // the glyph alone
};

// The figure and its unit at one candidate size, with the word where it fits;
// the row's lines go to `rowLines`. Returns whether the word is in the row.
bool fitFigureRow(Fit &f, const Paint &p, const ValueRowRoom &room, const Paint::Candidate &candidate,
                  const Line &unitLine, std::vector<Line> &rowLines)
{
    const IndicatorSlot slot = room.slot;
    const bool hasWord = room.hasWord;
    const bool inlineLabel = room.inlineLabel;
    const bool wordInLabelRow = room.wordInLabelRow;
    const double a = room.a, d = room.d, F = room.F, Ww = room.Ww, Wg = room.Wg;
    bool wordInValueRow = false;
    const TextInk style = p.valueStyle(candidate.size, candidate.lineHeight);
    f.valueStyle = style;
    const Line valueLine = p.measureLine(p.valueText(), style);
    // The figure, a 4 pixel gap and the unit's slot form one block that is never split.
    const double V = valueLine.width + 4 + p.unitSlot();
    rowLines = {valueLine, unitLine};
    switch (slot) {
    case IndicatorSlot::valueRowEnd: {
        // The word is given up before the glyph. With a = 100, V = 60, Ww = 40 and Wg = 12, the
        // word would need 108, so the glyph alone is used and the row takes 80.
        f.wordShown = hasWord && V + 8 + Ww <= a;
        const double I = f.wordShown ? Ww : Wg;
        f.fits = V + withGap(I, 8) <= a;
        wordInValueRow = f.wordShown;
        break;
    }
    case IndicatorSlot::labelRow:
        // The indicator stands in the label row here, so the figure has the whole width to itself.
        f.fits = V <= a;
        f.wordShown = wordInLabelRow;
        break;
    case IndicatorSlot::beforeValue:
        if (inlineLabel) {
            // The word is shown only if the label can still have its floor width. With d = 192, V
            // = 80, Ww = 60 and F = 30, 46 is left and the word stays; with F = 50 it goes, and a
            // 12 wide glyph leaves the label 94.
            f.wordShown = hasWord && F <= d - (withGap(Ww, 6) + V);
            const double I = withGap(f.wordShown ? Ww : Wg, 6);
            f.labelWidth = d - (I + V);
            f.labelShown = F <= f.labelWidth;
            if (!f.labelShown)
                f.labelWidth = 0;
            // Measured against a rather than d, since a dropped label needs no gap.
            f.fits = I + V <= a;
        } else {
            f.wordShown = hasWord && withGap(Ww, 6) + V <= a;
            f.fits = withGap(f.wordShown ? Ww : Wg, 6) + V <= a;
        }
        wordInValueRow = f.wordShown;
        break;
    }
    // False when the word sits in the label row, so that its line is not counted in the value
    // row's height as well.
    return wordInValueRow;
}

// The mapped word in the room the indicator and an inline label leave.
void fitMappedRow(Fit &f, const Paint &p, const ValueRowRoom &space, std::vector<Line> &rowLines)
{
    const IndicatorSlot slot = space.slot;
    const bool inlineLabel = space.inlineLabel;
    const double a = space.a, d = space.d, F = space.F, Wg = space.Wg;
    const double G = withGap(Wg, 4);
    // The state word's width at its full size, before any shrinking.
    const double N = p.measureLine(p.mappedTextValue(), p.mappedWord()).width;
    double room = a - G;
    bool inlineShown = false;
    switch (slot) {
    case IndicatorSlot::valueRowEnd:
        break;
    case IndicatorSlot::labelRow:
        room = a;
        break;
    case IndicatorSlot::beforeValue:
        if (inlineLabel) {
            // An inline label appears only if its floor fits beside the unshrunk word, so the
            // label never forces the word to shrink. With d = 192, G = 16, N = 90 and F = 30, 86
            // is left and the label is shown.
            inlineShown = F <= d - G - N;
            room = a - G - (inlineShown ? F + 8 : 0);
        }
        break;
    }
    f.mappedFit = p.fitMappedWord(room);
    // The word may still be wider than its room after shrinking, so the width it takes is capped
    // at that room. The label then receives all that remains, not just its floor.
    const double M = std::min(f.mappedFit->line.width, f.mappedFit->maxWidth);
    if (inlineLabel) {
        f.labelShown = inlineShown;
        f.labelWidth = inlineShown ? d - G - M : 0;
    }
    f.fits = (slot == IndicatorSlot::labelRow ? 0 : G) + M <= a;
    // The state word stands in for the figure, and the limit word is not printed beside it.
    f.wordShown = false;
    rowLines = {f.mappedFit->line};
}

} // namespace

std::optional<QString> Fit::labelText() const
{
    if (!labelShown)
        return std::nullopt;
    return paint.fitLabel(labelWidth);
}

Resolver::Resolver(ThemePtr theme, Measure measure, InstrumentReading reading, double maxWidth,
                   double maxHeight, bool titled)
    : m_theme(std::move(theme)), m_measure(std::move(measure)), m_reading(std::move(reading)),
      m_maxWidth(maxWidth), m_maxHeight(maxHeight), m_titled(titled)
{}

double Resolver::labelsH() const
{
    // Measured on first use and kept; the theme and measure are set only in the constructor.
    if (!m_labelsH)
        m_labelsH = m_measure(QStringLiteral("0"), TextInk{m_theme->typography->micro, {}, 1.2}).height;
    return *m_labelsH;
}

double Resolver::insetOf(InstrumentRung rung) const
{
    return rung == InstrumentRung::comfortable ? m_theme->spacing->md : 8;
}

IndicatorSlot Resolver::slotOf(InstrumentRung rung) const
{
    switch (rung) {
    case InstrumentRung::comfortable:
        return IndicatorSlot::valueRowEnd;
    case InstrumentRung::phone:
    case InstrumentRung::stacked:
        // With a title bar these rungs have no label row, so the indicator moves to the end of the
        // value row.
        return m_titled ? IndicatorSlot::valueRowEnd : IndicatorSlot::labelRow;
    case InstrumentRung::ledger:
    case InstrumentRung::ledgerBare:
    case InstrumentRung::valueOnly:
        break;
    }
    return IndicatorSlot::beforeValue;
}

bool Resolver::labelAllowed(InstrumentRung rung) const
{
    return !m_titled && rung != InstrumentRung::comfortable && rung != InstrumentRung::valueOnly &&
           !m_reading.label.isEmpty();
}

// Listed widest first, and never empty. fitRung tries the earlier paddings with the largest figure
// only and the last one with every size.
std::vector<double> Resolver::padsOf(InstrumentRung rung)
{
    switch (rung) {
    case InstrumentRung::comfortable:
        return {6, 2};
    case InstrumentRung::phone:
        return {4, 2};
    case InstrumentRung::stacked:
    case InstrumentRung::ledger:
        return {2};
    case InstrumentRung::ledgerBare:
        return {2, 0};
    case InstrumentRung::valueOnly:
        break;
    }
    return {0};
}

// The height that does not depend on the text rows or paddings. It has to cover the band from
// bandHeightOf: phone's 18 holds a 12 pixel band, ledger's 10 an 8 pixel one. Only comfortable and
// phone add the mark strip.
double Resolver::fixedOf(InstrumentRung rung) const
{
    switch (rung) {
    case InstrumentRung::comfortable:
        return labelsH() + 20 + 4;
    case InstrumentRung::phone:
        return labelsH() + 18;
    case InstrumentRung::stacked:
        return 11;
    case InstrumentRung::ledger:
        return 10;
    case InstrumentRung::ledgerBare:
    case InstrumentRung::valueOnly:
        break;
    }
    return 0;
}

Fit Resolver::resolve(InstrumentForm form) const
{
    std::optional<Fit> last;
    for (const InstrumentRung rung : ladderFrom(form)) {
        Fit fit = fitRung(rung);
        if (unbounded(m_maxHeight) || fit.height <= m_maxHeight)
            return fit;
        last = std::move(fit);
    }
    // Nothing fitted, so the barest rung is returned even though its height exceeds the limit;
    // callers cannot assume fit.height is within the box.
    return std::move(*last);
}

Fit Resolver::fitRung(InstrumentRung rung) const
{
    const Paint p(m_theme, m_measure, m_reading, formOf(rung));
    const InstrumentIndicator &ind = p.indicator();
    const bool hasWord = ind.word.has_value();
    const double inset = insetOf(rung);
    // Negative when the box is narrower than its two insets, and infinite for an unbounded width.
    const double a = m_maxWidth - 2 * inset;
    const double d = a - 8;
    const bool allowed = labelAllowed(rung);
    const bool hasLabelRow = allowed && (rung == InstrumentRung::phone || rung == InstrumentRung::stacked);
    const bool inlineLabel =
        allowed && (rung == InstrumentRung::ledger || rung == InstrumentRung::ledgerBare);
    const IndicatorSlot slot = slotOf(rung);
    const double F = p.labelFloor();
    const double Ww = p.indicatorWidth(true);
    const double Wg = p.indicatorWidth(false);

    const Line labelLine = p.measureLine(m_reading.label, p.label());
    const std::optional<Line> wordLine =
        hasWord ? std::optional<Line>(p.measureLine(*ind.word, p.word())) : std::nullopt;
    const Line unitLine = p.measureLine(p.unitText(), p.unit());

    // 1. The label row.
    bool wordInLabelRow = false;
    bool rowLabelShown = false;
    double rowLabelWidth = 0;
    double labelRowHeight = 0;
    if (hasLabelRow) {
        // Same as F + 8 + Ww <= a: the word joins the label row only if the label keeps its floor
        // and the gap.
        wordInLabelRow = hasWord && F <= d - Ww;
        const double I = wordInLabelRow ? Ww : Wg;
        rowLabelWidth = a - withGap(I, 8);
        rowLabelShown = F <= rowLabelWidth;
        // The label's line counts even if the label turns out too wide to show, so the row's
        // height does not jump with the width.
        std::vector<Line> lines{labelLine};
        if (wordInLabelRow)
            lines.push_back(*wordLine);
        labelRowHeight = rowHeight(lines);
    }
    // 2. Everything but the value row.
    const double h = fixedOf(rung) + (hasLabelRow ? 2 + labelRowHeight : 0);

    // 3. The combinations, largest first.
    struct Combo {
        double pad;
        std::optional<Paint::Candidate> candidate;
    };
    std::vector<Combo> combos;
    const auto pads = padsOf(rung);
    if (m_reading.mapped) {
        for (double pad : pads)
            combos.push_back({pad, std::nullopt});
    } else {
        // Padding is given up before figure size. Paddings {6, 2} with sizes c0, c1, c2 give (6,
        // c0), (2, c0), (2, c1), (2, c2). The list must not be empty, as front() is read.
        const auto candidates = p.valueCandidates();
        for (std::size_t i = 0; i + 1 < pads.size(); ++i)
            combos.push_back({pads[i], candidates.front()});
        for (const auto &c : candidates)
            combos.push_back({pads.back(), c});
    }

    // Filled by position, and six of the fields are plain doubles, so reordering ValueRowRoom
    // would mix up widths without an error.
    const ValueRowRoom room{slot, hasWord, inlineLabel, wordInLabelRow, a, d, F, Ww, Wg};
    std::optional<Fit> fit;
    for (const Combo &combo : combos) {
        Fit f{.rung = rung, .paint = p, .slot = slot, .pad = combo.pad};
        f.labelRow = hasLabelRow;
        f.inlineLabel = inlineLabel;
        f.labelAllowed = allowed;
        f.labelRowHeight = labelRowHeight;
        f.contentWidth = a;
        f.inset = inset;
        f.wordInLabelRow = wordInLabelRow;
        if (hasLabelRow) {
            f.labelShown = rowLabelShown;
            f.labelWidth = rowLabelShown ? rowLabelWidth : 0;
        }
        std::vector<Line> rowLines;
        bool wordInValueRow = false;

        if (!m_reading.mapped)
            wordInValueRow = fitFigureRow(f, p, room, *combo.candidate, unitLine, rowLines);
        else
            fitMappedRow(f, p, room, rowLines);
        // Counted whether or not the label is shown, which keeps the row's height independent of
        // the label's fate.
        if (inlineLabel)
            rowLines.push_back(labelLine);
        if (wordInValueRow && wordLine)
            rowLines.push_back(*wordLine);
        f.valueRowHeight = rowHeight(rowLines);

        // 5. The total.
        f.height = combo.pad + (rung == InstrumentRung::comfortable ? 2 : combo.pad) + h + f.valueRowHeight;
        // A ledger with padding 2, fixed height 10 and a value row of 20 totals 34. Only this
        // height is tested; f.fits reports the width but does not reject a combination.
        const bool ok = unbounded(m_maxHeight) || f.height <= m_maxHeight;
        // Stored before the test, so if no combination fits, the last and tightest one is returned
        // and resolve() can move on by its height.
        fit = std::move(f);
        if (ok)
            break;
    }
    return std::move(*fit);
}

} // namespace instrument_tile
} // namespace vo

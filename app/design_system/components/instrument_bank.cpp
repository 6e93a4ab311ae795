/*
 * Works out one row pitch that a whole bank of readings shares, and measures the text that pitch
 * rests on. bankRowsOf builds a Paint for each reading and fits the state word of the mapped ones.
 * From those rows textPitchAt finds the tallest at a given line height, and bankFiguresOnly tells
 * whether the tighter line height may be tried. instrumentBankPitchFor sees no readings itself: it
 * takes a row count, a height and a function from line height to text height.
 */
#include "app/design_system/components/instrument_bank.h"

#include "app/design_system/components/instrument_tile_parts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vo {

namespace {

constexpr double kBandHeight = 4;
constexpr double kMaxPadding = 2;

bool unbounded(double height)
{
    return std::isnan(height) || std::isinf(height);
}

} // namespace

// With 10 rows in 200 px and text 18 px high at 1.1, bands give 10 * 22 = 220, too tall. Without
// bands 10 * 18 = 180 fits, and the padding is 10 cut to 2.
InstrumentBankPitch instrumentBankPitchFor(int rows, double maxHeight, bool figuresOnly,
                                           const InstrumentBankTextPitch &textPitchAt)
{
    const int n = std::max(0, rows);
    std::vector<double> lineHeights{1.1};
    if (figuresOnly)
        lineHeights.push_back(1.0);
    InstrumentBankPitch chosen;
    for (const bool bands : {true, false}) {
        for (const double lineHeight : lineHeights) {
            const double text = textPitchAt ? textPitchAt(lineHeight) : 0;
            chosen.bandsShown = bands;
            chosen.lineHeight = lineHeight;
            // A measure that gives nothing usable counts as an empty line.
            chosen.pitch = std::isfinite(text) ? std::max(0.0, text) + (bands ? kBandHeight : 0)
                                               : (bands ? kBandHeight : 0);
            // Tested before the comparison below, which is false for NaN and would end in
            // scrolling rows.
            if (unbounded(maxHeight)) {
                chosen.padding = kMaxPadding;
                chosen.fits = true;
                return chosen;
            }
            if (n * chosen.pitch <= maxHeight) {
                // Half the spare height goes to each end, up to the limit: 5 rows of 22 in 113
                // leave 3, so 1.5.
                chosen.padding = std::clamp((maxHeight - n * chosen.pitch) / 2, 0.0, kMaxPadding);
                chosen.fits = true;
                return chosen;
            }
        }
    }
    chosen.padding = 0;
    chosen.fits = false;
    return chosen;
}

} // namespace vo

namespace vo::instrument_tile {

namespace {

TextInk bankValueStyle(const Paint &p, double lineHeight)
{
    return TextInk{p.type().figureBody, p.valueColor(), lineHeight};
}

} // namespace

BankRows bankRowsOf(ThemePtr theme, const Measure &measure, const std::vector<InstrumentReading> &readings,
                    double width)
{
    BankRows rows;
    rows.paints.reserve(readings.size());
    rows.words.reserve(readings.size());
    for (const InstrumentReading &r : readings) {
        Paint p(theme, measure, r, InstrumentForm::ledger);
        std::optional<MappedFit> word;
        if (r.mapped) {
            // The state word is fitted first; the label keeps its floor when
            // it fits beside the word at its natural size.
            const double glyph = p.indicator().glyph ? p.glyphSide() + 4 : 0;
            const double natural = p.measureLine(p.mappedTextValue(), p.mappedWord()).width;
            const double floor = p.labelFloor();
            // At width 100 without a glyph, a word of 60 and a floor of 30 both fit (30 <= 32), so
            // the word gets 62. A word of 70 leaves 22, so the label gives way and the word gets
            // all 100.
            const bool labelShown = !r.label.isEmpty() && floor <= width - 8 - glyph - natural;
            word = p.fitMappedWord(width - glyph - (labelShown ? floor + 8 : 0));
        }
        // Both lists grow together, since textPitchAt pairs them by index; an unmapped reading
        // adds an empty word.
        rows.paints.push_back(std::move(p));
        rows.words.push_back(std::move(word));
    }
    return rows;
}

double textPitchAt(const BankRows &rows, double lineHeight)
{
    double pitch = 0;
    for (std::size_t i = 0; i < rows.paints.size(); ++i) {
        const Paint &p = rows.paints[i];
        // The label line counts even when the label is empty, so rows agree.
        std::vector<Line> lines{p.measureLine(p.reading().label, p.label())};
        if (rows.words[i]) {
            lines.push_back(rows.words[i]->line);
        } else {
            lines.push_back(p.measureLine(p.valueText(), bankValueStyle(p, lineHeight)));
            lines.push_back(p.measureLine(p.unitText(), p.unit()));
        }
        if (p.indicator().word)
            lines.push_back(p.measureLine(*p.indicator().word, p.word()));
        pitch = std::max(pitch, rowHeight(lines));
    }
    return pitch;
}

bool bankFiguresOnly(const BankRows &rows)
{
    return std::all_of(rows.paints.begin(), rows.paints.end(),
                       [](const Paint &p) { return hasNoDescender(p.valueText()); });
}

} // namespace vo::instrument_tile

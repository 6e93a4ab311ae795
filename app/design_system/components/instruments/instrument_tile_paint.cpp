// Text measuring, label shortening and the per-reading painting context of
// the instrument tile and bank.

#include "app/design_system/components/instruments/instrument_tile_engine.h"

#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/theme_access.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vo {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// The grapheme clusters of a text, so that cuts never split an emoji or
// separate a letter from its combining marks.
std::vector<QString> graphemesOf(const QString &text)
{
    std::vector<QString> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        // toNextBoundary returns -1 once the finder is past the end of the text, which is the only
        // way out of this loop.
        if (next < 0)
            break;
        if (next > start)
            out.push_back(text.mid(start, next - start));
        start = next;
    }
    if (start < text.size())
        out.push_back(text.mid(start));
    return out;
}

// Takes the half-open range from..to and stops at the last part, so a caller may ask for more
// graphemes than there are and gets what exists.
QString joined(const std::vector<QString> &parts, std::size_t from, std::size_t to)
{
    QString out;
    for (std::size_t i = from; i < to && i < parts.size(); ++i)
        out += parts[i];
    return out;
}

// Judges a cluster by its first code unit, so a space that carries a combining mark still counts
// as a space.
bool isSpace(const QString &grapheme)
{
    return !grapheme.isEmpty() && grapheme.front().isSpace();
}

QString trimmedEnd(QString text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    text.truncate(n);
    return text;
}

// The first n graphemes without trailing white space.
QString headOf(const std::vector<QString> &g, std::size_t n)
{
    return trimmedEnd(joined(g, 0, n));
}

} // namespace

// ---------------------------------------------------------------------------
// Label shortening

QString instrumentLabelFloorText(const QString &label)
{
    // The shortest form a label is cut to. Up to three graphemes come back whole, since an
    // ellipsis would save nothing. "Pressure" becomes "Pre…", and "AB cd" becomes "AB…", because
    // the space at the cut is trimmed before the ellipsis is added.
    const auto g = graphemesOf(label);
    if (g.size() <= 3)
        return label;
    return headOf(g, 3) + kEllipsis;
}

// Returns the end of the label, from its sixth last non-space grapheme on. Spaces in between are
// kept but not counted: "Pump 12 Inlet" gives "2 Inlet". The result is empty when there are fewer
// than six such graphemes, or when the sixth is the first of the label and no head would be left
// before it.
std::optional<QString> instrumentLabelTail(const QString &label)
{
    const auto g = graphemesOf(label);
    int seen = 0;
    // The test compares before it decrements, so the unsigned index still visits 0 and an empty
    // label skips the loop.
    for (std::size_t i = g.size(); i-- > 0;) {
        if (isSpace(g[i]))
            continue;
        if (++seen == 6) {
            if (i == 0)
                return std::nullopt;
            return joined(g, i, g.size());
        }
    }
    return std::nullopt;
}

// Tries ever shorter forms and returns the first that fits: the whole label, a head and the tail
// around an ellipsis, a head alone, and last the floor text. The floor text is returned without
// being measured, so the result can be wider than maxWidth. Callers that must not overflow have to
// reserve the floor width themselves.
QString fitInstrumentLabel(const QString &label, const std::function<double(const QString &)> &measure,
                           double maxWidth)
{
    if (label.isEmpty())
        return label;
    // The small tolerance keeps a label whole when its width equals the limit except for
    // floating-point rounding.
    auto fits = [&](const QString &text) { return measure(text) <= maxWidth + 0.001; };
    if (fits(label))
        return label;
    const auto g = graphemesOf(label);
    if (g.size() <= 3)
        return label;
    if (const auto tail = instrumentLabelTail(label)) {
        const std::size_t tailCount = graphemesOf(*tail).size();
        // The head starts one grapheme short of meeting the tail, so the ellipsis always replaces
        // something, and it never goes below three. "Pump 12 Inlet" has 13 graphemes and a tail of
        // 7, so n runs 5, 4, 3 and gives "Pump…2 Inlet" twice, then "Pum…2 Inlet". The count is
        // signed because a short label makes the start zero or negative, which must skip the loop.
        for (std::ptrdiff_t n = std::ptrdiff_t(g.size()) - std::ptrdiff_t(tailCount) - 1; n > 2; --n) {
            const QString candidate = headOf(g, std::size_t(n)) + kEllipsis + *tail;
            if (fits(candidate))
                return candidate;
        }
    }
    // Stops at four graphemes because the floor text below covers three. The size is at least four
    // here, so the subtraction cannot wrap.
    for (std::size_t n = g.size() - 1; n >= 4; --n) {
        const QString candidate = headOf(g, n) + kEllipsis;
        if (fits(candidate))
            return candidate;
    }
    return instrumentLabelFloorText(label);
}

// ---------------------------------------------------------------------------
// Indicator and mapped paint

InstrumentIndicator InstrumentIndicator::of(const InstrumentReading &r)
{
    // Tested first, so a mapped reading gets no indicator word even when it is stale or has no
    // data; only a state other than neutral earns a glyph.
    if (r.mapped)
        return {r.family, std::nullopt, r.family != InstrumentFamily::neutral};
    // Without data the family of the reading is dropped, so an alarm is not signalled here.
    if (r.noData)
        return {InstrumentFamily::neutral, QStringLiteral("NO DATA"), false};
    // Only a neutral reading is labelled STALE. A stale warning or alarm falls through and keeps
    // its own word and glyph, and wordColor() mutes the word instead.
    if (r.family == InstrumentFamily::neutral) {
        if (r.stale)
            return {InstrumentFamily::neutral, QStringLiteral("STALE"), false};
        return {InstrumentFamily::neutral, std::nullopt, false};
    }
    QString word;
    // The direction picks the word and the outer flag doubles it, for warnings and alarms alike.
    // Only a state without a direction is named after its family.
    switch (r.direction) {
    case InstrumentDirection::low:
        word = r.outer ? QStringLiteral("LOLO") : QStringLiteral("LO");
        break;
    case InstrumentDirection::high:
        word = r.outer ? QStringLiteral("HIHI") : QStringLiteral("HI");
        break;
    case InstrumentDirection::none:
        word = r.family == InstrumentFamily::warning ? QStringLiteral("WARN") : QStringLiteral("ALARM");
        break;
    }
    return {r.family, word, true};
}

InstrumentMappedPaint InstrumentMappedPaint::resolve(const VorantisTheme &theme, const InstrumentReading &r)
{
    const auto &c = *theme.colors;
    // A stale state is painted as a neutral one, in the stale ink: not flooded as a live alarm.
    switch (r.stale ? InstrumentFamily::neutral : r.family) {
    case InstrumentFamily::alarm: {
        const auto recipe = StatusRecipe::resolve(theme, c.alarm, true);
        return {recipe.fill, recipe.border, recipe.foreground, 700};
    }
    case InstrumentFamily::warning: {
        const auto recipe = StatusRecipe::resolve(theme, c.warning, true);
        // The warning fill is flattened onto the surface colour, so it no longer depends on what
        // lies beneath when it is painted; the alarm fill is used as it comes.
        return {instrument_tile::compositeOver(recipe.fill, c.surface), recipe.border, recipe.foreground,
                700};
    }
    case InstrumentFamily::neutral:
        break;
    }
    // Reached by neutral readings and by stale ones of whatever family. There is no border, and
    // lit still raises the weight from 600 to 700 when the reading is stale.
    const auto recipe = StatusRecipe::neutral(theme, r.lit);
    return {recipe.fill, std::nullopt, r.stale ? c.noData : recipe.foreground, r.lit ? 700 : 600};
}

InstrumentMappedPaint InstrumentMappedPaint::resolve(const QWidget *context, const InstrumentReading &r)
{
    return resolve(*themeOf(context), r);
}

namespace instrument_tile {

// Source-over blending with straight, not premultiplied, alpha. Half-transparent black over opaque
// white has a = 0.5 and b = 0.5, so out is 1 and each channel is (0 * 0.5 + 1 * 0.5) / 1 = 0.5.
QColor compositeOver(const QColor &top, const QColor &bottom)
{
    const double a = top.alphaF();
    const double b = bottom.alphaF() * (1 - a);
    const double out = a + b;
    // Two fully transparent colours would make mix() divide by zero.
    if (out <= 0)
        return QColor(Qt::transparent);
    auto mix = [&](double t, double u) { return (t * a + u * b) / out; };
    QColor c;
    c.setRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
              float(mix(top.blueF(), bottom.blueF())), float(out));
    return c;
}

// ---------------------------------------------------------------------------
// Measuring

namespace {

// Holds what the layout of a line depends on. A further style property that changes the layout has
// to be added both here and in measure(), or texts that differ only in it would share one entry.
// Colour is absent because it does not alter the size.
struct MemoKey {
    QString text;
    QString family;
    double size;
    int weight;
    double lineHeight;
    double letterSpacing;
    bool tabular;
    bool slashedZero;
    bool variant5;
    double opticalSize;
    double textScale;
    bool boldText;
    bool operator==(const MemoKey &) const = default;
};

struct MemoKeyHash {
    std::size_t operator()(const MemoKey &k) const
    {
        QtPrivate::QHashCombine combine;
        std::size_t h = 0;
        h = combine(h, k.text);
        h = combine(h, k.family);
        h = combine(h, k.size);
        h = combine(h, k.weight);
        h = combine(h, k.lineHeight);
        h = combine(h, k.letterSpacing);
        // The four flags take one bit each, so no two combinations collapse into the same number
        // before hashing.
        h = combine(h,
                    int(k.tabular) | int(k.slashedZero) << 1 | int(k.variant5) << 2 | int(k.boldText) << 3);
        h = combine(h, k.opticalSize);
        h = combine(h, k.textScale);
        return h;
    }
};

// Laid out only from the GUI thread, like every widget measurement.
std::unordered_map<MemoKey, Line, MemoKeyHash> &lineMemo()
{
    static std::unordered_map<MemoKey, Line, MemoKeyHash> memo;
    return memo;
}

// Lays the text out as a single line. The width comes from the painter, the height from either the
// line-height factor or the font. With a factor, the height is shared out in the font's ratio of
// ascent to descent: size 12 at text scale 1 and factor 1.1 is 13.2 high, and an ascent of 9 to a
// descent of 3 puts the baseline at 9.9. A factor of zero or less keeps the font's own metrics.
Line layOut(const MeasureContext &context, const QString &text, const TextStyle &style, double lineHeight)
{
    PaintedText::Options options;
    options.maxLines = 1;
    options.textScale = context.textScale;
    options.boldText = context.boldText;
    PaintedText painter(style, text, options);
    painter.layout();
    const QFontMetricsF metrics(painter.font());
    const double a = metrics.ascent();
    const double d = metrics.descent();
    Line line;
    line.width = painter.width();
    if (lineHeight > 0 && a + d > 0) {
        line.height = style.size * context.textScale * lineHeight;
        line.baseline = line.height * a / (a + d);
    } else {
        line.height = a + d;
        line.baseline = a;
    }
    return line;
}

} // namespace

MeasureContext measureContextOf(const QWidget *widget)
{
    return {TextScale::of(widget), false};
}

// Answers from the memo when the same text was measured before with the same style and context;
// otherwise lays it out and stores the result.
Line measure(const MeasureContext &context, const QString &text, const TextStyle &style, double lineHeight)
{
    MemoKey key{text,
                style.family,
                style.size,
                style.weight,
                lineHeight,
                style.letterSpacing,
                style.tabularFigures,
                style.slashedZero,
                style.characterVariant5,
                style.opticalSize,
                context.textScale,
                context.boldText};
    auto &memo = lineMemo();
    if (const auto it = memo.find(key); it != memo.end())
        return it->second;
    const Line line = layOut(context, text, style, lineHeight);
    // Tested before the insert, so the memo peaks at one entry above the limit. It is then emptied
    // as a whole, which costs one new layout per text still in use; the line just measured is a
    // local copy and survives.
    if (memo.size() > kLineMemoLimit)
        memo.clear();
    memo.emplace(std::move(key), line);
    return line;
}

std::size_t lineMemoSize()
{
    return lineMemo().size();
}

// The key names a font family, not the font behind it, so entries outlive a change of the font
// data until this is called.
void clearLineMemo()
{
    lineMemo().clear();
}

// The height of a row whose lines share one baseline. It can exceed the tallest line: ascents and
// descents of 10 and 2 beside 8 and 5 need 10 + 5 = 15, while the taller line is 13.
double rowHeight(const std::vector<Line> &lines)
{
    if (lines.empty())
        return 0;
    double ascent = 0;
    double descent = 0;
    for (const auto &l : lines) {
        ascent = std::max(ascent, l.ascent());
        descent = std::max(descent, l.descent());
    }
    return ascent + descent;
}

// The returned function holds a copy of the context, not the widget, so it may outlive the widget.
// It also keeps the text scale of this moment and must be fetched again after a change.
Measure measureFor(const QWidget *context)
{
    const MeasureContext mc = measureContextOf(context);
    return [mc](const QString &text, const TextInk &ink) { return measure(mc, text, ink.style, ink.height); };
}

// A coarse test: each letter from a to z counts as a descender, even "a", while digits, capitals,
// punctuation and an empty text pass.
bool hasNoDescender(const QString &text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

// ---------------------------------------------------------------------------
// Paint

namespace {
// Line height as a multiple of the font size: 12 pixel text gets a 14 pixel line.
constexpr double kTextHeight = 7.0 / 6.0;
} // namespace

// The indicator is read from m_reading because the parameter has been moved from by then. This
// relies on m_reading being declared before m_indicator in the class.
Paint::Paint(ThemePtr theme, Measure measure, InstrumentReading reading, InstrumentForm form)
    : m_theme(std::move(theme)), m_measure(std::move(measure)), m_reading(std::move(reading)), m_form(form),
      m_indicator(InstrumentIndicator::of(m_reading))
{
    // Set only for mapped readings, so the other methods use the presence of m_mapped as the test
    // for mapped painting.
    if (m_reading.mapped)
        m_mapped = InstrumentMappedPaint::resolve(*m_theme, m_reading);
}

double Paint::formFactor() const
{
    switch (m_form) {
    case InstrumentForm::ledger:
        return 1.0;
    case InstrumentForm::stacked:
        return 1.2;
    case InstrumentForm::comfortable:
        return 1.6;
    case InstrumentForm::phone:
        return 1.4;
    }
    return 1.0;
}

QString Paint::valueText() const
{
    const QString text = m_reading.valueText();
    // The dash stands in only when there is no text; a reading without data that still has a text
    // shows it.
    if (m_reading.noData && text.isEmpty())
        return QStringLiteral("\u2014");
    return text;
}

QColor Paint::valueColor() const
{
    // Missing data outranks staleness. The noData colour belongs to stale values, while a reading
    // without data takes the secondary text colour.
    if (m_reading.noData)
        return colors().textSecondary;
    if (m_reading.stale)
        return colors().noData;
    return colors().textPrimary;
}

QString Paint::unitText() const
{
    return m_reading.noData ? QString() : m_reading.unit();
}

TextInk Paint::unit() const
{
    const bool small = m_form == InstrumentForm::ledger || m_form == InstrumentForm::stacked;
    TextStyle style = small ? type().caption : type().label;
    style.weight = 400;
    style.letterSpacing = 0;
    QColor color = valueColor();
    // An ordinary value steps its unit down to the secondary colour; a stale one keeps value and
    // unit in the same ink.
    if (color == colors().textPrimary)
        color = colors().textSecondary;
    return {style, color, kTextHeight};
}

// Reserves at least the width of three zeros, so short units take equal room and values line up.
// With a zero 7 wide, a unit of 9 gets 21 and one of 28 gets 28.
double Paint::unitSlot() const
{
    const TextInk ink = unit();
    return std::max(3 * measureLine(QStringLiteral("0"), ink).width, measureLine(unitText(), ink).width);
}

TextInk Paint::valueStyle(double size, double lineHeight) const
{
    return {type().figureSmall.withSize(size), valueColor(), lineHeight};
}

double Paint::valueLockupWidth(const TextInk &style) const
{
    return measureLine(valueText(), style).width + 4 + unitSlot();
}

QColor Paint::labelColor() const
{
    // On a live mapped alarm the label follows the ink chosen for the alarm fill. A stale alarm is
    // excluded because it was given the neutral fill.
    if (m_mapped && m_reading.family == InstrumentFamily::alarm && !m_reading.stale)
        return withAlpha(m_mapped->ink, 0.8);
    return colors().textSecondary;
}

TextInk Paint::label() const
{
    TextStyle style = type().caption;
    style.letterSpacing = 0;
    return {style, labelColor(), kTextHeight};
}

// The width below which fitLabel() can no longer keep the label inside its space.
double Paint::labelFloor() const
{
    if (m_reading.label.isEmpty())
        return 0;
    return measureLine(instrumentLabelFloorText(m_reading.label), label()).width;
}

QString Paint::fitLabel(double width) const
{
    const TextInk ink = label();
    return fitInstrumentLabel(
        m_reading.label, [&](const QString &text) { return measureLine(text, ink).width; }, width);
}

QColor Paint::wordColor() const
{
    // The last state read is still named, in the stale colour: it is no live alarm.
    if (m_reading.stale && !m_mapped && m_reading.family != InstrumentFamily::neutral)
        return colors().noData;
    // Comes after the stale test, which leaves mapped readings out because their ink already
    // accounts for staleness.
    if (m_mapped)
        return m_mapped->ink;
    switch (m_reading.family) {
    case InstrumentFamily::alarm:
        return colors().alarmText;
    case InstrumentFamily::warning:
        return colors().warningText;
    case InstrumentFamily::neutral:
        break;
    }
    return colors().textSecondary;
}

TextInk Paint::word() const
{
    return {type().pill, wordColor(), kTextHeight};
}

double Paint::glyphSide() const
{
    return 10 * type().scale;
}

// A word without a glyph takes no room when words are hidden, so NO DATA then measures 0. A glyph
// of 10 with a word of 24 takes 10 + 4 + 24 = 38.
double Paint::indicatorWidth(bool showWord) const
{
    const bool hasWord = m_indicator.word.has_value();
    if (!hasWord && !m_indicator.glyph)
        return 0;
    double w = m_indicator.glyph ? glyphSide() : 0;
    if (showWord && hasWord)
        w += (m_indicator.glyph ? 4 : 0) + measureLine(*m_indicator.word, word()).width;
    return w;
}

double Paint::mappedWordSize() const
{
    return type().labelStrong.size * formFactor();
}

TextInk Paint::mappedWordAt(double size) const
{
    TextStyle style = type().labelStrong.withSize(size);
    const QColor ink = m_mapped ? m_mapped->ink : colors().textPrimary;
    if (m_mapped)
        style.weight = m_mapped->weight;
    return {style, ink, kTextHeight};
}

QString Paint::mappedTextValue() const
{
    return m_reading.mappedText.value_or(m_reading.valueText());
}

// Finds the largest size at which the mapped word fits. With a token size of 14 and the
// comfortable form it tries 22.4, 21.9 and so on to 14.4, then returns 14 whether or not that
// fits. The result carries maxWidth along for the cut.
MappedFit Paint::fitMappedWord(double maxWidth) const
{
    // NaN and negative widths become 0, so the comparisons below stay meaningful.
    maxWidth = std::isnan(maxWidth) ? 0 : std::max(0.0, maxWidth);
    const QString text = mappedTextValue();
    const double floor = type().labelStrong.size;
    double size = mappedWordSize();
    auto at = [&](double s) {
        const TextInk ink = mappedWordAt(s);
        return MappedFit{ink, measureLine(text, ink), maxWidth};
    };
    MappedFit fit = at(size);
    if (fit.line.width <= maxWidth)
        return fit;
    // Shrinks in half-pixel steps down to the token's own size, then cuts.
    for (int step = 1;; ++step) {
        const double s = size - 0.5 * step;
        if (s <= floor)
            break;
        fit = at(s);
        if (fit.line.width <= maxWidth)
            return fit;
    }
    return at(floor);
}

// Lists size and line-height pairs from roomiest to tightest. A primary reading in the ledger form
// with a figure size of 20 gives 24 at 1.1, then 20 at 1.1, and 20 at 1.0 if the text has no
// lower-case letter to clip.
std::vector<Paint::Candidate> Paint::valueCandidates() const
{
    const double base = type().figureSmall.size * formFactor();
    double boost = 1;
    if (m_reading.isPrimary) {
        switch (m_form) {
        case InstrumentForm::ledger:
        case InstrumentForm::stacked:
            boost = 1.2;
            break;
        case InstrumentForm::comfortable:
            boost = 1.25;
            break;
        case InstrumentForm::phone:
            boost = 1.0;
            break;
        }
    }
    std::vector<Candidate> out{{base * boost, 1.1}};
    // Without a boost the base size is already the first candidate and would only be listed twice.
    if (boost != 1)
        out.push_back({base, 1.1});
    if (hasNoDescender(valueText()))
        out.push_back({base, 1.0});
    return out;
}

} // namespace instrument_tile
} // namespace vo

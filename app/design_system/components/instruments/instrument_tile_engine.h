#pragma once

// The measuring and fitting engine behind the instrument tile: measured text
// lines with their memo, the painting context of one reading in one form, and
// the resolver that picks the presentation a box can hold. Everything here
// works on measurements only, over an injected measure, so the fitting rules
// can be checked without fonts. Only the tile, the bank and their tests use it.

#include "app/design_system/components/instruments/instrument_bank.h"
#include "app/design_system/components/instruments/instrument_tile.h"
#include "app/design_system/theme/vorantis_theme.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace vo {
class InstrumentBand;
struct InstrumentBandGeometry;
} // namespace vo

namespace vo::instrument_tile {

// One measured line of text.
struct Line {
    double width = 0;
    double height = 0;   // the line box
    double baseline = 0; // from the top of the line box to the alphabetic baseline
    double ascent() const { return baseline; }
    double descent() const { return height - baseline; }
    bool operator==(const Line &) const = default;
};

// A style as measured and painted: the token, its colour and a line-height
// factor (0: the font's own ascent plus descent).
struct TextInk {
    TextStyle style;
    QColor color;
    double height = 0;
    bool operator==(const TextInk &) const = default;
};

// What of a widget's surroundings changes a measurement.
struct MeasureContext {
    double textScale = 1;
    bool boldText = false;
    bool operator==(const MeasureContext &) const = default;
};
MeasureContext measureContextOf(const QWidget *widget);

// One unbroken line of text, remembered process-wide by text, every
// size-relevant field of the style, the line height and the context (colour
// is not part of the key). With a line height factor h the line box is
// size × h and the baseline sits at size × h × A / (A + D).
Line measure(const MeasureContext &context, const QString &text, const TextStyle &style, double lineHeight);
// The memo is bounded by clearing it whole when a new entry would make it
// hold more than this many.
inline constexpr std::size_t kLineMemoLimit = 4096;
std::size_t lineMemoSize();
void clearLineMemo();

// The height a row of baseline-aligned lines needs: the tallest ascent above
// the baseline and the deepest descent below it.
double rowHeight(const std::vector<Line> &lines);

// The measure the fitting engine is given; measureFor binds the memo to a widget.
using Measure = std::function<Line(const QString &text, const TextInk &ink)>;
Measure measureFor(const QWidget *context);

// A translucent colour seen over another (source-over), as one colour.
QColor compositeOver(const QColor &top, const QColor &bottom);

// Whether the text has nothing below its baseline (no lower-case a–z).
bool hasNoDescender(const QString &text);

// A state word shrunk into a width.
struct MappedFit {
    TextInk style;
    Line line;
    double maxWidth = 0; // never negative
};

// One reading painted in one form: its text styles, colours, indicator and
// the measured widths of its lockups.
class Paint {
public:
    Paint(ThemePtr theme, Measure measure, InstrumentReading reading, InstrumentForm form);

    const InstrumentReading &reading() const { return m_reading; }
    InstrumentForm form() const { return m_form; }
    const VorantisTheme &theme() const { return *m_theme; }
    const VorantisColors &colors() const { return *m_theme->colors; }
    const VorantisTypography &type() const { return *m_theme->typography; }
    const InstrumentIndicator &indicator() const { return m_indicator; }
    const std::optional<InstrumentMappedPaint> &mappedPaint() const { return m_mapped; }
    Line measureLine(const QString &text, const TextInk &ink) const { return m_measure(text, ink); }

    // ledger 1.0, stacked 1.2, comfortable 1.6, phone 1.4.
    double formFactor() const;

    QString valueText() const;
    QColor valueColor() const;
    // The unit as shown: empty without data.
    QString unitText() const;
    TextInk unit() const;
    double unitSlot() const;
    // The figure style at one candidate size.
    TextInk valueStyle(double size, double lineHeight) const;
    double valueLockupWidth(const TextInk &valueStyle) const;

    TextInk label() const;
    QColor labelColor() const;
    double labelFloor() const;
    QString fitLabel(double width) const;

    QColor wordColor() const;
    TextInk word() const;
    double glyphSide() const;
    double indicatorWidth(bool showWord) const;

    double mappedWordSize() const;
    TextInk mappedWordAt(double size) const;
    TextInk mappedWord() const { return mappedWordAt(mappedWordSize()); }
    QString mappedTextValue() const;
    MappedFit fitMappedWord(double maxWidth) const;

    struct Candidate {
        double size;
        double lineHeight;
        bool operator==(const Candidate &) const = default;
    };
    std::vector<Candidate> valueCandidates() const;

private:
    ThemePtr m_theme;
    Measure m_measure;
    InstrumentReading m_reading;
    InstrumentForm m_form;
    InstrumentIndicator m_indicator;
    std::optional<InstrumentMappedPaint> m_mapped;
};

// Where the limit glyph and word stand.
enum class IndicatorSlot { beforeValue, labelRow, valueRowEnd };

// The result of fitting one rung.
struct Fit {
    InstrumentRung rung = InstrumentRung::valueOnly;
    Paint paint;
    IndicatorSlot slot = IndicatorSlot::beforeValue;
    double pad = 0;
    double height = 0;
    std::optional<TextInk> valueStyle{};
    std::optional<MappedFit> mappedFit{};
    bool labelRow = false;
    bool inlineLabel = false;  // the rung prints the label beside the value
    bool labelAllowed = false; // the label may be printed at all
    bool labelShown = false;
    double labelWidth = 0;
    bool wordShown = false;
    bool wordInLabelRow = false;
    bool fits = false;
    double valueRowHeight = 0;
    double labelRowHeight = 0;
    double contentWidth = 0;
    double inset = 0;

    std::optional<QString> labelText() const;
};

// Picks, for a box of at most maxWidth × maxHeight (either may be infinite),
// the first rung of a form's ladder whose content fits the height.
class Resolver {
public:
    Resolver(ThemePtr theme, Measure measure, InstrumentReading reading, double maxWidth, double maxHeight,
             bool titled);

    Fit resolve(InstrumentForm form) const;
    Fit fitRung(InstrumentRung rung) const;
    // The height of the mark-label strip.
    double labelsH() const;

    double insetOf(InstrumentRung rung) const;
    IndicatorSlot slotOf(InstrumentRung rung) const;
    bool labelAllowed(InstrumentRung rung) const;
    static std::vector<double> padsOf(InstrumentRung rung);
    double fixedOf(InstrumentRung rung) const;

private:
    ThemePtr m_theme;
    Measure m_measure;
    InstrumentReading m_reading;
    double m_maxWidth;
    double m_maxHeight;
    bool m_titled;
    mutable std::optional<double> m_labelsH;
};

// What a tile paints for one fit in one box, in the tile's coordinates.
struct TileText {
    QPointF origin; // left end of the baseline
    QString text;
    TextInk ink;
    double maxWidth = 0; // cut with "…" beyond it; infinite: never cut
};
struct TileGlyph {
    QRectF rect;
    InstrumentFamily family = InstrumentFamily::warning;
    QColor color;
};
struct TileTip {
    QRectF rect;
    QString text; // shown literally
};
struct TileLayout {
    InstrumentRung rung = InstrumentRung::valueOnly;
    std::vector<TileText> texts;
    // The label as the tile prints it (shortened or whole); none when the
    // tile leaves it to the frame's title bar or to a hover tooltip.
    std::optional<QString> label;
    std::vector<TileGlyph> glyphs;
    std::optional<QRectF> band;
    std::optional<QRectF> marks;
    // The first region holding a point gives its tooltip.
    std::vector<TileTip> tips;

    QString toolTipAt(const QPointF &point) const;
};

// Lays out the fitted rung in a box (the resolver's labelsH for the mark strip).
TileLayout layoutTile(const Fit &fit, const QSizeF &box, double labelsH);

// Draws a layout's texts and limit glyphs (hollow under flat effects).
void paintTileText(QPainter &p, const TileLayout &layout, double textScale, bool hollowGlyphs);

// The painted height of the band on each rung (0: the rung has none).
double bandHeightOf(InstrumentRung rung);
// The band's geometry on each rung that shows one.
InstrumentBandGeometry bandGeometryOf(InstrumentRung rung);
// Draws the tile's band into its box with the rung's geometry; `keyline` is
// the surface under it.
void paintTileBand(QPainter &p, const QRectF &box, InstrumentBand &band, InstrumentRung rung,
                   const QColor &keyline, const QWidget *host);
// Draws the mark labels of a reading into their strip under the band.
void paintTileMarks(QPainter &p, const QRectF &strip, const InstrumentReading &reading, const QWidget *host);

// The rows of an instrument bank before the pitch is chosen: one ledger
// paint per reading and, for a mapped reading, its state word fitted to the
// body's width.
struct BankRows {
    std::vector<Paint> paints;
    std::vector<std::optional<MappedFit>> words;
};
BankRows bankRowsOf(ThemePtr theme, const Measure &measure, const std::vector<InstrumentReading> &readings,
                    double width);
// The tallest row's text at a line-height factor.
double textPitchAt(const BankRows &rows, double lineHeight);
// Whether no row's value reaches below the baseline.
bool bankFiguresOnly(const BankRows &rows);

// One row of a bank fitted to the body's width at a line height.
struct BankRow {
    Paint paint;
    TextInk valueStyle;
    std::optional<MappedFit> mappedFit{};
    bool labelShown = false;
    double labelWidth = 0;
    bool wordShown = false;
    bool fits = false;
};
BankRow rowOf(const BankRows &rows, std::size_t index, double lineHeight, double width);

// A mapped row's state colour behind its text, as a mapped tile's panel is
// tinted: the state word's ink is chosen for this fill.
struct BankFill {
    QRectF rect;
    QColor fill;
    std::optional<BorderSide> border;
};

// A bank body laid out in a width and a maximum height (infinite: unbounded):
// the chosen pitch, every row's text, glyphs and tooltips, and the bands.
// Fills reach a few pixels beyond the width on either side.
struct BankLayout {
    InstrumentBankPitch pitch;
    TileLayout content;
    std::vector<QRectF> bands; // one per row, empty when the bands are dropped
    std::vector<BankFill> fills;
    double height = 0; // the column's height (the full height when it fits)
};
BankLayout layoutBank(ThemePtr theme, const Measure &measure, const std::vector<InstrumentReading> &readings,
                      double width, double maxHeight);

} // namespace vo::instrument_tile

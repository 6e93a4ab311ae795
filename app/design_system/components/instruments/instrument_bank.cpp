/*
 * Lays out and paints a stack of instrument readings as rows on one shared pitch. layoutBank
 * measures the readings, lets instrumentBankPitchFor choose the pitch for the available height,
 * then gathers texts, glyphs, tips, bands and fills into a single BankLayout. InstrumentBank runs
 * it again on new readings, a resize or an appearance change and hands the result to
 * InstrumentBankLayout, which paints and finds tooltips from that stored layout without measuring
 * rows itself. InstrumentBankPanel puts the bank inside chrome and an alarm flash, and its sync()
 * brings both up to date with the readings.
 */
#include "app/design_system/components/instruments/instrument_bank.h"

#include "app/design_system/components/instruments/instrument_tile_engine.h"

#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_scroll_affordance.h"
#include "app/design_system/components/instruments/ignite_flash.h"
#include "app/design_system/components/instruments/instrument_band.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/theme_access.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vo {

namespace {

// Has to equal the default height of InstrumentBandGeometry, because paintEvent paints the bands
// with that default into boxes of this height.
constexpr double kBandHeight = 4;
// The body's rows keep this far from the card's sides.
constexpr double kMaxPadding = 2;
// How far a mapped row's fill reaches into the body's side insets.
constexpr double kFillBleed = 4;

// NaN counts as no limit too, so a height that cannot be compared takes the natural layout instead
// of failing every fit test.
bool unbounded(double height)
{
    return std::isnan(height) || std::isinf(height);
}

} // namespace

// Tries the candidates from roomiest to tightest and takes the first that fits: bands at 1.1,
// bands at 1.0 if allowed, then the same line heights without bands. So tightening the line comes
// before giving up the bands. Example: 10 rows in 210 px with text of 18 at 1.1 and 16.5 at 1.0.
// 10 * 22 = 220 is too tall, 10 * 20.5 = 205 fits, and the padding is 2.5 capped to 2.
InstrumentBankPitch instrumentBankPitchFor(int rows, double maxHeight, bool figuresOnly,
                                           const InstrumentBankTextPitch &textPitchAt)
{
    // A negative count is treated as an empty bank, which fits any height from zero up.
    const int n = std::max(0, rows);
    std::vector<double> lineHeights{1.1};
    // The tighter line is offered only when the caller reports values without descenders, as those
    // need no room below the baseline.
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
            // With no limit the first candidate is returned, so a natural height has bands and the
            // 1.1 line. InstrumentBank::sizeHint relies on this.
            if (unbounded(maxHeight)) {
                chosen.padding = kMaxPadding;
                chosen.fits = true;
                return chosen;
            }
            if (n * chosen.pitch <= maxHeight) {
                // Half of the spare height goes above the rows and half below, up to the cap;
                // anything beyond that stays empty under the column.
                chosen.padding = std::clamp((maxHeight - n * chosen.pitch) / 2, 0.0, kMaxPadding);
                chosen.fits = true;
                return chosen;
            }
        }
    }
    // Nothing fitted. The pitch, line height and bandsShown still hold the last candidate, the
    // tightest one without bands, and the caller scrolls rows of that pitch.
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

// The lines that decide a row's height. The pitch search and layoutBank both use this list, so a
// row never turns out taller than the pitch it was measured for.
std::vector<Line> rowLines(const BankRows &rows, std::size_t i, double lineHeight)
{
    const Paint &p = rows.paints[i];
    // The label line counts even when the label is empty, so rows agree.
    std::vector<Line> lines{p.measureLine(p.reading().label, p.label())};
    // A mapped reading shows its state word in place of value and unit, so the line height has no
    // effect on its row.
    if (rows.words[i]) {
        lines.push_back(rows.words[i]->line);
    } else {
        lines.push_back(p.measureLine(p.valueText(), bankValueStyle(p, lineHeight)));
        lines.push_back(p.measureLine(p.unitText(), p.unit()));
    }
    // Counted even if rowOf later drops the word for lack of width, so the pitch does not depend
    // on which words fit.
    if (p.indicator().word)
        lines.push_back(p.measureLine(*p.indicator().word, p.word()));
    return lines;
}

} // namespace

// Prepares what does not depend on the line height once, since the pitch search may measure the
// rows up to four times. Paints and words share the reading's index; the word is empty for a
// reading that is not mapped.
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
            // Example: width 200, glyph 18, label floor 40. A word of 60 leaves 114, so the label
            // keeps its floor and the word may use 200 - 18 - 48 = 134. A word of 140 leaves 34,
            // so nothing is reserved for the label and the word may use 182.
            const bool labelShown = !r.label.isEmpty() && floor <= width - 8 - glyph - natural;
            word = p.fitMappedWord(width - glyph - (labelShown ? floor + 8 : 0));
        }
        rows.paints.push_back(std::move(p));
        rows.words.push_back(std::move(word));
    }
    return rows;
}

// The tallest row sets the pitch for the whole bank; without rows it is 0.
double textPitchAt(const BankRows &rows, double lineHeight)
{
    double pitch = 0;
    for (std::size_t i = 0; i < rows.paints.size(); ++i)
        pitch = std::max(pitch, rowHeight(rowLines(rows, i, lineHeight)));
    return pitch;
}

// One value with a descender keeps the whole bank at the 1.1 line, because the line height is
// shared.
bool bankFiguresOnly(const BankRows &rows)
{
    return std::all_of(rows.paints.begin(), rows.paints.end(),
                       [](const Paint &p) { return hasNoDescender(p.valueText()); });
}

// Decides what a row can show in width w. The indicator's word goes first, then the label; the
// glyph and the value stay. Example: w 200, floor 50, value part 100, indicator 40 with its word
// and 14 without, gap 6. With the word the label would get 200 - 8 - 146 = 46, too little, so the
// word goes and the label gets 200 - 8 - 120 = 72. Once the label is dropped as well, the word is
// not tried again.
BankRow rowOf(const BankRows &rows, std::size_t index, double lineHeight, double w)
{
    const Paint &p = rows.paints[index];
    BankRow row{.paint = p, .valueStyle = bankValueStyle(p, lineHeight), .mappedFit = rows.words[index]};
    const double floor = p.labelFloor();
    const double withWord = p.indicatorWidth(true);
    const double glyphOnly = p.indicatorWidth(false);
    // The gap after the indicator. The 4 for a mapped word matches the gap bankRowsOf reserved
    // when it fitted that word.
    const double g = row.mappedFit ? 4 : 6;
    // Width of the part at the row's end: the mapped word, no wider than the room it was fitted
    // to, or the value, a gap of 4 and the unit slot.
    const double e = row.mappedFit ? std::min(row.mappedFit->line.width, row.mappedFit->maxWidth)
                                   : p.measureLine(p.valueText(), row.valueStyle).width + 4 + p.unitSlot();
    // A row without an indicator takes no gap either.
    const auto lead = [g](double indicator) { return indicator > 0 ? indicator + g : 0; };
    const bool hasWord = p.indicator().word.has_value();
    if (!p.reading().label.isEmpty()) {
        row.wordShown = hasWord && w - 8 - (lead(withWord) + e) >= floor;
        const double indicator = row.wordShown ? withWord : glyphOnly;
        const double labelWidth = w - 8 - (lead(indicator) + e);
        row.labelShown = labelWidth >= floor;
        row.labelWidth = row.labelShown ? labelWidth : 0;
    } else {
        // With no label to protect, the word just has to fit beside the value.
        row.wordShown = hasWord && lead(withWord) + e <= w;
    }
    row.fits = lead(row.wordShown ? withWord : glyphOnly) + e <= w;
    return row;
}

namespace {

// Moves a row that was laid out from y = 0 down to its place in the bank. The items are copied, so
// the row's own layout stays as it was; x is not changed.
void appendShifted(TileLayout &to, const TileLayout &row, double dy)
{
    for (TileText t : row.texts) {
        t.origin.ry() += dy;
        to.texts.push_back(std::move(t));
    }
    for (TileGlyph g : row.glyphs) {
        g.rect.translate(0, dy);
        to.glyphs.push_back(g);
    }
    for (TileTip tip : row.tips) {
        tip.rect.translate(0, dy);
        to.tips.push_back(std::move(tip));
    }
}

} // namespace

// The pitch is settled for all rows before any row is placed, because bands and line height are
// shared. In the result x = 0 is the left edge of the rows, not of the widget; the body adds its
// side inset when it paints and when it looks up tooltips.
BankLayout layoutBank(ThemePtr theme, const Measure &measure, const std::vector<InstrumentReading> &readings,
                      double width, double maxHeight)
{
    BankLayout out;
    // An infinite or NaN width becomes 0. The rows still get their places, and the body skips
    // bands without width.
    const double w = std::isfinite(width) ? std::max(0.0, width) : 0;
    const BankRows rows = bankRowsOf(theme, measure, readings, w);
    const int n = int(readings.size());
    out.pitch = instrumentBankPitchFor(n, maxHeight, bankFiguresOnly(rows),
                                       [&](double lineHeight) { return textPitchAt(rows, lineHeight); });
    const InstrumentBankPitch &pitch = out.pitch;
    const double band = pitch.bandsShown ? kBandHeight : 0;
    // The part of the pitch above the band. With a pitch of 22 and a band of 4 it is 18.
    const double textBox = std::max(0.0, pitch.pitch - band);
    out.content.rung = InstrumentRung::ledger;
    for (int i = 0; i < n; ++i) {
        const BankRow row = rowOf(rows, std::size_t(i), pitch.lineHeight, w);
        const double own = rowHeight(rowLines(rows, std::size_t(i), pitch.lineHeight));
        const double top = pitch.padding + i * pitch.pitch;
        // Each row's content sits on the bottom of its text box, so baselines
        // of rows with shorter text still line up on the shared pitch.
        const Fit fit{.rung = InstrumentRung::ledgerBare,
                      .paint = row.paint,
                      .slot = IndicatorSlot::beforeValue,
                      .valueStyle = row.mappedFit ? std::nullopt : std::optional<TextInk>(row.valueStyle),
                      .mappedFit = row.mappedFit,
                      .inlineLabel = true,
                      .labelAllowed = true,
                      .labelShown = row.labelShown,
                      .labelWidth = row.labelWidth,
                      .wordShown = row.wordShown,
                      .fits = row.fits,
                      .valueRowHeight = own,
                      .contentWidth = w};
        // A row 15 high in a text box of 18 moves down by 3 more, so its bottom edge meets the
        // band.
        appendShifted(out.content, layoutTile(fit, QSizeF(w, own), 0), top + std::max(0.0, textBox - own));
        if (pitch.bandsShown)
            out.bands.emplace_back(0, top + textBox, w, kBandHeight);
        // The fill covers the text box and leaves the band uncovered. It starts at a negative x on
        // purpose, to reach into the side inset.
        if (const auto &mapped = row.paint.mappedPaint(); mapped && mapped->fill.alpha() > 0)
            out.fills.push_back(
                {QRectF(-kFillBleed, top, w + 2 * kFillBleed, textBox), mapped->fill, mapped->border});
    }
    // When the rows fit a finite height, the bank reports that whole height. Otherwise it reports
    // the column itself, which gives the natural height for an unlimited bank and the scroll
    // length for one that is too tall.
    const double column = n * pitch.pitch + 2 * pitch.padding;
    out.height = pitch.fits && std::isfinite(maxHeight) ? std::max(maxHeight, column) : column;
    return out;
}

} // namespace vo::instrument_tile

namespace vo {

namespace {

// Throws unless the theme and the five parts tested here are present, so callers can dereference
// those parts without a test of their own.
ThemePtr bankTheme(const QWidget *w)
{
    if (auto theme = themeOf(w);
        theme && theme->colors && theme->typography && theme->spacing && theme->effects && theme->elevation)
        return theme;
    throw ThemeMissingError("VorantisTheme");
}

// Stale and mapped readings do not count. The flash and the keyline tint both use this test, so
// they agree on when the bank is in alarm.
bool anyUnmappedAlarm(const std::vector<InstrumentReading> &readings)
{
    return std::any_of(readings.begin(), readings.end(), [](const InstrumentReading &r) {
        return !r.mapped && r.family == InstrumentFamily::alarm && !r.stale;
    });
}

// The column of rows when they do not fit: it scrolls and clamps at the ends.
class BankScroll : public QScrollArea {
public:
    explicit BankScroll(QWidget *parent = nullptr) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("solvane-instrument-bank-scroll"));
        setFrameShape(QFrame::NoFrame);
        // The body follows the viewport until its minimum height is larger. setBank sets that
        // minimum for rows that do not fit, and this is what creates the scroll range.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The affordance shows its own bar, without a gutter.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The body

InstrumentBankLayout::InstrumentBankLayout(QWidget *parent)
    : ThemedWidget(parent), m_layout(std::make_unique<instrument_tile::BankLayout>())
{
    setObjectName(QStringLiteral("solvane-instrument-bank-body"));
    // Without tracking, move events arrive only while a button is held, and the tooltip would not
    // follow a hovering pointer.
    setMouseTracking(true);
    setAutoFillBackground(false);
}

InstrumentBankLayout::~InstrumentBankLayout() = default;

// The layout must come from the same readings in the same order, because band i is painted into
// box i. Bands are kept by index between calls, so a pointer can glide from its previous value; a
// shorter list destroys the surplus ones.
void InstrumentBankLayout::setBank(const std::vector<InstrumentReading> &readings,
                                   instrument_tile::BankLayout layout)
{
    *m_layout = std::move(layout);
    m_bands.resize(readings.size());
    m_alarmTint = anyUnmappedAlarm(readings);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (!m_bands[i])
            m_bands[i] = std::make_unique<InstrumentBand>([this] { update(); });
        m_bands[i]->setReading(readings[i]);
    }
    // Rounded up so that the last row is not cut. Going back to 0 when the rows fit removes the
    // scroll range.
    setMinimumHeight(m_layout->pitch.fits ? 0 : int(std::ceil(m_layout->height)));
    update();
}

// Takes a point in widget coordinates and subtracts the same inset that paintEvent adds.
QString InstrumentBankLayout::toolTipAt(const QPointF &point) const
{
    return m_layout->content.toolTipAt(point - QPointF(spacing().sm, 0));
}

void InstrumentBankLayout::mouseMoveEvent(QMouseEvent *event)
{
    setToolTip(plainToolTip(toolTipAt(event->position())));
    ThemedWidget::mouseMoveEvent(event);
}

// Paints fills, then bands, then text, so a mapped row's fill never covers its own word.
void InstrumentBankLayout::paintEvent(QPaintEvent *)
{
    using namespace instrument_tile;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(spacing().sm, 0);
    const double radius = elevation().radiusChip;
    for (const BankFill &f : m_layout->fills) {
        const double bw = f.border ? f.border->width : 0;
        p.setPen(f.border ? QPen(f.border->color, bw) : QPen(Qt::NoPen));
        p.setBrush(f.fill);
        // Drawn inset by half the border width, because the pen is centred on the outline; the
        // stroke then stays inside the rectangle.
        p.drawRoundedRect(f.rect.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), radius, radius);
    }
    const InstrumentBandGeometry geometry; // 4 px, no caret
    // The keyline is the gap beside the pointer, so it has to match what lies behind the band: the
    // card surface, with the alarm fill laid over it while an unmapped alarm is on. Without such a
    // fill the surface colour stays.
    const QColor keyline =
        m_alarmTint
            ? compositeOver(effects().alarmEmphasis.fill.value_or(QColor(Qt::transparent)), colors().surface)
            : colors().surface;
    // When the layout has dropped the bands, its list is empty and nothing is painted here, while
    // m_bands still holds the readings.
    for (std::size_t i = 0; i < m_layout->bands.size() && i < m_bands.size(); ++i) {
        const QRectF &box = m_layout->bands[i];
        if (box.width() <= 0)
            continue;
        m_bands[i]->setGeometry(geometry);
        m_bands[i]->setKeylineColor(keyline);
        m_bands[i]->paint(p, box.topLeft(), box.width(), this);
    }
    paintTileText(p, m_layout->content, measureContextOf(this).textScale, hasFlatEffects(effects()));
}

// ---------------------------------------------------------------------------
// The bank

InstrumentBank::InstrumentBank(std::vector<InstrumentReading> readings, QString title, QWidget *parent)
    : ThemedWidget(parent), m_readings(std::move(readings)), m_title(std::move(title)),
      m_scroll(new BankScroll), m_affordance(new SolvaneScrollAffordance(m_scroll, Qt::Vertical, this)),
      m_body(new InstrumentBankLayout)
{
    setObjectName(QStringLiteral("solvane-instrument-bank"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The scroll area takes ownership of the body and turns on its background fill, so the fill
    // must be switched off after this call.
    m_scroll->setWidget(m_body);
    // The scroll area fills what it holds; the rows sit on the card itself.
    m_body->setAutoFillBackground(false);
    m_affordance->setScrollbarGutter(false);
    setAccessibleRole(this, QAccessible::Grouping);
    // One sentence for the whole bank; the rows inside say nothing of their own.
    hideFromAccessibility(m_affordance);
    setReadings(m_readings);
}

InstrumentBank::~InstrumentBank() = default;

// The accessible name is the title followed by one sentence for each reading. Empty parts are
// removed, so a bank without a title does not start with a separator. The size hint depends on the
// readings as well, hence updateGeometry.
void InstrumentBank::setReadings(std::vector<InstrumentReading> readings)
{
    m_readings = std::move(readings);
    QStringList parts{m_title};
    for (const InstrumentReading &r : m_readings)
        parts << instrumentSemanticsOf(r);
    parts.removeAll(QString());
    setAccessibleName(parts.join(QStringLiteral("; ")));
    relayout();
    updateGeometry();
}

InstrumentBankPitch InstrumentBank::pitch() const
{
    return m_body->bank().pitch;
}

// Lays the rows out for the present size, less the inset on both sides, and passes the result to
// the body. Anything that changes the readings, the size or the text measures has to end up here,
// or the body keeps painting the old layout.
void InstrumentBank::relayout()
{
    const double w = std::max(0.0, width() - 2 * spacing().sm);
    const double h = std::max(0, height());
    auto layout =
        instrument_tile::layoutBank(bankTheme(this), instrument_tile::measureFor(this), m_readings, w, h);
    // Copied out first, because the layout is moved into the body below.
    const bool fits = layout.pitch.fits;
    m_affordance->setShowScrollbar(!fits);
    m_affordance->setGeometry(0, 0, width(), int(h));
    m_body->setBank(m_readings, std::move(layout));
    // Rows that fit again start at the top, not at an offset left from scrolling.
    if (fits)
        m_scroll->verticalScrollBar()->setValue(0);
}

// The natural height at the current width, or at 240 before the widget has one. The unlimited
// height makes layoutBank keep the bands and the full line height, whatever the bank shows at its
// present size.
QSize InstrumentBank::sizeHint() const
{
    const double w = width() > 0 ? width() : 240;
    const auto layout =
        instrument_tile::layoutBank(bankTheme(this), instrument_tile::measureFor(this), m_readings,
                                    w - 2 * spacing().sm, std::numeric_limits<double>::infinity());
    return QSize(int(std::ceil(w)), int(std::ceil(layout.height)));
}

void InstrumentBank::resizeEvent(QResizeEvent *)
{
    relayout();
}

// Theme and text scale change the measured text, so new positions are needed, not just a repaint.
void InstrumentBank::appearanceChanged()
{
    relayout();
    ThemedWidget::appearanceChanged();
}

// ---------------------------------------------------------------------------
// The panel

InstrumentBankPanel::InstrumentBankPanel(std::vector<InstrumentReading> readings, QString title,
                                         InstrumentDensity density, bool isStale,
                                         std::optional<QDateTime> staleTimestamp, QWidget *parent)
    : ThemedWidget(parent), m_readings(std::move(readings)), m_title(std::move(title)), m_density(density),
      m_isStale(isStale), m_staleTimestamp(staleTimestamp), m_bank(new InstrumentBank(m_readings, m_title)),
      m_chrome(new PanelChrome({}, m_bank)),
      m_flash(new IgniteFlash(m_chrome, anyUnmappedAlarm(m_readings), 8, this))
{
    setObjectName(QStringLiteral("solvane-instrument-bank-panel"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    sync();
}

// Updates the bank before sync(), which resolves chrome and flash from the same stored readings.
void InstrumentBankPanel::setReadings(std::vector<InstrumentReading> readings, bool isStale,
                                      std::optional<QDateTime> staleTimestamp)
{
    m_readings = std::move(readings);
    m_isStale = isStale;
    m_staleTimestamp = staleTimestamp;
    m_bank->setReadings(m_readings);
    sync();
}

// Passes the panel's state on to the chrome and the flash. The constructor depends on it as well,
// since it creates the chrome with empty options.
void InstrumentBankPanel::sync()
{
    const auto chrome = InstrumentChromeSpec::resolveBank(*bankTheme(this), m_density, m_readings);
    PanelChromeOptions o;
    o.title = m_title;
    o.hasLinks = false;
    o.isStale = m_isStale;
    o.staleTimestamp = m_staleTimestamp;
    o.showTitle = chrome.showTitle;
    o.emphasis = chrome.emphasis;
    // The bank's accessible name already begins with the title, so the chrome must not announce it
    // a second time.
    o.suppressTitleSemantics = true;
    m_chrome->setOptions(std::move(o));
    m_flash->setBorderRadius(elevation().radiusPanel);
    // A mapped state in alarm does not flash the bank.
    m_flash->setActive(anyUnmappedAlarm(m_readings));
}

// Works out a panel height from a row count alone, without building a bank. It assumes bands, the
// 1.1 line and a row with an indicator word, so a bank with plainer rows may need less. Example:
// caption 28, 5 rows with text of 18: 28 + 5 * 22 + 4 + 1 = 143.
double InstrumentBankPanel::naturalHeight(const QWidget *context, InstrumentDensity density, bool hasLinks,
                                          int rows, const QString &title, double width)
{
    using namespace instrument_tile;
    const auto theme = bankTheme(context);
    // An empty reading is enough here, because the sample only supplies the label and word styles
    // and the measuring.
    const Paint sample(theme, measureFor(context), InstrumentReading{}, InstrumentForm::ledger);
    const TextInk figure{theme->typography->figureBody, QColor(), 1.1};
    TextInk unitInk = sample.label();
    unitInk.style.weight = 400;
    const double rowText = rowHeight({sample.measureLine(QStringLiteral("0"), figure),
                                      sample.measureLine(QStringLiteral("Ag"), sample.label()),
                                      sample.measureLine(QStringLiteral("Ag"), unitInk),
                                      sample.measureLine(QStringLiteral("HI"), sample.word())});
    double caption = 0;
    // Other densities and an empty title add no caption height.
    if (density == InstrumentDensity::comfortable && !title.isEmpty()) {
        const auto &spacing = *theme->spacing;
        const double room =
            std::max(0.0, width - 2 * spacing.md - (hasLinks ? 4 + spacing.titleBarHeight / 2 : 0));
        PaintedText text = PaintedText::forWidget(context, theme->typography->titleSmall, title, 2);
        text.layout(room);
        // A short title still takes the full title bar; a taller one adds its own height instead.
        caption = std::max(text.height(), spacing.titleBarHeight);
    }
    const double n = std::max(0, rows);
    return caption + n * (rowText + kBandHeight) + 2 * kMaxPadding + 1;
}

QSize InstrumentBankPanel::sizeHint() const
{
    return m_flash->sizeHint();
}

void InstrumentBankPanel::resizeEvent(QResizeEvent *)
{
    // The panel has no layout manager, so the flash, which holds the chrome and the bank, has to
    // be sized by hand.
    m_flash->setGeometry(rect());
}

void InstrumentBankPanel::appearanceChanged()
{
    sync();
    ThemedWidget::appearanceChanged();
}

} // namespace vo

#include "moc_instrument_bank.cpp"

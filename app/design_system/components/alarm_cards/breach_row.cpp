/*
 * Draws one row for a threshold breach and keeps its spoken sentence, tap action and child widgets
 * in step with the content. setContent passes new content to sync, which drops the cached layouts,
 * renews label, colours and trend data, and then calls placeParts. Measuring, placing and painting
 * all read the same Layout from layoutFor, so the height asked for, the part rectangles and the
 * painted pieces agree. Texts and icons are painted by the row itself, while the dashed edge, the
 * chip and the sparkline are child widgets laid over slots the layout leaves empty.
 */
#include "app/design_system/components/alarm_cards/breach_row.h"

#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/components/alarm_cards/breach_sparkline.h"
#include "app/design_system/components/alarm_cards/card_blocks.h"
#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vo {

namespace {

const QString kPrefix = QStringLiteral("solvane-breach-row");
// Builds the key shared by layout blocks, child object names and partRect lookups: "chip" gives
// "solvane-breach-row-chip". placeParts matches on these strings, so a block and its lookup must
// use the same short name.
QString breachPartKey(const char *name)
{
    return kPrefix + u'-' + QLatin1String(name);
}

constexpr double kDashLength = 4;
constexpr double kDashStep = 7;
// The same threshold is written as 480 in isWide() in the header; change both together.
constexpr double kWideFrom = 480;
constexpr double kSparkBox = 96;

} // namespace

// ---------------------------------------------------------------- dashed bar

std::vector<QRectF> DashedEdgeBarPainter::dashes(const QSizeF &size)
{
    std::vector<QRectF> out;
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes. An infinite
    // height has to be stopped here too, since the loop below would never reach its end.
    if (!(size.width() > 0) || !(size.height() > 0) || !std::isfinite(size.height()))
        return out;
    // A height of 16 gives dashes at 0, 7 and 14, the last one cut from 4 to 2.
    for (double y = 0; y < size.height(); y += kDashStep)
        out.emplace_back(0, y, size.width(), std::min(kDashLength, size.height() - y));
    return out;
}

void DashedEdgeBarPainter::paint(QPainter &p, const QSizeF &size) const
{
    for (const QRectF &r : dashes(size))
        p.fillRect(r, color);
}

DashedEdgeBar::DashedEdgeBar(const QColor &color, double width, QWidget *parent)
    : ThemedWidget(parent), m_painter{color}, m_width(width)
{
    setObjectName(breachPartKey("edge"));
    // Presses on the edge fall through to the row beneath, so the bar does not cut a dead strip
    // out of the tap area.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(this);
}

void DashedEdgeBar::setColor(const QColor &color)
{
    const DashedEdgeBarPainter next{color};
    // Compared before m_painter is replaced; afterwards both sides would hold the new colour and
    // no change would be seen.
    const bool repaint = next.shouldRepaint(m_painter);
    m_painter = next;
    if (repaint)
        update();
}

void DashedEdgeBar::setBarWidth(double width)
{
    m_width = width;
    updateGeometry();
}

QSize DashedEdgeBar::sizeHint() const
{
    // Only the width is a real wish. The height is 0 because the row stretches the bar to its own
    // height in placeParts.
    return {int(std::ceil(m_width)), 0};
}

void DashedEdgeBar::paintEvent(QPaintEvent *)
{
    // Counts paint events, not update() calls; Qt may merge several updates into one paint.
    ++m_paints;
    QPainter p(this);
    m_painter.paint(p, QSizeF(size()));
}

// ---------------------------------------------------------------- chip

NoRuleChip::NoRuleChip(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-no-rule-chip"));
    setAccessibleName(QStringLiteral("NO ALERT RULE"));
}

QSize NoRuleChip::sizeHint() const
{
    const auto &s = spacing();
    const double scale = TextScale::of(this);
    // The extra width and height are the room around the text; paintEvent centres the text in the
    // whole rectangle, so each side gets half of it.
    const double w = textWidth(typography().pill, QStringLiteral("NO ALERT RULE"), scale) + 3 * s.xs;
    const double h = textHeight(typography().pill, scale) + s.xs;
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void NoRuleChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the box is drawn in by half the line width to keep the
    // outline inside the widget.
    const double bw = elevation().hairlineWidth;
    paintRoundedBox(p, QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), elevation().radiusChip,
                    QColor(), colors().inactive, bw);
    paintTextLine(p, QRectF(rect()), typography().pill, QStringLiteral("NO ALERT RULE"),
                  colors().textSecondary, Qt::AlignCenter, TextScale::of(this));
}

// ---------------------------------------------------------------- row

QString breachRowSentence(const BreachRowContent &c)
{
    QString s = c.title + QStringLiteral(", ") +
                (c.warning ? QStringLiteral("warning") : QStringLiteral("critical")) +
                QStringLiteral(" threshold breach, ");
    // Without a limit text there is nothing to compare with, so the bare value is spoken and the
    // direction is left out.
    s += c.limitText ? BreachDirectionWords::sentence(c.direction, c.valueText, *c.limitText) : c.valueText;
    if (c.staleText)
        s += QStringLiteral(", ") + *c.staleText;
    return s + QStringLiteral(", no alert rule");
}

// The measured result for one width. Once stored it is shared as const, and its blocks carry texts
// and colours, so a change of content or theme needs a new Layout rather than an edit.
struct BreachRow::Layout {
    double width = 0;
    CardBlock content; // at (bar + inset, inset)
    double contentLeft = 0;
    double height = 0;
    bool titleCut = false;
};

// A trend needs two points to form a line and a limit to be judged against. Only the count is
// checked here; whether the values are finite is left to the sparkline's painter.
bool BreachRow::hasSparkline() const
{
    return m_content.series.size() >= 2 && m_content.limit.has_value();
}

std::shared_ptr<const BreachRow::Layout> BreachRow::layoutFor(double width) const
{
    // Exact comparison of doubles works because the callers pass whole pixel widths. Slots are
    // null until filled, and again after sync, hence the check on kept.
    for (const auto &kept : m_layouts)
        if (kept && kept->width == width)
            return kept;
    const auto &c = colors();
    const auto &t = typography();
    const auto &s = spacing();
    const auto &e = elevation();
    const double scale = TextScale::of(this);
    const bool warning = m_content.warning;
    const QColor accent = warning ? c.warningText : c.alarmText;
    auto layout = std::make_shared<Layout>();
    layout->width = width;
    layout->contentLeft = e.emphasisBorderWidth + s.cardPadding;
    // Clamped at 0, since a row narrower than its paddings would otherwise hand negative widths to
    // the text layout.
    const double inner = std::max(0.0, width - layout->contentLeft - s.cardPadding);
    const bool wide = width >= kWideFrom;
    const bool spark = hasSparkline();

    const double glyph = 5 * s.xs;
    // The glyph and its 12 px gap (the row adds 8 of them).
    CardBlock glyphBox = gapBlock(glyph + s.md - s.sm, glyph + s.xs / 2);
    const SafetySeverity severity = warning ? SafetySeverity::warning : SafetySeverity::critical;
    const QColor glyphColor = safetyGlyphColor(severity, c);
    // The paint callbacks capture by value because they are stored in the cached layout and run
    // long after this function has returned.
    glyphBox.add(
        paintBlock(QSizeF(glyph, glyph),
                   [=](QPainter &p, const QRectF &r) { paintSafetyGlyph(p, r, severity, true, glyphColor); })
            .keyed(breachPartKey("glyph")),
        QPointF(0, s.xs / 2));

    const double icon = 4 * s.xs;
    std::vector<CardBlock> trailing;
    // Only reserves the place; the chart is a child widget that placeParts moves here. The height
    // of 2 * icon is 8 * xs, the same as the sparkline's own height.
    if (wide && spark)
        trailing.push_back(gapBlock(kSparkBox, 2 * icon).keyed(breachPartKey("sparkline")));
    const QColor tertiary = c.textTertiary;
    trailing.push_back(paintBlock(QSizeF(icon, icon), [=](QPainter &p, const QRectF &r) {
                           icons::paintIcon(p, r, icons::bellOff, icon, tertiary);
                       }).keyed(breachPartKey("no-alert-glyph")));
    trailing.push_back(paintBlock(QSizeF(icon, icon), [=](QPainter &p, const QRectF &r) {
                           icons::paintIcon(p, r, icons::chevronRight, icon, tertiary);
                       }).keyed(breachPartKey("chevron")));
    CardBlock trail = rowOf(trailing, s.sm, CrossAlign::center);

    // What remains after the glyph, its gap of md, the gap of sm before the trailing group, and
    // that group. glyphBox already holds md - sm and rowOf adds the other sm, so md is subtracted
    // in full here.
    const double textWidth = std::max(0.0, inner - glyph - s.md - s.sm - trail.size.width());
    auto title = std::make_shared<StyledText>(
        std::vector<StyledRun>{{m_content.title, t.title, c.textPrimary}}, scale, 2);
    title->layout(textWidth);
    // Remembered so that placeParts can offer the full title as a tooltip when two lines were not
    // enough.
    layout->titleCut = title->didExceedMaxLines();
    // A stale value loses the severity colour, so an old reading does not look like a current
    // alarm.
    std::vector<StyledRun> valueRuns{{m_content.valueText, t.bodyFigure, m_content.staleText ? c.inactive : accent}};
    if (m_content.limitText) {
        QString words;
        // At the limit the value and the limit coincide, so words replace the figure. Otherwise an
        // arrow leads the limit, as in "12.4 bar ▲ 10 bar".
        if (m_content.direction == BreachDirection::at)
            words = QStringLiteral(" \u00B7 at limit");
        else
            words = QStringLiteral(" ") +
                    (m_content.direction == BreachDirection::above ? QStringLiteral("\u25B2")
                                                                   : QStringLiteral("\u25BC")) +
                    u' ' + *m_content.limitText;
        valueRuns.push_back({words, t.bodySmall, c.textSecondary});
    }
    if (m_content.staleText)
        valueRuns.push_back({QStringLiteral(" \u00B7 ") + *m_content.staleText, t.bodySmall, c.textSecondary});
    CardBlock chip =
        gapBlock(m_chip->sizeHint().width(), m_chip->sizeHint().height()).keyed(breachPartKey("chip"));
    CardBlock column =
        columnOf({{0, textBlock(title).keyed(breachPartKey("title"))},
                  {s.xs / 2, textBlock(valueRuns, scale, 1, textWidth).keyed(breachPartKey("value"))},
                  {s.xs, chip}},
                 textWidth);
    CardBlock top = rowOf({glyphBox, column, trail}, s.sm, CrossAlign::start);
    if (!wide && spark) {
        // Equals the left edge of the text column, so in a narrow row the chart starts under the
        // title rather than under the glyph.
        const double indent = glyph + s.md;
        CardBlock below = gapBlock(std::max(0.0, inner - indent), 8 * s.xs).keyed(breachPartKey("sparkline"));
        CardBlock indented = gapBlock(inner, below.size.height());
        indented.add(below, QPointF(indent, 0));
        layout->content = columnOf({{0, top}, {s.xs, indented}}, inner);
    } else {
        layout->content = top;
    }
    layout->height = std::max(s.minTapTarget, layout->content.size.height() + 2 * s.cardPadding);
    // The newer layout moves to the second slot and the older one is dropped. With a single slot,
    // alternating between two widths would measure the texts afresh each time.
    m_layouts[1] = std::move(m_layouts[0]);
    m_layouts[0] = layout;
    return layout;
}

BreachRow::BreachRow(Content content, QWidget *parent)
    : SolvaneControl(parent), m_content(std::move(content)), m_bar(new DashedEdgeBar(QColor(), 3, this)),
      m_chip(new NoRuleChip(this)), m_sparkline(new BreachSparkline({}, this))
{
    setObjectName(kPrefix);
    useHeightForWidth(this);
    setRingRadius(3 * voSpacing(this).xs);
    // The row's own sentence already ends with "no alert rule" and tells the breach, so these
    // children would only repeat it to a screen reader.
    hideFromAccessibility(m_chip);
    hideFromAccessibility(m_sparkline);
    m_sparkline->setObjectName(breachPartKey("sparkline-chart"));
    sync();
}

BreachRow::~BreachRow() = default;

namespace {

// Everything the row shows, its tap aside.
bool sameShown(const BreachRowContent &a, const BreachRowContent &b)
{
    return a.title == b.title && a.valueText == b.valueText && a.limitText == b.limitText &&
           a.direction == b.direction && a.warning == b.warning && a.series == b.series &&
           a.limit == b.limit && a.breachIndex == b.breachIndex && a.staleText == b.staleText;
}

} // namespace

void BreachRow::setContent(Content content)
{
    if (sameShown(content, m_content)) {
        // A list gives its rows their content again at every change of any
        // of them: only the tap is new.
        m_content.onTap = std::move(content.onTap);
        // The role follows the tap: a row that gains or loses its action must switch between
        // button and plain text even though nothing visible changed.
        setAccessibleRole(this, m_content.onTap ? QAccessible::Button : QAccessible::StaticText);
        setOnActivate(m_content.onTap);
        return;
    }
    m_content = std::move(content);
    sync();
}

void BreachRow::sync()
{
    // Must come first: the cached layouts hold the old texts and colours, and placeParts below
    // would place parts by them.
    m_layouts = {};
    const QString label = breachRowSentence(m_content);
    if (label != m_label) {
        // The label is empty only before the first sync, so building a row is silent and later
        // changes of the sentence are announced.
        const bool announce = !m_label.isEmpty();
        m_label = label;
        setAccessibleName(label);
        if (announce) {
            announceSpokenLabel(this);
            emit semanticLabelChanged(label);
        }
    }
    setAccessibleRole(this, m_content.onTap ? QAccessible::Button : QAccessible::StaticText);
    setOnActivate(m_content.onTap);
    const auto &c = colors();
    m_bar->setColor(m_content.warning ? c.warning : c.alarm);
    m_bar->setBarWidth(elevation().emphasisBorderWidth);
    if (hasSparkline()) {
        BreachSparklineProps props;
        props.values = m_content.series;
        props.limit = *m_content.limit;
        props.color = m_content.warning ? c.warningText : c.alarmText;
        // An index outside the series is not passed on. With 5 values, 0 to 4 are accepted.
        if (m_content.breachIndex && *m_content.breachIndex >= 0 &&
            *m_content.breachIndex < int(m_content.series.size()))
            props.breachIndex = m_content.breachIndex;
        props.height = 8 * spacing().xs;
        m_sparkline->setProps(props);
    }
    m_sparkline->setVisible(hasSparkline());
    updateGeometry();
    placeParts();
    // The dashed edge is its own painting: it repaints for a new colour (or size), not for new texts.
    update(QRegion(rect()).subtracted(m_bar->geometry()));
}

// Gives the part's rectangle in row coordinates. The key is the full one, such as
// "solvane-breach-row-title"; a part the current layout lacks, such as the sparkline of a row
// without a trend, gives nullopt.
std::optional<QRectF> BreachRow::partRect(const QString &key) const
{
    const auto layout = layoutFor(width());
    const auto r = layout->content.rectOf(key);
    if (!r)
        return std::nullopt;
    return r->translated(layout->contentLeft, spacing().cardPadding);
}

void BreachRow::placeParts()
{
    // The keyed parts are rebuilt on each call, so a KeyedPart pointer must not be kept across a
    // resize or a content change.
    for (KeyedPart *part : m_parts)
        delete part;
    m_parts.clear();
    const auto layout = layoutFor(width());
    setToolTip(layout->titleCut ? plainToolTip(m_content.title) : QString());
    const QRect bar = QRectF(0, 0, elevation().emphasisBorderWidth, height()).toAlignedRect();
    // The bar follows the row's rounded corners; it is touched only when the row's size changes.
    if (m_bar->geometry() != bar) {
        m_bar->setGeometry(bar);
        const double radius = 3 * spacing().xs;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        // The bar sits at the row's origin, so the row's outline serves as its mask without being
        // shifted.
        m_bar->setMask(QRegion(shape.toFillPolygon().toPolygon()).intersected(bar));
    }
    const QPointF origin(layout->contentLeft, spacing().cardPadding);
    for (const CardPiece &piece : layout->content.pieces) {
        if (piece.key.isEmpty())
            continue;
        const QRectF r = piece.rect.translated(origin);
        if (piece.key == breachPartKey("chip"))
            m_chip->setGeometry(r.toAlignedRect());
        else if (piece.key == breachPartKey("sparkline"))
            m_sparkline->setGeometry(
                QRectF(r.left(), r.center().y() - 4 * spacing().xs, r.width(), 8 * spacing().xs)
                    .toAlignedRect());
        else {
            auto *part = new KeyedPart(piece.key, this);
            part->place(r);
            part->show();
            m_parts.push_back(part);
        }
    }
}

QSize BreachRow::sizeHint() const
{
    // Before the row has a useful width it is measured at 360; a wider row is measured at the
    // width it has.
    const int w = std::max(width(), 360);
    return {w, heightForWidth(w)};
}

int BreachRow::heightForWidth(int width) const
{
    return int(std::ceil(layoutFor(width)->height));
}

void BreachRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const double radius = 3 * spacing().xs;
    const double bw = elevation().borderWidth;
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, m_content.warning ? c.surface : c.alarmTint);
    // Pressed wins over hovered: 0.08 while pressed, 0.04 for hover alone.
    if (isHovered() || isPressed())
        p.fillPath(shape, withAlpha(c.textPrimary, isPressed() ? 0.08 : 0.04));
    const auto layout = layoutFor(width());
    p.save();
    // Keeps the content inside the rounded corners. The clip is lifted before the border so that
    // the outline is not trimmed by it.
    p.setClipPath(shape);
    layout->content.paint(p, QPointF(layout->contentLeft, spacing().cardPadding));
    p.restore();
    paintRoundedBox(p, box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), radius - bw / 2, QColor(), c.hairline,
                    bw);
}

void BreachRow::resizeEvent(QResizeEvent *)
{
    // Text wrapping, the wide or narrow arrangement and the bar's height all depend on the size,
    // so every part is placed again.
    placeParts();
}

void BreachRow::appearanceChanged()
{
    // Colours, spacing and text scale are baked into the cached layouts and copied into the
    // children, so a full sync is needed, not just a repaint.
    sync();
    SolvaneControl::appearanceChanged();
}

} // namespace vo

#include "moc_breach_row.cpp"

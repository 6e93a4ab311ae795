/*
 * Shows the alarm verdict as a card, with a tally of five tiles beside or below it. setProps
 * derives the verdict from the props, hands counts and callbacks to the tiles and drops the kept
 * geometries when something that shapes them changed. arrange is the one source of positions: the
 * size hints, place and paintEvent all go through it, so what is measured, placed and painted
 * agrees. The pure functions choose the columns and word the spoken texts. The card paints the
 * verdict and the divider itself, while the tiles are child widgets that paint their own content.
 */
#include "app/features/alert_screens/components/alarm_state_hero.h"


#include "app/design_system/art/kardel_line_painter.h"
#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/components/paint/styled_text.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vo::alert_screens {

using alerts::AlertSeverity;

namespace {

constexpr char16_t kAllClearGlyph = 0xE226;
constexpr char16_t kStateGlyph = 0xE158;

const QString kHeroCaption = QStringLiteral("PLANT ALARM STATE");
// Indexed by the numeric value of AlertSeverity, as are the tiles, the counts in syncTiles and the
// measured widths. A change in the enum's order has to be followed in each of them.
const std::array<QString, 3> kSeverityLabels{QStringLiteral("CRITICAL"), QStringLiteral("WARNING"),
                                             QStringLiteral("INFO")};
const QString kUnackedLabel = QStringLiteral("UNACKNOWLEDGED");
const QString kUnwatchedLabel = QStringLiteral("READINGS UNWATCHED");

// Rounded up, so that a text laid out in exactly its measured width is not cut short by a fraction
// of a pixel.
double ceilWidth(const QWidget *w, const TextStyle &style, const QString &text)
{
    return std::ceil(PaintedText::forWidget(w, style, text).maxIntrinsicWidth());
}

double lineHeight(const QWidget *w, const TextStyle &style)
{
    // A sample with an ascender and a descender gives the height of a line whatever text is shown
    // later, so tiles do not change height with their figures.
    PaintedText t = PaintedText::forWidget(w, style, QStringLiteral("Ag"), 1);
    t.layout();
    return t.height();
}

QColor severityCountColor(const VorantisColors &c, AlertSeverity severity)
{
    switch (severity) {
    case AlertSeverity::critical:
        return c.alarmText;
    case AlertSeverity::warning:
        return c.warningText;
    case AlertSeverity::info:
        // Leaves the switch for the return below it, which also covers a value that is no
        // enumerator, so the function returns a colour on every path.
        break;
    }
    return c.info;
}

// The inside of every tile: the figure, s/2 and the label, from the start.
struct HeroTileBodyMetrics {
    double height = 0;
    double figure = 0;
    double label = 0;
};

HeroTileBodyMetrics tileBodyMetrics(const QWidget *w)
{
    const VorantisSpacing &s = voSpacing(w);
    const VorantisTypography &t = voType(w);
    HeroTileBodyMetrics m;
    // At least 4.5 steps high, the size of the bell HeroStatTile paints on this line, so the bell
    // fits beside a small figure too. Both kinds of tile use these metrics and therefore line up.
    m.figure = std::max(lineHeight(w, t.figureMedium), 4.5 * s.xs);
    m.label = lineHeight(w, t.caption);
    // With a step of 4, a figure of 28 and a label of 16, the content needs 8 + 28 + 2 + 16 + 8 =
    // 62 and the minimum of 64 wins. At a larger text scale, 36 and 20 need 74 and the tile grows.
    m.height = std::max(16 * s.xs, 2 * s.xs + m.figure + s.xs / 2 + m.label + 2 * s.xs);
    return m;
}

} // namespace

// ---- pure layout

double inlineTallyWidth(const TallyTextWidths &w, double s)
{
    // Adds up the same widths and gaps that arrange walks through when it places the tally inline;
    // the two have to change together. With s = 4, three severity labels of 60, an unacknowledged
    // label of 100 and an unwatched label of 130, both counts narrower, it gives 3 * 104 + 8 + 25
    // + 100 + 4 + 130 = 579.
    double total = 0;
    // The 6 * s is the margin of 3 * s that HeroFilterTile leaves on both sides of its label.
    for (const double label : w.severityLabels)
        total += std::max(26 * s, label + 6 * s + 4);
    total += 2 * s + 6 * s + 1;
    total += std::max(w.unackedLabel, w.unackedCount);
    total += s;
    // The 6.5 * s is the bell of 4.5 * s and the gap of 2 * s before the figure. The label starts
    // at the left edge without them, so only the count carries the addition.
    total += std::max(w.unwatchedLabel, w.unwatchedCount + 6.5 * s);
    return total;
}

HeroLayout heroLayoutFor(double width, bool compact, const TallyTextWidths &w, double s)
{
    HeroLayout l;
    const double tally = inlineTallyWidth(w, s);
    const double box = compact ? 10 * s : 48;
    // What is left for the verdict's text once the tally, the gap before it, the icon box and the
    // gap after the box are taken off. With s = 4, a tally of 579 and the box of 48, a width of
    // 967 leaves exactly the 300 asked for below and goes inline; 966 puts the tally under the
    // verdict.
    const double room = width - tally - 6 * s - box - 4 * s;
    if (room >= 75 * s) {
        l.inlineTally = true;
        l.tallyWidth = tally;
        return l;
    }
    l.inlineTally = false;
    l.tallyWidth = width;
    const double widestSeverity = *std::max_element(w.severityLabels.begin(), w.severityLabels.end());
    const double needFilter = widestSeverity + 6 * s + 4;
    const double needStat = std::max(std::max(w.unackedLabel, w.unwatchedLabel),
                                     std::max(w.unackedCount, w.unwatchedCount) + 6.5 * s);
    // n columns with gaps between them need n * need + (n - 1) * s, hence the s added on both
    // sides of the division. With s = 4 and a need of 88, a width of 300 gives 304 / 92, so 3
    // columns, and 250 gives 2. The lower bound of 1 also keeps arrange from dividing by zero.
    l.severityColumns = std::clamp(int(std::floor((width + s) / (needFilter + s))), 1, 3);
    l.statColumns = std::clamp(int(std::floor((width + s) / (needStat + s))), 1, 2);
    return l;
}

// A count of 3 and the label CRITICAL are spoken as "3 CRITICAL alerts filter". Only a tile that
// can be tapped is named this way.
QString filterTileSpokenLabel(int count, const QString &label)
{
    return QString::number(count) + u' ' + label + QStringLiteral(" alerts filter");
}

QString severityTileNote(int count, AlertSeverity severity)
{
    const QString word = severity == AlertSeverity::critical  ? QStringLiteral("critical")
                         : severity == AlertSeverity::warning ? QStringLiteral("warning")
                                                              : QStringLiteral("info");
    // Singular for exactly one, plural otherwise, zero included: "1 critical alert standing", "0
    // critical alerts standing".
    QString note = QString::number(count) + u' ' + word + (count == 1 ? QStringLiteral(" alert") : QStringLiteral(" alerts")) +
                   QStringLiteral(" standing");
    // The overview counts these with the readings no rule watches.
    if (severity != AlertSeverity::info)
        note += QStringLiteral("; readings outside their limits with no alert rule count under READINGS UNWATCHED");
    return note;
}

QString unackedTileSpokenLabel(int count)
{
    return QString::number(count) + QStringLiteral(" unacknowledged ") +
           (count == 1 ? QStringLiteral("alert") : QStringLiteral("alerts"));
}

// Names the action along with the count, so HeroStatTile uses it only while the tile has a
// callback.
QString unwatchedTileSpokenLabel(int count)
{
    return QString::number(count) +
           QStringLiteral(" readings outside limits with no alert rule — show threshold breaches");
}

// ---- the tiles

class HeroFilterTile final : public SolvaneControl {
public:
    HeroFilterTile(AlertSeverity severity, QWidget *parent) : SolvaneControl(parent), m_severity(severity)
    {
        setObjectName(QStringLiteral("alerts-tally-") + alerts::severityName(severity));
        setRingRadius(elevation().radiusRow);
    }

    void set(int count, bool selected, std::function<void()> onTap)
    {
        m_count = count;
        m_selected = selected;
        // Read before the callback is moved away, because a moved-from std::function no longer
        // tells whether it held anything.
        const bool tappable = bool(onTap);
        setOnActivate(std::move(onTap));
        const QString label = kSeverityLabels[std::size_t(m_severity)];
        // With a callback the tile is a check box whose state is the filter; without one it is
        // plain text, and the spoken name drops the word filter to match.
        if (tappable) {
            setAccessibleRole(this, QAccessible::CheckBox);
            setAccessibleChecked(this, selected);
        } else {
            setAccessibleRole(this, QAccessible::StaticText);
        }
        setAccessibleName(tappable ? filterTileSpokenLabel(count, label)
                                   : QString::number(count) + u' ' + label);
        setToolTip(plainToolTip(severityTileNote(count, m_severity)));
        update();
    }
    bool isSelected() const { return m_selected; }
    int count() const { return m_count; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VorantisColors &c = colors();
        const VorantisSpacing &s = spacing();
        // A count of zero dims the figure, and the border of a selected tile takes the same dimmed
        // colour.
        const QColor countColor = m_count > 0 ? severityCountColor(c, m_severity) : c.textTertiary;
        const double border = m_selected ? 2 : 1;
        // A stroke is centred on its path, so the box is inset by half the border, 1 px for a
        // selected tile, to keep the whole stroke inside the widget.
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        paintRoundedBox(p, box, elevation().radiusRow, c.surfaceVariant, m_selected ? countColor : c.border,
                        border);
        if (isActivatable() && (isPressed() || isHovered()))
            paintRoundedBox(p, box, elevation().radiusRow,
                            withAlpha(c.textPrimary, isPressed() ? 0.10 : 0.05));
        const HeroTileBodyMetrics m = tileBodyMetrics(this);
        const double x = 3 * s.xs;
        // Centres figure, gap and label as one block. HeroStatTile computes the same top, so
        // figures and labels of tiles of equal height stand on common lines.
        const double top = (height() - (m.figure + s.xs / 2 + m.label)) / 2;
        PaintedText figure =
            PaintedText::forWidget(this, typography().figureMedium, QString::number(m_count), 1);
        figure.layout();
        // The figure's line can be higher than the text itself because of its minimum, so the text
        // is centred within it.
        figure.paint(p, QPointF(x, top + (m.figure - figure.height()) / 2), countColor);
        PaintedText label = PaintedText::forWidget(this, typography().caption,
                                                   kSeverityLabels[std::size_t(m_severity)], 1, true);
        label.layout(std::max(0.0, width() - 2 * x));
        label.paint(p, QPointF(x, top + m.figure + s.xs / 2), c.textSecondary);
    }

private:
    AlertSeverity m_severity;
    int m_count = 0;
    bool m_selected = false;
};

class HeroStatTile final : public SolvaneControl {
public:
    HeroStatTile(bool unwatched, QWidget *parent) : SolvaneControl(parent), m_unwatched(unwatched)
    {
        setObjectName(unwatched ? QStringLiteral("alerts-tally-unwatched")
                                : QStringLiteral("alerts-tally-unacked"));
        setRingRadius(elevation().radiusRow);
    }

    void set(int count, std::function<void()> onTap)
    {
        m_count = count;
        const bool tappable = bool(onTap);
        setOnActivate(std::move(onTap));
        // The role follows the callback at each call, so a tile whose count drops to zero and
        // loses its callback is no longer announced as a button.
        setAccessibleRole(this, tappable ? QAccessible::Button : QAccessible::StaticText);
        setAccessibleName(m_unwatched ? (tappable ? unwatchedTileSpokenLabel(count)
                                                  : QString::number(count) + u' ' + kUnwatchedLabel)
                                      : unackedTileSpokenLabel(count));
        update();
    }
    int count() const { return m_count; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VorantisColors &c = colors();
        const VorantisSpacing &s = spacing();
        if (isActivatable() && (isPressed() || isHovered()))
            paintRoundedBox(p, QRectF(rect()), elevation().radiusRow,
                            withAlpha(c.textPrimary, isPressed() ? 0.10 : 0.05));
        const HeroTileBodyMetrics m = tileBodyMetrics(this);
        const double top = (height() - (m.figure + s.xs / 2 + m.label)) / 2;
        double x = 0;
        if (m_unwatched) {
            const double glyph = 4.5 * s.xs;
            icons::paintIcon(p, QRectF(0, top + (m.figure - glyph) / 2, glyph, glyph), icons::bellOff, glyph,
                             c.textSecondary);
            // Only the figure moves to the right of the bell; the label below still starts at 0.
            x = glyph + 2 * s.xs;
        }
        PaintedText figure =
            PaintedText::forWidget(this, typography().figureMedium, QString::number(m_count), 1);
        figure.layout();
        figure.paint(p, QPointF(x, top + (m.figure - figure.height()) / 2),
                     m_count > 0 ? c.textPrimary : c.textTertiary);
        PaintedText label = PaintedText::forWidget(this, typography().caption,
                                                   m_unwatched ? kUnwatchedLabel : kUnackedLabel, 1, true);
        label.layout(width());
        // The accent colour marks the unwatched tile while its count is above zero, the same count
        // syncTiles requires before it gives the tile a callback.
        label.paint(p, QPointF(0, top + m.figure + s.xs / 2),
                    m_unwatched && m_count > 0 ? c.accent : c.textSecondary);
    }

private:
    bool m_unwatched;
    int m_count = 0;
};

// ---- the hero

struct AlarmStateHero::Geometry {
    // The key arrange looks a kept geometry up by.
    double width = -1; // laid out for
    HeroLayout layout;
    double inset = 0;
    QRectF iconBox;
    QRectF column; // caption, title and sentence
    double captionHeight = 0;
    double titleHeight = 0;
    QRectF kardel; // empty unless all clear
    std::array<QRectF, 3> filters;
    QRectF unacked;
    QRectF unwatched;
    QRectF divider; // inline only
    double height = 0;
};

AlarmStateHero::AlarmStateHero(AlarmStateHeroProps props, QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("alerts-hero"));
    // The tiles are created in their reading order, which is also the order Qt gives the focus
    // chain by default.
    for (std::size_t i = 0; i < 3; ++i)
        m_filters[i] = new HeroFilterTile(AlertSeverity(i), this);
    m_unacked = new HeroStatTile(false, this);
    m_unwatched = new HeroStatTile(true, this);
    // Paints nothing: it stands over the title painted by the card so that assistive technology
    // finds a heading there. Mouse events pass through it to the card.
    m_title = new QWidget(this);
    m_title->setObjectName(QStringLiteral("alerts-hero-title"));
    setAccessibleRole(m_title, QAccessible::Heading);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The tally's tiles are one group, as a tool bar is: the arrow keys move
    // through them.
    moveFocusWithArrows(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Comes last because it fills the tiles and the title widget created above.
    setProps(std::move(props));
}

// Defined here because Geometry is complete only after its definition above, and destroying the
// kept geometries needs the complete type.
AlarmStateHero::~AlarmStateHero() = default;

void AlarmStateHero::setProps(AlarmStateHeroProps props)
{
    // The old values are copied out first, since m_props is overwritten below and the comparison
    // needs both. The counts per severity are not among them: no measured width depends on those
    // figures, only on the labels.
    const bool compact = m_props.compact;
    const int unacknowledged = m_props.unacknowledged;
    const int unwatched = m_props.unwatched;
    // Has to be computed before props is moved from.
    AlarmVerdict verdict =
        alarmVerdict(props.alerts, props.unwatched, props.lastResolved, props.now, props.listed,
                     SolvaneFormats::localZone(), props.viewer, props.muteKeys, props.people);
    // The same sentence and counts keep the same geometry: a list laid out
    // again for another alert need not measure the hero again.
    const bool sameShape = !m_kept.empty() && verdict == m_verdict && props.compact == compact &&
                           props.unacknowledged == unacknowledged && props.unwatched == unwatched;
    m_props = std::move(props);
    m_verdict = std::move(verdict);
    m_title->setAccessibleName(m_verdict.title);
    m_title->setAccessibleDescription(m_verdict.sentence());
    syncTiles();
    if (!sameShape) {
        m_kept.clear();
        updateGeometry();
    }
    // Needed even when the size stays the same, because no resize event would then move the tiles
    // to their new places.
    place();
    update();
}

void AlarmStateHero::syncTiles()
{
    const std::array<int, 3> counts{m_props.critical, m_props.warning, m_props.info};
    const bool hasAlerts = !m_props.alerts.empty();
    for (std::size_t i = 0; i < 3; ++i) {
        const AlertSeverity severity = AlertSeverity(i);
        std::function<void()> tap;
        // Without alerts there is nothing to filter, so the tiles get no callback and become plain
        // text. The callback looks onFilter up again when tapped, since calling an empty
        // std::function throws.
        if (hasAlerts && m_props.onFilter)
            tap = [this, severity] {
                if (m_props.onFilter)
                    m_props.onFilter(severity);
            };
        m_filters[i]->set(counts[i], m_props.filter.contains(severity), std::move(tap));
    }
    // An empty callback: this tile only informs and is not a button.
    m_unacked->set(m_props.unacknowledged, {});
    std::function<void()> show;
    if (m_props.unwatched > 0 && m_props.onShowBreaches)
        show = [this] {
            if (m_props.onShowBreaches)
                m_props.onShowBreaches();
        };
    m_unwatched->set(m_props.unwatched, std::move(show));
}

TallyTextWidths AlarmStateHero::measuredWidths() const
{
    const VorantisTypography &t = typography();
    TallyTextWidths w;
    for (std::size_t i = 0; i < 3; ++i)
        w.severityLabels[i] = ceilWidth(this, t.caption, kSeverityLabels[i]);
    w.unackedLabel = ceilWidth(this, t.caption, kUnackedLabel);
    w.unwatchedLabel = ceilWidth(this, t.caption, kUnwatchedLabel);
    w.unackedCount = ceilWidth(this, t.figureMedium, QString::number(m_props.unacknowledged));
    w.unwatchedCount = ceilWidth(this, t.figureMedium, QString::number(m_props.unwatched));
    return w;
}

namespace {

// Used for measuring in arrange and again in paintEvent, so both wrap the same runs at the same
// scale.
StyledText verdictSentence(const QWidget *w, const AlarmVerdict &verdict)
{
    const VorantisColors &c = voColors(w);
    std::vector<StyledRun> runs;
    for (const VerdictSpan &span : verdict.spans)
        runs.push_back({span.text, voType(w).body, span.emphasis ? c.textPrimary : c.textSecondary});
    return StyledText(std::move(runs), TextScale::of(w));
}

} // namespace

AlarmStateHero::Geometry AlarmStateHero::arrange(double width) const
{
    // Measuring text is the costly part, and layouts ask for the same widths again and again. The
    // match is exact, and whatever else shapes the geometry has to clear m_kept when it changes,
    // as setProps and appearanceChanged do.
    for (const Geometry &kept : m_kept)
        if (kept.width == width)
            return kept;
    Geometry g;
    g.width = width;
    const VorantisSpacing &sp = spacing();
    const double s = sp.xs;
    g.inset = m_props.compact ? 16 : 20;
    const double inner = std::max(0.0, width - 2 * g.inset);
    const TallyTextWidths widths = measuredWidths();
    g.layout = heroLayoutFor(inner, m_props.compact, widths, s);

    // Same value as the box in heroLayoutFor, which decided on the room with it.
    const double box = m_props.compact ? 10 * s : 48;
    // Inline, the verdict gets what the tally and the gap leave. At an inner width of 967 with a
    // tally of 579 and s = 4 that is 364, and the text column beside the icon box gets 300.
    const double verdictWidth =
        g.layout.inlineTally ? std::max(0.0, inner - 6 * s - g.layout.tallyWidth) : inner;
    g.iconBox = QRectF(g.inset, g.inset, box, box);
    const double columnX = g.inset + box + 4 * s;
    const double columnW = std::max(0.0, verdictWidth - box - 4 * s);
    g.captionHeight = lineHeight(this, typography().caption);
    PaintedText title = PaintedText::forWidget(this, typography().figureMedium, m_verdict.title);
    title.layout(columnW);
    g.titleHeight = title.height();
    StyledText sentence = verdictSentence(this, m_verdict);
    sentence.layout(columnW);
    // paintEvent stacks caption, title and sentence with these same half-step gaps, and place puts
    // the title widget by them.
    const double columnH = g.captionHeight + s / 2 + g.titleHeight + s / 2 + sentence.height();
    g.column = QRectF(columnX, g.inset, columnW, columnH);
    double verdictH = std::max(box, columnH);
    // Only an all-clear verdict is followed by the drawn line: a gap of 3 * s and a strip of 8 *
    // s, 44 px more with s = 4.
    if (m_verdict.kind == AlarmVerdictKind::allClear) {
        g.kardel = QRectF(g.inset, g.inset + verdictH + 3 * s, verdictWidth, 8 * s);
        verdictH += 3 * s + 8 * s;
    }

    const HeroTileBodyMetrics tile = tileBodyMetrics(this);
    double bottom = g.inset + verdictH;
    if (g.layout.inlineTally) {
        // Starts so that the tally ends at the right inset, which holds only while the widths
        // below match inlineTallyWidth.
        double x = g.inset + inner - g.layout.tallyWidth;
        const double y = g.inset;
        for (std::size_t i = 0; i < 3; ++i) {
            const double w = std::max(26 * s, widths.severityLabels[i] + 6 * s + 4);
            g.filters[i] = QRectF(x, y, w, tile.height);
            x += w + (i < 2 ? s : 0);
        }
        // No gap follows the last filter tile, so the divider stands in the middle of the 6 * s +
        // 1 that separates it from the unacknowledged tile.
        g.divider = QRectF(x + 3 * s, y + s, 1, 14 * s);
        x += 6 * s + 1;
        const double unackedW = std::max(widths.unackedLabel, widths.unackedCount);
        g.unacked = QRectF(x, y, unackedW, tile.height);
        x += unackedW + s;
        g.unwatched =
            QRectF(x, y, std::max(widths.unwatchedLabel, widths.unwatchedCount + 6.5 * s), tile.height);
        bottom = std::max(bottom, y + std::max(tile.height, s + 14 * s + s));
    } else {
        double y = bottom + 4 * s;
        // Fills the cells row by row and moves y to the bottom of the last row. Three cells in 2
        // columns make (3 + 2 - 1) / 2 = 2 rows, with the third cell at row 1, column 0; an inner
        // width of 250 with s = 4 gives cells of 123.
        const auto grid = [&](int columns, std::vector<QRectF *> cells) {
            const double cell = std::max(0.0, (inner - (columns - 1) * s) / columns);
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const int row = int(i) / columns;
                const int column = int(i) % columns;
                *cells[i] =
                    QRectF(g.inset + column * (cell + s), y + row * (tile.height + s), cell, tile.height);
            }
            const int rows = (int(cells.size()) + columns - 1) / columns;
            y += rows * tile.height + (rows - 1) * s;
        };
        grid(g.layout.severityColumns, {&g.filters[0], &g.filters[1], &g.filters[2]});
        y += s;
        grid(g.layout.statColumns, {&g.unacked, &g.unwatched});
        bottom = y;
    }
    g.height = std::ceil(bottom + g.inset);
    // Two geometries are kept, so the 960 that sizeHint asks for and the real width can stay side
    // by side. The one inserted earliest goes first; a hit does not change the order.
    m_kept.insert(m_kept.begin(), g);
    if (m_kept.size() > 2)
        m_kept.pop_back();
    return g;
}

HeroLayout AlarmStateHero::currentLayout() const
{
    // Falls back on the hint's width while the widget has none.
    return arrange(width() > 0 ? width() : sizeHint().width()).layout;
}

int AlarmStateHero::heightForWidth(int width) const
{
    // arrange has rounded the height up already, so the cast cuts nothing off.
    return int(arrange(width).height);
}

QSize AlarmStateHero::sizeHint() const
{
    return QSize(960, heightForWidth(960));
}

QSize AlarmStateHero::minimumSizeHint() const
{
    // Lets a parent make the card narrower than its hint; arrange then wraps the text and uses
    // fewer columns.
    return QSize(0, 0);
}

void AlarmStateHero::place()
{
    if (width() <= 0)
        return;
    const Geometry g = arrange(width());
    // toAlignedRect gives the smallest whole-pixel rectangle around the computed one, so no tile
    // loses a fraction of its width.
    for (std::size_t i = 0; i < 3; ++i)
        m_filters[i]->setGeometry(g.filters[i].toAlignedRect());
    m_unacked->setGeometry(g.unacked.toAlignedRect());
    m_unwatched->setGeometry(g.unwatched.toAlignedRect());
    const QRectF title(g.column.x(), g.column.y() + g.captionHeight + spacing().xs / 2, g.column.width(),
                       g.titleHeight);
    m_title->setGeometry(title.toAlignedRect());
}

void AlarmStateHero::resizeEvent(QResizeEvent *)
{
    place();
}

void AlarmStateHero::appearanceChanged()
{
    // The kept geometries were measured with the old fonts and spacing. They go before the base
    // class handles the change, so a size asked for during that call is measured anew.
    m_kept.clear();
    ThemedWidget::appearanceChanged();
    place();
}

void AlarmStateHero::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const double s = spacing().xs;
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = elevation().radiusCard;
    paintRoundedBox(p, frame, radius, c.surface, c.border, elevation().hairlineWidth);
    paintTopHighlight(p, size(), radius, effects());

    const Geometry g = arrange(width());
    const bool allClear = m_verdict.kind == AlarmVerdictKind::allClear;
    paintRoundedBox(p, g.iconBox.adjusted(0.5, 0.5, -0.5, -0.5), elevation().radiusRow,
                    allClear ? c.surface : c.surfaceVariant, allClear ? c.okDeep : c.border, elevation().hairlineWidth);
    icons::paintIcon(p, g.iconBox, allClear ? kAllClearGlyph : kStateGlyph, 6 * s,
                     allClear ? c.ok : c.textSecondary);

    PaintedText caption = PaintedText::forWidget(this, typography().caption, kHeroCaption, 1, true);
    caption.layout(g.column.width());
    caption.paint(p, g.column.topLeft(), c.textSecondary);
    PaintedText title = PaintedText::forWidget(this, typography().figureMedium, m_verdict.title);
    // The same width as in arrange, so the title breaks into the lines its height was measured
    // for.
    title.layout(g.column.width());
    const double titleY = g.column.y() + g.captionHeight + s / 2;
    title.paint(p, QPointF(g.column.x(), titleY), c.textPrimary);
    StyledText sentence = verdictSentence(this, m_verdict);
    sentence.layout(g.column.width());
    sentence.paint(p, QPointF(g.column.x(), titleY + g.titleHeight + s / 2));

    // The rectangle is also empty when the verdict has no width left, and then nothing is drawn.
    if (allClear && !g.kardel.isEmpty()) {
        p.save();
        // The line painter is given only a size, so the origin is moved to the strip's corner
        // first.
        p.translate(g.kardel.topLeft());
        KardelLinePainter{0.22, 1, c.ok, 0, 0}.paint(p, g.kardel.size());
        p.restore();
    }
    // The divider has a rectangle only in the inline layout. A theme without hairlineFaint falls
    // back on its ordinary hairline colour.
    if (g.layout.inlineTally)
        p.fillRect(g.divider, c.hairlineFaint.value_or(c.hairline));
}

} // namespace vo::alert_screens

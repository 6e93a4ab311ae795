/*
 * Turns the latest alarm conditions and overview snapshot into three headline statistics and draws
 * them as columns or rows. Each provider update stores its pointer and runs refresh, which
 * recomputes the statistics, hands them to the tap children and drops the cached layout. layoutFor
 * then rebuilds the arrangement for the width asked, and size hints, tap geometry and painting
 * read that one result, so what is drawn and what is tapped agree. The strip paints figures,
 * glyphs and labels itself; the children lying over them add the hover wash and the accessible
 * node. The order critical, unwatched, assets is shared by index between statistics, taps,
 * actions, hints and cells, so a change to it must be made in each.
 */
#include "app/features/overview/hero_stat_strip.h"

#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/styled_text.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/tokens/colors.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/overview_snapshot.h"
#include "lib/reactive/widget_subscription.h"

#include <QAccessible>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo::overview {

namespace {

const QString kStripNoValue = QStringLiteral("\u2014");
// The wifi glyph of the icon font (ASSETS ONLINE).
constexpr char16_t kWifiGlyph = 0xE1AE;
// The side of a statistic's glyph; in the unit of the labels' text.
constexpr double kIconSide = 14;

// Only exactly 1 takes the singular, so 0 reads "0 breaches". The nouns go through fromLatin1 and
// must stay within Latin-1.
QString countedNoun(int n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

} // namespace

// ---------------------------------------------------------------- statistics

HeroStat HeroStat::withTap(std::function<void()> tap, QString hint) const
{
    // Works on a copy, so the statistic it is called on keeps its own action and hint.
    HeroStat s = *this;
    s.onTap = std::move(tap);
    s.tapHint = std::move(hint);
    return s;
}

// Joins the parts into one sentence for assistive technology, for example "ASSETS ONLINE: 12 / 14,
// reporting fresh data". Without a detail it ends after the value and suffix.
QString HeroStat::spoken() const
{
    QString s = label + QStringLiteral(": ") + value + suffix.value_or(QString());
    if (detail)
        s += QStringLiteral(", ") + *detail;
    return s;
}

// Splits the critical count into alarms (first) and breaches (second). Critical alerts matched to
// no row start the alarm count, a critical row joined to an alert adds to it, and a critical row
// without one is a breach. One unmatched alert, one joined critical row and two unjoined ones give
// {2, 2}.
std::pair<int, int> criticalSplitOf(const AlarmConditions &conditions)
{
    int alarms = int(conditions.unmatchedCritical.size());
    int breaches = 0;
    for (const AlarmConditionRow &r : conditions.rows) {
        if (!r.critical)
            continue;
        if (r.joined)
            ++alarms;
        else
            ++breaches;
    }
    return {alarms, breaches};
}

// Pending means no snapshot yet, or panels exist and none has settled. A snapshot with no panels
// is not pending, since there is nothing to wait for; it goes on to be counted as 0 / 0.
bool heroStatsPending(const OverviewSnapshot *snapshot)
{
    return !snapshot || (snapshot->panelCount >= 1 && snapshot->settledCount == 0);
}

AssetsOnline assetsOnlineOf(const OverviewSnapshot *snapshot)
{
    if (heroStatsPending(snapshot))
        return {};
    // The initialiser is positional: kind, fresh, total, unavailable. Reordering the struct's
    // fields would silently swap the counts.
    AssetsOnline a{AssetsOnline::Kind::counted, snapshot->freshCount, snapshot->panelCount,
                   snapshot->failedCount};
    // A single fresh reading keeps the kind at counted. With none fresh, either a failed panel or
    // a failing backend that left older readings behind makes it unreachable.
    if (a.fresh == 0 && (a.unavailable > 0 || (snapshot->backendFailing && !snapshot->readings.empty()))) {
        a.kind = AssetsOnline::Kind::unreachable;
        // Tells "nothing was ever read" from "only old readings are held". In the second case the
        // other two statistics can still count from what is held, so only the assets figure
        // becomes a dash.
        a.unread = snapshot->readings.empty();
    }
    return a;
}

// Builds the statistics in display order. Each one decides between a number and a dash by itself,
// so a gap in one source does not blank figures that can still be known.
std::array<HeroStat, 3> heroStatsOf(const AlarmConditions &conditions, const OverviewSnapshot *snapshot,
                                    const VorantisColors &colors)
{
    const bool pending = heroStatsPending(snapshot);
    const AssetsOnline online = assetsOnlineOf(snapshot);
    const QString readingsUnavailable = QStringLiteral("Readings unavailable");
    // Without the alert list nothing tells an alarm from a breach nobody
    // watches, and no count of 0 may read as all clear.
    const bool blind = conditions.alertsUnavailable;
    const QString unavailable = QStringLiteral("Alerts unavailable");
    const int n = conditions.critical();

    HeroStat critical;
    critical.label = QStringLiteral("CRITICAL CONDITIONS");
    critical.lead = true;
    // A known critical count is kept even when a source is missing, with the detail saying what is
    // missing; only a zero becomes a dash. With alerts unavailable, n = 2 shows "2" and n = 0
    // shows the dash, both over "Alerts unavailable".
    if (blind || (online.unread && n == 0)) {
        critical.value = n > 0 ? QString::number(n) : kStripNoValue;
        critical.detail = blind ? unavailable : readingsUnavailable;
    } else {
        // While pending, a zero is not yet a finding and shows as a dash without detail, but
        // criticals already known are shown at once with their split.
        critical.value = pending && n == 0 ? kStripNoValue : QString::number(n);
        if (n > 0) {
            const auto [alarms, breaches] = criticalSplitOf(conditions);
            critical.detail = countedNoun(alarms, "alarm", "alarms") + QStringLiteral(" \u00B7 ") +
                              countedNoun(breaches, "breach", "breaches");
        } else if (!pending) {
            critical.detail = QStringLiteral("Nothing standing");
        }
    }
    // The alarm colour is kept for criticals nobody has acknowledged; once all are acknowledged
    // the figure falls back to the warning colour. A dash takes the neutral colour because n is 0
    // there.
    if (n > 0)
        critical.color = conditions.hasUnackedCritical ? colors.alarmText : colors.warningText;
    else
        critical.color = colors.textPrimary;

    HeroStat unwatched;
    unwatched.label = QStringLiteral("UNWATCHED");
    unwatched.color = colors.textPrimary;
    unwatched.icon = icons::bellOff;
    // The order of these tests matters: missing alerts win over pending, since without them no
    // breach can be called unwatched however many readings arrive. Pending leaves the detail
    // empty, so loading is not presented as a failure.
    if (blind) {
        unwatched.value = kStripNoValue;
        unwatched.detail = unavailable;
    } else if (pending) {
        unwatched.value = kStripNoValue;
    } else if (online.unread) {
        unwatched.value = kStripNoValue;
        unwatched.detail = readingsUnavailable;
    } else {
        const int count = int(conditions.unmatchedPanelBreaches().size());
        unwatched.value = QString::number(count);
        unwatched.detail = count == 0 ? QStringLiteral("none breaching") : QStringLiteral("no alert rule");
    }

    HeroStat assets;
    assets.label = QStringLiteral("ASSETS ONLINE");
    assets.color = colors.textPrimary;
    assets.icon = kWifiGlyph;
    switch (online.kind) {
    case AssetsOnline::Kind::pending:
        assets.value = kStripNoValue;
        break;
    case AssetsOnline::Kind::unreachable:
        assets.value = kStripNoValue;
        assets.detail = readingsUnavailable;
        break;
    case AssetsOnline::Kind::counted:
        assets.value = QString::number(online.fresh);
        assets.suffix = QStringLiteral(" / ") + QString::number(online.total);
        assets.detail = QStringLiteral("reporting fresh data");
        // The detail was set just above, so dereferencing the optional is valid here. The result
        // reads like "reporting fresh data · 2 unavailable".
        if (online.unavailable > 0)
            *assets.detail += QStringLiteral(" \u00B7 ") + QString::number(online.unavailable) +
                              QStringLiteral(" unavailable");
        break;
    }
    return {critical, unwatched, assets};
}

// ---------------------------------------------------------------- fitting

double heroColumnUnitWidth(bool wide, double unit)
{
    return (wide ? 42 : 32) * unit;
}

// Shares the fixed panel of three column units among the columns. It tries the preferred side
// inset, then a tighter one of 3 units, and falls back to equal columns if neither fits. Wide with
// a unit of 4, the panel is 504; natural widths 100, 120 and 110 need 330 + 3 * 41 = 453, so each
// column gets 17 more and they become 158, 178 and 168, again 504 in all.
HeroColumnsFit heroColumnsFitFor(const std::array<HeroStatMeasure, 3> &stats, bool wide, double unit)
{
    const double f = heroColumnUnitWidth(wide, unit);
    const double panel = 3 * f;
    const double iconRun = kIconSide + 1.5 * unit;
    std::array<double, 3> natural{};
    double sum = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const HeroStatMeasure &m = stats[i];
        // A column must hold its widest line on one row. The detail counts only when wide, because
        // narrow columns do not show it.
        natural[i] = std::max({m.figure, m.label + (m.hasIcon ? iconRun : 0.0), wide ? m.detail : 0.0});
        sum += natural[i];
    }
    const double preferred = (wide ? 5 : 4) * unit;
    HeroColumnsFit fit;
    for (const double p : {preferred, 3 * unit}) {
        // Each column pays for an inset on both sides plus 1 for the rule at its left edge;
        // arrangeColumns takes off the same amounts when it places the text.
        const double need = sum + 3 * (2 * p + 1);
        if (need <= panel) {
            const double share = (panel - need) / 3;
            for (std::size_t i = 0; i < 3; ++i)
                fit.widths[i] = natural[i] + 2 * p + 1 + share;
            fit.sideInset = p;
            return fit;
        }
    }
    // Nothing fits at its natural width: equal columns, labels wrap.
    fit.widths = {f, f, f};
    const double inner = f - 2 * preferred - 1;
    // One label that cannot sit beside its glyph moves the glyphs of all columns to their own
    // line, so the columns keep the same structure.
    for (const HeroStatMeasure &m : stats)
        if (m.hasIcon && m.label + iconRun > inner)
            fit.iconsOnOwnLine = true;
    // Labels can wrap between words but not inside one. If the widest word overruns the column at
    // the preferred inset, the inset shrinks to 2 units for all three: with a unit of 4 and wide
    // columns, the inner width grows from 127 to 151.
    bool wordsFit = true;
    for (const HeroStatMeasure &m : stats) {
        const double inlineIcon = m.hasIcon && !fit.iconsOnOwnLine ? iconRun : 0.0;
        if (m.widestWord + inlineIcon > inner)
            wordsFit = false;
    }
    fit.sideInset = wordsFit ? preferred : 2 * unit;
    return fit;
}

// Decides between columns and rows for a strip. Labels may wrap, so only the widest word beside
// its glyph, or the figure, must fit a third of the width less 2 units on each side. With a unit
// of 4, a 70 wide word with a glyph needs 70 + 20 + 16 = 106, so a strip 300 wide turns to rows.
bool heroStripFitsColumns(const std::array<HeroStatMeasure, 3> &stats, double width, double unit)
{
    const double iconRun = kIconSide + 1.5 * unit;
    for (const HeroStatMeasure &m : stats) {
        const double need = std::max(m.widestWord + (m.hasIcon ? iconRun : 0.0), m.figure) + 4 * unit;
        if (need > width / 3)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- widget

// What the strip's layout holds; named, not file-local, since the layout, a
// type the header declares, holds it.
namespace hero_strip_parts {

// The two column arrangements always give columns; a strip gives stripColumns or rows depending on
// its width.
enum class Form { columns, stripColumns, rows };

// Text already laid out, with its top left corner in the strip's coordinates. A null text means
// there is nothing to paint, as for a detail in a strip.
struct PlacedText {
    std::shared_ptr<StyledText> text;
    QPointF at;
    double scale = 1; // shrunk to fit
};

struct Cell {
    QRectF box; // the tap target
    PlacedText figure;
    std::optional<QRectF> icon;
    PlacedText label;
    PlacedText detail;
};

// The cells of one arrangement, their height and the rules between them.
struct HeroArrangement {
    double height = 0;
    Form form = Form::columns;
    HeroColumnsFit fit;
    std::array<Cell, 3> cells;
    // Separators between neighbouring cells; the first cell gets none.
    std::vector<QLineF> rules;
};

} // namespace hero_strip_parts

namespace {

using hero_strip_parts::Cell;
using hero_strip_parts::Form;
using hero_strip_parts::HeroArrangement;
using hero_strip_parts::PlacedText;

// Lays the text out before returning it, because callers read its width, height and line count
// straight away to place what follows.
std::shared_ptr<StyledText> styled(std::vector<StyledRun> runs, double textScale, int maxLines, double width)
{
    auto t = std::make_shared<StyledText>(std::move(runs), textScale, maxLines);
    t->layout(width);
    return t;
}

// The narrowest width at which the text can wrap without breaking a word, or 0 when it has no
// words.
double widestWord(const QString &text, const TextStyle &style, double textScale)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    double w = 0;
    for (const QString &word : text.split(spaces, Qt::SkipEmptyParts))
        w = std::max(w, textWidth(style, word, textScale));
    return w;
}

} // namespace

// An arrangement with the width it was computed for. That width is the cache's only key, so any
// change of statistics or theme has to drop the whole object, as refresh does.
struct HeroStatStrip::Layout : hero_strip_parts::HeroArrangement {
    double width = -1;
};

// The tap target of one statistic: an ink-reacting button when the statistic
// has an action, one node for assistive technology either way.
class HeroStatStrip::Tap : public SolvaneControl {
public:
    Tap(const QString &key, QWidget *parent) : SolvaneControl(parent)
    {
        setObjectName(key);
        setRingRadius(elevation().radiusControl);
    }

    void setStat(const HeroStat &stat)
    {
        // An empty function is passed on too, so a statistic that loses its action also loses its
        // button role, hint and hand cursor.
        setOnActivate(stat.onTap);
        setAccessibleRole(this, stat.onTap ? QAccessible::Button : QAccessible::StaticText);
        setAccessibleName(stat.spoken());
        setAccessibleDescription(stat.onTap ? stat.tapHint.value_or(QString()) : QString());
        setCursor(stat.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Draws nothing at rest. The child lies above the strip's own painting, so the wash must
        // stay faint enough for the figure and label to show through: 4% on hover, 8% when
        // pressed.
        if (!isActivatable() || !(isHovered() || isPressed()))
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(p, QRectF(rect()), elevation().radiusControl,
                        withAlpha(colors().textPrimary, isPressed() ? 0.08 : 0.04));
    }
};

HeroStatStrip::HeroStatStrip(reactive::Container &container, HeroStatsArrangement arrangement,
                             HeroStatStripActions actions, QWidget *parent)
    : ThemedWidget(parent), m_arrangement(arrangement), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("hero-stat-strip"));
    setAccessibleName(QStringLiteral("Plant status"));
    setAccessibleRole(this, QAccessible::Grouping);
    const char *keys[] = {"hero-stat-critical", "hero-stat-unwatched", "hero-stat-assets"};
    for (std::size_t i = 0; i < 3; ++i)
        m_taps[i] = new Tap(QString::fromLatin1(keys[i]), this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a parent layout ask heightForWidth, which is needed because a strip changes height when
    // it switches between columns and rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    reactive::listen(container, alarmConditionsProvider, this, [this](const AlarmConditionsPtr &c) {
        m_conditions = c;
        refresh();
    });
    reactive::listen(container, overviewSnapshotProvider, this, [this](const OverviewSnapshotPtr &s) {
        m_snapshot = s;
        refresh();
    });
}

// Defined here because Layout is a complete type only in this source, and the member that owns one
// is destroyed with the strip.
HeroStatStrip::~HeroStatStrip() = default;

void HeroStatStrip::refresh()
{
    // Stands in until the first conditions arrive. It is static so that the reference below stays
    // valid without copying the conditions.
    static const AlarmConditions none;
    const AlarmConditions &conditions = m_conditions ? *m_conditions : none;
    std::array<HeroStat, 3> stats = heroStatsOf(conditions, m_snapshot.get(), colors());
    const std::function<void()> *actions[] = {&m_actions.onCritical, &m_actions.onBreaches,
                                              &m_actions.onHealth};
    const char *hints[] = {"Shows the critical alarms",
                           "Shows the readings outside their limits with no alert rule",
                           "Shows plant health details"};
    // A statistic whose action was not supplied is left as it is, and its tap child then acts as
    // plain text.
    for (std::size_t i = 0; i < 3; ++i)
        if (*actions[i])
            stats[i] = stats[i].withTap(*actions[i], QString::fromLatin1(hints[i]));
    m_stats = std::move(stats);
    for (std::size_t i = 0; i < 3; ++i)
        m_taps[i]->setStat(m_stats[i]);
    // The cache must go before relayout, since layoutFor would otherwise return the old cells for
    // an unchanged width. updateGeometry tells the parent that the height may have changed.
    m_layout.reset();
    updateGeometry();
    relayout();
    update();
}

// Going through refresh also discards the cached layout, which was measured with the previous
// fonts and spacing.
void HeroStatStrip::appearanceChanged()
{
    // Colours of the figures come from the theme.
    refresh();
    ThemedWidget::appearanceChanged();
}

namespace {

// What each arrangement measures and lays text with: the tokens, the text
// scale and the glyph's side.
struct HeroTextKit {
    // References, not copies: the kit is meant to live only for the layoutFor call that builds it.
    const VorantisTypography &t;
    const VorantisColors &c;
    double u;    // the base step
    double s;    // the type scale
    double ts;   // the text scale
    double icon; // the glyph's side, scaled
    double iconRun;

    // Measures natural, unwrapped widths. The glyph is only flagged here, since the fitting
    // functions add its width and gap themselves.
    HeroStatMeasure measureOf(const HeroStat &st, const TextStyle &fig, const TextStyle &suffix,
                              bool withDetail) const
    {
        HeroStatMeasure m;
        m.figure =
            StyledText({{st.value, fig, st.color}, {st.suffix.value_or(QString()), suffix, c.textSecondary}},
                       ts)
                .naturalWidth();
        m.label = textWidth(t.caption, st.label, ts);
        m.widestWord = widestWord(st.label, t.caption, ts);
        m.detail = withDetail && st.detail ? textWidth(t.meta, *st.detail, ts) : 0;
        m.hasIcon = st.icon.has_value();
        return m;
    }
    std::shared_ptr<StyledText> labelText(const HeroStat &st, double width) const
    {
        // At most two lines. The floor of 1 keeps the layout width positive when glyph or figure
        // has used up the space.
        return styled({{st.label, t.caption, c.textSecondary}}, ts, 2, std::max(1.0, width));
    }
    std::shared_ptr<StyledText> figureText(const HeroStat &st, const TextStyle &fig,
                                           const TextStyle &suffix) const
    {
        // With no width limit a figure stays on one line; placeFigure shrinks it later if it is
        // too wide.
        return styled({{st.value, fig, st.color}, {st.suffix.value_or(QString()), suffix, c.textSecondary}},
                      ts, 1, std::numeric_limits<double>::infinity());
    }
    // The label line: glyph, gap, label; `centred` in columns. Returns its height.
    double placeLabelLine(Cell &cell, const HeroStat &st, double x, double y, double width,
                          bool centred) const
    {
        const double lead = st.icon ? iconRun : 0.0;
        cell.label.text = labelText(st, width - lead);
        const double groupW = lead + cell.label.text->width();
        const double gx = centred ? x + std::max(0.0, (width - groupW) / 2) : x;
        // Height of a single line, so the glyph is centred on the first line of a wrapped label
        // rather than on the whole block. A two-line label 32 high gives 16, which puts a 14 high
        // glyph 1 below the top.
        const double lineH =
            cell.label.text->lineCount() > 0 ? cell.label.text->height() / cell.label.text->lineCount() : 0.0;
        if (st.icon)
            cell.icon = QRectF(gx, y + std::max(0.0, (lineH - icon) / 2), icon, icon);
        cell.label.at = QPointF(gx + lead, y);
        return std::max(cell.label.text->height(), st.icon ? icon : 0.0);
    }
};

// The figure shrunk to fit `width`, bottom-aligned at `bottom`, placed at x.
void placeFigure(PlacedText &f, double x, double bottom, double width, bool centred)
{
    const double nw = f.text->width();
    // Figures only shrink and never grow. A figure 120 wide in a space of 90 gets 0.75, so one 40
    // high becomes 30 high and its top moves down to keep the bottom on the shared line.
    f.scale = nw > width && nw > 0 ? width / nw : 1.0;
    const double w = nw * f.scale;
    f.at = QPointF(centred ? x + (width - w) / 2 : x, bottom - f.text->height() * f.scale);
}

// Three columns, each its figure over its label (and, wide, its detail).
void arrangeColumns(HeroArrangement *l, const HeroTextKit &kit, const std::array<HeroStat, 3> &stats,
                    bool wide)
{
    const auto &t = kit.t;
    const auto &c = kit.c;
    const double u = kit.u;
    const double s = kit.s;
    const double ts = kit.ts;
    const double icon = kit.icon;
    const double iconRun = kit.iconRun;
    std::array<TextStyle, 3> figStyles;
    std::array<HeroStatMeasure, 3> measures;
    for (std::size_t i = 0; i < 3; ++i) {
        const bool lead = stats[i].lead;
        figStyles[i] = t.figureHero.withSize((lead ? (wide ? 48 : 40) : (wide ? 40 : 32)) * s);
        measures[i] = kit.measureOf(stats[i], figStyles[i], t.figureMedium, wide);
        // heroColumnsFitFor counts the glyph at its unscaled side, so the growth from the text
        // scale is added to the label here. At a text scale of 1.5 that is 21 - 14 = 7.
        if (measures[i].hasIcon) // measured with the scaled glyph
            measures[i].label += (icon - kIconSide);
    }
    l->form = Form::columns;
    l->fit = heroColumnsFitFor(measures, wide, u);
    const double p = l->fit.sideInset;
    // The tallest figure sets the box for all three, and each is aligned to its bottom, so the
    // larger lead figure stands on the same line as the others.
    double figureBox = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        l->cells[i].figure.text = kit.figureText(stats[i], figStyles[i], t.figureMedium);
        figureBox = std::max(figureBox, l->cells[i].figure.text->height());
    }
    double x = 0;
    double height = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        Cell &cell = l->cells[i];
        const HeroStat &st = stats[i];
        const double colW = l->fit.widths[i];
        const double left = x + 1 + p;
        const double inner = std::max(1.0, colW - 1 - 2 * p);
        double y = 3 * u;
        placeFigure(cell.figure, left, y + figureBox, inner, false);
        y += figureBox + u;
        if (l->fit.iconsOnOwnLine) {
            if (st.icon)
                cell.icon = QRectF(left, y, icon, icon);
            // Advances even in a column without a glyph, so that the labels of all three start at
            // the same height.
            y += icon;
            cell.label.text = kit.labelText(st, inner);
            cell.label.at = QPointF(left, y);
            y += cell.label.text->height();
        } else {
            const double lead = st.icon ? iconRun : 0.0;
            cell.label.text = kit.labelText(st, inner - lead);
            const double lineH = cell.label.text->lineCount() > 0
                                     ? cell.label.text->height() / cell.label.text->lineCount()
                                     : 0.0;
            if (st.icon)
                cell.icon = QRectF(left, y + std::max(0.0, (lineH - icon) / 2), icon, icon);
            cell.label.at = QPointF(left + lead, y);
            y += std::max(cell.label.text->height(), st.icon ? icon : 0.0);
        }
        if (wide && st.detail) {
            y += u / 2;
            cell.detail.text = styled({{*st.detail, t.meta, c.textTertiary}}, ts, 2, inner);
            cell.detail.at = QPointF(left, y);
            y += cell.detail.text->height();
        }
        height = std::max(height, y + 3 * u);
        // The height stays 0 until every column is measured; the loop below then gives all cells
        // the tallest one, so tap targets and rules span the full height.
        cell.box = QRectF(x, 0, colW, 0);
        x += colW;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        l->cells[i].box.setHeight(height);
        if (i > 0)
            l->rules.emplace_back(l->cells[i].box.left() + 0.5, 0, l->cells[i].box.left() + 0.5, height);
    }
    l->height = height;
}

// A strip cut in three columns, figures on one bottom line, labels centred.
void arrangeStripColumns(HeroArrangement *l, const HeroTextKit &kit, const std::array<HeroStat, 3> &stats,
                         double W)
{
    const auto &t = kit.t;
    const double u = kit.u;
    const double s = kit.s;
    l->form = Form::stripColumns;
    const double colW = W / 3;
    // The 4 units are the two side margins that heroStripFitsColumns also reserved; the two must
    // change together.
    const double inner = std::max(1.0, colW - 4 * u);
    // Figures share one bottom line so the labels line up.
    double figureBox = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const HeroStat &st = stats[i];
        l->cells[i].figure.text =
            kit.figureText(st, t.figureMedium.withSize((st.lead ? 32 : 28) * s), t.title);
        figureBox = std::max(figureBox, l->cells[i].figure.text->height());
    }
    double height = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        Cell &cell = l->cells[i];
        const HeroStat &st = stats[i];
        const double left = i * colW + 2 * u;
        double y = 3 * u;
        placeFigure(cell.figure, left, y + figureBox, inner, true);
        y += figureBox + u;
        y += kit.placeLabelLine(cell, st, left, y, inner, true);
        height = std::max(height, y + 3 * u);
        cell.box = QRectF(i * colW, 0, colW, 0);
    }
    // Rules are rounded to whole pixels and moved by a half so that a thin line falls on one pixel
    // column. At a width of 400 the column edges 133.33 and 266.67 give rules at 133.5 and 267.5.
    for (std::size_t i = 0; i < 3; ++i) {
        l->cells[i].box.setHeight(height);
        if (i > 0)
            l->rules.emplace_back(std::round(i * colW) + 0.5, 0, std::round(i * colW) + 0.5, height);
    }
    l->height = height;
}

// One row a statistic, its label on the left and its figure on the right.
void arrangeRows(HeroArrangement *l, const HeroTextKit &kit, const std::array<HeroStat, 3> &stats, double W,
                 const VorantisSpacing &sp)
{
    const auto &t = kit.t;
    const double u = kit.u;
    l->form = Form::rows;
    const double side = sp.lg;
    const double inner = std::max(1.0, W - 2 * side);
    double y = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        Cell &cell = l->cells[i];
        const HeroStat &st = stats[i];
        cell.figure.text = kit.figureText(st, t.figureMedium, t.title);
        const double figW = std::min(cell.figure.text->width(), inner);
        // The figure takes its width first and the label wraps in what is left, less a gap of 2
        // units.
        const double labelW = std::max(1.0, inner - figW - 2 * u);
        // The label line is placed twice: once into a throwaway cell to learn its height, then for
        // real once the row height is known and it can be centred.
        Cell probe;
        const double labelH = kit.placeLabelLine(probe, st, side, 0, labelW, false);
        const double contentH = std::max(labelH, cell.figure.text->height());
        // The row keeps at least the minimum tap target, as the whole row is the tap area; taller
        // content gets 2 units above and below.
        const double rowH = std::max(sp.minTapTarget, contentH + 4 * u);
        const double top = y + (rowH - contentH) / 2;
        kit.placeLabelLine(cell, st, side, top + (contentH - labelH) / 2, labelW, false);
        const double figH = cell.figure.text->height();
        placeFigure(cell.figure, W - side - figW, top + (contentH + figH) / 2, figW, false);
        cell.box = QRectF(0, y, W, rowH);
        if (i > 0)
            l->rules.emplace_back(0, y + 0.5, W, y + 0.5);
        y += rowH;
    }
    l->height = y;
}

} // namespace

// Returns the cached arrangement when the width matches exactly, and otherwise replaces it. The
// reference therefore holds only until refresh or a call with another width, so callers must not
// keep it across either.
const HeroStatStrip::Layout &HeroStatStrip::layoutFor(double W) const
{
    if (m_layout && m_layout->width == W)
        return *m_layout;
    auto l = std::make_unique<Layout>();
    l->width = W;
    const auto &t = typography();
    const auto &sp = spacing();
    const double u = sp.xs;
    const double ts = TextScale::of(this);
    const double icon = kIconSide * ts;
    // Filled by position, so the values must follow the order of the kit's fields; several are
    // plain doubles and a swap would still compile.
    const HeroTextKit kit{t, colors(), u, t.scale, ts, icon, icon + 1.5 * u};

    if (m_arrangement != HeroStatsArrangement::strip) {
        arrangeColumns(l.get(), kit, m_stats, m_arrangement == HeroStatsArrangement::wideColumns);
    } else {
        std::array<HeroStatMeasure, 3> measures;
        for (std::size_t i = 0; i < 3; ++i) {
            measures[i] = kit.measureOf(m_stats[i], t.figureMedium, t.figureMedium, false);
            // The same correction as in arrangeColumns, but on the widest word, which is what the
            // strip test compares.
            if (measures[i].hasIcon)
                measures[i].widestWord += (icon - kIconSide);
        }
        if (heroStripFitsColumns(measures, W, u))
            arrangeStripColumns(l.get(), kit, m_stats, W);
        else
            arrangeRows(l.get(), kit, m_stats, W, sp);
    }
    m_layout = std::move(l);
    return *m_layout;
}

bool HeroStatStrip::showsRows() const
{
    return layoutFor(panelWidth(width())).form == Form::rows;
}

// Only the column arrangements fill the fit; for a strip this returns its default values. The
// reference points into the cached layout and lasts no longer than that does.
const HeroColumnsFit &HeroStatStrip::columnsFit() const
{
    return layoutFor(panelWidth(width())).fit;
}

double HeroStatStrip::panelWidth(double width) const
{
    // Columns stand in the panel the hero gives them: three column units.
    if (m_arrangement == HeroStatsArrangement::strip)
        return width;
    // The given width is ignored here, so the height of the column arrangements does not depend on
    // it. With a spacing step of 4 the panel is 504 wide, or 384 when narrow.
    return 3 * heroColumnUnitWidth(m_arrangement == HeroStatsArrangement::wideColumns, spacing().xs);
}

int HeroStatStrip::heightForWidth(int width) const
{
    // Rounded up so that a fractional height does not cut off the last line.
    return int(std::ceil(layoutFor(panelWidth(width)).height));
}

QSize HeroStatStrip::sizeHint() const
{
    // For a strip the hint follows its current width, floored at 1 so that it is not laid out at
    // zero width before it is first sized.
    const int w = int(panelWidth(std::max(width(), 1)));
    return {w, heightForWidth(w)};
}

QSize HeroStatStrip::minimumSizeHint() const
{
    // Leaves the parent free to make it as small as it needs; the arrangement adapts or shrinks
    // its figures.
    return {0, 0};
}

void HeroStatStrip::resizeEvent(QResizeEvent *)
{
    relayout();
}

void HeroStatStrip::relayout()
{
    const Layout &l = layoutFor(panelWidth(width()));
    // toAlignedRect rounds outwards, so a tap target covers its whole cell even where column edges
    // are fractional.
    for (std::size_t i = 0; i < 3; ++i)
        m_taps[i]->setGeometry(l.cells[i].box.toAlignedRect());
}

void HeroStatStrip::paintEvent(QPaintEvent *)
{
    const Layout &l = layoutFor(panelWidth(width()));
    const auto &c = colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QPen(c.hairlineFaint.value_or(c.hairline), elevation().hairlineWidth));
    for (const QLineF &rule : l.rules)
        p.drawLine(rule);
    auto paintPlaced = [&p](const PlacedText &t) {
        if (!t.text)
            return;
        p.save();
        // Translating before scaling keeps the position in strip coordinates; in the other order a
        // shrunk figure would also be moved towards the origin.
        p.translate(t.at);
        p.scale(t.scale, t.scale);
        t.text->paint(p, QPointF());
        p.restore();
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const Cell &cell = l.cells[i];
        paintPlaced(cell.figure);
        if (cell.icon && m_stats[i].icon)
            icons::paintIcon(p, *cell.icon, *m_stats[i].icon, cell.icon->height(), c.textSecondary);
        paintPlaced(cell.label);
        paintPlaced(cell.detail);
    }
}

} // namespace vo::overview

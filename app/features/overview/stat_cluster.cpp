/*
 * Turns the alarm conditions and the overview snapshot into two boxed figures, critical conditions
 * and assets online, and lays them out 3 to 2 along the cluster's axis. Each provider listener
 * stores its value and calls refresh(), which rebuilds the content of both boxes from whatever has
 * arrived and then places them. A box measures and paints through the same arrange(), so the
 * heights the cluster asks for match what is drawn.
 */
#include "app/features/overview/stat_cluster.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/styled_text.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/tokens/colors.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/hero_stat_strip.h"
#include "app/features/overview/overview_snapshot.h"
#include "lib/reactive/widget_subscription.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo::overview {

namespace {

// Stands where a number would claim more than is known.
const QString kClusterNoValue = QStringLiteral("\u2014");
constexpr double kCriticalShare = 3; // of 5 parts
constexpr double kAssetsShare = 2;

QString counted(int n, const char *one, const char *many)
{
    // Only 1 takes the singular, so 0 reads "0 breaches".
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

} // namespace

double inlineCaptionRoom(double inner, double figureWidth, double gap)
{
    // The figure may hold back at most a third of the width, and the caption may take the rest.
    // With inner 180, gap 8 and a figure 90 wide, the figure keeps 60 and the caption gets up to
    // 112; a figure 40 wide leaves it 132.
    const double figureKeeps = std::min(std::max(0.0, figureWidth), inner / 3);
    return std::max(1.0, inner - gap - figureKeeps);
}

StatClusterContent statClusterContentOf(const AlarmConditions &conditions, const OverviewSnapshot *snapshot,
                                        const VorantisColors &colors)
{
    StatClusterContent out;
    const int critical = conditions.critical();
    // Without the alert list a 0 would read as all clear, and every breach as
    // one that no alert rule watches.
    const bool blind = conditions.alertsUnavailable;
    // Nor may it when every read failed before any reading came.
    const AssetsOnline online = assetsOnlineOf(snapshot);
    const QString readingsUnavailable = QStringLiteral("Readings unavailable");

    BoxedFigureContent &first = out.critical;
    first.label = QStringLiteral("Critical conditions");
    // Only a zero gives way to the dash. A count above zero is shown even with the alert list or
    // the readings missing, since those conditions are known to exist.
    first.value = (blind || online.unread) && critical == 0 ? kClusterNoValue : QString::number(critical);
    if (critical > 0)
        first.valueColor = conditions.hasUnackedCritical ? colors.alarmText : colors.warningText;
    else
        first.valueColor = colors.textSecondary;
    first.captionInline = true;
    // The order matters: missing alerts outrank missing readings, and both outrank the split. A
    // plain zero with both sources at hand gets no caption.
    if (blind) {
        first.caption = QStringLiteral("Alerts unavailable");
    } else if (online.unread && critical == 0) {
        first.caption = readingsUnavailable;
    } else if (critical > 0) {
        // Two alarms and one breach give "2 alarms · 1 breach".
        const auto [alarms, breaches] = criticalSplitOf(conditions);
        first.caption = counted(alarms, "alarm", "alarms") + QStringLiteral(" \u00B7 ") +
                        counted(breaches, "breach", "breaches");
    }
    if (conditions.unackedCount > 0)
        first.registerLines.push_back(
            {QString::number(conditions.unackedCount) + QStringLiteral(" unacknowledged ") +
                 QString::fromLatin1(conditions.unackedCount == 1 ? "alert" : "alerts"),
             colors.textTertiary});
    if (!blind) {
        const std::vector<AlarmConditionRow> unwatched = conditions.unmatchedPanelBreaches();
        if (!unwatched.empty()) {
            // One critical row is enough to give the whole line the alarm colour.
            const bool anyCritical = std::any_of(unwatched.begin(), unwatched.end(),
                                                 [](const AlarmConditionRow &r) { return r.critical; });
            first.registerLines.push_back({QStringLiteral("UNWATCHED ") +
                                               QString::number(int(unwatched.size())) +
                                               QStringLiteral(" \u00B7 no alert rule"),
                                           anyCritical ? colors.alarmText : colors.warningText});
        }
    }

    BoxedFigureContent &second = out.assets;
    second.label = QStringLiteral("Assets online");
    // With 7 fresh of 9 the figure is "7/9"; each kind other than counted shows the dash, and the
    // unreachable kind also changes the caption below.
    second.value = online.kind == AssetsOnline::Kind::counted
                       ? QString::number(online.fresh) + QLatin1Char('/') + QString::number(online.total)
                       : kClusterNoValue;
    second.valueColor = colors.textPrimary;
    second.caption =
        online.kind == AssetsOnline::Kind::unreachable ? readingsUnavailable : QStringLiteral("reporting");
    second.captionInline = true;
    if (online.kind == AssetsOnline::Kind::counted && online.unavailable > 0)
        second.registerLines.push_back(
            {QString::number(online.unavailable) + QStringLiteral(" unavailable"), colors.textTertiary});
    return out;
}

// ---------------------------------------------------------------- boxed figure

// A card with an upper-case label, one figure scaled down to fit its width,
// an optional caption and a register of short lines under the figure.
class BoxedFigure : public ThemedWidget {
public:
    BoxedFigure(const QString &key, QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(key);
        setAccessibleRole(this, QAccessible::StaticText);
    }

    // Replaces the content and rebuilds the accessible name from the same strings, for example
    // "Assets online: 7/9, reporting, 2 unavailable". It only schedules a repaint; a changed
    // height is announced by the cluster's refresh().
    void setContent(BoxedFigureContent content, BoxedFigureStyle style, bool fill)
    {
        m_content = std::move(content);
        m_style = style;
        m_fill = fill;
        QString spoken = m_content.label + QStringLiteral(": ") + m_content.value;
        if (m_content.caption)
            spoken += QStringLiteral(", ") + *m_content.caption;
        for (const ClusterLine &line : m_content.registerLines)
            spoken += QStringLiteral(", ") + line.text;
        setAccessibleName(spoken);
        update();
    }

    const BoxedFigureContent &content() const { return m_content; }

    // The height of the content at that width, padding included.
    double contentHeight(double width) const { return arrange(width, -1).height; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Arranged with the real height here, so a filling box can centre its figure;
        // contentHeight() passes -1 to get the natural height.
        const Arranged a = arrange(width(), height());
        const auto &c = colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Inset by half a pixel so that the border's stroke stays inside the widget instead of
        // being cut at its edge.
        paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), elevation().radiusSurface,
                        c.surface, c.border, elevation().hairlineWidth);
        a.label.paint(p, a.labelAt);
        p.save();
        // Moved before scaling, so the position stays in widget pixels and only the figure
        // shrinks. The restore keeps the scale away from the caption and the lines.
        p.translate(a.figureAt);
        p.scale(a.figureScale, a.figureScale);
        a.figure.paint(p, QPointF());
        p.restore();
        if (!a.caption.isEmpty())
            a.caption.paint(p, a.captionAt);
        for (std::size_t i = 0; i < a.lines.size(); ++i)
            a.lines[i].paint(p, a.linesAt[i]);
    }

private:
    // The result of one layout pass. Positions are top left corners in widget pixels, and lines
    // and linesAt run in parallel. The figure is laid out at full size, so its width and height
    // must be multiplied by figureScale before use.
    struct Arranged {
        StyledText label;
        QPointF labelAt;
        StyledText figure;
        QPointF figureAt;
        double figureScale = 1;
        StyledText caption;
        QPointF captionAt;
        std::vector<StyledText> lines;
        std::vector<QPointF> linesAt;
        double height = 0;
    };

    TextStyle valueStyle() const
    {
        const auto &t = typography();
        switch (m_style) {
        case BoxedFigureStyle::critical:
            return t.display;
        case BoxedFigureStyle::assetsLarge:
            return t.figureHero;
        case BoxedFigureStyle::assetsSmall: {
            // A hero style without a positive size counts as 48, which makes the small figure 32.
            const double size = t.figureHero.size > 0 ? t.figureHero.size : 48;
            return t.figureHero.withSize(size * 2 / 3);
        }
        }
        return t.figureHero;
    }

    // Lays the content out in a box `width` wide; `boxHeight` < 0 measures.
    Arranged arrange(double width, double boxHeight) const
    {
        const auto &t = typography();
        const auto &c = colors();
        const auto &sp = spacing();
        const double ts = TextScale::of(this);
        const double pad = sp.md;
        // Kept at 1 or more, so a box narrower than its padding still gives a positive width to
        // lay out in and to divide.
        const double inner = std::max(1.0, width - 2 * pad);
        const double inf = std::numeric_limits<double>::infinity();
        Arranged a;
        a.label = StyledText({{m_content.label.toUpper(), t.label, c.textSecondary}}, ts, 1);
        a.label.layout(inner);
        a.labelAt = QPointF(pad, pad);
        double y = pad + a.label.height() + sp.xs;

        a.figure = StyledText({{m_content.value, valueStyle(), m_content.valueColor}}, ts, 1);
        // Laid out without a width limit to learn its natural width; the scale below makes it fit
        // instead of a line break or a cut.
        a.figure.layout(inf);
        const bool inlineCaption = m_content.caption && m_content.captionInline;
        if (m_content.caption) {
            a.caption = StyledText({{*m_content.caption, t.caption, c.textTertiary}}, ts, 1);
            a.caption.layout(inlineCaption ? inlineCaptionRoom(inner, a.figure.width(), sp.sm) : inner);
        }
        // Counts the width the caption really takes, not the room it was offered, so a short
        // caption leaves more to the figure. With inner 180, gap 8 and a figure 90 wide, a caption
        // of 112 leaves 60 and a scale of 2/3, while one of 40 leaves 132 and a scale of 1. The
        // figure is only ever scaled down.
        const double captionRun = inlineCaption ? a.caption.width() + sp.sm : 0.0;
        const double figureRoom = std::max(1.0, inner - captionRun);
        a.figureScale = a.figure.width() > figureRoom ? figureRoom / a.figure.width() : 1.0;
        const double figH = a.figure.height() * a.figureScale;
        const double rowH = std::max(figH, inlineCaption ? a.caption.height() : 0.0);

        // What follows the figure row, to know how far the row may grow.
        double after = 0;
        // This sum has to match the steps taken below the row further down, including both 2 px
        // gaps; otherwise a filling row would push the last lines out of the box or leave a hole.
        if (m_content.caption && !inlineCaption)
            after += 2 + a.caption.height();
        for (const ClusterLine &line : m_content.registerLines) {
            StyledText l({{line.text, t.caption, line.color}}, ts, 1);
            l.layout(inner);
            a.lines.push_back(std::move(l));
        }
        double registerH = 0;
        for (const StyledText &l : a.lines)
            registerH += l.height();
        if (!a.lines.empty())
            after += 2 + registerH;

        // In the vertical cluster the figure row takes what the box leaves free.
        const double grownRow = m_fill && boxHeight >= 0 ? std::max(rowH, boxHeight - pad - after - y) : rowH;
        // The row starts right under the label, and the figure is centred in it. With a box of
        // 200, pad 12, y at 40 and 20 needed below, a filling row is 128 high, and a figure 48
        // high starts at 80. A box too low for its content keeps the natural row and overflows.
        const double rowTop = y;
        const double rowMid = rowTop + grownRow / 2;
        a.figureAt = QPointF(pad, rowMid - figH / 2);
        if (inlineCaption) {
            // Sits on the figure's baseline, so both read as one line.
            const double baseline = a.figureAt.y() + a.figure.firstBaseline() * a.figureScale;
            // The figure's baseline was scaled with it, but the caption is drawn at full size, so
            // its own baseline is subtracted unscaled.
            a.captionAt =
                QPointF(pad + a.figure.width() * a.figureScale + sp.sm, baseline - a.caption.firstBaseline());
        }
        y = rowTop + grownRow;
        if (m_content.caption && !inlineCaption) {
            y += 2;
            a.captionAt = QPointF(pad, y);
            y += a.caption.height();
        }
        if (!a.lines.empty()) {
            y += 2;
            for (const StyledText &l : a.lines) {
                a.linesAt.emplace_back(pad, y);
                y += l.height();
            }
        }
        a.height = y + pad;
        return a;
    }

    BoxedFigureContent m_content;
    BoxedFigureStyle m_style = BoxedFigureStyle::critical;
    bool m_fill = false;
};

// ---------------------------------------------------------------- cluster

StatCluster::StatCluster(reactive::Container &container, Axis axis, QWidget *parent)
    : ThemedWidget(parent), m_axis(axis),
      m_critical(new BoxedFigure(QStringLiteral("stat-cluster-critical"), this)),
      m_assets(new BoxedFigure(QStringLiteral("stat-cluster-assets"), this))
{
    setObjectName(QStringLiteral("stat-cluster"));
    // Only side by side does the height follow from the width, as the captions and figures fit
    // themselves to it. The policy flag lets a parent layout ask heightForWidth().
    if (axis == Axis::horizontal) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Either listener may deliver first: each stores its own half, and refresh() copes with the
    // other still being null.
    reactive::listen(container, alarmConditionsProvider, this, [this](const AlarmConditionsPtr &c) {
        m_conditions = c;
        refresh();
    });
    reactive::listen(container, overviewSnapshotProvider, this, [this](const OverviewSnapshotPtr &s) {
        m_snapshot = s;
        refresh();
    });
}

StatCluster::~StatCluster() = default;

void StatCluster::refresh()
{
    // Default conditions stand in until the first ones arrive; the snapshot may be passed on as
    // null.
    static const AlarmConditions none;
    m_content = statClusterContentOf(m_conditions ? *m_conditions : none, m_snapshot.get(), colors());
    const bool vertical = m_axis == Axis::vertical;
    m_critical->setContent(m_content.critical, BoxedFigureStyle::critical, vertical);
    m_assets->setContent(m_content.assets,
                         vertical ? BoxedFigureStyle::assetsLarge : BoxedFigureStyle::assetsSmall, vertical);
    // New content can change the wanted size, so the parent layout is told. The boxes are also
    // placed directly, because a parent that keeps the size sends no resize event.
    updateGeometry();
    relayout();
}

void StatCluster::appearanceChanged()
{
    // The content holds resolved colours, so a new theme needs it rebuilt; a repaint alone would
    // keep the old ones.
    refresh();
    ThemedWidget::appearanceChanged();
}

bool StatCluster::hasHeightForWidth() const
{
    return m_axis == Axis::horizontal;
}

namespace {

// The two shares of a length, `gap` apart: 3 parts and 2 parts.
std::pair<double, double> shares(double length, double gap)
{
    // Only the first share is rounded and the second takes the remainder, so both add up to the
    // free length. A length of 209 with gap 8 leaves 201, split into 121 and 80. A length below
    // the gap gives two zeros.
    const double free = std::max(0.0, length - gap);
    const double first = std::round(free * kCriticalShare / (kCriticalShare + kAssetsShare));
    return {first, free - first};
}

} // namespace

int StatCluster::heightForWidth(int width) const
{
    const double gap = spacing().sm;
    if (m_axis == Axis::horizontal) {
        const auto [a, b] = shares(width, gap);
        // Each box is measured at the width relayout() will give it, and the taller one decides.
        return int(std::ceil(std::max(m_critical->contentHeight(a), m_assets->contentHeight(b))));
    }
    return int(std::ceil(m_critical->contentHeight(width) + gap + m_assets->contentHeight(width)));
}

QSize StatCluster::sizeHint() const
{
    // Measured at the current width, with 1 as the least before any layout has happened.
    const int w = std::max(width(), 1);
    if (m_axis == Axis::horizontal)
        return {w, heightForWidth(w)};
    // Tall enough that each box gets its content in its share.
    const double gap = spacing().sm;
    const double total = (kCriticalShare + kAssetsShare);
    // Each content height is scaled up to the total at which its share just holds it, and the
    // larger total wins. Contents of 90 and 80 ask for 150 and 200; 200 plus a gap of 8 is 208,
    // which shares() splits back into 120 and 80.
    const double need = std::max(m_critical->contentHeight(w) * total / kCriticalShare,
                                 m_assets->contentHeight(w) * total / kAssetsShare);
    return {w, int(std::ceil(need + gap))};
}

void StatCluster::resizeEvent(QResizeEvent *)
{
    relayout();
}

void StatCluster::relayout()
{
    const double gap = spacing().sm;
    if (m_axis == Axis::vertical) {
        // The first share is whole, but a fractional gap leaves a fraction in the second. Cutting
        // both its start and its length down keeps the second box from reaching past the cluster's
        // edge.
        const auto [a, b] = shares(height(), gap);
        m_critical->setGeometry(0, 0, width(), int(a));
        m_assets->setGeometry(0, int(a + gap), width(), int(b));
    } else {
        const auto [a, b] = shares(width(), gap);
        m_critical->setGeometry(0, 0, int(a), height());
        m_assets->setGeometry(int(a + gap), 0, int(b), height());
    }
    // Setting an unchanged geometry triggers no repaint, so both boxes are asked for one here.
    m_critical->update();
    m_assets->update();
}

} // namespace vo::overview

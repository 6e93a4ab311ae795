/*
 * Draws a time range chooser from up to three parts, a menu trigger, a strip of preset segments
 * and a refresh button, with the variant deciding which appear. Changes to the presets, the active
 * id or the refresh handler run through rebuild(), which hands the trigger its state, recreates
 * the segments and lays everything out again. A choice from menu or segment goes to one selection
 * callback; the control doesn't change its own active id, so the owner must set it to move the
 * highlight. Size hints and placement use the same gaps and must stay in step.
 */
#include "app/design_system/components/controls/time_range_control.h"

#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/overlays/solvane_menu.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "lib/async/spawn.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace vo {
namespace {

constexpr char16_t kRangeGlyph = 0xE087;   // clock
constexpr char16_t kRefreshGlyph = 0xE145; // refresh
constexpr double kRadius = 8;

// One preset in the strip. Whether it is active is fixed at construction, so a change of selection
// needs new segments, which rebuild() makes.
class PaintedSegment : public SolvaneControl {
public:
    PaintedSegment(const TimeRangePreset &preset, bool active, QWidget *parent)
        : SolvaneControl(parent), m_preset(preset), m_active(active)
    {
        setObjectName(QStringLiteral("solvane-time-range-segment-") + preset.id);
        setAccessibleName(preset.label);
        setAccessibleSelected(this, active);
        setRingRadius(kRadius - 1);
    }
    bool active() const { return m_active; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto &c = colors();
        // The tint is inset by one pixel with a radius one smaller, so it sits inside the strip's
        // outline, which the parent paints underneath.
        if (m_active)
            paintRoundedBox(p, QRectF(rect()).adjusted(1, 1, -1, -1), kRadius - 1, withAlpha(c.accent, 0.12));
        const TextStyle style = m_active ? typography().meta.withWeight(600) : typography().meta;
        paintTextLine(p, QRectF(rect()), style, m_preset.shortLabel, m_active ? c.accent : c.textSecondary,
                      Qt::AlignCenter, TextScale::of(this));
    }

private:
    TimeRangePreset m_preset;
    bool m_active;
};

class IconButton : public SolvaneControl {
public:
    IconButton(char16_t glyph, QWidget *parent) : SolvaneControl(parent), m_glyph(glyph)
    {
        setRingRadius(kRadius);
    }
    QSize sizeHint() const override
    {
        const int s = int(std::ceil(spacing().minTapTarget));
        return QSize(s, s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (isHovered())
            paintRoundedBox(p, QRectF(rect()), kRadius, withAlpha(colors().textPrimary, isPressed() ? 0.12 : 0.06));
        icons::paintIcon(p, QRectF(rect()).adjusted((width() - 18) / 2.0, (height() - 18) / 2.0, -(width() - 18) / 2.0,
                                                    -(height() - 18) / 2.0),
                         m_glyph, 18, colors().textSecondary);
    }

private:
    char16_t m_glyph;
};

} // namespace

const QList<TimeRangePreset> &standardTimeRangePresets()
{
    using std::chrono::seconds;
    // Months count as 30 days, so 3mo is 90 × 86400 = 7776000 seconds, but the year is 365 days
    // rather than twelve such months. No two durations are equal, so a span matches at most one
    // id.
    static const QList<TimeRangePreset> presets = {
        {QStringLiteral("1h"), QStringLiteral("Last 1 hour"), QStringLiteral("1h"), seconds(3600)},
        {QStringLiteral("6h"), QStringLiteral("Last 6 hours"), QStringLiteral("6h"), seconds(21600)},
        {QStringLiteral("24h"), QStringLiteral("Last 24 hours"), QStringLiteral("24h"), seconds(86400)},
        {QStringLiteral("7d"), QStringLiteral("Last 7 days"), QStringLiteral("7d"), seconds(604800)},
        {QStringLiteral("30d"), QStringLiteral("Last 30 days"), QStringLiteral("30d"), seconds(2592000)},
        {QStringLiteral("3mo"), QStringLiteral("Last 3 months"), QStringLiteral("3mo"), seconds(7776000)},
        {QStringLiteral("6mo"), QStringLiteral("Last 6 months"), QStringLiteral("6mo"), seconds(15552000)},
        {QStringLiteral("9mo"), QStringLiteral("Last 9 months"), QStringLiteral("9mo"), seconds(23328000)},
        {QStringLiteral("1y"), QStringLiteral("Last 1 year"), QStringLiteral("1y"), seconds(31536000)},
    };
    return presets;
}

std::optional<QString> standardPresetIdForSpan(qint64 spanMs)
{
    for (const TimeRangePreset &p : standardTimeRangePresets()) {
        // The match is exact to the millisecond: 3600000 gives "1h", 3600001 gives none.
        if (std::chrono::duration_cast<std::chrono::milliseconds>(p.duration).count() == spanMs)
            return p.id;
    }
    return std::nullopt;
}

std::optional<TimeRangePreset> activeTimeRangePreset(const QList<TimeRangePreset> &presets,
                                                     const std::optional<QString> &activeId)
{
    if (!activeId)
        return std::nullopt;
    for (const auto &p : presets)
        if (p.id == *activeId)
            return p;
    return std::nullopt;
}

QString timeRangeTriggerText(const std::optional<TimeRangePreset> &active, bool compact)
{
    if (compact)
        return active ? active->shortLabel : QStringLiteral("\u2026");
    return active ? active->label : QStringLiteral("Custom range");
}

// Uses the full label whatever the variant, so a compact trigger showing just "1h" is still named
// "Time range: Last 1 hour".
QString timeRangeAccessibleLabel(const std::optional<TimeRangePreset> &active)
{
    return QStringLiteral("Time range: ") + (active ? active->label : QStringLiteral("Custom range"));
}

TimeRangeMenuTrigger::TimeRangeMenuTrigger(bool compact, QWidget *parent) : SolvaneControl(parent), m_compact(compact)
{
    setObjectName(QStringLiteral("solvane-time-range-menu"));
    setRingRadius(kRadius);
    setAccessibleExpanded(this, false);
    // The menu runs as a coroutine that outlasts this call; m_open keeps a second activation from
    // opening another one meanwhile.
    setOnActivate([this] {
        if (!m_open)
            async::spawn(openMenu(), QStringLiteral("time range menu"));
    });
}

void TimeRangeMenuTrigger::setState(const QList<TimeRangePreset> &presets, const std::optional<TimeRangePreset> &active)
{
    m_presets = presets;
    m_active = active;
    setAccessibleName(timeRangeAccessibleLabel(active));
    updateGeometry();
    update();
}

QCoro::Task<> TimeRangeMenuTrigger::openMenu()
{
    if (m_open)
        co_return;
    m_open = true;
    setAccessibleExpanded(this, true);
    // Copies, because setState() may replace both members while the menu is open; the rows keep to
    // the list it was opened with.
    const QList<TimeRangePreset> presets = m_presets;
    const std::optional<QString> activeId = m_active ? std::optional<QString>(m_active->id) : std::nullopt;
    const SolvaneMenu::ContentBuilder builder = [presets, activeId](SolvaneMenu &menu) {
        QList<QWidget *> rows;
        for (const auto &preset : presets)
            rows.push_back(new SolvaneMenuItem(preset.label, activeId && *activeId == preset.id,
                                               [&menu, preset] { menu.pop(preset); }));
        return solvaneMenuColumn(rows);
    };
    // The trigger can be destroyed while the coroutine is suspended, so no member may be touched
    // after the wait until this guard has been tested.
    QPointer<TimeRangeMenuTrigger> self(this);
    const std::optional<TimeRangePreset> chosen = co_await showSolvaneMenu<TimeRangePreset>(this, builder);
    // A trigger hidden in the meantime still resets its open state, or it could never open again,
    // but it takes no focus and drops the choice.
    if (!self || !isVisible()) {
        if (self) {
            m_open = false;
            setAccessibleExpanded(this, false);
        }
        co_return;
    }
    m_open = false;
    setAccessibleExpanded(this, false);
    setFocus(Qt::PopupFocusReason);
    update();
    // Called last, after the state is reset: the callback may feed a new state back into this
    // trigger, and nothing here touches members afterwards.
    if (chosen && m_onSelected)
        m_onSelected(*chosen);
}

QSize TimeRangeMenuTrigger::sizeHint() const
{
    // Must add up to what paintEvent() lays out: padding on both sides, text, a 4 pixel gap and a
    // 14 pixel chevron, plus the 16 pixel clock and its 6 pixel gap when not compact. Text 40 wide
    // needs 24 + 40 + 18 + 22 = 104, or 20 + 40 + 18 = 78 when compact.
    const double pad = m_compact ? 10 : 12;
    double w = 2 * pad + textWidth(typography().meta, timeRangeTriggerText(m_active, m_compact), TextScale::of(this)) +
               4 + 14;
    if (!m_compact)
        w += 16 + 6;
    return QSize(int(std::ceil(w)), int(std::ceil(spacing().minTapTarget)));
}

void TimeRangeMenuTrigger::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &c = colors();
    const QRectF box(rect());
    paintRoundedBox(p, box, kRadius, isHovered() ? withAlpha(c.textPrimary, 0.05) : QColor(), c.hairline, elevation().hairlineWidth);
    double x = m_compact ? 10 : 12;
    const double cy = height() / 2.0;
    if (!m_compact) {
        icons::paintIcon(p, QRectF(x, cy - 8, 16, 16), kRangeGlyph, 16, c.textSecondary);
        x += 16 + 6;
    }
    const double w = paintTextLine(p, QRectF(x, 0, width() - x - 4 - 14 - (m_compact ? 10 : 12), height()),
                                   typography().meta, timeRangeTriggerText(m_active, m_compact), c.textPrimary,
                                   Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
    icons::paintIcon(p, QRectF(x + w + 4, cy - 7, 14, 14), icons::chevronDown, 14, c.textSecondary);
}

TimeRangeControl::TimeRangeControl(TimeRangeControlVariant variant, QWidget *parent)
    : ThemedWidget(parent), m_variant(variant)
{
    setObjectName(QStringLiteral("solvane-time-range-control"));
    // The menu, the segments and the refresh make one strip for the arrow keys.
    moveFocusWithArrows(this);
    // Maximum lets a layout make the control narrower than its hint, and the strip then wraps.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (variant != TimeRangeControlVariant::segments) {
        m_trigger = new TimeRangeMenuTrigger(variant == TimeRangeControlVariant::compact, this);
        // m_onSelected is read at the time of the choice, here and in the segments, so it can be
        // set later without a rebuild.
        m_trigger->setOnSelected([this](const TimeRangePreset &p) {
            if (m_onSelected)
                m_onSelected(p);
        });
    }
    rebuild();
}

void TimeRangeControl::setPresets(const QList<TimeRangePreset> &presets)
{
    m_presets = presets;
    rebuild();
}

void TimeRangeControl::setActiveId(const std::optional<QString> &activeId)
{
    m_activeId = activeId;
    rebuild();
}

void TimeRangeControl::setOnSelected(std::function<void(const TimeRangePreset &)> fn) { m_onSelected = std::move(fn); }

void TimeRangeControl::setOnRefresh(std::function<void()> fn)
{
    m_onRefresh = std::move(fn);
    // Whether a handler is set helps decide if the refresh button exists, hence the rebuild.
    rebuild();
}

double TimeRangeControl::segmentWidth(const TimeRangePreset &p) const
{
    // Measured at the active weight even for inactive presets, so a segment keeps its width when
    // the highlight moves. The 20 is room around the text, and the minimum tap target is the
    // floor.
    return std::max(spacing().minTapTarget,
                    20 + textWidth(typography().meta.withWeight(600), p.shortLabel, TextScale::of(this)));
}

// Rectangles come in preset order and relative to the strip's corner, so index i belongs to
// m_segments[i]; rebuild() must keep one segment per preset in that order.
QList<QRectF> TimeRangeControl::segmentRects(double maxWidth, double *height) const
{
    // Segments in order, wrapping onto further lines when the width runs out.
    QList<QSizeF> sizes;
    for (const auto &p : m_presets)
        sizes.push_back(QSizeF(segmentWidth(p), spacing().minTapTarget));
    const WrapLayout wrap = wrapLayout(sizes, maxWidth, 0, 0, false);
    if (height)
        *height = wrap.size.height();
    return wrap.rects;
}

void TimeRangeControl::rebuild()
{
    const auto active = activeTimeRangePreset(m_presets, m_activeId);
    if (m_trigger)
        m_trigger->setState(m_presets, active);
    qDeleteAll(m_segments);
    m_segments.clear();
    if (m_variant == TimeRangeControlVariant::segments || m_variant == TimeRangeControlVariant::expanded) {
        for (const auto &p : m_presets) {
            auto *s = new PaintedSegment(p, active && active->id == p.id, this);
            // The presets are one stop for Tab, on the active one; the arrows walk them.
            tabStopsOnceAmong(s, this);
            s->setOnActivate([this, p] {
                if (m_onSelected)
                    m_onSelected(p);
            });
            s->show();
            m_segments.push_back(s);
        }
    }
    // The compact and segments variants have no refresh button, even with a handler set. An
    // existing button is kept across rebuilds while it is still wanted.
    const bool wantsRefresh = m_onRefresh && (m_variant == TimeRangeControlVariant::medium ||
                                              m_variant == TimeRangeControlVariant::expanded);
    if (wantsRefresh && !m_refresh) {
        m_refresh = new IconButton(kRefreshGlyph, this);
        m_refresh->setObjectName(QStringLiteral("solvane-time-range-refresh"));
        m_refresh->setToolTip(QStringLiteral("Refresh"));
        m_refresh->setAccessibleName(QStringLiteral("Refresh"));
        m_refresh->setOnActivate([this] {
            if (m_onRefresh)
                m_onRefresh();
        });
        m_refresh->show();
    } else if (!wantsRefresh && m_refresh) {
        delete m_refresh;
        m_refresh = nullptr;
    }
    updateGeometry();
    resize(sizeHint());
    // Called directly because resize() to an unchanged size sends no event, and the new segments
    // still need their places; the handler ignores its argument, so null is fine.
    resizeEvent(nullptr);
    update();
}

QSize TimeRangeControl::minimumSizeHint() const
{
    // The strip may wrap: one segment and the other parts are the least.
    QSize s = sizeHint();
    if (!m_segments.isEmpty()) {
        // With a trigger of 160, a refresh of 44 and a widest segment of 50, the least width is
        // 160 + 8 + 4 + 44 + 50 = 266. The height stays that of a single line.
        double w = (m_trigger ? m_trigger->sizeHint().width() + 8 : 0) + (m_refresh ? 4 + m_refresh->sizeHint().width() : 0);
        double widest = 0;
        for (const auto &p : m_presets)
            widest = std::max(widest, segmentWidth(p));
        s.setWidth(int(std::ceil(w + widest)));
    }
    return s;
}

QSize TimeRangeControl::sizeHint() const
{
    double w = 0, h = 0;
    if (m_trigger) {
        w += m_trigger->sizeHint().width();
        h = m_trigger->sizeHint().height();
    }
    if (!m_segments.isEmpty()) {
        double sh = 0;
        const auto rects = segmentRects(std::numeric_limits<double>::infinity(), &sh);
        if (m_trigger)
            w += 8;
        w += rects.last().right();
        h = std::max(h, sh);
    }
    if (m_refresh) {
        w += 4 + m_refresh->sizeHint().width();
        h = std::max<double>(h, m_refresh->sizeHint().height());
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QRectF TimeRangeControl::stripRect() const
{
    if (m_segments.isEmpty())
        return {};
    double x = m_trigger ? m_trigger->sizeHint().width() + 8 : 0;
    double right = width() - (m_refresh ? 4 + m_refresh->sizeHint().width() : 0);
    double h = 0;
    const auto rects = segmentRects(std::max(0.0, right - x), &h);
    // Wrapped lines differ in length, so the widest one sets the strip's width; the last may be
    // shorter.
    double w = 0;
    for (const auto &r : rects)
        w = std::max(w, r.right());
    return QRectF(x, (height() - h) / 2, w, h);
}

void TimeRangeControl::resizeEvent(QResizeEvent *)
{
    // A wrapped strip needs more height than one line.
    if (!m_segments.isEmpty()) {
        // Raising the minimum above the current height makes Qt resize the widget at once, so the
        // height() reads below already see the taller value.
        const double needed = stripRect().height();
        if (needed > height())
            setMinimumHeight(int(std::ceil(needed)));
    }
    double x = 0;
    if (m_trigger) {
        const QSize s = m_trigger->sizeHint();
        m_trigger->setGeometry(0, (height() - s.height()) / 2, s.width(), s.height());
        x = s.width();
    }
    const QRectF strip = stripRect();
    if (!m_segments.isEmpty()) {
        // Wraps again at the strip's own width; the half pixel of slack keeps a line that fills it
        // exactly from breaking through rounding.
        const auto rects = segmentRects(strip.width() + 0.5, nullptr);
        for (int i = 0; i < m_segments.size(); ++i)
            m_segments[i]->setGeometry(rects[i].translated(strip.topLeft()).toAlignedRect());
        x = strip.right();
    }
    if (m_refresh) {
        const QSize s = m_refresh->sizeHint();
        m_refresh->setGeometry(int(std::ceil(x + 4)), (height() - s.height()) / 2, s.width(), s.height());
    }
}

void TimeRangeControl::paintEvent(QPaintEvent *)
{
    if (m_segments.isEmpty())
        return;
    QPainter p(this);
    paintRoundedBox(p, stripRect(), kRadius, QColor(), colors().hairline, elevation().hairlineWidth);
}

} // namespace vo

#include "moc_time_range_control.cpp"

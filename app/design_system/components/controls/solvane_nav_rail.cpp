/*
 * Draws the app's navigation as a side rail or a bottom bar, both made of the same item button in
 * different forms, with an alert badge and, on an expanded rail, a clock. Activating a button only
 * reports its index through m_onSelect; the highlight moves when setSelectedIndex is called. The
 * rail makes its buttons anew when the density or the clock changes, so it remembers the selection
 * and the badge and applies them again. The bottom bar builds its buttons once and passes both
 * straight on. The clock keeps itself current by arming a new one-shot timer each time the last
 * one fires.
 */
#include "app/design_system/components/controls/solvane_nav_rail.h"

#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/color/contrast.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace vo {

// Empty for no badge and for counts below 1. A count of 99 is shown as it is; from 100 on the text
// is "99+".
QString navBadgeText(const std::optional<AlertBadgeSummary> &badge)
{
    if (!badge || badge->count < 1)
        return {};
    return badge->count < 100 ? QString::number(badge->count) : QStringLiteral("99+");
}

// Speaks the full count where the painted text is capped: 120 gives "120 unacknowledged alerts",
// and a single critical one gives "1 unacknowledged alert, critical".
QString navBadgeAccessibleLabel(const AlertBadgeSummary &badge)
{
    QString s = QString::number(badge.count) + QStringLiteral(" unacknowledged alert");
    if (badge.count != 1)
        s += QLatin1Char('s');
    if (badge.anyCritical)
        s += QStringLiteral(", critical");
    return s;
}

std::chrono::milliseconds untilNextMinute(const QDateTime &now)
{
    // The next whole minute of now's own calendar fields, seconds and fractions zero.
    const QTime t = now.time();
    // At 10:15:42.250 this is 60000 - 42250 = 17750 ms. Exactly on a minute it is a full 60000, so
    // the result is never zero and a timer armed with it cannot fire in a tight loop.
    return std::chrono::milliseconds(60000 - (t.second() * 1000 + t.msec()));
}

QString railClockText(const QDateTime &now)
{
    // The same 12-hour clock as every other time the app shows, on now's own fields.
    return SolvaneFormats::wallClockFields(now);
}

SolvaneNavBadge::SolvaneNavBadge(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-nav-badge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleRole(this, QAccessible::StaticText);
    hide();
}

// Updates the text for assistive technology, the visibility and the size, but not the position:
// that is up to the button holding the badge.
void SolvaneNavBadge::setBadge(const std::optional<AlertBadgeSummary> &badge)
{
    m_badge = badge;
    const bool shown = badge && badge->count >= 1;
    setAccessibleName(shown ? navBadgeAccessibleLabel(*badge) : QString());
    setVisible(shown);
    resize(sizeHint());
    updateGeometry();
    update();
}

QColor SolvaneNavBadge::fillColor() const
{
    return m_badge && m_badge->anyCritical ? colors().alarm : colors().warning;
}

QSize SolvaneNavBadge::sizeHint() const
{
    if (!m_badge || m_badge->count < 1)
        return QSize(0, 0);
    const double scale = TextScale::of(this);
    const double side = spacing().navBadgeMinSide;
    // The 10 and the 2 are the insets paintEvent takes off again, 5 at each side and 1 above and
    // below. A text 22 wide gives a badge of 32, while a short one falls back to the minimum side.
    const double w = std::max(side, textWidth(typography().pill, text(), scale) + 10);
    const double h = std::max(side, textHeight(typography().pill, scale) + 2);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void SolvaneNavBadge::paintEvent(QPaintEvent *)
{
    if (!m_badge || m_badge->count < 1)
        return;
    QPainter p(this);
    const auto &c = colors();
    const QColor fill = fillColor();
    paintRoundedBox(p, QRectF(rect()), elevation().radiusChip, fill, c.background, elevation().hairlineWidth);
    paintTextLine(p, QRectF(rect()).adjusted(5, 1, -5, -1), typography().pill, text(),
                  readableForeground(fill, c.textPrimary, c.canvas), Qt::AlignCenter, TextScale::of(this));
}

SolvaneNavItemButton::SolvaneNavItemButton(const SolvaneNavItem &item, Form form, QWidget *parent)
    : SolvaneControl(parent), m_item(item), m_form(form), m_anim([this] { update(); })
{
    setObjectName(QStringLiteral("solvane-nav-item"));
    setAccessibleName(item.label);
    setAccessibleSelected(this, false);
    setRingRadius(0);
    // Stays null for items that carry no badge, so other methods check it first.
    if (item.showsBadge)
        m_badge = new SolvaneNavBadge(this);
}

// The accessible state changes at once, while the colours and the marker follow the animation
// between 0 and 1.
void SolvaneNavItemButton::setSelected(bool selected)
{
    m_selected = selected;
    setAccessibleSelected(this, selected);
    m_anim.animateTo(selected ? 1 : 0, voMotion(this).fast);
}

void SolvaneNavItemButton::setBadge(const std::optional<AlertBadgeSummary> &badge)
{
    if (!m_badge)
        return; // only items that carry the badge show it
    m_badge->setBadge(badge);
    // The badge may have changed its width with its text, and its left edge depends on that width.
    resizeEvent(nullptr);
}

// In the medium rail the label sits under the glyph, so the height grows with the text scale once
// it passes the minimum. The other two forms keep the heights set by the theme.
QSize SolvaneNavItemButton::sizeHint() const
{
    const double scale = TextScale::of(this);
    const auto &sp = spacing();
    switch (m_form) {
    case Form::railExpanded:
        return QSize(int(sp.railWidthExpanded), int(sp.controlHeight));
    case Form::railMedium:
        return QSize(int(sp.railWidthMedium),
                     int(std::max(sp.railItemMinHeight,
                                  2 * sp.sm + sp.navGlyph + sp.xs + textHeight(typography().micro, scale))));
    case Form::bottom:
        return QSize(int(sp.bottomNavItemWidth), int(sp.bottomNavContentHeight));
    }
    return {};
}

// Where the glyph goes in each form. The badge and the label are positioned from this rectangle,
// so a change here moves them too.
QRectF SolvaneNavItemButton::glyphRect() const
{
    const double scale = TextScale::of(this);
    const auto &sp = spacing();
    const double glyph = sp.navGlyph;
    switch (m_form) {
    case Form::railExpanded:
        return QRectF(sp.lg, (height() - glyph) / 2, glyph, glyph);
    case Form::railMedium: {
        const double h = glyph + sp.xs + textHeight(typography().micro, scale);
        return QRectF((width() - glyph) / 2, (height() - h) / 2, glyph, glyph);
    }
    case Form::bottom: {
        // The glyph, a gap of 2, the label, a gap of 3 and a marker 2 high, the same numbers
        // paintEvent uses. The marker's room is counted even when the item is not selected, so
        // nothing shifts on selection. A glyph of 24 and a label of 12 make 43, which starts at
        // 6.5 in a height of 56.
        const double h = glyph + 2 + textHeight(typography().micro, scale) + 3 + 2;
        return QRectF((width() - glyph) / 2, (height() - h) / 2, glyph, glyph);
    }
    }
    return {};
}

void SolvaneNavItemButton::resizeEvent(QResizeEvent *)
{
    if (!m_badge)
        return;
    const QRectF g = glyphRect();
    const QSize b = m_badge->sizeHint();
    // Anchored at its right edge, 10 past the glyph, and 6 above the glyph's top, so a wider text
    // such as "99+" grows to the left over the glyph.
    m_badge->setGeometry(QRectF(g.right() + 10 - b.width(), g.top() - 6, b.width(), b.height()).toAlignedRect());
    m_badge->raise();
}

void SolvaneNavItemButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &c = colors();
    // 0 when not selected, 1 when selected and in between while animating; it drives the two
    // colours and the marker's opacity.
    const double t = m_anim.value();
    const double scale = TextScale::of(this);
    if (isHovered())
        p.fillRect(rect(), withAlpha(c.textPrimary, isPressed() ? 0.10 : 0.05));
    const QColor glyphColor = mixColor(c.textSecondary, c.accent, t);
    const QColor labelColor = mixColor(c.textTertiary, c.accent, t);
    const auto &sp = spacing();
    const QRectF g = glyphRect();
    icons::paintIcon(p, g, m_item.icon, sp.navGlyph, glyphColor);
    switch (m_form) {
    case Form::railExpanded: {
        const double x = g.right() + sp.md;
        paintTextLine(p, QRectF(x, 0, width() - sp.lg - x, height()), typography().mono, m_item.label,
                      labelColor, Qt::AlignLeft | Qt::AlignVCenter, scale);
        break;
    }
    case Form::railMedium:
    case Form::bottom: {
        const double lh = textHeight(typography().micro, scale);
        const double y = g.bottom() + (m_form == Form::bottom ? 2 : sp.xs);
        paintTextLine(p, QRectF(sp.xs, y, width() - 2 * sp.xs, lh), typography().micro, m_item.label,
                      labelColor, Qt::AlignCenter, scale);
        if (m_form == Form::bottom && t > 0) {
            p.setOpacity(t);
            paintRoundedBox(p, QRectF((width() - 28) / 2.0, y + lh + 3, 28, 2), 1, c.accent);
            p.setOpacity(1);
        }
        break;
    }
    }
    // Both rail forms mark the selection with a strip at the left edge, 6 short of the top and
    // bottom: 32 high in a button of 44.
    if (m_form != Form::bottom && t > 0) {
        p.setOpacity(t);
        p.fillRect(QRectF(0, 6, elevation().emphasisBorderWidth, height() - 12), c.accent);
    }
}

RailClock::RailClock(ClockFn clock, async::TimerSource &timers, QWidget *parent)
    : ThemedWidget(parent), m_clock(std::move(clock)), m_timers(timers)
{
    setObjectName(QStringLiteral("solvane-rail-clock"));
    setAccessibleRole(this, QAccessible::StaticText);
    // Read before schedule(), which works out its delay from m_now.
    m_now = m_clock();
    setAccessibleName(text());
    schedule();
}

// Cancels the pending shot. The QPointer in the callback covers one that still arrives after the
// clock is gone.
RailClock::~RailClock()
{
    if (m_timer)
        m_timer->cancel();
}

// Arms one shot for the next minute, and the callback reads the clock again before arming another,
// so lateness does not add up. A shot that comes 300 ms late, at 10:16:00.300, is followed by a
// wait of 59700 ms.
void RailClock::schedule()
{
    QPointer<RailClock> self(this);
    m_timer = m_timers.singleShot(untilNextMinute(m_now), [self] {
        if (!self)
            return;
        self->m_now = self->m_clock();
        self->setAccessibleName(self->text());
        self->update();
        self->schedule();
    });
}

QSize RailClock::sizeHint() const
{
    const double scale = TextScale::of(this);
    const double pad = spacing().lg;
    return QSize(int(std::ceil(textWidth(typography().meta, text(), scale) + 2 * pad)),
                 int(std::ceil(textHeight(typography().meta, scale) + 2 * pad)));
}

void RailClock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const double pad = spacing().lg;
    paintTextLine(p, QRectF(rect()).adjusted(pad, pad, -pad, -pad), typography().meta, text(),
                  colors().textTertiary, Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
}

SolvaneNavRail::SolvaneNavRail(const QList<SolvaneNavItem> &items, RailDensity density, QWidget *parent)
    : ThemedWidget(parent), m_items(items), m_density(density)
{
    setObjectName(QStringLiteral("solvane-nav-rail"));
    setAccessibleRole(this, QAccessible::PageTabList);
    moveFocusWithArrows(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    rebuild();
}

// Throws away the buttons and the clock and makes them again, since a button gets its form when it
// is constructed. The items, selection and badge live in the rail and carry over.
void SolvaneNavRail::rebuild()
{
    qDeleteAll(m_buttons);
    // qDeleteAll leaves the freed pointers in the list, so it must be emptied before new buttons
    // go in.
    m_buttons.clear();
    delete m_clockWidget;
    m_clockWidget = nullptr;
    const auto form = m_density == RailDensity::expanded ? SolvaneNavItemButton::Form::railExpanded
                                                         : SolvaneNavItemButton::Form::railMedium;
    const int w = railWidth();
    setFixedWidth(w);
    int y = int(spacing().sm);
    for (int i = 0; i < m_items.size(); ++i) {
        auto *b = new SolvaneNavItemButton(m_items[i], form, this);
        // The index is captured by value, while m_onSelect is looked up on activation, so a
        // handler set or replaced later still takes effect.
        b->setOnActivate([this, i] {
            if (m_onSelect)
                m_onSelect(i);
        });
        b->setSelected(i == m_selected);
        b->setBadge(m_badge);
        const QSize hint = b->sizeHint();
        // Leave the right border clear.
        b->setGeometry(0, y, w - int(elevation().hairlineWidth), hint.height());
        // Needed when the rail is already on screen, where a new child would otherwise stay
        // hidden.
        b->show();
        y += hint.height();
        m_buttons.push_back(b);
    }
    // The medium rail shows no clock even when one is set. Without a timer source of its own, the
    // clock runs on the system timers.
    if (m_density == RailDensity::expanded && m_clock) {
        m_clockWidget = new RailClock(m_clock, m_timers ? *m_timers : async::systemTimers(), this);
        m_clockWidget->show();
    }
    resize(w, height());
    placeClock();
}

// Pins the clock to the bottom: 40 high in a rail of 800, it starts at 760. paintEvent calls this
// too, so the clock follows a changed rail height at the next paint, and a clock already in place
// is left alone.
void SolvaneNavRail::placeClock()
{
    if (!m_clockWidget)
        return;
    // The whole width of the rail, not the width of the first time shown:
    // "10:00 AM" is wider than "9:59 AM".
    const int h = m_clockWidget->sizeHint().height();
    const QRect place(0, height() - h, width(), h);
    if (m_clockWidget->geometry() != place)
        m_clockWidget->setGeometry(place);
}

// An index that matches no button, such as -1, leaves none selected. The value is stored for the
// next rebuild.
void SolvaneNavRail::setSelectedIndex(int index)
{
    m_selected = index;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setSelected(i == index);
}

void SolvaneNavRail::setBadge(const std::optional<AlertBadgeSummary> &badge)
{
    m_badge = badge;
    for (auto *b : m_buttons)
        b->setBadge(badge);
}

void SolvaneNavRail::setDensity(RailDensity density)
{
    // Setting the same density again keeps the present buttons along with any running animation.
    if (density == m_density)
        return;
    m_density = density;
    rebuild();
}

// An empty clock function removes the clock from the rail; timers may be null.
void SolvaneNavRail::setClock(RailClock::ClockFn clock, async::TimerSource *timers)
{
    m_clock = std::move(clock);
    m_timers = timers;
    rebuild();
}

int SolvaneNavRail::railWidth() const
{
    const auto &sp = spacing();
    return int(m_density == RailDensity::expanded ? sp.railWidthExpanded : sp.railWidthMedium);
}

QSize SolvaneNavRail::sizeHint() const
{
    return QSize(railWidth(), 400);
}

void SolvaneNavRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors().background);
    const double line = elevation().hairlineWidth;
    p.fillRect(QRectF(width() - line, 0, line, height()), colors().hairline);
    placeClock();
}

// The buttons get no geometry here; resizeEvent places them once the bar has a width.
SolvaneBottomNav::SolvaneBottomNav(const QList<SolvaneNavItem> &items, QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-bottom-nav"));
    setAccessibleRole(this, QAccessible::PageTabList);
    moveFocusWithArrows(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(barHeight());
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new SolvaneNavItemButton(items[i], SolvaneNavItemButton::Form::bottom, this);
        b->setOnActivate([this, i] {
            if (m_onSelect)
                m_onSelect(i);
        });
        m_buttons.push_back(b);
    }
}

void SolvaneBottomNav::setSelectedIndex(int index)
{
    // The bar does not store the index, as its buttons last as long as it does.
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setSelected(i == index);
}

void SolvaneBottomNav::setBadge(const std::optional<AlertBadgeSummary> &badge)
{
    for (auto *b : m_buttons)
        b->setBadge(badge);
}

int SolvaneBottomNav::barHeight() const
{
    return int(spacing().bottomNavContentHeight + elevation().hairlineWidth);
}

QSize SolvaneBottomNav::sizeHint() const
{
    return QSize(int(m_buttons.size() * spacing().bottomNavItemWidth), barHeight());
}

void SolvaneBottomNav::resizeEvent(QResizeEvent *)
{
    const int n = int(m_buttons.size());
    const int top = int(elevation().hairlineWidth);
    for (int i = 0; i < n; ++i) {
        // Each edge is computed from the whole width, so one button ends exactly where the next
        // begins and the rounding leaves no gap. Three buttons in a width of 100 have edges at 0,
        // 33, 66 and 100. With no buttons the loop does not run, so n is never a zero divisor.
        const int x0 = width() * i / n;
        const int x1 = width() * (i + 1) / n;
        m_buttons[i]->setGeometry(x0, top, x1 - x0, int(spacing().bottomNavContentHeight));
    }
}

void SolvaneBottomNav::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors().background);
    // Runs along the top edge; resizeEvent starts the buttons lower by the hairline's width in
    // whole pixels.
    p.fillRect(QRectF(0, 0, width(), elevation().hairlineWidth), colors().hairline);
}

} // namespace vo

#include "moc_solvane_nav_rail.cpp"

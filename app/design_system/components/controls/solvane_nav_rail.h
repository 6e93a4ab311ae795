/*
 * Declares navigation widgets in which a container holds a list of item buttons and a button can
 * hold a badge. Selection and the alert summary enter a container through setSelectedIndex and
 * setBadge, and the buttons offer setSelected and setBadge of their own. A choice leaves as an int
 * through the callback given to setOnSelect. Badge and clock texts come from free functions that
 * take their input as arguments, so they can be worked out without a widget.
 */
#pragma once

// The main branches: a rail at the left for medium and large windows, a bar at
// the bottom for compact ones, both fed the same items; the alert badge on the
// items that carry it; and the minute clock at the foot of the expanded rail.

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "lib/async/clock.h"

#include <QDateTime>

#include <optional>

namespace vo {

// The icon is one UTF-16 unit, so a code point above U+FFFF does not fit.
struct SolvaneNavItem {
    QString label;
    char16_t icon = 0;
    bool showsBadge = false;
    bool operator==(const SolvaneNavItem &) const = default;
};

// Passed around as an optional: an absent summary and one with a count of 0 compare as different
// values.
struct AlertBadgeSummary {
    bool anyCritical = false;
    int count = 0;
    bool operator==(const AlertBadgeSummary &) const = default;
};

enum class RailDensity { medium, expanded };

// "99+" from 100 on; empty when there is nothing to show.
QString navBadgeText(const std::optional<AlertBadgeSummary> &badge);
// Takes the summary itself, not the optional, so a caller must have checked that there is one.
QString navBadgeAccessibleLabel(const AlertBadgeSummary &badge);
// The delay to the next whole minute after `now` (calendar fields of `now`).
std::chrono::milliseconds untilNextMinute(const QDateTime &now);
QString railClockText(const QDateTime &now);

class SolvaneNavBadge : public ThemedWidget {
    Q_OBJECT
public:
    explicit SolvaneNavBadge(QWidget *parent = nullptr);
    void setBadge(const std::optional<AlertBadgeSummary> &badge);
    // Worked out from m_badge on each call, so there is no stored text to keep in step.
    QString text() const { return navBadgeText(m_badge); }
    QColor fillColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<AlertBadgeSummary> m_badge;
};

class SolvaneNavItemButton : public SolvaneControl {
    Q_OBJECT
public:
    enum class Form { railExpanded, railMedium, bottom };
    SolvaneNavItemButton(const SolvaneNavItem &item, Form form, QWidget *parent);

    void setSelected(bool selected);
    void setBadge(const std::optional<AlertBadgeSummary> &badge);
    bool isSelected() const { return m_selected; }
    // Reads the animation rather than m_selected, so use isSelected() where the logical state
    // matters.
    double selection() const { return m_anim.value(); }
    SolvaneNavBadge *badge() const { return m_badge; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QRectF glyphRect() const;

    SolvaneNavItem m_item;
    Form m_form;
    bool m_selected = false;
    ControlAnimation m_anim;
    // Null at first, and badge() hands it out unchecked, so callers test it before use.
    SolvaneNavBadge *m_badge = nullptr;
};

class RailClock : public ThemedWidget {
    Q_OBJECT
public:
    using ClockFn = std::function<QDateTime()>;
    RailClock(ClockFn clock, async::TimerSource &timers, QWidget *parent);
    // The stored time, not a fresh call of the clock function; text() formats the same value, so
    // the two agree.
    QDateTime now() const { return m_now; }
    QString text() const { return railClockText(m_now); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void schedule();

    ClockFn m_clock;
    // Held by reference, so the timer source has to outlive this widget.
    async::TimerSource &m_timers;
    QDateTime m_now;
    std::shared_ptr<async::TimerHandle> m_timer;

public:
    ~RailClock() override;
};

class SolvaneNavRail : public ThemedWidget {
    Q_OBJECT
public:
    SolvaneNavRail(const QList<SolvaneNavItem> &items, RailDensity density, QWidget *parent = nullptr);

    void setSelectedIndex(int index);
    // Replaces the earlier callback, so there is one listener at a time.
    void setOnSelect(std::function<void(int)> onSelect) { m_onSelect = std::move(onSelect); }
    void setBadge(const std::optional<AlertBadgeSummary> &badge);
    void setDensity(RailDensity density);
    // The clock function and timers of the expanded rail's clock.
    void setClock(RailClock::ClockFn clock, async::TimerSource *timers = nullptr);
    QList<SolvaneNavItemButton *> items() const { return m_buttons; }
    RailClock *railClock() const { return m_clockWidget; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void rebuild();
    void placeClock();
    int railWidth() const;

    QList<SolvaneNavItem> m_items;
    RailDensity m_density;
    // Indexes start at 0, so -1 stands for no selected item.
    int m_selected = -1;
    std::optional<AlertBadgeSummary> m_badge;
    std::function<void(int)> m_onSelect;
    RailClock::ClockFn m_clock;
    // A pointer, unlike the reference in RailClock, because setClock may be called without a timer
    // source.
    async::TimerSource *m_timers = nullptr;
    QList<SolvaneNavItemButton *> m_buttons;
    RailClock *m_clockWidget = nullptr;
};

class SolvaneBottomNav : public ThemedWidget {
    Q_OBJECT
public:
    explicit SolvaneBottomNav(const QList<SolvaneNavItem> &items, QWidget *parent = nullptr);
    void setSelectedIndex(int index);
    void setOnSelect(std::function<void(int)> onSelect) { m_onSelect = std::move(onSelect); }
    void setBadge(const std::optional<AlertBadgeSummary> &badge);
    QList<SolvaneNavItemButton *> items() const { return m_buttons; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    int barHeight() const;

    // Items, selected index and badge have no members here, unlike in the rail; what lasts of them
    // lives in the buttons.
    QList<SolvaneNavItemButton *> m_buttons;
    std::function<void(int)> m_onSelect;
};

} // namespace vo

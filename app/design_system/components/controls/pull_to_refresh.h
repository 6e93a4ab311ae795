#pragma once

// Pull-to-refresh for a scroll area. Scrolling on past the top (a touchpad
// drag or the mouse wheel) pulls a round indicator down over the content; let
// go beyond the threshold and the refresh runs, the indicator spinning until
// it ends. A view that is not at its top scrolls as usual, and the momentum
// of a fling never pulls.

#include "app/design_system/theme/themed_widget.h"
#include "lib/async/animation_clock.h"
#include "lib/async/clock.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>

class QAbstractScrollArea;
class QWheelEvent;

namespace vo {

// The pull as a plain state machine, apart from the widget.
class PullGesture {
public:
    enum class Phase { idle, pulling, refreshing };

    static constexpr double kThreshold = 80; // px of pull that arms a refresh
    static constexpr double kMaxPull = 128;
    static constexpr double kResistance = 0.5; // pull per pixel scrolled

    // Scroll input; dy > 0 moves the content down (scrolling towards the top).
    // Returns whether the pull took it, so the view must not scroll.
    bool scroll(double dy, bool atTop, bool momentum);
    // The fingers lifted or the wheel went quiet: true when the pull was armed
    // and the refresh starts now.
    bool release();
    // A refresh started without a pull (a key).
    bool start();
    void finish();

    Phase phase() const { return m_phase; }
    double pull() const { return m_pull; }
    double progress() const;
    bool armed() const { return m_pull >= kThreshold; }

private:
    Phase m_phase = Phase::idle;
    double m_pull = 0;
};

struct RefreshIndicatorPaint {
    ThemePtr theme;
    double progress = 0;  // 0..1 of the pull towards the threshold
    double turn = 0;      // 0..1, the spinner's rotation while refreshing
    bool refreshing = false;
    double strokeWidth = 2.5;
};
// Paints the indicator's disc and arc filling size.
void paintRefreshIndicator(QPainter &p, const RefreshIndicatorPaint &ctx, const QSizeF &size);

// An overlay on the scroll area's viewport, transparent to input.
class PullToRefresh : public ThemedWidget {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<>()>;

    // timers decide when a quiet wheel counts as let go (a fake clock in tests).
    PullToRefresh(QAbstractScrollArea *area, Refresh refresh, async::TimerSource &timers = async::systemTimers());
    ~PullToRefresh() override;

    // Runs the refresh with the indicator showing, as a completed pull does;
    // nothing while one runs.
    void trigger();
    // The same for a control that shows the refresh itself: the indicator,
    // which belongs to a pull, stays out of sight.
    void triggerQuietly();
    const PullGesture &gesture() const { return m_gesture; }
    bool isRefreshing() const { return m_gesture.phase() == PullGesture::Phase::refreshing; }

signals:
    // A refresh started or ended, by a pull or a trigger.
    void refreshingChanged(bool refreshing);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    bool wheel(QWheelEvent *event);
    void released();
    void armQuiet();
    void stopQuiet();
    void run(bool withIndicator = true);
    // The refresh, then the indicator stopped if it is still there.
    static QCoro::Task<> refreshThenStop(Refresh refresh, QPointer<PullToRefresh> self);
    void place();
    void syncSpin();

    QAbstractScrollArea *m_area;
    // The viewport watched; compared by address, since its events still come
    // while the area is being destroyed and can no longer be asked for it.
    const QObject *m_viewport;
    Refresh m_refresh;
    PullGesture m_gesture;
    async::TimerSource &m_timers;
    std::shared_ptr<async::TimerHandle> m_quiet;
    async::AnimationClock::Subscription m_ticks;
    std::chrono::milliseconds m_spinStart{0};
    double m_turn = 0;
};

} // namespace vo

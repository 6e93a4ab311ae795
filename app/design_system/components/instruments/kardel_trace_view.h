#pragma once

// The trace of the hero: the cached main trace, and over it the sweep while
// it may run (dark appearance, healthy or warning, animations on, and a grant
// of the ambient-motion budget). Halos spill `bleed` px above and below the
// trace box; the widget is that much taller than the trace.

#include "app/design_system/components/instruments/kardel_trace_painter.h"
#include "app/design_system/theme/themed_widget.h"
#include "lib/async/animation_clock.h"

#include <QRect>
#include <QRectF>

#include <chrono>
#include <memory>

namespace vo {

class KardelTraceView : public ThemedWidget {
    Q_OBJECT
public:
    static constexpr double kBleed = 32;
    static constexpr std::chrono::milliseconds kSweepPeriod{1000};

    explicit KardelTraceView(QWidget *parent = nullptr);
    ~KardelTraceView() override;

    // The main trace; the sweep runs over its core-only twin when `sweep`.
    void setTrace(const KardelTracePainter &painter, bool sweep);
    const KardelTracePainter &trace() const { return m_painter; }
    // Places the trace box (in the parent's coordinates); the widget adds the bleed.
    void placeTrace(const QRectF &box);

    bool sweepWanted() const { return m_sweepWanted; }
    bool holdsAmbientHandle() const { return bool(m_handle); }
    bool isSweeping() const { return m_ticks.isActive(); }
    int mainRenderCount() const { return m_main.renderCount(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void appearanceChanged() override;

private:
    bool granted() const;
    void syncAmbient();
    void syncTicker();
    void tick(std::chrono::milliseconds now);
    QRect sweepRect(double left, double width) const;

    KardelTracePainter m_painter;
    KardelTraceImage m_main{kBleed};
    KardelTraceImage m_core{kBleed};
    KardelSweepFrame m_frame;
    bool m_sweepWanted = false;
    std::unique_ptr<AmbientHandle> m_handle;
    async::AnimationClock::Subscription m_ticks;
    async::AnimationClock::Subscription m_clockSwitch;
    std::chrono::milliseconds m_sweepStart{0};
    double m_t = 0;
    QRect m_lastSweep;
};

} // namespace vo

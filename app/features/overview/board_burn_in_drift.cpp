/*
 * Carries a content widget slowly around a small circle so that bright edges do not rest on the
 * same pixels. One sync routine, run at construction and again when the animation setting changes,
 * either subscribes to the shared clock or stops and puts the content back in its place. A tick
 * turns elapsed time into a phase and the phase into an offset, which is stored because resizing
 * needs it too.
 */
#include "app/features/overview/board_burn_in_drift.h"

#include "app/design_system/theme/ui_context.h"
#include "lib/async/animation_clock.h"

#include <cmath>
#include <numbers>

namespace vo::overview {

QPointF burnInDriftOffset(double t)
{
    // One turn is t from 0 to 1: t = 0 gives (3, 0), and t = 0.25 gives (0, 3), which is downwards
    // on screen.
    const double a = 2 * std::numbers::pi * t;
    return {BoardBurnInDrift::kRadius * std::cos(a), BoardBurnInDrift::kRadius * std::sin(a)};
}

struct BoardBurnInDrift::Impl {
    QWidget *content = nullptr;
    async::AnimationClock::Subscription ticks;
    std::chrono::milliseconds start{0};
    bool started = false;
    QPointF offset;
};

BoardBurnInDrift::BoardBurnInDrift(QWidget *content, QWidget *parent)
    : QWidget(parent), m(std::make_unique<Impl>())
{
    setObjectName(QStringLiteral("board-drift"));
    m->content = content;
    if (content)
        content->setParent(this);
    const auto sync = [this] {
        async::AnimationClock &clock = UiContext::current().animationClock();
        if (UiContext::current().animationsDisabled()) {
            m->ticks = {};
            m->started = false;
            m->offset = {};
        } else if (!m->ticks.isActive()) {
            // The next tick sets the start time, so the drift begins at phase 0 whatever the clock
            // reads by then.
            m->started = false;
            m->offset = burnInDriftOffset(0);
            m->ticks = clock.subscribe([this](std::chrono::milliseconds now) {
                if (!m->started) {
                    m->start = now;
                    m->started = true;
                }
                // The remainder keeps the phase below 1: 112500 ms leaves 37500, so t is 0.5 and
                // the offset (-3, 0).
                const auto elapsed = (now - m->start).count() % kPeriodMs;
                m->offset = burnInDriftOffset(double(elapsed) / kPeriodMs);
                // Only whole-pixel steps move the content; a move repaints.
                if (m->content) {
                    const QPoint at = m->offset.toPoint();
                    if (m->content->pos() != at)
                        m->content->move(at);
                }
            });
        }
        if (m->content)
            m->content->setGeometry(QRect(m->offset.toPoint(), size()));
    };
    QObject::connect(&UiContext::current(), &UiContext::animationsDisabledChanged, this,
                     [sync](bool) { sync(); });
    sync();
}

BoardBurnInDrift::~BoardBurnInDrift() = default;

QWidget *BoardBurnInDrift::content() const
{
    return m->content;
}

QPointF BoardBurnInDrift::offset() const
{
    return m->offset;
}

bool BoardBurnInDrift::drifting() const
{
    return m->ticks.isActive();
}

void BoardBurnInDrift::resizeEvent(QResizeEvent *)
{
    if (m->content)
        m->content->setGeometry(QRect(m->offset.toPoint(), size()));
}

QSize BoardBurnInDrift::sizeHint() const
{
    return m->content ? m->content->sizeHint() : QSize();
}

QSize BoardBurnInDrift::minimumSizeHint() const
{
    return m->content ? m->content->minimumSizeHint() : QSize();
}

} // namespace vo::overview

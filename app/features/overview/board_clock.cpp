/*
 * Paints the time as one line of text and keeps the formatted string until something clears it.
 * The periodic timer and a change of the time source both clear it and ask for a repaint, and
 * text() then formats it afresh on demand. The timer is started, replaced and stopped in
 * setTimers, which the constructor and the animation setting also go through.
 */
#include "app/features/overview/board_clock.h"

#include "app/core/config/freshness_clock.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/overview/wall_board_paint.h"
#include "lib/async/clock.h"
#include "lib/reactive/reactive.h"
#include "lib/reactive/widget_subscription.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vo::overview {

namespace {

constexpr double kClockSize = 24;

} // namespace

struct BoardClock::Impl {
    explicit Impl(reactive::Container &c) : container(c) {}
    reactive::Container &container;
    // May be empty; text() then reads the system time in UTC.
    FreshnessClock now;
    async::TimerSource *timers = &async::systemTimers();
    std::shared_ptr<async::TimerHandle> timer;
    // Empty means that text() has to format the time again.
    QString text;
};

BoardClock::BoardClock(reactive::Container &container, QWidget *parent)
    : QWidget(parent), m(std::make_unique<Impl>(container))
{
    setObjectName(QStringLiteral("board-clock"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m->now = container.read(freshnessClockProvider);
    reactive::listen(
        container, freshnessClockProvider, this,
        [this](const FreshnessClock &clock) {
            m->now = clock;
            m->text.clear();
            update();
        },
        false);
    // Passing the current source again leaves the animation setting as the one thing that can
    // start or stop the timer.
    QObject::connect(&UiContext::current(), &UiContext::animationsDisabledChanged, this,
                     [this](bool) { setTimers(m->timers); });
    setTimers(m->timers);
}

BoardClock::~BoardClock()
{
    if (m->timer)
        m->timer->cancel();
}

void BoardClock::setTimers(async::TimerSource *timers)
{
    if (!timers)
        timers = &async::systemTimers();
    const bool allowed = !UiContext::current().animationsDisabled();
    // A running timer is dropped when animations are off or the source differs. With neither, the
    // call leaves it running and its phase undisturbed.
    if (m->timer && (!allowed || timers != m->timers)) {
        m->timer->cancel();
        m->timer.reset();
    }
    m->timers = timers;
    if (allowed && !m->timer) {
        // The callback holds a guarded pointer, so a tick that arrives after the widget is gone
        // does nothing.
        QPointer<BoardClock> self(this);
        m->timer = m->timers->periodic(std::chrono::seconds(kTickSeconds), [self] {
            if (!self)
                return;
            self->m->text.clear();
            // The width hint depends on the text, so the layout is told as well as the painter.
            self->updateGeometry();
            self->update();
        });
    }
}

bool BoardClock::ticking() const
{
    return m->timer && m->timer->isActive();
}

QString BoardClock::text() const
{
    if (m->text.isEmpty()) {
        const QDateTime now = m->now ? m->now() : QDateTime::currentDateTimeUtc();
        m->text = SolvaneFormats::clockTime(now);
    }
    return m->text;
}

QSize BoardClock::sizeHint() const
{
    const QFontMetricsF fm(voType(this).meta.withSize(kClockSize).font(TextScale::of(this)));
    // Wide enough for any time, so the strip does not shift as minutes pass.
    const double w = std::max(fm.horizontalAdvance(text()), fm.horizontalAdvance(QStringLiteral("12:00 PM")));
    return {int(std::ceil(w)), int(std::ceil(fm.height()))};
}

void BoardClock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBoardLine(p, size(), text(), voType(this).meta.withSize(kClockSize).font(TextScale::of(this)),
                   voColors(this).textSecondary, false);
}

} // namespace vo::overview

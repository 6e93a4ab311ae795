#include "lib/async/microtask.h"

#include "lib/async/spawn.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <deque>

namespace async {

namespace {

std::deque<std::function<void()>> &queue()
{
    static std::deque<std::function<void()>> q;
    return q;
}

const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Receives one high-priority posted event per turn with queued work, so the
// drain runs ahead of normal posted events, timers and socket notifications.
class Pump final : public QObject {
public:
    bool posted = false;
    bool event(QEvent *e) override
    {
        if (e->type() != kDrainEvent)
            return QObject::event(e);
        posted = false;
        drainMicrotasks();
        return true;
    }
};

Pump *pump()
{
    static Pump *p = new Pump; // lives as long as the process
    return p;
}

void schedule()
{
    Pump *p = pump();
    if (p->posted || !QCoreApplication::instance())
        return;
    p->posted = true;
    QCoreApplication::postEvent(p, new QEvent(kDrainEvent), Qt::HighEventPriority);
}

} // namespace

void microtask(std::function<void()> fn)
{
    queue().push_back(std::move(fn));
    schedule();
}

void drainMicrotasks()
{
    auto &q = queue();
    while (!q.empty()) {
        auto fn = std::move(q.front());
        q.pop_front();
        try {
            fn();
        } catch (...) {
            reportUnhandled(std::current_exception(), QStringLiteral("microtask"));
        }
    }
}

bool microtasksPending() { return !queue().empty(); }

} // namespace async

/*
 * Carries frames in order from send() to a sink, with the delays and duplicates the fault switch
 * asks for. send() queues each frame with its fault, and pump() empties the queue until the front
 * frame has to wait, when a timer takes over and calls pump() again. The switch is held by
 * reference and must outlive the gate.
 */
#include "sim/faults/frame_gate.h"

#include "sim/faults/fault_switch.h"

#include <QPointer>
#include <QWebSocket>

namespace sim {

FrameGate::FrameGate(FaultSwitch &faults, QString path, Sink sink)
    : m_faults(faults), m_path(std::move(path)), m_sink(std::move(sink))
{}

FrameGate::~FrameGate()
{
    *m_alive = false;
    if (m_timer)
        m_timer->cancel();
}

std::unique_ptr<FrameGate> FrameGate::forSocket(FaultSwitch &faults, QWebSocket &socket)
{
    // Turns null when the socket is deleted, so a frame sent after that is dropped.
    QPointer<QWebSocket> guard(&socket);
    return std::make_unique<FrameGate>(faults, socket.requestUrl().path(), [guard](const Frame &frame) {
        if (!guard)
            return;
        if (frame.binary)
            guard->sendBinaryMessage(frame.data);
        else
            guard->sendTextMessage(QString::fromUtf8(frame.data));
    });
}

void FrameGate::send(Frame frame)
{
    // Asked on arrival, not on delivery, so hits follow the order of the send() calls.
    const FrameFault fault = m_faults.forFrame(m_path);
    m_queue.push_back({std::move(frame), fault.delay, fault.duplicate});
    // An active timer means the front frame is waiting. Its delay is already set to zero, so
    // pumping now would send it early.
    if (!m_timer || !m_timer->isActive())
        pump();
}

void FrameGate::pump()
{
    // A sink may end the connection, and with it this gate.
    const std::shared_ptr<bool> alive = m_alive;
    while (*alive && !m_queue.empty()) {
        Held &head = m_queue.front();
        // Two frames sent together with 100 ms each leave at about 100 and 200 ms. The delay is
        // zeroed so that the timer's pump() sends the frame instead of waiting again.
        if (head.delay.count() > 0) {
            // Its wait starts when it reaches the front: it is what holds the rest up.
            const auto delay = std::exchange(head.delay, std::chrono::milliseconds(0));
            std::weak_ptr<bool> weak = m_alive;
            m_timer = m_faults.timers().singleShot(delay, [this, weak] {
                if (const auto a = weak.lock(); a && *a)
                    pump();
            });
            return;
        }
        // Taken out of the queue before the sink runs, because the sink may destroy the gate and
        // the queue with it.
        const Held held = std::move(head);
        m_queue.pop_front();
        m_sink(held.frame);
        if (held.duplicate && *alive)
            m_sink(held.frame);
    }
}

} // namespace sim

#pragma once

#include "lib/async/clock.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QWebSocket;

namespace sim {

class FaultSwitch;

// The way out for the frames a WebSocket endpoint sends: each frame asks the
// fault switch first. A delayed frame is held back, and the frames sent after
// it wait behind it, as they would on a slow connection (a socket keeps its
// order); a duplicated frame goes out twice.
class FrameGate {
public:
    struct Frame {
        QByteArray data;
        bool binary = false;
    };
    using Sink = std::function<void(const Frame &)>;

    FrameGate(FaultSwitch &faults, QString path, Sink sink);
    ~FrameGate();
    FrameGate(const FrameGate &) = delete;
    FrameGate &operator=(const FrameGate &) = delete;

    // A gate that writes to the socket while it exists, for the socket's request path.
    static std::unique_ptr<FrameGate> forSocket(FaultSwitch &faults, QWebSocket &socket);

    void sendText(const QString &text) { send({text.toUtf8(), false}); }
    void sendBinary(const QByteArray &data) { send({data, true}); }
    void send(Frame frame);

    // Frames held back and not yet sent.
    int waiting() const { return int(m_queue.size()); }

private:
    struct Held {
        Frame frame;
        std::chrono::milliseconds delay{0};
        bool duplicate = false;
    };
    void pump();

    FaultSwitch &m_faults;
    QString m_path;
    Sink m_sink;
    std::deque<Held> m_queue;
    std::shared_ptr<async::TimerHandle> m_timer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace sim

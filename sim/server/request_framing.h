#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace sim {

// Follows the requests on one HTTP/1.1 connection byte by byte, as far as a
// server must to hold each to its limits before it takes the whole of it in:
// where a head ends, how long the body after it is (Content-Length, or
// chunked to its last chunk), and where the next request begins. It keeps
// only the head's request line and the few header values that frame a body,
// never the body itself.
class RequestFraming {
public:
    struct Limits {
        qint64 headBytes = 0; // the request line and the headers, blank line included
        qint64 bodyBytes = 0; // the body's content, without the chunks' framing
    };
    enum class Verdict {
        more,         // within bounds so far
        headTooLarge, // 431
        bodyTooLarge, // 413: announced, or counted as it came
        malformed,    // 400: the body's length cannot be told
        upgrade,      // a WebSocket upgrade: what follows is no longer HTTP
    };

    explicit RequestFraming(Limits limits) : m_limits(limits) {}

    // Takes the next bytes of the connection. Once a verdict other than `more`
    // is given, it stands and later bytes are not looked at.
    Verdict feed(QByteArrayView bytes);
    Verdict verdict() const { return m_verdict; }

    // Some of a request head has come (blank lines before it aside) and the head has not ended.
    bool headStarted() const { return m_state == State::head && (m_requestLine || m_lineBytes > 0); }
    // The current (or last) request's method and target, as the request line gave them.
    QByteArray method() const { return m_method; }
    QByteArray target() const { return m_target; }

private:
    enum class State { head, body, chunkSize, chunkData, chunkDataEnd, trailer, done };

    void takeHeadLine();
    void endHead();
    void takeChunkSizeLine();
    Verdict fail(Verdict v)
    {
        m_verdict = v;
        m_state = State::done;
        return v;
    }

    Limits m_limits;
    Verdict m_verdict = Verdict::more;
    State m_state = State::head;
    QByteArray m_line;      // the line being read, its first kLineKept bytes
    qint64 m_lineBytes = 0; // the whole line's length so far
    qint64 m_headBytes = 0; // of the current head (or trailer)
    qint64 m_bodyBytes = 0; // content counted so far
    qint64 m_left = 0;      // of the fixed body or of the current chunk
    QByteArray m_method, m_target;
    bool m_requestLine = false;
    bool m_chunked = false;
    bool m_upgrade = false;
    bool m_badLength = false;
    qint64 m_contentLength = -1;
};

} // namespace sim

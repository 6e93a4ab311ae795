#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

namespace sim {

// Follows the requests on one HTTP/1.1 connection byte by byte, as far as a
// server must to hold each to its limits before it takes the whole of it in:
// where a head ends, how long the body after it is, and where the next
// request begins. It keeps only the head's request line and the few header
// values that frame a body or switch protocols, never the body itself.
//
// It takes a request only in the plain form of RFC 9112, which the server's
// own parser reads the same way: lines end in CR LF; a header is a token, a
// colon and a value without control characters, and never folded onto the
// next line; a body has one Content-Length. Anything else is refused before
// the server's parser sees it, so the two never disagree about where a
// request ends or what it holds.
class RequestFraming {
public:
    struct Limits {
        qint64 headBytes = 0; // the request line and the headers, blank line included
        qint64 bodyBytes = 0; // the body
        int headerFields = 100;
    };
    enum class Verdict {
        more,           // within bounds so far
        headTooLarge,   // 431: too long, or too many header lines
        bodyTooLarge,   // 413: as soon as its Content-Length says so
        malformed,      // 400: not a request in plain form (problem() says how)
        lengthRequired, // 411: a chunked body, which is taken only with a Content-Length
        notImplemented, // 501: a method or a transfer coding the server does not implement
        upgrade,        // a WebSocket handshake: what follows is the WebSocket's
    };
    // A request whose head and body have come whole.
    struct Request {
        QByteArray method;
        QByteArray target;
        qint64 bodyBytes = 0;
    };

    explicit RequestFraming(Limits limits) : m_limits(limits) {}

    // The status a refusal is answered with; 0 for `more` and `upgrade`.
    static int statusOf(Verdict v);

    // Takes the next bytes of the connection. Once a verdict other than `more`
    // is given, it stands and later bytes are not looked at.
    Verdict feed(QByteArrayView bytes);
    Verdict verdict() const { return m_verdict; }
    // What was wrong with a refused request, in a sentence for its answer.
    const char *problem() const { return m_problem; }

    // Some of a request head has come (blank lines before it aside) and the head has not ended.
    bool headStarted() const { return m_state == State::requestLine || m_state == State::headers; }
    // A head has ended and its body has not come whole.
    bool bodyStarted() const { return m_state == State::body; }
    // The body the request in progress announced, from the end of its head
    // until it has come whole; 0 between requests.
    qint64 bodyHeld() const { return m_state == State::body ? m_contentLength : 0; }
    // How many requests have come whole (a WebSocket handshake is none).
    qint64 requestsEnded() const { return m_ended; }
    // Told of each request as it comes whole.
    void onRequest(std::function<void(const Request &)> observer) { m_observer = std::move(observer); }

    // The current (or last) request's method and target, as the request line gave them.
    QByteArray method() const { return m_method; }
    QByteArray target() const { return m_target; }

private:
    enum class State { start, requestLine, headers, body, done };

    void takeByte(uchar c);
    void endLine();
    void readRequestLine();
    void readHeader();
    void endHead();
    void endRequest();
    Verdict fail(Verdict v, const char *problem);

    Limits m_limits;
    std::function<void(const Request &)> m_observer;
    Verdict m_verdict = Verdict::more;
    const char *m_problem = "";
    State m_state = State::start;
    QByteArray m_line;      // the line being read: a request line whole, a header line's first bytes
    qint64 m_lineBytes = 0; // the whole line's length so far
    qsizetype m_colon = -1; // where the header line's name ends
    bool m_cr = false;      // the last byte was a CR, which must be followed by LF
    qint64 m_headBytes = 0;
    qint64 m_left = 0; // of the body
    qint64 m_ended = 0;
    // The request in progress.
    QByteArray m_method, m_target, m_version;
    int m_fields = 0;
    qint64 m_contentLength = -1;
    bool m_host = false;
    std::optional<QByteArray> m_transferEncoding, m_connection, m_upgrade, m_webSocketKey, m_webSocketVersion;
};

} // namespace sim

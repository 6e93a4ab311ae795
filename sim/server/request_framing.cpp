/*
 * Runs a state machine over a connection's bytes, which may arrive cut at any point. feed() finds
 * the line ends and counts body bytes; takeByte() checks and collects a line, and endLine() passes
 * the finished one to readRequestLine() or readHeader(), or to endHead() when a blank one closes
 * the headers. endHead() decides from the collected headers whether a body, a WebSocket or the
 * next request follows, and endRequest() goes back to the start. A step ends the run by calling
 * fail(), whose verdict feed() checks before it takes another byte.
 */
#include "sim/server/request_framing.h"

#include <QUrl>

#include <algorithm>
#include <cctype>

namespace sim {

namespace {

// Of a header line only this much is kept: enough for every header read here, whole.
constexpr qsizetype kLineKept = 2048;
// A Content-Length of more digits is beyond any limit.
constexpr qsizetype kLongestLength = 18;

bool isDigit(uchar c)
{
    return c >= '0' && c <= '9';
}

bool isTchar(uchar c)
{
    if (isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

// What a header value may hold: visible characters, spaces, tabs and obs-text.
bool isFieldChar(uchar c)
{
    return (c >= 0x20 && c != 0x7f) || c == '\t';
}

QByteArray withoutOws(QByteArrayView v)
{
    qsizetype from = 0, to = v.size();
    while (from < to && (v[from] == ' ' || v[from] == '\t'))
        ++from;
    // Stops at from, so a value of blanks alone gives an empty array and not a negative length.
    while (to > from && (v[to - 1] == ' ' || v[to - 1] == '\t'))
        --to;
    return v.sliced(from, to - from).toByteArray();
}

// A Host value: a name or an address in brackets, and a port; empty for a
// target without one. It must also make the URL the server builds of it.
bool isHost(const QByteArray &v)
{
    if (v.isEmpty())
        return true;
    qsizetype portAt = -1;
    if (v.startsWith('[')) {
        const qsizetype close = v.indexOf(']');
        // Covers a missing bracket (-1) and an empty pair (1) alike.
        if (close < 2)
            return false;
        for (qsizetype i = 1; i < close; ++i)
            if (!std::isxdigit(uchar(v[i])) && v[i] != ':' && v[i] != '.')
                return false;
        if (close + 1 < v.size()) {
            if (v[close + 1] != ':')
                return false;
            // In "[::1]:80" the bracket closes at 4, so the port begins at 6.
            portAt = close + 2;
        }
    } else {
        // The first colon ends the name, so an IPv6 address without brackets is refused: "::1" has
        // an empty name before its colon.
        const qsizetype colon = v.indexOf(':');
        const qsizetype end = colon < 0 ? v.size() : colon;
        if (end == 0)
            return false;
        for (qsizetype i = 0; i < end; ++i)
            if (!std::isalnum(uchar(v[i])) && v[i] != '-' && v[i] != '.')
                return false;
        if (colon >= 0)
            portAt = colon + 1;
    }
    if (portAt >= 0) {
        const QByteArray port = v.mid(portAt);
        // A colon with nothing after it is refused too. The limit of five digits comes before
        // toInt(), so the conversion cannot overflow.
        if (port.isEmpty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), isDigit) ||
            port.toInt() > 65535)
            return false;
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setAuthority(QString::fromLatin1(v), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

// The methods the server serves; any other token is one it does not implement.
bool isServedMethod(const QByteArray &m)
{
    return m == "GET" || m == "HEAD" || m == "POST" || m == "PUT" || m == "DELETE" || m == "PATCH" ||
           m == "OPTIONS";
}

// Whether a comma-separated list names a token, case aside.
bool listNames(const QByteArray &list, const char *token)
{
    // "keep-alive, Upgrade" names upgrade; "upgrades" does not, since whole items are compared.
    for (const QByteArray &item : list.split(','))
        if (withoutOws(item).compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

int RequestFraming::statusOf(Verdict v)
{
    switch (v) {
    case Verdict::headTooLarge:
        return 431;
    case Verdict::bodyTooLarge:
        return 413;
    case Verdict::malformed:
        return 400;
    case Verdict::lengthRequired:
        return 411;
    case Verdict::notImplemented:
        return 501;
    case Verdict::more:
    case Verdict::upgrade:
        break;
    }
    return 0;
}

// Sets the final verdict, which is also how an accepted WebSocket handshake ends. The parsing
// steps return void, so feed() learns of a refusal through m_verdict alone.
RequestFraming::Verdict RequestFraming::fail(Verdict v, const char *problem)
{
    if (m_state == State::requestLine) { // for the log, what the line named so far
        // value() gives an empty array for a part that has not come, so a line cut short after
        // "GET" still logs its method.
        const QList<QByteArray> parts = m_line.split(' ');
        m_method = parts.value(0);
        m_target = parts.value(1);
    }
    m_verdict = v;
    m_problem = problem;
    m_state = State::done;
    return v;
}

RequestFraming::Verdict RequestFraming::feed(QByteArrayView bytes)
{
    qsizetype at = 0;
    while (at < bytes.size() && m_verdict == Verdict::more) {
        if (m_state == State::body) {
            // The content itself: counted, not looked at.
            const qint64 take = std::min<qint64>(m_left, bytes.size() - at);
            // One call may hold the end of a body and the start of the next request. With m_left
            // at 10 and 25 bytes at hand, 10 are counted here and the other 15 go through the loop
            // as the next head.
            at += qsizetype(take);
            m_left -= take;
            if (m_left == 0)
                endRequest();
            continue;
        }
        const uchar c = uchar(bytes[at++]);
        // Counts CR, LF and the blank lines before a request line as well, so an endless run of
        // blank lines also meets the limit. A head of exactly headBytes still passes.
        if (++m_headBytes > m_limits.headBytes)
            return fail(Verdict::headTooLarge, "The request's line and headers are too large");
        // Kept in a member because the CR may be the last byte of one feed() and its LF the first
        // of the next. It is tested before anything else, so CR CR is refused.
        if (m_cr) {
            m_cr = false;
            if (c != '\n')
                return fail(Verdict::malformed, "A CR in the request's head is not followed by LF");
            endLine();
        } else if (c == '\r') {
            m_cr = true;
        } else if (c == '\n') {
            return fail(Verdict::malformed, "A line of the request's head ends in a bare LF, not in CR LF");
        } else {
            takeByte(c);
        }
    }
    return m_verdict;
}

void RequestFraming::takeByte(uchar c)
{
    // Blank lines never get here, so the state stays at start, and the last request's method and
    // target stay readable, until the first real byte of a new one.
    if (m_state == State::start) {
        m_state = State::requestLine;
        m_method.clear();
        m_target.clear();
    }
    if (m_state == State::requestLine) {
        // Printable ASCII only, so a tab is refused here. The request line is kept whole; only the
        // limit on the head's bytes bounds it.
        if (c < 0x20 || c >= 0x7f)
            fail(Verdict::malformed, "The request line holds a character it may not");
        else
            m_line.append(char(c));
        return;
    }
    // A header line.
    if (m_lineBytes == 0 && (c == ' ' || c == '\t')) {
        fail(Verdict::malformed, "A header line begins with whitespace: folded header lines are not taken");
        return;
    }
    if (m_colon < 0) {
        if (c == ':') {
            if (m_lineBytes == 0) {
                fail(Verdict::malformed, "A header line has no name");
                return;
            }
            // Only the first colon splits the line: "Host: a:80" gives 4, and the later colon is
            // part of the value.
            m_colon = m_lineBytes;
        } else if (!isTchar(c)) {
            fail(Verdict::malformed,
                 "A header name holds a character a name may not (whitespace before its colon?)");
            return;
        }
    } else if (!isFieldChar(c)) {
        fail(Verdict::malformed, "A header value holds a control character");
        return;
    }
    // m_lineBytes goes on counting after m_line is full; readHeader() tells by it that a line was
    // cut.
    if (m_line.size() < kLineKept)
        m_line.append(char(c));
    ++m_lineBytes;
}

void RequestFraming::endLine()
{
    switch (m_state) {
    case State::start:
        break; // blank lines before a request line are passed over, as servers do
    case State::requestLine:
        readRequestLine();
        break;
    case State::headers:
        if (m_lineBytes == 0)
            endHead();
        else
            readHeader();
        break;
    // Body bytes do not pass through here, and feed() stops once the state is done.
    default:
        break;
    }
    m_line.clear();
    m_lineBytes = 0;
    m_colon = -1;
}

void RequestFraming::readRequestLine()
{
    // A connection carries several requests, so what the last one's headers left must go: its Host
    // would otherwise count as a repeat. A length of -1 means that no Content-Length has come,
    // which differs from a length of 0.
    m_fields = 0;
    m_contentLength = -1;
    m_host = false;
    m_transferEncoding.reset();
    m_connection.reset();
    m_upgrade.reset();
    m_webSocketKey.reset();
    m_webSocketVersion.reset();
    const QList<QByteArray> parts = m_line.split(' ');
    m_method = parts.value(0);
    m_target = parts.value(1);
    m_version = parts.value(2);
    // Set ahead of the checks, so that a fail() below has the last word on the state.
    m_state = State::headers;
    // Two spaces in a row make an empty fourth part, so "GET  / HTTP/1.1" is refused.
    if (parts.size() != 3 || m_method.isEmpty() || m_target.isEmpty()) {
        fail(Verdict::malformed,
             "The request line is not a method, a target and a version apart by single spaces");
        return;
    }
    if (!std::all_of(m_method.begin(), m_method.end(), [](char c) { return isTchar(uchar(c)); })) {
        fail(Verdict::malformed, "The request's method is not a token");
        return;
    }
    // A path and a query: no fragment, and no "//" that a URL would read as a host.
    if (!m_target.startsWith('/') || m_target.startsWith("//") || m_target.contains('#')) {
        fail(Verdict::malformed, "The request's target is not a path (and query) beginning with one /");
        return;
    }
    if (m_version != "HTTP/1.1" && m_version != "HTTP/1.0") {
        fail(Verdict::malformed, "The request's version is neither HTTP/1.1 nor HTTP/1.0");
        return;
    }
    // Checked last, so 501 goes only to a request line that is otherwise well formed. The
    // comparison is exact: "get" is not implemented.
    if (!isServedMethod(m_method))
        fail(Verdict::notImplemented, "The method is not one the server implements");
}

void RequestFraming::readHeader()
{
    if (m_colon < 0) {
        fail(Verdict::malformed, "A header line has no colon");
        return;
    }
    // Header lines that are otherwise ignored count as well; with a limit of 100, the 101st is
    // refused.
    if (++m_fields > m_limits.headerFields) {
        fail(Verdict::headTooLarge, "The request has too many header lines");
        return;
    }
    // A name longer than the kept bytes has its colon beyond m_line; left() then gives all of
    // m_line, which matches none of the names below.
    const QByteArray name = m_line.left(m_colon).toLower();
    std::optional<QByteArray> *slot = name == "transfer-encoding"       ? &m_transferEncoding
                                      : name == "connection"            ? &m_connection
                                      : name == "upgrade"               ? &m_upgrade
                                      : name == "sec-websocket-key"     ? &m_webSocketKey
                                      : name == "sec-websocket-version" ? &m_webSocketVersion
                                                                        : nullptr;
    const bool length = name == "content-length", host = name == "host";
    if (!slot && !length && !host)
        return;
    // Must come before sliced() below: past this check m_line holds the whole line, so the colon
    // lies within it. For "Host:" sliced(5) is the empty end of five bytes.
    if (m_lineBytes > kLineKept) {
        fail(Verdict::malformed, "A header that frames the request or switches protocols is too long");
        return;
    }
    // A repeat is refused even when both values are equal. An empty value in a slot also counts as
    // given, since the optional is set.
    if ((slot && *slot) || (length && m_contentLength >= 0) || (host && m_host)) {
        fail(Verdict::malformed, "A header that frames the request or switches protocols comes twice");
        return;
    }
    const QByteArray value = withoutOws(QByteArrayView(m_line).sliced(m_colon + 1));
    if (slot) {
        *slot = value;
    } else if (host) {
        m_host = true;
        if (!isHost(value))
            fail(Verdict::malformed, "The Host header is not a host name or address with an optional port");
    } else if (value.isEmpty() ||
               !std::all_of(value.begin(), value.end(), [](char c) { return isDigit(uchar(c)); })) {
        fail(Verdict::malformed, "The Content-Length is not a number");
    } else if (value.size() > kLongestLength) {
        // Goes by the count of digits, leading zeros included. Eighteen digits always fit a
        // qint64, so toLongLong() below cannot overflow.
        fail(Verdict::bodyTooLarge, "The request's body is too large");
    } else {
        m_contentLength = value.toLongLong();
    }
}

void RequestFraming::endHead()
{
    // HTTP/1.0 may leave Host out, and an empty Host value is enough for HTTP/1.1.
    if (m_version == "HTTP/1.1" && !m_host) {
        fail(Verdict::malformed, "An HTTP/1.1 request needs a Host header");
        return;
    }
    // No transfer coding gets past this block: "chunked" in HTTP/1.1 asks for a length (411),
    // while "gzip, chunked", or chunked in HTTP/1.0, is not implemented (501).
    if (m_transferEncoding) {
        if (m_contentLength >= 0)
            fail(Verdict::malformed, "The request has both a Transfer-Encoding and a Content-Length");
        else if (m_transferEncoding->compare("chunked", Qt::CaseInsensitive) == 0 && m_version == "HTTP/1.1")
            fail(Verdict::lengthRequired, "A body is taken with a Content-Length, not chunked");
        else
            fail(Verdict::notImplemented, "The request's transfer coding is not one the server implements");
        return;
    }
    // The server switches protocols when the Connection header holds
    // "upgrade" anywhere and Upgrade says websocket; a head it would read
    // otherwise than the header's list of options says is refused.
    const QByteArray connection = m_connection.value_or(QByteArray());
    const bool upgradeOption = listNames(connection, "upgrade");
    // "keep-alive, Upgrade" passes both tests and "close" neither; "no-upgrade" contains the word
    // without being the option, so it is refused.
    if (connection.toLower().contains("upgrade") != upgradeOption) {
        fail(Verdict::malformed, "The Connection header holds \"upgrade\" within another word");
        return;
    }
    // An Upgrade to another protocol is passed over, and the request goes on as an ordinary one.
    // For a WebSocket a missing version is refused like a wrong one, as an empty optional is
    // unequal to "13".
    if (m_upgrade && m_upgrade->compare("websocket", Qt::CaseInsensitive) == 0) {
        if (!upgradeOption)
            fail(Verdict::malformed, "An upgrade to a WebSocket needs Connection: Upgrade");
        else if (m_method != "GET" || m_version != "HTTP/1.1" || m_contentLength > 0)
            fail(Verdict::malformed, "A WebSocket handshake is a GET of HTTP/1.1 without a body");
        else if (!m_webSocketKey || m_webSocketKey->isEmpty() || m_webSocketVersion != QByteArray("13"))
            fail(Verdict::malformed,
                 "A WebSocket handshake needs a Sec-WebSocket-Key and Sec-WebSocket-Version: 13");
        else
            fail(Verdict::upgrade, "");
        return;
    }
    // Decided from the announced length, before a byte of the body is counted; a body of exactly
    // bodyBytes is taken.
    if (m_contentLength > m_limits.bodyBytes) {
        fail(Verdict::bodyTooLarge, "The request's body is too large");
        return;
    }
    m_headBytes = 0;
    if (m_contentLength > 0) {
        m_state = State::body;
        m_left = m_contentLength;
        return;
    }
    // A request without a body ends with its head; in the body state it would wait for a further
    // byte before it was reported.
    endRequest();
}

void RequestFraming::endRequest()
{
    ++m_ended;
    m_state = State::start;
    m_headBytes = 0;
    // Called last, so an observer that asks this object finds the request already counted and the
    // state back at start. A missing Content-Length (-1) is reported as 0.
    if (m_observer)
        m_observer({m_method, m_target, std::max<qint64>(m_contentLength, 0)});
}

} // namespace sim

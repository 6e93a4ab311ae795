#include "sim/server/request_framing.h"

#include <algorithm>
#include <limits>

namespace sim {

namespace {

// Of each line only this much is kept: enough for every header that frames
// a body, and for a request line's method and path as the log shows them.
constexpr qsizetype kLineKept = 2048;
// A chunk's size line (the size and any extensions) longer than this is no chunk.
constexpr qint64 kLongestChunkLine = 4096;

// A whole number, -1 when the text is none; one of more than 18 digits is
// held as the largest there is (it is far beyond any limit all the same).
qint64 decimal(const QByteArray &text)
{
    if (text.isEmpty())
        return -1;
    qint64 n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
        if (n > 99'999'999'999'999'999)
            n = 99'999'999'999'999'999;
    }
    return text.size() > 18 ? std::numeric_limits<qint64>::max() : n;
}

} // namespace

RequestFraming::Verdict RequestFraming::feed(QByteArrayView bytes)
{
    qsizetype at = 0;
    while (at < bytes.size() && m_verdict == Verdict::more) {
        if (m_state == State::body || m_state == State::chunkData) {
            // The content itself: counted, not looked at.
            const qint64 take = std::min<qint64>(m_left, bytes.size() - at);
            at += qsizetype(take);
            m_left -= take;
            if (m_left == 0) {
                if (m_state == State::body)
                    m_state = State::head; // the next request's head
                else
                    m_state = State::chunkDataEnd;
            }
            continue;
        }
        const char c = bytes[at++];
        if (m_state == State::head || m_state == State::trailer) {
            if (++m_headBytes > m_limits.headBytes)
                return fail(m_state == State::head ? Verdict::headTooLarge : Verdict::bodyTooLarge);
        } else if (m_lineBytes >= kLongestChunkLine) {
            return fail(Verdict::malformed);
        }
        if (m_state == State::chunkDataEnd && c != '\r' && c != '\n')
            return fail(Verdict::malformed); // a chunk's data ends with its line end
        if (c != '\n') {
            if (m_line.size() < kLineKept)
                m_line.append(c);
            ++m_lineBytes;
            continue;
        }
        // A line ends; a CR before its LF is part of the line end.
        if (m_line.endsWith('\r'))
            m_line.chop(1);
        switch (m_state) {
        case State::head:
            takeHeadLine();
            break;
        case State::chunkSize:
            takeChunkSizeLine();
            break;
        case State::chunkDataEnd:
            if (m_lineBytes > 1 || !m_line.isEmpty())
                fail(Verdict::malformed);
            else
                m_state = State::chunkSize;
            break;
        case State::trailer:
            if (m_line.isEmpty()) { // the request has ended
                m_state = State::head;
                m_headBytes = 0;
            }
            break;
        default:
            break;
        }
        m_line.clear();
        m_lineBytes = 0;
    }
    return m_verdict;
}

void RequestFraming::takeHeadLine()
{
    if (m_line.isEmpty()) {
        if (m_requestLine)
            endHead();
        return; // blank lines before a request line are passed over, as servers do
    }
    if (!m_requestLine) {
        m_requestLine = true;
        m_chunked = m_upgrade = m_badLength = false;
        m_contentLength = -1;
        const QList<QByteArray> parts = m_line.split(' ');
        m_method = parts.value(0);
        m_target = parts.value(1);
        return;
    }
    const qsizetype colon = m_line.indexOf(':');
    if (colon <= 0)
        return;
    const QByteArray name = m_line.left(colon).trimmed().toLower();
    const QByteArray value = m_line.mid(colon + 1).trimmed();
    const bool whole = m_lineBytes <= kLineKept;
    if (name == "content-length") {
        const qint64 length = whole ? decimal(value) : -1;
        if (length < 0 || (m_contentLength >= 0 && m_contentLength != length))
            m_badLength = true;
        else
            m_contentLength = length;
    } else if (name == "transfer-encoding") {
        // Chunked must be the last coding of a request, or its end cannot be told.
        const QByteArray last = value.split(',').last().trimmed().toLower();
        if (last == "chunked")
            m_chunked = true;
        else if (!value.isEmpty())
            m_badLength = true;
    } else if (name == "upgrade") {
        m_upgrade = value.toLower().contains("websocket");
    }
}

void RequestFraming::endHead()
{
    m_requestLine = false;
    m_headBytes = 0;
    m_bodyBytes = 0;
    if (m_upgrade) {
        fail(Verdict::upgrade);
        return;
    }
    if (m_chunked) { // a chunked body's length wins over a Content-Length beside it
        m_state = State::chunkSize;
        return;
    }
    if (m_badLength) {
        fail(Verdict::malformed);
        return;
    }
    if (m_contentLength > m_limits.bodyBytes) {
        fail(Verdict::bodyTooLarge);
        return;
    }
    if (m_contentLength > 0) {
        m_state = State::body;
        m_left = m_contentLength;
    }
}

void RequestFraming::takeChunkSizeLine()
{
    const qsizetype semicolon = m_line.indexOf(';');
    const QByteArray digits = m_line.left(semicolon < 0 ? m_line.size() : semicolon).trimmed();
    if (digits.isEmpty()) {
        fail(Verdict::malformed);
        return;
    }
    qint64 size = 0;
    for (const char c : digits) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) {
            fail(Verdict::malformed);
            return;
        }
        if (size > (m_limits.bodyBytes >> 4)) {
            fail(Verdict::bodyTooLarge); // past the limit already, and still growing
            return;
        }
        size = size * 16 + d;
    }
    if (size == 0) {
        m_state = State::trailer;
        m_headBytes = 0;
        return;
    }
    m_bodyBytes += size;
    if (m_bodyBytes > m_limits.bodyBytes) {
        fail(Verdict::bodyTooLarge);
        return;
    }
    m_state = State::chunkData;
    m_left = size;
}

} // namespace sim

#pragma once

// HTTP/1.1 as the client's own transport writes and reads it: the request's
// head, and the answer's head and body framing, read incrementally from what
// the socket gave so far. Every part is bounded: a head that does not end
// within its limit, a chunk line without end or a framing that does not
// parse is a failure, never a buffer that keeps growing.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace http::wire {

// Header fields in order, as they were written; names compared without regard to case.
using Fields = QList<QPair<QByteArray, QByteArray>>;
// The first value of a field, or none.
std::optional<QByteArray> fieldValue(const Fields &fields, QByteArrayView name);

// The most an answer's status line and header fields may take together.
inline constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// The head of a request to url (origin form, with its Host field).
// Empty when the method or a field would not make a sound head.
QByteArray requestHead(const QByteArray &method, const QUrl &url, const Fields &headers, qsizetype bodySize,
                       bool withLength);

struct ResponseHead {
    int major = 1, minor = 1;
    int status = 0;
    QByteArray reason;
    Fields headers;
};

enum class Progress { More, Done, Bad };

// Reads one answer's head off the front of a buffer.
class HeadReader {
public:
    explicit HeadReader(qsizetype limit = kMaxHeadBytes) : m_limit(limit) {}
    // Done: the head is parsed and taken off the front of in. Bad: error() says why.
    Progress read(QByteArray &in);
    const ResponseHead &head() const { return m_head; }
    const QString &error() const { return m_error; }
    qsizetype limit() const { return m_limit; }
    bool tooLong() const { return m_tooLong; }

private:
    Progress fail(QString why);
    qsizetype m_limit;
    qsizetype m_scanned = 0; // where the search for the head's end goes on
    ResponseHead m_head;
    QString m_error;
    bool m_tooLong = false;
};

// Decodes an answer's body as its head frames it.
class BodyReader {
public:
    enum class Framing { None, Length, Chunked, UntilClose };
    // Takes the framing from the head; a head whose framing does not parse
    // (two lengths that differ, a length that is not a number) is Bad.
    Progress frame(const ResponseHead &head, const QByteArray &method);
    Framing framing() const { return m_framing; }
    // The announced length, when there is one.
    qint64 length() const { return m_framing == Framing::Length ? m_left : -1; }
    // Takes what it can from the front of in and gives each decoded piece
    // to sink; a sink that answers false stops the reading (More is then
    // returned and the rest left alone).
    Progress read(QByteArray &in, const std::function<bool(QByteArrayView)> &sink);
    // The connection closed: whether that ends the body well.
    Progress closed() const;
    const QString &error() const { return m_error; }

private:
    enum class Chunk { Size, Data, DataEnd, Trailer };
    Progress fail(QString why);
    Framing m_framing = Framing::None;
    Chunk m_chunk = Chunk::Size;
    qint64 m_left = 0;
    qsizetype m_trailerBytes = 0;
    bool m_done = false;
    QString m_error;
};

// Whether the connection may carry another request after this answer.
bool keepsAlive(const ResponseHead &head);

} // namespace http::wire

/*
 * Writes HTTP/1.x request heads and reads answers piece by piece from a buffer the caller keeps
 * filling. Both readers remove what they have consumed from that buffer and remember where they
 * stopped, so a call that wants more input can simply be repeated. The head comes first;
 * BodyReader::frame then picks from it how the body ends, and must run before the body is read.
 * When the connection ends, closed() tells a complete body from a truncated one, and keepsAlive
 * judges from the head whether the connection may serve another request.
 */
#include "lib/http/wire.h"

#include "lib/http/origin.h"

namespace http::wire {

namespace {

// Chunk lines and trailers are short; one that is not is a server gone wrong.
constexpr qsizetype kMaxChunkLine = 4096;
// Covers all trailer lines of one answer together, while the limit above holds for a single size
// line.
constexpr qsizetype kMaxTrailerBytes = 16 * 1024;

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

// A field value may hold neither a line break nor a NUL: either would let
// what an interceptor set end the head or start a field of its own.
bool isSafeValue(QByteArrayView value)
{
    for (const char c : value)
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

// Looks through repeated fields and comma lists alike: "Connection: upgrade, Close" holds the
// token "close".
bool hasToken(const Fields &headers, const QByteArray &name, const QByteArray &token)
{
    for (const auto &[n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &part : v.split(','))
            if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

} // namespace

std::optional<QByteArray> fieldValue(const Fields &fields, QByteArrayView name)
{
    for (const auto &[n, v] : fields)
        if (QByteArrayView(n).compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

// Returns an empty array when the method, a field name or a value cannot be written without
// breaking the head, so callers must check for that before sending. The body itself is not
// appended.
QByteArray requestHead(const QByteArray &method, const QUrl &url, const Fields &headers, qsizetype bodySize,
                       bool withLength)
{
    if (!isToken(method))
        return {};
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty() || !target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets. They are put back so that the port's colon stands
    // apart, as in "[::1]:8080".
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = url.port(defaultPortOf(url.scheme()));
    // The scheme's default port is left out: https on 443 sends the bare host, on 8443 it adds
    // ":8443". For an unknown scheme both sides are -1 when no port is given.
    if (port != defaultPortOf(url.scheme()))
        host += ':' + QByteArray::number(port);

    QByteArray out;
    out.reserve(256);
    out += method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    // The framing is the transport's own to write.
    const auto isFraming = [](const QByteArray &name) {
        // A caller's field of these names is skipped silently, whereas a malformed field makes the
        // whole head fail. A second Host or Content-Length could contradict the one written here.
        for (const char *own : {"Host", "Content-Length", "Transfer-Encoding", "Connection"})
            if (name.compare(own, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    for (const auto &[name, value] : headers) {
        if (isFraming(name))
            continue;
        if (!isToken(name) || !isSafeValue(value))
            return {};
        out += name + ": " + value + "\r\n";
    }
    // An empty body gets "Content-Length: 0" only when withLength asks for it.
    if (withLength || bodySize > 0)
        out += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    out += "\r\n";
    return out;
}

Progress HeadReader::fail(QString why)
{
    m_error = std::move(why);
    return Progress::Bad;
}

// Call it again with the same buffer as it grows. Apart from leading blank lines nothing is
// removed until the head is complete; after Done the buffer starts with the first byte behind the
// head.
Progress HeadReader::read(QByteArray &in)
{
    // Blank lines before a status line are left over from a previous answer.
    while (m_scanned == 0 && (in.startsWith("\r\n") || in.startsWith('\n')))
        in.remove(0, in.startsWith('\n') ? 1 : 2);
    // Becomes the offset just past the blank line, which may end in a bare "\n" or in "\r\n". In
    // "HTTP/1.1 200 OK\r\n\r\n" the first "\n" is at 16, so end is 19, the full length.
    qsizetype end = -1;
    for (qsizetype i = in.indexOf('\n', m_scanned); i >= 0; i = in.indexOf('\n', i + 1)) {
        if (i + 1 < in.size() && in[i + 1] == '\n') {
            end = i + 2;
            break;
        }
        if (i + 2 < in.size() && in[i + 1] == '\r' && in[i + 2] == '\n') {
            end = i + 3;
            break;
        }
    }
    if (end < 0) {
        if (in.size() > m_limit) {
            // Excess length is told by this flag, with an empty error text, so it can be
            // distinguished from a malformed head.
            m_tooLong = true;
            return fail(QString());
        }
        // The blank line may be split between two reads. Stepping back two bytes finds the "\n" of
        // a trailing "\n\r" again once the last "\n" arrives, without searching the whole buffer
        // anew.
        m_scanned = std::max<qsizetype>(0, in.size() - 2);
        return Progress::More;
    }
    // A complete head can arrive in one piece and still exceed the limit.
    if (end > m_limit) {
        m_tooLong = true;
        return fail(QString());
    }

    const QByteArrayView head(in.constData(), end);
    qsizetype at = 0;
    bool first = true;
    while (at < head.size()) {
        // Always found, because the head ends with a line feed.
        qsizetype eol = head.indexOf('\n', at);
        QByteArrayView line = head.sliced(at, eol - at);
        at = eol + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (first) {
            first = false;
            // "HTTP/1.1 200 OK"
            if (line.size() < 12 || !line.startsWith("HTTP/") || line[6] != '.' || line[8] != ' ' ||
                !std::isdigit(static_cast<unsigned char>(line[5])) ||
                !std::isdigit(static_cast<unsigned char>(line[7])))
                return fail(QStringLiteral("The answer does not start with an HTTP status line"));
            // The positions are fixed: in "HTTP/1.1 200 OK" the versions are at 5 and 7, the
            // status at 9 to 11 and the reason from 13. The reason may be absent.
            m_head.major = line[5] - '0';
            m_head.minor = line[7] - '0';
            bool ok = false;
            m_head.status = line.sliced(9, 3).toInt(&ok);
            // The character after the three digits must be a space, so "2000" is refused instead
            // of being read as 200.
            if (!ok || m_head.status < 100 || m_head.status > 599 || (line.size() > 12 && line[12] != ' '))
                return fail(QStringLiteral("The answer's status line has no valid status"));
            m_head.reason = line.size() > 13 ? line.sliced(13).toByteArray() : QByteArray();
            continue;
        }
        if (line.isEmpty())
            break;
        if (line[0] == ' ' || line[0] == '\t') {
            // An obsolete folded line continues the field before it.
            if (m_head.headers.isEmpty())
                return fail(QStringLiteral("The answer's head starts with a folded line"));
            m_head.headers.last().second += ' ' + line.trimmed().toByteArray();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Refuses an empty name, and also a blank before the colon, since a blank is no token
        // character.
        if (colon <= 0 || !isToken(line.first(colon)))
            return fail(QStringLiteral("The answer's head holds a line that is not a field"));
        m_head.headers.append({line.first(colon).toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
    }
    // Removed only now, because head and line are views into this buffer; the fields were copied
    // out.
    in.remove(0, end);
    return Progress::Done;
}

Progress BodyReader::fail(QString why)
{
    m_error = std::move(why);
    return Progress::Bad;
}

// Resets the state for a new answer and chooses the framing in order of precedence: answers that
// have no body, Transfer-Encoding, Content-Length, and otherwise everything until the connection
// closes.
Progress BodyReader::frame(const ResponseHead &head, const QByteArray &method)
{
    m_done = false;
    m_chunk = Chunk::Size;
    m_left = 0;
    m_trailerBytes = 0;
    // These answers carry no body whatever their fields say. A HEAD answer may state a length of
    // 500, and waiting for those bytes would never end.
    if (method.compare("HEAD", Qt::CaseInsensitive) == 0 || head.status < 200 || head.status == 204 ||
        head.status == 304) {
        m_framing = Framing::None;
        m_done = true;
        return Progress::Done;
    }
    if (fieldValue(head.headers, "Transfer-Encoding")) {
        QByteArray codings;
        for (const auto &[n, v] : head.headers)
            if (n.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
                codings += (codings.isEmpty() ? "" : ",") + v;
        // The last coding across all repeated fields decides: "gzip, chunked" is read in chunks,
        // "chunked, gzip" until the connection closes.
        const QByteArray last = codings.split(',').last().trimmed().toLower();
        m_framing = last == "chunked" ? Framing::Chunked : Framing::UntilClose;
        return Progress::More;
    }
    bool any = false;
    qint64 length = -1;
    for (const auto &[n, v] : head.headers) {
        if (n.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &part : v.split(',')) {
            const QByteArray digits = part.trimmed();
            // Eighteen digits always fit a qint64, so the conversion cannot overflow.
            bool ok = !digits.isEmpty() && digits.size() <= 18;
            for (const char c : digits)
                ok = ok && c >= '0' && c <= '9';
            const qint64 value = ok ? digits.toLongLong(&ok) : -1;
            // Repeated lengths must agree: "5, 5" is taken as 5, "5, 6" fails.
            if (!ok || (any && value != length))
                return fail(QStringLiteral("The answer's length is not a number"));
            any = true;
            length = value;
        }
    }
    if (any) {
        m_framing = Framing::Length;
        m_left = length;
        m_done = length == 0;
        return m_done ? Progress::Done : Progress::More;
    }
    m_framing = Framing::UntilClose;
    return Progress::More;
}

// A sink that returns false pauses reading: its bytes stay in the buffer and are offered again on
// the next call. More therefore means either that input is missing or that the sink took nothing.
Progress BodyReader::read(QByteArray &in, const std::function<bool(QByteArrayView)> &sink)
{
    if (m_done)
        return Progress::Done;
    // Data of a known length (a whole body or one chunk): handed on in place.
    const auto takeData = [&]() -> bool {
        // Stops at the end of the body or chunk: with 10 bytes buffered and 4 left it hands on 4,
        // and the other 6 remain for what follows.
        const qint64 n = std::min<qint64>(in.size(), m_left);
        if (n <= 0)
            return true;
        if (!sink(QByteArrayView(in.constData(), n)))
            return false;
        in.remove(0, n);
        m_left -= n;
        return true;
    };
    switch (m_framing) {
    case Framing::None:
        m_done = true;
        return Progress::Done;
    case Framing::UntilClose:
        if (!in.isEmpty()) {
            if (!sink(QByteArrayView(in)))
                return Progress::More;
            in.clear();
        }
        // This framing has no end of its own; closed() turns the end of the connection into Done.
        return Progress::More;
    case Framing::Length:
        if (!takeData())
            return Progress::More;
        m_done = m_left == 0;
        return m_done ? Progress::Done : Progress::More;
    case Framing::Chunked:
        for (;;) {
            switch (m_chunk) {
            case Chunk::Size: {
                const qsizetype eol = in.indexOf('\n');
                if (eol < 0 || eol > kMaxChunkLine) {
                    // A size line still lacking its line feed fails as soon as the buffer outgrows
                    // the limit, so it cannot pile up without end.
                    if (eol > kMaxChunkLine || in.size() > kMaxChunkLine)
                        return fail(QStringLiteral("A chunk of the answer has no valid size"));
                    return Progress::More;
                }
                QByteArrayView line(in.constData(), eol);
                // Extensions after the semicolon are ignored: "1a;x=y" is a chunk of 26 bytes.
                if (const qsizetype semi = line.indexOf(';'); semi >= 0)
                    line = line.first(semi);
                const QByteArray hex = line.trimmed().toByteArray();
                // Fifteen hex digits are 60 bits and fit a qint64.
                bool ok = !hex.isEmpty() && hex.size() <= 15;
                const qint64 size = ok ? hex.toLongLong(&ok, 16) : -1;
                if (!ok || size < 0)
                    return fail(QStringLiteral("A chunk of the answer has no valid size"));
                in.remove(0, eol + 1);
                m_left = size;
                // A chunk of size zero is the last one and has no data, so the trailer follows
                // directly.
                m_chunk = size == 0 ? Chunk::Trailer : Chunk::Data;
                break;
            }
            case Chunk::Data:
                if (!takeData())
                    return Progress::More;
                // The chunk goes on in a later read; m_left keeps what is missing.
                if (m_left > 0)
                    return Progress::More;
                m_chunk = Chunk::DataEnd;
                break;
            case Chunk::DataEnd:
                // The line break after the data is not counted in the chunk's size. A lone "\r"
                // may be half of it, so that waits for more.
                if (in.startsWith("\r\n"))
                    in.remove(0, 2);
                else if (in.startsWith('\n'))
                    in.remove(0, 1);
                else if (in.isEmpty() || in == "\r")
                    return Progress::More;
                else
                    return fail(QStringLiteral("A chunk of the answer does not end where its size says"));
                m_chunk = Chunk::Size;
                break;
            case Chunk::Trailer: {
                const qsizetype eol = in.indexOf('\n');
                if (eol < 0) {
                    // Lines already removed count too, so many short trailer lines reach the limit
                    // as surely as one long line.
                    if (m_trailerBytes + in.size() > kMaxTrailerBytes)
                        return fail(QStringLiteral("The answer's trailer is too long"));
                    return Progress::More;
                }
                // Trailer fields are discarded and a blank line ends the body. In "0\r\n\r\n" the
                // size line takes the first break and the second is that blank line.
                const bool blank = eol == 0 || (eol == 1 && in[0] == '\r');
                m_trailerBytes += eol + 1;
                in.remove(0, eol + 1);
                if (blank) {
                    m_done = true;
                    return Progress::Done;
                }
                if (m_trailerBytes > kMaxTrailerBytes)
                    return fail(QStringLiteral("The answer's trailer is too long"));
                break;
            }
            }
        }
    }
    return Progress::More;
}

// For when the server has closed the connection: a body with a stated length or in chunks that is
// not finished was cut short.
Progress BodyReader::closed() const
{
    if (m_done || m_framing == Framing::UntilClose || m_framing == Framing::None)
        return Progress::Done;
    return Progress::Bad;
}

// An explicit "close" wins over everything. Otherwise HTTP/1.0 needs "keep-alive" to stay open,
// other 1.x versions stay open by default, and any other major version does not.
bool keepsAlive(const ResponseHead &head)
{
    if (hasToken(head.headers, "Connection", "close"))
        return false;
    if (head.major == 1 && head.minor == 0)
        return hasToken(head.headers, "Connection", "keep-alive");
    return head.major == 1;
}

} // namespace http::wire

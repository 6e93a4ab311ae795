/*
 * Builds and takes apart URLs so that outside text stays data. The encoders work on single pieces,
 * and the functions that assemble paths and queries put the separators between pieces already
 * encoded. Those results go into QUrl in strict mode, and paths are read back fully encoded, so
 * that joining does not turn an encoded separator into a real one.
 */
#include "lib/http/url.h"

#include <QUrlQuery>

namespace http {

namespace {

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

QString percentEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    // Encoding goes byte by byte over UTF-8: "é" is the bytes C3 A9 and becomes "%C3%A9".
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c)) {
            out.append(QLatin1Char(c));
        } else {
            // Where char is signed, a byte such as 0xC3 is negative and its shift would index
            // before the table.
            const auto b = static_cast<unsigned char>(c);
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[b >> 4]));
            out.append(QLatin1Char(hex[b & 0xF]));
        }
    }
    return out;
}

} // namespace

QString encodePathSegment(const QString &segment) { return percentEncode(segment); }

QString encodeQueryComponent(const QString &value) { return percentEncode(value); }

// Each segment brings its own leading slash: {"a", "b c"} gives "/a/b%20c", an empty last segment
// leaves a trailing slash, and no segments give an empty text.
QString encodePath(const QStringList &segments)
{
    QString out;
    for (const QString &s : segments) {
        out.append(QLatin1Char('/'));
        out.append(encodePathSegment(s));
    }
    return out;
}

QString encodeQuery(const QueryItems &items)
{
    QString out;
    for (const auto &[name, value] : items) {
        if (!out.isEmpty())
            out.append(QLatin1Char('&'));
        out.append(encodeQueryComponent(name));
        out.append(QLatin1Char('='));
        out.append(encodeQueryComponent(value));
    }
    return out;
}

QUrl relativeUrl(const QStringList &segments, const QueryItems &query)
{
    QUrl url;
    // Strict mode takes the text as encoded already, so "%2F" does not become "%252F".
    url.setPath(encodePath(segments), QUrl::StrictMode);
    if (!query.isEmpty())
        url.setQuery(encodeQuery(query), QUrl::StrictMode);
    return url;
}

QUrl joinUrl(const QUrl &base, const QUrl &relative)
{
    if (!relative.isRelative() || base.isEmpty())
        return relative;
    QUrl out = base;
    QString path = base.path(QUrl::FullyEncoded);
    // Avoids a double slash at the seam: "/api/" and "/v1" give "/api/v1". The base path is kept,
    // whereas QUrl::resolved would replace it with "/v1".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QString rel = relative.path(QUrl::FullyEncoded);
    if (!rel.isEmpty() && !rel.startsWith(QLatin1Char('/')))
        rel.prepend(QLatin1Char('/'));
    out.setPath(path + rel, QUrl::StrictMode);
    if (relative.hasQuery())
        out.setQuery(relative.query(QUrl::FullyEncoded), QUrl::StrictMode);
    else
        out.setQuery(QString());
    // The base's query and fragment do not carry over; without a query in relative the result has
    // none.
    out.setFragment(QString());
    return out;
}

QUrl appendPath(const QUrl &base, const QStringList &segments)
{
    // Starts from a full copy, so unlike joinUrl this keeps the base's query and fragment.
    QUrl out = base;
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    out.setPath(path + encodePath(segments), QUrl::StrictMode);
    return out;
}

bool namesOneSegment(const QString &segment)
{
    return !segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String("..");
}

bool hasDotSegment(const QUrl &url)
{
    // Splitting precedes decoding, so an encoded slash adds no segment, while dots written as
    // "%2e" are still recognised.
    const QStringList parts = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    for (const QString &p : parts) {
        const QString decoded = QUrl::fromPercentEncoding(p.toUtf8());
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            return true;
    }
    return false;
}

QueryItems queryItems(const QUrl &url)
{
    QueryItems out;
    // Split by hand: QUrlQuery would keep "%2B" as a literal "+" but also
    // keep "+" itself, which is what we want; decode each piece once.
    const QString q = url.query(QUrl::FullyEncoded);
    if (q.isEmpty())
        return out;
    for (const QString &pair : q.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // The first "=" divides: "a=b=c" is "a" with "b=c", and a bare "a" gets an empty value.
        // Repeated names stay, in order.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? pair : pair.left(eq);
        const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        out.append({QUrl::fromPercentEncoding(name.toUtf8()), QUrl::fromPercentEncoding(value.toUtf8())});
    }
    return out;
}

} // namespace http

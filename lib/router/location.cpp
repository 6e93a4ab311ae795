/*
 * Splits in-app location text into path and query, puts it back together, and converts between
 * plain and percent-escaped text. Parsing sends keys and values through decodeQueryComponent,
 * which relies on percentDecode and falls back to undecoded text; withQuery goes the other way and
 * encodes them. Both percent decoders collect raw bytes first and read them as UTF-8 at the end,
 * because one character may span several escapes.
 */
#include "lib/router/location.h"

#include "lib/http/url.h"

#include <QStringDecoder>

namespace router {

namespace {

// Gives -1 for anything but a hex digit, which is how the decoders notice a malformed escape.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

Location Location::parse(const QString &text)
{
    Location loc;
    QString rest = text;
    // The fragment goes first, so a "?" behind the "#" is not taken for the start of the query.
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0)
        rest.truncate(hash);
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    loc.path = q >= 0 ? rest.left(q) : rest;
    loc.rawQuery = q >= 0 ? rest.mid(q + 1) : QString();
    if (!loc.rawQuery.isEmpty()) {
        const auto pairs = loc.rawQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts);
        for (const QString &pair : pairs) {
            // Only the first "=" splits: "a=b=c" gives key "a" and value "b=c", and a bare "a"
            // gets an empty value.
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            const QString key = eq >= 0 ? pair.left(eq) : pair;
            const QString value = eq >= 0 ? pair.mid(eq + 1) : QString();
            loc.query.append({decodeQueryComponent(key), decodeQueryComponent(value)});
        }
    }
    return loc;
}

QString Location::toString() const
{
    return rawQuery.isEmpty() ? path : path + QLatin1Char('?') + rawQuery;
}

std::optional<QString> Location::queryValue(const QString &key) const
{
    for (const auto &[k, v] : query) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

QString encodePathSegment(const QString &segment)
{
    return http::encodePathSegment(segment);
}

QString encodeQueryComponent(const QString &value)
{
    return http::encodeQueryComponent(value);
}

std::optional<QString> percentDecode(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('%')) {
            // Takes the whole run up to the next "%" at once; i ends on its last character because
            // the loop adds one.
            qsizetype end = text.indexOf(QLatin1Char('%'), i);
            if (end < 0)
                end = text.size();
            bytes.append(QStringView(text).mid(i, end - i).toUtf8());
            i = end - 1;
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = hexValue(text.at(i + 1));
        const int lo = hexValue(text.at(i + 2));
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // "%C3%A9" arrives as the bytes 195 (12 * 16 + 3) and 169, which only together make one
        // character.
        bytes.append(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

std::optional<QString> percentDecodeWellFormed(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 2 < text.size()) {
            const int hi = hexValue(text.at(i + 1));
            const int lo = hexValue(text.at(i + 2));
            if (hi >= 0 && lo >= 0) {
                bytes.append(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.append(QStringView(text).mid(i, 1).toUtf8());
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

QString decodeQueryComponent(const QString &text)
{
    QString spaced = text;
    // Must come before decoding, or the "+" that "%2B" stands for would become a space too.
    spaced.replace(QLatin1Char('+'), QLatin1Char(' '));
    // One bad escape leaves all of them undecoded: "a+%41%zz" comes back as "a %41%zz".
    if (auto decoded = percentDecode(spaced))
        return *decoded;
    return spaced;
}

QString withQuery(const QString &path, const QueryItems &query)
{
    // The path is used as it stands, so its segments must be encoded already.
    if (query.isEmpty())
        return path;
    QString out = path + QLatin1Char('?');
    bool first = true;
    for (const auto &[k, v] : query) {
        if (!first)
            out.append(QLatin1Char('&'));
        first = false;
        out.append(encodeQueryComponent(k));
        out.append(QLatin1Char('='));
        out.append(encodeQueryComponent(v));
    }
    return out;
}

} // namespace router

#pragma once

// In-app locations: a path and an optional query, as text ("/alerts?show=x").
// Locations that carry outside values are built from encoded parts, never by
// pasting raw text together.

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace router {

using QueryItems = QList<std::pair<QString, QString>>;

struct Location {
    QString path;     // as written (percent-escapes kept), without query or fragment
    QString rawQuery; // as written, without the "?"
    QueryItems query; // decoded, in order

    // Splits a location text; a fragment is dropped.
    static Location parse(const QString &text);
    // Path followed by "?" and the query when there is one.
    QString toString() const;
    // First value of a query key, decoded.
    std::optional<QString> queryValue(const QString &key) const;
};

// Percent-encodes everything but the unreserved characters, so a segment can
// never add a "/", "?" or "#" to a location.
QString encodePathSegment(const QString &segment);
// Percent-encodes everything but the unreserved characters (so "+", "&" and
// "=" are encoded too).
QString encodeQueryComponent(const QString &value);
// Decodes percent-escapes as UTF-8; "+" stays "+". None when an escape is
// malformed or the bytes are not valid UTF-8.
std::optional<QString> percentDecode(const QString &text);
// Decodes every well-formed escape and keeps a stray "%" as it stands; none
// when the decoded bytes are not UTF-8.
std::optional<QString> percentDecodeWellFormed(const QString &text);
// Decodes a query component: "+" is a space, then percent-escapes. Malformed
// escapes are kept as written.
QString decodeQueryComponent(const QString &text);

// "path?k=v&k2=v2" with every key and value encoded; no "?" when empty.
QString withQuery(const QString &path, const QueryItems &query);

} // namespace router

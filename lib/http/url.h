#pragma once

// The one place where outside text becomes part of a URL. Path segments and
// query values that come from outside (slugs, uids, ids, links) always pass
// these encoders; URLs are never built by concatenating raw outside text.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace http {

using QueryItems = QList<QPair<QString, QString>>;

// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~),
// so "/", "?", "#", "%" and "+" inside a segment stay data.
QString encodePathSegment(const QString &segment);

// Percent-encodes a query name or value: everything but the unreserved
// characters, including "+", "&", "=" and blanks.
QString encodeQueryComponent(const QString &value);

// "/a/b/c" from the segments, each through encodePathSegment.
QString encodePath(const QStringList &segments);

// "a=1&b=2", names and values through encodeQueryComponent.
QString encodeQuery(const QueryItems &items);

// A relative URL (path and query only) for a request against a client's base URL.
QUrl relativeUrl(const QStringList &segments, const QueryItems &query = {});

// Appends the (already encoded) path and the query of relative to base.
// An absolute relative URL is returned unchanged.
QUrl joinUrl(const QUrl &base, const QUrl &relative);

// base with the encoded segments appended to its path.
QUrl appendPath(const QUrl &base, const QStringList &segments);

// False for an empty text, "." and "..": encoding keeps the dots, and a
// server resolves such a segment to another path than the one named.
bool namesOneSegment(const QString &segment);

// True when the path holds a "." or ".." segment (which a server may resolve
// to another resource than the one named).
bool hasDotSegment(const QUrl &url);

// The query items of a URL, decoded ("+" stays "+").
QueryItems queryItems(const QUrl &url);

} // namespace http

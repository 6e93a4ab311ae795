#pragma once

// What may appear in logs, breadcrumbs and field reports. Tokens, passwords,
// codes, Authorization and cookie headers never do; query values under
// sensitive names, and long ones, are masked.

#include <QString>
#include <QUrl>

namespace vo {

inline constexpr auto kRedacted = "***";

// True when a query parameter name (any case) contains one of the words that
// mark a secret: token, secret, password, passwd, key, sig, auth, code, jwt,
// assertion, credential, session.
bool isSensitiveQueryName(const QString &name);

// The value as it may be logged: "***" for a sensitive name or a value longer than 40 characters.
QString redactQueryValue(const QString &name, const QString &value);

// The URL's path ("/" when empty) and its query with values masked as above, decoded.
QString redactPathAndQuery(const QUrl &url);

// Scheme, host and port followed by redactPathAndQuery; user information is dropped.
QString redactUrl(const QUrl &url);

// Masks secrets in free text: bearer tokens, JWTs, Authorization / Cookie
// header values, and the values of secret-looking keys ("password=…", "token": "…").
QString redactSecrets(const QString &text);

} // namespace vo

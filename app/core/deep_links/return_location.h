#pragma once

// The location a user returns to after signing in. It travels in a query
// ("from") that anyone can write into a link, so only plain in-app paths pass.

#include <QString>

#include <optional>

namespace vo {

// Starts with "/" but not "//" and holds no backslash or control character.
bool isPlainInAppPath(const QString &text);

// The candidate itself when it is an in-app location that is safe to go to:
// it starts with "/" but not "//", holds no backslash or control character,
// has no scheme and no host, and is none of "/login", "/splash" and "/".
// Percent-escapes are decoded (repeatedly) and every decoded form is checked
// as well, so "/%2F%2Fevil.com" fails like "//evil.com".
std::optional<QString> safeReturnLocation(const std::optional<QString> &candidate);

// "?from=" and the safe form, encoded as a query value; empty when there is none.
QString returnQuery(const std::optional<QString> &candidate);

} // namespace vo

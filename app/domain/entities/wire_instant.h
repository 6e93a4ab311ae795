#pragma once

// The strict reading of the backend's per-person instants (last sign-in, last
// seen, invited at): an ISO-8601 date with a time to the minute, optional
// seconds and fraction, and an optional zone no further than fourteen hours
// from UTC. Anything else, a date that does not exist included, is no instant
// rather than a guess.

#include <QDateTime>
#include <QString>

#include <boost/json/fwd.hpp>

#include <optional>

namespace vo {

// In UTC; none for a value that is not such a text. A text without a zone is UTC.
std::optional<QDateTime> parseWireInstant(const boost::json::value &value);
std::optional<QDateTime> parseWireInstant(const QString &text);

} // namespace vo

#pragma once

#include <QDateTime>

namespace vo {

// A value with the time its live request started and whether it came from the local cache.
template <typename T>
struct CachedData {
    T value;
    QDateTime fetchedAt;
    bool fromCache = false;
    bool operator==(const CachedData &) const = default;
};

} // namespace vo

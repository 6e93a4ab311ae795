#pragma once

// Value arrays read while parsing are replaced in the document by a NaN whose
// payload is the column's index: JSON text never yields NaN, so the marker
// cannot be mistaken for data.

#include <boost/json/value.hpp>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vo::frame_reading {

inline constexpr std::uint64_t kMarkerBits = 0x7ff8000000000000ULL;
inline constexpr std::uint64_t kMarkerTag = 0x0004000000000000ULL;
inline constexpr std::uint64_t kPayloadMask = 0x0003ffffffffffffULL;

inline double columnMarker(std::size_t index)
{
    return std::bit_cast<double>(kMarkerBits | kMarkerTag | index);
}

// The column index a marker stands for; none for any other value.
inline std::optional<std::size_t> markerIndex(const boost::json::value *v)
{
    if (!v || !v->is_double() || !std::isnan(v->get_double()))
        return std::nullopt;
    const auto bits = std::bit_cast<std::uint64_t>(v->get_double());
    if ((bits & ~kPayloadMask) != (kMarkerBits | kMarkerTag))
        return std::nullopt;
    return static_cast<std::size_t>(bits & kPayloadMask);
}

} // namespace vo::frame_reading

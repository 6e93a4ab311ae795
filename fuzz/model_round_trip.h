#pragma once

// The contract of the Grafana model types: toJson writes what fromJson reads
// back equal, with the same hash.

#include "fuzz/fuzz_input.h"
#include "lib/json/reader.h"

#include <exception>
#include <optional>

namespace vo::fuzz {

template <typename T> void requireRoundTrip(const T &model)
{
    const QByteArray written = json::serialize(model.toJson());
    std::optional<T> again;
    try {
        const boost::json::value value = json::parse(written);
        again = T::fromJson(json::Reader(value));
    } catch (const std::exception &e) {
        fail("what was written reads back", QString::fromUtf8(written) + QLatin1Char('\n') + e.what());
    }
    require(*again == model, "what was written reads back equal", QString::fromUtf8(written));
    require(again->hash() == model.hash(), "equal models hash alike", QString::fromUtf8(written));
}

} // namespace vo::fuzz

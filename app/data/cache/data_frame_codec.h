#pragma once

// The stored form of a query result in the local cache: compact JSON text of
// an array of frames, [{"refId", "name", "fields": [{"name", "type", "values",
// "config"}]}]. Values are written as held; NaN and ±Inf, which JSON cannot
// carry, are written as null and listed in the field's "entities" the way
// Grafana sends them, so they survive the round trip.

#include "app/data/models/data_frame.h"

#include <QByteArray>

#include <stdexcept>
#include <vector>

namespace vo {

// A cache blob that is JSON but not a list of frames.
class CacheFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace DataFrameCodec {

QByteArray encode(const std::vector<DataFrame> &frames);
// Throws json::JsonError (bad JSON, or a member of the wrong type, with its
// path) or CacheFormatError; never returns a partial list.
std::vector<DataFrame> decode(const QByteArray &blob);

} // namespace DataFrameCodec

} // namespace vo

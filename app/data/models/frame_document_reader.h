#pragma once

// Reads a JSON document in one pass, every frame's value arrays straight into
// columns (see frame_document_reader.cpp).

#include "app/data/models/data_frame.h"

#include <boost/json/value.hpp>

#include <cstddef>
#include <string_view>
#include <vector>

namespace vo::frame_reading {

struct FrameReading {
    // The document, with a column marker where each value array stood.
    boost::json::value root;
    std::vector<Column> columns;
};

// As FrameDocument::parse reads it: of the top object only the members in
// `keep` (all when empty), making at most maxParsedBytes of values and
// columns. Throws json::JsonError and json::ParseTooLarge.
FrameReading readFrameDocument(std::string_view text, std::vector<std::string_view> keep,
                               std::size_t maxParsedBytes);

} // namespace vo::frame_reading

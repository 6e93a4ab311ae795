#pragma once

// Turns Grafana query answers ({"results": {refId: {"frames": [...]}}}) into
// data frames. Two entry points: one over an already decoded JSON value, and
// FrameDocument, which parses JSON text in one pass and reads every frame's
// value arrays straight into typed columns (no JSON value per data point), so
// a large batch answer is held once. Special values that Grafana sends in a
// frame's "entities" (NaN, +Inf, -Inf, which JSON cannot carry) are restored.

#include "app/data/models/data_frame.h"

#include "lib/json/reader.h"

#include <QString>

#include <boost/json.hpp>

#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace vo {

// A query result that carried a non-empty "error". The data source reports it
// as an API failure of the endpoint named by path().
class QueryResultError : public std::runtime_error {
public:
    QueryResultError(const QString &message, QString path);
    const QString &message() const { return m_message; }
    const QString &path() const { return m_path; }

private:
    QString m_message;
    QString m_path;
};

// The frames of a decoded query answer, results in member order, frames and
// fields in order. Throws json::JsonError (with the path) for a member of the
// wrong JSON type and QueryResultError for a result with an error; nothing
// partial is returned. A result whose "error" is null or the empty text has none.
std::vector<DataFrame> parseGrafanaFrames(const json::Reader &response);
inline std::vector<DataFrame> parseGrafanaFrames(const boost::json::value &response)
{
    return parseGrafanaFrames(json::Reader(response));
}

// A JSON document whose frame value arrays (any "frames"[i]."data"."values"[j]
// array, at any depth) were read into columns while parsing. root() is the rest
// of the document as ordinary JSON; where a value array stood it holds a marker
// that only frames() understands.
class FrameDocument {
public:
    // Of the top object, only the members named in `keep` are read (all of
    // them when it is empty): a member nobody reads is not built, however
    // large. What is read may make at most maxParsedBytes of values and
    // columns. Throws json::JsonError when the text is not valid JSON, and
    // json::ParseTooLarge when it would make more than that.
    static FrameDocument parse(std::string_view text, std::vector<std::string_view> keep = {},
                               std::size_t maxParsedBytes = json::kDefaultMaxParsedBytes);

    const boost::json::value &root() const { return m_root; }
    json::Reader reader() const { return json::Reader(m_root); }
    // parseGrafanaFrames for a query answer that is part of this document.
    std::vector<DataFrame> frames(const json::Reader &response) const;
    std::vector<DataFrame> frames() const { return frames(reader()); }

private:
    // Moved in, not assigned: assigning a value drawn on other storage copies it.
    FrameDocument(boost::json::value root, std::vector<Column> columns)
        : m_root(std::move(root)), m_columns(std::move(columns))
    {}

    boost::json::value m_root;
    std::vector<Column> m_columns;
};

} // namespace vo

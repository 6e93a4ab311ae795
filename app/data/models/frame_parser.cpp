#include "app/data/models/frame_parser.h"

#include "lib/json/exact_parse.h"
#include "lib/json/value_text.h"

#include <boost/json/basic_parser_impl.hpp>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace vo {

namespace {

// Value arrays read while parsing are replaced in the document by a NaN whose
// payload is the column's index: JSON text never yields NaN, so the marker
// cannot be mistaken for data.
constexpr std::uint64_t kMarkerBits = 0x7ff8000000000000ULL;
constexpr std::uint64_t kMarkerTag = 0x0004000000000000ULL;
constexpr std::uint64_t kPayloadMask = 0x0003ffffffffffffULL;

double columnMarker(std::size_t index)
{
    return std::bit_cast<double>(kMarkerBits | kMarkerTag | index);
}

std::optional<std::size_t> markerIndex(const boost::json::value *v)
{
    if (!v || !v->is_double() || !std::isnan(v->get_double()))
        return std::nullopt;
    const auto bits = std::bit_cast<std::uint64_t>(v->get_double());
    if ((bits & ~kPayloadMask) != (kMarkerBits | kMarkerTag))
        return std::nullopt;
    return static_cast<std::size_t>(bits & kPayloadMask);
}

// Indexes listed under one kind of Grafana's "entities", e.g. {"NaN": [0, 3]}.
void applyEntityKind(ColumnBuilder &b, const boost::json::object &entities, std::string_view kind,
                     double value)
{
    const boost::json::value *list = entities.if_contains(kind);
    if (!list || !list->is_array())
        return;
    for (const auto &i : list->get_array())
        if (i.is_int64() && i.get_int64() >= 0)
            b.setDouble(static_cast<std::size_t>(i.get_int64()), value);
}

Column withEntities(const Column &column, const boost::json::value *entities)
{
    if (!entities || !entities->is_object())
        return column;
    const auto &e = entities->get_object();
    if (!e.contains("NaN") && !e.contains("Inf") && !e.contains("NegInf"))
        return column;
    ColumnBuilder b;
    for (std::size_t i = 0; i < column.size(); ++i)
        b.appendCell(column.at(i));
    applyEntityKind(b, e, "NaN", std::numeric_limits<double>::quiet_NaN());
    applyEntityKind(b, e, "Inf", std::numeric_limits<double>::infinity());
    applyEntityKind(b, e, "NegInf", -std::numeric_limits<double>::infinity());
    return b.finish();
}

bool isFailure(const boost::json::value &error)
{
    return !(error.is_null() || (error.is_string() && error.get_string().empty()));
}

std::vector<DataFrame> walkFrames(const json::Reader &response, const std::vector<Column> *columns)
{
    response.object();
    std::vector<DataFrame> out;
    const json::Reader results = response["results"];
    if (results.isNull())
        return out;
    for (const auto &kv : results.object()) {
        const json::Reader result = results[kv.key()];
        result.object();
        if (const boost::json::value *error = result.object().if_contains("error");
            error && isFailure(*error))
            throw QueryResultError(json::valueText(*error), QStringLiteral("/api/ds/query"));
        const json::Reader frames = result["frames"];
        if (frames.isNull())
            continue;
        const std::size_t frameCount = frames.array().size();
        for (std::size_t f = 0; f < frameCount; ++f) {
            const json::Reader frame = frames.at(f);
            frame.object();
            const json::Reader schema = frame["schema"];
            const json::Reader data = frame["data"];
            if (!schema.isNull())
                schema.object();
            if (!data.isNull())
                data.object();
            const json::Reader fields = schema["fields"];
            const json::Reader values = data["values"];
            const std::size_t fieldCount = fields.isNull() ? 0 : fields.array().size();
            const std::size_t valueCount = values.isNull() ? 0 : values.array().size();
            const json::Reader entities = data["entities"];

            DataFrame frameOut;
            frameOut.fields.reserve(fieldCount);
            for (std::size_t i = 0; i < fieldCount; ++i) {
                const json::Reader field = fields.at(i);
                field.object();
                Field fieldOut;
                fieldOut.name = field["name"].optString().value_or(QString());
                const json::Reader type = field["type"];
                if (!type.isNull()) {
                    if (!type.isString())
                        type.fail("a string");
                    fieldOut.type = fieldTypeFromName(std::string_view(type.raw()->get_string()));
                }
                if (i < valueCount) {
                    const json::Reader column = values.at(i);
                    if (const auto index = markerIndex(column.raw());
                        index && columns && *index < columns->size())
                        fieldOut.values = (*columns)[*index];
                    else
                        fieldOut.values = Column::fromJson(column.array());
                    if (entities.isArray())
                        fieldOut.values = withEntities(fieldOut.values, entities.at(i).raw());
                }
                frameOut.fields.push_back(std::move(fieldOut));
            }
            const auto refId = schema["refId"].optString();
            frameOut.refId = refId ? *refId : json::toQString(kv.key());
            out.push_back(std::move(frameOut));
        }
    }
    return out;
}

// Streaming handler: builds the document as JSON except for frame value
// arrays, which go straight into column builders.
class FrameHandler {
public:
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);

    boost::json::value release() { return m_st.release(); }
    std::vector<Column> takeColumns() { return std::move(m_columns); }

    bool on_document_begin(boost::json::error_code &)
    {
        m_st.reset();
        return true;
    }
    bool on_document_end(boost::json::error_code &) { return true; }

    bool on_array_begin(boost::json::error_code &)
    {
        if (m_inColumn)
            return beginNested();
        const Role role = childRole(/*isObject=*/false);
        if (role == Role::Column) {
            m_inColumn = true;
            return true;
        }
        m_stack.push_back({role, false});
        return true;
    }

    bool on_array_end(std::size_t n, boost::json::error_code &)
    {
        if (m_inColumn) {
            if (m_nestedDepth > 0) {
                m_nested.push_array(n);
                return endNested();
            }
            m_inColumn = false;
            m_columns.push_back(m_column.finish());
            m_st.push_double(columnMarker(m_columns.size() - 1));
            return true;
        }
        m_stack.pop_back();
        m_st.push_array(n);
        return true;
    }

    bool on_object_begin(boost::json::error_code &)
    {
        if (m_inColumn)
            return beginNested();
        m_stack.push_back({childRole(/*isObject=*/true), true});
        return true;
    }

    bool on_object_end(std::size_t n, boost::json::error_code &)
    {
        if (m_inColumn) {
            m_nested.push_object(n);
            return endNested();
        }
        m_stack.pop_back();
        m_st.push_object(n);
        return true;
    }

    bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        if (!m_inColumn)
            m_st.push_chars(s);
        else if (m_nestedDepth > 0)
            m_nested.push_chars(s);
        else
            m_text.append(s.data(), s.size());
        return true;
    }

    bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        if (!m_inColumn) {
            m_st.push_string(s);
        } else if (m_nestedDepth > 0) {
            m_nested.push_string(s);
        } else if (m_text.empty()) {
            m_column.appendString(std::string_view(s.data(), s.size()));
        } else {
            m_text.append(s.data(), s.size());
            m_column.appendString(std::string_view(m_text));
            m_text.clear();
        }
        return true;
    }

    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        if (m_inColumn) {
            m_nested.push_chars(s);
        } else {
            m_st.push_chars(s);
            m_key.append(s.data(), s.size());
        }
        return true;
    }

    bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        if (m_inColumn) {
            m_nested.push_key(s);
        } else {
            m_st.push_key(s);
            m_key.append(s.data(), s.size());
            m_lastKey.swap(m_key);
            m_key.clear();
        }
        return true;
    }

    bool on_number_part(boost::json::string_view s, boost::json::error_code &)
    {
        m_number.append(s.data(), s.size());
        return true;
    }

    bool on_int64(std::int64_t v, boost::json::string_view, boost::json::error_code &)
    {
        m_number.clear();
        if (!m_inColumn)
            m_st.push_int64(v);
        else if (m_nestedDepth > 0)
            m_nested.push_int64(v);
        else
            m_column.appendInt64(v);
        return true;
    }

    bool on_uint64(std::uint64_t v, boost::json::string_view, boost::json::error_code &)
    {
        m_number.clear();
        if (!m_inColumn)
            m_st.push_uint64(v);
        else if (m_nestedDepth > 0)
            m_nested.push_uint64(v);
        else
            m_column.appendUInt64(v);
        return true;
    }

    bool on_double(double v, boost::json::string_view s, boost::json::error_code &)
    {
        if (m_number.empty()) {
            v = json::exactDouble(std::string_view(s.data(), s.size()), v);
        } else {
            m_number.append(s.data(), s.size());
            v = json::exactDouble(m_number, v);
        }
        m_number.clear();
        if (!m_inColumn)
            m_st.push_double(v);
        else if (m_nestedDepth > 0)
            m_nested.push_double(v);
        else
            m_column.appendDouble(v);
        return true;
    }

    bool on_bool(bool v, boost::json::error_code &)
    {
        if (!m_inColumn)
            m_st.push_bool(v);
        else if (m_nestedDepth > 0)
            m_nested.push_bool(v);
        else
            m_column.appendBool(v);
        return true;
    }

    bool on_null(boost::json::error_code &)
    {
        if (!m_inColumn)
            m_st.push_null();
        else if (m_nestedDepth > 0)
            m_nested.push_null();
        else
            m_column.appendNull();
        return true;
    }

    bool on_comment_part(boost::json::string_view, boost::json::error_code &) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code &) { return true; }

private:
    // Where a container sits: "frames"[i]."data"."values"[j] is a column.
    enum class Role : std::uint8_t { Other, FramesArray, Frame, Data, Values, Column };

    Role childRole(bool isObject) const
    {
        if (m_stack.empty())
            return Role::Other;
        const Role parent = m_stack.back().role;
        if (m_stack.back().isObject) {
            if (!isObject && m_lastKey == "frames")
                return Role::FramesArray;
            if (isObject && parent == Role::Frame && m_lastKey == "data")
                return Role::Data;
            if (!isObject && parent == Role::Data && m_lastKey == "values")
                return Role::Values;
            return Role::Other;
        }
        if (isObject && parent == Role::FramesArray)
            return Role::Frame;
        if (!isObject && parent == Role::Values)
            return Role::Column;
        return Role::Other;
    }

    bool beginNested()
    {
        if (m_nestedDepth++ == 0)
            m_nested.reset();
        return true;
    }

    bool endNested()
    {
        if (--m_nestedDepth == 0)
            m_column.appendJson(m_nested.release());
        return true;
    }

    boost::json::value_stack m_st;
    boost::json::value_stack m_nested;
    struct Open {
        Role role;
        bool isObject;
    };
    std::vector<Open> m_stack; // open containers of the document (not those inside a column)
    std::string m_key;
    std::string m_lastKey;
    std::string m_text;
    std::string m_number; // a number split across input chunks
    bool m_inColumn = false;
    int m_nestedDepth = 0;
    ColumnBuilder m_column;
    std::vector<Column> m_columns;
};

} // namespace

QueryResultError::QueryResultError(const QString &message, QString path)
    : std::runtime_error(message.toStdString()), m_message(message), m_path(std::move(path))
{}

std::vector<DataFrame> parseGrafanaFrames(const json::Reader &response)
{
    return walkFrames(response, nullptr);
}

FrameDocument FrameDocument::parse(std::string_view text)
{
    boost::json::parse_options opt;
    opt.max_depth = 64;
    boost::json::basic_parser<FrameHandler> parser(opt);
    boost::json::error_code ec;
    const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    if (ec)
        throw json::JsonError({}, "not valid JSON (" + ec.message() + ")");
    // write_some stops after one complete value: anything but white space after it is an error.
    for (std::size_t i = used; i < text.size(); ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            throw json::JsonError({}, "not valid JSON (extra data after the value)");
    }
    FrameDocument doc;
    doc.m_root = parser.handler().release();
    doc.m_columns = parser.handler().takeColumns();
    return doc;
}

std::vector<DataFrame> FrameDocument::frames(const json::Reader &response) const
{
    return walkFrames(response, &m_columns);
}

} // namespace vo

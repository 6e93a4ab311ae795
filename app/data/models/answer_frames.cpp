/*
 * Turns a decoded query answer into DataFrames. walkFrames() goes through results, frames and
 * fields, checking JSON types on the way, and takes a column either from the ready-made ones a
 * marker points to or from the JSON array itself. withEntities() then puts in the NaN and infinite
 * cells, which JSON numbers cannot express and the answer lists separately by row.
 */
#include "app/data/models/answer_frames.h"

#include "app/data/models/column_marker.h"
#include "app/data/models/frame_parser.h"

#include "lib/json/value_text.h"

#include <limits>
#include <string_view>

namespace vo::frame_reading {

namespace {

// Indexes listed under one kind of Grafana's "entities", e.g. {"NaN": [0, 3]}.
void applyEntityKind(ColumnBuilder &b, const boost::json::object &entities, std::string_view kind,
                     double value)
{
    const boost::json::value *list = entities.if_contains(kind);
    if (!list || !list->is_array())
        return;
    // Entries that are not integers or are negative are skipped; cast to size_t, -1 would become a
    // huge index.
    for (const auto &i : list->get_array())
        if (i.is_int64() && i.get_int64() >= 0)
            b.setDouble(static_cast<std::size_t>(i.get_int64()), value);
}

Column withEntities(const Column &column, const boost::json::value *entities)
{
    if (!entities || !entities->is_object())
        return column;
    const auto &e = entities->get_object();
    // With none of the three kinds present the column is returned as it is, sparing the
    // cell-by-cell rebuild.
    if (!e.contains("NaN") && !e.contains("Inf") && !e.contains("NegInf"))
        return column;
    // The cells are copied first so that the listed rows exist when they are set: 1.5, null, 3
    // with {"NaN": [1]} becomes 1.5, NaN, 3.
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
    // Only null and the empty string mean no error; false, 0 or {} count as a failure.
    return !(error.is_null() || (error.is_string() && error.get_string().empty()));
}

} // namespace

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
        // Checked before the frames, so a failed query is not taken for an empty one. The throw
        // also drops frames already gathered from earlier results.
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
                // A field without a type keeps Field's default; a type that is present must be a
                // string.
                if (!type.isNull()) {
                    if (!type.isString())
                        type.fail("a string");
                    fieldOut.type = fieldTypeFromName(std::string_view(type.raw()->get_string()));
                }
                // Fields and value arrays are paired by position. With three fields and two arrays
                // the third field keeps its default column; surplus arrays are ignored.
                if (i < valueCount) {
                    const json::Reader column = values.at(i);
                    // A marker whose index lies outside columns, or that comes without columns,
                    // falls through to column.array(), which fails because a marker is a number.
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
            // A frame whose schema has no refId takes the key of its result, so one under
            // {"results": {"A": ...}} gets A.
            frameOut.refId = refId ? *refId : json::toQString(kv.key());
            out.push_back(std::move(frameOut));
        }
    }
    return out;
}

} // namespace vo::frame_reading

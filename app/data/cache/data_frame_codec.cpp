/*
 * Turns a list of data frames into compact JSON text and back. Encoding appends to one string from
 * the outer bracket inward, each write helper adding its piece in place; writeValues also notes
 * the rows of non-finite numbers, which encode emits after the field's config. Decoding parses the
 * text, walks it through json::Reader, builds each column and lets withSpecials put those numbers
 * back where the array holds null. Both directions must agree on the member names and on the
 * entity keys NaN, Inf and NegInf, so a change to one needs the same change in the other.
 */
#include "app/data/cache/data_frame_codec.h"

#include "lib/json/exact_parse.h"
#include "lib/json/reader.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vo::DataFrameCodec {

namespace {

// Appends s as a quoted JSON string, escaping byte by byte. Bytes from 0x80 up pass unchanged, so
// UTF-8 text stays UTF-8.
void writeString(std::string &out, std::string_view s)
{
    out += '"';
    for (const char ch : s) {
        // Where char is signed, the bytes of a multi-byte character are negative and would fall
        // into the control-character branch below; unsigned, they stay at 0x80 or more.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void writeString(std::string &out, const QString &s)
{
    // Held in a local because the string_view on the next line only points into these bytes.
    const QByteArray u = s.toUtf8();
    writeString(out, std::string_view(u.constData(), static_cast<std::size_t>(u.size())));
}

// Through the one JSON writer, so that a non-finite number inside reads back.
void writeJson(std::string &out, const boost::json::value &v)
{
    const QByteArray text = json::serialize(v);
    out.append(text.constData(), static_cast<std::size_t>(text.size()));
}

void writeInt(std::string &out, qint64 v)
{
    // The longest qint64, -9223372036854775808, takes 20 characters, so to_chars has room for
    // every value and its error code needs no check.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Shortest round-trip digits; a whole real keeps ".0" so it reads back as a real.
void writeDouble(std::string &out, double v)
{
    // Needs a finite v: infinity would come out as inf.0, which is not JSON. writeValues diverts
    // such numbers before calling.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    out += s;
    // 3.0 is printed as 3 and gets the suffix, giving 3.0; 0.5 and 1e+30 already read as reals and
    // are left alone.
    if (s.find_first_of(".e") == std::string_view::npos)
        out += ".0";
}

// Row indexes of one column's non-finite numbers, ascending because writeValues visits the rows in
// order.
struct Specials {
    std::vector<std::size_t> nan, inf, negInf;
    bool empty() const { return nan.empty() && inf.empty() && negInf.empty(); }
};

// Writes one column as a JSON array with one element per row, so that array positions and the
// indexes in specials mean the same rows. For 1.5, NaN, -Inf it writes [1.5,null,null] and records
// 1 under nan and 2 under negInf.
void writeValues(std::string &out, const Column &c, Specials &specials)
{
    out += '[';
    const auto doubles = c.doubles();
    const auto ints = c.int64s();
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (i)
            out += ',';
        // Tested first, so that a real null is written as null without being listed as a special
        // and comes back as null.
        if (c.isNull(i)) {
            out += "null";
            continue;
        }
        if (const double d = c.toDouble(i); !std::isfinite(d) && c.isNumber(i)) {
            // JSON cannot carry it: null in the array, listed in the entities.
            out += "null";
            (std::isnan(d) ? specials.nan : d > 0 ? specials.inf : specials.negInf).push_back(i);
            continue;
        }
        // A column that exposes a span of doubles or integers is read straight from it; only when
        // both spans are empty is each row unpacked as a Cell.
        if (!doubles.empty()) {
            writeDouble(out, doubles[i]);
        } else if (!ints.empty()) {
            writeInt(out, ints[i]);
        } else {
            const Cell cell = c.at(i);
            if (const auto *d = std::get_if<double>(&cell)) {
                writeDouble(out, *d);
            } else if (const auto *n = std::get_if<qint64>(&cell)) {
                writeInt(out, *n);
            } else if (const auto *s = std::get_if<QString>(&cell)) {
                writeString(out, *s);
            } else if (const auto *b = std::get_if<bool>(&cell)) {
                out += *b ? "true" : "false";
            } else {
                // The last alternative expected here: std::get throws if the cell holds anything
                // else, so a new Cell type needs its own branch above.
                writeJson(out, std::get<boost::json::value>(cell));
            }
        }
    }
    out += ']';
}

// Appends one "key":[...] member, or nothing for an empty list. The caller passes the same first
// flag to each call, so commas fall only between lists really written: nan {1,4} with negInf {2}
// gives "NaN":[1,4],"NegInf":[2]. The key is not escaped and must be plain text.
void writeIndexList(std::string &out, const char *key, const std::vector<std::size_t> &list, bool &first)
{
    if (list.empty())
        return;
    if (!first)
        out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i)
            out += ',';
        writeInt(out, static_cast<qint64>(list[i]));
    }
    out += ']';
}

std::optional<QString> optionalString(const json::Reader &r)
{
    return r.optString();
}

Column withSpecials(const Column &c, const json::Reader &entities)
{
    // encode leaves out the entities of a column whose numbers are all finite, so this is the
    // ordinary case and the column is returned unchanged.
    if (entities.isNull())
        return c;
    entities.object();
    // The specials go in before the column is built, so that its storage follows
    // the values it ends up with, not ones they replaced: the row then encodes
    // the same way again.
    std::vector<Cell> cells;
    cells.reserve(c.size());
    for (std::size_t i = 0; i < c.size(); ++i)
        cells.push_back(c.at(i));
    // Overwrites the listed rows with value. A negative index turns into a huge one in the cast,
    // so the single comparison drops it together with those past the end. A row named in two lists
    // takes the value applied last.
    const auto apply = [&](const char *key, double value) {
        const json::Reader list = entities[key];
        if (list.isNull())
            return;
        for (std::size_t i = 0; i < list.array().size(); ++i)
            if (const auto at = static_cast<std::size_t>(model::readInteger(list.at(i))); at < cells.size())
                cells[at] = value;
    };
    apply("NaN", std::numeric_limits<double>::quiet_NaN());
    apply("Inf", std::numeric_limits<double>::infinity());
    apply("NegInf", -std::numeric_limits<double>::infinity());
    ColumnBuilder b;
    for (const Cell &cell : cells)
        b.appendCell(cell);
    return b.finish();
}

} // namespace

QByteArray encode(const std::vector<DataFrame> &frames)
{
    std::string out;
    out += '[';
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const DataFrame &frame = frames[f];
        if (f)
            out += ',';
        out += "{\"refId\":";
        // An absent refId is written as null, which keeps it distinct from an empty string. The
        // cast to void gives both arms of the conditional the same type.
        frame.refId ? writeString(out, *frame.refId) : void(out += "null");
        out += ",\"name\":";
        frame.name ? writeString(out, *frame.name) : void(out += "null");
        out += ",\"fields\":[";
        for (std::size_t i = 0; i < frame.fields.size(); ++i) {
            const Field &field = frame.fields[i];
            if (i)
                out += ',';
            out += "{\"name\":";
            writeString(out, field.name);
            out += ",\"type\":";
            writeString(out, fieldTypeName(field.type));
            out += ",\"values\":";
            // Fresh for each field, since the indexes count rows of that field's column alone.
            Specials specials;
            writeValues(out, field.values, specials);
            out += ",\"config\":";
            if (field.config)
                writeJson(out, field.config->toJson());
            else
                out += "null";
            if (!specials.empty()) {
                out += ",\"entities\":{";
                bool first = true;
                writeIndexList(out, "NaN", specials.nan, first);
                writeIndexList(out, "Inf", specials.inf, first);
                writeIndexList(out, "NegInf", specials.negInf, first);
                out += '}';
            }
            out += '}';
        }
        out += "]}";
    }
    out += ']';
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

std::vector<DataFrame> decode(const QByteArray &blob)
{
    const boost::json::value root = json::parseExact(std::string_view(blob.constData(), blob.size()));
    // Checked before any Reader access, so that well-formed JSON of another shape is reported as
    // CacheFormatError.
    if (!root.is_array())
        throw CacheFormatError("Cache blob is not a list of frames");
    const json::Reader frames(root);
    std::vector<DataFrame> out;
    out.reserve(root.get_array().size());
    for (std::size_t f = 0; f < root.get_array().size(); ++f) {
        const json::Reader frame = frames.at(f);
        frame.object();
        DataFrame df;
        df.refId = optionalString(frame["refId"]);
        df.name = optionalString(frame["name"]);
        const json::Reader fields = frame["fields"];
        // A frame whose fields are null is kept, with an empty field list.
        if (!fields.isNull()) {
            for (std::size_t i = 0; i < fields.array().size(); ++i) {
                const json::Reader field = fields.at(i);
                field.object();
                Field decoded;
                decoded.name = field["name"].optString().value_or(QString());
                const json::Reader type = field["type"];
                // With no type given, the field keeps the default type that Field starts with.
                if (!type.isNull())
                    decoded.type = fieldTypeFromName(std::string_view(json::fromQString(type.string())));
                // The entities are read only along with values; without values the column stays
                // empty and they are ignored.
                if (!field["values"].isNull())
                    decoded.values =
                        withSpecials(Column::fromJson(field["values"].array()), field["entities"]);
                decoded.config = model::readOptModel<FieldConfigDefaults>(field["config"]);
                df.fields.push_back(std::move(decoded));
            }
        }
        out.push_back(std::move(df));
    }
    return out;
}

} // namespace vo::DataFrameCodec

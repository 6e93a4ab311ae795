#include "app/data/models/frame_parser.h"

#include "lib/json/exact_parse.h"
#include "lib/json/value_text.h"

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace vo {

namespace {

// Nesting limit of a document, containers counted.
constexpr int kMaxDepth = 64;

// What one value read into a column is counted as against the reading's
// allowance: its eight bytes and as much again for the vector's growth; a
// text adds its characters and the text's own header.
constexpr std::size_t kCellBytes = 16;
constexpr std::size_t kTextBytes = 32;

std::size_t textCost(std::size_t length)
{
    return kCellBytes + kTextBytes + 2 * length;
}

// Values read into columns are counted in bulk, not one by one: a column
// checks what it holds against the reading's allowance once per block of this
// many values and when it ends, so a reading passes its allowance by at most
// one block's worth before it stops.
constexpr std::size_t kValuesPerCheck = 4096;

// What a scan of value arrays has read so far: checked against the reading's
// allowance as its columns grow, and taken from it only once the scan is kept
// (a scan that gives up leaves its text to the parser, which counts it again).
struct ScanTally {
    json::ParseAllowance *allowance = nullptr;
    std::size_t bytes = 0; // the columns finished
    // Throws ParseTooLarge when the finished columns and `more` would pass the allowance.
    void check(std::size_t more) const
    {
        if (allowance)
            allowance->check(bytes + more);
    }
    void add(std::size_t n)
    {
        bytes += n;
        check(0);
    }
};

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

// One column's values held as ColumnBuilder holds them: whole numbers until a
// real comes (then reals, when every whole number so far is exact as one),
// reals, or texts, with nulls in a mask. False from an append means a mix
// that it leaves to ColumnBuilder (booleans, JSON storage).
class TypedColumn {
public:
    explicit TypedColumn(ScanTally &tally) : m_tally(tally) {}
    void reserve(std::size_t n) { m_reserve = n; }

    void appendNull()
    {
        switch (m_kind) {
        case Kind::Nulls:
            break;
        case Kind::Int64:
            m_ints.push_back(0);
            break;
        case Kind::Float64:
            m_reals.push_back(0.0);
            break;
        case Kind::String:
            m_texts.emplace_back();
            break;
        }
        if (m_nulls.empty())
            m_nulls.reserve(std::max(m_reserve, m_size + 1));
        m_nulls.resize(m_size, false);
        m_nulls.push_back(true);
        ++m_size;
        counted();
    }

    // The common case, a value of the column's kind, stays inline; a change of
    // kind is made out of line.
    [[gnu::always_inline]] bool appendInt64(std::int64_t v)
    {
        if (m_kind != Kind::Int64) [[unlikely]]
            return appendInt64Otherwise(v);
        m_ints.push_back(v);
        m_allExact = m_allExact && exactAsDouble(v);
        ++m_size;
        counted();
        return true;
    }

    [[gnu::always_inline]] bool appendDouble(double v)
    {
        if (m_kind != Kind::Float64) [[unlikely]]
            return appendDoubleOtherwise(v);
        m_reals.push_back(v);
        ++m_size;
        counted();
        return true;
    }

    bool appendText(std::string_view ascii)
    {
        if (m_kind == Kind::Nulls)
            decide(Kind::String);
        if (m_kind != Kind::String)
            return false;
        m_tally.check(cost() + textCost(ascii.size())); // a text may be long: checked before it is made
        m_textBytes += textCost(ascii.size()) - kCellBytes;
        m_texts.push_back(QString::fromLatin1(ascii.data(), static_cast<qsizetype>(ascii.size())));
        ++m_size;
        counted();
        return true;
    }

    Column finish()
    {
        m_tally.add(cost());
        std::vector<bool> nulls = std::move(m_nulls);
        if (!nulls.empty())
            nulls.resize(m_size, false);
        switch (m_kind) {
        case Kind::Int64:
            return Column::fromInt64s(trimmed(std::move(m_ints)), std::move(nulls));
        case Kind::String:
            return Column::fromStrings(trimmed(std::move(m_texts)), std::move(nulls));
        case Kind::Float64:
            return Column::fromDoubles(trimmed(std::move(m_reals)), std::move(nulls));
        case Kind::Nulls:
            break;
        }
        return Column::fromDoubles(std::vector<double>(m_size, 0.0), std::move(nulls));
    }

private:
    enum class Kind : std::uint8_t { Nulls, Int64, Float64, String };

    // What the column holds, as the allowance counts it.
    std::size_t cost() const { return m_size * kCellBytes + m_textBytes; }
    void counted()
    {
        if (m_size % kValuesPerCheck == 0) [[unlikely]]
            checkBlock();
    }
    [[gnu::noinline]] void checkBlock() const { m_tally.check(cost()); }

    [[gnu::noinline]] bool appendInt64Otherwise(std::int64_t v)
    {
        if (m_kind == Kind::Nulls)
            decide(Kind::Int64);
        if (m_kind == Kind::Int64) {
            m_ints.push_back(v);
            m_allExact = m_allExact && exactAsDouble(v);
        } else if (m_kind == Kind::Float64 && exactAsDouble(v)) {
            m_reals.push_back(static_cast<double>(v));
        } else {
            return false;
        }
        ++m_size;
        counted();
        return true;
    }

    [[gnu::noinline]] bool appendDoubleOtherwise(double v)
    {
        if (m_kind == Kind::Nulls)
            decide(Kind::Float64);
        if (m_kind == Kind::Int64) {
            if (!m_allExact)
                return false;
            m_reals.reserve(std::max(m_ints.capacity(), m_size + 1));
            for (const qint64 i : m_ints)
                m_reals.push_back(static_cast<double>(i));
            m_ints = {};
            m_kind = Kind::Float64;
        }
        if (m_kind != Kind::Float64)
            return false;
        m_reals.push_back(v);
        ++m_size;
        counted();
        return true;
    }

    static bool exactAsDouble(std::int64_t v)
    {
        constexpr std::int64_t kMaxExact = std::int64_t(1) << 53;
        return v >= -kMaxExact && v <= kMaxExact;
    }

    // Growth by doubling can leave up to half a vector unused; give it back,
    // as ColumnBuilder does.
    template <typename V> static V trimmed(V v)
    {
        if (v.capacity() - v.size() > v.size() / 8)
            v.shrink_to_fit();
        return v;
    }

    // Until the first value, the column is a run of nulls.
    void decide(Kind kind)
    {
        m_kind = kind;
        const std::size_t n = std::max(m_reserve, m_size);
        switch (kind) {
        case Kind::Int64:
            m_ints.reserve(n);
            m_ints.assign(m_size, 0);
            break;
        case Kind::Float64:
            m_reals.reserve(n);
            m_reals.assign(m_size, 0.0);
            break;
        case Kind::String:
            m_texts.reserve(n);
            m_texts.assign(m_size, QString());
            break;
        case Kind::Nulls:
            break;
        }
    }

    ScanTally &m_tally;
    Kind m_kind = Kind::Nulls;
    bool m_allExact = true; // every whole number so far is exact as a real
    std::size_t m_size = 0;
    std::size_t m_textBytes = 0; // what the texts hold beside their cells
    std::size_t m_reserve = 0;
    std::vector<qint64> m_ints;
    std::vector<double> m_reals;
    std::vector<QString> m_texts;
    std::vector<bool> m_nulls; // empty until the first null, then up to it
};

// Reads a frame's "values" array straight from the text into columns, ahead
// of the general parser: the bulk of a large answer is plain numbers, which
// this reads with far less work per value. It takes arrays of numbers, nulls and
// plain ASCII texts; on anything else (booleans, nested values, escapes,
// other text, a number out of the common range, bad JSON) it gives up and
// the general parser reads the same text, so results and errors are the
// parser's own. Reals read exactly, as json::exactDouble reads them.
class ValuesScanner {
public:
    ValuesScanner(const char *end, std::size_t sizeHint, json::ParseAllowance *allowance)
        : m_end(end), m_sizeHint(sizeHint)
    {
        m_tally.allowance = allowance;
    }

    // `p` is just past the "values" key. On success returns the position just
    // past the array, with its columns in `out`; on giving up, nullptr.
    const char *scan(const char *p, std::vector<Column> &out)
    {
        p = skipSpace(p);
        if (p == m_end || *p != ':')
            return nullptr;
        p = skipSpace(p + 1);
        if (p == m_end || *p != '[')
            return nullptr;
        p = skipSpace(p + 1);
        if (p == m_end)
            return nullptr;
        if (*p == ']')
            return p + 1;
        for (;;) {
            if (*p != '[')
                return nullptr;
            TypedColumn values(m_tally);
            values.reserve(m_sizeHint);
            p = column(p + 1, values);
            if (!p)
                return nullptr;
            out.push_back(values.finish());
            // The fields of a frame have the same length.
            m_sizeHint = out.back().size();
            p = skipSpace(p);
            if (p == m_end)
                return nullptr;
            if (*p == ']')
                return p + 1;
            if (*p != ',')
                return nullptr;
            p = skipSpace(p + 1);
            if (p == m_end)
                return nullptr;
        }
    }

    std::size_t sizeHint() const { return m_sizeHint; }
    // What the columns of a kept scan hold, as the allowance counts it.
    std::size_t bytes() const { return m_tally.bytes; }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Runs of eight digits read at once (the long whole numbers of time
    // columns), while eight more fit before `limit`; the rest is left to the
    // digit-by-digit loop.
    static void eightsAtOnce(const char *&p, const char *limit, std::uint64_t &digits)
    {
        if constexpr (std::endian::native == std::endian::little) {
            while (limit - p >= 8) {
                std::uint64_t chunk;
                std::memcpy(&chunk, p, 8);
                // Every byte '0'..'9': none borrows below '0' or carries past '9'.
                if ((((chunk + 0x4646464646464646ULL) | (chunk - 0x3030303030303030ULL)) & 0x8080808080808080ULL) !=
                    0)
                    return;
                chunk -= 0x3030303030303030ULL;
                chunk = chunk * 10 + (chunk >> 8); // pairs of digits
                chunk = (((chunk & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
                         (((chunk >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
                        32;
                digits = digits * 100000000ULL + static_cast<std::uint32_t>(chunk);
                p += 8;
            }
        }
    }

    const char *skipSpace(const char *p) const
    {
        while (p != m_end && isSpace(*p))
            ++p;
        return p;
    }

    // One column's values, `p` just past its '['; returns the position past its ']'.
    const char *column(const char *p, TypedColumn &values) const
    {
        p = skipSpace(p);
        if (p == m_end)
            return nullptr;
        if (*p == ']')
            return p + 1;
        for (;;) {
            if (*p == 'n') {
                if (m_end - p < 4 || std::memcmp(p, "null", 4) != 0)
                    return nullptr;
                values.appendNull();
                p += 4;
            } else if (*p == '"') {
                p = text(p + 1, values);
            } else {
                p = number(p, values);
            }
            if (!p)
                return nullptr;
            if (p != m_end && isSpace(*p))
                p = skipSpace(p);
            if (p == m_end)
                return nullptr;
            if (*p == ']')
                return p + 1;
            if (*p != ',')
                return nullptr;
            ++p;
            if (p != m_end && isSpace(*p))
                p = skipSpace(p);
            if (p == m_end)
                return nullptr;
        }
    }

    // A text without escapes, all printable ASCII; `p` just past the opening quote.
    const char *text(const char *p, TypedColumn &values) const
    {
        const char *q = p;
        while (q != m_end && *q != '"') {
            const auto c = static_cast<unsigned char>(*q);
            if (c < 0x20 || c >= 0x80 || c == '\\')
                return nullptr;
            ++q;
        }
        if (q == m_end || !values.appendText(std::string_view(p, static_cast<std::size_t>(q - p))))
            return nullptr;
        return q + 1;
    }

    // A JSON number, kept as Boost.JSON keeps it: whole numbers as signed
    // 64-bit, else unsigned 64-bit when positive (left to ColumnBuilder),
    // else real.
    const char *number(const char *p, TypedColumn &values) const
    {
        const char *const start = p;
        const bool negative = *p == '-';
        if (negative)
            ++p;
        if (p == m_end || !isDigit(*p))
            return nullptr;
        // Up to 19 significant digits and the power of ten that scales them.
        std::uint64_t digits = 0;
        int counted = 0;
        std::int64_t scale = 0; // wide enough for any run of zeros
        bool dropped = false;
        if (*p == '0') {
            ++p;
        } else {
            const char *const first = p;
            const char *const limit = p + std::min<std::ptrdiff_t>(19, m_end - p);
            eightsAtOnce(p, limit, digits);
            while (p != limit && isDigit(*p))
                digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
            counted = static_cast<int>(p - first);
            for (; p != m_end && isDigit(*p); ++p)
                dropped = true; // then only from_chars reads it
        }
        const char *const wholeEnd = p;
        bool real = false;
        if (p != m_end && *p == '.') {
            real = true;
            ++p;
            if (p == m_end || !isDigit(*p))
                return nullptr;
            if (digits == 0) // zeros before the first significant digit only scale
                for (; p != m_end && *p == '0'; ++p)
                    --scale;
            const char *const from = p;
            eightsAtOnce(p, p + std::min<std::ptrdiff_t>(19 - counted, m_end - p), digits);
            counted += static_cast<int>(p - from);
            scale -= p - from;
            for (; p != m_end && isDigit(*p); ++p) {
                if (counted < 19) {
                    digits = digits * 10 + static_cast<unsigned>(*p - '0');
                    ++counted;
                    --scale;
                } else {
                    dropped = true;
                }
            }
        }
        if (p != m_end && (*p == 'e' || *p == 'E')) {
            real = true;
            ++p;
            const bool negativeExponent = p != m_end && *p == '-';
            if (p != m_end && (*p == '+' || *p == '-'))
                ++p;
            const char *const from = p;
            while (p != m_end && isDigit(*p))
                ++p;
            // Boost.JSON fails on exponents past the int range even where the
            // value is plain (0e9999999999); leave long exponents to it.
            if (p == from || p - from > 4)
                return nullptr;
            int exponent = 0;
            for (const char *q = from; q != p; ++q)
                exponent = exponent * 10 + (*q - '0');
            scale += negativeExponent ? -exponent : exponent;
        }
        if (!real) {
            if (wholeEnd - start - (negative ? 1 : 0) <= 18) {
                const auto v = static_cast<std::int64_t>(digits);
                return values.appendInt64(negative ? -v : v) ? p : nullptr;
            }
            std::int64_t v = 0;
            if (const auto r = std::from_chars(start, p, v); r.ec == std::errc() && r.ptr == p)
                return values.appendInt64(v) ? p : nullptr;
            // Beyond the signed range: unsigned (left to ColumnBuilder) or a real.
            if (!negative) {
                std::uint64_t u = 0;
                if (const auto r = std::from_chars(start, p, u); r.ec == std::errc() && r.ptr == p)
                    return nullptr;
            }
        }
        double d = 0;
        if (!dropped && digits <= (std::uint64_t(1) << 53) && scale >= -22 && scale <= 22) {
            // Both the digits and the power of ten are exact doubles, so one
            // multiplication or division rounds correctly (Clinger's fast path).
            static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            d = static_cast<double>(digits);
            d = scale < 0 ? d / kPowers[-scale] : d * kPowers[scale];
            if (negative)
                d = -d;
        } else {
            // Correctly rounded, as json::exactDouble reads it. Out of range,
            // the parser's own reading stands: leave those to it.
            const auto r = std::from_chars(start, p, d);
            if (r.ec != std::errc() || r.ptr != p)
                return nullptr;
        }
        return values.appendDouble(d) ? p : nullptr;
    }

    const char *const m_end;
    std::size_t m_sizeHint;
    ScanTally m_tally;
};

// Streaming handler: builds the document as JSON except for frame value
// arrays, which go straight into column builders.
class FrameHandler {
public:
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);

    // Values are built in `storage`, and what goes into columns is taken from
    // `allowance`. Of the top object only the members named in `keep` are
    // built (all of them when it is empty); the others are read past.
    FrameHandler(boost::json::storage_ptr storage, json::ParseAllowance *allowance,
                 std::vector<std::string_view> keep)
        : m_st(storage), m_nested(storage), m_storage(std::move(storage)), m_allowance(allowance),
          m_keep(std::move(keep))
    {}

    boost::json::value release() { return m_st.release(); }
    std::vector<Column> takeColumns() { return std::move(m_columns); }

    // Whether the last thing parsed is a frame's "values" key whose closing
    // quote is at `quote`, with room under the depth limit for its columns.
    bool atValuesKey(const char *quote) const
    {
        return !m_skipping && !m_inColumn && m_keyEnd == quote && m_lastKey == "values" && !m_stack.empty() &&
               m_stack.back().role == Role::Data && m_stack.size() + 2 <= static_cast<std::size_t>(kMaxDepth);
    }

    // Columns read ahead of the parser; it is then given an empty array in
    // their place, which stands for them.
    void injectColumns(std::vector<Column> columns)
    {
        m_injected = std::move(columns);
        m_injecting = true;
    }

    bool on_document_begin(boost::json::error_code &)
    {
        m_st.reset(m_storage);
        return true;
    }
    bool on_document_end(boost::json::error_code &) { return true; }

    bool on_array_begin(boost::json::error_code &)
    {
        if (m_skipping)
            return skipInto();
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
        if (m_skipping)
            return skipOut();
        if (m_inColumn) {
            if (m_nestedDepth > 0) {
                m_nested.push_array(n);
                return endNested();
            }
            m_inColumn = false;
            takeCells();
            m_columns.push_back(m_column.finish());
            m_st.push_double(columnMarker(m_columns.size() - 1));
            return true;
        }
        if (m_injecting && m_stack.back().role == Role::Values) {
            m_injecting = false;
            for (auto &column : m_injected) {
                m_columns.push_back(std::move(column));
                m_st.push_double(columnMarker(m_columns.size() - 1));
            }
            n = m_injected.size();
            m_injected.clear();
        }
        m_stack.pop_back();
        m_st.push_array(n);
        return true;
    }

    bool on_object_begin(boost::json::error_code &)
    {
        if (m_skipping)
            return skipInto();
        if (m_inColumn)
            return beginNested();
        m_stack.push_back({childRole(/*isObject=*/true), true});
        return true;
    }

    bool on_object_end(std::size_t n, boost::json::error_code &)
    {
        if (m_skipping)
            return skipOut();
        if (m_inColumn) {
            m_nested.push_object(n);
            return endNested();
        }
        if (m_stack.size() == 1)
            n -= m_topSkipped; // the members read past were never built
        m_stack.pop_back();
        m_st.push_object(n);
        return true;
    }

    bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        if (m_skipping)
            return true;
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
        if (m_skipping)
            return skipScalar();
        if (!m_inColumn) {
            m_st.push_string(s);
        } else if (m_nestedDepth > 0) {
            m_nested.push_string(s);
        } else if (m_text.empty()) {
            take(textCost(s.size()));
            m_column.appendString(std::string_view(s.data(), s.size()));
        } else {
            m_text.append(s.data(), s.size());
            take(textCost(m_text.size()));
            m_column.appendString(std::string_view(m_text));
            m_text.clear();
        }
        return true;
    }

    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        if (m_skipping)
            return true;
        if (m_inColumn) {
            m_nested.push_chars(s);
        } else if (choosingTopMembers()) {
            m_key.append(s.data(), s.size()); // built, if at all, once the whole key is known
        } else {
            m_st.push_chars(s);
            m_key.append(s.data(), s.size());
        }
        return true;
    }

    bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        if (m_skipping)
            return true;
        if (m_inColumn) {
            m_nested.push_key(s);
        } else if (choosingTopMembers()) {
            m_key.append(s.data(), s.size());
            if (std::find(m_keep.begin(), m_keep.end(), std::string_view(m_key)) == m_keep.end()) {
                m_skipping = true; // its value is read past
                m_skipDepth = 0;
                ++m_topSkipped;
            } else {
                m_st.push_key(m_key);
                m_lastKey.swap(m_key);
                m_keyEnd = s.data() + s.size();
            }
            m_key.clear();
        } else {
            m_st.push_key(s);
            m_key.append(s.data(), s.size());
            m_lastKey.swap(m_key);
            m_key.clear();
            m_keyEnd = s.data() + s.size();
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
        if (m_skipping)
            return skipScalar();
        if (!m_inColumn)
            m_st.push_int64(v);
        else if (m_nestedDepth > 0)
            m_nested.push_int64(v);
        else {
            takeCell();
            m_column.appendInt64(v);
        }
        return true;
    }

    bool on_uint64(std::uint64_t v, boost::json::string_view, boost::json::error_code &)
    {
        m_number.clear();
        if (m_skipping)
            return skipScalar();
        if (!m_inColumn)
            m_st.push_uint64(v);
        else if (m_nestedDepth > 0)
            m_nested.push_uint64(v);
        else {
            takeCell();
            m_column.appendUInt64(v);
        }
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
        if (m_skipping)
            return skipScalar();
        if (!m_inColumn)
            m_st.push_double(v);
        else if (m_nestedDepth > 0)
            m_nested.push_double(v);
        else {
            takeCell();
            m_column.appendDouble(v);
        }
        return true;
    }

    bool on_bool(bool v, boost::json::error_code &)
    {
        if (m_skipping)
            return skipScalar();
        if (!m_inColumn)
            m_st.push_bool(v);
        else if (m_nestedDepth > 0)
            m_nested.push_bool(v);
        else {
            takeCell();
            m_column.appendBool(v);
        }
        return true;
    }

    bool on_null(boost::json::error_code &)
    {
        if (m_skipping)
            return skipScalar();
        if (!m_inColumn)
            m_st.push_null();
        else if (m_nestedDepth > 0)
            m_nested.push_null();
        else {
            takeCell();
            m_column.appendNull();
        }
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
            m_nested.reset(m_storage);
        return true;
    }

    // Directly inside the top object, with members to choose from.
    bool choosingTopMembers() const
    {
        return !m_keep.empty() && m_stack.size() == 1 && m_stack.front().isObject;
    }

    // A member read past: its containers are followed to their end, nothing is built.
    bool skipInto()
    {
        ++m_skipDepth;
        return true;
    }
    bool skipOut()
    {
        if (--m_skipDepth == 0)
            m_skipping = false;
        return true;
    }
    bool skipScalar()
    {
        if (m_skipDepth == 0)
            m_skipping = false;
        return true;
    }

    void take(std::size_t bytes)
    {
        if (m_allowance)
            m_allowance->take(bytes);
    }
    // Cells are taken in blocks, and what is left of a column as it ends.
    void takeCell()
    {
        if (++m_cells == kValuesPerCheck) [[unlikely]]
            takeCells();
    }
    void takeCells()
    {
        take(m_cells * kCellBytes);
        m_cells = 0;
    }

    bool endNested()
    {
        if (--m_nestedDepth == 0)
            m_column.appendJson(m_nested.release());
        return true;
    }

    boost::json::value_stack m_st;
    boost::json::value_stack m_nested;
    boost::json::storage_ptr m_storage;
    json::ParseAllowance *m_allowance;
    std::vector<std::string_view> m_keep;
    bool m_skipping = false;      // inside a member of the top object that is not kept
    int m_skipDepth = 0;          // containers open inside it
    std::size_t m_topSkipped = 0; // members of the top object read past
    struct Open {
        Role role;
        bool isObject;
    };
    std::vector<Open> m_stack; // open containers of the document (not those inside a column)
    std::string m_key;
    std::string m_lastKey;
    std::string m_text;
    std::string m_number;           // a number split across input chunks
    const char *m_keyEnd = nullptr; // where the last key's text ended in the input
    bool m_inColumn = false;
    std::size_t m_cells = 0; // cells of the column not yet taken from the allowance
    int m_nestedDepth = 0;
    ColumnBuilder m_column;
    std::vector<Column> m_columns;
    std::vector<Column> m_injected;
    bool m_injecting = false;
};

} // namespace

QueryResultError::QueryResultError(const QString &message, QString path)
    : std::runtime_error(message.toStdString()), m_message(message), m_path(std::move(path))
{}

std::vector<DataFrame> parseGrafanaFrames(const json::Reader &response)
{
    return walkFrames(response, nullptr);
}

FrameDocument FrameDocument::parse(std::string_view text, std::vector<std::string_view> keep,
                                   std::size_t maxParsedBytes)
{
    boost::json::parse_options opt;
    opt.max_depth = kMaxDepth;
    const std::shared_ptr<json::ParseAllowance> owned = json::ParseAllowance::make(maxParsedBytes);
    json::ParseAllowance *const allowance = owned.get();
    boost::json::basic_parser<FrameHandler> parser(opt, owned->storage(), allowance, std::move(keep));
    FrameHandler &handler = parser.handler();
    boost::json::error_code ec;
    const auto check = [&ec] {
        if (ec)
            throw json::JsonError({}, "not valid JSON (" + ec.message() + ")");
    };
    const char *const end = text.data() + text.size();
    // The parser stops after one complete value: anything but white space after it is an error.
    const auto rejectTrailing = [end](const char *from) {
        for (; from < end; ++from) {
            const char c = *from;
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                throw json::JsonError({}, "not valid JSON (extra data after the value)");
        }
    };

    // The parser is fed up to each "values" key; where it is a frame's, the
    // scanner reads the array and the parser goes on after it.
    constexpr std::string_view kValuesKey = "\"values\"";
    const char *p = text.data();
    std::size_t sizeHint = 0;
    bool complete = false;
    for (;;) {
        const std::size_t hit = text.find(kValuesKey, static_cast<std::size_t>(p - text.data()));
        if (hit == std::string_view::npos)
            break;
        const char *const keyEnd = text.data() + hit + kValuesKey.size();
        const auto size = static_cast<std::size_t>(keyEnd - p);
        const std::size_t used = parser.write_some(true, p, size, ec);
        check();
        if (used < size) { // the document ended before
            rejectTrailing(p + used);
            complete = true;
            break;
        }
        p = keyEnd;
        if (!handler.atValuesKey(keyEnd - 1))
            continue;
        ValuesScanner scanner(end, sizeHint, allowance);
        std::vector<Column> columns;
        if (const char *after = scanner.scan(p, columns)) {
            allowance->take(scanner.bytes());
            handler.injectColumns(std::move(columns));
            parser.write_some(true, ":[]", 3, ec);
            check();
            p = after;
            sizeHint = scanner.sizeHint();
        }
    }
    // The rest of the document after the last values array.
    if (!complete) {
        const std::size_t used = parser.write_some(false, p, static_cast<std::size_t>(end - p), ec);
        check();
        rejectTrailing(p + used);
    }
    FrameDocument doc(handler.release(), handler.takeColumns());
    allowance->lift();
    return doc;
}

std::vector<DataFrame> FrameDocument::frames(const json::Reader &response) const
{
    return walkFrames(response, &m_columns);
}

} // namespace vo

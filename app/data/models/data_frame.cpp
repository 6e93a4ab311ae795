/*
 * Stores table columns in typed vectors and builds them from JSON, cells or ready vectors.
 * ColumnBuilder begins with a run of nulls, settles on a storage at the first non-null value, and
 * widens to doubles or raw JSON when a later value does not fit; finish then hands the data to a
 * Column, which holds it as shared and const. Equality and hashing go by cell values instead of
 * storage, so an integer column and a double column with the same numbers are equal and hash
 * alike.
 */
#include "app/data/models/data_frame.h"

#include "lib/json/reader.h"
#include "lib/json/value_text.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace vo {

namespace {

// Whole numbers a double holds exactly.
constexpr qint64 kMaxExactInteger = 9007199254740992; // 2^53

// Tells whether widening to double is lossless: 9007199254740992 passes, while 9007199254740993,
// which a double would round, does not.
bool exactAsDouble(qint64 v)
{
    return v >= -kMaxExactInteger && v <= kMaxExactInteger;
}

// Indexed by the numeric value of FieldType and cast back in fieldTypeFromName, so the order has
// to follow the enumerators.
constexpr const char *kTypeNames[] = {"time", "number", "string", "boolean", "other"};

// Folds values that compare equal into one hash: doublesEqual accepts any two NaNs whatever their
// bits, and -0.0 equals 0.0.
std::size_t hashDouble(double d)
{
    if (std::isnan(d))
        return 0x7ff8dead;
    return std::hash<double>{}(d == 0.0 ? 0.0 : d);
}

// Must agree with cellEquals, because equal columns need equal hashes. Large neighbours such as
// 9007199254740992 and 9007199254740993 collide after the cast to double, which costs speed but
// not correctness.
std::size_t hashCell(const Cell &c)
{
    return std::visit(
        [](const auto &v) -> std::size_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return 0x9e3779b9;
            else if constexpr (std::is_same_v<T, bool>)
                return v ? 0x51 : 0x50;
            else if constexpr (std::is_same_v<T, qint64>)
                return hashDouble(static_cast<double>(v)); // agrees with 1 == 1.0
            else if constexpr (std::is_same_v<T, double>)
                return hashDouble(v);
            else if constexpr (std::is_same_v<T, QString>)
                return static_cast<std::size_t>(qHash(v));
            else
                return std::hash<boost::json::value>{}(v);
        },
        c);
}

// Lets NaN equal NaN; with plain == a column containing NaN would differ from a rebuilt copy of
// itself.
bool doublesEqual(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

QString fieldTypeName(FieldType t)
{
    return QString::fromLatin1(kTypeNames[static_cast<int>(t)]);
}

FieldType fieldTypeFromName(std::string_view name)
{
    // Stops before "other", since unknown names end there too.
    for (int i = 0; i < 4; ++i)
        if (name == kTypeNames[i])
            return static_cast<FieldType>(i);
    return FieldType::other;
}

// Compares numbers across types, so 1 equals 1.0; the variant's own == would call them unequal for
// holding different alternatives. It still decides the remaining pairs, such as two integers or a
// number and a text.
bool cellEquals(const Cell &a, const Cell &b)
{
    if (const auto *ai = std::get_if<qint64>(&a)) {
        if (const auto *bd = std::get_if<double>(&b))
            return static_cast<double>(*ai) == *bd;
    }
    if (const auto *ad = std::get_if<double>(&a)) {
        if (const auto *bi = std::get_if<qint64>(&b))
            return *ad == static_cast<double>(*bi);
        if (const auto *bd = std::get_if<double>(&b))
            return doublesEqual(*ad, *bd);
    }
    return a == b;
}

// ---- Column ----

struct Column::Data {
    // Names the vector that holds the cells. That vector has size entries, with a filler value
    // wherever the mask marks a null.
    Storage storage = Storage::Float64;
    std::size_t size = 0;
    std::vector<double> f64;
    std::vector<qint64> i64;
    std::vector<QString> str;
    std::vector<std::uint8_t> b;
    std::vector<bool> nulls; // empty when the column holds no null; unused for Json
    boost::json::array json;

    // JSON columns carry nulls in the values themselves. For the others an empty mask means no
    // nulls, so emptiness is tested before indexing.
    bool isNull(std::size_t i) const
    {
        return storage == Storage::Json ? json[i].is_null() : (!nulls.empty() && nulls[i]);
    }
};

namespace {
// One empty block shared by default-made columns, which lets the methods dereference m_data
// without a null check.
const std::shared_ptr<const Column::Data> &emptyData()
{
    static const std::shared_ptr<const Column::Data> empty = std::make_shared<Column::Data>();
    return empty;
}
} // namespace

Column::Column() : m_data(emptyData()) {}

// The values choose the storage: [null, 1, 2] gives Int64, [1, 2.5] gives Float64 and [1, "a"]
// gives Json.
Column Column::fromJson(const boost::json::array &values)
{
    ColumnBuilder b;
    b.reserve(values.size());
    for (const auto &v : values)
        b.appendJson(v);
    return b.finish();
}

Column Column::fromCells(const std::vector<Cell> &cells)
{
    ColumnBuilder b;
    b.reserve(cells.size());
    for (const auto &c : cells)
        b.appendCell(c);
    return b.finish();
}

namespace {
// Fits the mask to the values: a short one is padded with false, a long one is cut, and one
// without a true is emptied. For three values {true} becomes {true, false, false}, while {false}
// becomes empty, as hasNulls expects.
template <typename V> void normaliseNulls(std::vector<bool> &nulls, const std::vector<V> &values)
{
    nulls.resize(values.size(), false);
    if (std::find(nulls.begin(), nulls.end(), true) == nulls.end())
        nulls.clear();
}
} // namespace

Column Column::fromDoubles(std::vector<double> values, std::vector<bool> nulls)
{
    auto d = std::make_shared<Data>();
    d->storage = Storage::Float64;
    d->size = values.size();
    // Has to run before the move, since it takes the length from values.
    normaliseNulls(nulls, values);
    d->f64 = std::move(values);
    d->nulls = std::move(nulls);
    return Column(std::move(d));
}

Column Column::fromInt64s(std::vector<qint64> values, std::vector<bool> nulls)
{
    auto d = std::make_shared<Data>();
    d->storage = Storage::Int64;
    d->size = values.size();
    normaliseNulls(nulls, values);
    d->i64 = std::move(values);
    d->nulls = std::move(nulls);
    return Column(std::move(d));
}

Column Column::fromStrings(std::vector<QString> values, std::vector<bool> nulls)
{
    auto d = std::make_shared<Data>();
    d->storage = Storage::String;
    d->size = values.size();
    normaliseNulls(nulls, values);
    d->str = std::move(values);
    d->nulls = std::move(nulls);
    return Column(std::move(d));
}

std::size_t Column::size() const
{
    return m_data->size;
}
Column::Storage Column::storage() const
{
    return m_data->storage;
}
bool Column::isNull(std::size_t i) const
{
    return m_data->isNull(i);
}
bool Column::hasNulls() const
{
    return !m_data->nulls.empty();
}

// Returns JSON scalars as the same alternatives that typed columns give, which lets columns of
// different storage compare equal. The index is not checked and must be below size().
Cell Column::at(std::size_t i) const
{
    const Data &d = *m_data;
    if (d.storage != Storage::Json && d.isNull(i))
        return std::monostate{};
    switch (d.storage) {
    case Storage::Float64:
        return d.f64[i];
    case Storage::Int64:
        return d.i64[i];
    case Storage::String:
        return d.str[i];
    case Storage::Bool:
        return d.b[i] != 0;
    case Storage::Json:
        break;
    }
    const boost::json::value &v = d.json[i];
    switch (v.kind()) {
    case boost::json::kind::null:
        return std::monostate{};
    case boost::json::kind::bool_:
        return v.get_bool();
    case boost::json::kind::int64:
        return static_cast<qint64>(v.get_int64());
    case boost::json::kind::uint64:
        // Unsigned values that fit become qint64; from 9223372036854775808 up they stay JSON,
        // because no number alternative holds them all exactly.
        if (v.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return static_cast<qint64>(v.get_uint64());
        return v;
    case boost::json::kind::double_:
        return v.get_double();
    case boost::json::kind::string:
        return json::toQString(v.get_string());
    default:
        return v;
    }
}

// NaN stands for a null or a cell that is not a number, but can also be a stored NaN; isNumber
// tells them apart.
double Column::toDouble(std::size_t i) const
{
    const Data &d = *m_data;
    if (d.storage == Storage::Float64)
        return d.isNull(i) ? std::numeric_limits<double>::quiet_NaN() : d.f64[i];
    if (d.storage == Storage::Int64)
        return d.isNull(i) ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(d.i64[i]);
    if (d.storage == Storage::Json && d.json[i].is_number())
        return d.json[i].to_number<double>();
    return std::numeric_limits<double>::quiet_NaN();
}

bool Column::isNumber(std::size_t i) const
{
    const Data &d = *m_data;
    switch (d.storage) {
    case Storage::Float64:
    case Storage::Int64:
        return !d.isNull(i);
    case Storage::Json:
        return d.json[i].is_number();
    default:
        return false;
    }
}

// Works on any storage by way of at(). Doubles are cut towards zero, so 2.9 gives 2 and -2.9 gives
// -2.
std::optional<qint64> Column::toInt64(std::size_t i) const
{
    const Cell c = at(i);
    if (const auto *v = std::get_if<qint64>(&c))
        return *v;
    if (const auto *v = std::get_if<double>(&c)) {
        // The limit lies just below 2^63, about 9.223e18. Casting a double outside the qint64
        // range, or a NaN, is undefined behaviour.
        if (std::isfinite(*v) && std::fabs(*v) < 9.2e18)
            return static_cast<qint64>(std::trunc(*v));
    }
    return std::nullopt;
}

// Numbers are not formatted as text, so nullopt can mean a null or a cell of another type.
std::optional<QString> Column::stringAt(std::size_t i) const
{
    const Data &d = *m_data;
    if (d.storage == Storage::String)
        return d.isNull(i) ? std::nullopt : std::optional<QString>(d.str[i]);
    if (d.storage == Storage::Json && d.json[i].is_string())
        return json::toQString(d.json[i].get_string());
    return std::nullopt;
}

std::optional<bool> Column::boolAt(std::size_t i) const
{
    const Data &d = *m_data;
    if (d.storage == Storage::Bool)
        return d.isNull(i) ? std::nullopt : std::optional<bool>(d.b[i] != 0);
    if (d.storage == Storage::Json && d.json[i].is_bool())
        return d.json[i].get_bool();
    return std::nullopt;
}

// JSON storage returns its value unchanged, which keeps large unsigned numbers and nested values
// intact. The builder's toJson uses this to convert typed cells.
boost::json::value Column::jsonAt(std::size_t i) const
{
    if (m_data->storage == Storage::Json)
        return m_data->json[i];
    const Cell c = at(i);
    return std::visit(
        [](const auto &v) -> boost::json::value {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return nullptr;
            else if constexpr (std::is_same_v<T, QString>)
                return json::fromQString(v);
            else if constexpr (std::is_same_v<T, qint64>)
                return static_cast<std::int64_t>(v);
            else
                return boost::json::value(v);
        },
        c);
}

// The span points into the shared data and is valid only while a Column keeps that alive. It is
// empty for other storages, and null positions hold filler values, so callers need isNull to skip
// them.
std::span<const double> Column::doubles() const
{
    return m_data->storage == Storage::Float64 ? std::span<const double>(m_data->f64)
                                               : std::span<const double>();
}

std::span<const qint64> Column::int64s() const
{
    return m_data->storage == Storage::Int64 ? std::span<const qint64>(m_data->i64)
                                             : std::span<const qint64>();
}

std::span<const QString> Column::strings() const
{
    return m_data->storage == Storage::String ? std::span<const QString>(m_data->str)
                                              : std::span<const QString>();
}

bool Column::operator==(const Column &o) const
{
    if (m_data == o.m_data)
        return true;
    const Data &a = *m_data;
    const Data &b = *o.m_data;
    if (a.size != b.size)
        return false;
    // Fast path for numbers with the same layout and mask. Null cells are skipped because their
    // filler may differ: fromDoubles keeps whatever its caller put there.
    if (a.storage == b.storage && a.nulls == b.nulls) {
        switch (a.storage) {
        case Storage::Float64:
            for (std::size_t i = 0; i < a.size; ++i)
                if (!a.isNull(i) && !doublesEqual(a.f64[i], b.f64[i]))
                    return false;
            return true;
        case Storage::Int64:
            for (std::size_t i = 0; i < a.size; ++i)
                if (!a.isNull(i) && a.i64[i] != b.i64[i])
                    return false;
            return true;
        default:
            break;
        }
    }
    // Goes by value, so Int64 [1, 2] equals Float64 [1.0, 2.0]. Strings, booleans and JSON are
    // compared here too.
    for (std::size_t i = 0; i < a.size; ++i)
        if (!cellEquals(at(i), o.at(i)))
            return false;
    return true;
}

// Hashes cells, not raw vectors, to match operator== across storages. The whole column is walked
// on each call.
std::size_t Column::hash() const
{
    model::Hasher h;
    h.add(size());
    for (std::size_t i = 0; i < size(); ++i)
        h.add(hashCell(at(i)));
    return h.result();
}

// ---- ColumnBuilder ----

ColumnBuilder::ColumnBuilder() : m_data(std::make_unique<Column::Data>()) {}
// The special members are defined here because destroying the unique_ptr's target needs the
// complete Column::Data.
ColumnBuilder::~ColumnBuilder() = default;
ColumnBuilder::ColumnBuilder(ColumnBuilder &&) noexcept = default;
ColumnBuilder &ColumnBuilder::operator=(ColumnBuilder &&) noexcept = default;

std::size_t ColumnBuilder::size() const
{
    return m_data->size;
}

void ColumnBuilder::reserve(std::size_t n)
{
    // Only the provisional storage is known; numbers are by far the common case.
    if (!m_decided)
        m_data->f64.reserve(n);
}

// Must run before size is raised, because the first null creates a mask of size falses for the
// earlier cells. After three values, a null gives false, false, false, true. A column without
// nulls keeps no mask.
void ColumnBuilder::pushNullMask(bool isNull)
{
    auto &d = *m_data;
    if (d.storage == Column::Storage::Json)
        return;
    if (isNull) {
        if (d.nulls.empty())
            d.nulls.assign(d.size, false);
        d.nulls.push_back(true);
    } else if (!d.nulls.empty()) {
        d.nulls.push_back(false);
    }
}

// Until the first non-null value the column is a run of nulls held as doubles.
void ColumnBuilder::decide(Column::Storage s)
{
    m_decided = true;
    auto &d = *m_data;
    // Nothing to convert: earlier nulls are already stored as 0.0 with their mask.
    if (s == Column::Storage::Float64)
        return;
    // Carries the room requested through reserve over to the integer vector.
    const std::size_t capacity = d.f64.capacity();
    d.f64 = {};
    d.storage = s;
    switch (s) {
    case Column::Storage::Int64:
        d.i64.reserve(capacity);
        // Adds a filler for the nulls counted so far, so that later values land at the index their
        // mask entry has.
        d.i64.assign(d.size, 0);
        break;
    case Column::Storage::String:
        d.str.assign(d.size, QString());
        break;
    case Column::Storage::Bool:
        d.b.assign(d.size, 0);
        break;
    case Column::Storage::Json:
        d.json = boost::json::array(d.size, boost::json::value(nullptr));
        // The nulls now sit in the array itself, and pushNullMask keeps no mask for JSON.
        d.nulls.clear();
        break;
    case Column::Storage::Float64:
        break;
    }
}

void ColumnBuilder::toJson()
{
    auto &d = *m_data;
    if (d.storage == Column::Storage::Json)
        return;
    // A temporary Column takes over the old data so that jsonAt can convert it, and frees it on
    // return. References or pointers to the data taken before this call must not be used
    // afterwards.
    const Column snapshot(std::shared_ptr<const Column::Data>(m_data.release()));
    m_data = std::make_unique<Column::Data>();
    m_data->storage = Column::Storage::Json;
    m_data->size = snapshot.size();
    m_data->json.reserve(snapshot.size());
    for (std::size_t i = 0; i < snapshot.size(); ++i)
        m_data->json.push_back(snapshot.jsonAt(i));
    m_decided = true;
}

void ColumnBuilder::toFloat64OrJson()
{
    auto &d = *m_data;
    // Checks the values before changing any. [1, 2] followed by 2.5 becomes doubles, but a cell of
    // 9007199254740993 sends the column to JSON, where it stays exact.
    for (std::size_t i = 0; i < d.size; ++i)
        if (!d.isNull(i) && !exactAsDouble(d.i64[i]))
            return toJson();
    d.f64.reserve(d.i64.capacity());
    for (qint64 v : d.i64)
        d.f64.push_back(static_cast<double>(v));
    d.i64 = {};
    d.storage = Column::Storage::Float64;
}

// Leaves m_decided alone, so leading nulls keep the type open until a value arrives.
void ColumnBuilder::appendNull()
{
    auto &d = *m_data;
    switch (d.storage) {
    case Column::Storage::Float64:
        d.f64.push_back(0.0);
        break;
    case Column::Storage::Int64:
        d.i64.push_back(0);
        break;
    case Column::Storage::String:
        d.str.emplace_back();
        break;
    case Column::Storage::Bool:
        d.b.push_back(0);
        break;
    case Column::Storage::Json:
        d.json.emplace_back(nullptr);
        break;
    }
    pushNullMask(true);
    ++d.size;
}

void ColumnBuilder::appendInt64(std::int64_t v)
{
    if (!m_decided)
        decide(Column::Storage::Int64);
    auto *d = m_data.get();
    // A double column accepts an integer only if it converts exactly; otherwise the whole column
    // moves to JSON, as it does for text and booleans.
    if (d->storage == Column::Storage::Float64 && !exactAsDouble(v))
        toJson();
    else if (d->storage == Column::Storage::String || d->storage == Column::Storage::Bool)
        toJson();
    // toJson may have replaced the data, so the pointer is fetched again.
    d = m_data.get();
    switch (d->storage) {
    case Column::Storage::Int64:
        d->i64.push_back(v);
        break;
    case Column::Storage::Float64:
        d->f64.push_back(static_cast<double>(v));
        break;
    default:
        d->json.emplace_back(v);
        break;
    }
    pushNullMask(false);
    ++d->size;
}

void ColumnBuilder::appendUInt64(std::uint64_t v)
{
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return appendInt64(static_cast<std::int64_t>(v));
    if (!m_decided)
        decide(Column::Storage::Json);
    // Does nothing if the column is JSON already. No mask update follows, since JSON columns have
    // none.
    toJson();
    m_data->json.emplace_back(v);
    ++m_data->size;
}

void ColumnBuilder::appendDouble(double v)
{
    if (!m_decided)
        decide(Column::Storage::Float64);
    // Leaves Float64 or Json as the only storages, which the two-way branch below relies on. It
    // comes before d is bound because the conversion can replace the data.
    if (m_data->storage == Column::Storage::Int64)
        toFloat64OrJson();
    else if (m_data->storage == Column::Storage::String || m_data->storage == Column::Storage::Bool)
        toJson();
    auto &d = *m_data;
    if (d.storage == Column::Storage::Float64)
        d.f64.push_back(v);
    else
        d.json.emplace_back(v);
    pushNullMask(false);
    ++d.size;
}

void ColumnBuilder::appendBool(bool v)
{
    if (!m_decided)
        decide(Column::Storage::Bool);
    // Booleans are not mixed with numbers: [1, true] becomes JSON and keeps both kinds.
    if (m_data->storage != Column::Storage::Bool)
        toJson();
    auto &d = *m_data;
    if (d.storage == Column::Storage::Bool)
        d.b.push_back(v ? 1 : 0);
    else
        d.json.emplace_back(v);
    pushNullMask(false);
    ++d.size;
}

void ColumnBuilder::appendString(QString s)
{
    if (!m_decided)
        decide(Column::Storage::String);
    if (m_data->storage != Column::Storage::String)
        toJson();
    auto &d = *m_data;
    if (d.storage == Column::Storage::String)
        d.str.push_back(std::move(s));
    else
        d.json.emplace_back(json::fromQString(s));
    pushNullMask(false);
    ++d.size;
}

void ColumnBuilder::appendString(std::string_view utf8)
{
    // A JSON column takes the UTF-8 bytes directly, without a detour through QString.
    if (m_decided && m_data->storage == Column::Storage::Json) {
        m_data->json.emplace_back(boost::json::string_view(utf8.data(), utf8.size()));
        ++m_data->size;
        return;
    }
    appendString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

void ColumnBuilder::appendJson(const boost::json::value &v)
{
    switch (v.kind()) {
    case boost::json::kind::null:
        return appendNull();
    case boost::json::kind::bool_:
        return appendBool(v.get_bool());
    case boost::json::kind::int64:
        return appendInt64(v.get_int64());
    case boost::json::kind::uint64:
        return appendUInt64(v.get_uint64());
    case boost::json::kind::double_:
        return appendDouble(v.get_double());
    case boost::json::kind::string:
        return appendString(std::string_view(v.get_string()));
    default:
        break;
    }
    // Arrays and objects fit no typed vector, so the column becomes JSON and earlier cells are
    // converted.
    if (!m_decided)
        decide(Column::Storage::Json);
    toJson();
    m_data->json.push_back(v);
    ++m_data->size;
}

// Cells go through the same append methods as JSON input and so follow the same widening rules.
void ColumnBuilder::appendCell(const Cell &c)
{
    std::visit(
        [this](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                appendNull();
            else if constexpr (std::is_same_v<T, bool>)
                appendBool(v);
            else if constexpr (std::is_same_v<T, qint64>)
                appendInt64(v);
            else if constexpr (std::is_same_v<T, double>)
                appendDouble(v);
            else if constexpr (std::is_same_v<T, QString>)
                appendString(v);
            else
                appendJson(v);
        },
        c);
}

// Overwrites an existing cell with the widening rules of appendDouble. An index past the end is
// ignored, not appended.
void ColumnBuilder::setDouble(std::size_t i, double v)
{
    if (i >= m_data->size)
        return;
    if (!m_decided)
        decide(Column::Storage::Float64);
    if (m_data->storage == Column::Storage::Int64)
        toFloat64OrJson();
    else if (m_data->storage == Column::Storage::String || m_data->storage == Column::Storage::Bool)
        toJson();
    auto &d = *m_data;
    if (d.storage == Column::Storage::Float64) {
        d.f64[i] = v;
        if (!d.nulls.empty()) {
            // The cell stops being null. When it was the last null the mask is dropped, since a
            // non-empty mask is what hasNulls reports.
            d.nulls[i] = false;
            if (std::find(d.nulls.begin(), d.nulls.end(), true) == d.nulls.end())
                d.nulls.clear();
        }
    } else {
        d.json[i] = v;
    }
}

Column ColumnBuilder::finish()
{
    // Growth by doubling can leave up to half a vector unused; large answers
    // hold many columns for a long time, so give the slack back.
    const auto trim = [](auto &v) {
        // Shrinks only if the unused room exceeds an eighth of the size: with 80 values a capacity
        // of 100 is trimmed, while 88 is kept and spares a reallocation.
        if (v.capacity() - v.size() > v.size() / 8)
            v.shrink_to_fit();
    };
    trim(m_data->f64);
    trim(m_data->i64);
    trim(m_data->str);
    trim(m_data->b);
    auto d = std::shared_ptr<const Column::Data>(m_data.release());
    // Fresh data and an open type make the builder ready for another column, without touching the
    // one handed out.
    m_data = std::make_unique<Column::Data>();
    m_decided = false;
    return Column(std::move(d));
}

// ---- Field, DataFrame ----

std::size_t Field::hash() const
{
    return model::hashOf(name, type, values, config);
}
std::size_t DataFrame::hash() const
{
    return model::hashOf(fields, name, refId);
}

QString toString(const Field &f)
{
    constexpr std::size_t kShown = 20;
    QStringList values;
    // Prints at most 20 values; a column of 25 ends with "… 5 more".
    for (std::size_t i = 0; i < std::min(kShown, f.values.size()); ++i)
        values << json::valueText(f.values.jsonAt(i));
    if (f.values.size() > kShown)
        values << QStringLiteral("… %1 more").arg(f.values.size() - kShown);
    // The arg call with several texts replaces the markers in one pass, so a "%2" inside a name or
    // value is not expanded.
    return QStringLiteral("Field(name: %1, type: %2, values: [%3], config: %4)")
        .arg(f.name, fieldTypeName(f.type), values.join(QStringLiteral(", ")),
             f.config ? toString(*f.config) : QStringLiteral("null"));
}

QString toString(const DataFrame &f)
{
    QStringList fields;
    for (const auto &field : f.fields)
        fields << toString(field);
    return QStringLiteral("DataFrame(fields: [%1], name: %2, refId: %3)")
        .arg(fields.join(QStringLiteral(", ")), f.name.value_or(QStringLiteral("null")),
             f.refId.value_or(QStringLiteral("null")));
}

} // namespace vo

#pragma once

// Grafana data frames: column-oriented tables whose fields are named, typed
// columns. Values live in typed storage (doubles or whole numbers with a null
// mask, texts, booleans) so that large answers are held once, compactly; a
// column whose values mix kinds keeps them as JSON values, exactly as sent.

#include "app/data/models/field_config.h"
#include "app/data/models/model_support.h"

#include <QString>

#include <boost/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace vo {

enum class FieldType { time, number, string, boolean, other };

QString fieldTypeName(FieldType t);
// "time", "number", "string", "boolean"; anything else is other.
FieldType fieldTypeFromName(std::string_view name);

// One value of a column: null, boolean, whole number, real (NaN and ±Inf
// included), text, or a JSON value for what fits none of these (arrays,
// objects, integers beyond the signed 64-bit range).
using Cell = std::variant<std::monostate, bool, qint64, double, QString, boost::json::value>;

// Numbers compare by value (1 equals 1.0) and NaN equals NaN, so frames that
// hold the same data compare equal however they were built.
bool cellEquals(const Cell &a, const Cell &b);

// An immutable column of values; copies share the storage.
class Column {
public:
    enum class Storage : std::uint8_t { Float64, Int64, String, Bool, Json };

    Column();
    static Column fromJson(const boost::json::array &values);
    static Column fromDoubles(std::vector<double> values, std::vector<bool> nulls = {});
    static Column fromInt64s(std::vector<qint64> values, std::vector<bool> nulls = {});
    static Column fromStrings(std::vector<QString> values, std::vector<bool> nulls = {});
    static Column fromCells(const std::vector<Cell> &cells);

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    Storage storage() const;

    Cell at(std::size_t i) const;
    // JSON null (not NaN).
    bool isNull(std::size_t i) const;
    // The value as a real when it is a number (NaN and ±Inf included), else NaN.
    double toDouble(std::size_t i) const;
    bool isNumber(std::size_t i) const;
    // A whole number (reals truncated towards zero when finite and in range), else none.
    std::optional<qint64> toInt64(std::size_t i) const;
    std::optional<QString> stringAt(std::size_t i) const;
    std::optional<bool> boolAt(std::size_t i) const;
    // The value as JSON; NaN and ±Inf come back as doubles, which JSON text cannot carry.
    boost::json::value jsonAt(std::size_t i) const;

    // Direct access to typed storage; empty unless storage() matches.
    std::span<const double> doubles() const;
    std::span<const qint64> int64s() const;
    std::span<const QString> strings() const;
    bool hasNulls() const;

    bool operator==(const Column &o) const;
    std::size_t hash() const;

    struct Data; // opaque storage

private:
    friend class ColumnBuilder;
    explicit Column(std::shared_ptr<const Data> d) : m_data(std::move(d)) {}
    std::shared_ptr<const Data> m_data;
};

// Appends values one by one, choosing the storage from what arrives: whole
// numbers stay whole until a real comes, reals stay reals; a value of another
// kind (or an integer a real cannot hold exactly) turns the column into JSON.
class ColumnBuilder {
public:
    ColumnBuilder();
    ~ColumnBuilder();
    ColumnBuilder(ColumnBuilder &&) noexcept;
    ColumnBuilder &operator=(ColumnBuilder &&) noexcept;

    void reserve(std::size_t n);
    void appendNull();
    void appendInt64(std::int64_t v);
    void appendUInt64(std::uint64_t v);
    void appendDouble(double v);
    void appendBool(bool v);
    void appendString(std::string_view utf8);
    void appendString(QString s);
    void appendJson(const boost::json::value &v);
    void appendCell(const Cell &c);
    std::size_t size() const;

    // Replaces the values at the given indexes by a real (NaN, +Inf, -Inf as
    // Grafana's "entities" carry them); indexes out of range are ignored.
    void setDouble(std::size_t i, double v);

    Column finish();

private:
    std::unique_ptr<Column::Data> m_data;
    bool m_decided = false;
    void decide(Column::Storage s);
    void toFloat64OrJson();
    void toJson();
    void pushNullMask(bool isNull);
};

struct Field {
    QString name;
    FieldType type = FieldType::other;
    Column values;
    std::optional<FieldConfigDefaults> config;

    bool operator==(const Field &) const = default;
    std::size_t hash() const;
};

struct DataFrame {
    std::vector<Field> fields;
    std::optional<QString> name;
    std::optional<QString> refId;

    bool operator==(const DataFrame &) const = default;
    std::size_t hash() const;
};

QString toString(const Field &f);
QString toString(const DataFrame &f);

} // namespace vo

VO_MODEL_STD_HASH(vo::Column)
VO_MODEL_STD_HASH(vo::Field)
VO_MODEL_STD_HASH(vo::DataFrame)

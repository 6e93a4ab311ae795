#pragma once

// Grafana's field configuration exactly as dashboard JSON holds it: a panel's
// "fieldConfig" (defaults and overrides) and the per-field "config" of a data
// frame. Immutable values: build them whole, copy and change a member to
// derive another. fromJson fails with the JSON path of the first bad value.

#include "app/data/models/model_support.h"

#include <QString>

#include <boost/json.hpp>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vo {

enum class ThresholdsMode { absolute, percentage };

// Members in declaration order; JSON names "null", "nan", "null+nan", "true", "false", "empty".
enum class SpecialValueMatch { nullValue, nan, nullAndNan, trueValue, falseValue, empty };

QString thresholdsModeJsonName(ThresholdsMode m);
QString specialValueMatchJsonName(SpecialValueMatch m);

struct ColorConfig {
    QString mode;
    std::optional<QString> fixedColor;
    std::optional<QString> seriesBy;

    static ColorConfig fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const ColorConfig &) const = default;
    std::size_t hash() const;
};

struct ThresholdStep {
    QString color;
    // Absent on the base step (Grafana writes null); it stands for minus infinity.
    std::optional<double> value;

    static ThresholdStep fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const ThresholdStep &) const = default;
    std::size_t hash() const;
};

struct ThresholdsConfig {
    ThresholdsMode mode = ThresholdsMode::absolute;
    std::vector<ThresholdStep> steps; // as stored, not sorted

    static ThresholdsConfig fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const ThresholdsConfig &) const = default;
    std::size_t hash() const;
};

struct MappingResult {
    std::optional<QString> text;
    std::optional<QString> color;
    std::optional<qint64> index;

    static MappingResult fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const MappingResult &) const = default;
    std::size_t hash() const;
};

struct RangeOptions {
    MappingResult result;
    std::optional<double> from;
    std::optional<double> to;

    static RangeOptions fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const RangeOptions &) const = default;
    std::size_t hash() const;
};

struct SpecialOptions {
    SpecialValueMatch match = SpecialValueMatch::nullValue;
    MappingResult result;

    static SpecialOptions fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const SpecialOptions &) const = default;
    std::size_t hash() const;
};

struct RegexOptions {
    QString pattern;
    MappingResult result;

    static RegexOptions fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const RegexOptions &) const = default;
    std::size_t hash() const;
};

// Match text to result, in the JSON's order. Compared as a map: the order of
// entries does not matter for equality or the hash.
class ValueTextMap {
public:
    using Entry = std::pair<QString, MappingResult>;
    ValueTextMap() = default;
    explicit ValueTextMap(std::vector<Entry> entries) : m_entries(std::move(entries)) {}

    const std::vector<Entry> &entries() const { return m_entries; }
    const MappingResult *find(const QString &key) const;
    // An object from match text to result.
    boost::json::object toJson() const;
    bool operator==(const ValueTextMap &o) const;
    std::size_t hash() const;

private:
    std::vector<Entry> m_entries;
};

// The four kinds of value mapping. The stored "type" text is written back but
// takes no part in equality: a mapping compares by its options only.
template <typename Options> struct MappingKind {
    Options options;
    QString type;

    bool operator==(const MappingKind &o) const { return options == o.options; }
    std::size_t hash() const { return model::hashOf(options); }
};

struct ValueToTextMapping : MappingKind<ValueTextMap> {
    static constexpr const char *kType = "value";
};
struct RangeToTextMapping : MappingKind<RangeOptions> {
    static constexpr const char *kType = "range";
};
struct SpecialValueMapping : MappingKind<SpecialOptions> {
    static constexpr const char *kType = "special";
};
struct RegexToTextMapping : MappingKind<RegexOptions> {
    static constexpr const char *kType = "regex";
};

struct ValueMapping {
    std::variant<ValueToTextMapping, RangeToTextMapping, SpecialValueMapping, RegexToTextMapping> kind;

    static ValueMapping valueToText(ValueTextMap options);
    static ValueMapping rangeToText(RangeOptions options);
    static ValueMapping special(SpecialOptions options);
    static ValueMapping regex(RegexOptions options);

    // Chooses the kind by the member "type": "value", "range", "special" or "regex".
    static ValueMapping fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const ValueMapping &) const = default;
    std::size_t hash() const;

    template <typename K> const K *as() const { return std::get_if<K>(&kind); }
};

// The neutral configuration has every member absent.
struct FieldConfigDefaults {
    std::optional<QString> unit;
    std::optional<qint64> decimals;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<ThresholdsConfig> thresholds;
    std::optional<std::vector<ValueMapping>> mappings; // absent stays absent, not empty
    std::optional<ColorConfig> color;
    std::optional<QString> noValue;
    std::optional<QString> displayName;
    std::optional<boost::json::object> custom; // the panel type's custom options, as stored

    static FieldConfigDefaults fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const FieldConfigDefaults &) const = default;
    std::size_t hash() const;
};

struct OverrideMatcher {
    QString id; // "byName", "byRegexp", ...
    std::optional<boost::json::value> options;

    static OverrideMatcher fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const OverrideMatcher &) const = default;
    std::size_t hash() const;
};

struct OverrideProperty {
    QString id; // a FieldConfigDefaults member name, or "custom.<key>"
    // Held unconverted; converted when the override is applied.
    std::optional<boost::json::value> value;

    static OverrideProperty fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const OverrideProperty &) const = default;
    std::size_t hash() const;
};

struct FieldOverride {
    OverrideMatcher matcher;
    std::vector<OverrideProperty> properties;

    static FieldOverride fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const FieldOverride &) const = default;
    std::size_t hash() const;
};

struct FieldConfig {
    FieldConfigDefaults defaults;
    std::vector<FieldOverride> overrides;

    static FieldConfig fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const FieldConfig &) const = default;
    std::size_t hash() const;
};

QString toString(const FieldConfig &v);
QString toString(const FieldConfigDefaults &v);
QString toString(const ValueMapping &v);

} // namespace vo

VO_MODEL_STD_HASH(vo::ColorConfig)
VO_MODEL_STD_HASH(vo::ThresholdStep)
VO_MODEL_STD_HASH(vo::ThresholdsConfig)
VO_MODEL_STD_HASH(vo::MappingResult)
VO_MODEL_STD_HASH(vo::ValueMapping)
VO_MODEL_STD_HASH(vo::FieldConfigDefaults)
VO_MODEL_STD_HASH(vo::FieldOverride)
VO_MODEL_STD_HASH(vo::FieldConfig)

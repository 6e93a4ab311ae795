/*
 * Turns Grafana's field configuration from JSON into plain value structs and back, and supplies
 * their hashes and debug text. Reading goes top down: a fromJson checks that it holds an object,
 * reads the simple members itself and hands a Reader for a nested member to that member's own
 * fromJson, so an error thrown deep inside carries the full JSON path. Writing mirrors this
 * through toJson and JsonWriter. Enums pass through name tables that serve both directions, and
 * ValueMapping picks one of four kinds by the member "type". Nothing here keeps mutable state
 * between calls.
 */
#include "app/data/models/field_config.h"

#include "lib/json/value_text.h"

#include <QStringList>

#include <array>

namespace vo {

using model::hashOf;
using model::JsonWriter;

namespace {

// Exact, case-sensitive match against the members' JSON names, in declaration order.
template <typename E, std::size_t N>
E readEnum(const json::Reader &r, const std::array<std::pair<E, const char *>, N> &names)
{
    // Built before any check because both failures quote it; for kModeNames it reads "absolute,
    // percentage".
    QStringList supported;
    for (const auto &n : names)
        supported << QString::fromLatin1(n.second);
    const QString list = supported.join(QStringLiteral(", "));
    // Null has a message of its own and is dealt with first, so it never reaches the last throw,
    // which dereferences raw().
    if (r.isNull())
        throw json::JsonError(r.path(), "a value must be provided. Supported values: " + list.toStdString());
    if (r.isString()) {
        const auto s = r.raw()->get_string();
        for (const auto &n : names)
            if (s == n.second)
                return n.first;
    }
    // Reached by a string that matches no name, such as "Absolute" with its capital, and by a
    // value of another kind, such as the number 3.
    throw json::JsonError(r.path(), "\"" + json::valueText(*r.raw()).toStdString() +
                                        "\" is not one of the supported values: " + list.toStdString());
}

// Used for reading and for writing. A new enumerator needs an entry here and a larger array size;
// without the entry it cannot be read, and it is written as empty text.
constexpr std::array<std::pair<ThresholdsMode, const char *>, 2> kModeNames{{
    {ThresholdsMode::absolute, "absolute"},
    {ThresholdsMode::percentage, "percentage"},
}};

// These are JSON strings, not literals: "match": "null" is accepted, while "match": null fails in
// readEnum.
constexpr std::array<std::pair<SpecialValueMatch, const char *>, 6> kMatchNames{{
    {SpecialValueMatch::nullValue, "null"},
    {SpecialValueMatch::nan, "nan"},
    {SpecialValueMatch::nullAndNan, "null+nan"},
    {SpecialValueMatch::trueValue, "true"},
    {SpecialValueMatch::falseValue, "false"},
    {SpecialValueMatch::empty, "empty"},
}};

template <typename E, std::size_t N>
QString enumName(E v, const std::array<std::pair<E, const char *>, N> &names)
{
    for (const auto &n : names)
        if (n.first == v)
            return QString::fromLatin1(n.second);
    // A value the table lacks gives a null QString, not an error.
    return {};
}

// The stored "type" text; absent takes the kind's own name.
QString readType(const json::Reader &r, const char *kind)
{
    return r["type"].optString().value_or(QString::fromLatin1(kind));
}

// Works for all four kinds because they share the members options and type. It writes the type
// text held in the mapping, not the kind's kType constant.
template <typename K> boost::json::object kindToJson(const K &k)
{
    boost::json::object o;
    o.emplace("options", model::toJsonValue(k.options));
    o.emplace("type", model::toJsonValue(k.type));
    return o;
}

} // namespace

QString thresholdsModeJsonName(ThresholdsMode m)
{
    return enumName(m, kModeNames);
}
QString specialValueMatchJsonName(SpecialValueMatch m)
{
    return enumName(m, kMatchNames);
}

// ---- ColorConfig ----

ColorConfig ColorConfig::fromJson(const json::Reader &r)
{
    r.object();
    // The members are filled by position, so this order must follow the declaration in the header.
    // fixedColor and seriesBy have the same type, and swapping them would still compile. Braces
    // also fix the evaluation from left to right: a bad "mode" is reported before a bad
    // "fixedColor".
    return {r["mode"].string(), r["fixedColor"].optString(), r["seriesBy"].optString()};
}

boost::json::object ColorConfig::toJson() const
{
    return JsonWriter().add("mode", mode).add("fixedColor", fixedColor).add("seriesBy", seriesBy).build();
}

std::size_t ColorConfig::hash() const
{
    return hashOf(mode, fixedColor, seriesBy);
}

// ---- thresholds ----

ThresholdStep ThresholdStep::fromJson(const json::Reader &r)
{
    r.object();
    return {r["color"].string(), r["value"].optNumber()};
}

boost::json::object ThresholdStep::toJson() const
{
    return JsonWriter().add("color", color).add("value", value).build();
}

std::size_t ThresholdStep::hash() const
{
    return hashOf(color, value);
}

ThresholdsConfig ThresholdsConfig::fromJson(const json::Reader &r)
{
    r.object();
    ThresholdsConfig c;
    // Read before the steps, so when both are bad the error names "mode".
    c.mode = readEnum(r["mode"], kModeNames);
    c.steps = model::readModels<ThresholdStep>(r["steps"]);
    return c;
}

boost::json::object ThresholdsConfig::toJson() const
{
    return JsonWriter().add("mode", thresholdsModeJsonName(mode)).add("steps", steps).build();
}

std::size_t ThresholdsConfig::hash() const
{
    return hashOf(mode, steps);
}

// ---- value mappings ----

MappingResult MappingResult::fromJson(const json::Reader &r)
{
    r.object();
    // Filled by position: text and color share a type, so only the order here keeps them apart.
    return {r["text"].optString(), r["color"].optString(), model::readOptInteger(r["index"])};
}

boost::json::object MappingResult::toJson() const
{
    return JsonWriter().add("text", text).add("color", color).add("index", index).build();
}

std::size_t MappingResult::hash() const
{
    return hashOf(text, color, index);
}

RangeOptions RangeOptions::fromJson(const json::Reader &r)
{
    r.object();
    // "result" has to be an object, since MappingResult::fromJson begins with that check, while
    // either bound may be absent and then stays empty instead of becoming zero.
    return {MappingResult::fromJson(r["result"]), r["from"].optNumber(), r["to"].optNumber()};
}

boost::json::object RangeOptions::toJson() const
{
    return JsonWriter().add("result", result).add("from", from).add("to", to).build();
}

std::size_t RangeOptions::hash() const
{
    return hashOf(result, from, to);
}

SpecialOptions SpecialOptions::fromJson(const json::Reader &r)
{
    r.object();
    SpecialOptions o;
    o.match = readEnum(r["match"], kMatchNames);
    o.result = MappingResult::fromJson(r["result"]);
    return o;
}

boost::json::object SpecialOptions::toJson() const
{
    return JsonWriter().add("match", specialValueMatchJsonName(match)).add("result", result).build();
}

std::size_t SpecialOptions::hash() const
{
    return hashOf(match, result);
}

RegexOptions RegexOptions::fromJson(const json::Reader &r)
{
    r.object();
    return {r["pattern"].string(), MappingResult::fromJson(r["result"])};
}

boost::json::object RegexOptions::toJson() const
{
    return JsonWriter().add("pattern", pattern).add("result", result).build();
}

std::size_t RegexOptions::hash() const
{
    return hashOf(pattern, result);
}

// A linear search in stored order; the first entry with the key wins. The pointer refers into
// m_entries and is valid only as long as this map is.
const MappingResult *ValueTextMap::find(const QString &key) const
{
    for (const auto &e : m_entries)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

bool ValueTextMap::operator==(const ValueTextMap &o) const
{
    if (m_entries.size() != o.m_entries.size())
        return false;
    // One direction is enough when keys are distinct, as they are in a map read from a JSON
    // object: with equal sizes, finding every entry of this map in the other pairs them one to
    // one.
    for (const auto &e : m_entries) {
        const MappingResult *other = o.find(e.first);
        if (!other || !(*other == e.second))
            return false;
    }
    return true;
}

std::size_t ValueTextMap::hash() const
{
    // Order-independent, like the equality.
    std::size_t h = m_entries.size();
    // Addition gives the same sum in any order, so entries a, b and b, a both give 2 + hash(a) +
    // hash(b). Chaining the hashes would break the match with operator==. Overflow wraps
    // harmlessly, the type being unsigned.
    for (const auto &e : m_entries)
        h += hashOf(e.first, e.second);
    return h;
}

boost::json::object ValueTextMap::toJson() const
{
    boost::json::object o;
    for (const auto &e : m_entries)
        o[json::fromQString(e.first)] = e.second.toJson();
    return o;
}

ValueMapping ValueMapping::valueToText(ValueTextMap options)
{
    // The braces nest three aggregates: ValueMapping, the mapping kind, and its MappingKind base,
    // which takes the options and the type text. The other three factories are built the same way.
    return {ValueToTextMapping{{std::move(options), QString::fromLatin1(ValueToTextMapping::kType)}}};
}

ValueMapping ValueMapping::rangeToText(RangeOptions options)
{
    return {RangeToTextMapping{{std::move(options), QString::fromLatin1(RangeToTextMapping::kType)}}};
}

ValueMapping ValueMapping::special(SpecialOptions options)
{
    return {SpecialValueMapping{{std::move(options), QString::fromLatin1(SpecialValueMapping::kType)}}};
}

ValueMapping ValueMapping::regex(RegexOptions options)
{
    return {RegexToTextMapping{{std::move(options), QString::fromLatin1(RegexToTextMapping::kType)}}};
}

ValueMapping ValueMapping::fromJson(const json::Reader &r)
{
    r.object();
    // Kept as a Reader, not just a value, so that the error at the end can name the path of
    // "type".
    const json::Reader type = r["type"];
    const boost::json::value *t = type.raw();
    // raw() may give a null pointer, so the pointer and the kind of value are tested before the
    // text is compared.
    const auto is = [t](const char *name) { return t && t->is_string() && t->get_string() == name; };
    if (is(ValueToTextMapping::kType)) {
        const json::Reader opts = r["options"];
        std::vector<ValueTextMap::Entry> entries;
        entries.reserve(opts.object().size());
        for (const auto &kv : opts.object()) {
            const std::string_view key = kv.key();
            // The value is looked up again through opts instead of taken from kv, because only a
            // Reader carries the path that an error in this entry needs.
            entries.emplace_back(json::toQString(key), MappingResult::fromJson(opts[key]));
        }
        return {
            ValueToTextMapping{{ValueTextMap(std::move(entries)), readType(r, ValueToTextMapping::kType)}}};
    }
    if (is(RangeToTextMapping::kType))
        return {RangeToTextMapping{
            {RangeOptions::fromJson(r["options"]), readType(r, RangeToTextMapping::kType)}}};
    if (is(SpecialValueMapping::kType))
        return {SpecialValueMapping{
            {SpecialOptions::fromJson(r["options"]), readType(r, SpecialValueMapping::kType)}}};
    if (is(RegexToTextMapping::kType))
        return {RegexToTextMapping{
            {RegexOptions::fromJson(r["options"]), readType(r, RegexToTextMapping::kType)}}};
    // A missing "type" is reported as "null"; a present one is quoted by its value, whatever its
    // kind.
    const QString text = t ? json::valueText(*t) : QStringLiteral("null");
    throw json::JsonError(type.path(), "Invalid union type \"" + text.toStdString() +
                                           "\"! (key \"type\" of ValueMapping)");
}

boost::json::object ValueMapping::toJson() const
{
    return std::visit([](const auto &k) { return kindToJson(k); }, kind);
}

std::size_t ValueMapping::hash() const
{
    // The variant index is mixed in because equality tells the kinds apart too. The type text
    // stays out, as MappingKind's equality ignores it: two equal mappings must not hash
    // differently.
    return model::Hasher()
        .add(kind.index())
        .add(std::visit([](const auto &k) { return k.hash(); }, kind))
        .result();
}

// ---- defaults, overrides ----

FieldConfigDefaults FieldConfigDefaults::fromJson(const json::Reader &r)
{
    r.object();
    FieldConfigDefaults d;
    d.unit = r["unit"].optString();
    d.decimals = model::readOptInteger(r["decimals"]);
    d.min = r["min"].optNumber();
    d.max = r["max"].optNumber();
    d.thresholds = model::readOptModel<ThresholdsConfig>(r["thresholds"]);
    // Absent mappings stay distinct from an empty list, and the two compare unequal.
    d.mappings = model::readOptModels<ValueMapping>(r["mappings"]);
    d.color = model::readOptModel<ColorConfig>(r["color"]);
    d.noValue = r["noValue"].optString();
    d.displayName = r["displayName"].optString();
    d.custom = model::readOptObject(r["custom"]);
    return d;
}

boost::json::object FieldConfigDefaults::toJson() const
{
    return JsonWriter()
        .add("unit", unit)
        .add("decimals", decimals)
        .add("min", min)
        .add("max", max)
        .add("thresholds", thresholds)
        .add("mappings", mappings)
        .add("color", color)
        .add("noValue", noValue)
        .add("displayName", displayName)
        .add("custom", custom)
        .build();
}

std::size_t FieldConfigDefaults::hash() const
{
    // The defaulted operator== picks up a new member by itself, but this list, fromJson and toJson
    // each have to be extended by hand.
    return hashOf(unit, decimals, min, max, thresholds, mappings, color, noValue, displayName, custom);
}

OverrideMatcher OverrideMatcher::fromJson(const json::Reader &r)
{
    r.object();
    return {r["id"].string(), model::readOptAny(r["options"])};
}

boost::json::object OverrideMatcher::toJson() const
{
    return JsonWriter().add("id", id).add("options", options).build();
}

std::size_t OverrideMatcher::hash() const
{
    return hashOf(id, options);
}

OverrideProperty OverrideProperty::fromJson(const json::Reader &r)
{
    r.object();
    // The value stays raw JSON because its proper type depends on which property the id names.
    return {r["id"].string(), model::readOptAny(r["value"])};
}

boost::json::object OverrideProperty::toJson() const
{
    return JsonWriter().add("id", id).add("value", value).build();
}

std::size_t OverrideProperty::hash() const
{
    return hashOf(id, value);
}

FieldOverride FieldOverride::fromJson(const json::Reader &r)
{
    r.object();
    // The matcher is required, as its own fromJson insists on an object with a string "id".
    return {OverrideMatcher::fromJson(r["matcher"]), model::readModels<OverrideProperty>(r["properties"])};
}

boost::json::object FieldOverride::toJson() const
{
    return JsonWriter().add("matcher", matcher).add("properties", properties).build();
}

std::size_t FieldOverride::hash() const
{
    return hashOf(matcher, properties);
}

FieldConfig FieldConfig::fromJson(const json::Reader &r)
{
    r.object();
    // The overrides are a plain vector, so unlike the mappings above an absent list cannot be told
    // from an empty one afterwards.
    return {FieldConfigDefaults::fromJson(r["defaults"]),
            model::readModelsOrEmpty<FieldOverride>(r["overrides"])};
}

boost::json::object FieldConfig::toJson() const
{
    return JsonWriter().add("defaults", defaults).add("overrides", overrides).build();
}

std::size_t FieldConfig::hash() const
{
    return hashOf(defaults, overrides);
}

QString toString(const FieldConfig &v)
{
    return model::debugText("FieldConfig", v.toJson());
}
QString toString(const FieldConfigDefaults &v)
{
    return model::debugText("FieldConfigDefaults", v.toJson());
}

QString toString(const ValueMapping &v)
{
    // Indexed by the variant's position, so the order must match the alternatives of
    // ValueMapping::kind: a SpecialValueMapping has index 2 and prints as "ValueMapping.special".
    static const char *const kFactories[] = {"ValueMapping.valueToText", "ValueMapping.rangeToText",
                                             "ValueMapping.special", "ValueMapping.regex"};
    boost::json::object fields;
    // Only the options are copied over; the type is left out because the factory name already
    // tells the kind.
    fields.emplace("options", v.toJson().at("options"));
    return model::debugText(kFactories[v.kind.index()], fields);
}

} // namespace vo

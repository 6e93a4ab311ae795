/*
 * Checks how field configuration JSON is turned into typed values, compared, hashed and written
 * back. Literal text goes through parseJson into a json::Reader, from which a model type's
 * fromJson builds the value that the test inspects. Failure cases take the same path through
 * failure, which turns a json::JsonError into its message so that the exact wording and path can
 * be compared. The tests share no state and can run in any order.
 */
#include "app/data/models/field_config.h"

#include "lib/json/reader.h"

#include <gtest/gtest.h>

using namespace vo;

namespace {

boost::json::value parseJson(std::string_view text)
{
    return json::parse(text);
}

template <typename T> T read(std::string_view text)
{
    // The parsed document is held in a local so that it is still alive while fromJson works
    // through the Reader made from it.
    const auto v = parseJson(text);
    return T::fromJson(json::Reader(v));
}

// Returns the JsonError text, or the marker "no failure" when reading succeeds, so input that is
// wrongly accepted shows up as a mismatch instead of passing. Exceptions of other types are not
// caught here and fail the test themselves.
template <typename T> std::string failure(std::string_view text)
{
    try {
        read<T>(text);
    } catch (const json::JsonError &e) {
        return e.what();
    }
    return "no failure";
}

} // namespace

TEST(FieldConfig, ThresholdsKeepBaseStepAbsentAndStoredOrder)
{
    const auto t = read<ThresholdsConfig>(
        R"({"mode":"absolute","steps":[{"color":"green","value":null},{"color":"red","value":80},{"color":"blue"}]})");
    EXPECT_EQ(t.mode, ThresholdsMode::absolute);
    ASSERT_EQ(t.steps.size(), 3u);
    EXPECT_FALSE(t.steps[0].value.has_value());
    EXPECT_EQ(t.steps[1].value, 80.0);
    // The third step has no "value" key at all, yet it reads the same as the explicit null of the
    // first step: std::nullopt in both.
    EXPECT_EQ(t.steps[2], (ThresholdStep{QStringLiteral("blue"), std::nullopt}));
    EXPECT_TRUE(read<ThresholdsConfig>(R"({"mode":"percentage","steps":[]})").steps.empty());
}

TEST(FieldConfig, StrictFailuresNameThePath)
{
    struct Case {
        const char *json;
        const char *message;
    };
    // Matching is exact, so "Absolute" and "VALUE" fail on their case alone. Object keys join the
    // path with dots and array positions appear in brackets: the quoted "80" is reported at
    // defaults.thresholds.steps[0].value. A missing union type is worded as "null", whereas a
    // missing array or object is worded as "nothing".
    const Case cases[] = {
        {R"({"defaults":{"thresholds":{"mode":"Absolute","steps":[]}}})",
         "defaults.thresholds.mode: \"Absolute\" is not one of the supported values: absolute, percentage"},
        {R"({"defaults":{"thresholds":{"steps":[]}}})",
         "defaults.thresholds.mode: a value must be provided. Supported values: absolute, percentage"},
        {R"({"defaults":{"thresholds":{"mode":"absolute"}}})",
         "defaults.thresholds.steps: expected an array, got nothing"},
        {R"({"defaults":{"thresholds":{"mode":"absolute","steps":[{"color":"red","value":"80"}]}}})",
         "defaults.thresholds.steps[0].value: expected a number, got a string"},
        {R"({"defaults":{"mappings":[{"options":{}}]}})",
         "defaults.mappings[0].type: Invalid union type \"null\"! (key \"type\" of ValueMapping)"},
        {R"({"defaults":{"mappings":[{"type":"VALUE","options":{}}]}})",
         "defaults.mappings[0].type: Invalid union type \"VALUE\"! (key \"type\" of ValueMapping)"},
        {R"({"defaults":{"mappings":[{"type":"value","options":{"1":"On"}}]}})",
         "defaults.mappings[0].options.1: expected an object, got a string"},
        {R"({"defaults":{"mappings":[{"type":"special","options":{"match":"undefined","result":{}}}]}})",
         "defaults.mappings[0].options.match: \"undefined\" is not one of the supported values: null, nan, "
         "null+nan, true, false, empty"},
        {R"({"defaults":{"decimals":"2"}})", "defaults.decimals: expected a number, got a string"},
        {R"({"defaults":{"unit":true}})", "defaults.unit: expected a string, got a boolean"},
        {R"({"defaults":{},"overrides":[{"matcher":{"id":"byName"},"properties":[3]}]})",
         "overrides[0].properties[0]: expected an object, got a number"},
        {R"({"overrides":[]})", "defaults: expected an object, got nothing"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failure<FieldConfig>(c.json), c.message) << c.json;
}

TEST(FieldConfig, MappingKindsAndTheirReading)
{
    // The J delimiter is needed because the regex pattern ends in a parenthesis followed by a
    // quote, which would close a plain raw string literal early.
    const auto fc = read<FieldConfig>(R"J({"defaults":{"decimals":2.9,"min":0,"mappings":[
        {"type":"value","options":{"1":{"text":"On"},"0":{"text":"Off","color":"red","index":1}}},
        {"type":"range","options":{"from":null,"to":10,"result":{"text":"low"}}},
        {"type":"special","options":{"match":"null+nan","result":{"text":"-"}}},
        {"type":"regex","options":{"pattern":"^a(.*)","result":{"text":"$1"}}}]}})J");
    // A fractional number is cut, not rounded: 2.9 gives 2, where rounding would give 3.
    EXPECT_EQ(fc.defaults.decimals, 2);
    // An explicit 0 is a present bound and must not be mistaken for an absent one.
    EXPECT_EQ(fc.defaults.min, 0.0);
    EXPECT_TRUE(fc.overrides.empty());
    ASSERT_TRUE(fc.defaults.mappings);
    const auto &m = *fc.defaults.mappings;
    ASSERT_EQ(m.size(), 4u);
    // The kind at each position is itself under test, so the pointer from as is asserted before
    // anything is read through it.
    const auto *v = m[0].as<ValueToTextMapping>();
    ASSERT_TRUE(v);
    // Entries keep the order of the document: "1" was written first and stays ahead of "0", where
    // sorting by key would swap them.
    EXPECT_EQ(v->options.entries()[0].first, "1");
    EXPECT_EQ(v->options.find("1")->text, "On");
    EXPECT_FALSE(v->options.find("1")->color);
    EXPECT_EQ(v->options.find("0")->index, 1);
    const auto *r = m[1].as<RangeToTextMapping>();
    ASSERT_TRUE(r);
    // A null bound reads as no bound, while the other end of the same range keeps its 10.
    EXPECT_FALSE(r->options.from);
    EXPECT_EQ(r->options.to, 10.0);
    EXPECT_EQ(m[2].as<SpecialValueMapping>()->options.match, SpecialValueMatch::nullAndNan);
    EXPECT_EQ(m[3].as<RegexToTextMapping>()->options.pattern, "^a(.*)");

    // Absent mappings stay absent; an empty list is a different configuration.
    const auto none = read<FieldConfigDefaults>("{}");
    EXPECT_FALSE(none.mappings);
    EXPECT_NE(none, read<FieldConfigDefaults>(R"({"mappings":[]})"));
}

TEST(FieldConfig, MappingsCompareByOptionsOnly)
{
    auto a = ValueMapping::fromJson(
        json::Reader(parseJson(R"({"type":"value","options":{"1":{"text":"On"},"2":{}}})")));
    // The same two entries in the opposite order, so equality and hash may not depend on entry
    // order.
    auto b = ValueMapping::fromJson(
        json::Reader(parseJson(R"({"type":"value","options":{"2":{},"1":{"text":"On"}}})")));
    // Just the stored type text is altered; the variant still holds a ValueToTextMapping with the
    // same options. The two must therefore stay equal and, being equal, hash alike.
    std::get<ValueToTextMapping>(b.kind).type = QStringLiteral("changed");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    const auto special = ValueMapping::special({SpecialValueMatch::nan, {}});
    const auto regex = ValueMapping::regex({QStringLiteral("x"), {}});
    EXPECT_NE(special, regex);
    EXPECT_NE(a, special);
}

TEST(FieldConfig, RoundTripKeepsEveryKeyInOrderAndOverrideValuesUnchanged)
{
    const auto text =
        R"({"defaults":{"unit":"percent","thresholds":{"mode":"absolute","steps":[{"color":"green","value":null}]},
        "mappings":[{"type":"range","options":{"from":1,"to":2,"result":{"color":"red"}}}],
        "color":{"mode":"thresholds"},"custom":{"lineWidth":2,"nested":{"b":1,"a":[1,"x",null]}}},
      "overrides":[{"matcher":{"id":"byName","options":"temp"},"properties":[
        {"id":"unit","value":"celsius"},{"id":"custom.x","value":{"k":[1,2]}},{"id":"decimals","value":3},
        {"id":"thresholds","value":null},{"id":"custom.y","value":[true]},{"id":"noValue"}]}]})";
    const auto fc = read<FieldConfig>(text);
    const auto written = fc.toJson();
    // Reading the written form back must give an equal value, which covers the parts that are not
    // checked one by one below.
    EXPECT_EQ(FieldConfig::fromJson(json::Reader(boost::json::value(written))), fc);

    std::vector<std::string> keys;
    for (const auto &kv : written.at("defaults").as_object())
        keys.emplace_back(kv.key());
    // Members missing from the input still get a key at a set place: decimals, min and max come
    // between unit and thresholds, although the input had none of them.
    EXPECT_EQ(keys, (std::vector<std::string>{"unit", "decimals", "min", "max", "thresholds", "mappings",
                                              "color", "noValue", "displayName", "custom"}));
    // Within the mapping, options is written before type, and result before from and to, unlike in
    // the input. The bounds are held as doubles, so 1 comes out as 1E0, and the unset text and
    // index of the result become null.
    EXPECT_EQ(
        json::serialize(written.at("defaults").at("mappings")),
        R"([{"options":{"result":{"text":null,"color":"red","index":null},"from":1E0,"to":2E0},"type":"range"}])");
    EXPECT_EQ(json::serialize(written.at("defaults").at("color")),
              R"({"mode":"thresholds","fixedColor":null,"seriesBy":null})");
    const auto &props = written.at("overrides").at(0).at("properties").as_array();
    // Override values stay the JSON they were, whatever property they are meant for: an object for
    // custom.x, the integer 3 for decimals, and a null for thresholds that is kept as null.
    EXPECT_EQ(props[1].at("value"), parseJson(R"({"k":[1,2]})"));
    EXPECT_EQ(props[2].at("value"), boost::json::value(3));
    EXPECT_TRUE(props[3].at("value").is_null());
    EXPECT_EQ(props[4].at("value"), parseJson("[true]"));
    EXPECT_EQ(fc.overrides[0].matcher.options, boost::json::value("temp"));
}

/*
 * Checks the path from a field's raw value to what a panel shows: text, number, unit suffix,
 * colour and position within the range. The scale calculator gives colour and position, and the
 * display processor adds formatting, value mappings, dates and the fallback for absent values.
 * Beneath both lie the JavaScript-like conversions between text and numbers. Overrides are merged
 * into a field's configuration and are tested apart from the display. Most expectations are
 * tables, so a new case is usually one more row.
 */
#include "app/grafana_compat/display_processor.h"
#include "app/grafana_compat/field_overrides.h"
#include "app/grafana_compat/js_coercion.h"
#include "app/grafana_compat/scale_calculator.h"

#include "lib/json/reader.h"
#include "tests/grafana_compat/qstring_printer.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>

using namespace vo;
namespace bj = boost::json;

namespace {

// The hex colours expected below are what this resolver makes of the palette names, such as
// #73BF69 for green and #F2495C for red.
const PaletteColorResolver kDark(true);

// The parsed document is a temporary that lives to the end of the return statement, long enough
// for the Reader to be used on it.
FieldConfigDefaults config(const char *json)
{
    return FieldConfigDefaults::fromJson(json::Reader(json::parse(std::string_view(json))));
}

// No configuration at all and an empty one are different inputs, hence the optional. With an empty
// value list and no configured limits, the scale in these tests runs from 0 to 100.
Field makeField(const char *name, FieldType type, bj::array values, std::optional<FieldConfigDefaults> config)
{
    return Field{QString::fromLatin1(name), type, Column::fromJson(values), std::move(config)};
}

Field numberField(const char *configJson) { return makeField("value", FieldType::number, {}, config(configJson)); }

// The step with a null value is the base that holds below every other step: green up to 80, and
// red from 80 on.
const char *kGreen80 = R"({"thresholds":{"mode":"absolute","steps":[{"value":null,"color":"green"},{"value":80,"color":"red"}]}})";

TEST(ScaleCalculator, RangeAndColourModes)
{
    struct Row {
        FieldType type;
        const char *config;
        double value;
        const char *color;
        double percent;
    };
    // The position is (value - min) / (max - min) and isn't clamped: 150 gives 1.5. String and
    // time fields ignore min and max, so 50 gives 0.5 and not 4. With min and max both 10, the
    // value 10 gives 0 and 11 gives infinity. A step includes its own value: 79.9 is green, 80
    // red. Percentage steps look at the position: 150 of 200 is 75 percent and green, 160 is 80
    // and red. Continuous colours stop at the ends, so 300 looks like 100 though its position is
    // 3.
    const Row rows[] = {
        {FieldType::number, "{}", 50, "#808080", 0.5},
        {FieldType::number, "{}", 150, "#808080", 1.5},
        {FieldType::number, "{}", -10, "#808080", -0.1},
        {FieldType::string, R"({"min":10,"max":20})", 50, "#808080", 0.5},
        {FieldType::time, R"({"min":10,"max":20})", 50, "#808080", 0.5},
        {FieldType::number, R"({"min":10,"max":10})", 10, "#808080", 0},
        {FieldType::number, R"({"min":10,"max":10})", 11, "#808080", INFINITY},
        {FieldType::number, kGreen80, 79.9, "#73BF69", 0.799},
        {FieldType::number, kGreen80, 80, "#F2495C", 0.8},
        {FieldType::number, kGreen80, NAN, "#73BF69", 0},
        {FieldType::number, kGreen80, -INFINITY, "#73BF69", 0},
        {FieldType::number,
         R"({"min":0,"max":200,"thresholds":{"mode":"percentage","steps":[{"value":null,"color":"green"},{"value":80,"color":"red"}]}})",
         150, "#73BF69", 0.75},
        {FieldType::number,
         R"({"min":0,"max":200,"thresholds":{"mode":"percentage","steps":[{"value":null,"color":"green"},{"value":80,"color":"red"}]}})",
         160, "#F2495C", 0.8},
        {FieldType::number, R"({"color":{"mode":"fixed"}})", 5, "#808080", 0.05},
        {FieldType::number, R"({"color":{"mode":"fixed","fixedColor":"purple"}})", 5, "#B877D9", 0.05},
        {FieldType::number, R"({"color":{"mode":"shades"},"thresholds":{"mode":"absolute","steps":[{"value":null,"color":"blue"}]}})", 5, "#5794F2", 0.05},
        {FieldType::number, R"({"color":{"mode":"continuous-GrYlRd"}})", 0, "rgb(115, 191, 105)", 0},
        {FieldType::number, R"({"color":{"mode":"continuous-GrYlRd"}})", -50, "rgb(115, 191, 105)", -0.5},
        {FieldType::number, R"({"color":{"mode":"continuous-GrYlRd"}})", 50, "rgb(226, 192, 61)", 0.5},
        {FieldType::number, R"({"color":{"mode":"continuous-GrYlRd"}})", 100, "rgb(242, 73, 92)", 1},
        {FieldType::number, R"({"color":{"mode":"continuous-GrYlRd"}})", 300, "rgb(242, 73, 92)", 3},
    };
    for (const auto &r : rows) {
        // The rows have no names, so configuration and value identify them in a failure.
        SCOPED_TRACE(std::string(r.config) + " " + std::to_string(r.value));
        const Field f = makeField("f", r.type, {}, config(r.config));
        const auto result = getScaleCalculator(f, kDark)(r.value);
        EXPECT_EQ(result.color, QString::fromLatin1(r.color));
        // Allows for the last bits of the division and still accepts infinity against infinity.
        EXPECT_DOUBLE_EQ(result.percent, r.percent);
    }
}

// `adjacent` is the number of decimals suggested by the caller. An empty suffix, colour or percent
// means that the result must not have one, which differs from an empty text or zero.
struct DisplayRow {
    const char *name;
    Field field;
    bj::value value;
    std::optional<int> adjacent;
    QString text;
    double numeric;
    std::optional<QString> suffix;
    std::optional<QString> color;
    std::optional<double> percent;
};

TEST(DisplayProcessor, DisplaysValuesOfEveryKind)
{
    const auto celsius = numberField(R"({"unit":"celsius","decimals":1,"thresholds":{"mode":"absolute","steps":[{"value":null,"color":"green"},{"value":20,"color":"red"}]}})");
    const auto plain = numberField("{}");
    // Value 1 is mapped to a text without a colour and value 2 to a colour without a text, so each
    // row shows what fills the missing half.
    const auto mapped = numberField(R"({"mappings":[{"type":"value","options":{"1":{"text":"On"},"2":{"color":"blue"}}}]})");
    const auto noValue = numberField(R"({"noValue":"n/a"})");
    const Field text = makeField("s", FieldType::string, {}, config(kGreen80));
    const Field flag = makeField("b", FieldType::boolean, {}, config(kGreen80));
    const Field stringUnit = makeField("s", FieldType::string, {}, config(R"({"unit":"string"})"));

    // Suggested decimals are cut back when they end in zeros (60 with 2 shows "60"), while
    // configured ones stay ("60.0"). Number texts are read and formatted, so "12.50" becomes
    // "12.5", except under the unit "string". Text that is no number leaves NaN and position 0. A
    // colour from a mapping replaces the scale's result, so that row has no position at all. Lists
    // join with a comma and a space, but a list inside a list with a bare comma: "1, 2,3".
    const DisplayRow rows[] = {
        {"unit and decimals", celsius, 21.46, {}, "21.5", 21.46, " °C", "#F2495C", 0.2146},
        {"adjacent decimals trim zeros", plain, 60, 2, "60", 60, std::nullopt, "#808080", 0.6},
        {"adjacent decimals keep digits", plain, 1.5, 2, "1.5", 1.5, std::nullopt, "#808080", 0.015},
        {"configured decimals win over adjacent", celsius, 60, 3, "60.0", 60, " °C", "#F2495C", 0.6},
        {"text in a string field", text, "abc", {}, "abc", NAN, std::nullopt, "#73BF69", 0},
        {"number text in a string field", text, "12.50", {}, "12.5", 12.5, std::nullopt, "#73BF69", 0.125},
        {"number text past a threshold", text, "90", {}, "90", 90, std::nullopt, "#F2495C", 0.9},
        {"string unit shows text as it is", stringUnit, "12.50", {}, "12.50", NAN, std::nullopt, "#808080", 0},
        {"boolean true", flag, true, {}, "true", 1, std::nullopt, "#73BF69", 0.01},
        {"boolean false", flag, false, {}, "false", 0, std::nullopt, "#73BF69", 0},
        {"mapped text keeps the scale colour", mapped, 1, {}, "On", 1, std::nullopt, "#808080", 0.01},
        {"mapped colour keeps the formatted text", mapped, 2, {}, "2", 2, std::nullopt, "#5794F2", std::nullopt},
        {"absent value with noValue", noValue, nullptr, {}, "n/a", NAN, std::nullopt, "#808080", 0},
        {"absent value without noValue", plain, nullptr, {}, "", NAN, std::nullopt, "#808080", 0},
        {"empty text takes noValue", noValue, "", {}, "n/a", NAN, std::nullopt, "#808080", 0},
        {"list value", plain, bj::array{1, 2}, {}, "1, 2", NAN, std::nullopt, "#808080", 0},
        {"nested list", plain, bj::array{1, bj::array{2, 3}}, {}, "1, 2,3", NAN, std::nullopt, "#808080", 0},
        {"NaN value", plain, NAN, {}, "NaN", NAN, std::nullopt, "#808080", 0},
        {"hex text", plain, "0x10", {}, "16", 16, std::nullopt, "#808080", 0.16},
        {"signed hex text", plain, "-0x10", {}, "-0x10", NAN, std::nullopt, "#808080", 0},
        {"binary text", plain, "0b101", {}, "5", 5, std::nullopt, "#808080", 0.05},
        {"padded number text", plain, " 42 ", {}, "42", 42, std::nullopt, "#808080", 0.42},
        {"number text with letters", plain, "12abc", {}, "12abc", NAN, std::nullopt, "#808080", 0},
        {"object value", plain, bj::object{{"a", 1}}, {}, "[object Object]", NAN, std::nullopt, "#808080", 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const DisplayProcessor dp(r.field, kDark);
        const DisplayValue d = dp(r.value, r.adjacent);
        EXPECT_EQ(d.text, r.text);
        // NaN is not equal to itself, so it needs a check of its own.
        if (std::isnan(r.numeric))
            EXPECT_TRUE(std::isnan(d.numeric)) << d.numeric;
        else
            EXPECT_EQ(d.numeric, r.numeric);
        EXPECT_EQ(d.suffix, r.suffix);
        EXPECT_EQ(d.color, r.color);
        // Presence is compared first and stops the test on a mismatch, because the lines below
        // dereference both sides.
        ASSERT_EQ(d.percent.has_value(), r.percent.has_value());
        if (r.percent) {
            EXPECT_DOUBLE_EQ(*d.percent, *r.percent);
        }
        // No row here leads to a title.
        EXPECT_FALSE(d.title);
    }
}

TEST(DisplayProcessor, TimeFieldsShowDatesWithMillisecondsForShortSpans)
{
    // 2024-01-05T15:04:05.123Z. The 123 milliseconds make it visible whether they are shown or
    // dropped.
    const double t0 = 1704467045123.0;
    // The span is taken from the field's own values: 30 seconds here, and an hour in the next
    // field. Only the short one gets milliseconds.
    const Field shortSpan = makeField("t", FieldType::time, {t0, t0 + 30000}, std::nullopt);
    const Field longSpan = makeField("t", FieldType::time, {t0, t0 + 3600000}, std::nullopt);
    // Formats the expected text in the device's zone, so the test gives the same result wherever
    // it runs.
    const auto local = [](double ms, const char *format) {
        return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::LocalTime).toString(QString::fromLatin1(format));
    };
    const DisplayProcessor a(shortSpan, kDark);
    EXPECT_TRUE(a.showsMilliseconds());
    EXPECT_EQ(a(t0).text, local(t0, "yyyy-MM-dd HH:mm:ss.zzz"));
    const DisplayProcessor b(longSpan, kDark);
    EXPECT_FALSE(b.showsMilliseconds());
    EXPECT_EQ(b(t0).text, local(t0, "yyyy-MM-dd HH:mm:ss"));
    // ISO texts are read (in their zone) and shown in the device zone; other texts are no date.
    EXPECT_EQ(b(bj::value("2024-01-05T15:04:05Z")).text, local(1704467045000.0, "yyyy-MM-dd HH:mm:ss"));
    // Unreadable text ends as "NaN", while a number too large for a date, further down, ends as
    // "Invalid date"; the two failures stay apart.
    EXPECT_EQ(b(bj::value("not a date")).text, "NaN");
    // A date unit on a number field reads texts too.
    const auto iso = numberField(R"({"unit":"dateTimeAsIso"})");
    // The offset is taken off: 15:04:05 at +02:00 is 13:04:05 UTC, 7,200,000 ms before the moment
    // used above.
    EXPECT_EQ(DisplayProcessor(iso, kDark)(bj::value("2024-01-05T15:04:05+02:00")).text,
              local(1704459845000.0, "yyyy-MM-dd HH:mm:ss"));
    // A date out of the calendar's range shows as such instead of failing.
    EXPECT_EQ(DisplayProcessor(iso, kDark)(9e15).text, "Invalid date");
}

TEST(DisplayProcessor, DateTextReading)
{
    struct Row {
        const char *text;
        std::optional<double> utcMs; // for texts with a zone
    };
    // Digits past the millisecond are cut, so .123456 gives 123. A comma may stand for the point,
    // and a lower-case z for UTC. An offset of +0130 takes 5,400,000 ms off and -02:00 adds
    // 7,200,000; the latter text has no seconds and counts as 15:04:00. A month 13 or a 30
    // February is refused and not rolled over into the next month, and so is a valid date with
    // anything after it.
    const Row rows[] = {
        {"2024-01-05T15:04:05Z", 1704467045000.0},
        {"2024-01-05T15:04:05.123456Z", 1704467045123.0},
        {"2024-01-05 15:04:05,5z", 1704467045500.0},
        {"20240105T150405Z", 1704467045000.0},
        {"2024-01-05T15:04:05+0130", 1704467045000.0 - 5400000},
        {"2024-01-05T15:04-02:00", 1704467040000.0 + 7200000},
        {"+002024-01-05T00:00:00Z", 1704412800000.0},
        {"2024-13-05T00:00:00Z", std::nullopt},
        {"2024-02-30T00:00:00Z", std::nullopt},
        {"05/01/2024", std::nullopt},
        {"2024-01-05T15:04:05Zjunk", std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(parseDateTimeText(QString::fromLatin1(r.text)), r.utcMs);
    }
    // Without a zone the text is local time.
    EXPECT_EQ(parseDateTimeText(QStringLiteral("2024-01-05")),
              double(QDateTime(QDate(2024, 1, 5), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch()));
}

TEST(JsCoercion, TextToNumberRules)
{
    struct Row {
        const char *text;
        double coerce;
    };
    // Blank text counts as 0, not as NaN. Digits may be missing on one side of the point but not
    // on both. Only the exact spelling "Infinity" is known, and letters or underscores after
    // digits spoil the whole text instead of being cut off. A sign before hex is accepted here:
    // "-0x10" is -16.
    const Row rows[] = {{"", 0},       {"  ", 0},         {"12", 12},         {" 12 ", 12},       {"12abc", NAN},
                        {"5.", 5},     {".5", 0.5},       {"-.5", -0.5},      {"+.5", 0.5},       {"1e3", 1000},
                        {"0x1F", 31},  {"-0x10", -16},    {"0xZ", NAN},       {"Infinity", INFINITY},
                        {"+Infinity", INFINITY},          {"-Infinity", -INFINITY},               {"NaN", NAN},
                        {"infinity", NAN}, {".", NAN},    {"1_000", NAN}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        const double got = jsNumberCoerce(QString::fromLatin1(r.text));
        if (std::isnan(r.coerce))
            EXPECT_TRUE(std::isnan(got)) << got;
        else
            EXPECT_EQ(got, r.coerce);
    }
    // This conversion differs from the one above. It reads binary and octal prefixes (0o17 is 8 +
    // 7) but gives NaN for a sign before hex, which is why "-0x10" stays plain text in the display
    // table.
    EXPECT_EQ(lodashToNumber(bj::value("0B11")), 3);
    EXPECT_EQ(lodashToNumber(bj::value("0o17")), 15);
    EXPECT_TRUE(std::isnan(lodashToNumber(bj::value("+0x1"))));
    // Empty text is no number here, although jsNumberCoerce makes 0 of it; swapping the two would
    // turn empty cells into zeros.
    EXPECT_TRUE(std::isnan(anyToNumber(bj::value(""))));
    EXPECT_EQ(anyToNumber(bj::value(true)), 1);
    EXPECT_EQ(lodashToString(bj::value(nullptr)), "");
    // Large numbers switch to an exponent written with its plus sign, as in JavaScript.
    EXPECT_EQ(lodashToString(bj::value(1e21)), "1e+21");
    // A null inside a list leaves an empty place between commas, and an inner list is flattened
    // into the same bare-comma form.
    EXPECT_EQ(lodashToString(bj::array{1, nullptr, "a", bj::array{true}}), "1,,a,true");
}

std::vector<FieldOverride> overrides(const char *json)
{
    // The document has a name so that it outlives the Reader used on the next line.
    const auto doc = json::parse(std::string_view(json));
    return json::Reader(doc).list([](const json::Reader &r) { return FieldOverride::fromJson(r); });
}

TEST(FieldOverrides, MergesByNameAndKeepsUntouchedFieldsIdentical)
{
    // The custom options have two keys and only the width is overridden below, which shows whether
    // they are merged or replaced.
    Field temp = numberField(R"({"unit":"celsius","custom":{"width":3,"align":"left"}})");
    // Matching goes by field name, and numberField() calls every field "value", so each one needs
    // its own.
    temp.name = QStringLiteral("temp");
    Field level = numberField("{}");
    level.name = QStringLiteral("level");
    const std::vector<Field> fields{temp, level};

    EXPECT_EQ(applyFieldOverrides(fields, {}), fields);

    // The first override mixes good and odd values: 2.9 decimals become 2, a null max leaves it
    // unset, the mapping entry 7 is dropped while its neighbour stays, and a colour given as a
    // bare string is not taken. An unknown property is passed over. The last two entries, a
    // byRegexp matcher and a name that is a number, must touch nothing; the pattern "level" would
    // otherwise change the second field.
    const auto out = applyFieldOverrides(fields, overrides(R"([
        {"matcher":{"id":"byName","options":"temp"},"properties":[
            {"id":"decimals","value":2.9},{"id":"unit","value":"fahrenheit"},{"id":"custom.width","value":5},
            {"id":"min","value":-10},{"id":"max","value":null},{"id":"noValue","value":"-"},
            {"id":"mappings","value":[{"type":"value","options":{"1":{"text":"one"}}},7]},
            {"id":"color","value":"red"},{"id":"thresholds","value":{"mode":"percentage","steps":[]}},
            {"id":"somethingElse","value":1}]},
        {"matcher":{"id":"byName","options":"temp"},"properties":[{"id":"unit","value":"kelvin"}]},
        {"matcher":{"id":"byRegexp","options":"level"},"properties":[{"id":"unit","value":"x"}]},
        {"matcher":{"id":"byName","options":7},"properties":[{"id":"unit","value":"x"}]}
    ])"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], fields[1]); // no override applies: unchanged
    const auto &c = *out[0].config;
    EXPECT_EQ(c.decimals, 2);
    EXPECT_EQ(c.unit, "kelvin"); // later overrides win
    EXPECT_EQ(c.min, -10.0);
    EXPECT_FALSE(c.max);
    EXPECT_EQ(c.noValue, "-");
    ASSERT_TRUE(c.mappings);
    EXPECT_EQ(c.mappings->size(), 1u);
    EXPECT_FALSE(c.color);
    ASSERT_TRUE(c.thresholds);
    // A thresholds object with no steps is still taken over, along with its mode.
    EXPECT_EQ(c.thresholds->mode, ThresholdsMode::percentage);
    // The width comes from the override and the alignment from the field, so custom options merge
    // key by key.
    EXPECT_EQ(c.custom->at("width"), bj::value(5));
    EXPECT_EQ(c.custom->at("align"), bj::value("left"));
    EXPECT_EQ(out[0].values, fields[0].values);
    EXPECT_EQ(out[0].name, "temp");
}

TEST(FieldOverrides, BadValuesAreSkippedWithoutLosingTheRest)
{
    Field f = numberField(R"({"unit":"celsius","decimals":1})");
    f.name = QStringLiteral("temp");
    // Values of the wrong type are not converted: the text "2" does not set the decimals. A
    // property that fails keeps its earlier value, or stays unset if there was none, and the valid
    // max after all the bad ones must still arrive.
    const auto out = applyFieldOverrides({f}, overrides(R"([
        {"matcher":{"id":"byName","options":"temp"},"properties":[
            {"id":"unit","value":5},{"id":"decimals","value":"2"},{"id":"min","value":"low"},
            {"id":"thresholds","value":{"mode":"sideways","steps":[]}},
            {"id":"mappings","value":[{"type":"nope"}]},
            {"id":"max","value":50}]}
    ])"));
    const auto &c = *out[0].config;
    EXPECT_EQ(c.unit, "celsius");
    EXPECT_EQ(c.decimals, 1);
    EXPECT_FALSE(c.min);
    EXPECT_FALSE(c.thresholds);
    // When every entry is unusable the mappings stay absent, not an empty list.
    EXPECT_FALSE(c.mappings);
    EXPECT_EQ(c.max, 50.0);

    // A field without configuration starts from the neutral one, even for a property that changes nothing.
    const Field bare = makeField("x", FieldType::number, {}, std::nullopt);
    const auto touched = applyFieldOverrides({bare}, overrides(R"([
        {"matcher":{"id":"byName","options":"x"},"properties":[{"id":"links","value":[]}]}])"));
    // The missing configuration has become a default one, so a matched field can differ from its
    // input even when no property took effect.
    EXPECT_EQ(touched[0].config, FieldConfigDefaults{});
}

TEST(DisplayValue, EqualityIgnoresTitleAndTreatsNaNAsEqual)
{
    DisplayValue a;
    a.text = QStringLiteral("x");
    DisplayValue b = a;
    b.title = QStringLiteral("other");
    // Both sides still have the default numeric, which is NaN, so this line already needs NaN to
    // count as equal; the title differs and is ignored.
    EXPECT_EQ(a, b);
    // Values that compare equal must hash alike, so the title has to stay out of the hash as well.
    EXPECT_EQ(qHash(a), qHash(b));
    b.percent = NAN;
    // A percent of NaN is still a percent, and so not the same as having none.
    EXPECT_NE(a, b);
    a.percent = NAN;
    EXPECT_EQ(a, b);
    // Unset parts print as null, and the numeric that was never set prints as NaN.
    EXPECT_EQ(a.toString(), "DisplayValue(text: x, numeric: NaN, prefix: null, suffix: null, color: null, percent: NaN, title: null)");
}

} // namespace

/*
 * Checks which threshold step a number activates and which value mapping applies to a JSON value.
 * Threshold tests build steps with step() and look at the step that getActiveThreshold points to.
 * Mapping tests parse their mappings from JSON, as mapping() does, and mostly read the outcome
 * through mappedText(). Besides plain matches they pin the order of precedence, the
 * JavaScript-like replacement rules, and the limits on pattern time and text length.
 */
#include "app/grafana_compat/thresholds.h"
#include "app/grafana_compat/value_mappings.h"

#include "lib/json/reader.h"
#include "tests/grafana_compat/qstring_printer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vo;
namespace bj = boost::json;

namespace {

// Takes the value first although ThresholdStep holds the colour first. A nullopt value marks the
// base step, which applies below all the others.
ThresholdStep step(std::optional<double> value, const char *color) { return ThresholdStep{QString::fromLatin1(color), value}; }

TEST(Thresholds, ActiveStepByValue)
{
    // The base step is listed last on purpose: the choice must depend on the step values, not on
    // their order in the list.
    const std::vector<ThresholdStep> steps{step(80, "red"), step(std::nullopt, "green")};
    struct Row {
        double value;
        const char *color;
    };
    // A step starts at its own value, so 80 is already red while 79.999 is green. NaN reaches no
    // step and falls back to the base.
    const Row rows[] = {{50, "green"}, {80, "red"}, {79.999, "green"}, {1e300, "red"}, {NAN, "green"},
                        {-INFINITY, "green"}, {INFINITY, "red"}};
    for (const auto &r : rows)
        EXPECT_EQ(getActiveThreshold(steps, r.value)->color, QString::fromLatin1(r.color)) << r.value;

    // Equal values: the later configured step wins.
    const std::vector<ThresholdStep> equal{step(std::nullopt, "green"), step(50, "orange"), step(50, "red")};
    EXPECT_EQ(getActiveThreshold(equal, 60)->color, "red");
    EXPECT_EQ(getActiveThreshold(equal, 49)->color, "green");
    // Without a base step a value below every step gets the lowest one.
    const std::vector<ThresholdStep> noBase{step(20, "purple"), step(10, "blue")};
    // Blue wins because 10 is the lowest value, not because of its place; purple is listed first.
    EXPECT_EQ(getActiveThreshold(noBase, 0)->color, "blue");
    // The result is one of the given steps, not a copy.
    EXPECT_EQ(getActiveThreshold(steps, 90), &steps[0]);
    // No steps means no result, so a caller whose list may be empty has to check the pointer
    // before using it.
    EXPECT_EQ(getActiveThreshold({}, 1), nullptr);
}

ValueMapping mapping(const char *json) { return ValueMapping::fromJson(json::Reader(json::parse(std::string_view(json)))); }

// Keeps three outcomes apart: nullopt when no mapping matched, "<no text>" when one matched but
// its result carries no text, and otherwise the mapped text.
std::optional<QString> mappedText(const std::vector<ValueMapping> &m, const bj::value &value)
{
    const auto r = getValueMappingResult(m, value);
    return r ? r->text.value_or(QStringLiteral("<no text>")) : std::optional<QString>();
}

TEST(ValueMappings, EachKindMatchesItsValues)
{
    // Keys are compared with the value's text form: 1.0, 1 and "1" all find the key "1", while the
    // text "1.0" does not.
    const std::vector<ValueMapping> value{mapping(R"({"type":"value","options":{"1":{"text":"one"},"true":{"text":"yes"}}})")};
    // Without "to" the range is open upwards, so 1e300 and the text "Infinity" are inside it.
    const std::vector<ValueMapping> range{mapping(R"({"type":"range","options":{"from":10,"result":{"text":"high"}}})")};
    // Both ends are inclusive, and a bound of 0 counts as a set bound, not as a missing one.
    const std::vector<ValueMapping> zero{mapping(R"({"type":"range","options":{"from":0,"to":0,"result":{"text":"zero"}}})")};
    // Special matches look at the JSON type. NaN and null match only as real values, not as the
    // texts "NaN" and "null", whereas "true" matches both the boolean and the text, but not the
    // number 1.
    const std::vector<ValueMapping> special{mapping(R"({"type":"special","options":{"match":"true","result":{"text":"T"}}})"),
                                            mapping(R"({"type":"special","options":{"match":"empty","result":{"text":"E"}}})"),
                                            mapping(R"({"type":"special","options":{"match":"nan","result":{"text":"N"}}})"),
                                            mapping(R"({"type":"special","options":{"match":"null","result":{"text":"0"}}})")};
    struct Row {
        const std::vector<ValueMapping> *mappings;
        bj::value value;
        std::optional<QString> text;
    };
    // Texts are read as numbers from their start for ranges: "  12abc" counts as 12 and matches
    // from 10 on, while "abc12" has no leading number and matches nothing.
    const Row rows[] = {
        {&value, 1.0, "one"},
        {&value, 1, "one"},
        {&value, "1", "one"},
        {&value, "1.0", std::nullopt},
        {&value, true, "yes"},
        {&value, nullptr, std::nullopt},
        {&range, 10, "high"},
        {&range, 1e300, "high"},
        {&range, "  12abc", "high"},
        {&range, "abc12", std::nullopt},
        {&range, 9.99, std::nullopt},
        {&range, nullptr, std::nullopt},
        {&range, "Infinity", "high"},
        {&zero, 0, "zero"},
        {&zero, "0", "zero"},
        {&special, true, "T"},
        {&special, "true", "T"},
        {&special, 1, std::nullopt},
        {&special, "", "E"},
        {&special, NAN, "N"},
        {&special, "NaN", std::nullopt},
        {&special, nullptr, "0"},
        {&special, "null", std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(bj::serialize(r.value));
        EXPECT_EQ(mappedText(*r.mappings, r.value), r.text);
    }
}

TEST(ValueMappings, FirstMatchWins)
{
    // The value 5 fits both mappings; the list order alone decides for "low", even though the
    // other names the value exactly.
    const std::vector<ValueMapping> m{mapping(R"({"type":"range","options":{"from":0,"to":10,"result":{"text":"low"}}})"),
                                      mapping(R"({"type":"value","options":{"5":{"text":"five"}}})")};
    EXPECT_EQ(mappedText(m, 5), "low");
}

TEST(ValueMappings, PatternsMatchAndReplaceLikeJavaScript)
{
    struct Row {
        const char *pattern;
        const char *resultText; // nullptr: a result without text
        const char *value;
        std::optional<QString> text;
    };
    const Row rows[] = {
        {"on", "X", "on", "X"},
        {"on", "X", "online", std::nullopt}, // a plain pattern must match the whole text
        {"/on/", "ON", "on", "ON"},
        {"/on/", "ON", "online", "ONline"},
        {"/o/g", "0", "foo", "f00"},
        {"/o/", "0", "foo", "f0o"},
        {"/(a)(b)/", "$1-$2", "ab", "a-b"},
        {"/(a)(b)/", "$3", "ab", "$3"},
        {"/(a)(b)/", "$$", "ab", "$"},
        {"/(a)(b)/", "[$&]", "xaby", "x[ab]y"},
        {"/(a)(b)/", "$0$", "ab", "$0$"},
        {"/(a)|(b)/", "<$2>", "a", "<>"},
        {"/ON/i", "yes", "on", "yes"},
        {"/x*/g", "-", "ab", "-a-b-"},
        {"/^b/m", "B", "a\nb", "a\nB"},
        {"/a.b/s", "S", "a\nb", "S"},
        {"/a/y", "A", "ba", "bA"}, // y is accepted and changes nothing
        {"/on/", nullptr, "online", "<no text>"},
        {"", "E", "", "E"},
        {"", "E", "x", std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.pattern) + " on " + r.value);
        bj::object result;
        // The key is left out instead of being set to null, so the result has no text at all.
        if (r.resultText)
            result["text"] = r.resultText;
        result["color"] = "red";
        const bj::object m{{"type", "regex"}, {"options", bj::object{{"pattern", r.pattern}, {"result", result}}}};
        const std::vector<ValueMapping> list{ValueMapping::fromJson(json::Reader(bj::value(m)))};
        EXPECT_EQ(mappedText(list, bj::value(r.value)), r.text);
        // The colour must come with a match whether or not the result has a text.
        if (r.text) {
            EXPECT_EQ(getValueMappingResult(list, bj::value(r.value))->color, "red");
        }
    }
    // Only texts are tried.
    const std::vector<ValueMapping> any{mapping(R"({"type":"regex","options":{"pattern":"/.*/","result":{"text":"t"}}})")};
    for (const bj::value &value : {bj::value(1), bj::value(true), bj::value(nullptr)})
        EXPECT_FALSE(getValueMappingResult(any, value));
}

TEST(ValueMappings, BadOrRunawayPatternsDoNotMatchAndLaterMappingsStillApply)
{
    QString error;
    EXPECT_FALSE(stringToJsRegex(QStringLiteral("/abc/x"), &error));
    EXPECT_EQ(error, QStringLiteral("'/abc/x' is not a valid regular expression."));
    EXPECT_FALSE(stringToJsRegex(QStringLiteral("(unclosed"), &error));
    EXPECT_FALSE(error.isEmpty());

    const std::vector<ValueMapping> m{
        mapping(R"({"type":"regex","options":{"pattern":"/abc/x","result":{"text":"bad form"}}})"),
        mapping(R"({"type":"regex","options":{"pattern":"(unclosed","result":{"text":"bad body"}}})"),
        mapping(R"({"type":"regex","options":{"pattern":"/^(\\w+\\s?)+$/","result":{"text":"runaway"}}})"),
        mapping(R"({"type":"special","options":{"match":"empty","result":{"text":"fallback"}}})"),
        mapping(R"({"type":"regex","options":{"pattern":"/a/","result":{"text":"A"}}})")};
    // The closing '!' makes the anchored pattern fail, after a backtracking engine could try 2^40
    // ways of splitting 41 letters into groups. That has to count as no match, so the last mapping
    // still turns the first a into A.
    const QString hostile = QString(41, QLatin1Char('a')) + QLatin1Char('!');
    EXPECT_EQ(mappedText(m, bj::value(json::fromQString(hostile))), QLatin1Char('A') + hostile.mid(1));
    EXPECT_EQ(mappedText(m, bj::value("")), "fallback");
}

TEST(ValueMappings, PatternsWorkOnBoundedTexts)
{
    const std::vector<ValueMapping> m{
        mapping(R"({"type":"regex","options":{"pattern":"/o/g","result":{"text":"0"}}})")};
    // Each o is replaced by one 0, so both the text and its result lie exactly on the bound.
    const QString fits = QString(kMaxMappedTextLength, QLatin1Char('o'));
    EXPECT_EQ(mappedText(m, bj::value(json::fromQString(fits))),
              QString(kMaxMappedTextLength, QLatin1Char('0')));
    // Longer texts are not worked on at all: the value shows unmapped.
    EXPECT_EQ(mappedText(m, bj::value(json::fromQString(fits + QLatin1Char('o')))), std::nullopt);
    // Nor is a replacement that would multiply a short text past the bound.
    const std::vector<ValueMapping> blowUp{mapping(
        R"({"type":"regex","options":{"pattern":"/o/g","result":{"text":"$&$&$&$&$&$&$&$&$&$&$&$&$&$&$&$&$&$&$&$&"}}})")};
    EXPECT_EQ(mappedText(blowUp, bj::value(json::fromQString(QString(1 << 16, QLatin1Char('o'))))),
              std::nullopt);
}

} // namespace

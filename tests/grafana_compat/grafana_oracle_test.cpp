// Holds the client's display rules against answers that Grafana's own library gave
// for the same cases (tests/fixtures/grafana_oracle, made by tools/oracle-cases).
// Where the client has its own rule on purpose, the case is listed below with the
// reason, and the client's rule is asserted instead of Grafana's answer.

#include "tools/grafana-eval/case_eval.h"

#include "tests/grafana_compat/qstring_printer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>

namespace {

namespace bj = boost::json;

// Reads one JSON value per line and skips blank ones, such as the empty piece that split leaves
// after a final newline. A file that does not open records a failure but still returns an empty
// list, so callers must check the size before indexing.
std::vector<bj::value> readLines(const char *name)
{
    QFile f(QStringLiteral(VO_SOURCE_DIR "/tests/fixtures/grafana_oracle/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    std::vector<bj::value> out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out.push_back(json::parse(line));
    return out;
}

// Requires v to be an object, since as_object throws otherwise. A missing member and one that is
// not a string both give "", so a numeric value of 5 reads as empty here and matches none of the
// text comparisons below.
std::string str(const bj::value &v, const char *key)
{
    const auto *p = v.as_object().if_contains(key);
    return p && p->is_string() ? std::string(p->get_string()) : std::string();
}

// Compares by meaning rather than by stored kind: 1 and 1.0 are equal, and the order of object
// members does not matter, while the order of array elements does. The plain operator== would tell
// an integer from a double of the same value.
bool sameJson(const bj::value &a, const bj::value &b)
{
    if (a.is_number() && b.is_number())
        return a.to_number<double>() == b.to_number<double>();
    if (a.is_object() && b.is_object()) {
        const auto &x = a.get_object(), &y = b.get_object();
        // With equal sizes and unique keys, finding each key of x in y is enough; without this
        // check, extra members in y would go unnoticed.
        if (x.size() != y.size())
            return false;
        for (const auto &kv : x) {
            const auto *other = y.if_contains(kv.key());
            if (!other || !sameJson(kv.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        const auto &x = a.get_array(), &y = b.get_array();
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!sameJson(x[i], y[i]))
                return false;
        return true;
    }
    return a == b;
}

// True as soon as one element of "values" satisfies the predicate; a case without such an array
// gives false.
bool valuesHold(const bj::value &c, const std::function<bool(const bj::value &)> &pred)
{
    const auto *values = c.as_object().if_contains("values");
    if (!values || !values->is_array())
        return false;
    for (const auto &v : values->get_array())
        if (pred(v))
            return true;
    return false;
}

// JSON has no literal for these numbers, so the cases carry them as text. They must count as
// numbers when texts are sorted out of a column.
bool isSpecialNumberText(const bj::value &v)
{
    return v.is_string() && (v.get_string() == "NaN" || v.get_string() == "Infinity" || v.get_string() == "-Infinity");
}

// The pointer refers into c, so it is valid only while c lives unchanged. It is null when there is
// no config object or no such member.
const bj::value *configMember(const bj::value &c, const char *key)
{
    const auto *config = c.as_object().if_contains("config");
    return config && config->is_object() ? config->as_object().if_contains(key) : nullptr;
}

// A format case with one of these units is held to the client's suffix rule; other units are
// compared with the oracle unless a later entry applies.
const std::set<std::string> kUnitsOutsideTable{"percentunit", "bool", "currencyUSD", "bytes", "currency:USD"};

struct Difference {
    // Also the key under which the main test counts cases, by address and not by text, so each
    // entry needs its own literal.
    const char *reason;
    std::function<bool(const bj::value &c)> applies;
    // Asserts the client's own rule on its answer.
    std::function<void(const bj::value &c, const bj::value &ours)> ownRule;
};

// Order matters, because the first entry that applies takes the case. A "percentunit" format of
// Infinity, for example, is checked for its suffix by the first entry and never reaches the
// infinity rule. The list is built once, so pointers into it stay valid for the whole run.
const std::vector<Difference> &differences()
{
    static const std::vector<Difference> list{
        {"the client knows a fixed set of units; any other id, currency and data units included, "
         "is shown after the number as written",
         [](const bj::value &c) {
             return str(c, "fn") == "format" && kUnitsOutsideTable.count(str(c, "unit"));
         },
         [](const bj::value &c, const bj::value &ours) {
             EXPECT_EQ(QString::fromStdString(str(ours, "suffix")), QLatin1Char(' ') + QString::fromStdString(str(c, "unit")));
         }},
        {"infinities are written as JavaScript writes the number (\"Infinity\"), not as a symbol",
         [](const bj::value &c) {
             const auto fn = str(c, "fn");
             const auto value = str(c, "value");
             // String fields are left out here so that their infinities fall to the string field
             // entry further down.
             return (fn == "format" || fn == "display") && (value == "Infinity" || value == "-Infinity") &&
                    str(c, "type") != "string";
         },
         [](const bj::value &c, const bj::value &ours) {
             // A substring test, so "-Infinity" and texts with a unit after the number pass as
             // well.
             EXPECT_NE(str(ours, "text").find("Infinity"), std::string::npos);
         }},
        {"a missing count suffix is empty, so counts per minute of NaN read \"NaN c/m\"",
         [](const bj::value &c) {
             return str(c, "fn") == "format" && str(c, "unit") == "cpm" && str(c, "value") == "NaN";
         },
         [](const bj::value &, const bj::value &ours) { EXPECT_EQ(str(ours, "suffix"), " c/m"); }},
        {"texts and booleans in a column are never read as numbers by the reducers",
         [](const bj::value &c) {
             // One such value anywhere in the column is enough to take the case out of the direct
             // comparison.
             return str(c, "fn") == "reduce" &&
                    valuesHold(c, [](const bj::value &v) { return (v.is_string() && !isSpecialNumberText(v)) || v.is_bool(); });
         },
         [](const bj::value &c, const bj::value &ours) {
             // What is left after dropping the texts and booleans reduces like a clean column.
             bj::value clean = c;
             bj::array kept;
             for (const auto &v : c.at("values").get_array())
                 if (!((v.is_string() && !isSpecialNumberText(v)) || v.is_bool()))
                     kept.push_back(v);
             const auto &all = c.at("values").get_array();
             // Removing a trailing text would change what "last" means. For 5, "abc" the cleaned
             // column is just 5 and its last is 5, but the client must answer NaN, since the final
             // stored value is no number. For "abc", 5 both columns end in 5 and no exception is
             // needed.
             const bool trailingText =
                 !all.empty() && ((all.back().is_string() && !isSpecialNumberText(all.back())) || all.back().is_bool());
             clean.as_object()["values"] = kept;
             // The expectation comes from the client's own evaluator on the cleaned column, so
             // this checks consistency and not agreement with Grafana.
             const auto expected = grafana_eval::answer(grafana_eval::revive(clean)).as_object();
             for (const auto &kv : ours.as_object()) {
                 if (kv.key() == "last" && trailingText) {
                     EXPECT_EQ(kv.value(), bj::value("NaN"));
                     continue;
                 }
                 EXPECT_TRUE(sameJson(kv.value(), expected.at(kv.key()))) << kv.key();
             }
         }},
        {"palette colour modes colour a value by the thresholds, like the thresholds mode",
         [](const bj::value &c) {
             const auto *color = configMember(c, "color");
             // rfind with position 0 can match only at the start, which makes this a prefix test.
             return str(c, "fn") == "scale" && color && color->is_object() && str(*color, "mode").rfind("palette-", 0) == 0;
         },
         [](const bj::value &c, const bj::value &ours) {
             bj::value asThresholds = c;
             // Replaces the whole colour object, so no other member of it can influence the
             // answer; the rest of the config stays as it was.
             asThresholds.at("config").as_object()["color"] = bj::object{{"mode", "thresholds"}};
             EXPECT_TRUE(sameJson(ours, grafana_eval::answer(grafana_eval::revive(asThresholds))));
         }},
        {"a string field gets no implicit \"string\" unit: a number in it is shown and coloured as a number",
         [](const bj::value &c) { return str(c, "fn") == "display" && str(c, "type") == "string"; },
         [](const bj::value &c, const bj::value &ours) {
             // Evaluates the same case again as a number field. Only the numeric value and the
             // colour must agree; the text is not compared.
             bj::value asNumber = c;
             asNumber.as_object()["type"] = "number";
             const auto number = grafana_eval::answer(grafana_eval::revive(asNumber));
             EXPECT_TRUE(sameJson(ours.at("numeric"), number.at("numeric")));
             EXPECT_EQ(str(ours, "color"), str(number, "color"));
         }},
        {"a boolean field gets no implicit boolean unit: values show as they are",
         [](const bj::value &c) { return str(c, "fn") == "display" && str(c, "type") == "boolean"; },
         [](const bj::value &c, const bj::value &ours) {
             const auto &v = c.at("value");
             // The text is checked only for real booleans, while the grey below is expected for
             // whatever value the field holds.
             if (v.is_bool()) {
                 EXPECT_EQ(str(ours, "text"), v.get_bool() ? "true" : "false");
             }
             EXPECT_EQ(str(ours, "color"), "#808080");
         }},
    };
    return list;
}

// Grafana leaves a reduction it cannot make undefined; the client's result is a number, NaN.
bj::value normaliseOracle(const bj::value &c, bj::value result)
{
    if (str(c, "fn") == "reduce" && result.is_object())
        for (auto &kv : result.as_object())
            if (kv.value().is_null())
                kv.value() = "NaN";
    // sameJson demands equal member counts, so a leftover threshold would make every such
    // comparison fail.
    if (str(c, "fn") == "scale" && result.is_object())
        result.as_object().erase("threshold"); // the step itself is not part of the client's answer
    return result;
}

TEST(GrafanaOracle, ClientRulesAnswerAsGrafanaDoes)
{
    // The answers were made in UTC; dates without a zone follow the device zone.
    qputenv("TZ", "UTC");
    // Changing the variable is not enough by itself: tzset makes the C library read TZ again
    // before any date is formatted.
    tzset();

    const auto cases = readLines("cases.jsonl");
    const auto answers = readLines("answers.jsonl");
    ASSERT_EQ(cases.size(), answers.size());
    // Two files that failed to load would both be empty and pass the size check above; this keeps
    // the loop from succeeding on nothing.
    ASSERT_GT(cases.size(), 1000u);

    std::map<const char *, int> differing;
    int compared = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto &c = cases[i];
        const auto &a = answers[i];
        // Cases and answers are paired by line position, so one shifted line would compare
        // unrelated results. The ids catch that at the first mismatch.
        ASSERT_EQ(str(c, "id"), str(a, "id"));
        SCOPED_TRACE(grafana_eval::stringify(c));
        ASSERT_TRUE(a.as_object().contains("result")) << grafana_eval::stringify(a);
        const bj::value ours = grafana_eval::answer(grafana_eval::revive(c));

        const Difference *diff = nullptr;
        for (const auto &d : differences())
            if (d.applies(c)) {
                diff = &d;
                break;
            }
        if (diff) {
            ++differing[diff->reason];
            // A case with a listed difference is held to the client's rule alone; Grafana's answer
            // for it is not looked at.
            diff->ownRule(c, ours);
            continue;
        }
        ++compared;
        const bj::value expected = normaliseOracle(c, a.at("result"));
        EXPECT_TRUE(sameJson(ours, expected)) << "oracle " << grafana_eval::stringify(expected) << "\nours   "
                                              << grafana_eval::stringify(ours);
    }
    // Every listed difference still has cases behind it, and most cases are compared outright.
    for (const auto &d : differences())
        EXPECT_GT(differing[d.reason], 0) << d.reason;
    // Guards against a difference whose condition grows too broad. With 1001 cases the integer
    // bound is 750, so at least 751 must be compared directly.
    EXPECT_GT(compared, int(cases.size() * 3 / 4));
}

TEST(GrafanaOracle, EvaluatorAnswersInTheOracleForm)
{
    // The output is compared as raw text, so member order and number form count too: 1500 must
    // come out as "1.50" with the suffix " K".
    EXPECT_EQ(grafana_eval::evaluateLine(R"({"id":"a","fn":"format","unit":"short","value":1500})"),
              R"({"id":"a","result":{"text":"1.50","suffix":" K","string":"1.50 K"}})");
    EXPECT_EQ(grafana_eval::evaluateLine(R"({"id":"b","fn":"reduce","type":"number","values":[],"reducers":["max","sum"]})"),
              R"({"id":"b","result":{"max":"NaN","sum":0}})");
    EXPECT_EQ(grafana_eval::evaluateLine(R"({"id":"c","fn":"nope"})"), R"({"id":"c","error":"unknown fn nope"})");
    // Only the start of the message is fixed; the parser's wording after it may vary.
    EXPECT_EQ(grafana_eval::evaluateLine("{broken").rfind(R"({"error":"bad JSON)", 0), 0u);
    EXPECT_EQ(grafana_eval::evaluateLine(R"({"id":"d","fn":"color","name":"red","mode":"light"})"),
              R"({"id":"d","result":"#E02F44"})");
}

} // namespace

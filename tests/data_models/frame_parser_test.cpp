/*
 * Checks how Grafana query answers become data frames, and how their columns store and compare
 * values. Two small helpers send the same text through the DOM parser and the streaming
 * FrameDocument, require the same frames or the same error message from both, and hand the result
 * on. The tests on top of them cover empty and ragged shapes, errors reported in an answer, wrong
 * types, a fixture frame with many field types, batch answers and exact reals. Those that need an
 * exception's type, or the document itself, call FrameDocument directly.
 */
#include "app/data/models/frame_parser.h"

#include "lib/json/reader.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vo;

namespace {

// Parses through both entry points, which must agree, and returns the frames.
std::vector<DataFrame> frames(std::string_view text)
{
    const auto viaDom = parseGrafanaFrames(json::parse(text));
    const auto viaStream = FrameDocument::parse(text).frames();
    // Frames holding NaN can pass this too, because columns count NaN as equal to NaN; with plain
    // double comparison the golden frame would differ from itself.
    EXPECT_EQ(viaDom, viaStream) << text;
    return viaStream;
}

// The failure message of both entry points, which must agree.
std::string failure(std::string_view text)
{
    // Stays as it is when nothing is thrown. Two parsers that both accept the text therefore agree
    // here, and the caller's comparison with the expected message is what fails.
    std::string dom = "no failure", stream = "no failure";
    try {
        parseGrafanaFrames(json::parse(text));
    } catch (const std::exception &e) {
        dom = e.what();
    }
    try {
        FrameDocument::parse(text).frames();
    } catch (const std::exception &e) {
        stream = e.what();
    }
    EXPECT_EQ(dom, stream) << text;
    return stream;
}

// Reads a file under the source tree, whose root the build must define as a string literal for the
// path to join up. A file that cannot be opened is reported and gives empty bytes, with which the
// golden test finds no frame and stops at its size check.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(VO_SOURCE_DIR "/tests/fixtures/grafana/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(FrameParser, EmptyShapesGiveNoFrames)
{
    // The texts stop at successive depths: no results, null or empty results, a result without
    // frames, then frames that are empty or null. None of them is an error.
    for (const char *text : {"{}", R"({"results":null})", R"({"results":{}})", R"({"results":{"A":{}}})",
                             R"({"results":{"A":{"frames":[]}}})", R"({"results":{"A":{"frames":null}}})"})
        EXPECT_TRUE(frames(text).empty()) << text;
}

TEST(FrameParser, ReadsSchemaAndValues)
{
    const auto out = frames(R"({"results":{"A":{"status":200,"frames":[
        {"schema":{"fields":[{"name":"time","type":"time"},{"name":"v","type":"number"}]},
         "data":{"values":[[1,2],[3.5,null]]}},
        {"schema":{"refId":"own","fields":[{"type":"enum"},{"name":"s","type":"string"},{"name":"x"}]},
         "data":{"values":[["a"],["b"]]}},
        {"schema":{"fields":[{"name":"a","type":"boolean"},{"name":"b","type":"other"}]},
         "data":{"values":[[true],[1],[2]]}},
        {"schema":{"fields":[{"name":"nodata","type":"number"}]}}]},
      "B":{"frames":[{"schema":{"fields":[{"name":"t","type":"time"}]},"data":{"values":[[5]]}}]}}})");
    ASSERT_EQ(out.size(), 5u);
    const DataFrame &first = out[0];
    EXPECT_EQ(first.refId, "A");
    EXPECT_FALSE(first.name);
    ASSERT_EQ(first.fields.size(), 2u);
    EXPECT_EQ(first.fields[0].type, FieldType::time);
    EXPECT_EQ(first.fields[0].values.int64s()[1], 2);
    EXPECT_EQ(first.fields[1].type, FieldType::number);
    EXPECT_EQ(first.fields[1].values.toDouble(0), 3.5);
    EXPECT_TRUE(first.fields[1].values.isNull(1));
    EXPECT_FALSE(first.fields[1].config);

    const DataFrame &second = out[1];
    // A refId in the schema wins over the key of the result; the first frame has none and takes A.
    EXPECT_EQ(second.refId, "own");
    // Neither a missing name nor an unknown type is an error: the name becomes empty, and both
    // "enum" and an absent type become other.
    EXPECT_EQ(second.fields[0].name, "");
    EXPECT_EQ(second.fields[0].type, FieldType::other);
    // Value arrays belong to fields by position, so the second array, ["b"], is that of field s.
    EXPECT_EQ(second.fields[1].values.stringAt(0), "b");
    EXPECT_EQ(second.fields[2].type, FieldType::other);
    EXPECT_TRUE(second.fields[2].values.empty()); // fewer value arrays than fields

    EXPECT_EQ(out[2].fields.size(), 2u); // extra value arrays are ignored
    EXPECT_EQ(out[2].fields[0].values.boolAt(0), true);
    EXPECT_TRUE(out[3].fields[0].values.empty()); // no "data"
    EXPECT_EQ(out[4].refId, "B");
}

TEST(FrameParser, ResultErrors)
{
    // Earlier frames are discarded with the failure.
    const auto text =
        R"({"results":{"A":{"frames":[{"schema":{"fields":[]}}]},"B":{"error":"db down","frames":[]}}})";
    // The helper compares messages only, so the exception's type and its path are checked here by
    // hand. An exception of another type is not caught and fails the test.
    try {
        FrameDocument::parse(text).frames();
        ADD_FAILURE() << "no failure";
    } catch (const QueryResultError &e) {
        EXPECT_EQ(e.message(), "db down");
        EXPECT_EQ(e.path(), "/api/ds/query");
    }
    // An error that is not a string is reported as its JSON text. Even false counts as an error,
    // unlike null and the empty string below.
    EXPECT_EQ(failure(R"({"results":{"A":{"error":{"code":5}}}})"), R"({"code":5})");
    EXPECT_EQ(failure(R"({"results":{"A":{"error":false}}})"), "false");
    // A null or empty error is no error.
    EXPECT_EQ(frames(R"({"results":{"A":{"error":null,"frames":[{"schema":{"fields":[]}}]}}})").size(), 1u);
    EXPECT_EQ(frames(R"({"results":{"A":{"error":"","frames":[{"schema":{"fields":[]}}]}}})").size(), 1u);
}

TEST(FrameParser, WrongTypesFailWithPath)
{
    // One malformed answer and its message, which names the way down to the wrong value, with
    // array positions in brackets, then the kind wanted and the kind found.
    struct Case {
        const char *json;
        const char *message;
    };
    const Case cases[] = {
        {R"({"results":[]})", "results: expected an object, got an array"},
        {R"({"results":{"A":3}})", "results.A: expected an object, got a number"},
        {R"({"results":{"A":{"frames":{}}}})", "results.A.frames: expected an array, got an object"},
        {R"({"results":{"A":{"frames":["x"]}}})", "results.A.frames[0]: expected an object, got a string"},
        {R"({"results":{"A":{"frames":[{"schema":[]}]}}})",
         "results.A.frames[0].schema: expected an object, got an array"},
        {R"({"results":{"A":{"frames":[{"data":1}]}}})",
         "results.A.frames[0].data: expected an object, got a number"},
        {R"({"results":{"A":{"frames":[{"schema":{"fields":["time"]}}]}}})",
         "results.A.frames[0].schema.fields[0]: expected an object, got a string"},
        {R"({"results":{"A":{"frames":[{"schema":{"fields":[{"name":1}]}}]}}})",
         "results.A.frames[0].schema.fields[0].name: expected a string, got a number"},
        {R"({"results":{"A":{"frames":[{"schema":{"fields":[{"type":true}]}}]}}})",
         "results.A.frames[0].schema.fields[0].type: expected a string, got a boolean"},
        {R"({"results":{"A":{"frames":[{"schema":{"refId":7,"fields":[]}}]}}})",
         "results.A.frames[0].schema.refId: expected a string, got a number"},
        {R"({"results":{"A":{"frames":[{"schema":{"fields":[{}]},"data":{"values":[5]}}]}}})",
         "results.A.frames[0].data.values[0]: expected an array, got a number"},
        {R"({"results":{"A":{"frames":[{"schema":{"fields":[{}]},"data":{"values":{}}}]}}})",
         "results.A.frames[0].data.values: expected an array, got an object"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failure(c.json), c.message) << c.json;
    EXPECT_THROW(FrameDocument::parse(R"({"results":{"A":{"frames":[{"data":{"values":[[1,2)"),
                 json::JsonError);
    // One answer followed by anything but white space is not an answer.
    EXPECT_THROW(FrameDocument::parse(R"({"results":{}},"more":1})"), json::JsonError);
    EXPECT_THROW(FrameDocument::parse(R"({"results":{}} {})"), json::JsonError);
    EXPECT_NO_THROW(FrameDocument::parse("{\"results\":{}}\r\n "));
}

TEST(FrameParser, GoldenAllTypesFrame)
{
    const QByteArray golden = fixture("all_types.golden.json");
    // The fixture is one bare frame, so it is wrapped as the only frame of result A. The view
    // passed on below does not own its bytes, so this array must stay alive through the call.
    const QByteArray answer = "{\"results\":{\"A\":{\"frames\":[" + golden + "]}}}";
    const auto out = frames(std::string_view(answer.constData(), answer.size()));
    ASSERT_EQ(out.size(), 1u);
    const auto &f = out[0].fields;
    ASSERT_EQ(f.size(), 33u);
    EXPECT_EQ(out[0].refId, "A");

    EXPECT_EQ(f[0].type, FieldType::string);
    EXPECT_EQ(f[0].values.storage(), Column::Storage::String);
    EXPECT_EQ(f[0].values.stringAt(1), "JS Min (for >= 64)");
    EXPECT_EQ(f[1].values.stringAt(1), QString::fromUtf8("\xe2\x9d\xa4\xef\xb8\x8f")); // ❤️
    EXPECT_EQ(f[1].values.stringAt(3), QString::fromUtf8("\xf0\x9f\xa6\xa5"));         // 🦥
    EXPECT_TRUE(f[1].values.isNull(2));

    EXPECT_EQ(f[3].name, "nullable_int8_values");
    EXPECT_EQ(f[3].values.storage(), Column::Storage::Int64);
    EXPECT_EQ(f[3].values.toInt64(0), -128);
    EXPECT_TRUE(f[3].values.isNull(2));

    // 64-bit extremes are held exactly.
    EXPECT_EQ(f[8].values.storage(), Column::Storage::Int64);
    EXPECT_EQ(f[8].values.toInt64(0), std::numeric_limits<qint64>::min());
    // A double could not hold this value: just below 2^63 doubles lie 1024 apart, so
    // 9223372036854775807 would become 9223372036854775808.
    EXPECT_EQ(f[8].values.toInt64(4), std::numeric_limits<qint64>::max());
    EXPECT_EQ(f[16].name, "uint64_values");
    // The largest unsigned value, 18446744073709551615, is beyond qint64, so it is compared as
    // JSON; 9007199254740991 in the same column fits and can be read as an integer.
    EXPECT_EQ(f[16].values.jsonAt(4), boost::json::value(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(f[16].values.toInt64(3), 9007199254740991);
    EXPECT_TRUE(f[17].values.isNull(2));

    EXPECT_EQ(f[18].values.storage(), Column::Storage::Float64);
    EXPECT_DOUBLE_EQ(f[18].values.toDouble(3), 3.4028235e38);
    EXPECT_EQ(f[22].values.toDouble(0), 5e-324);
    EXPECT_EQ(f[22].values.toDouble(4), 1.7976931348623157e308);

    // NaN and ±Inf restored from "entities"; other nulls stay null.
    const auto expectValues = [](const Column &c, std::vector<std::optional<double>> expected,
                                 const char *name) {
        ASSERT_EQ(c.size(), expected.size()) << name;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // No expected value means a null cell. The others go through cellEquals, since NaN is
            // not equal to itself under ==.
            if (!expected[i])
                EXPECT_TRUE(c.isNull(i)) << name << "[" << i << "]";
            else
                EXPECT_TRUE(cellEquals(c.at(i), *expected[i])) << name << "[" << i << "]";
        }
    };
    expectValues(f[20].values, {kNaN, kInf, 1, -kInf, 0}, "float32_values_nans");
    expectValues(f[21].values, {kInf, kNaN, std::nullopt, -kInf, 0}, "nullable_float32_values_nans");
    expectValues(f[23].values, {-kInf, kNaN, 0, kNaN, kInf}, "float64_nans");
    expectValues(f[25].values, {-kInf, 0, std::nullopt, kNaN, kInf}, "nullable_float64_values_nans");
    // A restored NaN is a number and not a null, although both arrive as null in the values array.
    EXPECT_FALSE(f[23].values.isNull(1));
    EXPECT_TRUE(f[23].values.isNumber(1));

    EXPECT_EQ(f[26].type, FieldType::boolean);
    EXPECT_EQ(f[26].values.boolAt(1), false);
    EXPECT_TRUE(f[27].values.isNull(2));
    EXPECT_EQ(f[28].type, FieldType::time);
    EXPECT_EQ(f[28].values.int64s()[1], 1568039445000);
    EXPECT_EQ(f[29].name, "timestamps");
    EXPECT_TRUE(f[30].values.isNull(2));
    EXPECT_EQ(f[31].type, FieldType::other); // "duration"
    EXPECT_EQ(f[31].values.toInt64(4), std::numeric_limits<qint64>::max());
}

TEST(FrameParser, DocumentKeepsTheRestOfABatchAnswer)
{
    const auto doc = FrameDocument::parse(R"({"results":[
        {"status":200,"cacheKey":"k1","response":{"results":{"A":{"frames":[{"schema":{"fields":[{"name":"v"}]},
            "data":{"values":[[1,{"x":[1]},"s"]]}}]}}}},
        null,
        {"status":504,"error":"upstream_timeout","retryAfterSeconds":12}]})");
    const json::Reader results = doc.reader()["results"];
    EXPECT_EQ(results.at(0)["cacheKey"].string(), "k1");
    EXPECT_TRUE(results.at(1).isNull());
    EXPECT_EQ(results.at(2)["error"].string(), "upstream_timeout");
    // Here the outer results is an array, which frames() without an argument would reject, so the
    // caller picks one element's response, itself an answer with a results object.
    const auto out = doc.frames(results.at(0)["response"]);
    ASSERT_EQ(out.size(), 1u);
    const Column &v = out[0].fields[0].values;
    EXPECT_EQ(v.storage(), Column::Storage::Json); // mixed kinds are kept exactly
    EXPECT_EQ(v.jsonAt(1), json::parse(std::string_view(R"({"x":[1]})")));
    EXPECT_EQ(v.stringAt(2), "s");
}

TEST(Column, StorageFollowsTheValues)
{
    const auto col = [](const char *values) {
        return Column::fromJson(json::parse(std::string_view(values)).as_array());
    };
    EXPECT_EQ(col("[1,2,null]").storage(), Column::Storage::Int64);
    // One real among integers makes the column Float64, in whichever order they come, and a
    // leading null does not decide the storage.
    EXPECT_EQ(col("[null,1,2.5]").storage(), Column::Storage::Float64);
    EXPECT_EQ(col("[2.5,1]").storage(), Column::Storage::Float64);
    EXPECT_EQ(col("[null,null]").size(), 2u);
    EXPECT_TRUE(col("[null,null]").isNull(1));
    // An integer a double cannot hold keeps the column exact.
    const Column big = col("[1.5,9007199254740993]");
    // The integer is 2^53 + 1, which as a double would round to 9007199254740992.
    EXPECT_EQ(big.storage(), Column::Storage::Json);
    EXPECT_EQ(big.toInt64(1), 9007199254740993);
    const Column mixed = col(R"([1,"a",true,null,2.5])");
    EXPECT_EQ(mixed.storage(), Column::Storage::Json);
    EXPECT_TRUE(mixed.isNull(3));
    EXPECT_TRUE(std::isnan(mixed.toDouble(1)));

    // Equal values compare equal whatever the storage; NaN equals NaN.
    EXPECT_EQ(col("[1,2]"), Column::fromDoubles({1.0, 2.0}));
    // An Int64 and a Float64 column that compare equal must hash alike too, or a hash container
    // would treat them as different keys.
    EXPECT_EQ(col("[1,2]").hash(), Column::fromDoubles({1.0, 2.0}).hash());
    EXPECT_EQ(Column::fromDoubles({kNaN}), Column::fromDoubles({kNaN}));
    // Equality does not convert: null is not zero, and the string "1" is not the number 1.
    EXPECT_NE(col("[1,null]"), col("[1,0]"));
    EXPECT_NE(col("[\"1\"]"), col("[1]"));
}

TEST(FrameParser, RealsAreReadExactly)
{
    // Boost.JSON alone reads these one unit in the last place off.
    const auto out =
        FrameDocument::parse(R"({"results":{"A":{"frames":[{"schema":{"fields":[{"type":"number"}]},
        "data":{"values":[[9007199254740991.0,3.9233e-98,4.12e261,-977248.30453404249]]}}]}}})")
            .frames();
    const Column &c = out.at(0).fields.at(0).values;
    // Exact comparison is needed: EXPECT_DOUBLE_EQ accepts values up to four units in the last
    // place apart and would hide an error of one.
    EXPECT_EQ(c.toDouble(0), 9007199254740991.0);
    EXPECT_EQ(c.toDouble(1), 3.9233e-98);
    EXPECT_EQ(c.toDouble(2), 4.12e261);
    EXPECT_EQ(c.toDouble(3), -977248.30453404249);
}

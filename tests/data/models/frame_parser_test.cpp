/*
 * Checks that Grafana query answers give the same data frames whether they are parsed into a whole
 * JSON tree first or read through FrameDocument, which can take plain columns ahead of the general
 * parser. The helpers frames and failure run both ways and compare the outcomes, so a test that
 * uses them covers both at once. expectStreamMatchesDom is stricter and compares storage, null
 * masks and the bits of reals. Further tests cover how a column picks its storage, number
 * precision, broken text, nesting depth, and the allowance that bounds how much one reading may
 * take.
 */
#include "app/data/models/frame_parser.h"

#include "lib/json/reader.h"
#include "tests/support/json_text.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

using namespace vo;

namespace {

// Parses through both entry points, which must agree, and returns the frames.
std::vector<DataFrame> frames(std::string_view text)
{
    const auto viaDom = parseGrafanaFrames(json::parse(text));
    const auto viaStream = FrameDocument::parse(text).frames();
    // EXPECT rather than ASSERT, since this helper returns a value and the macro that leaves early
    // works only in void functions. A disagreement is recorded as a failure and the stream's
    // frames are still returned for the caller's own checks.
    EXPECT_EQ(viaDom, viaStream) << text;
    return viaStream;
}

// The failure message of both entry points, which must agree.
std::string failure(std::string_view text)
{
    // Both start at the same marker, so two successes agree and one success against one failure
    // does not. std::exception is caught, not just JsonError, because an error reported inside a
    // result arrives as a QueryResultError.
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

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(VO_SOURCE_DIR "/tests/fixtures/grafana/") + QLatin1String(name));
    // A file that cannot be opened is recorded as a failure here, and the caller then goes on with
    // empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(FrameParser, EmptyShapesGiveNoFrames)
{
    // A missing, null or empty level ends the walk quietly at each depth tried: the results, a
    // single result, and its frames.
    for (const char *text : {"{}", R"({"results":null})", R"({"results":{}})", R"({"results":{"A":{}}})",
                             R"({"results":{"A":{"frames":[]}}})", R"({"results":{"A":{"frames":null}}})"})
        EXPECT_TRUE(frames(text).empty()) << text;
}

TEST(FrameParser, ReadsSchemaAndValues)
{
    // Frames come out in document order, the four of A and then the one of B, which makes the five
    // asserted below. Several of them leave a gap between schema and data: fewer value arrays than
    // fields, more of them, or no data at all.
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
    // This frame's schema has no refId, so the key of its result is used. The second frame brings
    // its own, and that one wins over the key.
    EXPECT_EQ(first.refId, "A");
    EXPECT_FALSE(first.name);
    ASSERT_EQ(first.fields.size(), 2u);
    EXPECT_EQ(first.fields[0].type, FieldType::time);
    EXPECT_EQ(first.fields[0].values.int64s()[1], 2);
    EXPECT_EQ(first.fields[1].type, FieldType::number);
    EXPECT_EQ(first.fields[1].values.toDouble(0), 3.5);
    EXPECT_TRUE(first.fields[1].values.isNull(1));
    // A field without a config stays without one; no default configuration is made up for it.
    EXPECT_FALSE(first.fields[1].config);

    const DataFrame &second = out[1];
    EXPECT_EQ(second.refId, "own");
    EXPECT_EQ(second.fields[0].name, "");
    // An unlisted type name such as "enum" falls back to other, and so does a missing type, as the
    // third field of this frame shows.
    EXPECT_EQ(second.fields[0].type, FieldType::other);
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
    // The exception is caught by hand because its message and path are examined. ADD_FAILURE
    // reports the case where nothing is thrown, which would otherwise pass unnoticed.
    try {
        FrameDocument::parse(text).frames();
        ADD_FAILURE() << "no failure";
    } catch (const QueryResultError &e) {
        EXPECT_EQ(e.message(), "db down");
        EXPECT_EQ(e.path(), "/api/ds/query");
    }
    // An error that is not a string is reported as its JSON text, so an object gives its
    // serialized form. Even false counts as an error, unlike the null and the empty string below.
    EXPECT_EQ(failure(R"({"results":{"A":{"error":{"code":5}}}})"), R"({"code":5})");
    EXPECT_EQ(failure(R"({"results":{"A":{"error":false}}})"), "false");
    // A null or empty error is no error.
    EXPECT_EQ(frames(R"({"results":{"A":{"error":null,"frames":[{"schema":{"fields":[]}}]}}})").size(), 1u);
    EXPECT_EQ(frames(R"({"results":{"A":{"error":"","frames":[{"schema":{"fields":[]}}]}}})").size(), 1u);
}

TEST(FrameParser, WrongTypesFailWithPath)
{
    struct Case {
        const char *json;
        const char *message;
    };
    // The rows go down the answer from results to the value arrays, each with one wrong type, and
    // the expected path must point at that very element. Both entry points have to word the
    // failure alike, because failure compares them.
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
    // The text stops in the middle of a column. The throw has to come from parse itself, so that
    // no document ever exists for half an answer.
    EXPECT_THROW(FrameDocument::parse(R"({"results":{"A":{"frames":[{"data":{"values":[[1,2)"),
                 json::JsonError);
    // One answer followed by anything but white space is not an answer.
    EXPECT_THROW(FrameDocument::parse(R"({"results":{}},"more":1})"), json::JsonError);
    EXPECT_THROW(FrameDocument::parse(R"({"results":{}} {})"), json::JsonError);
    // Line ends and spaces after the closing brace are still part of a valid answer.
    EXPECT_NO_THROW(FrameDocument::parse("{\"results\":{}}\r\n "));
}

TEST(FrameParser, GoldenAllTypesFrame)
{
    const QByteArray golden = fixture("all_types.golden.json");
    // The golden file holds a bare frame, so it is wrapped as the only frame of result A. The
    // refId expected below comes from that key.
    const QByteArray answer = "{\"results\":{\"A\":{\"frames\":[" + golden + "]}}}";
    const auto out = frames(std::string_view(answer.constData(), answer.size()));
    ASSERT_EQ(out.size(), 1u);
    const auto &f = out[0].fields;
    // Fields are addressed by position from here on, so the count is asserted before any index is
    // used.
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
    EXPECT_EQ(f[8].values.toInt64(4), std::numeric_limits<qint64>::max());
    EXPECT_EQ(f[16].name, "uint64_values");
    // 18446744073709551615 is beyond the range of qint64, so this cell is compared as a JSON value
    // and not through toInt64.
    EXPECT_EQ(f[16].values.jsonAt(4), boost::json::value(std::numeric_limits<std::uint64_t>::max()));
    // 9007199254740991 is 2^53 - 1, which still fits a qint64 and so can be asked for as one, even
    // though the column also holds a larger value.
    EXPECT_EQ(f[16].values.toInt64(3), 9007199254740991);
    EXPECT_TRUE(f[17].values.isNull(2));

    EXPECT_EQ(f[18].values.storage(), Column::Storage::Float64);
    EXPECT_DOUBLE_EQ(f[18].values.toDouble(3), 3.4028235e38);
    // 5e-324 is the smallest positive double, a subnormal. Reading that drops subnormals would
    // give 0 here.
    EXPECT_EQ(f[22].values.toDouble(0), 5e-324);
    EXPECT_EQ(f[22].values.toDouble(4), 1.7976931348623157e308);

    // NaN and ±Inf restored from "entities"; other nulls stay null.
    const auto expectValues = [](const Column &c, std::vector<std::optional<double>> expected,
                                 const char *name) {
        // ASSERT leaves only this lambda. That is enough to keep the loop from indexing past a
        // short column, and the test goes on with the next field.
        ASSERT_EQ(c.size(), expected.size()) << name;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // std::nullopt in the list stands for a cell that must be null. Other cells are
            // compared with cellEquals, because NaN is never equal to itself under ==.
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
    // A restored NaN is a number in its own right; it must not be taken for a null, which JSON
    // text alone could not tell apart.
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
    // Nanosecond-sized integers in a field of type other keep their full 64 bits too; a double
    // would round this maximum up to 2^63.
    EXPECT_EQ(f[31].values.toInt64(4), std::numeric_limits<qint64>::max());
}

TEST(FrameParser, DocumentKeepsTheRestOfABatchAnswer)
{
    // In a batch answer, results is an array and not an object keyed by query. Its entries here
    // are a normal answer nested under response, a null, and an error with no frames.
    const auto doc = FrameDocument::parse(R"({"results":[
        {"status":200,"cacheKey":"k1","response":{"results":{"A":{"frames":[{"schema":{"fields":[{"name":"v"}]},
            "data":{"values":[[1,{"x":[1]},"s"]]}}]}}}},
        null,
        {"status":504,"error":"upstream_timeout","retryAfterSeconds":12}]})");
    const json::Reader results = doc.reader()["results"];
    EXPECT_EQ(results.at(0)["cacheKey"].string(), "k1");
    EXPECT_TRUE(results.at(1).isNull());
    EXPECT_EQ(results.at(2)["error"].string(), "upstream_timeout");
    // Given a reader, frames starts from that nested answer and not from the top of the document.
    // Columns already taken out while parsing must still be found from there.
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
    // Nulls have no say in the choice of storage: two integers and a null stay Int64. A single
    // real among integers, before or after them, makes the column Float64.
    EXPECT_EQ(col("[1,2,null]").storage(), Column::Storage::Int64);
    EXPECT_EQ(col("[null,1,2.5]").storage(), Column::Storage::Float64);
    EXPECT_EQ(col("[2.5,1]").storage(), Column::Storage::Float64);
    EXPECT_EQ(col("[null,null]").size(), 2u);
    EXPECT_TRUE(col("[null,null]").isNull(1));
    // An integer a double cannot hold keeps the column exact.
    const Column big = col("[1.5,9007199254740993]");
    // 9007199254740993 is 2^53 + 1. The doubles next to it are 9007199254740992 and
    // 9007199254740994, so Float64 storage would change the value, and the column falls back to
    // Json.
    EXPECT_EQ(big.storage(), Column::Storage::Json);
    EXPECT_EQ(big.toInt64(1), 9007199254740993);
    const Column mixed = col(R"([1,"a",true,null,2.5])");
    EXPECT_EQ(mixed.storage(), Column::Storage::Json);
    EXPECT_TRUE(mixed.isNull(3));
    // A text cell has no numeric value, and asking for one gives NaN instead of throwing.
    EXPECT_TRUE(std::isnan(mixed.toDouble(1)));

    // Equal values compare equal whatever the storage; NaN equals NaN.
    EXPECT_EQ(col("[1,2]"), Column::fromDoubles({1.0, 2.0}));
    // Columns that compare equal must also hash alike, so the hash of the Int64 column has to
    // match that of the Float64 one.
    EXPECT_EQ(col("[1,2]").hash(), Column::fromDoubles({1.0, 2.0}).hash());
    EXPECT_EQ(Column::fromDoubles({kNaN}), Column::fromDoubles({kNaN}));
    // A null is not a zero, and the text "1" in the next check is not the number 1.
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
    // The comparison has to be exact. EXPECT_DOUBLE_EQ accepts a distance of up to four units in
    // the last place and would hide an error of one unit.
    EXPECT_EQ(c.toDouble(0), 9007199254740991.0);
    EXPECT_EQ(c.toDouble(1), 3.9233e-98);
    EXPECT_EQ(c.toDouble(2), 4.12e261);
    EXPECT_EQ(c.toDouble(3), -977248.30453404249);
}

namespace {

// Stricter than ==, which calls 0.0 and -0.0 equal; their sign bits differ, so they differ here. A
// NaN matches another NaN with the same bits, which == would deny.
bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Frames equal down to the bits of every real, storage and null mask included.
void expectIdentical(const std::vector<DataFrame> &expected, const std::vector<DataFrame> &actual,
                     const std::string &what)
{
    // Counts and storage are asserted, because the loops below index both sides together. Names,
    // types and null flags are only expected, so one run can report several differences. ASSERT
    // leaves this helper but not the test that called it.
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (std::size_t f = 0; f < expected.size(); ++f) {
        EXPECT_EQ(expected[f].refId, actual[f].refId) << what;
        ASSERT_EQ(expected[f].fields.size(), actual[f].fields.size()) << what;
        for (std::size_t i = 0; i < expected[f].fields.size(); ++i) {
            const Field &e = expected[f].fields[i];
            const Field &a = actual[f].fields[i];
            // The field name is part of the message, which oneNumberFrame uses to show the number
            // that went wrong.
            const std::string where = what + " frame " + std::to_string(f) + " field " + e.name.toStdString();
            EXPECT_EQ(e.name, a.name) << where;
            EXPECT_EQ(e.type, a.type) << where;
            ASSERT_EQ(e.values.storage(), a.values.storage()) << where;
            ASSERT_EQ(e.values.size(), a.values.size()) << where;
            EXPECT_EQ(e.values.hasNulls(), a.values.hasNulls()) << where;
            for (std::size_t k = 0; k < e.values.size(); ++k) {
                EXPECT_EQ(e.values.isNull(k), a.values.isNull(k)) << where << "[" << k << "]";
                const boost::json::value ev = e.values.jsonAt(k);
                const boost::json::value av = a.values.jsonAt(k);
                // Pairs of doubles are compared by bits. Everything else goes by JSON equality,
                // including a pair in which only one side is a double, so an integer read as a
                // real does not slip through the bit test.
                if (ev.is_double() && av.is_double())
                    EXPECT_TRUE(sameBits(ev.get_double(), av.get_double()))
                        << where << "[" << k << "]: " << ev.get_double() << " vs " << av.get_double();
                else
                    EXPECT_EQ(ev, av) << where << "[" << k << "]";
            }
        }
    }
}

// The streaming document against the plain parse and frame walk, which reads
// every real through the exact reader.
void expectStreamMatchesDom(std::string_view text, const std::string &what)
{
    expectIdentical(parseGrafanaFrames(json::parse(text)), FrameDocument::parse(text).frames(), what);
}

// The argument is the inside of a JSON array: a single frame, or several that the caller has
// already joined with commas.
std::string answerOf(const std::string &frames)
{
    return R"({"results":{"A":{"frames":[)" + frames + "]}}}";
}

// The number's text is used twice: unquoted as the only cell, and quoted as the field name so that
// a mismatch names the literal it concerns.
std::string oneNumberFrame(const std::string &number)
{
    return R"({"schema":{"fields":[{"name":")" + number + R"(","type":"number"}]},"data":{"values":[[)" +
           number + "]]}}";
}

} // namespace

TEST(FrameParser, StreamReadsPeerFramesBitForBit)
{
    // The project's copy and the shared peer material, where present.
    const QString dirs[] = {QStringLiteral(VO_SOURCE_DIR "/tests/fixtures/grafana"),
                            QStringLiteral(VO_SOURCE_DIR "/../shared/testdata/grafana-frames")};
    // Counts the files compared. A directory that does not exist just gives an empty list, so
    // without the check at the end the test would pass having read nothing.
    int read = 0;
    for (const QString &dirName : dirs) {
        const QDir dir(dirName);
        for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray golden = file.readAll();
            const std::string what = dir.filePath(name).toStdString();
            ++read;

            // The frame as it is: its odd columns (64-bit extremes, non-ASCII
            // text) make the whole values array go the general way.
            const std::string whole = answerOf(golden.toStdString());
            expectStreamMatchesDom(whole, what);

            // Each field alone in a frame, so that the plain columns are read
            // ahead of the parser and the odd ones are not.
            const boost::json::value frame = json::parse(std::string_view(golden.constData(), golden.size()));
            const auto &fields = frame.at("schema").at("fields").as_array();
            const auto &values = frame.at("data").at("values").as_array();
            // Null when the frame has no "entities". The member lists, per field, which nulls
            // stand for NaN or an infinity, so it has to travel with the values.
            const boost::json::value *entities = frame.at("data").as_object().if_contains("entities");
            std::string split;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                boost::json::object data{{"values", boost::json::array{values.at(i)}}};
                // Entry i belongs to column i, so the one-field frame gets just that entry.
                // Without it the NaN and infinite cells would come back as plain nulls.
                if (entities && entities->is_array())
                    data["entities"] = boost::json::array{entities->as_array().at(i)};
                const boost::json::object one{{"schema", {{"fields", boost::json::array{fields[i]}}}},
                                              {"data", data}};
                // Commas go between frames and not after the last one, as answerOf puts the text
                // straight into an array.
                if (i)
                    split += ',';
                split += boost::json::serialize(one);
            }
            expectStreamMatchesDom(answerOf(split), what + " (a frame per field)");
        }
    }
    EXPECT_GE(read, 1);
}

// The fixed list holds edges of the number types. 9223372036854775807 and the next integer lie on
// either side of the qint64 limit, 1.7976931348623157e308 and 1.7976931348623159e308 on either
// side of the largest double, and 2e-324 is less than half the smallest subnormal, so it rounds to
// zero. The random numbers added after it sweep the space in between.
TEST(FrameParser, StreamReadsNumbersBitForBit)
{
    // Each number is a frame of its own, so that one left to the general
    // parser does not take the others with it.
    std::vector<std::string> numbers = {"0",
                                        "-0",
                                        "0.0",
                                        "-0.0",
                                        "1",
                                        "-1",
                                        "1.5",
                                        "1E+2",
                                        "1e-2",
                                        "2.5E0",
                                        "0e0",
                                        "-0e-0",
                                        "9007199254740991.0",
                                        "9007199254740993",
                                        "3.9233e-98",
                                        "4.12e261",
                                        "-977248.30453404249",
                                        "0.1",
                                        "0.30000000000000004",
                                        "123456789012345",
                                        "1234567890123456",
                                        "0.000000000000001234",
                                        "9223372036854775807",
                                        "9223372036854775808",
                                        "-9223372036854775808",
                                        "-9223372036854775809",
                                        "18446744073709551615",
                                        "18446744073709551616",
                                        "123456789012345678901234567890",
                                        "1.7976931348623157e308",
                                        "1.7976931348623159e308",
                                        "1e308",
                                        "1e309",
                                        "1e999",
                                        "-1e400",
                                        "2.2250738585072014e-308",
                                        "2.2250738585072011e-308",
                                        "4.9e-324",
                                        "5e-324",
                                        "2e-324",
                                        "1e-400",
                                        "0e9999",
                                        "0e99999",
                                        "1e00000000002",
                                        "1.00000000000000011102230246251565404236316680908203125",
                                        "7.2057594037927933e16",
                                        "1000000000000000000000",
                                        "0.1e1",
                                        "1e22",
                                        "1e23",
                                        "8.41e21",
                                        "5.0e-20",
                                        "1797693134862315708145274237317043567981e269"};
    // Marks where the random numbers begin, so that the single column built at the end can leave
    // out the fixed edge cases.
    const std::size_t sweepFrom = numbers.size();
    // The seed is fixed so that a failing number turns up again on the next run.
    std::mt19937_64 rng(20251216);
    // Up to 22 digits goes past the 17 that identify a double, and exponents from -340 to 320
    // reach beyond its range at both ends, so underflow and overflow are met as well.
    std::uniform_int_distribution<int> digitCount(1, 22), exponent(-340, 320), coin(0, 3);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int n = 0; n < 4000; ++n) {
        std::string mantissa;
        const int count = digitCount(rng);
        // The first digit is drawn from 1 to 9, since JSON allows no leading zero: a draw of 9
        // gives 1 + 9 % 9 = 1, and a draw of 8 gives 9.
        for (int i = 0; i < count; ++i)
            mantissa += static_cast<char>('0' + (i == 0 ? 1 + digit(rng) % 9 : digit(rng)));
        std::string text = coin(rng) == 0 ? "-" : "";
        // The point may fall at either end of the digits. With mantissa 1234, position 0 gives
        // 0.1234, position 2 gives 12.34, and position 4 gives the integer 1234 with no point,
        // since JSON requires a digit after one.
        const int point = std::uniform_int_distribution<int>(0, count)(rng);
        text += point == 0 ? "0." + mantissa : mantissa.substr(0, point);
        if (point > 0 && point < count)
            text += "." + mantissa.substr(point);
        // Three numbers in four get an exponent, so whole numbers without one still occur among
        // them.
        if (coin(rng) != 0)
            text += "e" + std::to_string(exponent(rng));
        numbers.push_back(text);
    }
    std::string frames;
    for (const auto &n : numbers) {
        if (!frames.empty())
            frames += ',';
        frames += oneNumberFrame(n);
    }
    expectStreamMatchesDom(answerOf(frames), "numbers");

    // And the swept reals in one column, as a large answer has them (leaving
    // out those beyond the normal range, which send a column the general way).
    std::string column;
    for (std::size_t i = sweepFrom; i < numbers.size(); ++i) {
        const std::string &n = numbers[i];
        // strtod serves only to sort the numbers here, not as the expected value. isnormal turns
        // away zeros, subnormals and infinities, and the search for a point or an exponent drops
        // the integers, so every cell of the column is a real.
        const double d = std::strtod(n.c_str(), nullptr);
        if (n.find_first_of(".eE") != std::string::npos && std::isnormal(d))
            column += (column.empty() ? "" : ",") + n;
    }
    // The mismatch of a single cell is still found, since expectIdentical reports the row within
    // the column.
    expectStreamMatchesDom(
        answerOf(R"({"schema":{"fields":[{"name":"v","type":"number"}]},"data":{"values":[[)" + column +
                 "]]}}"),
        "one column of reals");
}

TEST(FrameParser, StreamGivesUpOnWhatItDoesNotRead)
{
    // Columns the fast reading leaves to the parser, mid-way through, after
    // a plain column: the outcome is the parser's own.
    const char *columns[] = {
        R"(["a\u00e9b","c"])",
        "[\"\xc3\xa9t\xc3\xa9\",null]",
        R"(["tab\there"])",
        R"([[1,2],{"k":1}])",
        R"([true,false,null,1])",
        R"([1,"a",true])",
        R"([1.5,9007199254740993])",
        R"([9007199254740993,1.5])",
        R"([null,null,1,2.5])",
        R"([null,"a",null])",
        R"([ 1 , 2.5 , null ])",
        "[\n1,\r\n2\t]",
        R"([])",
        R"([null])",
        R"(["plain","text",null])",
    };
    // Each column follows a plain [1,2], so the fast reading has already taken something when it
    // has to hand over. What it took must be neither lost nor read twice.
    for (const char *c : columns) {
        const std::string text = answerOf(
            std::string(
                R"({"schema":{"fields":[{"name":"t","type":"time"},{"name":"v"}]},"data":{"values":[[1,2],)") +
            c + "]}}");
        expectStreamMatchesDom(text, c);
        // Agreement alone is not enough for these columns, which are valid JSON and must be read
        // without any failure.
        EXPECT_EQ(failure(text), "no failure") << c;
    }
    // Each entry breaks the text in one place: a stray comma, a number cut short, a misspelt word,
    // an open string, a bad UTF-8 byte or a raw control character. "[1,2" borrows the bracket
    // meant for the values array, which is then left open. 0e99999999999 follows the JSON grammar,
    // yet its exponent is refused.
    const char *broken[] = {
        "[1,2,]", "[1 2]",       "[01]",    "[1.]",     "[-]",        "[.5]",
        "[1e]",   "[nul]",       "[truex]", "[\"open]", "[\"\xff\"]", "[0e99999999999]",
        "[1,2",   "[\"a\x01\"]",
    };
    for (const char *c : broken) {
        const std::string text = answerOf(
            std::string(R"({"schema":{"fields":[{"name":"v"}]},"data":{"values":[[1],)") + c + "]}}");
        const std::string message = failure(text);
        // rfind with position 0 only tests whether the message starts with this text. The reason
        // in parentheses is not spelled out here, but failure has already checked that both entry
        // points give the same one.
        EXPECT_EQ(message.rfind("$: not valid JSON (", 0), 0u) << c << ": " << message;
    }
}

TEST(FrameParser, OnlyAFramesValuesAreReadAhead)
{
    // "values" appears here as a string, in a member beside the results, as a field name, directly
    // in a frame, and inside an escaped string. Only the array under the frame's data is a column.
    const auto doc =
        FrameDocument::parse(R"({"note":"values","meta":{"values":[[1,2]]},"results":{"A":{"frames":[
        {"schema":{"fields":[{"name":"values","type":"number"}]},"values":[[9]],
         "data":{"values":[[1.25]],"x":"\"values\""}}]}}})");
    EXPECT_EQ(doc.reader()["note"].string(), "values");
    // A look-alike array outside the frames must still be in the document as ordinary JSON, and
    // not have been taken out as a column.
    EXPECT_EQ(json::serialize(*doc.reader()["meta"]["values"].raw()), "[[1,2]]");
    const auto out = doc.frames();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].fields[0].name, "values");
    // 1.25 comes from data.values. A 9 here would mean that the array placed directly in the frame
    // had been used.
    EXPECT_EQ(out[0].fields[0].values.toDouble(0), 1.25);
}

TEST(FrameParser, DepthLimitHoldsForColumnsReadAhead)
{
    // Six levels from the document to a column; the limit is 64.
    const auto nested = [](int wraps) {
        // The six levels are the object, the frames array, the frame, its data, the values array
        // and the column. The brackets wrapped around them add one level each.
        return std::string(static_cast<std::size_t>(wraps), '[') +
               R"({"frames":[{"data":{"values":[[1]]}}]})" +
               std::string(static_cast<std::size_t>(wraps), ']');
    };
    // 58 + 6 = 64 just meets the limit, and 59 + 6 = 65 goes over it. A column taken by the fast
    // reading has to count as a level, or the second text would be let through.
    EXPECT_NO_THROW(FrameDocument::parse(nested(58)));
    EXPECT_THROW(FrameDocument::parse(nested(59)), json::JsonError);
}

using vo::test::zerosArrayText;

// A batch answer is read for its "results" only: a member beside it is read
// past and never built, however large and whatever it holds (frames and
// "values" keys included), and the results read as they would alone.
TEST(FrameParser, MembersBesideTheResultsAreReadPast)
{
    // This and the two texts below are bare members without outer braces, so that they can be
    // joined in different orders into one object.
    const std::string results =
        R"("results":[{"status":200,"response":{"results":{"A":{"frames":[{"schema":{"fields":[{"name":"v"}]},"data":{"values":[[1,2.5,null]]}}]}}}}])";
    const std::string pad = R"("pad":)" + zerosArrayText(200000);
    const std::string lookAlike =
        R"("shadow":{"frames":[{"data":{"values":[[7,8]]}}],"k":["values",{"values":1}],"n":-1.5e3,"t":true})";
    constexpr std::size_t kAllowance = 256 * 1024; // far less than the pad makes, far more than the results
    const std::string plain = "{" + results + "}";
    // Serves as the reference: the same results with nothing beside them, read under the same
    // choice of members and the same allowance.
    const FrameDocument alone = FrameDocument::parse(plain, {"results"}, kAllowance);
    // The pad is tried before the results, after them, and between look-alikes. Skipping must work
    // both on the way to the chosen member and after it has been read.
    for (const std::string &text : {"{" + pad + "," + results + "}", "{" + results + "," + pad + "}",
                                    "{" + lookAlike + "," + pad + "," + results + "," + lookAlike + "}"}) {
        // The texts hold a pad of 200000 zeros, so only the first 60 characters go into the trace.
        SCOPED_TRACE(text.substr(0, 60));
        const FrameDocument doc = FrameDocument::parse(text, {"results"}, kAllowance);
        // Equal roots show that the skipped members left nothing behind, not even an empty key.
        EXPECT_EQ(json::serialize(doc.root()), json::serialize(alone.root()));
        EXPECT_EQ(doc.frames(doc.reader()["results"].at(0)["response"]),
                  alone.frames(alone.reader()["results"].at(0)["response"]));
        // Read whole, the same text is past the allowance.
        EXPECT_THROW(FrameDocument::parse(text, {}, kAllowance), json::ParseTooLarge);
    }
    // Only the top object's members are chosen: a "pad" inside the results is read.
    const std::string inner = R"({"results":[{"status":200,)" + pad + "}]}";
    // The pad now sits inside a result, where the choice of members no longer applies, so it is
    // built and runs past the allowance.
    EXPECT_THROW(FrameDocument::parse(inner, {"results"}, kAllowance), json::ParseTooLarge);
}

// Values read into columns count against the reading's allowance as well,
// whether the fast reading takes them or leaves them to the parser.
TEST(FrameParser, ColumnsCountAgainstTheAllowance)
{
    // Puts one column's text, brackets included, into a complete answer. The field has no type, so
    // the storage depends on the values alone.
    const auto answer = [](const std::string &column) {
        return R"({"results":{"A":{"frames":[{"schema":{"fields":[{"name":"v"}]},"data":{"values":[)" + column +
               "]}}]}}}";
    };
    // Opens with a value so that each further one can bring its own comma; the column ends up with
    // 100001 booleans.
    std::string booleans = "[true";
    for (int i = 0; i < 100000; ++i)
        booleans += ",false";
    booleans += "]";
    constexpr std::size_t kAllowance = 512 * 1024;
    // The first two columns are refused along different routes, one by the fast reading and one by
    // the parser. The short third one shows that the allowance itself leaves room for an ordinary
    // answer.
    const struct {
        const char *what;
        std::string column;
        bool reads;
    } cases[] = {
        {"numbers the fast reading takes, past it", zerosArrayText(100000), false},
        {"booleans left to the parser, past it", booleans, false},
        {"numbers within it", zerosArrayText(1000), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = answer(c.column);
        if (c.reads) {
            // The frames read under the tight allowance must equal those read under the default
            // one, and the helper checks on the way that both entry points agree.
            EXPECT_EQ(FrameDocument::parse(text, {}, kAllowance).frames(), frames(text));
        } else {
            // The same text is read again without a tight allowance in the next check, which shows
            // that its size was the reason for the refusal and not its content.
            EXPECT_THROW(FrameDocument::parse(text, {}, kAllowance), json::ParseTooLarge);
            EXPECT_NO_THROW(FrameDocument::parse(text)); // within the default 64 MB
        }
    }
}

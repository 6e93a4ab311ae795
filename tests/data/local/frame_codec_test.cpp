/*
 * Pins down how query results are cached: the text and key that identify a cached query, and the
 * JSON in which frames are stored. Decoding has two sides, forgiving where a member is absent and
 * strict where it has the wrong type. Round trips compare storage as well as values, since a
 * column that came back in another representation could be written differently the next time.
 */
#include "app/data/cache/data_frame_codec.h"
#include "app/data/cache/query_cache_key.h"
#include "app/data/models/frame_parser.h"

#include "lib/json/reader.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>

using namespace vo;

namespace {

Target target(const char *sql)
{
    return Target{QStringLiteral("A"), QString::fromUtf8(sql), std::nullopt, std::nullopt};
}

// Returns a marker text when decoding succeeds, so a blob that should be refused shows up as a
// message mismatch. what() is copied into the string before the exception is destroyed.
std::string decodeFailure(const char *blob)
{
    try {
        DataFrameCodec::decode(QByteArray(blob));
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no failure";
}

} // namespace

TEST(QueryCacheKey, NamesSiteSourceQueryAndRange)
{
    // QMap iterates in key order, so b before a here still gives a=1,b=2; the order in which
    // variables were set cannot split one query into two keys.
    const QMap<QString, QString> vars{{QStringLiteral("b"), QStringLiteral("2")},
                                      {QStringLiteral("a"), QStringLiteral("1")}};
    const QString text = queryCacheText({target("SELECT 1"), target("SELECT $x")}, vars);
    EXPECT_EQ(text, QStringLiteral("SELECT 1\u0001SELECT $x\u0001a=1,b=2"));
    EXPECT_EQ(queryCacheText({}, {}), QStringLiteral("\u0001"));

    const QString key = queryCacheKey(QStringLiteral("plant-a"), QStringLiteral("mysql-1"), 1000, text, 2000);
    // A fixed value catches a change to the key's layout, which the comparisons below would miss:
    // the variants would still differ from key while rows stored earlier could not be found.
    EXPECT_EQ(key, "6ff2fd66fdaeaf655db55e2ae29202b66c275c2ce9e78901b426f60b91f3a2eb");

    // Every part of the key matters, the site included.
    const QString variants[] = {
        queryCacheKey(QStringLiteral("plant-b"), QStringLiteral("mysql-1"), 1000, text, 2000),
        queryCacheKey(QStringLiteral("plant-a"), QStringLiteral("mysql-2"), 1000, text, 2000),
        queryCacheKey(QStringLiteral("plant-a"), QStringLiteral("mysql-1"), 1001, text, 2000),
        queryCacheKey(QStringLiteral("plant-a"), QStringLiteral("mysql-1"), 1000, text, 1999),
        queryCacheKey(QStringLiteral("plant-a"), QStringLiteral("mysql-1"), 1000,
                      queryCacheText({target("SELECT 1"), target("SELECT $x")},
                                     {{QStringLiteral("a"), QStringLiteral("1")},
                                      {QStringLiteral("b"), QStringLiteral("3")}}),
                      2000),
        queryCacheKey(QStringLiteral("plant-a"), QStringLiteral("mysql-1"), 1000,
                      queryCacheText({target("SELECT 2"), target("SELECT $x")}, vars), 2000),
    };
    for (const auto &v : variants)
        EXPECT_NE(v, key);
}

TEST(DataFrameCodec, WritesTheStoredFormat)
{
    EXPECT_EQ(DataFrameCodec::encode({}), "[]");
    EXPECT_TRUE(DataFrameCodec::decode("[]").empty());

    DataFrame frame;
    frame.refId = QStringLiteral("A");
    FieldConfigDefaults config;
    config.unit = QStringLiteral("celsius");
    // JSON has no NaN or infinity, so both are written as null and their positions go into
    // entities: NaN at 1, NegInf at 3. The true null at 2 is not listed there, which is how
    // decoding tells it apart.
    frame.fields = {
        Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s({1, 2}), std::nullopt},
        Field{QStringLiteral("t\"emp"), FieldType::number,
              Column::fromDoubles({1.0, std::numeric_limits<double>::quiet_NaN(), 0.0,
                                   -std::numeric_limits<double>::infinity()},
                                  {false, false, true, false}),
              config},
    };
    EXPECT_EQ(
        DataFrameCodec::encode({frame}),
        R"([{"refId":"A","name":null,"fields":[{"name":"time","type":"time","values":[1,2],"config":null},)"
        R"({"name":"t\"emp","type":"number","values":[1.0,null,null,null],"config":{"unit":"celsius","decimals":null,)"
        R"("min":null,"max":null,"thresholds":null,"mappings":null,"color":null,"noValue":null,"displayName":null,)"
        R"("custom":null},"entities":{"NaN":[1],"NegInf":[3]}}]}])");
    const auto back = DataFrameCodec::decode(DataFrameCodec::encode({frame}));
    ASSERT_EQ(back.size(), 1u);
    // Passing needs an equality that treats NaN at the same position as equal, which plain double
    // comparison does not.
    EXPECT_EQ(back[0], frame);
    EXPECT_TRUE(back[0].fields[1].values.isNull(2));
    EXPECT_EQ(back[0].fields[1].values.storage(), Column::Storage::Float64);
}

// A row whose specials replace the only values a double cannot hold is read
// into the storage of the values it ends with, so it is written back the same.
TEST(DataFrameCodec, StoredRowWritesBackTheSame)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. Once entities puts Inf at
    // 0 and NaN at 2, just the 2 is left as a plain value, so the column becomes doubles and is
    // written as 2.0.
    const QByteArray row =
        R"([{"refId":"A","name":null,"fields":[{"name":"v","type":"number",)"
        R"("values":[-9223372036854775808,2,9007199254740993],"config":null,"entities":{"Inf":[0],"NaN":[2]}}]}])";
    const QByteArray stored = DataFrameCodec::encode(DataFrameCodec::decode(row));
    EXPECT_EQ(stored, R"([{"refId":"A","name":null,"fields":[{"name":"v","type":"number",)"
                      R"("values":[null,2.0,null],"config":null,"entities":{"NaN":[2],"Inf":[0]}}]}])");
    EXPECT_EQ(DataFrameCodec::encode(DataFrameCodec::decode(stored)), stored);
}

TEST(DataFrameCodec, RoundTripKeepsEveryValue)
{
    QFile f(QStringLiteral(VO_SOURCE_DIR "/tests/fixtures/grafana/all_types.golden.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The fixture holds frame text alone, so it is wrapped as a full query answer for
    // FrameDocument.
    const QByteArray answer = "{\"results\":{\"A\":{\"frames\":[" + f.readAll() + "]}}}";
    auto frames = FrameDocument::parse(std::string_view(answer.constData(), answer.size())).frames();
    DataFrame mixed;
    mixed.name = QStringLiteral("mixed");
    mixed.fields.push_back(
        Field{QStringLiteral("m"), FieldType::other,
              Column::fromJson(
                  json::parse(std::string_view(
                                  R"([1,2.5,"x\n\u0001",true,null,{"a":[1]},-0.0,18446744073709551615])"))
                      .as_array()),
              std::nullopt});
    frames.push_back(mixed);

    const auto back = DataFrameCodec::decode(DataFrameCodec::encode(frames));
    ASSERT_EQ(back.size(), frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        EXPECT_EQ(back[f].refId, frames[f].refId);
        EXPECT_EQ(back[f].name, frames[f].name);
        ASSERT_EQ(back[f].fields.size(), frames[f].fields.size());
        for (std::size_t i = 0; i < frames[f].fields.size(); ++i) {
            EXPECT_TRUE(back[f].fields[i] == frames[f].fields[i])
                << toString(back[f].fields[i]).toStdString();
            EXPECT_EQ(back[f].fields[i].values.storage(), frames[f].fields[i].values.storage()) << i;
        }
    }
    EXPECT_TRUE(back == frames);
}

TEST(DataFrameCodec, DecodesLeniently)
{
    // Absent members fall back to empty values or none, and the unknown type name becomes
    // FieldType::other, so such a blob is still readable.
    const auto frames =
        DataFrameCodec::decode(R"([{},{"fields":[{"type":"number"},{"type":"weird","values":[1]}]}])");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].fields.empty());
    EXPECT_FALSE(frames[0].refId);
    const Field &onlyType = frames[1].fields[0];
    EXPECT_EQ(onlyType.name, "");
    EXPECT_EQ(onlyType.type, FieldType::number);
    EXPECT_TRUE(onlyType.values.empty());
    EXPECT_FALSE(onlyType.config);
    EXPECT_EQ(frames[1].fields[1].type, FieldType::other);
}

TEST(DataFrameCodec, RejectsUnreadableBlobs)
{
    struct Case {
        const char *blob;
        const char *message;
    };
    // Messages carry the path to the bad member, with list positions counted from 0.
    const Case cases[] = {
        {"{}", "Cache blob is not a list of frames"},
        {"\"x\"", "Cache blob is not a list of frames"},
        {"[1]", "[0]: expected an object, got a number"},
        {R"([{"refId":5}])", "[0].refId: expected a string, got a number"},
        {R"([{"fields":{}}])", "[0].fields: expected an array, got an object"},
        {R"([{"fields":[{"type":3}]}])", "[0].fields[0].type: expected a string, got a number"},
        {R"([{"fields":[{"values":{}}]}])", "[0].fields[0].values: expected an array, got an object"},
        {R"([{"fields":[{"config":{"unit":1}}]}])",
         "[0].fields[0].config.unit: expected a string, got a number"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeFailure(c.blob), c.message) << c.blob;
    // Text that is not complete JSON fails in the parser with JsonError, before there is a path to
    // report.
    EXPECT_THROW(DataFrameCodec::decode("[{"), json::JsonError);
}

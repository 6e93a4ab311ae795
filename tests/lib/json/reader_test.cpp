#include "lib/json/reader.h"
#include "tests/support/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const char *kDoc = R"({"panels":[{"id":1,"gridPos":{"w":"wide"}},{"id":2.0,"title":null,"n":-3.9,"ok":true,
  "list":["a",1,"b"],"weird key":5,"big":1e300}],"flag":"true"})";

TEST(JsonReader, StrictReadersFailWithThePath)
{
    const auto doc = json::parse(std::string_view(kDoc));
    json::Reader r(doc);
    EXPECT_EQ(r["panels"].at(0)["id"].integer(), 1);
    EXPECT_EQ(r["panels"].at(1)["id"].integer(), 2); // 2.0 is a whole number
    struct Case {
        std::function<void()> read;
        const char *message;
    };
    const Case cases[] = {
        {[&] { r["panels"].at(0)["gridPos"]["w"].number(); }, "panels[0].gridPos.w: expected a number, got a string"},
        {[&] { r["panels"].at(3)["id"].integer(); }, "panels[3].id: expected a whole number, got nothing"},
        {[&] { r["panels"].at(1)["n"].integer(); }, "panels[1].n: expected a whole number, got a number"},
        {[&] { r["panels"].at(1)["title"].string(); }, "panels[1].title: expected a string, got null"},
        {[&] { r["panels"].at(1)["weird key"].string(); }, "panels[1][\"weird key\"]: expected a string, got a number"},
        {[&] { r["flag"].boolean(); }, "flag: expected a boolean, got a string"},
        {[&] { r.array(); }, "$: expected an array, got an object"},
    };
    for (const Case &c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const json::JsonError &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_FALSE(r["panels"].at(1)["title"].optString().has_value());
    EXPECT_THROW(r["panels"].at(0)["gridPos"]["w"].optNumber(), json::JsonError);
}

TEST(JsonReader, LenientReadersFollowTheWireRules)
{
    const auto doc = json::parse(std::string_view(kDoc));
    json::Reader p(doc);
    const json::Reader r = p["panels"].at(1);
    EXPECT_EQ(r["id"].text(), QStringLiteral("2"));
    EXPECT_EQ(r["n"].text(), QStringLiteral("-3.9"));
    EXPECT_EQ(r["ok"].text(), QStringLiteral("true"));
    EXPECT_EQ(r["title"].text(), QString());
    EXPECT_EQ(r["missing"].text(), QString());
    EXPECT_EQ(r["list"].text(), QStringLiteral("a,1,b"));
    EXPECT_EQ(p["panels"].at(0)["gridPos"].text(), QStringLiteral("[object Object]"));
    EXPECT_EQ(r["big"].text(), QStringLiteral("1e+300"));

    EXPECT_EQ(r["n"].wholeNumber(), -3); // towards zero
    EXPECT_EQ(r["id"].wholeNumber(), 2);
    EXPECT_FALSE(p["flag"].wholeNumber().has_value());
    EXPECT_TRUE(r["ok"].exactlyTrue());
    EXPECT_FALSE(p["flag"].exactlyTrue()); // "true" as text is not true
    EXPECT_FALSE(r["id"].textOrNone().has_value());
    EXPECT_EQ(r["list"].stringList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(JsonReader, ParseErrorsAndOrderedOutput)
{
    EXPECT_THROW(json::parse(std::string_view("{\"a\":")), json::JsonError);
    EXPECT_FALSE(json::tryParse("[1,").has_value());
    const auto v = json::ObjectBuilder()
                       .add("z", QStringLiteral("last first"))
                       .add("a", boost::json::value(1))
                       .add("m", std::optional<QString>())
                       .value();
    EXPECT_EQ(json::serialize(v), QByteArray(R"({"z":"last first","a":1,"m":null})"));
    // Non-ASCII text survives the round trip.
    const auto u = json::parse(std::string_view("{\"t\":\"Kühlwasser °C ✓\"}"));
    EXPECT_EQ(json::Reader(u)["t"].string(), QStringLiteral("Kühlwasser °C ✓"));
}

} // namespace

namespace {

TEST(JsonReader, RealsAreReadExactlyAndTrailingDataIsRefused)
{
    const auto v = json::parse(std::string_view("[9007199254740991.0, 0.1, 1e999, 5e-324]"));
    json::Reader r(v);
    EXPECT_EQ(r.at(0).number(), 9007199254740991.0);
    EXPECT_EQ(r.at(1).number(), 0.1);
    EXPECT_TRUE(std::isinf(r.at(2).number()));
    EXPECT_EQ(r.at(3).number(), 5e-324);
    EXPECT_THROW(json::parse(std::string_view("{} x")), json::JsonError);
    EXPECT_NO_THROW(json::parse(std::string_view(" {}\n")));
    EXPECT_FALSE(json::tryParse("[1] [2]").has_value());
}

TEST(JsonReader, NonFiniteNumbersAreWrittenSoThatTheyReadBack)
{
    // 1e999 reads as infinity; written out it must read back (not as "Infinity").
    const auto v = json::parse(std::string_view(R"([1e999,-1e999,{"max":1e999,"t":"x"},1.5])"));
    const QByteArray written = json::serialize(v);
    EXPECT_EQ(written, QByteArray(R"([1e99999,-1e99999,{"max":1e99999,"t":"x"},1.5E0])"));
    EXPECT_EQ(json::parse(written), v);
    boost::json::array nan{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_EQ(json::serialize(nan), QByteArray("[null]")); // JSON has no NaN
}

} // namespace

namespace {

using vo::test::zerosArrayText;

// What a reading makes is bounded, not only the text: "[0,0,…]" takes
// sixteen bytes a value once read, a text of one string little more than
// itself. Past the bound the reading ends with ParseTooLarge; within it the
// values are whole, and stay usable and growable after the reading.
TEST(JsonReader, AReadingMakesNoMoreThanItsAllowance)
{
    constexpr std::size_t kMb = 1024 * 1024;
    // 1 MB of text, 8 MB of values, and as much again while they are built.
    const std::string manyZeros = zerosArrayText(512 * 1024);
    const std::string longText = "[\"" + std::string(2 * kMb, 'x') + "\"]";
    const std::string nested = std::string(20, '[') + std::string(20, ']');
    const struct {
        const char *what;
        const std::string &text;
        std::size_t limit;
        bool reads;
    } cases[] = {
        {"many small values past the allowance", manyZeros, 4 * kMb, false},
        {"the same values within it", manyZeros, 32 * kMb, true},
        {"one long text within it", longText, 4 * kMb, true},
        {"one long text past it", longText, 1 * kMb, false},
        {"nesting costs its containers", nested, 64 * 1024, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reads) {
            EXPECT_NO_THROW(json::parse(c.text, c.limit));
            EXPECT_TRUE(json::tryParse(c.text, nullptr, c.limit).has_value());
        } else {
            EXPECT_THROW(json::parse(c.text, c.limit), json::ParseTooLarge);
            std::string reason;
            EXPECT_FALSE(json::tryParse(c.text, &reason, c.limit).has_value());
            EXPECT_NE(reason.find("too large to read"), std::string::npos) << reason;
        }
    }

    // By default a reading may make 64 MB: eight megabytes of zeros are past it.
    EXPECT_THROW(json::parse(zerosArrayText(4 * kMb)), json::ParseTooLarge);

    // A value read under an allowance grows past it afterwards as any other.
    boost::json::value small = json::parse(std::string_view("{\"a\":[]}"), 1024);
    auto &list = small.as_object()["a"].as_array();
    for (int i = 0; i < 1000; ++i)
        list.push_back(i);
    EXPECT_EQ(list.size(), 1000u);
    boost::json::value copy = small; // copies share the memory the reading used
    EXPECT_EQ(copy.as_object()["a"].as_array().size(), 1000u);
}

} // namespace

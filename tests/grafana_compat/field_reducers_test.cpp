/*
 * Holds the field reducers to their edge cases: nulls, NaN, texts, booleans, infinities and empty
 * columns. Small fields are built in memory from JSON values, reduced, and checked for both
 * results and order. Two entry points with different contracts are covered. reduceField gives a
 * double per distinct reducer, NaN where there is nothing to reduce, while reduceFieldValue gives
 * a JSON value that is empty in that case and may be a stored text or boolean.
 */
#include "app/grafana_compat/field_reducers.h"

#include "tests/grafana_compat/qstring_printer.h"

#include <gtest/gtest.h>

#include <cmath>

using vo::ReducerID;
using Values = std::vector<boost::json::value>;

namespace {

const double kNaN = std::nan("");

// The flag sets only the declared type and the values go in unchanged, so a string field can still
// hold numbers, as one table case needs.
vo::Field field(bool numeric, const Values &values)
{
    vo::Field f;
    f.name = QStringLiteral("f");
    f.type = numeric ? vo::FieldType::number : vo::FieldType::string;
    f.values = vo::Column::fromJson(boost::json::array(values.begin(), values.end()));
    return f;
}

void expectSame(double actual, double expected)
{
    // NaN compares unequal to itself, so EXPECT_EQ could never pass for an expected NaN.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << actual;
    else
        EXPECT_EQ(actual, expected);
}

TEST(FieldReducers, ReduceFieldTable)
{
    struct Case {
        const char *name;
        bool numeric;
        Values values;
        std::vector<ReducerID> reducers;
        std::vector<double> expected;
    };
    const Values withNull{1, 2, nullptr};
    // Expected values pair with reducers by index. For 1, 2, null the mean is (1 + 2) / 2 = 1.5,
    // because the null adds to neither sum nor count, while last is NaN because the null is the
    // final value. With no numbers at all, sum is 0 but mean, min and max are NaN.
    const Case cases[] = {
        {"last of a trailing null", true, withNull, {ReducerID::last}, {kNaN}},
        {"lastNotNull skips nulls", true, withNull, {ReducerID::lastNotNull}, {2}},
        {"lastNotNull skips texts", true, Values{5, "abc"}, {ReducerID::lastNotNull}, {5}},
        {"texts are no numbers", true, Values{"12", "13"}, {ReducerID::mean, ReducerID::sum}, {kNaN, 0}},
        {"string field counts nothing", false, Values{1, 9, "x"}, {ReducerID::max, ReducerID::lastNotNull}, {kNaN, 9}},
        {"empty column", true, Values{}, {ReducerID::max, ReducerID::min, ReducerID::sum, ReducerID::last}, {kNaN, kNaN, 0, kNaN}},
        {"full pass keeps last exact", true, withNull, {ReducerID::last, ReducerID::mean}, {kNaN, 1.5}},
        {"NaN is skipped", true, Values{1, kNaN, 3}, {ReducerID::mean, ReducerID::min, ReducerID::max}, {2, 1, 3}},
        {"final NaN makes last NaN", true, Values{1, kNaN}, {ReducerID::last, ReducerID::lastNotNull, ReducerID::sum}, {kNaN, 1, 1}},
        {"negative numbers", true, Values{-5, -2.5, -10}, {ReducerID::max, ReducerID::min, ReducerID::sum}, {-2.5, -10, -17.5}},
        {"integers and reals mix", true, Values{std::int64_t(1) << 40, 0.5}, {ReducerID::max}, {double(std::int64_t(1) << 40)}},
        {"booleans are no numbers", true, Values{true, false}, {ReducerID::sum, ReducerID::mean}, {0, kNaN}},
        {"infinities count", true, Values{1, -HUGE_VAL}, {ReducerID::min, ReducerID::mean}, {-HUGE_VAL, -HUGE_VAL}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = vo::reduceField(c.reducers, field(c.numeric, c.values));
        // Stops here on a size mismatch, before the loop indexes the entries.
        ASSERT_EQ(r.size(), c.expected.size());
        for (size_t i = 0; i < c.reducers.size(); ++i) {
            EXPECT_EQ(r.entries()[i].first, c.reducers[i]);
            expectSame(r.entries()[i].second, c.expected[i]);
        }
    }
}

TEST(FieldReducers, ResultsKeepRequestOrderAndDropRepeats)
{
    // The second sum is dropped and the first keeps its place, so two entries remain for three
    // requests.
    const auto r = vo::reduceField({ReducerID::sum, ReducerID::max, ReducerID::sum}, field(true, Values{1, 2}));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r.entries()[0].first, ReducerID::sum);
    EXPECT_EQ(r.entries()[1].first, ReducerID::max);
    EXPECT_TRUE(vo::reduceField({}, field(true, Values{1})).entries().empty());
    EXPECT_EQ(vo::reducerKey(ReducerID::lastNotNull), "lastNotNull");
    EXPECT_EQ(vo::reducerFromKey("mean"), ReducerID::mean);
    // Keys are case-sensitive: an unknown key gives an empty result.
    EXPECT_FALSE(vo::reducerFromKey("Mean"));
}

TEST(FieldReducers, ReduceFieldValueReturnsStoredValues)
{
    EXPECT_FALSE(vo::reduceFieldValue(ReducerID::last, field(true, Values{1, 2, nullptr})));
    EXPECT_EQ(*vo::reduceFieldValue(ReducerID::lastNotNull, field(true, Values{1, 2, nullptr})), boost::json::value(2));
    // Unlike reduceField, which skips the text and gives 5, this returns the stored text itself.
    EXPECT_EQ(*vo::reduceFieldValue(ReducerID::lastNotNull, field(true, Values{5, "abc"})), boost::json::value("abc"));
    EXPECT_EQ(*vo::reduceFieldValue(ReducerID::lastNotNull, field(true, Values{true, kNaN})), boost::json::value(true));
    EXPECT_EQ(*vo::reduceFieldValue(ReducerID::last, field(true, Values{1, "x"})), boost::json::value("x"));
    EXPECT_FALSE(vo::reduceFieldValue(ReducerID::mean, field(true, Values{"12", "13"})));
    // Written as 0.0 because Boost.JSON's equality treats an integer 0 and a double 0 as different
    // values.
    EXPECT_EQ(*vo::reduceFieldValue(ReducerID::sum, field(true, Values{"12"})), boost::json::value(0.0));
    EXPECT_FALSE(vo::reduceFieldValue(ReducerID::max, field(true, Values{})));
    EXPECT_FALSE(vo::reduceFieldValue(ReducerID::last, field(true, Values{})));
    // A time field counts its values: the latest time.
    auto times = field(true, Values{1700000000000, 1700000060000});
    times.type = vo::FieldType::time;
    EXPECT_EQ(*vo::reduceFieldValue(ReducerID::max, times),
              boost::json::value(1700000060000.0));
}

} // namespace

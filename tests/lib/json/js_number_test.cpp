// Number-to-text against answers produced by JavaScript itself
// (tests/fixtures/json/js_numbers.json, made by tools/js-number-fixtures/gen.js).

#include "lib/json/js_number.h"
#include "lib/json/reader.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace {

boost::json::value fixture()
{
    QFile f(QStringLiteral(VO_SOURCE_DIR "/tests/fixtures/json/js_numbers.json"));
    // ASSERT_TRUE returns without a value, so it cannot be used in a function that returns one.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return json::parse(f.readAll());
}

double numberFromFixture(const QString &s)
{
    // Made from a literal, so the sign of zero does not depend on the parser; the other rows go
    // through jsTextToNumber, whose errors would show up here as well.
    if (s == QLatin1String("-0"))
        return -0.0;
    return json::jsTextToNumber(s);
}

TEST(JsNumber, FormattingMatchesJavaScript)
{
    const auto doc = fixture();
    json::Reader r(doc);
    for (const auto &row : r["numbers"].array()) {
        const auto &a = row.as_array();
        const QString src = json::toQString(a[0].as_string());
        const double v = numberFromFixture(src);
        // Columns are found by position: 0 is the source text, 1 the plain form, 2 to 4 fixed, 5
        // to 7 precision, 8 and 9 exponential. Reordering the fixture means changing these
        // indexes.
        auto expect = [&](int i) { return json::toQString(a[i].as_string()); };
        SCOPED_TRACE(src.toStdString());
        EXPECT_EQ(json::jsNumberToString(v), expect(1));
        EXPECT_EQ(json::jsToFixed(v, 0), expect(2));
        EXPECT_EQ(json::jsToFixed(v, 2), expect(3));
        EXPECT_EQ(json::jsToFixed(v, 5), expect(4));
        EXPECT_EQ(json::jsToPrecision(v, 1), expect(5));
        EXPECT_EQ(json::jsToPrecision(v, 3), expect(6));
        EXPECT_EQ(json::jsToPrecision(v, 7), expect(7));
        // No digit count, as when JavaScript's toExponential() is called without an argument.
        EXPECT_EQ(json::jsToExponential(v, std::nullopt), expect(8));
        EXPECT_EQ(json::jsToExponential(v, 2), expect(9));
    }
}

TEST(JsNumber, TextToNumberMatchesJavaScript)
{
    const auto doc = fixture();
    json::Reader r(doc);
    for (const auto &row : r["texts"].array()) {
        const auto &a = row.as_array();
        const QString text = json::toQString(a[0].as_string());
        SCOPED_TRACE(text.toStdString());
        // Results are compared as text because NaN is unequal even to itself.
        EXPECT_EQ(json::jsNumberToString(json::jsTextToNumber(text)), json::toQString(a[1].as_string()));
        EXPECT_EQ(json::jsNumberToString(json::jsParseFloat(text)), json::toQString(a[2].as_string()));
    }
}

} // namespace

// A recorder read by a screen reader: the chart is a named chart whose
// description says what it draws now, each pen's latest reading in view and
// the limit that reading is past, and follows new data and a moved window.

#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/colors.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/instruments/coverage.h"
#include "app/rendering/instruments/recorder_chart.h"
#include "app/rendering/instruments/recorder_description.h"
#include "app/rendering/instruments/recorder_panel.h"

#include "tests/design_system/components/controls/controls_fixture.h"

#include <QAccessible>
#include <QWheelEvent>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace recorder_description_test {

using namespace vo;

// Noon, so that a day back crosses midnight: 24 hours earlier reads "3/8 12:00" and needs its
// date, while 6 hours earlier is the same day and reads just "06:00".
constexpr qint64 kT0 = 1773057600000; // 2026-03-09 12:00 UTC
constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;

const VorantisColors &palette()
{
    return VorantisColors::dark();
}

// A tank level sampled every minute for a day, ending at `last`, with the
// plant's limits: normal below 80, warning from 80, alarm from 90.
RecorderSeries tank(const QString &name, double last, double usual = 60)
{
    std::vector<RecorderPoint> pts;
    // Both ends are included, so 24 hours of minutes give 1441 samples, and just the final one, at
    // kT0, holds `last`. A window that ends before kT0 therefore reads `usual`.
    for (qint64 t = kT0 - 24 * kHour; t <= kT0; t += kMinute)
        pts.push_back(RecorderPoint{t, t == kT0 ? last : usual});
    RecorderSeries s;
    s.name = name;
    s.seriesShort = name;
    s.points = RecorderPointList(std::move(pts));
    s.valueText = QString::number(last, 'f', 1) + QStringLiteral(" %");
    // A step holds from its value up to the next one, and the step without a value covers what
    // lies below 80. A step carries a colour and no family name, so the colours must come from the
    // same palette that the tests hand to the description code, or a band could not be told as
    // warning or alarm.
    s.thresholds = {{std::nullopt, palette().ok}, {80, palette().warning}, {90, palette().alarm}};
    // Without a number of decimals the pen writes one, which is why readings come out as "60.0 %".
    s.format = [](double v, std::optional<int> d) { return QString::number(v, 'f', d.value_or(1)) + " %"; };
    s.lastIndex = s.points.size() - 1;
    return s;
}

class RecorderDescription : public test::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // The descriptions print local clock times, so the zone is pinned for the expected strings
        // to hold on any machine. Setting the variable is not enough by itself: tzset() makes the
        // C library read it again.
        qputenv("TZ", "UTC");
        tzset();
    }
};

// Works on bands alone, with no clock or widget, so it does without the fixture. The limit
// reported is the edge between the reading's band and the normal side: the lower edge when the
// reading is too high (92.6 gives 90, above), the upper edge when it is too low (5 gives 10,
// below).
TEST(RecorderLimitCrossed, TheEdgeOfTheBandAReadingStandsIn)
{
    const VorantisColors &p = palette();
    RecorderSeries high = tank(QStringLiteral("Level"), 50);
    RecorderSeries low = high;
    // A suction pressure: alarm below 10, warning below 20, normal above.
    low.thresholds = {{std::nullopt, p.alarm}, {10, p.warning}, {20, p.ok}};
    // Alarm from end to end: there is no edge to name, so even a reading in the alarm colour
    // crosses nothing.
    RecorderSeries allRed = high;
    allRed.thresholds = {{std::nullopt, p.alarm}};
    RecorderSeries bare = high;
    bare.thresholds.clear();
    // The limit is written with the pen's own decimals, here "90.00 %". A pen that sets none gets
    // "90 %", not the "90.0 %" its format would write if left to its default.
    RecorderSeries twoDecimals = high;
    twoDecimals.decimals = 2;
    // The rows refer to the pens above instead of copying them, so a pen changed after the table
    // is built changes its rows too.
    struct Case {
        const char *what;
        const RecorderSeries &pen;
        double value;
        std::optional<RecorderLimitCrossed> expected;
    } cases[] = {
        {"in the normal band", high, 50, std::nullopt},
        {"past the warning limit", high, 85, RecorderLimitCrossed{80, "80 %", true, SafetyFamily::warning}},
        {"past the alarm limit", high, 92.6, RecorderLimitCrossed{90, "90 %", true, SafetyFamily::alarm}},
        {"on the limit: the band above", high, 90,
         RecorderLimitCrossed{90, "90 %", true, SafetyFamily::alarm}},
        {"the pen's decimals", twoDecimals, 95,
         RecorderLimitCrossed{90, "90.00 %", true, SafetyFamily::alarm}},
        {"below a low alarm limit", low, 5, RecorderLimitCrossed{10, "10 %", false, SafetyFamily::alarm}},
        {"below a low warning limit", low, 15,
         RecorderLimitCrossed{20, "20 %", false, SafetyFamily::warning}},
        {"above the low limits", low, 25, std::nullopt},
        {"no normal band to be outside of", allRed, 50, std::nullopt},
        {"no thresholds", bare, 99, std::nullopt},
        {"no value", high, std::nan(""), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recorderLimitCrossed(c.pen, c.value, p), c.expected) << c.what;
}

// The larger unit takes over at two of it, not at one: an hour is still "60 minutes", two hours
// are "2 hours", and a full day stays "24 hours". One second also pins the singular.
TEST(RecorderSpanWords, RoundsToTheUnitThatReads)
{
    EXPECT_EQ(recorderSpanWords(24 * kHour), QStringLiteral("24 hours"));
    EXPECT_EQ(recorderSpanWords(kHour), QStringLiteral("60 minutes"));
    EXPECT_EQ(recorderSpanWords(2 * kHour), QStringLiteral("2 hours"));
    EXPECT_EQ(recorderSpanWords(45 * kMinute), QStringLiteral("45 minutes"));
    EXPECT_EQ(recorderSpanWords(1000), QStringLiteral("1 second"));
    EXPECT_EQ(recorderSpanWords(7 * 24 * kHour), QStringLiteral("7 days"));
}

// The overview's "Tank levels": three lines without a legend. Read out, each
// tank is named with its reading, and the two in alarm with their limit.
TEST_F(RecorderDescription, TellsEveryPenItsReadingAndTheLimitItIsPast)
{
    const std::vector<RecorderSeries> pens{tank(QStringLiteral("Tank 1 level"), 78.6),
                                           tank(QStringLiteral("Tank 2 level"), 91.7),
                                           tank(QStringLiteral("Tank 3 level"), 92.8)};
    // The window ends exactly on the last sample, which must count as in view: 78.6, 91.7 and 92.8
    // are all taken at kT0. The first is below 80 and gets no limit. The window spans two days, so
    // both ends carry a date.
    EXPECT_EQ(recorderChartDescription(pens, double(kT0 - 24 * kHour), double(kT0), false, palette()),
              QStringLiteral("3 series over 24 hours, 3/8 12:00 to 3/9 12:00. Tank 1 level: 78.6 %. "
                             "Tank 2 level: 91.7 %, above the alarm limit 90 %. "
                             "Tank 3 level: 92.8 %, above the alarm limit 90 %."));

    // Panned back to the morning: the readings are those at the window's end.
    EXPECT_EQ(
        recorderChartDescription(pens, double(kT0 - 6 * kHour), double(kT0 - 4 * kHour), false, palette()),
        QStringLiteral("3 series over 2 hours, 06:00 to 08:00. Tank 1 level: 60.0 %. "
                       "Tank 2 level: 60.0 %. Tank 3 level: 60.0 %."));

    // A pen switched off in the full screen, stale data, and a pen with nothing in view.
    std::vector<RecorderSeries> some = pens;
    // Hidden pens leave both the count and the readings: three pens become "2 series" with "1 more
    // series hidden".
    some[0].visible = false;
    // The sole sample lies 6 hours before the window opens. The pen's valueText still says 92.8 %,
    // so the expected "no reading in view" shows that the words come from the points and not from
    // that text.
    some[2].points = RecorderPointList(std::vector<RecorderPoint>{RecorderPoint{kT0 - 30 * kHour, 50}});
    EXPECT_EQ(recorderChartDescription(some, double(kT0 - 24 * kHour), double(kT0), true, palette()),
              QStringLiteral(
                  "2 series over 24 hours, 3/8 12:00 to 3/9 12:00, 1 more series hidden. The data are stale. "
                  "Tank 2 level: 91.7 %, above the alarm limit 90 %. Tank 3 level: no reading in view."));
}

// The same limits as tank(), but written as panel JSON, so this path also covers reading the
// thresholds from a panel. The "percent" unit prints without a space, hence "93%" here against
// "93.0 %" from a tank() pen.
Panel panelOf()
{
    const char *text = R"({"type": "timeseries", "id": 7, "title": "Tank levels",
        "gridPos": {"h": 8, "w": 12, "x": 0, "y": 0}, "fieldConfig": {"defaults": {"unit": "percent",
        "thresholds": {"mode": "absolute", "steps": [{"color": "green", "value": null},
        {"color": "orange", "value": 80}, {"color": "red", "value": 90}]}}, "overrides": []}, "options": {}})";
    return Panel::fromJson(json::Reader(boost::json::parse(text)));
}

DataFrame tanksFrame(double lastOfTank2)
{
    std::vector<qint64> times;
    std::vector<double> a, b;
    // 61 samples at i = 0 to 60 span exactly 60 minutes and end at kT0. The first tank stays at
    // 70, so just the second can pass a limit.
    for (int i = 0; i <= 60; ++i) {
        times.push_back(kT0 - (60 - i) * kMinute);
        a.push_back(70);
        b.push_back(i == 60 ? lastOfTank2 : 70);
    }
    DataFrame f;
    f.fields.push_back(
        Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(times), std::nullopt});
    f.fields.push_back(
        Field{QStringLiteral("Tank 1 level"), FieldType::number, Column::fromDoubles(a), std::nullopt});
    f.fields.push_back(
        Field{QStringLiteral("Tank 2 level"), FieldType::number, Column::fromDoubles(b), std::nullopt});
    return f;
}

TEST_F(RecorderDescription, TheTilesChartIsANamedChartThatFollowsItsData)
{
    // The window is the parent and owns the trend, so the test does not delete it.
    auto *trend = new RecorderTrend({panelOf(),
                                     {tanksFrame(70)},
                                     SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark),
                                     false,
                                     false,
                                     {}},
                                    window.get());
    trend->resize(480, 240);
    window->show();
    auto *chart = trend->findChild<RecorderChart *>();
    ASSERT_TRUE(chart);
    // Asked for once and read again after the new input below: the same interface must tell the
    // new data, as a screen reader may hold on to it.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(chart);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Chart);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Tank levels"));
    const QString calm = a->text(QAccessible::Description);
    EXPECT_TRUE(calm.startsWith(QStringLiteral("2 series over 60 minutes"))) << calm.toStdString();
    // 70 lies in the normal band for both tanks, so no limit may be mentioned.
    EXPECT_FALSE(calm.contains(QStringLiteral("limit"))) << calm.toStdString();

    // Just the last sample of tank 2 differs from the first input, so the change in the
    // description can come from nothing else.
    trend->setInput({panelOf(),
                     {tanksFrame(93)},
                     SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark),
                     false,
                     false,
                     {}});
    const QString alarm = a->text(QAccessible::Description);
    EXPECT_TRUE(alarm.contains(QStringLiteral("Tank 2 level: 93%, above the alarm limit 90%")))
        << alarm.toStdString();
}

TEST_F(RecorderDescription, TheFullScreenChartTellsTheWindowItShows)
{
    auto pens = std::make_shared<const std::vector<RecorderSeries>>(
        std::vector<RecorderSeries>{tank(QStringLiteral("Tank 2 level"), 92.8)});
    auto *chart = new RecorderChart(window.get());
    chart->resize(900, 420);
    RecorderChartParams p;
    p.series = pens;
    p.compact = false;
    p.interactive = true;
    auto coverage = std::make_shared<Coverage>();
    // The range reaches one millisecond past kT0, so the last sample lies inside it.
    coverage->add(kT0 - 24 * kHour, kT0 + 1);
    p.panDomain = PanDomain{double(kT0 - 48 * kHour), double(kT0), coverage};
    // Ends an hour before the newest sample. The 92.8 at kT0 is out of view, and the pen must read
    // 60.0 with no limit.
    p.initialWindow = RecorderWindow{double(kT0 - 3 * kHour), double(kT0 - kHour)};
    chart->setParams(std::move(p));
    window->show();
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(chart);
    EXPECT_EQ(a->text(QAccessible::Description),
              QStringLiteral("1 series over 2 hours, 09:00 to 11:00. Tank 2 level: 60.0 %."));

    // Zoomed out by the wheel: the window, and what is said of it, grow.
    const QPointF at(450, 200);
    // An angle delta of -120 is one notch of a common wheel, turned towards the user. The event is
    // sent straight to the chart at the middle of its width.
    QWheelEvent out(at, chart->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &out);
    const QString zoomed = a->text(QAccessible::Description);
    // The exact new window is left open, so a change of the zoom step does not break the test;
    // what counts is that the words have moved on.
    EXPECT_NE(zoomed, QStringLiteral("1 series over 2 hours, 09:00 to 11:00. Tank 2 level: 60.0 %."));
    EXPECT_TRUE(zoomed.startsWith(QStringLiteral("1 series over "))) << zoomed.toStdString();
}

} // namespace recorder_description_test

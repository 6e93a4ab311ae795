// The sample look-ups of the cursor read-out: the nearest reading of a pen,
// the comparison tolerance, and the comparison cells of the read-out.

#include "app/rendering/instruments/recorder_samples.h"

#include <gtest/gtest.h>

#include <cmath>

namespace recorder_samples_test {

using namespace vo;

constexpr qint64 kT0 = 1773050400000; // 2026-03-09 10:00:00 UTC
constexpr qint64 kDay = 86400000;

// Only time and value are set; the ribbon fields min and max keep the defaults of RecorderPoint.
RecorderPoint pt(qint64 t, double v)
{
    RecorderPoint p;
    p.timeMs = t;
    p.value = v;
    return p;
}

// The default name matters beyond this helper: the history test compares cell texts such as
// "Flow=101", which come from it.
RecorderSeries pen(std::vector<RecorderPoint> pts, QString name = QStringLiteral("Flow"))
{
    RecorderSeries s;
    s.name = std::move(name);
    s.points = RecorderPointList(std::move(pts));
    return s;
}

TEST(RecorderNearestSample, FindsTheNearestReadingWithTiesToTheEarlier)
{
    // With readings at 0 and 10000 ms, a cursor at 5000 is equally far from both and must give 1,
    // while 6000 is 4000 from the later one and gives 2.
    const RecorderSeries twoReadings = pen({pt(kT0, 1), pt(kT0 + 10000, 2)});
    // The hole sits exactly under a cursor at +5000, so it must be passed over even at distance
    // zero; the remaining readings then tie and the earlier one, 1, wins.
    const RecorderSeries holes = pen({pt(kT0, 1), pt(kT0 + 5000, NAN), pt(kT0 + 10000, 3)});
    // Three samples in one millisecond before the cursor; the first has no value.
    const RecorderSeries sameMs =
        pen({pt(kT0, NAN), pt(kT0, 7), pt(kT0, 8), pt(kT0 + 20000, NAN), pt(kT0 + 60000, 9)});
    // A plain binary search would go astray on these times. At +16000 the distances in stored
    // order are 6000, 16000 and 4000, so the third sample wins.
    const RecorderSeries unordered = pen({pt(kT0 + 10000, 2), pt(kT0, 1), pt(kT0 + 20000, 3)});
    // In the sameMs rows, 7 is expected rather than 8 because it is the first stored sample of
    // that millisecond with a value. At +25000 the hole at +20000 is skipped, leaving 25000 ms
    // back against 35000 ms ahead.
    struct Case {
        const char *name;
        // A reference, so each series in the table has to be a named local that outlives the loop.
        const RecorderSeries &pen;
        qint64 t;
        std::optional<double> value;
    } cases[] = {
        {"midway goes to the earlier", twoReadings, kT0 + 5000, 1},
        {"nearer the later", twoReadings, kT0 + 6000, 2},
        {"on a sample", twoReadings, kT0 + 10000, 2},
        {"before all samples", twoReadings, kT0 - 99999, 1},
        {"after all samples", twoReadings, kT0 + 99999, 2},
        {"a sample without a value is skipped", holes, kT0 + 5000, 1},
        {"skipped towards the next reading", holes, kT0 + 6000, 3},
        {"the earliest of one millisecond", sameMs, kT0 + 1000, 7},
        {"the earliest of one millisecond, searching past a hole", sameMs, kT0 + 25000, 7},
        {"out of time order", unordered, kT0 + 4000, 1},
        {"out of time order, nearer the later", unordered, kT0 + 16000, 3},
    };
    for (const Case &c : cases) {
        const auto sample = recorderNearestSample(c.pen, c.t);
        // ASSERT leaves the test on a mismatch, so *c.value below is not read while empty.
        ASSERT_EQ(sample.has_value(), c.value.has_value()) << c.name;
        if (sample) {
            EXPECT_EQ(sample->value, *c.value) << c.name;
        }
    }
    // No samples at all and samples that are all without a value both give an empty result, not a
    // point holding NaN.
    EXPECT_FALSE(recorderNearestSample(pen({}), kT0));
    EXPECT_FALSE(recorderNearestSample(pen({pt(kT0, NAN), pt(kT0 + 1, NAN)}), kT0));
    // Times at the ends of the range do not overflow the distance.
    const RecorderSeries far = pen({pt(-8640000000000000, 1), pt(8640000000000000, 2)});
    // The distance from the lowest qint64 to the later sample exceeds the largest qint64, so a
    // signed subtraction would overflow; the next line does the same from the other end.
    EXPECT_EQ(recorderNearestSample(far, std::numeric_limits<qint64>::min())->value, 1);
    EXPECT_EQ(recorderNearestSample(far, std::numeric_limits<qint64>::max())->value, 2);
}

TEST(RecorderHistoryTolerance, IsThreeMeanSpacings)
{
    // The mean is the span divided by the number of gaps: 5000 ms over two gaps is 2500, times
    // three is 7500. Without a span the tolerance is 0, which leaves only exact matches.
    struct Case {
        const char *name;
        std::vector<RecorderPoint> pts;
        double tolerance;
    } cases[] = {
        {"no samples", {}, 0},
        {"one sample", {pt(kT0, 1)}, 0},
        {"one instant", {pt(kT0, 1), pt(kT0, 2)}, 0},
        {"60 s apart", {pt(kT0, 1), pt(kT0 + 60000, 2), pt(kT0 + 120000, 3)}, 180000},
        {"uneven spacing counts the mean", {pt(kT0, 1), pt(kT0 + 1000, 2), pt(kT0 + 5000, 3)}, 7500},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(recorderHistoryToleranceMs(pen(c.pts)), c.tolerance) << c.name;
}

TEST(RecorderHistoryCells, ShowTheTracksReadingWhenCloseEnough)
{
    // A track of one day back with samples 60 s apart over an hour.
    std::vector<RecorderPoint> yesterday;
    // Gives 61 samples with values 100 to 160, the last one 3600000 ms after the first, so the
    // tolerance of this pen is 180000 ms.
    for (int i = 0; i <= 60; ++i)
        yesterday.push_back(pt(kT0 - kDay + i * 60000, 100 + i));
    // The Level pen stands first on purpose of the look-up: the Flow cell has to be found by pen
    // name, not by position in the track.
    RecorderHistoryTrack dayBack{QStringLiteral("-1 d"),
                                 std::chrono::milliseconds(kDay),
                                 {pen({pt(0, 1)}, QStringLiteral("Level")), pen(yesterday)}};
    // This track has no Flow pen, so its cell stays empty in each row yet keeps its place in the
    // result.
    RecorderHistoryTrack other{QStringLiteral("-7 d"),
                               std::chrono::milliseconds(7 * kDay),
                               {pen(yesterday, QStringLiteral("Level"))}};
    // One sample means a tolerance of 0, so this cell fills only when the cursor less two days
    // equals the sample's time, at kT0 + 30000.
    RecorderHistoryTrack single{
        QStringLiteral("-2 d"), std::chrono::milliseconds(2 * kDay), {pen({pt(kT0 - 2 * kDay + 30000, 42)})}};
    const std::vector<RecorderHistoryTrack> history{dayBack, other, single};
    const RecorderCellFormatter format = [](const RecorderSeries &live, double v) {
        return live.name + QLatin1Char('=') + QString::number(v);
    };
    const RecorderSeries live = pen({pt(kT0, 5)});

    // Cells follow the order of the tracks. The limit is inclusive: 180000 ms past the last sample
    // still shows 160, one more millisecond shows nothing. At +30000 the day-old samples tie, so
    // the earlier one gives 100.
    struct Case {
        const char *name;
        qint64 t;
        std::vector<std::optional<QString>> cells;
    } cases[] = {
        {"on a sample; single sample off by 30 s", kT0 + 60000, {"Flow=101", std::nullopt, std::nullopt}},
        {"within 180 s after the last sample",
         kT0 + 3600000 + 180000,
         {"Flow=160", std::nullopt, std::nullopt}},
        {"beyond 180 s", kT0 + 3600000 + 180001, {std::nullopt, std::nullopt, std::nullopt}},
        {"the single sample matches only its millisecond",
         kT0 + 30000,
         {"Flow=100", std::nullopt, "Flow=42"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recorderHistoryCellsFor(c.t, format, history, live), c.cells) << c.name;
    // Without tracks the result has no cells at all, unlike a track without a match, which gives
    // an empty cell.
    EXPECT_TRUE(recorderHistoryCellsFor(kT0, format, {}, live).empty());
}

} // namespace recorder_samples_test

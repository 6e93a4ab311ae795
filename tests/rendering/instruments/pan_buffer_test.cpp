// History chunks: their geometry, the coverage of fetched time, adopting and
// stitching chunks, and the bound on what a history view keeps.

#include "app/rendering/instruments/coverage.h"
#include "app/rendering/instruments/pan_buffer.h"
#include "app/rendering/instruments/pan_chunk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace vo;

using Runs = std::vector<CoverageRun>;

// Time is cut into numbered chunks counted from a fixed origin, so the same instant belongs to the
// same chunk whatever window asks for it. Spans are half-open: the end belongs to the next chunk.
TEST(PanChunkGeometry, ChunksAlignToTheOrigin)
{
    const PanChunkGeometry g{60'000};
    const qint64 o = g.originMs;
    // 256 buckets of 60 000 ms. A request reaches one more bucket out on each side than the span
    // the chunk stands for.
    EXPECT_EQ(g.chunkLengthMs(), 15'360'000);
    EXPECT_EQ(g.canonical(0), (PanChunkSpan{o, o + 15'360'000}));
    EXPECT_EQ(g.requestSpan(0), (PanChunkSpan{o - 60'000, o + 15'360'000 + 60'000}));
    EXPECT_EQ(g.canonical(-2), (PanChunkSpan{o - 30'720'000, o - 15'360'000}));

    // Indices round down, not towards zero; otherwise the chunks on either side of the origin
    // would both be 0. The instant 0 lies 61 644.375 chunks before the origin and so belongs to
    // −61 645.
    const std::pair<qint64, qint64> at[] = {{o, 0},
                                            {o - 1, -1},
                                            {o + 15'359'999, 0},
                                            {o + 15'360'000, 1},
                                            {o - 15'360'000, -1},
                                            {o - 15'360'001, -2},
                                            {0, -61'645}};
    for (const auto &[t, i] : at)
        EXPECT_EQ(g.chunkIndexAt(t), i) << t;

    // Empty and reversed spans need no chunk.
    EXPECT_TRUE(g.chunksCovering(o, o).empty());
    EXPECT_TRUE(g.chunksCovering(o + 5, o).empty());
    // A span ending exactly on a border does not pull in the next chunk; one millisecond more on
    // either side, as below, does.
    EXPECT_EQ(g.chunksCovering(o, o + 15'360'000), std::vector<qint64>{0});
    EXPECT_EQ(g.chunksCovering(o - 1, o + 15'360'001), (std::vector<qint64>{-1, 0, 1}));
    EXPECT_EQ(g.toString(), "PanChunkGeometry(bucket 60000ms x 256, pad 1, origin 946857600000)");
    EXPECT_EQ(g.canonical(0).toString(), "[946857600000,946872960000)");
}

// Adds the spans in the order given, which matters to the cases where a later span joins earlier
// runs.
Coverage coverageOf(std::initializer_list<std::pair<qint64, qint64>> spans)
{
    Coverage c;
    for (const auto &[a, b] : spans)
        c.add(a, b);
    return c;
}

TEST(Coverage, AddMergesTouchingAndOverlappingRuns)
{
    struct Case {
        std::initializer_list<std::pair<qint64, qint64>> adds;
        Runs runs;
    };
    // Runs stay sorted and apart. Touching ends join, while a hole of one millisecond (10 to 11)
    // keeps two runs. Adding [5, 45) bridges three runs at once and leaves [0, 50). Empty and
    // reversed spans add nothing.
    const Case cases[] = {
        {{{0, 10}, {10, 20}}, {{0, 20}}},
        {{{0, 10}, {11, 20}}, {{0, 10}, {11, 20}}},
        {{{20, 30}, {0, 10}}, {{0, 10}, {20, 30}}},
        {{{0, 10}, {20, 30}, {40, 50}, {5, 45}}, {{0, 50}}},
        {{{0, 10}, {20, 30}, {10, 20}}, {{0, 30}}},
        {{{0, 100}, {20, 30}}, {{0, 100}}},
        {{{5, 5}, {9, 3}}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(coverageOf(c.adds).runs(), c.runs) << coverageOf(c.adds).toString().toStdString();
}

// The two runs leave a hole of one millisecond at [10, 11), which the queries below run into or
// step around.
TEST(Coverage, QueriesAndVersion)
{
    Coverage c = coverageOf({{0, 10}, {11, 20}});
    EXPECT_FALSE(c.covers(5, 15));
    EXPECT_TRUE(c.covers(11, 20));
    // An empty span counts as covered even where nothing was fetched, since nothing of it is
    // missing.
    EXPECT_TRUE(c.covers(50, 50));
    EXPECT_EQ(c.gapsIn(0, 30), (Runs{{10, 11}, {20, 30}}));
    EXPECT_EQ(c.gapsIn(-5, 3), (Runs{{-5, 0}}));
    EXPECT_EQ(c.gapsIn(2, 8), Runs{});
    EXPECT_EQ(c.gapsIn(8, 8), Runs{});
    EXPECT_TRUE(c.containsInstant(0));
    // The end is exclusive: 10 is the first instant of the hole, and 19 is the last one covered.
    EXPECT_FALSE(c.containsInstant(10));
    EXPECT_FALSE(c.containsInstant(-1));
    EXPECT_TRUE(c.containsInstant(19));
    EXPECT_EQ(c.startMs(), 0);
    EXPECT_EQ(c.endMs(), 20);
    EXPECT_EQ(c.toString(), "Coverage([0,10), [11,20))");

    // The version tells a holder whether the runs changed, so calls without effect must leave it
    // alone. Filling the hole joins two runs but counts as one change.
    const auto v = c.version();
    c.add(4, 4);
    c.remove(4, 4);
    c.remove(30, 40); // covers nothing
    EXPECT_EQ(c.version(), v);
    c.add(10, 11);
    EXPECT_EQ(c.version(), v + 1);
    EXPECT_TRUE(c.covers(5, 15));
    EXPECT_FALSE(Coverage().startMs());
    EXPECT_FALSE(Coverage().covers(0, 1));
}

// Each case starts from fresh runs. Removing can split a run, trim it, or take several away at
// once.
TEST(Coverage, RemoveSplitsAndTrimsRuns)
{
    struct Case {
        std::pair<qint64, qint64> removed;
        Runs runs;
    };
    // Starting from [0, 30) and [40, 50).
    const Case cases[] = {
        {{10, 20}, {{0, 10}, {20, 30}, {40, 50}}}, {{0, 30}, {{40, 50}}},
        {{25, 45}, {{0, 25}, {45, 50}}},           {{-10, 100}, {}},
        {{30, 40}, {{0, 30}, {40, 50}}},           {{0, 10}, {{10, 30}, {40, 50}}},
    };
    for (const Case &c : cases) {
        Coverage cov = coverageOf({{0, 30}, {40, 50}});
        const auto v = cov.version();
        cov.remove(c.removed.first, c.removed.second);
        EXPECT_EQ(cov.runs(), c.runs) << c.removed.first << ".." << c.removed.second;
        // The version moves by one only if the runs really changed: removing [30, 40) falls into
        // the hole and leaves it as it was.
        EXPECT_EQ(cov.version(), v + (cov.runs() == coverageOf({{0, 30}, {40, 50}}).runs() ? 0 : 1));
    }
}

// Builds a frame of two columns, time first and numbers second; the tests rely on that order when
// they read fields[0] and fields[1]. Without a name the frame can be matched only by its field
// names.
DataFrame frameOf(std::optional<QString> name, std::vector<double> times, std::vector<double> values,
                  const QString &valueName = QStringLiteral("v"))
{
    DataFrame f;
    f.name = std::move(name);
    f.refId = QStringLiteral("A");
    f.fields.push_back(
        Field{QStringLiteral("time"), FieldType::time, Column::fromDoubles(std::move(times)), std::nullopt});
    f.fields.push_back(
        Field{valueName, FieldType::number, Column::fromDoubles(std::move(values)), std::nullopt});
    return f;
}

std::vector<double> timesOf(const DataFrame &f)
{
    std::vector<double> out;
    for (std::size_t i = 0; i < f.fields[0].values.size(); ++i)
        out.push_back(f.fields[0].values.toDouble(i));
    return out;
}

// A geometry with 10 ms buckets of 4: chunk i is [1000 + 40 i, 1040 + 40 i).
const PanChunkGeometry kSmall{10, 1000, 4, 1};

// Chunk 0 stands for [1000, 1040), although its request also brings a bucket from each neighbour.
// Rows outside are dropped, or a border row would appear twice once chunk 1 is stitched on: 1040
// belongs to that one. A frame left without rows disappears.
TEST(PanBuffer, AdoptKeepsOnlyTheChunksOwnSpan)
{
    PanBuffer buffer(kSmall);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Request span [990, 1050): the padding rows and non-numbers are dropped.
    buffer.adopt(
        0, {frameOf(QStringLiteral("s"), {990, 1000, 1010.7, nan, 1039, 1040, 1049}, {1, 2, 3, 4, 5, 6, 7}),
            frameOf(QStringLiteral("pad only"), {990, 1045}, {1, 2})});
    const auto frames = buffer.framesFor(1000, 1040);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(timesOf(frames[0]), (std::vector<double>{1000, 1010.7, 1039}));
    // Values are filtered along with their times: the third row kept is 1039, which came with the
    // value 5.
    EXPECT_EQ(frames[0].fields[1].values.toDouble(2), 5);
    EXPECT_EQ(frames[0].fields[1].values.storage(), Column::Storage::Float64); // still a typed column
    EXPECT_EQ(frames[0].refId, QStringLiteral("A"));

    // Nothing fetched is still known: covered, not missing.
    buffer.adopt(1, {});
    EXPECT_TRUE(buffer.coverage().covers(1000, 1080));
    EXPECT_TRUE(buffer.framesFor(1040, 1080).empty());

    // A chunk adopted again replaces what it held.
    buffer.adopt(0, {frameOf(QStringLiteral("s"), {1020}, {9})});
    EXPECT_EQ(timesOf(buffer.framesFor(1000, 1040)[0]), std::vector<double>{1020});
}

// Frames of the same series are joined over the chunks in order of time, whatever the order of
// adoption.
TEST(PanBuffer, StitchesSeriesAcrossChunksInTimeOrder)
{
    PanBuffer buffer(kSmall);
    // Adopted out of order; a nameless frame matches by its field names.
    buffer.adopt(2, {frameOf(std::nullopt, {1080, 1090}, {8, 9}), frameOf(QStringLiteral("b"), {1085}, {0})});
    buffer.adopt(0, {frameOf(std::nullopt, {1000, 1010}, {0, 1}), frameOf(QStringLiteral("b"), {1005}, {0})});
    buffer.adopt(1, {frameOf(std::nullopt, {1040}, {4}),
                     frameOf(QStringLiteral("b"), {1045}, {0}, QStringLiteral("other"))});
    // Frames of "b" with a different field count: left out; same count with a
    // different field name: still the same series by its name.
    DataFrame wide = frameOf(QStringLiteral("c"), {1001}, {1});
    // The third field makes "c" differ in width between chunk 0 and chunk 3; the result below is
    // expected to hold only the other two series.
    wide.fields.push_back(
        Field{QStringLiteral("x"), FieldType::number, Column::fromDoubles({1}), std::nullopt});
    buffer.adopt(3, {frameOf(QStringLiteral("c"), {1125}, {1})});
    // Adopting chunk 0 again replaces it whole, so its two earlier frames have to be handed over
    // once more.
    buffer.adopt(
        0, {frameOf(std::nullopt, {1000, 1010}, {0, 1}), frameOf(QStringLiteral("b"), {1005}, {0}), wide});

    const auto all = buffer.framesFor(1000, 1160);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[0].name);
    EXPECT_EQ(timesOf(all[0]), (std::vector<double>{1000, 1010, 1040, 1080, 1090}));
    EXPECT_EQ(all[0].fields[1].values.toDouble(4), 9);
    EXPECT_EQ(all[1].name, QStringLiteral("b"));
    EXPECT_EQ(timesOf(all[1]), (std::vector<double>{1005, 1045, 1085}));
    EXPECT_EQ(all[1].fields[1].name, QStringLiteral("v")); // the first frame's field

    // Only the chunks overlapping the span take part.
    const auto middle = buffer.framesFor(1045, 1046);
    ASSERT_EQ(middle.size(), 2u);
    // Whole chunks are returned, not trimmed to the span: asking for 1045 to 1046 yields the row
    // at 1040, because it lies in the same chunk.
    EXPECT_EQ(timesOf(middle[0]), std::vector<double>{1040});
    EXPECT_TRUE(buffer.framesFor(1200, 1300).empty());
    EXPECT_TRUE(buffer.framesFor(1050, 1050).empty());
}

// With room for four chunks, a fifth pushes out the one farthest from the window passed to adopt.
// Its time leaves the coverage too; if it stayed, the gap would not be seen and the chunk would
// not be fetched again.
TEST(PanBuffer, EvictsTheChunksFarthestFromTheWindowAndUncoversThem)
{
    PanBuffer buffer(kSmall, 4);
    for (qint64 i = 0; i < 4; ++i)
        buffer.adopt(i, {frameOf(QStringLiteral("s"), {double(1000 + 40 * i)}, {double(i)})});
    EXPECT_EQ(buffer.coverage().runs(), (Runs{{1000, 1160}}));
    const auto v = buffer.coverage().version();

    // The window sits on chunks 3 and 4: chunk 0 is farthest and goes.
    const PanChunkSpan w3 = kSmall.canonical(3), w4 = kSmall.canonical(4);
    buffer.adopt(4, {frameOf(QStringLiteral("s"), {1160}, {4})}, w3.startMs, w4.endMs);
    EXPECT_EQ(buffer.chunkCount(), 4u);
    EXPECT_FALSE(buffer.holds(0));
    EXPECT_TRUE(buffer.holds(4));
    EXPECT_EQ(buffer.coverage().runs(), (Runs{{1040, 1200}}));
    // At least two changes: chunk 4 was added and chunk 0 removed.
    EXPECT_GT(buffer.coverage().version(), v + 1);
    EXPECT_EQ(buffer.coverage().gapsIn(1000, 1200), (Runs{{1000, 1040}}));

    // Panning back far: the newest chunks go, never the one just adopted.
    const PanChunkSpan wm = kSmall.canonical(-10);
    // A chunk without frames takes up a place like any other. Chunk −10 is [600, 640), so chunk 4
    // is now the farthest.
    buffer.adopt(-10, {}, wm.startMs, wm.endMs);
    EXPECT_TRUE(buffer.holds(-10));
    EXPECT_FALSE(buffer.holds(4));
    EXPECT_EQ(buffer.chunkCount(), 4u);
    EXPECT_FALSE(buffer.coverage().containsInstant(1160));
    EXPECT_TRUE(buffer.coverage().containsInstant(wm.startMs));
    // The coverage the chart holds is the buffer's own.
    EXPECT_EQ(buffer.sharedCoverage().get(), &buffer.coverage());
}

// The window stays on chunk 0 throughout. From chunk 256 on, each newcomer is spared and the
// farthest of the others goes, which is mostly the previous newcomer. At the end 0 to 254 and 299
// are held: 256 chunks in two runs.
TEST(PanBuffer, DefaultBoundIs256Chunks)
{
    PanBuffer buffer(kSmall);
    for (qint64 i = 0; i < 300; ++i)
        buffer.adopt(i, {frameOf(QStringLiteral("s"), {double(kSmall.canonical(i).startMs)}, {1})}, 1000,
                     1040);
    EXPECT_EQ(buffer.chunkCount(), 256u);
    EXPECT_TRUE(buffer.holds(0));   // nearest the window
    EXPECT_TRUE(buffer.holds(299)); // just adopted
    EXPECT_FALSE(buffer.holds(298));
    EXPECT_EQ(buffer.coverage().runs().size(), 2u);
}

} // namespace

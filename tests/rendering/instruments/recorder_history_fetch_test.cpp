// Fetching a full-screen recorder's history: each chunk once, failures never
// retried, a bounded number in flight, nearest the window first, no more for a
// wide window than the buffer holds, and nothing touched after the view is gone.

#include "app/rendering/instruments/recorder_history_fetch.h"

#include "lib/async/shared_task.h"
#include "tests/rendering/instruments/pan_feed_fake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

namespace recorder_history_fetch_test {

using namespace vo;

const PanChunkGeometry kGeometry{60'000};
const qint64 kOrigin = kGeometry.originMs;
const qint64 kChunk = kGeometry.chunkLengthMs();

qint64 at(double chunks)
{
    return kOrigin + qint64(chunks * double(kChunk));
}

using Frames = std::vector<DataFrame>;

// A feed whose fetches wait until the test settles them by hand.
struct FakeFeed : test::PanFeedFake {
    RecorderPanSource source(qint64 ceilingMs) const
    {
        RecorderPanSource s;
        s.geometry = kGeometry;
        s.ceilingMs = ceilingMs;
        s.loadFloor = floorLoader();
        s.fetchChunk = chunkFetcher();
        // One pen per frame, named after the frame.
        s.toSeries = [](const Frames &frames) {
            std::vector<RecorderSeries> pens;
            for (const DataFrame &f : frames) {
                RecorderSeries pen;
                pen.name = f.name.value_or(QString());
                std::vector<RecorderPoint> points;
                for (std::size_t r = 0; r < f.fields[0].values.size(); ++r)
                    points.push_back(RecorderPoint{qint64(f.fields[0].values.toDouble(r)),
                                                   f.fields[1].values.toDouble(r)});
                pen.points = RecorderPointList(std::move(points));
                pens.push_back(std::move(pen));
            }
            return pens;
        };
        return s;
    }

    // Settles the chunk's fetches with one sample in its middle.
    void deliver(qint64 index)
    {
        DataFrame f;
        f.name = QStringLiteral("flow");
        const double t = double(kGeometry.canonical(index).startMs + kChunk / 2);
        f.fields.push_back(
            Field{QStringLiteral("time"), FieldType::time, Column::fromDoubles({t}), std::nullopt});
        f.fields.push_back(Field{QStringLiteral("flow"), FieldType::number,
                                 Column::fromDoubles({double(index)}), std::nullopt});
        for (const auto &done : open(index))
            done.complete(Frames{f});
    }
    void fail(qint64 index)
    {
        for (const auto &done : open(index))
            done.fail(std::make_exception_ptr(std::runtime_error("503")));
    }
    void deliverAll()
    {
        for (qint64 i : indices())
            deliver(i);
    }
};

struct Fixture {
    FakeFeed feed;
    int changes = 0;
    std::unique_ptr<RecorderHistoryFetch> fetch;

    // The tile's data spans chunks 90 to 100; the live edge is at chunk 100.
    explicit Fixture(bool startFloor = true)
    {
        fetch = std::make_unique<RecorderHistoryFetch>(
            feed.source(at(100)), RecorderWindow{double(at(90)), double(at(100))}, [this] { ++changes; });
        if (startFloor)
            fetch->start();
    }
    void show(double fromChunk, double toChunk)
    {
        fetch->onViewWindow(double(at(fromChunk)), double(at(toChunk)));
    }
};

TEST(RecorderHistoryFetch, FetchesEachChunkOnceWhilePanningBackAndForth)
{
    Fixture f;
    f.feed.floor.complete(at(0));
    f.show(95.25, 95.75); // chunks 94..96 with the margin
    EXPECT_EQ(f.feed.indices(), (std::vector<qint64>{95, 94, 96}));
    const FakeFeed::Call &first = f.feed.calls().front();
    EXPECT_EQ(first.startMs, kGeometry.requestSpan(95).startMs);
    EXPECT_EQ(first.endMs, kGeometry.requestSpan(95).endMs);
    EXPECT_EQ(first.bucketMs, 60'000);
    f.feed.deliverAll();
    ASSERT_TRUE(f.fetch->buffer());
    EXPECT_EQ(f.fetch->buffer()->chunkCount(), 3u);

    for (int pass = 0; pass < 3; ++pass) {
        for (double c = 95.25; c > 80; c -= 0.5) {
            f.show(c, c + 0.6);
            f.feed.deliverAll();
        }
        for (double c = 80; c < 95; c += 0.5) {
            f.show(c, c + 0.6);
            f.feed.deliverAll();
        }
    }
    std::vector<qint64> asked = f.feed.indices();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(std::adjacent_find(asked.begin(), asked.end()), asked.end()) << "a chunk was fetched twice";
    EXPECT_EQ(asked.front(), 79);
    EXPECT_EQ(asked.back(), 96);
    EXPECT_TRUE(f.fetch->inFlight().empty());
    EXPECT_GT(f.changes, 0);
}

TEST(RecorderHistoryFetch, KeepsFourInFlightNearestTheCentreFirst)
{
    Fixture f;
    f.feed.floor.complete(at(0));
    f.show(85.25, 94.75); // chunks 84..95: twelve wanted
    EXPECT_EQ(f.feed.indices(), (std::vector<qint64>{89, 90, 88, 91}));
    EXPECT_EQ(f.fetch->inFlight().size(), 4u);
    EXPECT_EQ(f.fetch->queued(), (std::vector<qint64>{87, 92, 86, 93, 85, 94, 84, 95}));

    f.feed.deliver(90);
    EXPECT_EQ(f.feed.indices().back(), 87);
    EXPECT_EQ(f.fetch->inFlight().size(), 4u);
    f.feed.fail(89);
    EXPECT_EQ(f.feed.indices().back(), 92);

    // Drained one at a time, never more than four at once.
    while (f.fetch->inFlight().size() > 0) {
        EXPECT_LE(f.fetch->inFlight().size(), RecorderHistoryFetch::kMaxInFlight);
        f.feed.deliver(*f.fetch->inFlight().begin());
    }
    EXPECT_EQ(f.feed.calls().size(), 12u);
    EXPECT_EQ(f.fetch->failed(), std::set<qint64>{89});
}

TEST(RecorderHistoryFetch, DropsQueuedChunksThatLeftTheWindow)
{
    Fixture f;
    f.feed.floor.complete(at(0));
    f.show(85.25, 94.75); // four started, eight queued
    f.show(40.25, 40.75); // panned far back before any arrived
    EXPECT_EQ(f.fetch->queued(), (std::vector<qint64>{40, 39, 41}));
    f.feed.deliverAll();
    f.feed.deliverAll();
    const std::vector<qint64> asked = f.feed.indices();
    const std::vector<qint64> expected = {89, 90, 88, 91, 40, 39, 41};
    EXPECT_EQ(asked, expected);
}

// Settles every fetch as it starts, until none is left open (or a fetch that
// never ends its refetching has gone on long enough).
void drain(FakeFeed &feed, const RecorderHistoryFetch &fetch)
{
    for (int n = 0; n < 4000 && !fetch.inFlight().empty(); ++n)
        feed.deliver(*fetch.inFlight().begin());
}

TEST(RecorderHistoryFetch, AWideWindowFetchesItsChunksUpToTheBuffersBound)
{
    struct Case {
        double from, to;
        std::size_t wanted; // fetched or queued; the margin chunks included
    };
    // Zoomed out past 64 chunks the window still fetches all of its chunks.
    const Case cases[] = {{30.5, 91.5, 64}, {30.5, 92.5, 65}, {1.0, 99.0, 100}, {-90.5, 99.0, 192}};
    for (const Case &c : cases) {
        Fixture f;
        f.feed.floor.complete(at(-400));
        f.show(c.from, c.to);
        EXPECT_EQ(f.feed.calls().size(), RecorderHistoryFetch::kMaxInFlight) << c.from << ".." << c.to;
        EXPECT_EQ(f.fetch->inFlight().size() + f.fetch->queued().size(), c.wanted) << c.from << ".." << c.to;
        drain(f.feed, *f.fetch);
        EXPECT_EQ(f.feed.calls().size(), c.wanted) << c.from << ".." << c.to;
        EXPECT_TRUE(f.fetch->buffer()->holds(f.fetch->covering()->first)) << "the oldest chunk of the window";
    }
}

TEST(RecorderHistoryFetch, AWindowWiderThanTheBufferFetchesItsChunksNearestTheCentreOnce)
{
    Fixture f;
    f.feed.floor.complete(at(-2000));
    f.show(-899.75, -899.25);
    drain(f.feed, *f.fetch);
    ASSERT_EQ(f.feed.calls().size(), 3u);

    // 1102 chunks with the margin, centred on chunk -451: the 256 the buffer
    // holds are those nearest the centre, each fetched once; the chunks fetched
    // before, far out in the same window, make room for them.
    f.show(-1000.5, 99.5);
    const std::size_t planned = f.fetch->inFlight().size() + f.fetch->queued().size();
    EXPECT_EQ(planned, PanBuffer::kMaxChunks);
    drain(f.feed, *f.fetch);
    EXPECT_EQ(f.feed.calls().size(), 3u + PanBuffer::kMaxChunks);
    std::vector<qint64> asked = f.feed.indices();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(std::adjacent_find(asked.begin(), asked.end()), asked.end()) << "a chunk was fetched twice";
    const PanBuffer &buffer = *f.fetch->buffer();
    EXPECT_EQ(buffer.chunkCount(), PanBuffer::kMaxChunks);
    EXPECT_TRUE(buffer.holds(-451));
    EXPECT_TRUE(buffer.holds(-451 - 128));
    EXPECT_TRUE(buffer.holds(-451 + 127));
    EXPECT_FALSE(buffer.holds(-451 + 128));
    EXPECT_FALSE(buffer.holds(-900));
    EXPECT_TRUE(f.fetch->queued().empty());

    // A pinch out to years stays as bounded.
    Fixture years;
    years.feed.floor.complete(at(-100'000));
    years.show(-90'000, 99);
    EXPECT_EQ(years.fetch->inFlight().size() + years.fetch->queued().size(), PanBuffer::kMaxChunks);
    // Zooming back in fetches the window's own chunks.
    years.show(95.25, 95.75);
    drain(years.feed, *years.fetch);
    EXPECT_TRUE(years.fetch->buffer()->holds(95));
}

TEST(RecorderHistoryFetch, FailedChunksAreNotRetriedUntilReopened)
{
    Fixture f;
    f.feed.floor.complete(at(0));
    f.show(95.25, 95.75);
    f.feed.fail(95);
    f.feed.deliverAll();
    f.show(70.25, 70.75);
    f.feed.deliverAll();
    f.show(95.25, 95.75);
    const std::vector<qint64> asked = f.feed.indices();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 95), 1);
    EXPECT_EQ(f.fetch->failed(), std::set<qint64>{95});
    EXPECT_FALSE(
        f.fetch->buffer()->coverage().covers(kGeometry.canonical(95).startMs, kGeometry.canonical(95).endMs));

    // A new view asks again.
    Fixture reopened;
    reopened.feed.floor.complete(at(0));
    reopened.show(95.25, 95.75);
    EXPECT_EQ(reopened.feed.indices().front(), 95);
}

TEST(RecorderHistoryFetch, DropsResultsThatArriveAfterTheViewClosed)
{
    Fixture f;
    f.show(95.25, 95.75);
    ASSERT_EQ(f.feed.calls().size(), 3u);
    const int changes = f.changes;
    f.fetch.reset();
    f.feed.deliver(95);
    f.feed.fail(94);
    f.feed.floor.complete(at(0));
    EXPECT_EQ(f.changes, changes);
    EXPECT_EQ(f.feed.calls().size(), 3u);
}

TEST(RecorderHistoryFetch, StartOfTheTilesDataStandsInForTheFloor)
{
    // Before the floor arrives nothing before the tile's first sample is fetched.
    Fixture f;
    ASSERT_TRUE(f.fetch->domain());
    EXPECT_EQ(f.fetch->domain()->floorMs, double(at(90)));
    EXPECT_EQ(f.fetch->domain()->ceilingMs, double(at(100)));
    f.show(90, 90.5);
    EXPECT_EQ(f.feed.indices(), (std::vector<qint64>{90, 91}));

    // Once it does, the window's chunk before is fetched at once.
    f.feed.floor.complete(at(10));
    EXPECT_EQ(f.fetch->floorMs(), at(10));
    EXPECT_EQ(f.fetch->domain()->floorMs, double(at(10)));
    EXPECT_EQ(f.feed.indices(), (std::vector<qint64>{90, 91, 89}));

    // A floor that fails is silent: the tile's span stays the limit.
    Fixture failing;
    failing.feed.floor.fail(std::make_exception_ptr(std::runtime_error("no floor")));
    failing.show(90, 90.5);
    EXPECT_FALSE(failing.fetch->floorMs());
    EXPECT_EQ(failing.feed.indices(), (std::vector<qint64>{90, 91}));
    EXPECT_EQ(failing.fetch->domain()->floorMs, double(at(90)));
}

TEST(RecorderHistoryFetch, NoDomainAndNoFetchesWhenTheFloorIsAtTheLiveEdge)
{
    Fixture f;
    f.feed.floor.complete(at(100));
    EXPECT_FALSE(f.fetch->domain());
    f.show(99.2, 99.75);
    EXPECT_TRUE(f.feed.calls().empty());

    // Without any floor or seed there is nothing to pan either.
    FakeFeed feed;
    RecorderHistoryFetch bare(feed.source(at(100)), std::nullopt, {});
    EXPECT_FALSE(bare.domain());
    bare.onViewWindow(double(at(99.25)), double(at(99.75)));
    EXPECT_TRUE(feed.calls().empty());
}

TEST(RecorderHistoryFetch, StitchesArrivedChunksForTheWindow)
{
    Fixture f;
    f.feed.floor.complete(at(0));
    f.show(95.25, 95.75);
    EXPECT_FALSE(f.fetch->materialised());
    EXPECT_EQ(f.fetch->covering(), (std::pair<qint64, qint64>{94, 96}));
    // While the tile's pens show, their span is not drawn as unfetched.
    const std::shared_ptr<const Coverage> coverage = f.fetch->domain()->coverage;
    EXPECT_TRUE(coverage->covers(at(90), at(100)));
    const auto version = coverage->version();
    f.feed.deliver(96);
    f.feed.deliver(94);
    // Once stitched pens show, only fetched chunks count, in the same object.
    EXPECT_EQ(f.fetch->domain()->coverage, coverage);
    EXPECT_GT(coverage->version(), version);
    EXPECT_TRUE(coverage->covers(at(94), at(95)));
    EXPECT_FALSE(coverage->containsInstant(at(95.5)));
    EXPECT_TRUE(coverage->covers(at(96), at(97)));
    ASSERT_TRUE(f.fetch->materialised());
    ASSERT_EQ(f.fetch->materialised()->size(), 1u);
    const RecorderSeries &pen = f.fetch->materialised()->front();
    EXPECT_EQ(pen.name, "flow");
    ASSERT_EQ(pen.points.size(), 2u);
    EXPECT_EQ(pen.points[0].value, 94);
    EXPECT_EQ(pen.points[1].value, 96);

    // Far from every fetched chunk the tile's pens show again.
    f.show(50.25, 50.75);
    EXPECT_FALSE(f.fetch->materialised());
}

TEST(RecorderHistoryFetch, StitchedPensStopAtTheLiveEdge)
{
    // The view holds still at the live edge it opened with: a chunk that
    // reaches past it (fetched later, when the backend had more) adds nothing
    // after it, so the pen's last reading is the one at the edge.
    FakeFeed feed;
    RecorderHistoryFetch fetch(feed.source(at(99.5)), RecorderWindow{double(at(99)), double(at(99.5))}, {});
    fetch.start();
    feed.floor.complete(at(0));
    fetch.onViewWindow(double(at(99)), double(at(99.5)));
    DataFrame f;
    f.name = QStringLiteral("flow");
    f.fields.push_back(Field{QStringLiteral("time"), FieldType::time,
                             Column::fromDoubles({double(at(99.25)), double(at(99.5)), double(at(99.75))}),
                             std::nullopt});
    f.fields.push_back(
        Field{QStringLiteral("flow"), FieldType::number, Column::fromDoubles({1, 2, 3}), std::nullopt});
    for (const auto &done : feed.open(99))
        done.complete(Frames{f});
    ASSERT_TRUE(fetch.materialised());
    const RecorderSeries &pen = fetch.materialised()->front();
    ASSERT_EQ(pen.points.size(), 2u);
    EXPECT_EQ(pen.points[1].timeMs, at(99.5));
    EXPECT_EQ(pen.points[1].value, 2);
    EXPECT_TRUE(fetch.buffer()->holds(99)) << "the chunk itself is kept whole";
}

TEST(RecorderHistoryFetch, SeedWindowSpansEveryPen)
{
    const auto pen = [](std::vector<qint64> times) {
        RecorderSeries s;
        std::vector<RecorderPoint> points;
        for (qint64 t : times)
            points.push_back(RecorderPoint{t, 1.0});
        s.points = RecorderPointList(std::move(points));
        return s;
    };
    RecorderSeries setpoint = pen({50, 400});
    setpoint.isSetpoint = true;
    const auto w = recorderSeedWindow({pen({100, 200}), setpoint, pen({})});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->startMs, 50);
    EXPECT_EQ(w->endMs, 400);
    EXPECT_FALSE(recorderSeedWindow({pen({100})}));
    EXPECT_FALSE(recorderSeedWindow({}));
    EXPECT_EQ(recorderRoundMs(2.5), 3);
    EXPECT_EQ(recorderRoundMs(-2.5), -3);
    EXPECT_EQ(recorderRoundMs(2.4), 2);
}

} // namespace recorder_history_fetch_test

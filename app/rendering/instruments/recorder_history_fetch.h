#pragma once

// The history side of a full-screen recorder, apart from any widget: it
// resolves the floor once, fetches the chunks around whatever window the chart
// reports, keeps them in a bounded PanBuffer and stitches them into pens.
//
// Fetching is bounded too: a pinch out to years must not send thousands of
// requests. At most kMaxInFlight fetches run at once, those nearest the
// window's centre first; chunks that left the window before their turn are not
// fetched; and a window wider than the buffer fetches no more chunks than the
// buffer holds, those nearest its centre. A failed chunk is not fetched again
// while this object lives. Results that arrive after it is gone are dropped.
//
// The view holds still at the live edge it opened with: stitched pens end
// there, also when a chunk fetched later reaches past it.

#include "app/rendering/instruments/pan_buffer.h"
#include "app/rendering/instruments/pan_chunk.h"
#include "app/rendering/instruments/recorder_layout.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vo {

class RecorderHistoryFetch {
public:
    static constexpr std::size_t kMaxInFlight = 4;

    // `seedWindow` is the span of the tile's pens: its start stands in for the
    // floor until (or unless) the floor arrives. `changed` is told whenever the
    // pens to show, the pan domain or the coverage changed.
    RecorderHistoryFetch(RecorderPanSource source, std::optional<RecorderWindow> seedWindow,
                         std::function<void()> changed);
    ~RecorderHistoryFetch();
    RecorderHistoryFetch(const RecorderHistoryFetch &) = delete;
    RecorderHistoryFetch &operator=(const RecorderHistoryFetch &) = delete;

    // Resolves the floor in the background; a failure is silent.
    void start();
    // The chart's visible window changed.
    void onViewWindow(double startMs, double endMs);

    // What the chart may pan over: from the floor to the live edge. Its
    // coverage is the buffer's, plus the span of the tile's own pens while
    // those are on show (they are data at hand, not unfetched time). None while
    // there is no floor, or when the floor is not before the live edge.
    std::optional<PanDomain> domain();
    // The pens stitched from the buffer for the last window with a chunk of
    // margin, up to the live edge; null until a chunk there has arrived.
    RecorderPens materialised() const;

    const PanBuffer *buffer() const;
    std::optional<qint64> floorMs() const;
    const std::set<qint64> &inFlight() const;
    const std::set<qint64> &failed() const;
    // Chunks the last window still wants, nearest its centre first.
    const std::vector<qint64> &queued() const;
    // First and last chunk index of the last window, with a chunk of margin.
    std::optional<std::pair<qint64, qint64>> covering() const;

    struct State;

private:
    std::shared_ptr<State> d;
};

// The instant rounded to whole milliseconds, halves away from zero.
qint64 recorderRoundMs(double ms);

// The span of every sample of every pen (setpoint and hidden pens too); none
// without samples or when it is empty.
std::optional<RecorderWindow> recorderSeedWindow(const std::vector<RecorderSeries> &pens);

} // namespace vo

#pragma once

// What panel and consolidated loads share: the pin wait (a retry after an
// upstream time-out waits until its pin is due and asks for the window that
// timed out) and the retry policy applied to a failed build.

#include "app/data/grafana/query_exceptions.h"
#include "app/data/grafana/query_pins.h"
#include "lib/async/clock.h"
#include "lib/reactive/reactive.h"

#include <QHash>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace vo {

QCoro::Task<TimeRange> windowFor(std::shared_ptr<QueryPins> pins, QueryKey key, TimeRange current,
                                 std::shared_ptr<QueryCancel> cancel, async::TimerSource *timers);

// The delay before the next attempt after a failure, or none for no retry.
std::optional<std::chrono::milliseconds> panelQueryRetry(int retryCount, const std::exception_ptr &error);

// Pins a key after a time-out: an upstream time-out for its own delay, a
// transport time-out for 30 s. Other failures leave no pin.
void pinAfterFailure(QueryPins &pins, const QueryKey &key, const TimeRange &range,
                     const std::exception_ptr &error);

// Retry counts of failed loads, per key, across rebuilds.
class QueryRetries {
public:
    // The attempt this build is: 0 unless it was started by a scheduled retry.
    int begin(const QueryKey &key) { return static_cast<int>(m_retrying.take(key)); }
    // After a failure: rebuilds through the ref after the policy's delay, unless
    // the build is replaced first.
    void schedule(reactive::Ref &ref, const QueryKey &key, int attempt, const std::exception_ptr &error,
                  async::TimerSource &timers);

private:
    QHash<QueryKey, qint64> m_retrying;
};

extern const reactive::Provider<std::shared_ptr<QueryRetries>> queryRetriesProvider;

} // namespace vo

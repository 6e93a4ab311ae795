/*
 * Decides when a failed load may ask again and for which window. A time-out pins its window under
 * the load's key, and the next build's windowFor waits until that pin is due and returns the
 * pinned window instead of the current one. Separately, schedule asks panelQueryRetry for a delay
 * and rebuilds through the ref when it has passed. The attempt number crosses the rebuild in
 * m_retrying, where begin takes it out.
 */
#include "app/data/grafana/panel_query_retry.h"

#include "lib/async/cancellation.h"
#include "lib/async/delay.h"
#include "lib/http/transport_error.h"

#include <stdexcept>
#include <typeinfo>

namespace vo {

namespace {

bool isTransportTimeout(const http::TransportError &e)
{
    using K = http::TransportError::Kind;
    return e.kind == K::ConnectTimeout || e.kind == K::SendTimeout || e.kind == K::ReceiveTimeout;
}

} // namespace

QCoro::Task<TimeRange> windowFor(std::shared_ptr<QueryPins> pins, QueryKey key, TimeRange current,
                                 std::shared_ptr<QueryCancel> cancel, async::TimerSource *timers)
{
    const std::optional<QueryPin> pin = pins->take(key, current);
    if (!pin)
        co_return current;
    const qint64 remaining = pins->now().msecsTo(pin->due);
    if (remaining > 0) {
        // The listener holds stop by reference, so it must be removed before this block ends;
        // swallowing Cancelled makes sure the removal is reached. If cancel has already fired,
        // onCancel runs the listener at once and the delay starts with a cancelled token.
        async::CancellationSource stop;
        const int listener = cancel ? cancel->onCancel([&stop] { stop.cancel(); }) : 0;
        try {
            co_await async::delay(*timers, std::chrono::milliseconds(remaining), stop.token());
        } catch (const async::Cancelled &) {
        }
        if (cancel)
            cancel->removeListener(listener);
        // Checked even after a wait that ran its full time. A cancel 4 s into a 10 s wait pins the
        // window again for the remaining 6 s.
        if (cancel && cancel->isCancelled()) {
            // The pin keeps its due time for the next build.
            pins->pin(key, pin->range,
                      std::chrono::milliseconds(std::max<qint64>(0, pins->now().msecsTo(pin->due))));
            throw QueryCancelledException();
        }
    }
    co_return pin->range;
}

std::optional<std::chrono::milliseconds> panelQueryRetry(int retryCount, const std::exception_ptr &error)
{
    using namespace std::chrono_literals;
    try {
        std::rethrow_exception(error);
    } catch (const QueryCancelledException &) {
        return std::nullopt;
    } catch (const std::logic_error &) {
        return std::nullopt; // a programming fault: a bad state, a range error
    } catch (const std::bad_cast &) {
        return std::nullopt;
    } catch (const QueryRejectedException &) {
        return std::nullopt;
    } catch (const QueryTimeoutException &e) {
        // An upstream time-out gets one retry, after the delay it carries; a second one in a row
        // ends the retries.
        if (retryCount == 0)
            return std::chrono::duration_cast<std::chrono::milliseconds>(e.retryAfter);
        return std::nullopt;
    } catch (const http::TransportError &e) {
        // A 4xx answer or a transport time-out ends the retries. Other transport errors, including
        // those without a status, leave the handler and reach the backoff below.
        const std::optional<int> status = e.status();
        if (status && *status >= 400 && *status <= 499)
            return std::nullopt;
        if (isTransportTimeout(e))
            return std::nullopt;
    } catch (...) {
    }
    if (retryCount >= 2)
        return std::nullopt;
    // Attempt 0 waits 2 s and attempt 1 waits 4 s; attempt 2 was stopped above, so a load is built
    // at most three times in a row.
    return std::chrono::milliseconds(std::chrono::seconds(2LL << retryCount));
}

void pinAfterFailure(QueryPins &pins, const QueryKey &key, const TimeRange &range,
                     const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QueryTimeoutException &e) {
        pins.pin(key, range, e.retryAfter);
    } catch (const http::TransportError &e) {
        // panelQueryRetry schedules nothing for this failure, so the pin acts on whichever build
        // comes next for the key.
        if (isTransportTimeout(e))
            pins.pin(key, range, std::chrono::seconds(30));
    } catch (...) {
    }
}

void QueryRetries::schedule(reactive::Ref &ref, const QueryKey &key, int attempt,
                            const std::exception_ptr &error, async::TimerSource &timers)
{
    const std::optional<std::chrono::milliseconds> delay = panelQueryRetry(attempt, error);
    if (!delay || !ref.mounted())
        return;
    // Held weakly so that a pending timer does not keep a discarded ref alive.
    std::weak_ptr<reactive::Ref> weakRef = ref.shared_from_this();
    auto timer = timers.singleShot(*delay, [this, weakRef, key, attempt] {
        auto r = weakRef.lock();
        if (!r || !r->mounted())
            return;
        // Stored before the invalidation, so that the rebuild's begin finds it and does not count
        // as attempt 0.
        m_retrying.insert(key, attempt + 1);
        r->invalidateSelf();
    });
    ref.onDispose([timer] { timer->cancel(); });
}

const reactive::Provider<std::shared_ptr<QueryRetries>> queryRetriesProvider =
    reactive::Provider<std::shared_ptr<QueryRetries>>("queryRetriesProvider", [](reactive::Ref &) {
        return std::make_shared<QueryRetries>();
    }).keepAlive();

} // namespace vo

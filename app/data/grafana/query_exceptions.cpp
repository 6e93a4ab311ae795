/*
 * Builds the texts of the query exceptions and runs the cancel signal that loads share. A
 * QueryCancel fires once, and listeners added afterwards run immediately.
 */
#include "app/data/grafana/query_exceptions.h"

#include <algorithm>

namespace vo {

bool isQueryCancellation(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QueryCancelledException &) {
        return true;
    } catch (...) {
        return false;
    }
}

// A negative delay becomes 0. The body needs this-> because the parameters hide the members, and
// message has already been moved from.
QueryTimeoutException::QueryTimeoutException(QString message, std::chrono::seconds retryAfter)
    : message(std::move(message)), retryAfter(std::clamp(retryAfter, std::chrono::seconds(0), kMaxRetryAfter))
{
    m_what =
        ("QueryTimeoutException(" + this->message + ", " + QString::number(this->retryAfter.count()) + "s)")
            .toStdString();
}

QueryRejectedException::QueryRejectedException(int status) : status(status)
{
    m_what = "QueryRejectedException(HTTP " + std::to_string(status) + ")";
}

void QueryCancel::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    // With the flag set and the list moved out first, a listener can call cancel or onCancel again
    // without disturbing this loop.
    auto listeners = std::move(m_listeners);
    m_listeners.clear();
    for (auto &[id, fn] : listeners)
        fn();
}

int QueryCancel::onCancel(std::function<void()> fn)
{
    const int id = ++m_next;
    if (m_cancelled)
        fn();
    else
        m_listeners.emplace(id, std::move(fn));
    return id;
}

} // namespace vo

#include "app/data/grafana/query_exceptions.h"

namespace vo {

QueryTimeoutException::QueryTimeoutException(QString message, std::chrono::seconds retryAfter)
    : message(std::move(message)), retryAfter(retryAfter)
{
    m_what = ("QueryTimeoutException(" + this->message + ", " + QString::number(retryAfter.count()) + "s)")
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

#pragma once

#include "lib/async/clock.h"
#include "lib/http/interceptor.h"

#include <QString>
#include <QUrl>

#include <boost/json/object.hpp>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace vo {

// One failed request, or a run of identical consecutive ones.
struct RecentFailure {
    QString method;
    QString url; // already redacted
    std::optional<int> status;
    std::optional<QString> message;
    int count = 1;
    qint64 atMs = 0;

    RecentFailure repeated(qint64 at) const;
    boost::json::object toJson() const;
    bool operator==(const RecentFailure &) const = default;
};

// The last failed requests, for field reports.
class FailureLog {
public:
    static constexpr size_t kLimit = 10;
    explicit FailureLog(const async::Clock &clock = async::systemClock()) : m_clock(clock) {}

    void record(const std::optional<QString> &message, const QString &method, std::optional<int> status,
                const QString &url);
    std::vector<RecentFailure> entries() const { return {m_entries.begin(), m_entries.end()}; }

private:
    const async::Clock &m_clock;
    std::deque<RecentFailure> m_entries;
};

// The path and query of a request URI as field reports may carry it.
QString redactRequestUrl(const QUrl &uri);

// "kind: message", cut to 200 characters.
QString failureMessage(const http::TransportError &error);

// Records every failed request but cancellations, then passes the failure on unchanged.
class FailureLogInterceptor final : public http::Interceptor {
public:
    explicit FailureLogInterceptor(std::shared_ptr<FailureLog> log) : m_log(std::move(log)) {}
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override;

private:
    std::shared_ptr<FailureLog> m_log;
};

std::shared_ptr<http::Interceptor> failureLogInterceptor(std::shared_ptr<FailureLog> log);

} // namespace vo

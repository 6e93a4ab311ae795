#pragma once

// What a panel query can fail with besides transport and application errors:
// a time-out upstream (retry later), a rejection (never retry) and a
// cancellation (the caller went away; ignore). Plus the caller's cancel signal.

#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace vo {

class QueryCancelledException : public std::exception {
public:
    const char *what() const noexcept override { return "QueryCancelledException"; }
    QString toString() const { return QStringLiteral("QueryCancelledException"); }
};

// Whether a failure is a query's cancellation: nothing failed, the caller went away.
bool isQueryCancellation(const std::exception_ptr &failure);

class QueryTimeoutException : public std::exception {
public:
    static QString defaultMessage()
    {
        return QStringLiteral("This range took too long to load. Try again shortly.");
    }
    static constexpr std::chrono::seconds kDefaultRetryAfter{30};
    // The longest wait a peer can ask for; more is held to it.
    static constexpr std::chrono::seconds kMaxRetryAfter{24 * 3600};

    explicit QueryTimeoutException(QString message = defaultMessage(),
                                   std::chrono::seconds retryAfter = kDefaultRetryAfter);
    QString message;
    std::chrono::seconds retryAfter;
    QString toString() const { return QString::fromStdString(m_what); }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

class QueryRejectedException : public std::exception {
public:
    explicit QueryRejectedException(int status);
    int status;
    QString toString() const { return QString::fromStdString(m_what); }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// A one-shot cancel signal owned by the caller of a query.
class QueryCancel {
public:
    QueryCancel() = default;
    QueryCancel(const QueryCancel &) = delete;
    QueryCancel &operator=(const QueryCancel &) = delete;

    // Fires the signal; later calls do nothing.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // Called once when fired (at once when already fired). Returns an id for removeListener.
    int onCancel(std::function<void()> fn);
    void removeListener(int id) { m_listeners.erase(id); }

private:
    bool m_cancelled = false;
    int m_next = 0;
    std::map<int, std::function<void()>> m_listeners;
};

} // namespace vo

#pragma once

#include "lib/async/clock.h"
#include "lib/http/interceptor.h"
#include "lib/json/exact_parse.h"
#include "lib/memory/answer_budget.h"


#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace http {

class ConnectionPool;

struct ClientOptions {
    // Relative request URLs are appended to it; empty: requests carry their own URL.
    QUrl baseUrl;
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // The whole request, from sending to the last byte of the answer, must end
    // within this; the receive time-out alone only measures silences.
    std::optional<std::chrono::milliseconds> totalTimeout = std::chrono::minutes(2);
    // Answers longer than this are cut off and fail: bodies are held in memory.
    // A request may set its own (Request::maxBodyBytes).
    qint64 maxBodyBytes = 8 * 1024 * 1024;
    // A JSON answer may make at most this much of its values once read; one
    // that would make more fails as too large, however short its text.
    std::size_t maxParsedBytes = json::kDefaultMaxParsedBytes;
    // What the bodies of the answers in flight are taken from, over every
    // client that shares it; an answer that would pass it fails as too large.
    // Null: the process's budget.
    memory::AnswerBudget *budget = nullptr;
    // Called once an answer given up for its size or for its time has been
    // let go, so that the process can hand the freed pages back to the system.
    std::function<void()> onAnswerRefused;
    // Idle pooled connections are closed after this long; unset: the transport's default.
    std::optional<std::chrono::seconds> idleKeepAlive;
    // Time-outs run on these timers (the process's timers when null).
    async::TimerSource *timers = nullptr;
    // Redirects within the request's origin are followed, others refused.
    // Off: a redirect is the answer (a failure with status 3xx and its Location).
    bool followRedirects = true;
};

// An HTTP/1.1 client with an interceptor chain.
//
// Each added interceptor wraps the client built so far: the first one added
// sits next to the transport and sees an answer or a failure first; the last
// one added sees the request first. A failure leaving send() is settled.
//
// The transport is the client's own, over TCP or TLS sockets on the
// client's thread, with kept-alive connections per origin: every byte of an
// answer passes its limits as it comes, so a head or a body without end is
// given up at its size or its time, and its connection closed at once.
class Client : public std::enable_shared_from_this<Client> {
public:
    static std::shared_ptr<Client> create(ClientOptions options = {});
    ~Client();

    void addInterceptor(std::shared_ptr<Interceptor> interceptor);
    const std::vector<std::shared_ptr<Interceptor>> &interceptors() const { return m_interceptors; }
    const ClientOptions &options() const { return m_options; }

    // Sends through the whole chain. Throws TransportError.
    QCoro::Task<Response> send(Request request);
    // Sends without any interceptor.
    QCoro::Task<Response> sendBare(Request request);
    // The absolute URL a request goes to.
    QUrl resolve(const QUrl &url) const;

private:
    explicit Client(ClientOptions options);
    QCoro::Task<Response> callAt(std::ptrdiff_t index, Request request);
    QCoro::Task<Response> transport(Request request);
    async::TimerSource &timers() const;

    ClientOptions m_options;
    std::vector<std::shared_ptr<Interceptor>> m_interceptors;
    std::unique_ptr<ConnectionPool> m_pool;
};

} // namespace http

#pragma once

#include "lib/async/clock.h"
#include "lib/http/interceptor.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace http {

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
    // Called once the body of an answer refused for its size has been let go,
    // so that the process can hand the freed pages back to the system.
    std::function<void()> onAnswerRefused;
    // Idle pooled connections are closed after this long; unset: the transport's default.
    std::optional<std::chrono::seconds> idleKeepAlive;
    // Time-outs run on these timers (the process's timers when null).
    async::TimerSource *timers = nullptr;
    // Redirects within the request's origin are followed, others refused.
    // Off: a redirect is the answer (a failure with status 3xx and its Location).
    bool followRedirects = true;
};

// An HTTP client over QNetworkAccessManager with an interceptor chain.
//
// Each added interceptor wraps the client built so far: the first one added
// sits next to the transport and sees an answer or a failure first; the last
// one added sees the request first. A failure leaving send() is settled.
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
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

} // namespace http

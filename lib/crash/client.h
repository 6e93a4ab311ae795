#pragma once

// A small client for a crash-reporting server: it keeps the breadcrumb trail
// and sends events as envelopes, in the background, a few at a time. It never
// throws and never reports its own failures anywhere (that could loop).

#include "lib/async/clock.h"
#include "lib/crash/breadcrumb_ring.h"
#include "lib/crash/dsn.h"
#include "lib/crash/event.h"

#include <QByteArray>
#include <QDateTime>

#include <chrono>
#include <memory>
#include <optional>

namespace crash {

struct ClientOptions {
    Dsn dsn;
    QString environment;
    QString release;
    boost::json::object contexts;
    SdkInfo sdk{QStringLiteral("crash-client"), QStringLiteral("1.0.0")};
    std::size_t breadcrumbCapacity = BreadcrumbRing::kDefaultCapacity;
    // Envelopes on the wire at once, and waiting behind them; beyond that new events are dropped.
    int maxInFlight = 3;
    int maxQueued = 20;
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds transferTimeout{30000};
    const async::Clock *clock = nullptr;  // the system clock when null
    async::TimerSource *timers = nullptr; // for the time-outs; the process's timers when null
};

struct ClientStats {
    int sent = 0;    // accepted by the server
    int failed = 0;  // refused or lost on the way
    int dropped = 0; // never sent: queue full or the server asked to wait
};

class Client {
public:
    explicit Client(ClientOptions options);
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    void addBreadcrumb(Breadcrumb crumb);
    const BreadcrumbRing &breadcrumbs() const { return m_breadcrumbs; }

    // Completes the event (id when it has none, time, platform, environment,
    // release, the breadcrumb trail, contexts) and sends it in the background.
    // Returns its id, or nothing when it was dropped.
    std::optional<QString> capture(Event event);

    const ClientOptions &options() const { return m_options; }
    ClientStats stats() const;
    int inFlight() const;
    // The instant before which the server asked not to be sent events, if it did.
    std::optional<QDateTime> blockedUntil() const;

    // Shared with the sends in flight, which may outlive the client.
    struct State;

private:
    ClientOptions m_options;
    BreadcrumbRing m_breadcrumbs;
    std::shared_ptr<State> m_state;
};

// How long the server asks the client to wait before sending further error
// events: from its rate-limit header ("60:error;default:organization, …"),
// else from Retry-After on a 429 (60 s when it gives none). None: no wait.
std::optional<std::chrono::seconds> retryAfterOf(int status, const std::optional<QByteArray> &rateLimits,
                                                 const std::optional<QByteArray> &retryAfter);

} // namespace crash

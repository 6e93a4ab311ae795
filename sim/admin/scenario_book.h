#pragma once

#include "sim/alerts/alert_book.h"
#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace async {
class TimerHandle;
class TimerSource;
} // namespace async

namespace sim {

// The demo site's replay scenarios: simulated faults a super admin triggers.
// A scenario is requested, runs (its alert rule fires) for its duration,
// recovers (the rule resolves), then cannot run again until its cooldown has
// passed; one runs at a time.
class ScenarioBook {
public:
    using Clock = std::function<QDateTime()>;
    static constexpr qint64 kStartDelayMs = 2000; // requested -> running

    ScenarioBook(Accounts &accounts, AlertBook &alerts, Clock clock, async::TimerSource &timers);
    ~ScenarioBook();
    void install(HttpServer &server);

    struct Request {
        qint64 id = 0;
        QString state; // requested, running, recovering, done, cancelled, rejected
        bool cancelRequested = false;
        QDateTime requestedAt, startedAt, finishedAt;
        std::optional<qint64> t0Ms;
        QString requestedBy;
        QString reason;
        QString waiting;
    };
    struct Scenario {
        QString key, title, equipment, description, rule;
        int durationS = 0, recoveryS = 0, cooldownS = 0;
        std::optional<Request> last;
        QDateTime cooldownUntil;
    };

    // Moves every request along to the clock's time.
    void advance();
    const QList<Scenario> &scenarios() const { return m_scenarios; }

private:
    boost::json::object board() const;
    boost::json::object requestJson(const Scenario &s) const;
    Scenario *find(const QString &key);
    Scenario *activeOne();
    void tickWhileActive();

    Accounts &m_accounts;
    AlertBook &m_alerts;
    Clock m_clock;
    async::TimerSource &m_timers;
    QList<Scenario> m_scenarios;
    qint64 m_nextId = 40;
    std::shared_ptr<async::TimerHandle> m_tick;
};

} // namespace sim

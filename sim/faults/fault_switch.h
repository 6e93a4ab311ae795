#pragma once

#include "lib/async/clock.h"
#include "sim/faults/fault_rule.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace sim {

// What to do with one frame a WebSocket endpoint sends.
struct FrameFault {
    std::chrono::milliseconds delay{0};
    bool duplicate = false;
};

// The stand-in's fault switch: an ordered list of rules that the server asks
// about each request and each WebSocket connection, and that socket endpoints
// ask about each frame they send. For every question the first rule that
// matches and is not used up applies, and counts as one hit; a rule with a
// fraction applies to a match only when its draw from a seeded random source
// says so, otherwise the rules after it are asked.
class FaultSwitch {
public:
    struct Entry {
        FaultRule rule;
        int hits = 0;
    };

    explicit FaultSwitch(quint64 seed = 1);
    ~FaultSwitch();

    void add(FaultRule rule);
    // Removes every rule and starts the random source again from its seed, so
    // that a test run after a clear draws the same as a fresh stand-in.
    void clear();
    void setSeed(quint64 seed);
    const std::vector<Entry> &rules() const { return m_rules; }

    // Delays run on these timers (the process's timers until set).
    void setTimers(async::TimerSource &timers) { m_timers = &timers; }
    async::TimerSource &timers() const { return *m_timers; }

    // The HTTP rule for a request (method in upper case, decoded path), if any.
    std::optional<FaultRule> forRequest(const QByteArray &method, const QString &path);

    // Whether the backend is down for this request as long as the rules stand:
    // the first HTTP rule that would take it answers a server error (500 and
    // above) or drops it, and has neither a count nor a fraction. Counts no hit.
    // What the backend pushes from the same request is withheld meanwhile.
    bool isDown(const QByteArray &method, const QString &path) const;

    // The status to fail one history chunk query with, or none; asked for each
    // chunk query a request carries, by the request's decoded path.
    std::optional<int> failHistoryChunk(const QString &path);

    // The rule for one GraphQL operation, by the request's decoded path, "/"
    // and the operation's first field (/goalert/north-works/graphql/updateAlerts).
    std::optional<FaultRule> forGraphQL(const QString &operationPath);

    // WebSocket hooks, by the decoded path of the upgrade request.
    // The status to refuse an upgrade with, or none to let it through.
    std::optional<int> refuseUpgrade(const QString &path);
    // How long after opening the connection is cut, or none; asked once per connection.
    std::optional<std::chrono::milliseconds> dropAfter(const QString &path);
    // Whether a new connection stops reading (and so answers no ping); asked once per connection.
    bool noPong(const QString &path);
    // What happens to the next frame sent on a connection to this path.
    FrameFault forFrame(const QString &path);

private:
    std::optional<FaultRule> take(const QString &method, const QString &path,
                                  std::initializer_list<FaultAction> actions);
    bool draw(double fraction);

    std::vector<Entry> m_rules;
    struct RandomSource;
    quint64 m_seed;
    std::unique_ptr<RandomSource> m_random;
    async::TimerSource *m_timers = &async::systemTimers();
};

} // namespace sim

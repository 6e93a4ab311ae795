#pragma once

#include "lib/async/clock.h"
#include "sim/auth/accounts.h"
#include "sim/auth/passkeys.h"
#include "sim/plant/plant.h"
#include "sim/server/http_server.h"
#include "sim/stepup/stepup_store.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sim {

// The purpose of the step-up challenges a command run is bound to.
inline constexpr const char *kCommandPurpose = "command";

// Seconds from a run's approval until it starts at the site, and between
// the reports of its steps.
inline constexpr int kRunStartSeconds = 1;
inline constexpr int kRunStepSeconds = 2;
// A hand-over whose outcome the site did not confirm settles this long after approval.
inline constexpr int kDispatchSettleSeconds = 8;
// A run the site has not finished this long after its start is given up: from
// then on the backend reports it interrupted, never running.
inline constexpr int kRunGiveUpSeconds = 10 * 60;

// One command of a site's catalogue.
struct PlantCommand {
    QString site;
    QString id;
    QString label;
    QString description;
    QString confirmationText;
    boost::json::array steps;       // {"position","label","device_name","kind","n","mode","plc"?}
    std::optional<bool> armedReady; // left off the wire when none
    QStringList armedReasons;
    std::optional<QString> minRole; // left off the wire when none
    QDateTime updatedAt;
    // The site does not confirm the hand-over: the approval answers
    // "dispatch_unknown" and the run settles later.
    bool handsOverUnknown = false;
    // The site's PLC gateway answers from its simulator, not the plant.
    bool simulated = false;

    // As the catalogue says it: armed_ready, else only relays and contact outputs.
    bool ready() const;
    boost::json::object toJson() const;
};

// One run of a command, in any state.
struct CommandRunRecord {
    QString id;
    QString site;
    QString commandId;
    QString label;
    QString status; // the wire word: "pending", "verified", "running", "succeeded", …
    QString source = QStringLiteral("solvane");
    QString requesterEmail; // empty: not given
    QString requesterName;  // empty: not given
    QString authRung;       // empty until approved
    QDateTime createdAt;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> finishedAt;
    boost::json::array stepResults;

    boost::json::object toJson() const;
};

// The backend's plant commands: per-site catalogues, their runs, and the
// challenge through which a run is asked for; the step-up store's verified
// hook starts the run, which then plays out on the timers (see sim/README.md).
class CommandBook {
public:
    using Clock = std::function<QDateTime()>;
    CommandBook(Accounts &accounts, const Plant &plant, PasskeySignIn &passkeys, StepUpStore &stepUp,
                Clock clock, async::TimerSource &timers);
    ~CommandBook();
    CommandBook(const CommandBook &) = delete;
    CommandBook &operator=(const CommandBook &) = delete;

    void addCommand(PlantCommand command);
    void addRun(CommandRunRecord run);

    const PlantCommand *command(const QString &site, const QString &id) const;
    // The command as the site's engineers change it (tests change texts and steps).
    PlantCommand *command(const QString &site, const QString &id);
    const CommandRunRecord *run(const QString &id) const;
    // A site's runs, newest first (by start, else by creation).
    QList<const CommandRunRecord *> runs(const QString &site, const QString &commandId = {}) const;

    void install(HttpServer &server);

    // A step result of a step that went as planned, read-backs included.
    static boost::json::object okResult(const boost::json::object &step, bool simulated);

private:
    Reply list(const Call &call);
    Reply siteRuns(const Call &call);
    Reply oneRun(const Call &call);
    Reply history(const Call &call);
    Reply challenge(const Call &call);

    std::optional<HandOverFailure> start(const QString &runId, const QString &rung);
    // Interrupts the runs under way past kRunGiveUpSeconds, as of the clock.
    void giveUpOverdue();
    void after(int seconds, std::function<void(CommandRunRecord &)> step, const QString &runId);
    boost::json::object factors(const User &user) const;

    Accounts &m_accounts;
    const Plant &m_plant;
    PasskeySignIn &m_passkeys;
    StepUpStore &m_stepUp;
    Clock m_clock;
    async::TimerSource &m_timers;
    QList<PlantCommand> m_commands;
    QHash<QString, std::shared_ptr<CommandRunRecord>> m_runs;
    std::vector<std::shared_ptr<async::TimerHandle>> m_pending;
};

// The demo sites' catalogues and a history of runs before the start.
void seedDemoCommands(CommandBook &book, const QDateTime &now);

} // namespace sim

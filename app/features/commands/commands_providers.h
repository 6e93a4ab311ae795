#pragma once

// What the command screens show: a site's catalogue with the newest run of
// each command, one command's history, whether commands are shown at all, and
// the clock their texts read. None of them retries by itself: a failed load
// stays failed until something invalidates it.

#include "app/features/commands/orbend_commands_client.h"
#include "app/features/commands/site_command.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace vo {

struct SiteCommandsSnapshot {
    std::vector<SiteCommand> commands; // in the backend's order
    CommandFactors factors;
    QHash<QString, CommandRun> newestRuns; // command id -> its newest run that is not pending

    bool isEmpty() const { return commands.empty(); }
    bool operator==(const SiteCommandsSnapshot &) const = default;
};

// The newest run of each command, over the runs in the order received: runs
// without a command id and pending runs are skipped; a later start time
// replaces a stored run only when both have one; ties keep the first seen.
QHash<QString, CommandRun> newestRunPerCommand(const std::vector<CommandRun> &runs);

// Keyed by site slug. The catalogue read failing fails the load; the runs
// read failing only leaves every command without a newest run.
class SiteCommands final : public reactive::FamilyAsyncNotifier<SiteCommandsSnapshot, QString> {
public:
    QCoro::Task<SiteCommandsSnapshot> build(const QString &site) override;
    // Loads again (keeping the last snapshot meanwhile) and completes when the
    // new load settled; never fails.
    QCoro::Task<void> reload();
    // The read-only gate first (ActingReadOnlyException, nothing sent), then
    // the challenge for the command's confirmed text, stamped now.
    QCoro::Task<StepUpChallenge> challenge(SiteCommand command);
};

extern const reactive::AsyncNotifierFamily<SiteCommands, QString> siteCommandsProvider;

struct CommandHistoryKey {
    QString site;
    QString commandId;
    bool operator==(const CommandHistoryKey &) const = default;
};
size_t qHash(const CommandHistoryKey &key, size_t seed = 0);

// One command's past runs as the backend lists them.
extern const reactive::FutureFamily<std::vector<CommandRun>, CommandHistoryKey> commandHistoryProvider;

// Commands are hidden while an administrator views the app as another user.
extern const reactive::Provider<bool> siteCommandsVisibleProvider;

// "Now" for the command texts: the application's freshness clock, unchanged.
using CommandsClock = std::function<QDateTime()>;
extern const reactive::Provider<CommandsClock> commandsClockProvider;

} // namespace vo

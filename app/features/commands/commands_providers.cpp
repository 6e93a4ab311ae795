/*
 * Loads what the command screens watch and sends the challenge that a user must answer before a
 * run. Building a site's snapshot asks the client for the catalogue, then for the runs, and folds
 * those into one newest run per command; a reload invalidates that result and waits for the next
 * build. One command's history loads on its own, keyed by site and command id, so reloading the
 * catalogue does not refresh it.
 */
#include "app/features/commands/commands_providers.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/admin/read_only_gate.h"

namespace vo {

QHash<QString, CommandRun> newestRunPerCommand(const std::vector<CommandRun> &runs)
{
    QHash<QString, CommandRun> newest;
    for (const CommandRun &run : runs) {
        if (run.commandId.isEmpty() || run.pending)
            continue;
        const auto held = newest.find(run.commandId);
        if (held == newest.end()) {
            newest.insert(run.commandId, run);
            continue;
        }
        // For one command with starts of 10:00, 10:05 and 10:05 in that order, the second run
        // replaces the first and the third changes nothing. A stored run without a start time
        // keeps its place whatever follows.
        if (held->startedAt && run.startedAt && *run.startedAt > *held->startedAt)
            *held = run;
    }
    return newest;
}

QCoro::Task<SiteCommandsSnapshot> SiteCommands::build(const QString &site)
{
    // The parameter is a reference, and the caller's string may be gone once this coroutine
    // suspends. The copy lives in the coroutine frame, so the second request can still use it.
    const QString slug = site;
    std::shared_ptr<OrbendCommandsClient> client = ref().watch(orbendCommandsClientProvider);
    SiteCommandList list = co_await client->list(slug);
    SiteCommandsSnapshot snapshot{std::move(list.commands), std::move(list.factors), {}};
    // Nobody shows this site's commands any more (the user chose another site): ask no more of it.
    if (snapshot.commands.empty() || !mounted())
        co_return snapshot;
    std::vector<CommandRun> runs;
    try {
        runs = co_await client->runs(slug);
    } catch (...) {
        // Without the runs every command reads "Never run"; the catalogue still shows.
    }
    snapshot.newestRuns = newestRunPerCommand(runs);
    co_return snapshot;
}

QCoro::Task<void> SiteCommands::reload()
{
    auto hold = this->hold();
    if (!mounted())
        co_return;
    reactive::Container &container = ref().container();
    const auto self = siteCommandsProvider(arg());
    // Invalidating must come before reading: the future read afterwards belongs to the new load,
    // while one read earlier could be that of the load being replaced.
    container.invalidate(self);
    async::SharedTask<SiteCommandsSnapshot> next = container.read(self.future());
    try {
        co_await next;
    } catch (...) {
        // The provider holds the failure; the reload itself never fails.
    }
}

QCoro::Task<StepUpChallenge> SiteCommands::challenge(SiteCommand command)
{
    auto hold = this->hold();
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendCommandsClient> client = ref().read(orbendCommandsClientProvider);
    // The provider holds a function, so the trailing call takes the time of this very request, not
    // the time at which the provider was built.
    const QDateTime now = ref().read(commandsClockProvider)();
    const QString site = arg();
    co_return co_await client->challenge(site, command.id, command.confirmationText, now);
}

const reactive::AsyncNotifierFamily<SiteCommands, QString>
    siteCommandsProvider(QStringLiteral("siteCommandsProvider"));

size_t qHash(const CommandHistoryKey &key, size_t seed)
{
    return qHashMulti(seed, key.site, key.commandId);
}

const reactive::FutureFamily<std::vector<CommandRun>, CommandHistoryKey> commandHistoryProvider(
    QStringLiteral("commandHistoryProvider"),
    [](reactive::Ref &ref, CommandHistoryKey key) -> QCoro::Task<std::vector<CommandRun>> {
        std::shared_ptr<OrbendCommandsClient> client = ref.watch(orbendCommandsClientProvider);
        co_return co_await client->commandHistory(key.site, key.commandId);
    });

const reactive::Provider<bool> siteCommandsVisibleProvider =
    reactive::Provider<bool>(QStringLiteral("siteCommandsVisibleProvider"),
                             [](reactive::Ref &ref) { return !ref.watch(isActingProvider); });

const reactive::Provider<CommandsClock> commandsClockProvider = reactive::Provider<CommandsClock>(
    QStringLiteral("commandsClockProvider"),
    [](reactive::Ref &ref) -> CommandsClock { return ref.watch(freshnessClockProvider); });

} // namespace vo

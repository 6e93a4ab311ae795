/*
 * Carries a command from the press to a refreshed catalogue in one coroutine, runFlow(): it
 * confirms, asks for a challenge, takes the second factor, shows the run sheet and then awaits
 * reload(). These steps share state_, and changed() tells the card when to draw it again. The
 * coroutines behind run(), follow() and enroll() are static and hold a QPointer, because the flow
 * may be destroyed during an await; the pointer is tested before the flow is used again. follow()
 * and enroll() end in the same reload().
 */
#include "app/features/commands/command_run_flow.h"

#include "app/core/session/session_providers.h"
#include "app/domain/entities/inert_text.h"
#include "app/features/commands/commands_card.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

#include <QSet>

namespace vo {

namespace {

const QString kNotStarted = QStringLiteral("Verified, but the run was not started. Try again.");
const QString kCouldNotStart = QStringLiteral("Couldn't start the command. Try again.");

// Refusals after which the backend's catalogue differs from the one shown.
bool refusalChangesCatalogue(const std::exception_ptr &error)
{
    // Both the exception and its code must be present; a failure without either leaves the shown
    // catalogue as it is.
    const std::optional<StepUpException> e = stepUpFailureIn(error);
    if (!e || !e->code)
        return false;
    static const QSet<QString> codes{
        QStringLiteral("command_changed"), QStringLiteral("command_not_available"),
        QStringLiteral("command_incomplete"), QStringLiteral("factors_not_ready")};
    return codes.contains(*e->code);
}

} // namespace

CommandRunFlow::CommandRunFlow(reactive::Container &container, QString site, CommandRunScreens screens,
                               std::function<bool()> watched)
    : container_(container), site_(std::move(site)), screens_(std::move(screens)),
      watched_(std::move(watched))
{}

void CommandRunFlow::changed()
{
    if (onChanged)
        onChanged();
}

std::optional<QString> CommandRunFlow::notice(const QString &commandId) const
{
    const auto at = state_.notices.constFind(commandId);
    if (at == state_.notices.constEnd())
        return std::nullopt;
    return at.value();
}

bool CommandRunFlow::mayRun(VoRole floor) const
{
    // Read on each call, so a changed sign-in counts at once. Without claims nothing may be run.
    const std::optional<VoClaims> claims = container_.read(voClaimsProvider);
    return claims && claims->canRunCommand(site_, floor);
}

void CommandRunFlow::setNotice(const QString &commandId, std::optional<QString> text)
{
    if (text)
        state_.notices.insert(commandId, *text);
    else
        state_.notices.remove(commandId);
    changed();
}

void CommandRunFlow::run(std::optional<SiteCommand> command)
{
    // A second press while the confirmation is up opens nothing and sends nothing.
    if (state_.active || state_.startingId || !command)
        return;
    // Set before the coroutine starts: during the confirmation startingId is still empty, so this
    // flag alone turns away a second press.
    state_.active = true;
    async::spawn(runFlow(QPointer<CommandRunFlow>(this), std::move(*command)), QStringLiteral("command run"));
}

QCoro::Task<> CommandRunFlow::runFlow(QPointer<CommandRunFlow> self, SiteCommand command)
{
    reactive::Container &container = self->container_;
    // Copied before the first await, since the flow may be gone while a screen is up. Holding the
    // callables here also keeps their captures alive while a task made by one of them is
    // suspended.
    const QString site = self->site_;
    const CommandRunScreens screens = self->screens_;

    if (!self->mayRun(command.minRole)) {
        self->state_.active = false;
        self->setNotice(command.id, commandRoleGateLine(command.minRole));
        co_return;
    }
    // Arguments of the awaited calls are named: GCC 12 destroys temporaries
    // inside a co_await expression twice.
    SolvaneConfirmSpec question{command.label, withInertDirections(command.confirmationText),
                                QStringLiteral("Run")};
    const bool confirmed = co_await screens.confirm(std::move(question));
    if (!self)
        co_return;
    if (!confirmed) {
        // No changed() is needed: neither the notices nor startingId has been touched yet.
        self->state_.active = false;
        co_return;
    }
    self->state_.startingId = command.id;
    self->state_.notices.remove(command.id);
    self->changed();

    // Carried out of the handler because C++ allows no co_await inside a catch block, and a
    // refusal may need reload().
    std::exception_ptr failure;
    try {
        StepUpChallenge challenge =
            co_await container.notifier(siteCommandsProvider(site)).challenge(command);
        if (!self)
            co_return;
        QString purpose = QStringLiteral("Run ") + command.label;
        const std::optional<StepUpResult> result = co_await screens.stepUp(challenge, std::move(purpose));
        if (!self)
            co_return;
        self->state_.startingId.reset();
        if (!result) {
            self->state_.active = false;
            self->changed();
            co_return;
        }
        // The second factor's run id wins over the challenge's. With none in the result and "r7"
        // in the challenge the sheet follows "r7"; with none in both, or an empty one chosen, the
        // notice says the run was not started.
        const std::optional<QString> runId = result->runId ? result->runId : challenge.runId;
        self->changed();
        if (!runId || runId->isEmpty()) {
            self->state_.active = false;
            self->setNotice(command.id, kNotStarted);
            co_return;
        }
        // Cleared before the sheet is awaited, so run() accepts another command while this sheet
        // is still up.
        self->state_.active = false;
        QString id = *runId;
        co_await screens.runSheet(std::move(id), command);
        // A card that went may have taken the container with it (the client
        // ended while the sheet was up): nothing is left to refresh.
        if (!self)
            co_return;
        // The run moved the command's history and its last-run line.
        container.invalidate(commandHistoryProvider(CommandHistoryKey{site, command.id}));
        co_await self->reload();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->state_.active = false;
    self->state_.startingId.reset();
    self->setNotice(command.id, stepUpErrorText(failure).value_or(kCouldNotStart));
    if (refusalChangesCatalogue(failure))
        co_await self->reload();
}

QCoro::Task<> CommandRunFlow::reload()
{
    // An unshown catalogue is not read. No member is used after the await below, so callers that
    // go on afterwards test their own pointer.
    if (!container_.read(siteCommandsVisibleProvider))
        co_return;
    // The watch keeps the catalogue alive; without it there is nothing to reload.
    if (watched_ && !watched_())
        co_return;
    SiteCommands &notifier = container_.notifier(siteCommandsProvider(site_));
    co_await notifier.reload();
}

void CommandRunFlow::follow()
{
    if (state_.following)
        return;
    async::spawn(followFlow(QPointer<CommandRunFlow>(this)), QStringLiteral("commands follow"));
}

QCoro::Task<> CommandRunFlow::followFlow(QPointer<CommandRunFlow> self)
{
    // QCoro tasks run at once up to their first suspension, so the flag is up before follow()
    // returns and a second call finds it.
    self->state_.following = true;
    co_await self->reload();
    if (self)
        self->state_.following = false;
}

void CommandRunFlow::enroll()
{
    async::spawn(enrollFlow(QPointer<CommandRunFlow>(this)), QStringLiteral("commands setup"));
}

QCoro::Task<> CommandRunFlow::enrollFlow(QPointer<CommandRunFlow> self)
{
    const CommandRunScreens screens = self->screens_;
    // The answer is dropped on purpose, as the catalogue is read again either way.
    co_await screens.enrollment();
    // Whatever its outcome: a user who finished sees the commands.
    if (self)
        co_await self->reload();
}

} // namespace vo

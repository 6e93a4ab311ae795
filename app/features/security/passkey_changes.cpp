/*
 * Carries out passkey changes through the security overview's notifier and turns each outcome,
 * exceptions included, into a PasskeyChangeEnd, so callers look at a phase and need no try.
 * remove() runs verify() first and passes on the challenge id it yields; create() takes such an id
 * from its caller, or none. The methods are coroutines that copy the members they need into locals
 * before their first wait.
 */
#include "app/features/security/passkey_changes.h"

#include "lib/reactive/reactive.h"

namespace vo {

namespace {

using Phase = PasskeyChangeEnd::Phase;

PasskeyChangeEnd failedWith(std::exception_ptr failure)
{
    return PasskeyChangeEnd{Phase::failed, false, std::nullopt, std::move(failure)};
}

// An end of readBack gives done with the readBack flag set; any other end gives a plain done.
PasskeyChangeEnd endedAs(SecurityChangeEnd end)
{
    return PasskeyChangeEnd{Phase::done, end == SecurityChangeEnd::readBack, std::nullopt, {}};
}

} // namespace

PasskeyChanges::PasskeyChanges(reactive::Container &container, QPointer<QObject> owner, StepUp stepUp)
    : container_(&container), owner_(std::move(owner)), stepUp_(std::move(stepUp))
{}

QCoro::Task<PasskeyChangeEnd> PasskeyChanges::verify(QString purpose) const
{
    // Copied before the first wait: the coroutine may resume after this object is gone, and the
    // locals live in its own frame.
    reactive::Container *container = container_;
    const QPointer<QObject> owner = owner_;
    const StepUp stepUp = stepUp_;
    try {
        // The notifier passes the read-only gate before it asks for the challenge.
        StepUpChallenge challenge =
            co_await container->notifier(securityOverviewProvider).securityChallenge();
        // The owner may have gone during the request. Having no step-up to ask ends the same way,
        // as left.
        if (!owner || !stepUp)
            co_return PasskeyChangeEnd{Phase::left, false, std::nullopt, {}};
        const std::optional<StepUpResult> result = co_await stepUp(std::move(challenge), std::move(purpose));
        // An empty result means the second factor was not completed, which is no failure.
        if (!result)
            co_return PasskeyChangeEnd{Phase::left, false, std::nullopt, {}};
        co_return PasskeyChangeEnd{Phase::done, false, result->challengeId, {}};
    } catch (...) {
        co_return failedWith(std::current_exception());
    }
}

QCoro::Task<PasskeyChangeEnd> PasskeyChanges::create(QString name, std::optional<QString> stepUp) const
{
    reactive::Container *container = container_;
    try {
        co_await container->notifier(securityOverviewProvider).addPasskey(std::move(name), stepUp);
        co_return PasskeyChangeEnd{};
    } catch (...) {
        co_return failedWith(std::current_exception());
    }
}

QCoro::Task<PasskeyChangeEnd> PasskeyChanges::rename(QString passkeyId, QString name) const
{
    reactive::Container *container = container_;
    try {
        co_return endedAs(
            co_await container->notifier(securityOverviewProvider).renamePasskey(passkeyId, std::move(name)));
    } catch (...) {
        co_return failedWith(std::current_exception());
    }
}

QCoro::Task<PasskeyChangeEnd> PasskeyChanges::remove(QString passkeyId, QString purpose) const
{
    reactive::Container *container = container_;
    const QPointer<QObject> owner = owner_;
    QString asked = std::move(purpose);
    const PasskeyChangeEnd verified = co_await verify(std::move(asked));
    // The owner is checked again after the verification: if it has gone, a verified challenge
    // still ends as left and nothing is deleted. Past this point the phase is done, and verify()
    // fills `stepUp` whenever it ends so, which makes the dereference below valid.
    if (verified.phase != Phase::done || !owner)
        co_return verified.phase == Phase::done ? PasskeyChangeEnd{Phase::left, false, std::nullopt, {}}
                                                : verified;
    try {
        co_return endedAs(co_await container->notifier(securityOverviewProvider)
                              .deletePasskey(passkeyId, *verified.stepUp));
    } catch (...) {
        co_return failedWith(std::current_exception());
    }
}

QCoro::Task<PasskeyChangeEnd> PasskeyChanges::setPasskeyLogin(bool enabled) const
{
    reactive::Container *container = container_;
    try {
        co_return endedAs(co_await container->notifier(securityOverviewProvider).setPasskeyLogin(enabled));
    } catch (...) {
        co_return failedWith(std::current_exception());
    }
}

} // namespace vo

/*
 * Sends and checks the texted code, keeping the first send's progress in a state that onChanged
 * announces. send() reports failure through that state, while check() and resend() let it out as
 * an exception for their caller. Answers that arrive after end(), or after the object is
 * destroyed, touch neither the state nor the callbacks.
 */
#include "app/features/security/phone_verification.h"

#include "app/core/error/app_exception.h"
#include "app/features/security/security_providers.h"
#include "lib/async/spawn.h"

#include <QPointer>

namespace vo {

namespace {

const QString kNotSent = QStringLiteral("We could not send the code. Try again in a moment.");

} // namespace

PhoneVerification::PhoneVerification(reactive::Container &container) : container_(&container) {}

void PhoneVerification::changed()
{
    if (onChanged)
        onChanged();
}

void PhoneVerification::send()
{
    if (ended_)
        return;
    // The old error is cleared along with the phase, before the request starts, so a retry does
    // not show the last failure.
    state_.phase = PhoneVerificationState::Phase::sending;
    state_.error.reset();
    changed();
    async::spawn(runSend(QPointer<PhoneVerification>(this), container_), QStringLiteral("phone verify send"));
}

QCoro::Task<> PhoneVerification::runSend(QPointer<PhoneVerification> self, reactive::Container *container)
{
    using Phase = PhoneVerificationState::Phase;
    std::exception_ptr failure;
    StepUpCodeSent sent;
    try {
        sent = co_await container->notifier(securityOverviewProvider).phoneVerifySend();
    } catch (...) {
        failure = std::current_exception();
    }
    // Both checks come before the first use of the state, which is part of the object.
    if (!self || self->ended_)
        co_return;
    PhoneVerificationState &s = self->state_;
    if (failure) {
        s.phase = Phase::notSent;
        s.error = stepUpErrorText(failure);
    } else if (!sent.sent) {
        s.phase = Phase::notSent;
        s.error = kNotSent;
    } else {
        s.phase = Phase::codeSent;
        s.wait = sent.resendAfter;
    }
    self->changed();
}

QCoro::Task<void> PhoneVerification::check(QString code)
{
    // Taken before the wait, after which `this` may be gone. If the check throws, onVerified is
    // not called.
    const QPointer<PhoneVerification> self(this);
    co_await container_->notifier(securityOverviewProvider).phoneVerify(std::move(code));
    if (self && !self->ended_ && self->onVerified)
        self->onVerified();
}

QCoro::Task<std::chrono::seconds> PhoneVerification::resend()
{
    // Leaves the state alone: the new wait goes back to the caller and onChanged stays silent.
    const StepUpCodeSent sent = co_await container_->notifier(securityOverviewProvider).phoneVerifySend();
    // "A new code is on its way" would be untrue.
    if (!sent.sent)
        throw StepUpException(std::make_shared<ApiException>(kNotSent), std::nullopt, std::nullopt, kNotSent);
    co_return sent.resendAfter;
}

} // namespace vo

/*
 * Carries one step-up challenge from the choice of a way to a single result or a spent view. A
 * choice sets busy, publishes the view and spawns a static coroutine that holds the steps by
 * QPointer and, after waiting, checks that they still exist and have not ended. Verified answers
 * meet in finish, refusals that settle the challenge go through endRule, and a passkey or code
 * submission whose answer was lost is resolved by readBack from the challenge's status. Polling
 * runs only for a push, and abandon shuts out late answers.
 */
#include "app/features/stepup/stepup_steps.h"

#include "app/core/error/report_error.h"
#include "app/core/observability/logger.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"

#include <QStringList>

namespace vo {

namespace {

constexpr std::chrono::milliseconds kPollInterval{2000};

const QString kDenied = QStringLiteral("Denied on your other device.");
const QString kExpired = QStringLiteral("This verification expired. Start again.");
const QString kSpent = QStringLiteral("This verification was already used. Start again.");

// After a submission whose outcome its failure left open and a read of the
// challenge that shows it still open: nothing was taken. "%1" is what became
// of the answer.
const QString kCodeNotTaken = QStringLiteral("%1 and your code was not accepted. Check the code again.");
const QString kPasskeyNotTaken = QStringLiteral("%1 and your passkey was not accepted. Try again.");
// ... and when the challenge could not be read either. Trying again is safe:
// a challenge that was verified answers "already used", which the end rule settles.
const QString kCodeMaybeTaken = QStringLiteral(
    "Your code may have been accepted: %1 and we couldn't check. Check the code again to find out; "
    "nothing is done twice.");
const QString kPasskeyMaybeTaken = QStringLiteral(
    "Your passkey may have been accepted: %1 and we couldn't check. Try again to find out; nothing is "
    "done twice.");

// What became of a submission's answer: lost on the way, or a gateway's
// 502 or 504 in its place. Capitalised where it opens the sentence.
QString answerFate(const std::exception_ptr &failure, const QString &words)
{
    // A failure holding a StepUpException whose cause is not a NetworkException is put down to the
    // server; everything else counts as a lost answer. After a network failure kCodeNotTaken opens
    // with "The answer was lost on the way and your code was not accepted", while kCodeMaybeTaken,
    // with "%1" in mid-sentence, says "its answer was lost and we couldn't check".
    const std::optional<StepUpException> e = stepUpFailureIn(failure);
    const bool server = e && !dynamic_cast<const NetworkException *>(e->cause.get());
    const QString fate =
        server ? QStringLiteral("the server had a problem") : QStringLiteral("its answer was lost");
    if (words.startsWith(QLatin1String("%1")))
        return words.arg(server ? QStringLiteral("The server had a problem")
                                : QStringLiteral("The answer was lost on the way"));
    return words.arg(fate);
}

// Callers hand these codes to endRule instead of offering another try. A failure without a code is
// not terminal.
bool isTerminal(const std::optional<QString> &code)
{
    static const QStringList terminal = {
        QStringLiteral("dispatch_failed"), QStringLiteral("dispatch_unknown"),
        QStringLiteral("challenge_consumed"), QStringLiteral("command_incomplete"),
        QStringLiteral("challenge_expired")};
    return code && terminal.contains(*code);
}

} // namespace

// passkey_ and flow_ are built from the members, because the parameters have been moved from by
// then. This relies on client_, bridge_, timers_, logger_ and challenge_ being declared before
// them, as members are initialised in declaration order.
StepUpSteps::StepUpSteps(std::shared_ptr<OrbendStepUpClient> client, std::shared_ptr<PasskeyBridge> bridge,
                         async::TimerSource *timers, std::shared_ptr<AppLogger> logger,
                         StepUpChallenge challenge)
    : client_(std::move(client)), bridge_(std::move(bridge)), timers_(timers), logger_(std::move(logger)),
      challenge_(std::move(challenge)), passkey_(client_, bridge_, timers_),
      flow_(client_, challenge_, logger_)
{}

StepUpSteps::~StepUpSteps()
{
    abandon();
}

void StepUpSteps::changed()
{
    if (onChanged)
        onChanged();
}

void StepUpSteps::start()
{
    if (challenge_.rungs.passkeyOffered() && bridge_) {
        async::spawn(checkAuthenticator(QPointer<StepUpSteps>(this), bridge_),
                     QStringLiteral("step-up authenticator"));
    } else {
        // With no passkey offered or no bridge there is nothing to ask; left unset, the value
        // would read as still being asked.
        view_.authenticator = false;
        changed();
    }
}

QCoro::Task<> StepUpSteps::checkAuthenticator(QPointer<StepUpSteps> self,
                                              std::shared_ptr<PasskeyBridge> bridge)
{
    const bool available = co_await PasskeyApproval::deviceCanAnswer(std::move(bridge));
    if (!self || self->ended_)
        co_return;
    self->view_.authenticator = available;
    self->changed();
}

// ---- the ways ----

void StepUpSteps::choosePasskey()
{
    // busy is set before the coroutine is spawned, so a second tap returns here. The options are
    // tested because they are dereferenced below.
    if (view_.busy || ended_ || !challenge_.rungs.passkeyOptions)
        return;
    view_.stage = StepUpView::Stage::passkey;
    view_.busy = true;
    view_.error.reset();
    changed();
    async::spawn(
        runPasskey(QPointer<StepUpSteps>(this), challenge_.challengeId, *challenge_.rungs.passkeyOptions),
        QStringLiteral("step-up passkey"));
}

QCoro::Task<> StepUpSteps::runPasskey(QPointer<StepUpSteps> self, QString id, boost::json::object options)
{
    using Phase = PasskeyApprovalState::Phase;
    using Stage = StepUpView::Stage;
    // The phase decides the end: verified finishes, cancelled returns to the choice without an
    // error, failed goes to fail, and unknown first reads the challenge to learn what became of
    // the answer. A phase with no branch of its own is reported as an unexpected answer.
    const PasskeyApprovalState answered = co_await self->passkey_.answer(self.data(), id, std::move(options));
    if (answered.phase == Phase::abandoned || !self || self->ended_)
        co_return;
    if (answered.phase == Phase::unknown) {
        const ReadBack read = co_await readBack(self);
        // settled means that readBack has already finished or spent the steps, or that they are
        // gone; writing the view here would overwrite its outcome.
        if (!self || self->ended_ || read == ReadBack::settled)
            co_return;
        StepUpView &v = self->view_;
        v.stage = Stage::choose;
        v.busy = false;
        v.error =
            answerFate(answered.failure, read == ReadBack::notTaken ? kPasskeyNotTaken : kPasskeyMaybeTaken);
        self->changed();
        co_return;
    }
    if (answered.phase == Phase::cancelled) {
        self->view_.stage = Stage::choose;
        self->view_.busy = false;
        self->changed();
    } else if (answered.phase == Phase::failed) {
        self->fail(answered.failure);
    } else if (answered.phase == Phase::verified) {
        self->finish(StepUpResult{id, answered.runId});
    } else {
        self->fail(std::make_exception_ptr(StepUpException::unexpectedAnswer()));
    }
}

void StepUpSteps::choosePush()
{
    if (view_.busy || ended_)
        return;
    view_.busy = true;
    view_.error.reset();
    changed();
    async::spawn(runPush(QPointer<StepUpSteps>(this), flow_), QStringLiteral("step-up push"));
}

QCoro::Task<> StepUpSteps::runPush(QPointer<StepUpSteps> self, StepUpFlow flow)
{
    const StepUpPushDispatch dispatch = co_await flow.sendPush();
    if (!self || self->ended_) {
        // Nobody follows this approval any more: a later approval there
        // would let through what no one is waiting for.
        if (dispatch.open())
            async::spawn(flow.withdraw(), QStringLiteral("step-up withdraw"));
        co_return;
    }
    // A dispatch that is not open carries the failure to show. An uncertain one passes this test
    // and is polled like a sent one.
    if (!dispatch.open()) {
        self->fail(dispatch.failure);
        co_return;
    }
    // Sent, or maybe: either way the polls tell what became of it.
    self->pushOpen_ = true;
    StepUpView &v = self->view_;
    v.pushUncertain = dispatch.phase == StepUpPushDispatch::Phase::uncertain;
    v.stage = StepUpView::Stage::push;
    v.busy = false;
    v.devices = dispatch.devices;
    self->startPolling();
    self->changed();
}

void StepUpSteps::chooseCode(StepUpRung rung)
{
    if (view_.busy || ended_)
        return;
    view_.busy = true;
    view_.error.reset();
    changed();
    async::spawn(runCodeSend(QPointer<StepUpSteps>(this), flow_, rung), QStringLiteral("step-up code"));
}

QCoro::Task<> StepUpSteps::runCodeSend(QPointer<StepUpSteps> self, StepUpFlow flow, StepUpRung rung)
{
    using Phase = StepUpCodeDispatch::Phase;
    // Only a failed dispatch keeps the user out of the code stage. An uncertain one opens it too,
    // with codeUncertain set, because the code may have arrived and can then be typed.
    const StepUpCodeDispatch dispatch = co_await flow.sendCode(rung);
    if (!self || self->ended_)
        co_return;
    if (dispatch.phase == Phase::failed) {
        self->fail(dispatch.failure);
        co_return;
    }
    StepUpView &v = self->view_;
    v.stage = StepUpView::Stage::code;
    v.busy = false;
    v.codeRung = rung;
    v.codeUncertain = dispatch.phase == Phase::uncertain;
    v.codeMasked = dispatch.masked;
    v.codeWait = dispatch.wait;
    self->changed();
}

QCoro::Task<void> StepUpSteps::checkCode(QString code)
{
    // Held for the whole check: the steps may go meanwhile.
    const QPointer<StepUpSteps> self(this);
    const std::shared_ptr<OrbendStepUpClient> client = client_;
    const QString id = challenge_.challengeId;
    async::TimerSource *timers = timers_;

    // Failures part three ways: a terminal code goes to endRule, an open outcome goes to readBack,
    // and the rest is rethrown for the code entry to show. The first two are only stored in the
    // handler, since C++ allows no co_await inside a catch block.
    std::optional<StepUpException> terminal;
    std::exception_ptr lost;
    StepUpVerified answer;
    try {
        StepUpSubmission submit = [client, id, code] { return client->codeVerify(id, code); };
        answer = co_await submitRidingBusy(client, id, std::move(submit), timers);
    } catch (const StepUpException &e) {
        if (isTerminal(e.code))
            terminal = e;
        else if (stepUpOutcomeUnknown(e))
            lost = std::current_exception();
        else
            throw;
    }
    if (terminal) {
        co_await endRule(self, *terminal);
        co_return;
    }
    if (lost) {
        // The code may have verified the challenge (and started its run):
        // the challenge says, not the lost answer.
        const ReadBack read = co_await readBack(self);
        // After notTaken the challenge was read and is not verified; after unknown it could not be
        // read, so the code may have worked and the words say so. settled throws nothing, because
        // the steps have already moved on.
        if (read == ReadBack::notTaken)
            throw StepUpAnswerLost(answerFate(lost, kCodeNotTaken));
        if (read == ReadBack::unknown)
            throw StepUpAnswerLost(answerFate(lost, kCodeMaybeTaken));
        co_return;
    }
    if (!answer.isVerified())
        throw StepUpException::unexpectedAnswer();
    if (self && !self->ended_)
        self->finish(StepUpResult{id, answer.runId});
}

QCoro::Task<std::chrono::seconds> StepUpSteps::resendCode() const
{
    return flow_.resendCode(view_.codeRung.value_or(StepUpRung::email));
}

void StepUpSteps::cancelPush()
{
    // This also moves the poll generation on, so a read under way cannot change the view later.
    // pushOpen_ stays true, which is what lets abandon withdraw the approval.
    stopPolling();
    view_.stage = StepUpView::Stage::choose;
    view_.error.reset();
    changed();
}

void StepUpSteps::backFromCode()
{
    if (ended_)
        return;
    view_.stage = StepUpView::Stage::choose;
    view_.error.reset();
    changed();
}

// ---- polling ----

void StepUpSteps::startPolling()
{
    stopPolling();
    const QPointer<StepUpSteps> self(this);
    pollTimer_ = timers_->periodic(kPollInterval, [self] {
        if (self)
            self->tick();
    });
    view_.polling = true;
}

void StepUpSteps::stopPolling()
{
    // Advanced even when no timer is running: a read may still be under way, and its answer must
    // no longer match.
    ++pollGeneration_;
    view_.polling = false;
    if (pollTimer_) {
        pollTimer_->cancel();
        pollTimer_.reset();
    }
}

void StepUpSteps::tick()
{
    // One read at a time: if a read begun at second 2 takes five seconds, the ticks at 4 and 6
    // return here and the one at 8 asks again.
    if (pollInFlight_ || ended_ || !pollTimer_)
        return;
    pollInFlight_ = true;
    async::spawn(poll(QPointer<StepUpSteps>(this), client_, challenge_.challengeId, pollGeneration_),
                 QStringLiteral("step-up poll"));
}

QCoro::Task<> StepUpSteps::poll(QPointer<StepUpSteps> self, std::shared_ptr<OrbendStepUpClient> client,
                                QString id, quint64 generation)
{
    std::exception_ptr failure;
    StepUpStatus status;
    try {
        status = co_await client->status(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    StepUpSteps &s = *self;
    // Cleared before the generation is compared: a stale answer must release the flag too, or
    // every tick after a restart of the polling would return early.
    s.pollInFlight_ = false;
    if (s.ended_ || generation != s.pollGeneration_)
        co_return; // polling stopped or started again meanwhile
    if (failure) {
        const std::optional<StepUpException> e = stepUpFailureIn(failure);
        if (!e) {
            // Not the backend's answer but a fault of ours: worth one report,
            // not one every two seconds.
            if (!s.pollFaultReported_) {
                s.pollFaultReported_ = true;
                reportError(failure, QStringLiteral("step-up poll"));
            }
            co_return;
        }
        if (e->code == QLatin1String("challenge_expired") || e->code == QLatin1String("challenge_consumed")) {
            s.stopPolling();
            s.fail(failure);
        }
        co_return; // anything else: the next tick asks again
    }
    // A verified read finishes with the run it names. A denial returns to the choice and leaves
    // spent alone, so another way can be taken; an expiry sets spent.
    if (status.isVerified()) {
        s.finish(StepUpResult{id, status.runId});
    } else if (status.isDenied() || status.isExpired()) {
        s.stopPolling();
        s.pushOpen_ = false;
        s.view_.stage = StepUpView::Stage::choose;
        if (status.isExpired())
            s.view_.spent = true;
        s.view_.error = status.isExpired() ? kExpired : kDenied;
        s.changed();
    }
}

// ---- ending ----

void StepUpSteps::fail(const std::exception_ptr &error)
{
    if (ended_)
        return;
    // endRule may have to read the status first, so busy keeps its value until the challenge is
    // settled.
    if (const std::optional<StepUpException> e = stepUpFailureIn(error); e && isTerminal(e->code)) {
        async::spawn(endRule(QPointer<StepUpSteps>(this), *e), QStringLiteral("step-up end"));
        return;
    }
    stopPolling();
    view_.busy = false;
    view_.error = stepUpErrorText(error);
    // These two stages only wait for something that is now over, so they fall back to the choice.
    // The choose and code stages stay, with the error shown in place.
    if (view_.stage == StepUpView::Stage::passkey || view_.stage == StepUpView::Stage::push)
        view_.stage = StepUpView::Stage::choose;
    changed();
}

QCoro::Task<> StepUpSteps::endRule(QPointer<StepUpSteps> self, StepUpException failure)
{
    // Finishes when there is a run to follow and otherwise spends the steps. For dispatch_failed
    // the challenge's own run counts: with run "r1" the result is {id, "r1"}, with none the steps
    // are spent with the failure's text.
    if (!self || self->ended_)
        co_return;
    const QString id = self->challenge_.challengeId;
    const std::optional<QString> challengeRun = self->challenge_.runId;
    const std::shared_ptr<OrbendStepUpClient> client = self->client_;
    self->stopPolling();
    // The challenge is settled: there is nothing left to withdraw.
    self->pushOpen_ = false;

    std::optional<QString> message = stepUpErrorText(std::make_exception_ptr(failure));
    std::optional<QString> run = challengeRun;
    const QString code = failure.code.value_or(QString());
    // "Consumed" alone does not tell how the challenge ended, so the run is dropped until a status
    // read shows it verified. Then the status's run is preferred to the challenge's own; a denied
    // or expired status only changes the message given to spend.
    if (code == QLatin1String("challenge_consumed")) {
        run.reset();
        std::optional<StepUpStatus> status;
        try {
            status = co_await client->status(id);
        } catch (...) {
            // A failed read leaves no run to follow.
        }
        if (!self || self->ended_)
            co_return;
        if (status && status->isVerified()) {
            run = status->runId ? status->runId : challengeRun;
            // A challenge without a run that is verified and not yet spent
            // (its answer was lost on the way back) is the caller's to use.
            if ((!run || run->isEmpty()) && status->status == QLatin1String("verified")) {
                self->finish(StepUpResult{id, std::nullopt});
                co_return;
            }
        } else if (status && status->isDenied()) {
            message = kDenied;
        } else if (status && status->isExpired()) {
            message = kExpired;
        }
    } else if (code == QLatin1String("challenge_expired")) {
        run.reset();
    }
    if (run && !run->isEmpty()) {
        self->finish(StepUpResult{id, run});
        co_return;
    }
    self->spend(message);
}

void StepUpSteps::spend(std::optional<QString> message)
{
    // The final view without a result: the choice stage with spent set, whatever stage was
    // showing. Clearing pushOpen_ keeps abandon from withdrawing an approval on a settled
    // challenge.
    stopPolling();
    pushOpen_ = false;
    view_.busy = false;
    view_.spent = true;
    view_.error = std::move(message);
    view_.stage = StepUpView::Stage::choose;
    changed();
}

QCoro::Task<StepUpSteps::ReadBack> StepUpSteps::readBack(QPointer<StepUpSteps> self)
{
    if (!self || self->ended_)
        co_return ReadBack::settled;
    const QString id = self->challenge_.challengeId;
    const std::shared_ptr<OrbendStepUpClient> client = self->client_;
    std::optional<StepUpStatus> status;
    bool expired = false;
    try {
        status = co_await client->status(id);
    } catch (const StepUpException &e) {
        // Expiry can arrive as an exception or as a status, and both spend the steps. Other
        // failures leave status unset, which becomes unknown.
        expired = e.code == QLatin1String("challenge_expired");
    } catch (...) {
        // Unreadable: the user is told that it could not be told.
    }
    if (!self || self->ended_)
        co_return ReadBack::settled;
    StepUpSteps &s = *self;
    if (expired || (status && status->isExpired())) {
        s.spend(kExpired);
        co_return ReadBack::settled;
    }
    if (!status)
        co_return ReadBack::unknown;
    if (!status->isVerified())
        co_return ReadBack::notTaken;
    // Taken: on as after its answer, following the run it started.
    const std::optional<QString> run = status->runId ? status->runId : s.challenge_.runId;
    // A run is followed whenever there is one. Without it, the plain status "verified" still
    // finishes, while another status that isVerified accepts spends the steps.
    if (run && !run->isEmpty())
        s.finish(StepUpResult{id, run});
    else if (status->status == QLatin1String("verified"))
        s.finish(StepUpResult{id, std::nullopt});
    else
        s.spend(kSpent); // used up, and no run to follow
    co_return ReadBack::settled;
}

void StepUpSteps::finish(const StepUpResult &result)
{
    // A poll and a submission can both get here; the first result wins, and onFinished is called
    // once.
    if (ended_ || view_.result)
        return;
    stopPolling();
    pushOpen_ = false;
    view_.result = result;
    // Called last, with the result set and pushOpen_ cleared, so a handler that ends the steps at
    // once withdraws nothing.
    if (onFinished)
        onFinished(result);
}

void StepUpSteps::abandon()
{
    if (ended_)
        return;
    stopPolling();
    ended_ = true;
    // A push still being sent is not open yet; runPush sees ended_ when its dispatch returns and
    // withdraws it there.
    if (pushOpen_ && !view_.result) {
        pushOpen_ = false;
        async::spawn(flow_.withdraw(), QStringLiteral("step-up withdraw"));
    }
}

} // namespace vo

#include "app/features/stepup/stepup_sheet.h"

#include "app/core/config/config_providers.h"
#include "app/core/error/report_error.h"
#include "app/core/observability/logger.h"
#include "app/core/observability/logger_providers.h"
#include "app/core/passkeys/passkey_bridge.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/features/stepup/code_entry_body.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "app/features/stepup/passkey_approval.h"
#include "app/features/stepup/stepup_flow.h"
#include "app/features/stepup/stepup_texts.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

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
    const std::optional<StepUpException> e = stepUpFailureIn(failure);
    const bool server = e && !dynamic_cast<const NetworkException *>(e->cause.get());
    const QString fate = server ? QStringLiteral("the server had a problem") : QStringLiteral("its answer was lost");
    if (words.startsWith(QLatin1String("%1")))
        return words.arg(server ? QStringLiteral("The server had a problem")
                                : QStringLiteral("The answer was lost on the way"));
    return words.arg(fate);
}

bool isTerminal(const std::optional<QString> &code)
{
    static const QStringList terminal = {
        QStringLiteral("dispatch_failed"), QStringLiteral("dispatch_unknown"),
        QStringLiteral("challenge_consumed"), QStringLiteral("command_incomplete"),
        QStringLiteral("challenge_expired")};
    return code && terminal.contains(*code);
}

// The step-up failure inside an error, if it is one.
} // namespace

struct StepUpSheet::State {
    // What a read of the challenge told after a lost answer.
    enum class ReadBack { settled, notTaken, unknown };

    StepUpSheet *q;
    reactive::Container &container;
    StepUpChallenge challenge;
    QString purpose;
    std::shared_ptr<OrbendStepUpClient> client;
    std::shared_ptr<PasskeyBridge> bridge;
    async::TimerSource *timers;
    std::shared_ptr<AppLogger> logger;
    PasskeyApproval passkey;
    StepUpFlow flow;

    Stage stage = Stage::choose;
    bool busy = false;
    std::optional<QString> error;
    bool spent = false;
    std::optional<bool> authenticator;
    int devices = 0;
    std::shared_ptr<async::TimerHandle> pollTimer;
    bool pollInFlight = false;
    // Answers of polls started under an earlier timer are dropped.
    quint64 pollGeneration = 0;
    bool pollFaultReported = false;
    std::optional<StepUpRung> codeRung;
    QString codeMasked;
    std::chrono::seconds codeWait{0};
    // A push was answered and the other device may still approve it.
    bool pushOpen = false;
    // The push or the code dispatch lost its answer: it may not have gone out.
    bool pushUncertain = false;
    bool codeUncertain = false;
    bool finished = false;
    bool ended = false;

    QVBoxLayout *layout = nullptr;
    QWidget *content = nullptr;
    CodeEntryBody *codeBody = nullptr;

    State(StepUpSheet *sheet, reactive::Container &c, StepUpChallenge ch, QString p)
        : q(sheet), container(c), challenge(std::move(ch)), purpose(std::move(p)),
          client(c.read(orbendStepUpClientProvider)), bridge(c.read(passkeyBridgeProvider)),
          timers(c.read(appTimersProvider)), logger(c.read(loggerProvider)), passkey(client, bridge, timers),
          flow(client, challenge, logger)
    {}

    QString id() const { return challenge.challengeId; }

    // ---- drawing ----

    void rebuild();
    QWidget *buildChoice();
    QWidget *buildPush();
    CodeEntryBody *buildCode();
    QList<SolvaneSettingRow *> rows(QWidget *parent);
    QString lead() const;

    // ---- actions ----

    void startPasskey();
    void startPush();
    void startCode(StepUpRung rung);
    void cancelPush();
    void backFromCode();
    void close() { closeModal(q); }

    void startPolling();
    void stopPolling();
    void tick();

    void fail(const std::exception_ptr &error);
    void finish(const StepUpResult &result);
    // The challenge can no longer be used: only "Close" is left.
    void spend(std::optional<QString> message);
    // Settles from the challenge's status after a submission lost its answer:
    // verified closes as after an answer, expired spends the sheet.
    static QCoro::Task<ReadBack> readBack(QPointer<StepUpSheet> self);

    static QCoro::Task<> checkAuthenticator(QPointer<StepUpSheet> self,
                                            std::shared_ptr<PasskeyBridge> bridge);
    static QCoro::Task<> runPasskey(QPointer<StepUpSheet> self, QString id, boost::json::object options);
    static QCoro::Task<> runPush(QPointer<StepUpSheet> self, StepUpFlow flow);
    static QCoro::Task<> runCodeSend(QPointer<StepUpSheet> self, StepUpRung rung);
    static QCoro::Task<> poll(QPointer<StepUpSheet> self, std::shared_ptr<OrbendStepUpClient> client,
                              QString id, quint64 generation);
    static QCoro::Task<> endRule(QPointer<StepUpSheet> self, StepUpException failure);
    static QCoro::Task<void> checkCode(QPointer<StepUpSheet> self, std::shared_ptr<OrbendStepUpClient> client,
                                       QString id, QString code, async::TimerSource *timers);
};

// ---- drawing ----

QString StepUpSheet::State::lead() const
{
    if (stage == Stage::passkey)
        return QStringLiteral("Follow the prompt on this device.");
    if (spent)
        return QStringLiteral("This verification can't be used any more. Close this and start again.");
    const StepUpRungs &r = challenge.rungs;
    const bool anyRow = (r.passkeyOffered() && authenticator.value_or(false)) ||
                        (r.pushOffered && !r.pushDevices.empty()) || r.smsOffered || r.emailOffered;
    if (anyRow)
        return QStringLiteral("Choose how to verify this is you.");
    return QStringLiteral(
        "There is no way to verify you on this device right now. Set up a passkey or a mobile "
        "number in Settings › Sign-in & verification.");
}

QList<SolvaneSettingRow *> StepUpSheet::State::rows(QWidget *parent)
{
    QList<SolvaneSettingRow *> out;
    if (spent)
        return out;
    const StepUpRungs &r = challenge.rungs;
    auto row = [&](const QString &key, const QString &label, const QString &subtitle,
                   std::function<void()> onTap) {
        auto *w = new SolvaneSettingRow(label, parent);
        w->setObjectName(key);
        w->setKind(SolvaneRowKind::action);
        w->setSubtitle(subtitle);
        if (!busy)
            w->setOnTap(std::move(onTap));
        out << w;
    };
    if (r.passkeyOffered() && authenticator.value_or(false))
        row(QStringLiteral("stepup-row-passkey"), passkeyPromptLabel(container),
            QStringLiteral("The quickest way"), [this] { startPasskey(); });
    if (r.pushOffered && !r.pushDevices.empty()) {
        const QString subtitle = r.pushDevices.size() == 1
                                     ? r.pushDevices.front().label
                                     : QString::number(r.pushDevices.size()) + QStringLiteral(" devices");
        row(QStringLiteral("stepup-row-push"), QStringLiteral("Approve on another device"), subtitle,
            [this] { startPush(); });
    }
    if (r.smsOffered)
        row(QStringLiteral("stepup-row-sms"), QStringLiteral("Text me a code"),
            r.smsMasked.value_or(QString()), [this] { startCode(StepUpRung::sms); });
    if (r.emailOffered)
        row(QStringLiteral("stepup-row-email"), QStringLiteral("Email me a code"),
            r.emailMasked.value_or(QString()), [this] { startCode(StepUpRung::email); });
    return out;
}

QWidget *StepUpSheet::State::buildChoice()
{
    const VorantisSpacing &s = voSpacing(q);
    auto *body = new SolvaneModalBody(q);
    body->setObjectName(QStringLiteral("stepup-body"));
    body->setTitle(purpose);
    body->addParagraph(lead(), SolvaneModalText::primary)->setObjectName(QStringLiteral("stepup-lead"));
    if (error) {
        body->addGap(int(s.xs));
        body->addParagraph(*error, SolvaneModalText::warning)->setObjectName(QStringLiteral("stepup-error"));
    }
    if (stage == Stage::passkey) {
        body->addGap(int(s.lg));
        auto *holder = new QWidget;
        auto *centre = new QHBoxLayout(holder);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addStretch(1);
        centre->addWidget(new StepUpProgressCircle(holder));
        centre->addStretch(1);
        body->addContent(holder);
    } else {
        auto *column = new QWidget;
        column->setObjectName(QStringLiteral("stepup-rows"));
        auto *list = new QVBoxLayout(column);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        const QList<SolvaneSettingRow *> made = rows(column);
        for (qsizetype i = 0; i < made.size(); ++i) {
            if (i > 0)
                list->addWidget(new SolvaneRowDivider(column));
            list->addWidget(made.at(i));
        }
        if (made.isEmpty()) {
            delete column;
        } else {
            body->addGap(int(s.lg));
            body->addContent(column);
        }
    }
    auto *button = new SolvaneButton(spent ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    button->setObjectName(QStringLiteral("stepup-close"));
    button->setVariant(SolvaneButtonVariant::secondary);
    if (!busy)
        button->setOnPressed([this] { close(); });
    body->addAction(button);
    return body;
}

QWidget *StepUpSheet::State::buildPush()
{
    const VorantisSpacing &s = voSpacing(q);
    const VorantisColors &c = voColors(q);
    auto *body = new SolvaneModalBody(q);
    body->setObjectName(QStringLiteral("stepup-body"));
    body->setTitle(purpose);
    const QString lead =
        pushUncertain
            ? QStringLiteral("We may have asked your other devices to approve this: the answer was lost on "
                             "the way. If a notification arrives on one of them, approve it there.")
        : devices == 1
            ? QStringLiteral(
                  "We asked your other device to approve this. Open the notification there and approve it.")
            : QStringLiteral("We asked your other devices (") + QString::number(devices) +
                  QStringLiteral(") to approve this. Open the notification on one of them and approve it.");
    body->addParagraph(lead, SolvaneModalText::primary)->setObjectName(QStringLiteral("stepup-lead"));
    body->addGap(int(s.lg));
    auto *waiting = new QWidget;
    auto *row = new QHBoxLayout(waiting);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(2 * s.xs));
    row->addWidget(new StepUpProgressCircle(waiting));
    QLabel *text =
        stepUpLabel(QStringLiteral("Waiting for approval…"), voType(q).caption, c.textSecondary, waiting);
    text->setObjectName(QStringLiteral("stepup-waiting"));
    row->addWidget(text, 1);
    body->addContent(waiting);
    auto *button = new SolvaneButton(QStringLiteral("Cancel"));
    button->setObjectName(QStringLiteral("stepup-push-cancel"));
    button->setVariant(SolvaneButtonVariant::secondary);
    button->setOnPressed([this] { cancelPush(); });
    body->addAction(button);
    return body;
}

CodeEntryBody *StepUpSheet::State::buildCode()
{
    const QPointer<StepUpSheet> self(q);
    const std::shared_ptr<OrbendStepUpClient> c = client;
    const QString challengeId = id();
    async::TimerSource *t = timers;
    const StepUpRung rung = codeRung.value_or(StepUpRung::email);
    CodeEntryOptions options;
    options.title =
        rung == StepUpRung::email ? QStringLiteral("Check your email") : QStringLiteral("Check your phone");
    options.lead = codeUncertain ? QStringLiteral("A code may be on its way to ") + codeMasked +
                                       QStringLiteral(": the answer was lost on the way. Type it when it "
                                                      "arrives, or send a new one.")
                                 : QStringLiteral("Type the 6-digit code we sent to ") + codeMasked +
                                       QStringLiteral(".");
    options.initialCooldown = codeWait;
    options.cancelLabel = QStringLiteral("Back");
    // The operations outlive neither the sheet's client nor its id: each call
    // hands them to a coroutine by value.
    options.onVerify = [self, c, challengeId, t](QString code) {
        return checkCode(self, c, challengeId, std::move(code), t);
    };
    options.onResend = [f = flow, rung] { return f.resendCode(rung); };
    options.onCancel = [self] {
        if (self)
            self->d->backFromCode();
    };
    auto *body = new CodeEntryBody(container, std::move(options), q);
    body->setObjectName(QStringLiteral("stepup-code"));
    return body;
}

void StepUpSheet::State::rebuild()
{
    if (stage == Stage::code) {
        if (codeBody)
            return; // the code entry keeps its field and its own state
        retireView(content);
        codeBody = buildCode();
        content = codeBody;
    } else {
        retireView(content);
        codeBody = nullptr;
        content = stage == Stage::push ? buildPush() : buildChoice();
    }
    layout->addWidget(content);
    content->show();
    q->updateGeometry();
}

// ---- actions ----

void StepUpSheet::State::startPasskey()
{
    if (busy || ended || !challenge.rungs.passkeyOptions)
        return;
    stage = Stage::passkey;
    busy = true;
    error.reset();
    rebuild();
    async::spawn(
        runPasskey(QPointer<StepUpSheet>(q), id(), *challenge.rungs.passkeyOptions),
        QStringLiteral("step-up passkey"));
}

QCoro::Task<> StepUpSheet::State::runPasskey(QPointer<StepUpSheet> self, QString id,
                                             boost::json::object options)
{
    using Phase = PasskeyApprovalState::Phase;
    const PasskeyApprovalState answered = co_await self->d->passkey.answer(self.data(), id, std::move(options));
    if (answered.phase == Phase::abandoned || !self || self->d->ended)
        co_return;
    if (answered.phase == Phase::unknown) {
        const ReadBack read = co_await readBack(self);
        if (!self || self->d->ended || read == ReadBack::settled)
            co_return;
        State &s = *self->d;
        s.stage = Stage::choose;
        s.busy = false;
        s.error = answerFate(answered.failure, read == ReadBack::notTaken ? kPasskeyNotTaken : kPasskeyMaybeTaken);
        s.rebuild();
        co_return;
    }
    State &s = *self->d;
    if (answered.phase == Phase::cancelled) {
        s.stage = Stage::choose;
        s.busy = false;
        s.rebuild();
    } else if (answered.phase == Phase::failed) {
        s.fail(answered.failure);
    } else if (answered.phase == Phase::verified) {
        s.finish(StepUpResult{id, answered.runId});
    } else {
        s.fail(std::make_exception_ptr(StepUpException::unexpectedAnswer()));
    }
}

void StepUpSheet::State::startPush()
{
    if (busy || ended)
        return;
    busy = true;
    error.reset();
    rebuild();
    async::spawn(runPush(QPointer<StepUpSheet>(q), flow), QStringLiteral("step-up push"));
}

QCoro::Task<> StepUpSheet::State::runPush(QPointer<StepUpSheet> self, StepUpFlow flow)
{
    const StepUpPushDispatch dispatch = co_await flow.sendPush();
    if (!self || self->d->ended) {
        // Nobody follows this approval any more: a later approval there
        // would let through what no one is waiting for.
        if (dispatch.open())
            async::spawn(flow.withdraw(), QStringLiteral("step-up withdraw"));
        co_return;
    }
    State &s = *self->d;
    if (!dispatch.open()) {
        s.fail(dispatch.failure);
        co_return;
    }
    // Sent, or maybe: either way the polls tell what became of it.
    s.pushOpen = true;
    s.pushUncertain = dispatch.phase == StepUpPushDispatch::Phase::uncertain;
    s.stage = Stage::push;
    s.busy = false;
    s.devices = dispatch.devices;
    s.startPolling();
    s.rebuild();
}

void StepUpSheet::State::startCode(StepUpRung rung)
{
    if (busy || ended)
        return;
    busy = true;
    error.reset();
    rebuild();
    async::spawn(runCodeSend(QPointer<StepUpSheet>(q), rung), QStringLiteral("step-up code"));
}

QCoro::Task<> StepUpSheet::State::runCodeSend(QPointer<StepUpSheet> self, StepUpRung rung)
{
    using Phase = StepUpCodeDispatch::Phase;
    const StepUpCodeDispatch dispatch = co_await self->d->flow.sendCode(rung);
    if (!self || self->d->ended)
        co_return;
    State &s = *self->d;
    if (dispatch.phase == Phase::failed) {
        s.fail(dispatch.failure);
        co_return;
    }
    s.stage = Stage::code;
    s.busy = false;
    s.codeRung = rung;
    s.codeUncertain = dispatch.phase == Phase::uncertain;
    s.codeMasked = dispatch.masked;
    s.codeWait = dispatch.wait;
    s.rebuild();
}

QCoro::Task<void> StepUpSheet::State::checkCode(QPointer<StepUpSheet> self,
                                                std::shared_ptr<OrbendStepUpClient> client, QString id,
                                                QString code, async::TimerSource *timers)
{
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
        if (read == ReadBack::notTaken)
            throw StepUpAnswerLost(answerFate(lost, kCodeNotTaken));
        if (read == ReadBack::unknown)
            throw StepUpAnswerLost(answerFate(lost, kCodeMaybeTaken));
        co_return;
    }
    if (!answer.isVerified())
        throw StepUpException::unexpectedAnswer();
    if (self && !self->d->ended)
        self->d->finish(StepUpResult{id, answer.runId});
}

void StepUpSheet::State::cancelPush()
{
    // The other device's approval stays open: the user may still come back
    // to it, and the sheet withdraws it if it ends without a result.
    stopPolling();
    stage = Stage::choose;
    error.reset();
    rebuild();
}

void StepUpSheet::State::backFromCode()
{
    if (ended)
        return;
    stage = Stage::choose;
    error.reset();
    rebuild();
}

// ---- polling ----

void StepUpSheet::State::startPolling()
{
    stopPolling();
    const QPointer<StepUpSheet> self(q);
    pollTimer = timers->periodic(kPollInterval, [self] {
        if (self)
            self->d->tick();
    });
}

void StepUpSheet::State::stopPolling()
{
    ++pollGeneration;
    if (pollTimer) {
        pollTimer->cancel();
        pollTimer.reset();
    }
}

void StepUpSheet::State::tick()
{
    if (pollInFlight || ended || !pollTimer)
        return;
    pollInFlight = true;
    async::spawn(poll(QPointer<StepUpSheet>(q), client, id(), pollGeneration),
                 QStringLiteral("step-up poll"));
}

QCoro::Task<> StepUpSheet::State::poll(QPointer<StepUpSheet> self, std::shared_ptr<OrbendStepUpClient> client,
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
    State &s = *self->d;
    s.pollInFlight = false;
    if (s.ended || generation != s.pollGeneration)
        co_return; // polling stopped or started again meanwhile
    if (failure) {
        const std::optional<StepUpException> e = stepUpFailureIn(failure);
        if (!e) {
            // Not the backend's answer but a fault of ours: worth one report,
            // not one every two seconds.
            if (!s.pollFaultReported) {
                s.pollFaultReported = true;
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
    if (status.isVerified()) {
        s.finish(StepUpResult{id, status.runId});
    } else if (status.isDenied()) {
        s.stopPolling();
        s.pushOpen = false;
        s.stage = Stage::choose;
        s.error = kDenied;
        s.rebuild();
    } else if (status.isExpired()) {
        s.stopPolling();
        s.pushOpen = false;
        s.stage = Stage::choose;
        s.spent = true;
        s.error = kExpired;
        s.rebuild();
    }
}

// ---- ending ----

void StepUpSheet::State::fail(const std::exception_ptr &error)
{
    if (ended)
        return;
    if (const std::optional<StepUpException> e = stepUpFailureIn(error); e && isTerminal(e->code)) {
        async::spawn(endRule(QPointer<StepUpSheet>(q), *e), QStringLiteral("step-up end"));
        return;
    }
    stopPolling();
    busy = false;
    this->error = stepUpErrorText(error);
    if (stage == Stage::passkey || stage == Stage::push)
        stage = Stage::choose;
    rebuild();
}

QCoro::Task<> StepUpSheet::State::endRule(QPointer<StepUpSheet> self, StepUpException failure)
{
    if (!self || self->d->ended)
        co_return;
    const QString id = self->d->id();
    const std::optional<QString> challengeRun = self->d->challenge.runId;
    const std::shared_ptr<OrbendStepUpClient> client = self->d->client;
    self->d->stopPolling();
    // The challenge is settled: there is nothing left to withdraw.
    self->d->pushOpen = false;

    std::optional<QString> message = stepUpErrorText(std::make_exception_ptr(failure));
    std::optional<QString> run = challengeRun;
    const QString code = failure.code.value_or(QString());
    if (code == QLatin1String("challenge_consumed")) {
        run.reset();
        std::optional<StepUpStatus> status;
        try {
            status = co_await client->status(id);
        } catch (...) {
            // A failed read leaves no run to follow.
        }
        if (!self || self->d->ended)
            co_return;
        if (status && status->isVerified()) {
            run = status->runId ? status->runId : challengeRun;
            // A challenge without a run that is verified and not yet spent
            // (its answer was lost on the way back) is the caller's to use.
            if ((!run || run->isEmpty()) && status->status == QLatin1String("verified")) {
                self->d->finish(StepUpResult{id, std::nullopt});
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
    State &s = *self->d;
    if (run && !run->isEmpty()) {
        s.finish(StepUpResult{id, run});
        co_return;
    }
    s.spend(message);
}

void StepUpSheet::State::spend(std::optional<QString> message)
{
    stopPolling();
    pushOpen = false;
    busy = false;
    spent = true;
    error = std::move(message);
    stage = Stage::choose;
    rebuild();
}

QCoro::Task<StepUpSheet::State::ReadBack> StepUpSheet::State::readBack(QPointer<StepUpSheet> self)
{
    if (!self || self->d->ended)
        co_return ReadBack::settled;
    const QString id = self->d->id();
    const std::shared_ptr<OrbendStepUpClient> client = self->d->client;
    std::optional<StepUpStatus> status;
    bool expired = false;
    try {
        status = co_await client->status(id);
    } catch (const StepUpException &e) {
        expired = e.code == QLatin1String("challenge_expired");
    } catch (...) {
        // Unreadable: the user is told that it could not be told.
    }
    if (!self || self->d->ended)
        co_return ReadBack::settled;
    State &s = *self->d;
    if (expired || (status && status->isExpired())) {
        s.spend(kExpired);
        co_return ReadBack::settled;
    }
    if (!status)
        co_return ReadBack::unknown;
    if (!status->isVerified())
        co_return ReadBack::notTaken;
    // Taken: on as after its answer, following the run it started.
    const std::optional<QString> run = status->runId ? status->runId : s.challenge.runId;
    if (run && !run->isEmpty())
        s.finish(StepUpResult{id, run});
    else if (status->status == QLatin1String("verified"))
        s.finish(StepUpResult{id, std::nullopt});
    else
        s.spend(kSpent); // used up, and no run to follow
    co_return ReadBack::settled;
}

void StepUpSheet::State::finish(const StepUpResult &result)
{
    if (ended || finished)
        return;
    stopPolling();
    finished = true;
    pushOpen = false;
    closeModal(q, QVariant::fromValue(result));
}

QCoro::Task<> StepUpSheet::State::checkAuthenticator(QPointer<StepUpSheet> self,
                                                     std::shared_ptr<PasskeyBridge> bridge)
{
    const bool available = co_await PasskeyApproval::deviceCanAnswer(std::move(bridge));
    if (!self || self->d->ended)
        co_return;
    self->d->authenticator = available;
    if (self->d->stage == Stage::choose)
        self->d->rebuild();
}

// ---- the widget ----

StepUpSheet::StepUpSheet(reactive::Container &container, StepUpChallenge challenge, QString purpose,
                         QWidget *parent)
    : ThemedWidget(parent),
      d(std::make_unique<State>(this, container, std::move(challenge), std::move(purpose)))
{
    setObjectName(QStringLiteral("stepup-sheet"));
    d->layout = new QVBoxLayout(this);
    d->layout->setContentsMargins(0, 0, 0, 0);
    if (d->challenge.rungs.passkeyOffered() && d->bridge)
        async::spawn(State::checkAuthenticator(QPointer<StepUpSheet>(this), d->bridge),
                     QStringLiteral("step-up authenticator"));
    else
        d->authenticator = false;
    d->rebuild();
}

StepUpSheet::~StepUpSheet()
{
    abandon();
}

void StepUpSheet::abandon()
{
    if (d->ended)
        return;
    d->stopPolling();
    d->ended = true;
    if (d->pushOpen && !d->finished) {
        d->pushOpen = false;
        async::spawn(d->flow.withdraw(), QStringLiteral("step-up withdraw"));
    }
}

StepUpSheet::Stage StepUpSheet::stage() const
{
    return d->stage;
}
bool StepUpSheet::isBusy() const
{
    return d->busy;
}
bool StepUpSheet::isSpent() const
{
    return d->spent;
}
std::optional<QString> StepUpSheet::error() const
{
    return d->error;
}
bool StepUpSheet::isPolling() const
{
    return bool(d->pollTimer);
}

QSize StepUpSheet::sizeHint() const
{
    return d->content ? d->content->sizeHint() : QSize();
}

QSize StepUpSheet::minimumSizeHint() const
{
    return d->content ? d->content->minimumSizeHint() : QSize();
}

int StepUpSheet::heightForWidth(int width) const
{
    if (!d->content)
        return 0;
    return heightAtWidth(d->content, width);
}

void StepUpSheet::appearanceChanged()
{
    // Labels carry the appearance's colours and fonts: draw them again.
    if (d && d->stage != Stage::code && d->content)
        d->rebuild();
    ThemedWidget::appearanceChanged();
}

QCoro::Task<std::optional<StepUpResult>> showStepUpSheet(QWidget *context, reactive::Container &container,
                                                         StepUpChallenge challenge, QString purpose)
{
    auto sheet = std::make_shared<QPointer<StepUpSheet>>();
    reactive::Container *c = &container;
    ModalBuilder builder = [c, challenge, purpose, sheet](QWidget *parent) -> QWidget * {
        auto *made = new StepUpSheet(*c, challenge, purpose, parent);
        *sheet = made;
        return made;
    };
    std::optional<StepUpResult> result =
        co_await showAdaptiveModal<StepUpResult>(context, std::move(builder));
    // The modal may linger while it fades: nothing it still runs may act.
    if (*sheet)
        (*sheet)->abandon();
    co_return result;
}

} // namespace vo

#include "moc_stepup_sheet.cpp"

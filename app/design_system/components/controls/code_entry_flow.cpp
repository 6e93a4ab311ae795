/*
 * Keeps code entry as one state value: submit and resend mark it busy and spawn a coroutine, whose
 * outcome is written back when it ends, while a one-second ticker counts down the wait for a new
 * code. The coroutines are static and carry a QPointer and their own copy of the calls, so they
 * may outlast the flow. State is filled in first and reported afterwards through changed(). The
 * validator and the whole-code test at the end accept the same ASCII digits.
 */
#include "app/design_system/components/controls/code_entry_flow.h"

#include "lib/async/clock.h"
#include "lib/async/spawn.h"

#include <QPointer>

#include <algorithm>

namespace vo {

namespace {

constexpr std::chrono::seconds kTick{1};

} // namespace

CodeEntryFlow::CodeEntryFlow(CodeEntryCalls calls, std::optional<QDateTime> cooldownEnd, int length)
    : calls_(std::move(calls))
{
    state_.length = length;
    // May already start the ticker, but reports nothing; the owner reads the first state through
    // state().
    setCooldown(std::move(cooldownEnd));
}

CodeEntryFlow::~CodeEntryFlow()
{
    stopTicker();
}

void CodeEntryFlow::changed()
{
    // Refreshed before the callback, so that the owner draws the count of this moment and not of
    // the last tick.
    state_.cooldown = secondsLeft();
    if (onChanged)
        onChanged();
}

int CodeEntryFlow::secondsLeft() const
{
    if (!state_.cooldownEnd || !calls_.now)
        return 0;
    // Whole seconds, rounded down: 1500 ms left gives 1, and the last 999 ms give 0, which already
    // allows a resend. An end in the past also gives 0.
    return int(std::max<qint64>(0, calls_.now().msecsTo(*state_.cooldownEnd) / 1000));
}

void CodeEntryFlow::stopTicker()
{
    if (ticker_)
        ticker_->cancel();
    ticker_.reset();
}

// Starts the ticker when time remains and none runs, and stops it when none remains. A running
// ticker is kept when the end moves, because each tick reads the end afresh. Does not notify;
// callers follow with changed().
void CodeEntryFlow::setCooldown(std::optional<QDateTime> end)
{
    state_.cooldownEnd = std::move(end);
    const bool remains = secondsLeft() > 0;
    const bool runs = ticker_ && ticker_->isActive();
    if (remains && !runs && calls_.timers) {
        const QPointer<CodeEntryFlow> self(this);
        ticker_ = calls_.timers->periodic(kTick, [self] {
            if (!self)
                return;
            // The tick that finds zero still goes on to changed(), so that the owner learns the
            // wait is over.
            if (self->secondsLeft() == 0)
                self->stopTicker();
            self->changed();
        });
    } else if (!remains && runs) {
        stopTicker();
    }
    state_.cooldown = secondsLeft();
}

void CodeEntryFlow::submit(const QString &typed)
{
    if (state_.busy() || !calls_.check)
        return;
    const QString code = typed.trimmed();
    if (!isWholeCode(code, state_.length)) {
        state_.error = QStringLiteral("Enter the %1-digit code from your message.").arg(state_.length);
        changed();
        return;
    }
    state_.running = CodeEntryState::Running::check;
    state_.error.reset();
    state_.notice.reset();
    changed();
    async::spawn(runCheck(QPointer<CodeEntryFlow>(this), calls_, code), QStringLiteral("code-entry-verify"));
}

// Parameters are taken by value because they live in the coroutine frame; references could dangle
// while the check is awaited.
QCoro::Task<> CodeEntryFlow::runCheck(QPointer<CodeEntryFlow> self, CodeEntryCalls calls, QString code)
{
    std::exception_ptr failure;
    try {
        co_await calls.check(std::move(code));
    } catch (...) {
        failure = std::current_exception();
    }
    // A check that passed leaves the form busy: its owner closes it or puts
    // something else in its place.
    if (!self || !failure)
        co_return;
    self->settle(failure, CodeEntryState::Running::check);
}

void CodeEntryFlow::resend()
{
    // Asks the clock again, as the count in the state is only as fresh as the last change or tick.
    if (state_.busy() || secondsLeft() > 0 || !calls_.resend)
        return;
    state_.running = CodeEntryState::Running::resend;
    state_.error.reset();
    state_.notice.reset();
    changed();
    async::spawn(runResend(QPointer<CodeEntryFlow>(this), calls_), QStringLiteral("code-entry-resend"));
}

QCoro::Task<> CodeEntryFlow::runResend(QPointer<CodeEntryFlow> self, CodeEntryCalls calls)
{
    std::optional<CodeResent> sent;
    std::exception_ptr failure;
    try {
        sent = co_await calls.resend();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // No value means the call threw, so `failure` is set here.
    if (!sent) {
        self->settle(failure, CodeEntryState::Running::resend);
        co_return;
    }
    self->state_.running = CodeEntryState::Running::nothing;
    self->state_.notice = sent->notice;
    // Sets the new wait before the single changed() below, so that the notice and the countdown
    // appear together.
    self->setCooldown(sent->cooldownEnd);
    self->changed();
}

void CodeEntryFlow::showError(QString error)
{
    state_.error = std::move(error);
    changed();
}

void CodeEntryFlow::settle(const std::exception_ptr &failure, CodeEntryState::Running what)
{
    // Cleared before the failure is worded, so that the form is free again even when `describe`
    // throws.
    state_.running = CodeEntryState::Running::nothing;
    CodeEntryFailure worded;
    try {
        if (calls_.describe)
            worded = calls_.describe(failure, what);
    } catch (...) {
        changed();
        throw; // the spawn reports what the form cannot word
    }
    state_.error = std::move(worded.error);
    // A failure that names no end leaves the present cool-down running.
    if (worded.cooldownEnd)
        setCooldown(worded.cooldownEnd);
    changed();
}

CodeDigitsValidator::CodeDigitsValidator(int length, QObject *parent) : QValidator(parent), length_(length) {}

// Rewrites the input in place and moves the cursor to stand after the same digits: "12-34" with
// the cursor at 3 becomes "1234" with the cursor at 2.
QValidator::State CodeDigitsValidator::validate(QString &input, int &pos) const
{
    QString digits;
    int cursor = 0;
    for (qsizetype i = 0; i < input.size() && digits.size() < length_; ++i) {
        const QChar c = input.at(i);
        if (c < u'0' || c > u'9') // ASCII only: the code is checked as ASCII digits
            continue;
        digits.append(c);
        if (i < pos)
            ++cursor;
    }
    input = digits;
    pos = std::min(cursor, int(digits.size()));
    return Acceptable;
}

bool isWholeCode(const QString &text, int length)
{
    // The size test is needed beside the digit test, since all_of is true for an empty text.
    return text.size() == length &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace vo

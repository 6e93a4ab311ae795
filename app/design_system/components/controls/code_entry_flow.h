#pragma once

// Typing a code sent by text or e-mail, having it checked, and asking for a
// new one once a cool-down has run out, as a value the code forms only draw.
// What the code is for, and how a failure is worded, is the owner's business:
// it hands in the calls.

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QValidator>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace async {
class TimerHandle;
class TimerSource;
} // namespace async

namespace vo {

struct CodeEntryState {
    enum class Running { nothing, check, resend };
    int length = 6;
    Running running = Running::nothing;
    std::optional<QString> error;
    std::optional<QString> notice;
    std::optional<QDateTime> cooldownEnd;
    // Whole seconds before another code may be asked for, as of the last change or tick.
    int cooldown = 0;

    bool busy() const { return running != Running::nothing; }
    bool canResend() const { return !busy() && cooldown == 0; }
    bool operator==(const CodeEntryState &) const = default;
};

// A failed call as the form shows it: its words, and where the cool-down
// now ends when the failure says.
struct CodeEntryFailure {
    std::optional<QString> error;
    std::optional<QDateTime> cooldownEnd;
};

// A new code went out: where its cool-down ends (none: no wait) and the line
// that says so.
struct CodeResent {
    std::optional<QDateTime> cooldownEnd;
    QString notice;
};

struct CodeEntryCalls {
    // Checks a whole code; a failure is thrown. Once it passes the form stays
    // busy: its owner moves on.
    std::function<QCoro::Task<void>(QString code)> check;
    std::function<QCoro::Task<CodeResent>()> resend;
    // Words a failure of `what`; may rethrow one the form cannot word, which
    // then goes on to the error reporter.
    std::function<CodeEntryFailure(const std::exception_ptr &failure, CodeEntryState::Running what)> describe;
    std::function<QDateTime()> now;
    async::TimerSource *timers = nullptr;
};

// A QObject only so that the calls it has under way can tell it is gone.
class CodeEntryFlow final : public QObject {
public:
    explicit CodeEntryFlow(CodeEntryCalls calls, std::optional<QDateTime> cooldownEnd = std::nullopt,
                           int length = 6);
    ~CodeEntryFlow() override;

    const CodeEntryState &state() const { return state_; }
    // After every change of the state, the cool-down's ticks included.
    std::function<void()> onChanged;

    // Checks what was typed; a code that is not whole is told so and not sent.
    void submit(const QString &typed);
    // Asks for a new code, unless busy or cooling down.
    void resend();
    // A line of the owner's, until the next check or request clears it.
    void showError(QString error);

private:
    void changed();
    void setCooldown(std::optional<QDateTime> end);
    int secondsLeft() const;
    void stopTicker();
    void settle(const std::exception_ptr &failure, CodeEntryState::Running what);

    static QCoro::Task<> runCheck(QPointer<CodeEntryFlow> self, CodeEntryCalls calls, QString code);
    static QCoro::Task<> runResend(QPointer<CodeEntryFlow> self, CodeEntryCalls calls);

    CodeEntryCalls calls_;
    CodeEntryState state_;
    std::shared_ptr<async::TimerHandle> ticker_;
};

// Whatever arrives (typed, pasted, autofilled) keeps only its ASCII digits,
// and no more than a code's worth: "12-34 56 78" becomes "123456". Always
// acceptable, so that submitting a short code reaches the check and its
// message rather than being swallowed by the field.
class CodeDigitsValidator final : public QValidator {
public:
    explicit CodeDigitsValidator(int length, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;

private:
    int length_;
};

// Exactly `length` ASCII digits.
bool isWholeCode(const QString &text, int length);

} // namespace vo

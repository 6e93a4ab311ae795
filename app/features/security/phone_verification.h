#pragma once

// Proving that the mobile number on the account is the user's, as a value
// its sheet only draws: a code is texted to it (at once, and again when the
// user asks), the user types it back, and the backend counts the number as
// verified. Every call goes through the security overview's notifier, which
// is looked up at each call: it is the one alive then.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace reactive {
class Container;
}

namespace vo {

struct PhoneVerificationState {
    enum class Phase {
        sending,  // a code is on its way
        notSent,  // the send failed or sent nothing: the error says which
        codeSent, // the backend texted a code: the user types it
    };
    Phase phase = Phase::sending;
    std::optional<QString> error;
    // Before another code may be asked for, once one went out.
    std::chrono::seconds wait{0};

    bool operator==(const PhoneVerificationState &) const = default;
};

// A QObject only so that the calls it has under way can tell it is gone.
class PhoneVerification final : public QObject {
public:
    explicit PhoneVerification(reactive::Container &container);

    const PhoneVerificationState &state() const { return state_; }
    // After every change of the state.
    std::function<void()> onChanged;
    // Once the backend counted the number as verified.
    std::function<void()> onVerified;

    // Texts a code, unless one is on its way or the verification ended.
    void send();
    // Checks a typed code; a failure is thrown for the code entry to show.
    QCoro::Task<void> check(QString code);
    // Texts another code; the wait before the next. A send that went nowhere fails.
    QCoro::Task<std::chrono::seconds> resend();
    // The sheet ended: answers that arrive later change nothing.
    void end() { ended_ = true; }

private:
    static QCoro::Task<> runSend(QPointer<PhoneVerification> self, reactive::Container *container);
    void changed();

    reactive::Container *container_;
    PhoneVerificationState state_;
    bool ended_ = false;
};

} // namespace vo

#pragma once

// The changes the security settings make to the user's passkeys, each through
// the security overview's notifier, and how each ended, as a value the
// settings' sheets only show. A change that needs the second factor asks for
// a security challenge and has it verified through `stepUp`, the step-up
// sheet the settings hand in.

#include "app/features/security/security_providers.h"
#include "app/features/stepup/stepup_challenge.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace reactive {
class Container;
}

namespace vo {

struct PasskeyChangeEnd {
    enum class Phase {
        done,   // made (or verified, for verify())
        left,   // the user left the second factor, or its owner went: nothing was changed
        failed, // the failure says why
    };
    Phase phase = Phase::done;
    // Done, but told by the overview read again after the answer was lost.
    bool readBack = false;
    // verify(): the verified challenge, for the change it allows.
    std::optional<QString> stepUp;
    std::exception_ptr failure;

    bool operator==(const PasskeyChangeEnd &) const = default;
};

class PasskeyChanges {
public:
    using StepUp =
        std::function<QCoro::Task<std::optional<StepUpResult>>(StepUpChallenge challenge, QString purpose)>;

    // Nothing is asked of `stepUp` once `owner` is gone.
    PasskeyChanges(reactive::Container &container, QPointer<QObject> owner, StepUp stepUp = {});

    // A security challenge, verified: its id in `stepUp`.
    QCoro::Task<PasskeyChangeEnd> verify(QString purpose) const;
    // Creates a passkey on this device and registers it: after verify(),
    // or without a step-up for an account that has no passkey yet.
    QCoro::Task<PasskeyChangeEnd> create(QString name, std::optional<QString> stepUp) const;
    QCoro::Task<PasskeyChangeEnd> rename(QString passkeyId, QString name) const;
    // Verified first, then removed.
    QCoro::Task<PasskeyChangeEnd> remove(QString passkeyId, QString purpose) const;
    QCoro::Task<PasskeyChangeEnd> setPasskeyLogin(bool enabled) const;

private:
    reactive::Container *container_;
    QPointer<QObject> owner_;
    StepUp stepUp_;
};

} // namespace vo

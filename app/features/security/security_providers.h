#pragma once

// The user's security overview as the security screens read and change it.
// Every change passes the read-only gate before anything is sent, then reloads
// the overview; a reload that fails shows on the overview, not on the change.

#include "app/features/stepup/orbend_security_client.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

namespace vo {

class SecurityOverviewNotifier : public reactive::AsyncNotifier<SecurityOverview> {
public:
    QCoro::Task<SecurityOverview> build() override;

    // Loading, then the backend's overview or the error (held, not thrown).
    QCoro::Task<void> reload();
    QCoro::Task<void> setPasskeyLogin(bool enabled);
    // Creates a passkey on this device and registers it; stepUp is needed
    // once the account has a passkey.
    QCoro::Task<PasskeySummary> addPasskey(QString name, std::optional<QString> stepUp);
    QCoro::Task<void> renamePasskey(QString passkeyId, QString name);
    QCoro::Task<void> deletePasskey(QString passkeyId, QString stepUp);
    QCoro::Task<StepUpCodeSent> phoneVerifySend();
    QCoro::Task<void> phoneVerify(QString code);
    QCoro::Task<StepUpChallenge> securityChallenge();
    QCoro::Task<void> allowApprover(QString deviceId);
    QCoro::Task<void> removeApprover(QString deviceId);

private:
    void gate();
    std::shared_ptr<OrbendSecurityClient> client();
};

extern const reactive::AsyncNotifierProvider<SecurityOverviewNotifier> securityOverviewProvider;

// The security section is listed only while the user acts as themself.
extern const reactive::Provider<bool> securitySectionVisibleProvider;

// "Now" for every time-dependent text of the security screens.
using SecurityClock = std::function<QDateTime()>;
extern const reactive::Provider<SecurityClock> securityClockProvider;

} // namespace vo

#pragma once

// The user's security overview as the security screens read and change it.
// Every change passes the read-only gate before anything is sent, then reloads
// the overview; a reload that fails shows on the overview, not on the change.
// A change is sent once: when its answer was lost (a dropped connection, a
// time-out, a gateway's 502 or 504), or a removal found nothing to remove,
// the overview read again tells what became of it.

#include "app/features/stepup/orbend_security_client.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace vo {

// How a change that did not fail ended: answered, or shown by the overview
// read again after its answer was lost.
enum class SecurityChangeEnd { answered, readBack };

// The failures a change ends with after its answer was lost: a StepUpException
// with the mapped cause and one of these codes, its detail the sentence to show.
inline constexpr const char *kChangeNotMade = "change_not_made"; // the overview shows nothing changed
inline constexpr const char *kChangeUnconfirmed =
    "change_unconfirmed"; // it may have; the overview can't tell
// The sentence of such a failure; none for any other error.
std::optional<QString> securityChangeText(const std::exception_ptr &error);

class SecurityOverviewNotifier : public reactive::AsyncNotifier<SecurityOverview> {
public:
    QCoro::Task<SecurityOverview> build() override;

    // Loading, then the backend's overview or the error (held, not thrown).
    QCoro::Task<void> reload();
    QCoro::Task<SecurityChangeEnd> setPasskeyLogin(bool enabled);
    // Creates a passkey on this device and registers it; stepUp is needed
    // once the account has a passkey.
    QCoro::Task<PasskeySummary> addPasskey(QString name, std::optional<QString> stepUp);
    QCoro::Task<SecurityChangeEnd> renamePasskey(QString passkeyId, QString name);
    QCoro::Task<SecurityChangeEnd> deletePasskey(QString passkeyId, QString stepUp);
    QCoro::Task<StepUpCodeSent> phoneVerifySend();
    QCoro::Task<SecurityChangeEnd> phoneVerify(QString code);
    QCoro::Task<StepUpChallenge> securityChallenge();
    QCoro::Task<SecurityChangeEnd> allowApprover(QString deviceId);
    QCoro::Task<SecurityChangeEnd> removeApprover(QString deviceId);

private:
    // What a change means to do, for reading it back.
    struct Change {
        // Whether an overview shows it done: yes, no, or none when it cannot tell.
        std::function<std::optional<bool>(const SecurityOverview &)> shown;
        bool removal = false; // a 404: nothing was left to remove
        QString subject;      // "\"YubiKey 5C\"", "Max's iPhone", "Passkey sign-in"
        QString verb;         // "removed", "turned on"
    };
    // After the change failed: a lost answer (or a removal's 404) is read back
    // and ends as readBack or as a failure that says what is known; a server
    // failure without a sentence gets one; anything else goes on unchanged.
    // `change` lives in the caller, which awaits this at once.
    QCoro::Task<SecurityChangeEnd> settle(std::exception_ptr failure, const Change &change);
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

#pragma once

// The administrator's view-as session, read by every layer that serves the
// viewed user (sites, rights, the "X-Acting-As" header). The session is held
// by the backend; the client mirrors it here and never stores it.

#include "app/core/session/acting_as.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace async {
class TimerHandle;
}

namespace vo {

// The backend's impersonation endpoints, as the session needs them; the
// administration feature implements it over its client.
class ActingAsBackend {
public:
    virtual ~ActingAsBackend() = default;
    // The session the backend holds for the signed-in administrator, if any.
    virtual QCoro::Task<std::optional<ActingAs>> current() = 0;
    virtual QCoro::Task<ActingAs> start(QString username, std::optional<QString> reason) = 0;
    virtual QCoro::Task<ActingAs> setAllowActions(bool allow) = 0;
    virtual QCoro::Task<void> stop() = 0;
};

// No default: the composition binds it to the administration client.
extern const reactive::Provider<std::shared_ptr<ActingAsBackend>> actingAsBackendProvider;

// What every start, resume, stop and expiry drops of the identity it leaves
// (the composition binds the application's list); by default nothing.
using IdentityReset = std::function<void(reactive::Container &)>;
extern const reactive::Provider<IdentityReset> identityResetProvider;

// What a stop whose answer was lost came to, as the session read again shows
// it. The session has ended here either way; only the backend's side is open.
enum class ActingStopOutcome {
    quiet,       // nothing to tell: the backend ended it, or refused (reported)
    stillHeld,   // read again, the backend still holds it: the stop never reached it
    unconfirmed, // the session could not be read again
};

// The administrator's view-as session, none while the user acts as themself.
// Writes go through the backend once; the state follows its answers. When an
// answer is lost (writeOutcomeUnknown), the session the backend holds is read
// again and decides: the change made, not made (the failure goes on), or
// WriteUnsettledException when that read fails too. The session ends by
// itself when its expiry instant passes.
class ActingAsNotifier final : public reactive::Notifier<std::optional<ActingAs>> {
public:
    ~ActingAsNotifier() override;
    std::optional<ActingAs> build() override;

    // Asks the backend to start (or switch to) a session and adopts its
    // answer. Errors reach the caller; the state is then unchanged.
    QCoro::Task<> start(QString username, std::optional<QString> reason);
    // Adopts the session the backend still holds; false (nothing changed) when it holds none.
    QCoro::Task<bool> resume();
    // Ends the session here at once, then on the backend; a failure there is
    // reported, not thrown, and a lost answer is read back for the caller to tell.
    QCoro::Task<ActingStopOutcome> stop();
    // Changes whether writes are allowed; the answer replaces the state only
    // while a session is still active. Neither re-arms the timer nor resets.
    QCoro::Task<> setAllowActions(bool allow);

    // Takes a session as the state: arms its expiry timer and resets what
    // belongs to the previous identity.
    void adopt(ActingAs acting);
    // Ends the current session when there is one; true when one ended.
    bool end(ActingStopCause cause = ActingStopCause::stopped);
    // The session ran out (its timer, or the backend said so).
    void expire() { end(ActingStopCause::expired); }
    // How the last session of this run ended; none before the first end.
    std::optional<ActingStopCause> lastStopCause() const { return m_lastStopCause; }

private:
    void armTimer(const ActingAs &acting);
    void cancelTimer();
    void resetIdentity();

    std::optional<ActingStopCause> m_lastStopCause;
    std::shared_ptr<async::TimerHandle> m_timer;
};

extern const reactive::NotifierProvider<ActingAsNotifier> actingAsProvider;
extern const reactive::Provider<bool> isActingProvider;

// The session the backend still holds and this run never ended (after a
// restart), offered for resuming; none while acting, after any end in this
// run, and when the backend cannot say.
extern const reactive::FutureProvider<std::optional<ActingAs>> resumableActingProvider;

} // namespace vo

/*
 * Runs the view-as session: it starts, resumes, changes and ends it at the backend and keeps the
 * current one as the notifier's state. A new session goes through adopt(), which sets the state,
 * arms the expiry timer and resets the identity; end() undoes this in one place and records the
 * cause. When the answer to a write is lost, the session is read back to learn what happened, and
 * the caller hears of it if that read fails too. The providers at the end tell whether a session
 * is active and whether the backend holds one that could be resumed.
 */
#include "app/core/session/acting_as_providers.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/error/app_exception.h"
#include "app/core/error/report_error.h"
#include "lib/async/clock.h"

#include <functional>

namespace vo {

namespace acting_as_reads {
// The session the backend holds, read after a write whose answer was lost.
// Outside the anonymous namespace: the notifier's coroutine frames hold it.
struct HeldSession {
    bool read = false;            // false: that read failed too
    std::optional<ActingAs> held; // none: the backend holds no session
};
} // namespace acting_as_reads

namespace {

using acting_as_reads::HeldSession;

QCoro::Task<HeldSession> readHeld(std::shared_ptr<ActingAsBackend> backend)
{
    HeldSession out;
    try {
        QCoro::Task<std::optional<ActingAs>> reading = backend->current();
        out.held = co_await std::move(reading);
        // Set after the read has succeeded, so that an empty `held` with `read` true means the
        // backend has no session, while `read` false means nothing is known.
        out.read = true;
    } catch (...) {
        // The caller tells it: the write's outcome stays open.
    }
    co_return out;
}

// A session write, sent once. When its answer is lost, the session read
// again stands for the answer if `made` finds the write in it; otherwise the
// failure goes on, or WriteUnsettledException(`unread`) when that read fails too.
QCoro::Task<ActingAs> answeredOrReadBack(QCoro::Task<ActingAs> write,
                                         std::shared_ptr<ActingAsBackend> backend,
                                         std::function<bool(const ActingAs &)> made, QString unread)
{
    // A coroutine cannot await inside a catch handler, so the failure is stored and the read back
    // happens after the block.
    std::exception_ptr failure;
    try {
        co_return co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure with a known outcome goes straight to the caller; reading back is for the case
    // where the write may have reached the backend.
    if (!writeOutcomeUnknown(failure))
        std::rethrow_exception(failure);
    QCoro::Task<HeldSession> reading = readHeld(std::move(backend));
    HeldSession now = co_await std::move(reading);
    if (!now.read)
        throw WriteUnsettledException(unread);
    // With no session, or one that does not show the change, the write is taken as not made and
    // its original failure is passed on.
    if (!now.held || !made(*now.held))
        std::rethrow_exception(failure);
    co_return std::move(*now.held);
}

const QString kStartUnread = QStringLiteral(
    "Viewing as them may have started, but no answer came back and the session could not be read again. "
    "Start again to be sure.");
const QString kActionsOnUnread = QStringLiteral(
    "Actions may have been turned on, but no answer came back and the session could not be read again. "
    "Turn them on again to be sure.");
const QString kActionsOffUnread = QStringLiteral(
    "Actions may have been turned off, but no answer came back and the session could not be read again. "
    "Turn them off again to be sure.");

// Whether a session read back views the person a start named: the backend
// takes their account id or their e-mail for it.
bool views(const ActingAs &acting, const QString &username)
{
    if (acting.username == username)
        return true;
    // The e-mail is compared without regard to case and with the typed name trimmed, while the
    // account id must match exactly. The empty test keeps a session without an e-mail from
    // matching a blank name.
    return !acting.email.isEmpty() && acting.email.compare(username.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

const reactive::Provider<std::shared_ptr<ActingAsBackend>> actingAsBackendProvider =
    reactive::Provider<std::shared_ptr<ActingAsBackend>>::required(
        QStringLiteral("actingAsBackendProvider"),
        QStringLiteral("actingAsBackendProvider must be bound to the administration client"));

// By default this holds an empty function, which resetIdentity() skips, so sessions work without a
// reset bound.
const reactive::Provider<IdentityReset> identityResetProvider = reactive::Provider<IdentityReset>(
    QStringLiteral("identityResetProvider"), [](reactive::Ref &) { return IdentityReset(); });

ActingAsNotifier::~ActingAsNotifier()
{
    cancelTimer();
}

std::optional<ActingAs> ActingAsNotifier::build()
{
    ref().onDispose([this] { cancelTimer(); });
    return std::nullopt;
}

QCoro::Task<> ActingAsNotifier::start(QString username, std::optional<QString> reason)
{
    // Kept for the whole coroutine, because members are used again after the await. The notifier
    // may have been unmounted by then, so that is checked separately before the state is touched.
    auto hold = this->hold();
    std::shared_ptr<ActingAsBackend> backend = ref().read(actingAsBackendProvider);
    // A lost answer: the session the backend holds tells whether the start reached it.
    std::function<bool(const ActingAs &)> made = [username](const ActingAs &held) {
        return views(held, username);
    };
    QCoro::Task<ActingAs> starting = answeredOrReadBack(backend->start(username, std::move(reason)), backend,
                                                        std::move(made), kStartUnread);
    ActingAs acting = co_await std::move(starting);
    if (mounted())
        adopt(std::move(acting));
}

// Adopts the session the backend already holds and tells whether there was one. A failed read is
// not caught here and reaches the caller.
QCoro::Task<bool> ActingAsNotifier::resume()
{
    auto hold = this->hold();
    std::shared_ptr<ActingAsBackend> backend = ref().read(actingAsBackendProvider);
    std::optional<ActingAs> acting = co_await backend->current();
    if (!acting || !mounted())
        co_return false;
    adopt(std::move(*acting));
    co_return true;
}

QCoro::Task<ActingStopOutcome> ActingAsNotifier::stop()
{
    // Without a session there is nothing to send. As the state is cleared before the backend is
    // asked, a second stop() during the wait also ends here.
    if (!state())
        co_return ActingStopOutcome::quiet;
    auto hold = this->hold();
    std::shared_ptr<ActingAsBackend> backend = ref().read(actingAsBackendProvider);
    // The local session ends first, so the screens leave view-as at once, whatever the backend
    // answers. The outcomes below therefore describe the backend's side alone.
    end(ActingStopCause::stopped);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> stopping = backend->stop();
        co_await std::move(stopping);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return ActingStopOutcome::quiet;
    // A failure with a known outcome is reported as an error, yet the caller gets quiet. The other
    // outcomes are kept for a lost answer: unconfirmed when the read back fails, stillHeld when it
    // finds a session.
    if (!writeOutcomeUnknown(failure)) {
        reportError(failure, QStringLiteral("acting-as stop"));
        co_return ActingStopOutcome::quiet;
    }
    QCoro::Task<HeldSession> reading = readHeld(backend);
    const HeldSession now = co_await std::move(reading);
    if (!now.read)
        co_return ActingStopOutcome::unconfirmed;
    co_return now.held ? ActingStopOutcome::stillHeld : ActingStopOutcome::quiet;
}

QCoro::Task<> ActingAsNotifier::setAllowActions(bool allow)
{
    auto hold = this->hold();
    std::shared_ptr<ActingAsBackend> backend = ref().read(actingAsBackendProvider);
    // The viewed user is fixed before the write, so a read back that finds someone else's session
    // does not pass for the answer. With no session here the value is empty, equals no user name,
    // and a lost answer ends in the failure.
    const std::optional<QString> viewed = state() ? std::optional<QString>(state()->username) : std::nullopt;
    std::function<bool(const ActingAs &)> made = [viewed, allow](const ActingAs &held) {
        return held.username == viewed && held.allowActions == allow;
    };
    QCoro::Task<ActingAs> changing =
        answeredOrReadBack(backend->setAllowActions(allow), backend, std::move(made),
                           allow ? kActionsOnUnread : kActionsOffUnread);
    ActingAs answer = co_await std::move(changing);
    // An answer that arrives after the session ended is dropped.
    if (mounted() && state())
        setState(std::move(answer));
}

void ActingAsNotifier::adopt(ActingAs acting)
{
    cancelTimer();
    // The session is moved into the state on the next line, so the timer needs its own copy. The
    // old timer is cancelled beforehand, or the previous session's expiry could fire during the
    // new one.
    const ActingAs armed = acting;
    setState(std::move(acting));
    armTimer(armed);
    resetIdentity();
}

// Does nothing and returns false without a session, so a late call neither overwrites the recorded
// cause nor resets the identity twice.
bool ActingAsNotifier::end(ActingStopCause cause)
{
    if (!state())
        return false;
    cancelTimer();
    // Recorded before the state changes, because resumableActingProvider is recomputed by that
    // change and looks at the cause.
    m_lastStopCause = cause;
    setState(std::nullopt);
    resetIdentity();
    return true;
}

void ActingAsNotifier::armTimer(const ActingAs &acting)
{
    // An untimed session gets no timer. This test has to come first, since timeLeft() gives 0 for
    // an invalid instant and the session would expire at once. An expiry at the epoch is valid,
    // also gives 0, and does end the session right away.
    if (!acting.expiresAt.isValid())
        return;
    const QDateTime now = ref().read(freshnessClockProvider)();
    async::TimerSource *timers = ref().read(appTimersProvider);
    // Captured weakly so that a waiting timer does not keep the notifier alive; the callback locks
    // it before using `this`.
    std::weak_ptr<void> weak = hold();
    m_timer = timers->singleShot(acting.timeLeft(now), [this, weak] {
        if (auto alive = weak.lock(); alive && mounted())
            expire();
    });
}

void ActingAsNotifier::cancelTimer()
{
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
}

void ActingAsNotifier::resetIdentity()
{
    // Setting the state may have led a listener to dispose of the notifier, so the container is
    // not used unless it is still mounted.
    if (!mounted())
        return;
    const IdentityReset reset = ref().read(identityResetProvider);
    if (reset)
        reset(ref().container());
}

const reactive::NotifierProvider<ActingAsNotifier> actingAsProvider =
    reactive::NotifierProvider<ActingAsNotifier>(QStringLiteral("actingAsProvider")).keepAlive();

const reactive::Provider<bool> isActingProvider(QStringLiteral("isActingProvider"), [](reactive::Ref &ref) {
    return ref.watch(actingAsProvider).has_value();
});

const reactive::FutureProvider<std::optional<ActingAs>> resumableActingProvider(
    QStringLiteral("resumableActingProvider"), [](reactive::Ref &ref) -> QCoro::Task<std::optional<ActingAs>> {
        // Nothing is offered during a session, nor once one has ended with a recorded cause: a
        // stop whose answer was lost may leave the session at the backend, and offering it again
        // would undo the user's choice.
        if (ref.watch(isActingProvider) || ref.notifier(actingAsProvider).lastStopCause())
            co_return std::nullopt;
        std::shared_ptr<ActingAsBackend> backend = ref.watch(actingAsBackendProvider);
        try {
            std::optional<ActingAs> held = co_await backend->current();
            co_return held;
        } catch (...) {
            // A failed read counts as nothing to resume, so this provider does not surface the
            // error.
            co_return std::nullopt;
        }
    });

} // namespace vo

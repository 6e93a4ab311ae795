#include "app/core/session/acting_as_providers.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/error/app_exception.h"
#include "app/core/error/report_error.h"
#include "lib/async/clock.h"

namespace vo {

namespace {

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
    return !acting.email.isEmpty() && acting.email.compare(username.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

const reactive::Provider<std::shared_ptr<ActingAsBackend>> actingAsBackendProvider =
    reactive::Provider<std::shared_ptr<ActingAsBackend>>::required(
        QStringLiteral("actingAsBackendProvider"),
        QStringLiteral("actingAsBackendProvider must be bound to the administration client"));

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
    auto hold = this->hold();
    std::shared_ptr<ActingAsBackend> backend = ref().read(actingAsBackendProvider);
    std::optional<ActingAs> acting;
    std::exception_ptr failure;
    try {
        QCoro::Task<ActingAs> starting = backend->start(username, std::move(reason));
        acting = co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!writeOutcomeUnknown(failure))
            std::rethrow_exception(failure);
        // The session the backend holds now tells whether the start reached it.
        std::optional<ActingAs> held;
        try {
            QCoro::Task<std::optional<ActingAs>> reading = backend->current();
            held = co_await std::move(reading);
        } catch (...) {
            throw WriteUnsettledException(kStartUnread);
        }
        if (!held || !views(*held, username))
            std::rethrow_exception(failure);
        acting = std::move(held);
    }
    if (mounted())
        adopt(std::move(*acting));
}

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
    if (!state())
        co_return ActingStopOutcome::quiet;
    auto hold = this->hold();
    std::shared_ptr<ActingAsBackend> backend = ref().read(actingAsBackendProvider);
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
    if (!writeOutcomeUnknown(failure)) {
        reportError(failure, QStringLiteral("acting-as stop"));
        co_return ActingStopOutcome::quiet;
    }
    std::optional<ActingAs> held;
    try {
        QCoro::Task<std::optional<ActingAs>> reading = backend->current();
        held = co_await std::move(reading);
    } catch (...) {
        co_return ActingStopOutcome::unconfirmed;
    }
    co_return held ? ActingStopOutcome::stillHeld : ActingStopOutcome::quiet;
}

QCoro::Task<> ActingAsNotifier::setAllowActions(bool allow)
{
    auto hold = this->hold();
    std::shared_ptr<ActingAsBackend> backend = ref().read(actingAsBackendProvider);
    std::optional<ActingAs> answer;
    std::exception_ptr failure;
    try {
        QCoro::Task<ActingAs> changing = backend->setAllowActions(allow);
        answer = co_await std::move(changing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!writeOutcomeUnknown(failure))
            std::rethrow_exception(failure);
        std::optional<ActingAs> held;
        try {
            QCoro::Task<std::optional<ActingAs>> reading = backend->current();
            held = co_await std::move(reading);
        } catch (...) {
            throw WriteUnsettledException(allow ? kActionsOnUnread : kActionsOffUnread);
        }
        const std::optional<ActingAs> &shown = state();
        if (!held || !shown || held->username != shown->username || held->allowActions != allow)
            std::rethrow_exception(failure);
        answer = std::move(held);
    }
    // An answer that arrives after the session ended is dropped.
    if (mounted() && state())
        setState(std::move(*answer));
}

void ActingAsNotifier::adopt(ActingAs acting)
{
    cancelTimer();
    const ActingAs armed = acting;
    setState(std::move(acting));
    armTimer(armed);
    resetIdentity();
}

bool ActingAsNotifier::end(ActingStopCause cause)
{
    if (!state())
        return false;
    cancelTimer();
    m_lastStopCause = cause;
    setState(std::nullopt);
    resetIdentity();
    return true;
}

void ActingAsNotifier::armTimer(const ActingAs &acting)
{
    if (!acting.expiresAt.isValid())
        return;
    const QDateTime now = ref().read(freshnessClockProvider)();
    async::TimerSource *timers = ref().read(appTimersProvider);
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
        if (ref.watch(isActingProvider) || ref.notifier(actingAsProvider).lastStopCause())
            co_return std::nullopt;
        std::shared_ptr<ActingAsBackend> backend = ref.watch(actingAsBackendProvider);
        try {
            std::optional<ActingAs> held = co_await backend->current();
            co_return held;
        } catch (...) {
            co_return std::nullopt;
        }
    });

} // namespace vo

#include "app/core/session/acting_as_providers.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/error/report_error.h"
#include "lib/async/clock.h"

namespace vo {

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
    ActingAs acting = co_await backend->start(std::move(username), std::move(reason));
    if (mounted())
        adopt(std::move(acting));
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

QCoro::Task<> ActingAsNotifier::stop()
{
    if (!state())
        co_return;
    auto hold = this->hold();
    std::shared_ptr<ActingAsBackend> backend = ref().read(actingAsBackendProvider);
    end(ActingStopCause::stopped);
    try {
        co_await backend->stop();
    } catch (...) {
        reportError(std::current_exception(), QStringLiteral("acting-as stop"));
    }
}

QCoro::Task<> ActingAsNotifier::setAllowActions(bool allow)
{
    auto hold = this->hold();
    std::shared_ptr<ActingAsBackend> backend = ref().read(actingAsBackendProvider);
    ActingAs answer = co_await backend->setAllowActions(allow);
    // An answer that arrives after the session ended is dropped.
    if (mounted() && state())
        setState(std::move(answer));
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

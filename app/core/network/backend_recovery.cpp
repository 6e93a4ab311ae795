/*
 * Works out from how requests end whether the backend answers, and counts its recoveries. The
 * interceptor turns each end into a BackendOutcome for its callback, then lets the response or the
 * failure go on to the caller. BackendRecovery::note keeps the failing flag, raises the count when
 * an answer ends a failing spell, and copies the flag to backendFailingProvider.
 */
#include "app/core/network/backend_recovery.h"

#include "lib/http/transport_error.h"

namespace vo {

namespace {

class BackendRecoveryInterceptor final : public http::Interceptor {
public:
    explicit BackendRecoveryInterceptor(std::function<void(BackendOutcome)> note) : m_note(std::move(note)) {}

    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override
    {
        std::exception_ptr failure;
        try {
            http::Response response = co_await next(std::move(request));
            m_note(BackendOutcome::answered);
            co_return response;
        } catch (...) {
            failure = std::current_exception();
        }
        m_note(backendOutcomeOf(failure));
        std::rethrow_exception(failure);
    }

private:
    std::function<void(BackendOutcome)> m_note;
};

} // namespace

BackendOutcome backendOutcomeOf(const std::exception_ptr &error)
{
    if (!error)
        return BackendOutcome::answered;
    try {
        std::rethrow_exception(error);
    } catch (const http::TransportError &e) {
        // Settled before it got here: the session stopped it, or ended over it.
        if (e.settled || e.isCancel())
            return BackendOutcome::unknown;
        // A 503 is failed, but a 404 is answered: a refusal still shows that the backend is there.
        if (const std::optional<int> status = e.status())
            return *status >= 500 ? BackendOutcome::failed : BackendOutcome::answered;
        // Neither cancelled nor carrying a status, so no answer came.
        return BackendOutcome::failed;
    } catch (...) {
        // Anything but a transport error says nothing about the backend and must not change the
        // flag.
        return BackendOutcome::unknown;
    }
}

void BackendRecovery::note(BackendOutcome outcome)
{
    // A request may end after this notifier is gone; its state and ref must not be touched then.
    if (!mounted())
        return;
    switch (outcome) {
    case BackendOutcome::failed:
        m_failing = true;
        break;
    case BackendOutcome::answered:
        // Only the first answer after a failure counts: failed, failed, answered, answered raises
        // the state by one.
        if (m_failing) {
            m_failing = false;
            setState(state() + 1);
        }
        break;
    case BackendOutcome::unknown:
        // Returns instead of breaking, so a cancelled request leaves both the flag and the
        // provider as they were.
        return;
    }
    ref().container().notifier(backendFailingProvider).set(m_failing);
}

const reactive::NotifierProvider<BackendRecovery> backendRecoveryProvider =
    reactive::NotifierProvider<BackendRecovery>(QStringLiteral("backendRecoveryProvider")).keepAlive();

const reactive::NotifierProvider<BackendFailing> backendFailingProvider =
    reactive::NotifierProvider<BackendFailing>(QStringLiteral("backendFailingProvider")).keepAlive();

std::shared_ptr<http::Interceptor> backendRecoveryInterceptor(std::function<void(BackendOutcome)> note)
{
    return std::make_shared<BackendRecoveryInterceptor>(std::move(note));
}

} // namespace vo

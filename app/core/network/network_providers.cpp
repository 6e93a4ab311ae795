/*
 * Wires the HTTP clients into the reactive graph. The backend and site clients gather their parts
 * through watchHttpClientDeps, which watches what should rebuild a client and passes callbacks for
 * what has to be looked up while requests run. The callbacks for recovery, access checks and the
 * session hold weak references, so a client that outlives those objects finds nothing to call and
 * doesn't keep them alive.
 */
#include "app/core/network/network_providers.h"

#include "app/core/config/config_providers.h"
#include "app/core/device/device_providers.h"
#include "app/core/network/http_clients.h"
#include "app/core/observability/diagnostic_providers.h"
#include "app/core/observability/logger_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_access.h"
#include "lib/http/client.h"

namespace vo {

const reactive::Provider<std::shared_ptr<AuthTokenController>> authTokenControllerProvider =
    reactive::Provider<std::shared_ptr<AuthTokenController>>::required(
        QStringLiteral("authTokenControllerProvider"),
        QStringLiteral("authTokenControllerProvider must be overridden with the session"));

const reactive::Provider<std::vector<std::shared_ptr<http::Interceptor>>>
    sessionInterceptorsProvider(QStringLiteral("sessionInterceptorsProvider"), [](reactive::Ref &) {
        return std::vector<std::shared_ptr<http::Interceptor>>();
    });

const reactive::Provider<async::TimerSource *>
httpRetryTimersProvider(QStringLiteral("httpRetryTimersProvider"),
                        [](reactive::Ref &) -> async::TimerSource * { return nullptr; });

// Built without a timer source, so timers that a test puts into httpRetryTimersProvider don't
// reach this client.
const reactive::Provider<std::shared_ptr<http::Client>>
    refreshHttpProvider(QStringLiteral("refreshHttpProvider"),
                        [](reactive::Ref &) { return makeRefreshHttp(); });

// Call this with the ref of the provider that builds the client, since the watches made here
// decide when that provider is rebuilt.
HttpClientDeps watchHttpClientDeps(reactive::Ref &ref)
{
    HttpClientDeps deps;
    deps.config = ref.watch(appConfigProvider);
    deps.tokens = ref.watch(authTokenControllerProvider);
    deps.refreshHttp = ref.watch(refreshHttpProvider);
    deps.logger = ref.watch(loggerProvider);
    deps.failureLog = ref.watch(failureLogProvider);
    deps.sessionInterceptors = ref.watch(sessionInterceptorsProvider);
    deps.timers = ref.watch(httpRetryTimersProvider);
    // The handle is narrowed to a weak pointer at once. The cast is unchecked, so the provider's
    // notifier must really be a BackendRecovery.
    const std::weak_ptr<BackendRecovery> recovery =
        std::static_pointer_cast<BackendRecovery>(ref.notifier(backendRecoveryProvider).hold());
    deps.noteOutcome = [recovery](BackendOutcome outcome) {
        if (auto r = recovery.lock())
            r->note(outcome);
    };
    // A recovery object that is gone counts as a backend that isn't failing.
    deps.backendFailing = [recovery] {
        const auto r = recovery.lock();
        return r && r->failing();
    };
    const std::weak_ptr<SiteAccessCheck> access =
        std::static_pointer_cast<SiteAccessCheck>(ref.notifier(siteAccessCheckProvider).hold());
    deps.noteRefusal = [access] {
        if (auto a = access.lock())
            a->refused();
    };
    // Read when each request is sent, not watched: a client serves whoever is
    // signed in, and each request carries the token of the user it was sent for.
    std::weak_ptr<reactive::Ref> weak = ref.weak_from_this();
    // None and an empty subject differ. With none, SessionTieInterceptor adds no tie and
    // JwtInterceptor skips its check; an empty subject ties the request to nobody, and checkTie
    // then ends it unsent.
    deps.sessionSubject = [weak]() -> std::optional<QString> {
        auto r = weak.lock();
        if (!r)
            return std::nullopt;
        try {
            return sessionSubjectOf(r->container().read(sessionStateProvider));
        } catch (const reactive::ProviderNotOverridden &) {
            return std::nullopt; // no session bound
        }
    };
    // Read, not watched: the id never changes during a run.
    std::shared_ptr<DeviceIdentity> identity = ref.read(deviceIdentityProvider);
    // The callback shares ownership of the identity, so the id can be asked for as long as a
    // client holds the callback.
    deps.deviceId = [identity] { return stableDeviceIdOf(identity); };
    return deps;
}

const reactive::Provider<std::shared_ptr<http::Client>>
    orbendHttpProvider(QStringLiteral("orbendHttpProvider"),
                       [](reactive::Ref &ref) { return makeOrbendHttp(watchHttpClientDeps(ref)); });

// Each client built here has its own JwtInterceptor and so its own locks: 401s from two sites are
// recovered independently, though through the same token controller.
const reactive::Family<std::shared_ptr<http::Client>, QString>
    siteApiHttpProvider(QStringLiteral("siteApiHttpProvider"), [](reactive::Ref &ref, const QString &slug) {
        return makeSiteApiHttp(watchHttpClientDeps(ref), slug);
    });

} // namespace vo

#include "app/core/network/network_providers.h"

#include "app/core/config/config_providers.h"
#include "app/core/device/device_providers.h"
#include "app/core/observability/logger_providers.h"
#include "app/features/admin/acting_as_providers.h"
#include "app/features/beta_access/beta_access_providers.h"
#include "app/features/field_report/recorder_providers.h"

namespace vo {

HttpClientDeps watchHttpClientDeps(reactive::Ref &ref)
{
    HttpClientDeps deps;
    deps.config = ref.watch(appConfigProvider);
    deps.tokens = ref.watch(authTokenControllerProvider);
    deps.refreshHttp = ref.watch(refreshHttpProvider);
    deps.logger = ref.watch(loggerProvider);
    deps.failureLog = ref.watch(failureLogProvider);
    deps.actingAs = actingAsReaderFor(ref);
    deps.onActingExpired = actingAsExpiryFor(ref);
    deps.onBetaDenied = betaAccessDenialCallbackFor(ref);
    // Read, not watched: the id never changes during a run.
    std::shared_ptr<DeviceIdentity> identity = ref.read(deviceIdentityProvider);
    deps.deviceId = [identity] { return stableDeviceIdOf(identity); };
    return deps;
}

} // namespace vo

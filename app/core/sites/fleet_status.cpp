/*
 * Fetches the health of the user's sites from the backend and keeps the result in a provider. A
 * read of the provider takes the bound source, which sends the request and hands the JSON body to
 * parseFleetStatus. Nothing is caught on the way, so a failure in sending or parsing reaches the
 * provider.
 */
#include "app/core/sites/fleet_status.h"

#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"

namespace vo {

QCoro::Task<FleetStatus> OrbendFleetStatusSource::fleetStatus()
{
    // The coroutine's own share of the client keeps it alive across the suspension, and nothing
    // after the await touches the source object.
    auto http = m_http;
    http::Request request =
        http::Request::get(http::relativeUrl({QStringLiteral("me"), QStringLiteral("fleet")}));
    const http::Response response = co_await http->send(std::move(request));
    // An answer without JSON fails here with the error parseFleetStatus gives for a non-object, so
    // it cannot pass for a fleet without sites.
    if (!response.json)
        throw json::JsonError("$", "expected an object");
    co_return parseFleetStatus(*response.json);
}

reactive::Override orbendFleetStatusSourceOverride()
{
    return fleetStatusSourceProvider.overrideWith(
        [](reactive::Ref &ref) -> std::shared_ptr<FleetStatusSource> {
            return std::make_shared<OrbendFleetStatusSource>(ref.watch(orbendHttpProvider));
        });
}

const reactive::FutureProvider<FleetStatus> fleetStatusProvider =
    reactive::FutureProvider<FleetStatus>(QStringLiteral("fleetStatusProvider"),
                                          [](reactive::Ref &ref) -> QCoro::Task<FleetStatus> {
                                              // Another user sees other sites with their own counts.
                                              ref.watch(effectiveIdentityProvider);
                                              // Both watches run before the first suspension, and
                                              // the local pointer holds the source until its
                                              // answer is in.
                                              auto source = ref.watch(fleetStatusSourceProvider);
                                              co_return co_await source->fleetStatus();
                                          })
        .keepAlive();

const reactive::Provider<std::shared_ptr<FleetStatusSource>> fleetStatusSourceProvider =
    reactive::Provider<std::shared_ptr<FleetStatusSource>>::required(
        QStringLiteral("fleetStatusSourceProvider"),
        QStringLiteral("fleetStatusSourceProvider must be overridden in bootstrap()"));

} // namespace vo

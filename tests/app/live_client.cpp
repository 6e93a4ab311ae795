/*
 * Starts the simulated backend, then a client signed in against it, and ends that client in the
 * destructor body, while the server and backend members still exist.
 */
#include "tests/app/live_client.h"

#include "app/core/platform/secure_storage.h"
#include "app/features/whats_new/whats_new.h"
#include "tests/app/composed_app.h"

namespace vo::test {

LiveClient::LiveClient(const std::function<void(Preferences &)> &prepare)
{
    server.listenLoopback();
    backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
    prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    prefs->set(kWhatsNewLastSeenSeq, 86);
    // Runs after the default above, so a caller can replace it.
    if (prepare)
        prepare(*prefs);
    container = std::make_unique<reactive::Container>(composedAppOverrides(
        server.baseUrl(), prefs, dir.filePath("cache"), std::make_shared<InMemorySecureStorage>(),
        /*reduceMotion=*/false));
    signInDemoOperator(*container);
}

LiveClient::~LiveClient()
{
    endClient(container);
}

} // namespace vo::test

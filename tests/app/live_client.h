#pragma once

// The whole client against the stand-in in this process, on real time, as a
// user leaves it running: motion on, the release notes seen, the stand-in's
// live data flowing, the demo operator signed in. `prepare` sets preferences
// before the client first reads them. The benchmarks of a running client
// build their window over it; it must be gone before the client ends.

#include "app/core/config/preferences.h"
#include "lib/reactive/reactive.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace vo::test {

struct LiveClient {
    explicit LiveClient(const std::function<void(Preferences &)> &prepare = {});
    ~LiveClient();
    LiveClient(const LiveClient &) = delete;
    LiveClient &operator=(const LiveClient &) = delete;

    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs;
    std::unique_ptr<reactive::Container> container;
};

} // namespace vo::test

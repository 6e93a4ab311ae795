#pragma once

// The backend and per-site HTTP clients the Grafana data layer reads, until the
// network layer declares them. Declared without defaults; start-up (and tests)
// override them.

#include "lib/http/client.h"
#include "lib/reactive/reactive.h"

#include <QString>

#include <memory>

namespace vo {

// One site's Grafana through the backend proxy ("/grafana/<slug>").
inline const auto siteApiHttpProvider = reactive::Family<std::shared_ptr<http::Client>, QString>::required(
    "siteApiHttpProvider", "siteApiHttpProvider must be overridden at start-up");
inline const auto orbendHttpProvider = reactive::Provider<std::shared_ptr<http::Client>>::required(
    "orbendHttpProvider", "orbendHttpProvider must be overridden at start-up");

} // namespace vo

#pragma once

#include "app/core/network/http_client_deps.h"

#include <QSet>

#include <memory>

namespace vo {

// Statuses after which transport retry sends a request again.
const QSet<int> &transportRetryStatuses();

// The bare replay client: no interceptors, 10 s to connect and to receive.
std::shared_ptr<http::Client> makeRefreshHttp(async::TimerSource *timers = nullptr);
// The backend API client with the full chain.
std::shared_ptr<http::Client> makeOrbendHttp(const HttpClientDeps &deps);
// One site's Grafana through the backend ("/grafana/<slug>"), the chain without
// the device and channel headers. An empty slug gives an empty base URL.
std::shared_ptr<http::Client> makeSiteApiHttp(const HttpClientDeps &deps, const QString &slug);

} // namespace vo

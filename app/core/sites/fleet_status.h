#pragma once

// The health of each of the user's sites (active alarms, last resolved alarm)
// from the backend's fleet endpoint, read by the site switcher and the alerts.

#include "app/core/sites/site.h"
#include "lib/http/client.h"
#include "lib/reactive/reactive.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace vo {

class FleetStatusSource {
public:
    virtual ~FleetStatusSource() = default;
    // Site slug to its health. Throws on transport errors and malformed answers.
    virtual QCoro::Task<FleetStatus> fleetStatus() = 0;
};

// GET /me/fleet through the backend client.
class OrbendFleetStatusSource final : public FleetStatusSource {
public:
    explicit OrbendFleetStatusSource(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}
    QCoro::Task<FleetStatus> fleetStatus() override;

private:
    std::shared_ptr<http::Client> m_http;
};

extern const reactive::Provider<std::shared_ptr<FleetStatusSource>> fleetStatusSourceProvider;

// The start-up override: the fleet endpoint over the backend client.
reactive::Override orbendFleetStatusSourceOverride();

// Fetched once and kept; fetched again only when its source changes.
extern const reactive::FutureProvider<FleetStatus> fleetStatusProvider;

} // namespace vo

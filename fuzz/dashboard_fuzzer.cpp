// Dashboard JSON as a site's Grafana serves it (and the cache stores it), and
// the backend's list of a site's dashboards. Reading fails only with a path;
// what was read is written and read back equal.

#include "app/data/models/dashboard.h"
#include "fuzz/model_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const auto value = json::tryParse(vo::fuzz::bytes(data, size));
    if (!value)
        return 0;
    try {
        const auto dashboard = vo::Dashboard::fromJson(*value);
        vo::toString(dashboard);
        vo::fuzz::requireRoundTrip(dashboard);
    } catch (const json::JsonError &) {
    }
    try {
        const auto list = vo::SiteDashboards::fromJson(*value);
        vo::toString(list);
        vo::fuzz::requireRoundTrip(list);
    } catch (const json::JsonError &) {
    }
    return 0;
}

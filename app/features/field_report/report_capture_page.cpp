// The report's page: where the user is, the dashboard shown and what each of
// its panels was doing.

#include "app/features/field_report/report_capture.h"

#include "app/core/observability/diagnostic_providers.h"
#include "app/core/observability/panel_trace.h"
#include "app/core/observability/redaction.h"
#include "app/core/sites/site_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/template_variables.h"
#include "app/data/grafana/time_range.h"
#include "app/features/field_report/panel_viewport.h"

#include <QUrl>

#include <algorithm>

namespace vo {

namespace {

std::optional<QString> scrubbedText(const std::optional<QString> &text)
{
    return text ? std::optional<QString>(scrubReportText(*text)) : std::nullopt;
}

} // namespace

// Lists the panels of the dashboard uid. When the dashboard is held in memory, its own panels set
// the list and the order, and traces supply what is known of each; otherwise the traces alone make
// up the list, which is empty when nothing was recorded.
std::vector<ReportPanel> ReportCapture::collectPanels(const QString &uid, const QDateTime &start)
{
    std::vector<ReportPanel> out;
    const std::shared_ptr<PanelTraceStore> traces = m_container.read(panelTraceStoreProvider);
    const std::shared_ptr<PanelViewportRegistry> registry = m_container.read(panelViewportRegistryProvider);
    // A page that does not register its panels shows them all.
    const bool registered = registry && registry->hasRegistrations(uid);
    // registered is false for a null registry, so the short circuit also keeps isOnScreen() from
    // being called on one.
    const auto onScreen = [&](qint64 panelId) { return !registered || registry->isOnScreen(uid, panelId); };
    const auto scrubbedPanel = [](ReportPanel p) {
        p.error = scrubbedText(p.error);
        return p;
    };

    std::optional<Dashboard> dashboard;
    if (const std::optional<Site> site = m_container.read(activeSiteProvider)) {
        // Takes what the provider holds at this moment and does not wait for a load. The dashboard
        // is copied out, so the loops below do not lean on the provider's state.
        const auto &state = m_container.read(dashboardProvider(DashboardKey{site->slug, uid}));
        if (const CachedData<Dashboard> *held = state.valueOrNull())
            dashboard = held->value;
    }
    if (!dashboard) {
        for (const PanelTrace &t : traces->forDashboard(uid))
            out.push_back(scrubbedPanel(toReportPanel(t, start.toUTC(), onScreen(t.panelId))));
        return out;
    }
    const TimeRange range = m_container.read(timeRangeProvider);
    const std::vector<PanelTrace> stored = traces->forDashboard(uid);
    for (const Panel &panel : renderablePanels(*dashboard)) {
        // Grafana rows group other panels and draw no data of their own.
        if (panel.type == QLatin1String("row"))
            continue;
        const auto trace = std::find_if(stored.begin(), stored.end(),
                                        [&](const PanelTrace &t) { return t.panelId == panel.id; });
        if (trace != stored.end()) {
            out.push_back(scrubbedPanel(toReportPanel(*trace, start.toUTC(), onScreen(panel.id))));
            continue;
        }
        // Without a trace the panel is reported as loading, with the page's time range in place of
        // a range of its own.
        ReportPanel p;
        p.panelId = panel.id;
        p.title = panel.title;
        p.type = panel.type;
        p.onScreen = onScreen(panel.id);
        p.state = ReportPanelState::loading;
        p.fromMs = range.from.toMSecsSinceEpoch();
        p.toMs = range.to.toMSecsSinceEpoch();
        p.intervalMs = range.intervalMs();
        if (panel.fieldConfig)
            p.unit = panel.fieldConfig->defaults.unit;
        out.push_back(std::move(p));
    }
    return out;
}

ReportPage ReportCapture::collectPage(const QDateTime &start, std::optional<qint64> suspectPanelId)
{
    ReportPage p = fallbackReportPage(start.toMSecsSinceEpoch());
    const std::shared_ptr<RouteTrail> trail = m_container.read(routeTrailProvider);
    // An absent route becomes the empty string, for which reportTabOf() gives overview; the report
    // then has that tab and an empty route. Tab and uid are read from the raw route, not from the
    // redacted one.
    const QString route = trail->currentRoute().value_or(QString());
    // What leaves the device never carries a reset code or an invitation token.
    p.route = route.isEmpty() ? QString() : redactRequestUrl(QUrl(route));
    p.tab = reportTabOf(route);
    std::optional<QString> uid = dashboardUidOfRoute(route);
    // The overview's location names no dashboard, so its uid comes from the dashboards of the
    // current site. An unset tab compares unequal and skips this.
    if (!uid && p.tab == QStringLiteral("overview"))
        if (const std::optional<SiteDashboards> list = m_container.read(currentSiteDashboardsProvider))
            uid = list->overviewUid;
    p.dashboardUid = uid;
    const std::optional<Site> site = m_container.read(activeSiteProvider);
    if (uid && site) {
        // Dashboards are keyed by site and uid together, so title, version and variables need
        // both. The variables are read even when the dashboard itself is not held.
        const DashboardKey key{site->slug, *uid};
        const auto &state = m_container.read(dashboardProvider(key));
        if (const CachedData<Dashboard> *held = state.valueOrNull()) {
            if (!held->value.title.isEmpty())
                p.dashboardTitle = held->value.title;
            p.dashboardVersion = held->value.version;
        }
        p.variables = m_container.read(variableStateProvider(key));
    }
    p.secondsOnPage = trail->secondsOnCurrentPage();
    const TimeRange range = m_container.read(timeRangeProvider);
    p.fromMs = range.from.toMSecsSinceEpoch();
    p.toMs = range.to.toMSecsSinceEpoch();
    // Needs no site: without one, collectPanels() falls back on the traces.
    if (uid)
        p.panels = collectPanels(*uid, start);
    p.suspectPanelId = suspectPanelId;
    return p;
}

} // namespace vo

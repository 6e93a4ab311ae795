/*
 * Keeps at most one query trace per dashboard and panel, in order of recording, so that a report
 * can take all of them or one dashboard's.
 */
#include "app/core/observability/panel_trace.h"

namespace vo {

void PanelTraceStore::record(PanelTrace trace)
{
    // Dropping the older trace first moves a re-recorded panel to the back, so trimming takes the
    // panel that has gone longest without a record.
    m_traces.remove_if([&](const PanelTrace &t) {
        return t.dashboardUid == trace.dashboardUid && t.panelId == trace.panelId;
    });
    m_traces.push_back(std::move(trace));
    while (m_traces.size() > kMaxTraces)
        m_traces.pop_front();
}

std::vector<PanelTrace> PanelTraceStore::forDashboard(const QString &dashboardUid) const
{
    std::vector<PanelTrace> out;
    for (const PanelTrace &t : m_traces)
        if (t.dashboardUid == dashboardUid)
            out.push_back(t);
    return out;
}

const reactive::Provider<std::shared_ptr<PanelTraceStore>> panelTraceStoreProvider =
    reactive::Provider<std::shared_ptr<PanelTraceStore>>(
        QStringLiteral("panelTraceStoreProvider"),
        [](reactive::Ref &) { return std::make_shared<PanelTraceStore>(); })
        .keepAlive();

} // namespace vo

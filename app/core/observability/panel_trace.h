#pragma once

// The latest query facts of each panel, attached to field reports: what was
// asked, what came back (a summary of the frames), how long it took and
// whether it came from the local cache.

#include "lib/reactive/reactive.h"

#include <QDateTime>
#include <QString>

#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace vo {

enum class ReportPanelState { ok, error, loading, nodata };
enum class ReportThresholdState { ok, warning, critical };

// What a trace keeps of a panel's frames; data summarises them (panel_frame_summary.h).
struct PanelFrameSummary {
    std::optional<QString> lastText;
    std::optional<double> lastValue;
    std::optional<QString> maxText;
    std::optional<double> maxValue;
    std::optional<QString> minText;
    std::optional<double> minValue;
    qint64 pointCount = 0;
    qint64 seriesCount = 0;
    std::optional<ReportThresholdState> thresholdState;
    std::optional<QString> unit;
    bool operator==(const PanelFrameSummary &) const = default;
};

struct PanelTrace {
    QString dashboardUid;
    qint64 panelId = 0;
    QString title;
    QString panelType;
    ReportPanelState state = ReportPanelState::ok;
    std::optional<QString> error;
    qint64 rangeFromMs = 0;
    qint64 rangeToMs = 0;
    qint64 intervalMs = 0;
    // Counts, last / least / greatest value and their texts, unit, threshold state.
    PanelFrameSummary summary;
    bool servedFromCache = false;
    std::optional<QDateTime> fetchedAt;
    qint64 queryMs = 0;
    bool operator==(const PanelTrace &) const = default;
};

class PanelTraceStore {
public:
    static constexpr std::size_t kMaxTraces = 128;
    // Stores the trace as its panel's newest; the least recently recorded go beyond 128.
    void record(PanelTrace trace);
    // The traces of one dashboard, least recently recorded first.
    std::vector<PanelTrace> forDashboard(const QString &dashboardUid) const;
    std::vector<PanelTrace> all() const { return {m_traces.begin(), m_traces.end()}; }

private:
    std::list<PanelTrace> m_traces; // oldest first
};

extern const reactive::Provider<std::shared_ptr<PanelTraceStore>> panelTraceStoreProvider;

} // namespace vo

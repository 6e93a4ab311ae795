#pragma once

// How the plant looks on one dashboard: the state of every stat, gauge and
// bar-gauge reading, folded per row section (row headers, sections picker)
// and per page (the summary line above the grid), and the texts that say it.

#include "app/data/grafana/dashboard_providers.h"
#include "app/rendering/panels/row_panel.h"
#include "app/rendering/readings/reading_state.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vo {

// A panel the summary reads, with the row section that holds it (none above
// the first row).
struct SummaryPanel {
    Panel panel;
    std::optional<qint64> sectionId;
    bool operator==(const SummaryPanel &) const = default;
};

std::vector<SummaryPanel> summaryPanels(const Dashboard &dashboard);
// Time-series panels, those inside collapsed rows included.
int summaryChartCount(const Dashboard &dashboard);

struct PanelReading {
    Panel panel; // its title filled in with the dashboard's variable values
    std::optional<qint64> sectionId;
    ReadingState state;
    bool operator==(const PanelReading &) const = default;
    QString toString() const;
};

struct DashboardReadings {
    std::vector<PanelReading> readings; // summary panels with data, in dashboard order
    int pending = 0;                    // data not arrived yet
    int unavailable = 0;                // data failed
    int charts = 0;
    bool operator==(const DashboardReadings &) const = default;
};

struct SectionCountsIndex {
    QMap<qint64, SectionCounts> rows;
    // A row's counts; all zero for a row with none.
    SectionCounts of(qint64 rowId) const { return rows.value(rowId); }
    bool operator==(const SectionCountsIndex &) const = default;
};
std::size_t qHash(const SectionCountsIndex &index, std::size_t seed = 0) noexcept;

struct DashboardPageSummary {
    SectionCounts counts;
    std::optional<PanelReading> worst;
    int pending = 0;
    int unavailable = 0;
    int charts = 0;

    bool hasNoReadings() const { return counts.readings == 0 && pending == 0 && unavailable == 0; }
    bool operator==(const DashboardPageSummary &) const = default;
    QString toString() const;
};

enum class SummaryForm { abnormal, loading, allNormal, noReadings };

SectionCounts countsOf(const ReadingState &state);
SectionCounts foldCounts(const std::vector<ReadingState> &states);
SectionCountsIndex sectionCountsOf(const DashboardReadings &readings);
DashboardPageSummary pageSummaryOf(const DashboardReadings &readings);

// How deep the value lies inside its active band, as a share of the domain.
double severityDistance(const ReadingState &state);
// The worst reading in alarm or warning; ties keep dashboard order.
std::optional<PanelReading> worstOf(const std::vector<PanelReading> &readings);

SummaryForm summaryFormOf(const DashboardPageSummary &summary);
QString summaryHead(const DashboardPageSummary &summary, bool phone = false);
// "Boiler pressure 12.3 bar HI"
QString summaryReadingLine(const ReadingState &state);
std::optional<QString> severityWordOf(const ReadingState &state);
QStringList summarySuffixes(const DashboardPageSummary &summary);
QString summaryLine(const DashboardPageSummary &summary, bool phone, bool suffixes);
// What the head's counts count, for its tool tip: this dashboard's panels, a
// reading shown on several of them counting on each ("4 panels in warning
// on this dashboard…"); empty without an alarm or a warning.
QString summaryCountsNote(const DashboardPageSummary &summary);

// Keyed by (site, dashboard uid); each recomputes only when the dashboard, a
// panel's error flag or a panel's data changes.
extern const reactive::Family<DashboardReadings, DashboardKey> dashboardReadingStatesProvider;
extern const reactive::Family<SectionCountsIndex, DashboardKey> sectionCountsProvider;
extern const reactive::Family<DashboardPageSummary, DashboardKey> dashboardSummaryProvider;

} // namespace vo

#pragma once

// The data side of the recorder's pan-back and comparison tracks for panels
// bound to a windowed consolidated query: fixed time chunks, the earliest
// data, and the same window 30 days, 6 months and a year earlier.

#include "app/data/grafana/grafana_data_source.h"

#include <chrono>
#include <optional>
#include <vector>

namespace vo {

struct SolvanePanChunk {
    std::vector<DataFrame> frames;
    bool operator==(const SolvanePanChunk &) const = default;
};

struct SolvaneHistoryShift {
    QString label;
    std::chrono::milliseconds shift;
    bool operator==(const SolvaneHistoryShift &) const = default;
};

struct SolvaneHistoryTrack {
    QString label;
    std::chrono::milliseconds shift;
    std::vector<DataFrame> frames;
    bool operator==(const SolvaneHistoryTrack &) const = default;
};

bool isPannableSolvaneQuery(const SolvaneQuery &query);

QCoro::Task<std::optional<SolvanePanChunk>> fetchSolvanePanChunk(Dashboard dashboard, DataSourceRef datasource,
                                                                  Panel panel, std::shared_ptr<DataSourceProvider> query,
                                                                  VariableValues selections, qint64 fromMs, qint64 toMs,
                                                                  qint64 bucketMs);
QCoro::Task<qint64> fetchSolvaneFloorMs(Dashboard dashboard, DataSourceRef datasource, Panel panel,
                                        std::shared_ptr<DataSourceProvider> query, VariableValues selections,
                                        QDateTime now);
QCoro::Task<std::vector<SolvaneHistoryTrack>> fetchSolvaneHistory(Dashboard dashboard, DataSourceRef datasource,
                                                                  Panel panel,
                                                                  std::shared_ptr<DataSourceProvider> query,
                                                                  VariableValues selections, TimeRange current);

std::vector<SolvaneHistoryShift> solvaneHistoryShifts(const TimeRange &range);
// The same wall-clock time that many calendar months earlier (the day clamped to the month's end).
QDateTime minusMonths(const QDateTime &t, int months);

} // namespace vo

#pragma once

// A dashboard's consolidated queries (its "solvane" extension) run as one
// query body per kind (window-dependent or not); each bound panel's share is
// cut out of the result. Also the data-source choices of the data layer.

#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/panel_identity.h"
#include "app/data/grafana/variable_values.h"
#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "lib/reactive/reactive.h"

#include <QDateTime>
#include <QHash>

#include <optional>
#include <vector>

namespace vo {

struct SolvaneQueryData {
    QHash<QString, std::vector<DataFrame>> byQuery;
    QDateTime fetchedAt;
    bool operator==(const SolvaneQueryData &) const = default;
};

// ("<site>-tsdb", "grafana-postgresql-datasource")
DataSourceRef solvaneDatasource(const QString &siteId);
DataSourceRef resolveDatasource(const std::optional<DataSourceRef> &panelDatasource,
                                const std::vector<Target> &targets, const VariableValues &values,
                                const Dashboard &dashboard, const QString &siteId);
// The data source chosen by a data-source variable's selection, or none. A
// data-source variable offers the site's own data source (uid `siteId`) only.
std::optional<DataSourceRef> resolveDatasourceForVariables(const VariableValues &values,
                                                           const Dashboard &dashboard, const QString &siteId);
bool isWindowedSolvaneQuery(const SolvaneQuery &query);
// The first consolidated query with this id, or none.
const SolvaneQuery *findSolvaneQuery(const Dashboard &dashboard, const QString &id);
std::vector<DataFrame> sliceForPanel(const std::vector<DataFrame> &frames, const SolvaneBinding &binding);

extern const reactive::FutureFamily<SolvaneQueryData, ConsolidatedKey> solvaneQueryDataProvider;

} // namespace vo

template <>
struct std::hash<vo::ConsolidatedKey> {
    std::size_t operator()(const vo::ConsolidatedKey &k) const { return vo::qHash(k); }
};
template <>
struct std::hash<vo::DashboardKey> {
    std::size_t operator()(const vo::DashboardKey &k) const { return vo::qHash(k); }
};

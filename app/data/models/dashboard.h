#pragma once

// The Grafana dashboard as a site's Grafana serves it (through the backend's
// per-site proxy) and as the local cache stores it: panels with their grid
// positions, queries, links and nested row members, template variables, the
// time range and the app's own "solvane" extension. Immutable values with
// deep equality and a matching hash; fromJson fails with the JSON path of the
// first bad value and returns nothing partial; toJson writes every modelled
// key in declaration order (absent values as null) and reads back equal.

#include "app/data/models/field_config.h"
#include "app/data/models/model_support.h"

#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <optional>
#include <vector>

namespace vo {

struct GridPos {
    qint64 h = 0;
    qint64 w = 0;
    qint64 x = 0;
    qint64 y = 0;

    static GridPos fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const GridPos &) const = default;
    std::size_t hash() const;
};

struct DataSourceRef {
    QString uid;
    std::optional<QString> type;

    static DataSourceRef fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const DataSourceRef &) const = default;
    std::size_t hash() const;
};

// One query of a panel.
struct Target {
    QString refId;
    QString rawSql;
    std::optional<DataSourceRef> datasource;
    std::optional<QString> format;

    static Target fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const Target &) const = default;
    std::size_t hash() const;
};

struct PanelLink {
    QString title;
    QString url;
    std::optional<bool> targetBlank;

    static PanelLink fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const PanelLink &) const = default;
    std::size_t hash() const;
};

// Grafana's range expressions ("now-24h", "now"), held as text.
struct DashboardTimeRange {
    QString from;
    QString to;

    static DashboardTimeRange fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const DashboardTimeRange &) const = default;
    std::size_t hash() const;
};

struct TemplateVariable {
    QString name;
    QString type;
    std::optional<QString> query;
    std::optional<QString> current; // flattened: see currentValueFromJson
    QStringList options;            // flattened: see templateOptionsFromJson
    bool multi = false;
    bool includeAll = false;
    std::optional<QString> allValue;

    static TemplateVariable fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const TemplateVariable &) const = default;
    std::size_t hash() const;
};

// One of the dashboard's consolidated queries.
struct SolvaneQuery {
    QString id;
    QString sql;
    QString format = QStringLiteral("table");

    static SolvaneQuery fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const SolvaneQuery &) const = default;
    std::size_t hash() const;
};

struct SolvaneSpec {
    std::vector<SolvaneQuery> queries;

    static SolvaneSpec fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const SolvaneSpec &) const = default;
    std::size_t hash() const;
};

struct SolvaneColumn {
    QString column;
    std::optional<QString> as;

    static SolvaneColumn fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const SolvaneColumn &) const = default;
    std::size_t hash() const;
};

// Binds a panel to one consolidated query of its dashboard.
struct SolvaneBinding {
    QString query;
    std::optional<QString> column;
    std::optional<QString> as;
    std::optional<std::vector<SolvaneColumn>> columns;
    std::optional<QStringList> series;

    static SolvaneBinding fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const SolvaneBinding &) const = default;
    std::size_t hash() const;
};

struct Panel {
    QString type; // "row" for a row header
    qint64 id = 0;
    GridPos gridPos;
    QString title;
    std::optional<FieldConfig> fieldConfig;
    std::vector<Target> targets;
    boost::json::object options; // the panel type's options as Grafana stores them
    std::optional<DataSourceRef> datasource;
    std::optional<QString> description;
    std::optional<std::vector<PanelLink>> links;
    std::optional<std::vector<Panel>> panels; // members of a collapsed row
    std::optional<bool> collapsed;
    std::optional<QString> repeat;
    std::optional<QString> repeatDirection;
    std::optional<SolvaneBinding> solvane;

    static Panel fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const Panel &) const = default;
    std::size_t hash() const;
};

struct Dashboard {
    QString uid;
    QString title;
    std::vector<Panel> panels;
    std::vector<TemplateVariable> templating;
    std::optional<DashboardTimeRange> time;
    std::optional<QString> timezone;
    std::optional<QString> refresh;
    std::optional<qint64> schemaVersion;
    std::optional<qint64> version;
    std::optional<SolvaneSpec> solvane;

    static Dashboard fromJson(const json::Reader &r);
    static Dashboard fromJson(const boost::json::value &v) { return fromJson(json::Reader(v)); }
    boost::json::object toJson() const;
    bool operator==(const Dashboard &) const = default;
    std::size_t hash() const;
};

struct SiteDashboard {
    QString uid;
    QString title;
    std::optional<QString> url;
    bool isOverview = false;

    static SiteDashboard fromJson(const json::Reader &r);
    boost::json::object toJson() const;
    bool operator==(const SiteDashboard &) const = default;
    std::size_t hash() const;
};

// The backend's list of a site's dashboards.
struct SiteDashboards {
    std::optional<QString> overviewUid;
    std::vector<SiteDashboard> dashboards;
    // Not part of the JSON: set by whoever fetched the list, to the site it came from.
    std::optional<QString> slug;

    static SiteDashboards fromJson(const json::Reader &r);
    static SiteDashboards fromJson(const boost::json::value &v) { return fromJson(json::Reader(v)); }
    boost::json::object toJson() const;
    bool operator==(const SiteDashboards &) const = default;
    std::size_t hash() const;
};

// Lenient readers of Grafana's variable shapes; they never fail on the shape of
// their own value (only a variable object inside the templating array can fail).
// "templating": {"list": [...]} or a plain array; other elements and shapes give nothing.
std::vector<TemplateVariable> templatingFromJson(const json::Reader &r);
// "current": a text, or an object whose "value" is a text, any value, or an array joined with ",".
std::optional<QString> currentValueFromJson(const boost::json::value *v);
// "options": texts, or objects giving "value" (else "text", else the empty text).
QStringList templateOptionsFromJson(const boost::json::value *v);

QString toString(const Dashboard &v);
QString toString(const Panel &v);
QString toString(const SiteDashboards &v);

} // namespace vo

VO_MODEL_STD_HASH(vo::GridPos)
VO_MODEL_STD_HASH(vo::DataSourceRef)
VO_MODEL_STD_HASH(vo::Target)
VO_MODEL_STD_HASH(vo::TemplateVariable)
VO_MODEL_STD_HASH(vo::Panel)
VO_MODEL_STD_HASH(vo::Dashboard)
VO_MODEL_STD_HASH(vo::SiteDashboards)

#pragma once

// Names of one load: a panel of a dashboard of a site, or one kind of a
// dashboard's consolidated queries.

#include <QHash>
#include <QString>

#include <functional>
#include <variant>

namespace vo {

struct PanelIdentity {
    QString dashboardUid;
    qint64 panelId = 0;
    QString slug;
    bool operator==(const PanelIdentity &) const = default;
};

inline size_t qHash(const PanelIdentity &p, size_t seed = 0)
{
    return qHashMulti(seed, p.dashboardUid, p.panelId, p.slug);
}

// ("solvane", site id, dashboard uid, windowed).
struct ConsolidatedKey {
    QString siteId;
    QString dashboardUid;
    bool windowed = false;
    bool operator==(const ConsolidatedKey &) const = default;
};

inline size_t qHash(const ConsolidatedKey &k, size_t seed = 0)
{
    return qHashMulti(seed, QStringLiteral("solvane"), k.siteId, k.dashboardUid, k.windowed);
}

using QueryKey = std::variant<PanelIdentity, ConsolidatedKey>;

inline size_t qHash(const QueryKey &k, size_t seed = 0)
{
    return std::visit([seed](const auto &v) { return qHash(v, seed); }, k) ^ k.index();
}

} // namespace vo

template <>
struct std::hash<vo::PanelIdentity> {
    std::size_t operator()(const vo::PanelIdentity &p) const { return vo::qHash(p); }
};

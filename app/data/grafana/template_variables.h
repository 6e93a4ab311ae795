#pragma once

// The selected values of each dashboard's template variables, and the
// options each variable offers.

#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/variable_values.h"
#include "lib/reactive/reactive.h"

#include <QStringList>

namespace vo {

struct VariableKey {
    QString siteId;
    QString uid;
    QString name;
    bool operator==(const VariableKey &) const = default;
};
inline size_t qHash(const VariableKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.siteId, k.uid, k.name);
}

class VariableState : public reactive::FamilyNotifier<VariableValues, DashboardKey> {
public:
    // The dashboard's saved selections; empty while no dashboard is held.
    VariableValues build(const DashboardKey &key) override;
    // Sets one selection and refreshes the options of the query variables that use it.
    void setVariable(const QString &name, const QString &value);
};

extern const reactive::NotifierFamily<VariableState, DashboardKey> variableStateProvider;

extern const reactive::FutureFamily<QStringList, VariableKey> variableOptionsProvider;

// A cell as option text: numbers in JavaScript form, null as the empty text.
QString cellText(const Cell &cell);

} // namespace vo

template <> struct std::hash<vo::VariableKey> {
    std::size_t operator()(const vo::VariableKey &k) const { return vo::qHash(k); }
};

#pragma once

// Substitutes template-variable selections into texts (queries, titles), as
// Grafana does before a query leaves the client.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vo {

// The members of a dashboard template variable that substitution reads.
struct InterpolationVariable {
    QString name;
    QString type;
    std::optional<QString> query;
    std::optional<QString> current;
    QStringList options;
    bool multi = false;
    bool includeAll = false;
    std::optional<QString> allValue;
};

// `values`: variable name to selection text ("a,b" for several, "$__all" for all).
// Never fails: names that nothing explains stay in the text as written.
QString interpolateVariables(const QString &text, const QHash<QString, QString> &values,
                             const std::vector<InterpolationVariable> &variables);

} // namespace vo

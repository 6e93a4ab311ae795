#pragma once

// Substitutes template-variable selections into texts (queries, titles), as
// Grafana does before a query leaves the client.

#include "app/data/models/dashboard.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vo {

// Texts longer than this, or that substitution would make longer, are left
// as written: the work stays bounded on the UI thread.
inline constexpr qsizetype kMaxInterpolatedLength = 1 << 20;

// `values`: variable name to selection text ("a,b" for several, "$__all" for all).
// Only the dashboard's declared variables are substituted; the selections are
// expected to be checked already (VariableState keeps them to offered options).
// Never fails: names that nothing explains stay in the text as written.
QString interpolateVariables(const QString &text, const QHash<QString, QString> &values,
                             const std::vector<TemplateVariable> &variables);

} // namespace vo

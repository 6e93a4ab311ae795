#pragma once

// A dashboard's template-variable selections: name to selection text, in the
// dashboard's order of variables ("a,b" for several values, "$__all" for all).

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <optional>

namespace vo {

using VariableValues = QList<QPair<QString, QString>>;

inline QHash<QString, QString> toHash(const VariableValues &values)
{
    QHash<QString, QString> out;
    for (const auto &[name, value] : values)
        out.insert(name, value);
    return out;
}

inline QMap<QString, QString> toMap(const VariableValues &values)
{
    QMap<QString, QString> out;
    for (const auto &[name, value] : values)
        out.insert(name, value);
    return out;
}

inline std::optional<QString> valueOf(const VariableValues &values, const QString &name)
{
    for (const auto &[n, v] : values)
        if (n == name)
            return v;
    return std::nullopt;
}

// Sets name to value; an existing name keeps its place, a new one goes last.
inline VariableValues withValue(VariableValues values, const QString &name, const QString &value)
{
    for (auto &entry : values)
        if (entry.first == name) {
            entry.second = value;
            return values;
        }
    values.append({name, value});
    return values;
}

} // namespace vo

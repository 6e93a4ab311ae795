/*
 * Turns a field type's name into its enum value by exact, case-sensitive match, so "Time" or an
 * empty name gives other.
 */
#include "app/grafana_compat/display_field.h"

namespace vo {

DisplayFieldType displayFieldTypeFromName(const QString &name)
{
    if (name == QLatin1String("time"))
        return DisplayFieldType::time;
    if (name == QLatin1String("number"))
        return DisplayFieldType::number;
    if (name == QLatin1String("string"))
        return DisplayFieldType::string;
    if (name == QLatin1String("boolean"))
        return DisplayFieldType::boolean;
    return DisplayFieldType::other;
}

} // namespace vo

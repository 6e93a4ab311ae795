#include "app/design_system/components/equipment_alarm_card.h"

namespace vo {

QString BreachDirectionWords::word(BreachDirection direction)
{
    switch (direction) {
    case BreachDirection::above:
        return QStringLiteral("above");
    case BreachDirection::below:
        return QStringLiteral("below");
    case BreachDirection::at:
        return QStringLiteral("at");
    }
    return {};
}

QString BreachDirectionWords::sentence(BreachDirection direction, const QString &value, const QString &limit)
{
    if (direction == BreachDirection::at)
        return value + QStringLiteral(" at limit");
    return value + u' ' + word(direction) + QStringLiteral(" limit ") + limit;
}

} // namespace vo

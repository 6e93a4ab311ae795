#pragma once

// The equipment alarm card's body: its parts laid out as blocks for one width
// (EquipmentAlarmCard::buildBody), keyed so that the card can place its
// controls and markers over them. Only the card's own files include it.

#include "app/design_system/components/alarm_cards/card_blocks.h"
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"

#include <QStringView>

namespace vo {

namespace equipment_alarm {

// The card's key; a part's key is the card's, "-" and the part's name.
inline constexpr QStringView kCardKey = u"solvane-equipment-alarm-card";
QString partKey(const char *name);

} // namespace equipment_alarm

struct EquipmentAlarmCard::Body {
    double width = 0;
    CardBlock block;
    double contentLeft = 0;
    double contentTop = 0;
    double height = 0;
    bool wide = false;
};

} // namespace vo

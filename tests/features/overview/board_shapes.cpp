/*
 * Turns a string of slot letters into a group, one slot per letter in the same order, so packing
 * tests can state a layout compactly.
 */
#include "tests/features/overview/board_shapes.h"

#include <stdexcept>

namespace vo::overview::test {

CcGroupPtr groupOfShape(const std::string &shape, const QString &title, qint64 firstId)
{
    auto g = std::make_shared<CcGroup>();
    g->title = title;
    // Ids follow the letters' positions: "svcv" from 1 gives s 1, v 2, c 3, v 4.
    qint64 id = firstId;
    for (char k : shape) {
        Panel p;
        p.id = id++;
        p.title = QStringLiteral("P%1").arg(p.id);
        switch (k) {
        case 'g':
            g->slotList.push_back(std::make_shared<CcGaugeSlot>(p));
            break;
        case 'p':
            g->slotList.push_back(std::make_shared<CcPassthroughSlot>(p));
            break;
        case 'v':
            g->slotList.push_back(std::make_shared<CcValueSlot>(p));
            break;
        case 's':
            g->slotList.push_back(std::make_shared<CcStatusSlot>(p));
            break;
        case 't':
            g->slotList.push_back(std::make_shared<CcChartSlot>(p));
            break;
        case 'c': {
            auto member = std::make_shared<CcGaugeSlot>(p);
            // The equipment id derives from the panel id, so two composites in one shape stay
            // separate: "ccg" from 1 gives eq1 and eq2.
            g->slotList.push_back(std::make_shared<CcCompositeSlot>(
                EquipmentRef{QStringLiteral("eq%1").arg(p.id)}, std::vector<CcSlotPtr>{member}, title));
            break;
        }
        default:
            // A mistyped shape stops the test here instead of silently yielding a narrower group.
            throw std::invalid_argument("unknown slot letter " + std::string(1, k));
        }
    }
    return g;
}

} // namespace vo::overview::test

/*
 * Runs BreachDirectionWords::sentence() on above, below and at with the same value and limit
 * texts, and expects the limit to be spelled out for the first two and left out for the third,
 * giving "12.4 bar at limit".
 */
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"

#include <gtest/gtest.h>

namespace vo {
namespace {

TEST(BreachDirectionWords, SentenceNamesTheLimitUnlessTheValueSitsOnIt)
{
    struct Case {
        BreachDirection direction;
        const char *expected;
    };
    const Case cases[] = {
        {BreachDirection::above, "12.4 bar above limit 10 bar"},
        {BreachDirection::below, "12.4 bar below limit 10 bar"},
        {BreachDirection::at, "12.4 bar at limit"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            BreachDirectionWords::sentence(c.direction, QStringLiteral("12.4 bar"), QStringLiteral("10 bar")),
            QString::fromUtf8(c.expected));
}

} // namespace
} // namespace vo

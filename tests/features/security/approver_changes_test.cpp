// Removing an approval device and allowing one again without the card,
// against the stand-in: one change at a time, each ending with the device in
// its new list and nothing to tell.

#include "app/features/settings/sections/approver_changes.h"
#include "tests/features/security/security_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/task_probe.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

TEST(ApproverChanges, OneChangeAtATimeEachEndingInItsNewList)
{
    SecurityRig rig;
    rig.start("manager@demo.vorantis.test");
    ApproverChanges changes(*rig.container);
    int changed = 0;
    QStringList told;
    changes.onChanged = [&] { ++changed; };
    changes.onTold = [&](const QString &words) { told << words; };
    const auto overview = [&] {
        auto read = probe(rig.client->OrbendSecurityClient::get());
        EXPECT_TRUE(processUntil([&] { return read->done; }));
        // A failed read gives an empty overview, in which no device is listed.
        return read->value.value_or(SecurityOverview{});
    };
    const auto listed = [](const auto &devices, const QString &id) {
        return std::any_of(devices.begin(), devices.end(), [&](const auto &d) { return d.deviceId == id; });
    };

    changes.run(ApproverChanges::Change::remove, QStringLiteral("approver-manager-iphone"),
                QStringLiteral("Couldn't remove."), QStringLiteral("Removed."));
    EXPECT_EQ(changes.running(), QStringLiteral("approver-manager-iphone"));
    // A second change while the first runs starts nothing.
    changes.run(ApproverChanges::Change::remove, QStringLiteral("approver-manager-mac"),
                QStringLiteral("Couldn't remove."), QStringLiteral("Removed."));
    ASSERT_TRUE(processUntil([&] { return !changes.running(); }));
    // Two notices belong to the one change that ran; the second run() added none.
    EXPECT_EQ(changed, 2);
    EXPECT_TRUE(told.isEmpty());
    SecurityOverview now = overview();
    EXPECT_TRUE(listed(now.removedApprovalDevices, QStringLiteral("approver-manager-iphone")));
    // The Mac is still allowed, which shows that the second removal was dropped and not queued
    // until the first was done.
    EXPECT_TRUE(listed(now.approvalDevices, QStringLiteral("approver-manager-mac")));

    // The same object takes a new change once the earlier one has finished.
    changes.run(ApproverChanges::Change::allow, QStringLiteral("approver-manager-old-phone"),
                QStringLiteral("Couldn't allow."), QStringLiteral("Allowed."));
    ASSERT_TRUE(processUntil([&] { return !changes.running(); }));
    EXPECT_TRUE(told.isEmpty());
    now = overview();
    EXPECT_TRUE(listed(now.approvalDevices, QStringLiteral("approver-manager-old-phone")));
    EXPECT_FALSE(listed(now.removedApprovalDevices, QStringLiteral("approver-manager-old-phone")));
}

} // namespace
} // namespace vo::test

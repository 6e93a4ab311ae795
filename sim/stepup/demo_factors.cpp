#include "sim/stepup/demo_factors.h"

namespace sim {

namespace {

ApprovalDevice device(const char *id, const char *label, const char *platform, const QDateTime &enrolledAt,
                      const char *via)
{
    return {QString::fromLatin1(id),       QString::fromUtf8(label),
            QString::fromLatin1(platform), enrolledAt,
            QString::fromLatin1(via),      std::nullopt};
}

} // namespace

void seedDemoFactors(StepUpStore &store, Accounts &accounts)
{
    const QDateTime now = accounts.now().toUTC();
    // Numbers from the range set aside for drama (+44 7700 900000-900999): they reach no one.
    if (const User *manager = accounts.findByEmail(QStringLiteral("manager@demo.vorantis.test"))) {
        StepUpFactors &f = store.factors(manager->userId);
        f.mobile =
            MobileNumber{QStringLiteral("+447700900123"), true, std::nullopt, QStringLiteral("self"), {}, {}};
        f.approvalDevices = {
            device("approver-manager-iphone", "Max's iPhone", "ios", now.addDays(-30), "passkey_signin"),
            device("approver-manager-mac", "Max's MacBook", "macos", now.addDays(-12), "security"),
        };
        ApprovalDevice old = device("approver-manager-old-phone", "Old Android phone", "android",
                                    now.addDays(-200), "command");
        old.removedAt = now.addDays(-40);
        f.approvalDevices.append(old);
    }
    if (const User *op = accounts.findByEmail(QStringLiteral("operator@demo.vorantis.test")))
        store.factors(op->userId).mobile = MobileNumber{QStringLiteral("+447700900456"),
                                                        false,
                                                        std::nullopt,
                                                        QStringLiteral("manager"),
                                                        QStringLiteral("Max Manager"),
                                                        QStringLiteral("north-works")};
    // A number that replaced an earlier one a moment ago: verified, usable for codes only tomorrow.
    if (const User *admin = accounts.findByEmail(QStringLiteral("admin@demo.vorantis.test")))
        store.factors(admin->userId).mobile = MobileNumber{
            QStringLiteral("+447700900789"), true, now.addDays(1), QStringLiteral("self"), {}, {}};
}

} // namespace sim

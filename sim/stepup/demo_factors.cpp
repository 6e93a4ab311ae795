/*
 * Fills the stores with demo data for step-up approval and push devices, looking the accounts up
 * by e-mail and passing over those that do not exist. Times are set relative to the accounts'
 * clock, so the data keeps the same age whenever it is seeded. The manager's two current approval
 * devices appear in both stores under the same ids; each further entry shows another state a
 * client has to handle.
 */
#include "sim/stepup/demo_factors.h"

namespace sim {

namespace {

ApprovalDevice device(const char *id, const char *label, const char *platform, const QDateTime &enrolledAt,
                      const char *via)
{
    // The label is read as UTF-8, since it is text for people and may hold more than ASCII; the
    // other strings are plain identifiers.
    return {QString::fromLatin1(id),       QString::fromUtf8(label),
            QString::fromLatin1(platform), enrolledAt,
            QString::fromLatin1(via),      std::nullopt};
}

// Gives a device in its ordinary state, with a push token made from its id and notifications on.
// Callers then change only what sets their device apart.
RegisteredDevice registered(const char *id, const char *label, const char *platform,
                            const QDateTime &updatedAt)
{
    RegisteredDevice d;
    d.deviceId = QString::fromLatin1(id);
    d.token = QStringLiteral("push-token-") + d.deviceId;
    d.platform = QString::fromLatin1(platform);
    d.notificationsEnabled = true;
    d.label = QString::fromUtf8(label);
    d.appVersion = QStringLiteral("4.12.0");
    d.updatedAt = updatedAt;
    return d;
}

// Shared by both seeding functions: a differing id would make one device look like two.
const char *const kManagerIphone = "approver-manager-iphone";
const char *const kManagerMac = "approver-manager-mac";

} // namespace

void seedDemoFactors(StepUpStore &store, Accounts &accounts)
{
    const QDateTime now = accounts.now().toUTC();
    // Numbers from the range set aside for drama (+44 7700 900000-900999): they reach no one.
    if (const User *manager = accounts.findByEmail(QStringLiteral("manager@demo.vorantis.test"))) {
        StepUpFactors &f = store.factors(manager->userId);
        f.mobile =
            MobileNumber{QStringLiteral("+447700900123"), true, std::nullopt, QStringLiteral("self"), {}, {}};
        // The assignment replaces the whole list, so the removed phone has to be appended after
        // it.
        f.approvalDevices = {
            device(kManagerIphone, "Max's iPhone", "ios", now.addDays(-30), "passkey_signin"),
            device(kManagerMac, "Max's MacBook", "macos", now.addDays(-12), "security"),
        };
        ApprovalDevice old = device("approver-manager-old-phone", "Old Android phone", "android",
                                    now.addDays(-200), "command");
        // Enrolled 200 days ago and removed 40 days ago: it stays in the list, marked by its
        // removal date.
        old.removedAt = now.addDays(-40);
        f.approvalDevices.append(old);
    }
    // The unverified case: a number entered by a manager and not by the user, with the name and
    // the site of who did it.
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

void seedDemoDevices(DeviceBook &book, Accounts &accounts)
{
    // Returns before book is touched, so a missing manager leaves no empty entry behind.
    const User *manager = accounts.findByEmail(QStringLiteral("manager@demo.vorantis.test"));
    if (!manager)
        return;
    const QDateTime now = accounts.now().toUTC();
    // A reference into the book, made on first use; the entries added below go straight into it.
    auto &mine = book[manager->userId];
    auto add = [&mine](RegisteredDevice d) { mine.insert(d.deviceId, std::move(d)); };

    RegisteredDevice iphone = registered(kManagerIphone, "Max's iPhone", "ios", now.addSecs(-5 * 60));
    iphone.osVersion = QStringLiteral("iOS 18.2");
    add(iphone); // receives push

    RegisteredDevice mac = registered(kManagerMac, "Max's MacBook", "macos", now.addSecs(-50 * 60));
    mac.osVersion = QStringLiteral("macOS 15.2");
    // Kept as seconds since the epoch, unlike updatedAt, which is a QDateTime; 8 * 3600 is 28800
    // seconds, or eight hours.
    mac.mutedUntil = now.addSecs(8 * 3600).toSecsSinceEpoch(); // muted for the shift
    add(mac);

    RegisteredDevice pc = registered("device-control-room-pc", "Control room PC", "windows", now.addDays(-1));
    pc.osVersion = QStringLiteral("Windows 11");
    // Separate from notificationsEnabled, which stays true here.
    pc.alertsEnabled = false; // alerts switched off on it
    add(pc);

    RegisteredDevice ipad = registered("device-manager-ipad", "Max's iPad", "ios", now.addDays(-21));
    ipad.osVersion = QStringLiteral("iPadOS 17.6");
    // registered() always fills the token in, so it has to be cleared afterwards.
    ipad.token.clear(); // the messaging service dropped its address
    add(ipad);

    RegisteredDevice pixel = registered("device-manager-pixel", "Pixel 7", "android", now.addDays(-3));
    pixel.osVersion = QStringLiteral("Android 15");
    pixel.notificationsEnabled = false; // notifications denied on the phone
    add(pixel);

    RegisteredDevice browser = registered("device-manager-browser", "", "web", now.addSecs(-6 * 3600));
    browser.appChannel = QStringLiteral("beta");
    browser.appVersion = QStringLiteral("4.13.0-beta.2");
    // Unset is a third state beside true and false: the iPhone above has true, the Pixel false,
    // and this browser neither.
    browser.notificationsEnabled.reset(); // an old version that never said
    add(browser);
}

} // namespace sim

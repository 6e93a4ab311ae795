/*
 * Checks what happens to a push message that arrives while the app is in the foreground. Messages
 * go straight into handle(), and the results are read from a recording local notifier and a
 * receipt callback. A test message with a notification part yields a receipt, and a local copy is
 * shown where the platform presents none. The last tests cover the receipt counter and the
 * guidance texts for users who see no notifications.
 */
#include "app/core/push/foreground_notifier.h"
#include "app/core/push/push_state.h"
#include "tests/support/fake_push_service.h"

#include <gtest/gtest.h>

namespace vo {
namespace {

struct Shown {
    QString title, body;
    std::optional<QString> payload, tag;
};

class RecordingLocalNotifier final : public LocalNotifier {
public:
    QList<Shown> shown;
    QCoro::Task<> show(QString title, QString body, std::optional<QString> payload, std::optional<QString> tag) override
    {
        // Recorded without suspending, so a test can look at the list right after handle()
        // returns.
        shown.append({title, body, payload, tag});
        co_return;
    }
    QCoro::Task<QStringList> activeTags() override { co_return QStringList{}; }
    QCoro::Task<> cancelByTag(QString) override { co_return; }
};

TEST(ForegroundNotifier, RecordsTestReceiptsOnlyForMessagesWithANotificationPart)
{
    auto push = std::make_shared<test::FakePushService>();
    auto local = std::make_shared<RecordingLocalNotifier>();
    QStringList receipts;
    // The final true says that the platform presents the notification, so the local notifier must
    // stay unused.
    ForegroundNotifier notifier(push, local, [&](const QString &id) { receipts.append(id); }, true);

    notifier.handle({{{QStringLiteral("type"), QStringLiteral("test")}}, std::nullopt});
    EXPECT_TRUE(receipts.isEmpty()) << "data-only messages are ignored";
    // Spaces around values are trimmed: " test " still counts as a test message and " d1 " is
    // recorded as "d1".
    notifier.handle({{{QStringLiteral("type"), QStringLiteral(" test ")}, {QStringLiteral("deviceId"), QStringLiteral(" d1 ")}},
                     PushNotificationPart{QStringLiteral("Test"), QString()}});
    // Without a device id the receipt is still recorded, with an empty id.
    notifier.handle({{{QStringLiteral("type"), QStringLiteral("test")}}, PushNotificationPart{}});
    EXPECT_EQ(receipts, (QStringList{QStringLiteral("d1"), QString()}));
    EXPECT_TRUE(local->shown.isEmpty()) << "the platform presents foreground notifications itself";
}

TEST(ForegroundNotifier, ShowsALocalCopyWhenThePlatformDoesNot)
{
    auto push = std::make_shared<test::FakePushService>();
    auto local = std::make_shared<RecordingLocalNotifier>();
    ForegroundNotifier notifier(push, local, {}, false);
    // An empty title falls back to "Alert", and a message without data gives no payload instead of
    // an empty one.
    notifier.handle({{}, PushNotificationPart{QString(), QStringLiteral("body")}});
    ASSERT_EQ(local->shown.size(), 1);
    EXPECT_EQ(local->shown[0].title, "Alert");
    EXPECT_EQ(local->shown[0].payload, std::nullopt);
}

TEST(PushTestReceipt, TwoReceiptsForOneDeviceAreDistinct)
{
    reactive::Container c;
    c.notifier(pushTestReceiptProvider).record(QStringLiteral("d1"));
    // Kept as a copy, so the second record() cannot change it. The count goes from 1 to 2 for the
    // same device, which makes a repeated test visible as a new value.
    const auto first = c.read(pushTestReceiptProvider);
    c.notifier(pushTestReceiptProvider).record(QStringLiteral("d1"));
    EXPECT_EQ(first, (TestReceipt{QStringLiteral("d1"), 1}));
    EXPECT_EQ(c.read(pushTestReceiptProvider), (TestReceipt{QStringLiteral("d1"), 2}));
}

TEST(DisplayGuidance, NamesTheBetaApp)
{
    // The flag selects the app name used in the texts, the beta name for true and the plain one
    // for false.
    EXPECT_EQ(nativeDisplayGuidance(true).title, "Your Mac is not showing Vorantis Beta notifications.");
    EXPECT_EQ(nativeDisplayGuidance(false).steps.at(0), "Open System Settings, then Notifications, then Vorantis.");
    EXPECT_EQ(webDisplayGuidance().steps.size(), 4);
}

} // namespace
} // namespace vo

/*
 * Checks that local notifications get stable ids and that the notifier uses them to replace, not
 * pile up, messages about the same thing. The notifier finds a fake host channel through a
 * registry, must be initialized first, and then turns each show() into a channel call with an id
 * made from the tag, or from the title when there is no tag. The fake keeps notifications by id,
 * so a reused id overwrites the earlier entry. Active tags are read back from the same store.
 */
#include "app/core/push/local_notifier.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace vo {
namespace local_notifier_test {

// Stands in for the host plug-in: keeps what is shown by id, like the desktop does.
class FakeNotificationsChannel final : public platform::Channel {
public:
    QMap<int, QVariantList> shown; // id -> [title, body, payload, tag]
    QList<int> cancelled;
    bool listingFails = false;
    bool initializeFails = false;

    QString name() const override { return QStringLiteral("local_notifications"); }
    QFuture<platform::ChannelReply> invoke(const QString &method, const QVariantList &args) override
    {
        if (method == QLatin1String("initialize"))
            return ready(initializeFails ? platform::ChannelReply::error(QStringLiteral("no_bus"))
                                         : platform::ChannelReply::success(true));
        if (method == QLatin1String("show")) {
            // The id becomes the key and is cut from the list, so the rest moves down by one:
            // title at 0, tag at 3. Inserting under an existing id replaces the old entry.
            shown.insert(args.at(0).toInt(), args.mid(1));
            return ready(platform::ChannelReply::success());
        }
        if (method == QLatin1String("cancel")) {
            cancelled.append(args.at(0).toInt());
            shown.remove(args.at(0).toInt());
            return ready(platform::ChannelReply::success());
        }
        if (method == QLatin1String("getActiveNotifications")) {
            if (listingFails)
                return ready(platform::ChannelReply::error(QStringLiteral("bus")));
            QVariantList out;
            // Each entry carries its id and tag but no text, and an untagged one is listed too, so
            // the notifier has to leave it out itself.
            for (auto it = shown.cbegin(); it != shown.cend(); ++it)
                out.append(QVariantMap{{QStringLiteral("id"), it.key()}, {QStringLiteral("tag"), it.value().at(3)}});
            return ready(platform::ChannelReply::success(out));
        }
        return ready(platform::ChannelReply::notImplemented(method));
    }
    void tap(const QString &payload) { sendEvent(QStringLiteral("tap"), payload); }
};

struct Fixture {
    platform::ChannelRegistry registry;
    std::shared_ptr<FakeNotificationsChannel> channel = std::make_shared<FakeNotificationsChannel>();
    std::shared_ptr<PluginLocalNotifier> notifier;
    Fixture()
    {
        // The channel is registered before the notifier is built from the registry, and
        // initialize() finishes before a test can call show().
        registry.registerChannel(channel);
        notifier = std::make_shared<PluginLocalNotifier>(&registry);
        test::runTask(notifier->initialize());
    }
};

// The last check fixes one id by value. 0xe40c292c has its top bit set and would be negative as a
// 32-bit int; the mask clears that bit and gives 0x640c292c. A change to the id calculation would
// stop new messages from replacing those left by an earlier run.
TEST(LocalNotificationId, IsStableNonNegativeAndEqualForEqualTags)
{
    // Covers empty text, characters outside ASCII, a surrogate pair and a long text, where an
    // overflowing calculation could turn negative.
    for (const QString &tag : {QString(), QStringLiteral("alert-42"), QStringLiteral("ü€😀"), QString(5000, QChar('x'))}) {
        const int id = localNotificationId(tag);
        EXPECT_GE(id, 0) << tag.left(20).toStdString();
        EXPECT_EQ(id, localNotificationId(QString(tag)));
    }
    EXPECT_NE(localNotificationId(QStringLiteral("alert-1")), localNotificationId(QStringLiteral("alert-2")));
    // Fixed across runs (the desktop keeps notifications of an earlier run).
    EXPECT_EQ(localNotificationId(QStringLiteral("a")), int(0xe40c292cu & 0x7fffffffu));
}

TEST(PluginLocalNotifier, SameTagReplacesAndUntaggedIsKeyedByTitle)
{
    Fixture f;
    test::runTask(f.notifier->show(QStringLiteral("Tank 3 high"), QStringLiteral("92 %"), std::nullopt, QStringLiteral("alert-7")));
    test::runTask(f.notifier->show(QStringLiteral("Tank 3 critical"), QStringLiteral("98 %"), std::nullopt, QStringLiteral("alert-7")));
    test::runTask(f.notifier->show(QStringLiteral("Shift report"), QString(), std::nullopt, std::nullopt));
    // Three calls leave two entries, because both "alert-7" messages share an id.
    ASSERT_EQ(f.channel->shown.size(), 2);
    EXPECT_EQ(f.channel->shown.value(localNotificationId(QStringLiteral("alert-7"))).at(0), "Tank 3 critical");
    EXPECT_TRUE(f.channel->shown.contains(localNotificationId(QStringLiteral("Shift report"))));
    // The shift report is on display as well but has no tag, so it is not listed.
    EXPECT_EQ(test::runTask(f.notifier->activeTags()), QStringList{QStringLiteral("alert-7")});
}

} // namespace local_notifier_test
} // namespace vo

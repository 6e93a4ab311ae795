// The registered devices as the client reads them, names them and counts
// them, and the list the screens hold.

#include "app/core/device/device_providers.h"
#include "app/core/push/push_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/devices/device_copy.h"
#include "app/features/devices/devices_providers.h"
#include "app/identity_reset.h"
#include "lib/json/reader.h"
#include "tests/features/settings/notify_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/task_outcome.h"

#include <boost/json.hpp>

namespace vo::test {
namespace {

// Checks how device entries are read from JSON, worded and counted, first through plain functions
// and then through the provider that holds the list. The early tests parse literals with read() or
// build entries with device(), and the table tests name the running case with SCOPED_TRACE so that
// a failure points at its row. DevicesListTest scripts the devices client to answer from its own
// list, so a test changes that list or the answer first and then triggers a removal, a reload or
// an identity reset. The list arrives asynchronously, so the event loop has to run before the
// state is judged.
DeviceSummary read(const char *entry)
{
    const boost::json::value v = boost::json::parse(entry);
    return DeviceSummary::fromJson(json::Reader(v));
}

// Sets just the id and the push flag and leaves the rest at the defaults of DeviceSummary, so the
// counting cases differ in nothing else.
DeviceSummary device(const char *id, bool receivingPush = false)
{
    DeviceSummary d;
    d.deviceId = QString::fromLatin1(id);
    d.receivingPush = receivingPush;
    return d;
}

// A fixed UTC instant keeps the mute checks independent of the machine's clock and time zone.
const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);

TEST(DeviceSummaryRead, ReadsEveryMemberAndItsDefault)
{
    // Where the loop below checks a default, the value here differs from it, so a member that was
    // skipped while reading would show up as its default.
    const DeviceSummary full =
        read(R"({"deviceId":"d-1","platform":"android","label":"Pixel","osVersion":"Android 15",
        "appVersion":"4.12.0","appChannel":"beta","alertsEnabled":false,"mutedUntil":1781604000,
        "updatedAt":1781600000123,"hasPushToken":true,"notificationsEnabled":false,"receivingPush":true})");
    EXPECT_EQ(full.deviceId, QStringLiteral("d-1"));
    EXPECT_EQ(full.platform, DevicePlatform::android);
    EXPECT_EQ(full.label, QStringLiteral("Pixel"));
    EXPECT_EQ(full.osVersion, QStringLiteral("Android 15"));
    EXPECT_EQ(full.appVersion, QStringLiteral("4.12.0"));
    EXPECT_EQ(full.appChannel, QStringLiteral("beta"));
    EXPECT_FALSE(full.alertsEnabled);
    // The two times come in different units: mutedUntil is in seconds and updatedAt in
    // milliseconds. The trailing 123 shows that the milliseconds survive.
    EXPECT_EQ(full.mutedUntil, QDateTime::fromSecsSinceEpoch(1781604000, Qt::UTC));
    EXPECT_EQ(full.updatedAt, QDateTime::fromMSecsSinceEpoch(1781600000123, Qt::UTC));
    EXPECT_TRUE(full.hasPushToken);
    // Compared with false rather than tested with EXPECT_FALSE, which on an optional would ask
    // whether a value is present, not what it is.
    EXPECT_EQ(full.notificationsEnabled, false);
    EXPECT_TRUE(full.receivingPush);

    // Missing and null members alike: alerts on, notifications unknown (not off).
    for (const char *bare : {R"({})", R"({"deviceId":null,"label":null,"alertsEnabled":null,
                                 "notificationsEnabled":null,"mutedUntil":null,"updatedAt":null})"}) {
        SCOPED_TRACE(bare);
        const DeviceSummary d = read(bare);
        EXPECT_EQ(d.deviceId, QString());
        EXPECT_EQ(d.platform, DevicePlatform::unknown);
        EXPECT_FALSE(d.label);
        EXPECT_EQ(d.appChannel, QStringLiteral("stable"));
        EXPECT_TRUE(d.alertsEnabled);
        EXPECT_FALSE(d.mutedUntil);
        // A missing time becomes the epoch, not an invalid date. The row merging relies on this to
        // recognise a device that was not seen.
        EXPECT_EQ(d.updatedAt, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        EXPECT_FALSE(d.hasPushToken);
        // Unknown is a third state beside on and off; reading it as false would claim that
        // notifications were refused.
        EXPECT_EQ(d.notificationsEnabled, std::nullopt);
        EXPECT_FALSE(d.receivingPush);
    }
}

TEST(DeviceSummaryRead, PlatformAndChannelAreExactWords)
{
    struct Case {
        const char *entry;
        DevicePlatform platform;
        const char *channel;
    };
    // Words are matched with their case and without trimming: "iOS" gives unknown, and "beta "
    // with its trailing space falls back to stable. An unfamiliar word is not an error, unlike a
    // value of the wrong type.
    const std::vector<Case> cases{
        {R"({"platform":"ios"})", DevicePlatform::ios, "stable"},
        {R"({"platform":"web"})", DevicePlatform::web, "stable"},
        {R"({"platform":"windows"})", DevicePlatform::windows, "stable"},
        {R"({"platform":"macos"})", DevicePlatform::macos, "stable"},
        {R"({"platform":"linux"})", DevicePlatform::unknown, "stable"},
        {R"({"platform":"iOS"})", DevicePlatform::unknown, "stable"},
        {R"({"platform":"MacOS","appChannel":"Beta"})", DevicePlatform::unknown, "stable"},
        {R"({"appChannel":"beta "})", DevicePlatform::unknown, "stable"},
        {R"({"appChannel":"nightly"})", DevicePlatform::unknown, "stable"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        const DeviceSummary d = read(c.entry);
        EXPECT_EQ(d.platform, c.platform);
        EXPECT_EQ(d.appChannel, QString::fromLatin1(c.channel));
    }
}

TEST(DeviceSummaryRead, AMemberOfTheWrongTypeFailsTheWholeList)
{
    // Each body is paired with the path the error must name. The second has a good first entry, so
    // "devices[1].platform" proves that the index follows the entry. "true" in quotes is not taken
    // as a boolean, and 1e300 is a number but far beyond a 64-bit integer.
    const std::vector<std::pair<const char *, const char *>> cases{
        {R"({"devices":[{"deviceId":7}]})", "devices[0].deviceId"},
        {R"({"devices":[{"deviceId":"a"},{"platform":1}]})", "devices[1].platform"},
        {R"({"devices":[{"label":["x"]}]})", "devices[0].label"},
        {R"({"devices":[{"appChannel":true}]})", "devices[0].appChannel"},
        {R"({"devices":[{"alertsEnabled":"true"}]})", "devices[0].alertsEnabled"},
        {R"({"devices":[{"notificationsEnabled":1}]})", "devices[0].notificationsEnabled"},
        {R"({"devices":[{"mutedUntil":"2026-12-16T10:00:00Z"}]})", "devices[0].mutedUntil"},
        {R"({"devices":[{"updatedAt":1e300}]})", "devices[0].updatedAt"},
        {R"({"devices":["a"]})", "devices[0]"},
        {R"({"devices":{"a":{}}})", "devices"},
    };
    for (const auto &[body, path] : cases) {
        SCOPED_TRACE(body);
        const boost::json::value v = boost::json::parse(body);
        try {
            deviceListFromJson(&v);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining bodies still run.
            ADD_FAILURE() << "read";
        } catch (const json::JsonError &e) {
            EXPECT_EQ(e.path(), path);
        }
    }
    // The body itself must be an object: a bare array is refused even though it could be taken for
    // an empty list.
    const boost::json::value notAnObject = boost::json::parse("[]");
    EXPECT_THROW(deviceListFromJson(&notAnObject), json::JsonError);
}

TEST(DeviceSummaryRead, MutedOnlyUntilTheMuteEnds)
{
    DeviceSummary d;
    EXPECT_FALSE(d.muted(kNow));
    d.mutedUntil = kNow.addSecs(60);
    EXPECT_TRUE(d.muted(kNow));
    // The end is exclusive. A mute until 10:01 holds at 10:00, while one until 10:00 is already
    // over at 10:00.
    d.mutedUntil = kNow;
    EXPECT_FALSE(d.muted(kNow));
    d.mutedUntil = kNow.addSecs(-60);
    EXPECT_FALSE(d.muted(kNow));
}

TEST(DeviceCopy, LabelsIconsAndCounts)
{
    struct Case {
        DevicePlatform platform;
        const char *label;
        char16_t icon;
    };
    // iOS and Android share an icon, so only the label tells these two apart.
    const std::vector<Case> cases{
        {DevicePlatform::ios, "iPhone or iPad", 0xE163}, {DevicePlatform::android, "Android device", 0xE163},
        {DevicePlatform::web, "Web browser", 0xE0E8},    {DevicePlatform::windows, "Windows PC", 0xE4E4},
        {DevicePlatform::macos, "Mac", 0xE1CD},          {DevicePlatform::unknown, "Device", 0xE3A2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(deviceDefaultLabel(c.platform), QString::fromLatin1(c.label));
        EXPECT_EQ(platformIcon(c.platform), c.icon);
        DeviceSummary d;
        d.platform = c.platform;
        EXPECT_EQ(deviceLabel(d), QString::fromLatin1(c.label));
        // The label is present here but holds two spaces. Checking for presence alone would give
        // the row a blank name.
        d.label = QStringLiteral("  ");
        EXPECT_EQ(deviceLabel(d), QString::fromLatin1(c.label)) << "a blank label names nothing";
        d.label = QStringLiteral("Max's phone");
        EXPECT_EQ(deviceLabel(d), QStringLiteral("Max's phone"));
    }

    // Eleven is included because the singular must go by the whole number, not by its last digit.
    const std::vector<std::pair<int, const char *>> counts{
        {0, "None yet"}, {1, "1 device"}, {2, "2 devices"}, {11, "11 devices"}};
    for (const auto &[n, text] : counts)
        EXPECT_EQ(deviceCountLabel(n), QString::fromLatin1(text));
}

TEST(DevicesCounts, SummaryCountsThisDeviceOnce)
{
    using Value = reactive::AsyncValue<QList<DeviceSummary>>;
    const QString me = QStringLiteral("me");
    const QList<DeviceSummary> threeWithMe{device("a"), device("me"), device("b")};
    struct Case {
        const char *what;
        Value devices;
        std::optional<QString> thisDevice;
        SettingsSummary summary;
    };
    // With a known id the count is the entries with another id plus one for this device: a, me, b
    // gives 2 + 1 = 3, me, a, me gives 1 + 1 = 2, and an empty list gives 0 + 1 = 1. Without the
    // id the plain length is used. An error hides a list kept from before, while a reload goes on
    // showing its count.
    const std::vector<Case> cases{
        {"this device and two others", Value::data(threeWithMe), me, {QStringLiteral("3 devices"), false}},
        {"listed twice still counts once",
         Value::data({device("me"), device("a"), device("me")}),
         me,
         {QStringLiteral("2 devices"), false}},
        {"not listed, still counted", Value::data({}), me, {QStringLiteral("1 device"), false}},
        {"id unknown: the list's length", Value::data({}), std::nullopt, {QStringLiteral("None yet"), false}},
        {"id unknown, three listed",
         Value::data(threeWithMe),
         std::nullopt,
         {QStringLiteral("3 devices"), false}},
        {"no list yet", Value::loading(), me, {}},
        {"failed",
         Value::error(std::make_exception_ptr(std::runtime_error("x"))),
         me,
         {QStringLiteral("Unknown"), true}},
        {"failed after a list",
         Value::error(std::make_exception_ptr(std::runtime_error("x")))
             .withPrevious(Value::data(threeWithMe)),
         me,
         {QStringLiteral("Unknown"), true}},
        {"reloading keeps the count",
         Value::loading().withPrevious(Value::data(threeWithMe)),
         me,
         {QStringLiteral("3 devices"), false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(devicesSummaryFor(c.devices, c.thisDevice), c.summary);
    }
}

TEST(DevicesCounts, ReceivingPushCountsThisDeviceByItsOwnState)
{
    const QString me = QStringLiteral("me");
    // The list marks "me" as receiving on purpose. A count that trusted the list for this device
    // would give 3 even where the local state says it does not receive.
    const QList<DeviceSummary> listed{device("me", true), device("a", true), device("b"), device("c", true)};
    struct Case {
        const char *what;
        std::optional<QList<DeviceSummary>> devices;
        std::optional<QString> thisDevice;
        std::optional<bool> thisReceives;
        std::optional<int> count;
    };
    // Of the others in listed, a and c receive, so the count is 2 when this device does not and 3
    // when it does. If the list, the id or the local state is missing, the answer is no count at
    // all rather than a partial one.
    const std::vector<Case> cases{
        {"denied here, one of two others receives", QList<DeviceSummary>{device("a", true), device("b")}, me,
         false, 1},
        {"this device by its own state, not the list's", listed, me, false, 2},
        {"receiving here", listed, me, true, 3},
        {"nothing listed", QList<DeviceSummary>{}, me, true, 1},
        {"list loading or failed", std::nullopt, me, true, std::nullopt},
        {"id unknown", listed, std::nullopt, true, std::nullopt},
        {"permission unknown", listed, me, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(receivingPushDeviceCount(c.devices, c.thisDevice, c.thisReceives), c.count);
    }
}

class DevicesListTest : public NotifyTest {
protected:
    DevicesListTest()
    {
        // The lambda reads listed when it is called, so a test can change the member and the next
        // read returns the new devices.
        devices->listAnswer = [this] { return listed; };
        m_sub = container->listen(devicesProvider, [](const auto &) {});
    }
    // Reads the container anew on each call, which lets a waiting predicate see the state change.
    const reactive::AsyncValue<QList<DeviceSummary>> &state() { return container->read(devicesProvider); }
    // Gives an empty list both for no value and for a list without devices, so tests that must
    // tell these apart also look at the kind of the state.
    QStringList ids()
    {
        QStringList out;
        if (const auto *list = state().valueOrNull())
            for (const DeviceSummary &d : *list)
                out << d.deviceId;
        return out;
    }
    // A task without a value, as one that answers true when it ends.
    static QCoro::Task<bool> ended(QCoro::Task<void> task)
    {
        // A failure of the inner task is rethrown here, so true is reached only on success and the
        // exception ends up in the outcome.
        co_await std::move(task);
        co_return true;
    }
    std::shared_ptr<TaskOutcome<bool>> run(QCoro::Task<void> task) { return run(ended(std::move(task))); }
    // Starts the task and turns the event loop until it is done. If the wait runs out, a failure
    // is recorded and the unfinished outcome is still returned; ASSERT_TRUE could not be used, as
    // it needs a function returning void.
    template <typename T> std::shared_ptr<TaskOutcome<T>> run(QCoro::Task<T> task)
    {
        auto outcome = startTask(std::move(task));
        EXPECT_TRUE(processUntil([&] { return outcome->done; }));
        return outcome;
    }

    QList<DeviceSummary> listed{device("a"), device("b")};
    // Declared after listed and so destroyed before it, and before the container in the base
    // class.
    reactive::Subscription m_sub;
};

// Four removals in a row: refused by the gate, failed by the server, done but with the list
// unreadable afterwards, and done with a fresh list. Each starts from the state the one before
// left.
TEST_F(DevicesListTest, RemovesBehindTheGateThenReadsTheListAgain)
{
    ASSERT_TRUE(processUntil([&] { return state().hasValue(); }));
    EXPECT_EQ(ids(), (QStringList{"a", "b"}));

    ActingAs viewing;
    viewing.username = QStringLiteral("jo.target");
    viewing.email = QStringLiteral("jo@example.test");
    container->notifier(actingAsProvider).adopt(viewing);
    // A new identity reads its devices again.
    ASSERT_TRUE(processUntil([&] { return !state().isLoading(); }));
    // Cleared only once the read caused by the new identity has ended; otherwise its "list" would
    // break the check that nothing was sent.
    devices->calls.clear();
    EXPECT_TRUE(run(container->notifier(devicesProvider).remove(QStringLiteral("a")))
                    ->failedWith<ActingReadOnlyException>([](const ActingReadOnlyException &) {}));
    EXPECT_TRUE(devices->calls.isEmpty()) << "the gate comes before any request";
    container->notifier(actingAsProvider).end();

    devices->removeAnswer = [](const QString &) { throw ApiException(QStringLiteral("API error: 500")); };
    EXPECT_TRUE(run(container->notifier(devicesProvider).remove(QStringLiteral("a")))
                    ->failedWith<ApiException>([](const ApiException &) {}));
    // The ids alone would not be enough, because an error state can carry an earlier list along
    // with it.
    EXPECT_EQ(state().kind(), reactive::AsyncValue<QList<DeviceSummary>>::Kind::Data);
    EXPECT_EQ(ids(), (QStringList{"a", "b"})) << "a failed removal leaves the list";

    // With no scripted answer the removal goes through, which moves the failure to the read that
    // follows it.
    devices->removeAnswer = nullptr;
    devices->listAnswer = []() -> QList<DeviceSummary> {
        throw ApiException(QStringLiteral("API error: 503"));
    };
    devices->calls.clear();
    EXPECT_TRUE(run(container->notifier(devicesProvider).remove(QStringLiteral("a")))
                    ->failedWith<ApiException>([](const ApiException &) {}));
    // The whole sequence is compared, so the removal comes first and is followed by exactly one
    // read.
    EXPECT_EQ(devices->calls, (QStringList{"remove a", "list"}));
    EXPECT_EQ(state().kind(), reactive::AsyncValue<QList<DeviceSummary>>::Kind::Data)
        << "a fresh list that fails leaves the list as it was";

    listed = {device("b")};
    devices->listAnswer = [this] { return listed; };
    EXPECT_FALSE(run(container->notifier(devicesProvider).remove(QStringLiteral("a")))->error);
    EXPECT_EQ(ids(), QStringList{"b"});
}

TEST_F(DevicesListTest, AFailedReloadShowsInTheSummaryAndRecovers)
{
    ASSERT_TRUE(processUntil([&] { return state().hasValue(); }));
    auto summary = container->listen(devicesSummaryProvider, [](const auto &) {});
    // The summary also depends on this device's id, so having the list does not yet mean that
    // there is a text.
    ASSERT_TRUE(processUntil([&] { return container->read(devicesSummaryProvider).text.has_value(); }));
    // Neither a nor b is this device, so it is added to the two listed: 2 + 1 = 3.
    EXPECT_EQ(container->read(devicesSummaryProvider), (SettingsSummary{QStringLiteral("3 devices"), false}));

    devices->listAnswer = []() -> QList<DeviceSummary> {
        throw ApiException(QStringLiteral("API error: 503"));
    };
    // The outcome is left unread because the failure is expected to appear in the provider's
    // state, from which the summary and the push count follow.
    run(container->notifier(devicesProvider).reload());
    EXPECT_TRUE(state().hasError());
    EXPECT_EQ(container->read(devicesSummaryProvider), (SettingsSummary{QStringLiteral("Unknown"), true}));
    EXPECT_EQ(container->read(receivingPushDeviceCountProvider), std::nullopt);

    devices->listAnswer = [this] { return listed; };
    run(container->notifier(devicesProvider).reload());
    EXPECT_EQ(container->read(devicesSummaryProvider), (SettingsSummary{QStringLiteral("3 devices"), false}));
}

TEST_F(DevicesListTest, AViewAsResetReadsTheListAgain)
{
    ASSERT_TRUE(processUntil([&] { return state().hasValue(); }));
    // Changed before the reset so that the new read can be told from the old list.
    listed = {device("c")};
    devices->calls.clear();
    resetIdentityKeyedProviders(*container);
    // Waits for the new ids rather than for any value, since the old list may still be there right
    // after the reset.
    ASSERT_TRUE(processUntil([&] { return ids() == QStringList{"c"}; }));
    EXPECT_EQ(devices->calls, QStringList{"list"});
}

} // namespace
} // namespace vo::test

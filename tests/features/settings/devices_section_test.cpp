// The devices settings section: how the rows are merged and worded, and the
// two cards and the device sheet as the user meets them.

#include "app/core/config/freshness_clock.h"
#include "app/core/device/device_providers.h"
#include "app/core/push/push_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/update/app_version.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/modal_route.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/devices/devices_providers.h"
#include "app/features/settings/registry/settings_registry.h"
#include "app/features/settings/sections/device_rows.h"
#include "app/features/settings/sections/device_views.h"
#include "app/features/settings/sections/notifications_summary.h"
#include "app/features/settings/sections/settings_progress.h"
#include "app/features/settings/settings_screen.h"
#include "app/routing/app_router_provider.h"
#include "app/routing/app_screens.h"
#include "lib/router/router.h"
#include "sim/faults/fault_rule.h"
#include "tests/features/settings/notify_fixture.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/snapshot.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vo::test {
namespace devices_section_test {

// Covers the devices section from the merging of plain rows up to the cards, the sheet and the
// removal in a window. The DeviceRowsMerge tests call the row functions directly with a fixed time
// and zone, while the DevicesSection fixture builds the registered cards over a scripted client
// that answers from its list. Its tests act through tap(), confirm() and removePixel(), which
// settle the event loop after each step, and then look rows up again by key because a new list may
// replace them. DevicesAtTheStandIn puts the application's own client and a simulated server in
// their place, so that answers can be lost on the way.
const QDateTime kAt(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
// A fixed zone an hour ahead of UTC, so mute ends read the same everywhere.
const QTimeZone kZone(3600);

// Builds a device that receives alerts, with a token and notifications allowed, so that a case
// needs to break only what it is about. An empty label leaves the member unset. The time counts
// back from kAt: 30 minutes gives 09:30.
DeviceSummary entry(const QString &id, const QString &label, qint64 minutesAgo,
                    DevicePlatform platform = DevicePlatform::android)
{
    DeviceSummary d;
    d.deviceId = id;
    d.platform = platform;
    if (!label.isEmpty())
        d.label = label;
    d.appVersion = QStringLiteral("4.12.0");
    d.osVersion = QStringLiteral("Android 15");
    d.updatedAt = kAt.addSecs(-60 * minutesAgo);
    d.hasPushToken = true;
    d.notificationsEnabled = true;
    return d;
}

// The notification summary says "Not receiving" on purpose, while an entry from entry() would read
// "On". A row for this device that took its status from the list would be caught by that.
DeviceRowInputs inputs(QList<DeviceSummary> devices)
{
    DeviceRowInputs in;
    in.thisDeviceId = QStringLiteral("me");
    in.devices = std::move(devices);
    in.notifications = {QStringLiteral("Not receiving"), true};
    in.descriptorLabel = QStringLiteral("build-box");
    in.descriptorOsVersion = QStringLiteral("Ubuntu 24.04");
    in.appChannel = QStringLiteral("beta");
    in.appVersion = QStringLiteral("2.4.0 (57)");
    in.now = kAt;
    return in;
}

// Marks this device with a star, so one comparison checks both the order and which of two rows
// with the same id was taken for this device.
QStringList idsOf(const QList<DeviceRow> &rows)
{
    QStringList ids;
    for (const DeviceRow &r : rows)
        ids << r.deviceId + (r.isThisDevice ? QStringLiteral("*") : QString());
    return ids;
}

TEST(DeviceRowsMerge, ThisDeviceFirstThenTheOthersNewestFirst)
{
    // At 90 minutes this entry is older than most of the others, so it can come first only because
    // it is this device. Its stable channel differs from the running beta app, and its OS is
    // removed below, which shows where each part of the subtitle comes from.
    DeviceSummary mine =
        entry(QStringLiteral("me"), QStringLiteral("Workshop PC"), 90, DevicePlatform::windows);
    mine.appChannel = QStringLiteral("stable");
    mine.osVersion = std::nullopt;
    // A second entry with this device's id and a newer time. It must not replace the first one,
    // and it stays in the list as another device.
    DeviceSummary ghost = entry(QStringLiteral("me"), QStringLiteral("Old entry"), 1);
    DeviceSummary never = entry(QStringLiteral("n"), QString(), 0, DevicePlatform::web);
    // The epoch stands for a device that was not seen. As the oldest time there is here, it also
    // sorts to the end.
    never.updatedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    struct Case {
        const char *what;
        QList<DeviceSummary> devices;
        QStringList ids;
        QString label;
        QString subtitle;
    };
    // In the first case the others are 1, 5 and 30 minutes old and one was not seen, which gives
    // me, b, a, n after this device's own row. Where this device is not listed, the row is still
    // there, filled from the descriptor and the running app.
    const std::vector<Case> cases{
        {"listed twice: the first entry is this device, the second another",
         {entry("a", "Pixel", 30), mine, ghost, never, entry("b", "Tablet", 5)},
         {"me*", "me", "b", "a", "n"},
         "Workshop PC",
         // Channel and version from the entry, the OS from the descriptor.
         "Vorantis 4.12.0 · Ubuntu 24.04"},
        {"not listed: the running app and the descriptor",
         {entry("a", "Pixel", 30)},
         {"me*", "a"},
         "build-box",
         "Vorantis Beta 2.4.0 (57) · Ubuntu 24.04"},
        {"only this device", {mine}, {"me*"}, "Workshop PC", "Vorantis 4.12.0 · Ubuntu 24.04"},
        {"nothing listed", {}, {"me*"}, "build-box", "Vorantis Beta 2.4.0 (57) · Ubuntu 24.04"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<DeviceRow> rows = mergeDeviceRows(inputs(c.devices), kZone);
        EXPECT_EQ(idsOf(rows), c.ids);
        // A reference into rows, which stays valid because the list lives to the end of the loop
        // body.
        const DeviceRow &me = rows.first();
        EXPECT_EQ(me.label, c.label);
        EXPECT_EQ(me.subtitle, c.subtitle);
        EXPECT_EQ(me.spokenLabel, c.label + QStringLiteral(", this device. ") + c.subtitle);
        EXPECT_EQ(me.status, QStringLiteral("Not receiving")) << "the notification settings' summary";
        EXPECT_TRUE(me.attention);
        // The row of this device carries no explanation of its own; alertsExplanation() derives
        // one from the status instead.
        EXPECT_EQ(me.explanation, std::nullopt);
    }

    // The first case is merged again to look at the other rows: index 1 is the second "me", 2 is
    // b, 3 is the Pixel and 4 is the one not seen.
    const QList<DeviceRow> rows = mergeDeviceRows(inputs(cases[0].devices), kZone);
    EXPECT_EQ(rows[1].label, QStringLiteral("Old entry"));
    const DeviceRow &pixel = rows[3];
    EXPECT_EQ(pixel.subtitle, QStringLiteral("Vorantis 4.12.0 · Last seen 30m ago"));
    EXPECT_EQ(pixel.spokenLabel, QStringLiteral("Pixel. Vorantis 4.12.0 · Last seen 30m ago"));
    EXPECT_EQ(pixel.status, QStringLiteral("On"));
    EXPECT_EQ(pixel.explanation, QStringLiteral("Critical alarms and warnings are sent here."));
    // A device the backend never saw has no "Last seen", and a platform name for a label.
    EXPECT_EQ(rows[4].label, QStringLiteral("Web browser"));
    EXPECT_EQ(rows[4].lastSeen, std::nullopt);
    EXPECT_EQ(rows[4].subtitle, QStringLiteral("Vorantis 4.12.0"));
}

TEST(DeviceRowsMerge, ThisDeviceWithoutDescriptorIsADevice)
{
    DeviceRowInputs in = inputs({});
    in.descriptorLabel = std::nullopt;
    in.descriptorOsVersion = std::nullopt;
    in.appVersion = std::nullopt;
    in.appChannel = QStringLiteral("stable");
    // An empty summary, as before the notification state is known, must give an empty status
    // without raising attention.
    in.notifications = {};
    // Copied, not bound by reference, because the merged list is a temporary that ends with this
    // statement.
    const DeviceRow me = mergeDeviceRows(in, kZone).first();
    EXPECT_EQ(me.platform, DevicePlatform::unknown);
    EXPECT_EQ(me.label, QStringLiteral("Device"));
    // With neither a version nor an OS, the app name stands alone and the platform's default label
    // takes the place of the OS.
    EXPECT_EQ(me.subtitle, QStringLiteral("Vorantis · Device"));
    EXPECT_EQ(me.status, QString());
    EXPECT_FALSE(me.attention);
}

TEST(DeviceRowsMerge, PushReadingOfAnotherDevice)
{
    struct Case {
        const char *what;
        // Changes a freshly built receiving device, so cases do not affect one another.
        std::function<void(DeviceSummary &)> shape;
        DevicePushReading reading;
    };
    // Two hours after kAt is 12:00 UTC, which the zone an hour ahead turns into the 1:00 PM
    // expected below.
    const QDateTime later = kAt.addSecs(2 * 3600);
    // The mixed cases fix the order of precedence: switched off wins over a mute and over a
    // missing token, and a mute wins over a missing token. Only the states that need someone to
    // act raise attention; off and muted are choices and do not.
    const std::vector<Case> cases{
        {"on", [](DeviceSummary &) {}, {"On", false, "Critical alarms and warnings are sent here."}},
        {"off beats a future mute",
         [&](DeviceSummary &d) {
             d.alertsEnabled = false;
             d.mutedUntil = later;
         },
         {"Off", false, "Alerts are switched off on this device."}},
        {"off beats a missing token",
         [](DeviceSummary &d) {
             d.alertsEnabled = false;
             d.hasPushToken = false;
         },
         {"Off", false, "Alerts are switched off on this device."}},
        {"muted, in the given zone",
         [&](DeviceSummary &d) { d.mutedUntil = later; },
         {"Muted until Dec 16, 1:00 PM", false, "Alerts resume automatically."}},
        {"a mute that ended no longer counts",
         [&](DeviceSummary &d) { d.mutedUntil = kAt; },
         {"On", false, "Critical alarms and warnings are sent here."}},
        {"muted beats no token",
         [&](DeviceSummary &d) {
             d.mutedUntil = later;
             d.hasPushToken = false;
         },
         {"Muted until Dec 16, 1:00 PM", false, "Alerts resume automatically."}},
        {"no push token",
         [](DeviceSummary &d) { d.hasPushToken = false; },
         {"Not receiving", true, "The server has no working push address for it."}},
        {"notifications off",
         [](DeviceSummary &d) { d.notificationsEnabled = false; },
         {"Not receiving", true, "Notifications are turned off on that device."}},
        {"never said whether notifications are allowed",
         [](DeviceSummary &d) { d.notificationsEnabled = std::nullopt; },
         {"Not confirmed", true,
          "That device has not reported whether notifications are allowed. Update Vorantis on it."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DeviceSummary d = entry(QStringLiteral("x"), QStringLiteral("X"), 1);
        c.shape(d);
        // The reading is checked on its own first and then through the merged row, so a mistake in
        // copying it to the row shows separately.
        EXPECT_EQ(devicePushReading(d, kAt, kZone), c.reading);
        const QList<DeviceRow> rows = mergeDeviceRows(inputs({d}), kZone);
        // Stops here if a row is missing, as the next lines index the second one. The first is
        // this device, added although it is not in the list.
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[1].status, c.reading.status);
        EXPECT_EQ(rows[1].attention, c.reading.attention);
        EXPECT_EQ(alertsExplanation(rows[1]), c.reading.explanation);
    }
}

TEST(DeviceRowsMerge, ShortIdsAppLinesAndThisDevicesExplanation)
{
    // The short form is the first eight characters in lower case. An id with fewer is kept whole,
    // and an empty one stays empty.
    const std::vector<std::pair<QString, QString>> ids{
        {QStringLiteral("3F2A9C1E5B7D4A60A1B2C3D4E5F60718"), QStringLiteral("3f2a9c1e")},
        {QStringLiteral("AbCdE"), QStringLiteral("abcde")},
        {QString(), QString()},
    };
    for (const auto &[id, shortId] : ids)
        EXPECT_EQ(deviceIdShort(id), shortId) << id.toStdString();

    EXPECT_EQ(deviceAppName(QStringLiteral("beta"), QStringLiteral("2.4.0")),
              QStringLiteral("Vorantis Beta 2.4.0"));
    EXPECT_EQ(deviceAppName(QStringLiteral("stable"), std::nullopt), QStringLiteral("Vorantis"));
    EXPECT_EQ(lastSeenLabel(kAt.addSecs(-3 * 86400), kAt), QStringLiteral("3d ago"));

    // For this device the explanation depends on the status text alone. The muted text contains a
    // changing time, so it cannot be matched as a whole. "Not confirmed" and an empty status have
    // no explanation.
    const std::vector<std::pair<QString, std::optional<QString>>> statuses{
        {QStringLiteral("Muted until Dec 17, 9:00 AM"), QStringLiteral("Alerts resume automatically.")},
        {QStringLiteral("On"), QStringLiteral("Critical alarms and warnings are sent here.")},
        {QStringLiteral("Off"), QStringLiteral("Alerts are switched off on this device.")},
        {QStringLiteral("Not receiving"), QStringLiteral("Open Notifications to fix this.")},
        {QStringLiteral("Not confirmed"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[status, explanation] : statuses) {
        DeviceRow me;
        me.isThisDevice = true;
        me.status = status;
        EXPECT_EQ(alertsExplanation(me), explanation) << status.toStdString();
    }
}

// The section's two cards over the scripted devices client, with this
// device's identity fixed and a router for the way to the notifications.
const QString kThisDevice = QStringLiteral("7c41d0a2e9b84f3d9a6b5c4d3e2f1a0b");

router::RouterConfig devicesRoutes()
{
    router::RouterConfig c;
    // Empty labels serve as pages, because the tests look only at the router's location and at
    // what it can go back to.
    const auto page = [](const router::RouteState &) { return new QLabel; };
    router::Route settings(QStringLiteral("/settings"), page);
    settings.routes.push_back(router::Route(QStringLiteral("devices"), page));
    settings.routes.push_back(router::Route(QStringLiteral("notifications"), page));
    c.routes.push_back(std::move(settings));
    c.initialLocation = QStringLiteral("/settings/devices");
    return c;
}

std::vector<reactive::Override> thisDeviceOverrides(const std::shared_ptr<router::Router> &router,
                                                    std::vector<reactive::Override> more = {})
{
    // Fixed values let the tests expect exact texts for this device instead of those of the
    // machine they run on.
    std::vector<reactive::Override> o{
        thisDeviceIdProvider.overrideWithValue(kThisDevice),
        deviceDescriptorProvider.overrideWithValue(
            DeviceDescriptor{QStringLiteral("control-room-3"), QStringLiteral("Debian GNU/Linux 12")}),
        appVersionProvider.overrideWithValue(QStringLiteral("2.4.0 (57)")),
        appRouterProvider.overrideWithValue(router)};
    // Extra overrides follow the fixed ones. The vector was taken by value, so its elements can be
    // moved.
    for (reactive::Override &m : more)
        o.push_back(std::move(m));
    return o;
}

class DevicesSection : public NotifyTest {
public:
    std::shared_ptr<router::Router> router;
    QWidget *page = nullptr;
    QList<DeviceSummary> listed;

    // The router is made before the base class is built, because the overrides handed to the base
    // already hold it.
    DevicesSection() : DevicesSection(std::make_shared<router::Router>(devicesRoutes())) {}

    // The base is constructed before the router member, so the overrides have to be made from r;
    // the member has no value yet at that point.
    explicit DevicesSection(std::shared_ptr<router::Router> r, std::vector<reactive::Override> more = {})
        : NotifyTest(thisDeviceOverrides(r, std::move(more))), router(r)
    {
        DeviceSummary pixel = entry(QStringLiteral("a1b2c3d4e5f6"), QStringLiteral("Maria's Pixel"), 12);
        // entry() counts from kAt, but the screen's ages are expected against the fixture's clock,
        // so the time is set again from there.
        pixel.updatedAt = clock.now().addSecs(-12 * 60);
        DeviceSummary browser = entry(QStringLiteral("b7"), QString(), 0, DevicePlatform::web);
        browser.updatedAt = clock.now().addSecs(-3 * 86400);
        // Without a reported permission this row reads "Not confirmed", which gives the list one
        // row that asks for attention.
        browser.notificationsEnabled = std::nullopt;
        listed = {pixel, browser};
        devices->listAnswer = [this] { return listed; };
    }

    // Also lets closed modals and retired rows go.
    void settle()
    {
        // Settles on both sides of the drain, since the events handled there can start new work
        // that has to end before a test looks.
        NotifyTest::settle();
        drainEvents();
        NotifyTest::settle();
    }

    // Both cards, as the section page builds them.
    void open(int width = 560)
    {
        page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        // Takes the cards from the settings registry, so their builders and their order are those
        // the registry holds for this section.
        for (const SettingsBlock &block : sectionById(QStringLiteral("devices"))->blocks)
            layout->addWidget(block.custom()->builder(SettingsContext{*container, page}));
        show(page, width);
        window->resize(width + 32, window->sizeHint().height());
        settle();
    }
    // Searches the whole window, so it finds rows in an open sheet as well as on the page. It
    // gives null when there is no such row. Look a row up again after a reload instead of keeping
    // the pointer.
    SolvaneSettingRow *row(const QString &key) const
    {
        return findByKey<SolvaneSettingRow>(window.get(), key);
    }
    SolvaneSettingRow *otherRow(const QString &id) const { return row(QStringLiteral("device-row-") + id); }
    ModalRoute *modal() const { return window->findChild<ModalRoute *>(); }
    // Counts entries equal to "list"; removals are recorded with their id in the same log and are
    // not counted.
    int listCalls() const { return int(devices->calls.count(QStringLiteral("list"))); }
    // Taps a row and lets what it opens come up.
    void tap(QWidget *target)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on. A test that needs
        // the result must check for it itself.
        ASSERT_NE(target, nullptr);
        auto *control = qobject_cast<SolvaneControl *>(target);
        ASSERT_NE(control, nullptr);
        // Activates the control directly, so the result does not depend on pointer positions or on
        // what is scrolled into view.
        control->activate();
        settle();
    }
    // Takes the key of the button, not the text on it.
    void confirm(const char *answer)
    {
        tap(findByKey<SolvaneButton>(window.get(), QString::fromLatin1(answer)));
    }
    // Removes the Pixel through its sheet and the question.
    void removePixel()
    {
        // Goes the way a user would: the row opens the sheet, the sheet's remove row opens the
        // question, and the accept button answers it. What follows is left to the caller, who
        // scripts the client's answer beforehand.
        tap(otherRow(QStringLiteral("a1b2c3d4e5f6")));
        tap(row(QStringLiteral("device-sheet-remove")));
        auto *title = findByKey<QLabel>(window.get(), "device-remove-confirm-title");
        auto *body = findByKey<QLabel>(window.get(), "device-remove-confirm-body");
        ASSERT_TRUE(title && body);
        EXPECT_EQ(title->text(), QStringLiteral("Remove Maria's Pixel?"));
        EXPECT_EQ(body->text(),
                  QStringLiteral("Maria's Pixel will stop receiving Vorantis alerts. It will be added "
                                 "back automatically if someone signs in on it again."));
        confirm("device-remove-confirm-accept");
    }
};

TEST_F(DevicesSection, ShowsThisDeviceAndTheOthersFreshEachTimeItOpens)
{
    open();
    SolvaneSettingRow *me = row(QStringLiteral("device-row-this"));
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->label(), QStringLiteral("control-room-3"));
    EXPECT_EQ(me->subtitle(), QStringLiteral("Vorantis 2.4.0 (57) · Debian GNU/Linux 12"));
    // Compared with the provider instead of a literal, because the text follows the push state the
    // fixture starts with.
    EXPECT_EQ(me->value(), container->read(notificationsSummaryProvider).text);
    EXPECT_EQ(me->accessibleName(),
              QStringLiteral("control-room-3, this device. Vorantis 2.4.0 (57) · Debian GNU/Linux 12"));

    SolvaneSettingRow *pixel = otherRow(QStringLiteral("a1b2c3d4e5f6"));
    SolvaneSettingRow *browser = otherRow(QStringLiteral("b7"));
    ASSERT_NE(pixel, nullptr);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(pixel->subtitle(), QStringLiteral("Vorantis 4.12.0 · Last seen 12m ago"));
    EXPECT_EQ(pixel->value(), QStringLiteral("On"));
    EXPECT_EQ(browser->label(), QStringLiteral("Web browser"));
    EXPECT_EQ(browser->value(), QStringLiteral("Not confirmed"));
    EXPECT_TRUE(browser->attention());
    // Both positions are mapped to the window, since y() alone is relative to each row's own
    // parent.
    EXPECT_LT(pixel->mapTo(window.get(), QPoint()).y(), browser->mapTo(window.get(), QPoint()).y())
        << "newest first";
    EXPECT_EQ(row(QStringLiteral("devices-none-row")), nullptr);
    EXPECT_GE(listCalls(), 1);

    // Opening the section again reads the list again.
    const int before = listCalls();
    // Deleting the page takes its cards with it, so open() builds new ones, as on a second visit.
    // The comparison is only for more reads, not for an exact number.
    delete page;
    open();
    EXPECT_GT(listCalls(), before);

    listed.clear();
    // A QCoro task starts at once and goes on when its handle is dropped, so settle() is enough to
    // bring in the new list.
    container->notifier(devicesProvider).reload();
    settle();
    EXPECT_EQ(otherRow(QStringLiteral("a1b2c3d4e5f6")), nullptr);
    ASSERT_NE(row(QStringLiteral("devices-none-row")), nullptr);
    EXPECT_EQ(row(QStringLiteral("devices-none-row"))->label(), QStringLiteral("No other devices"));
    EXPECT_NE(row(QStringLiteral("device-row-this")), nullptr);
}

TEST_F(DevicesSection, AListThatCannotBeReadOffersARetryAndKeepsThisDevice)
{
    struct Case {
        const char *what;
        std::exception_ptr error;
        QString subtitle;
    };
    const std::vector<Case> cases{
        {"no connection", std::make_exception_ptr(NetworkException(QStringLiteral("offline"))),
         QStringLiteral("Check your connection, then tap to retry.")},
        {"the server failed", std::make_exception_ptr(ApiException(QStringLiteral("API error: 503"))),
         QStringLiteral("The server could not list them. Tap to retry.")},
    };
    // Opened once for both cases. Each ends with a successful retry, so the next starts from a
    // loaded list again.
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A local copy for the lambda to capture by value. The same exception can be rethrown for
        // each read until the answer is replaced.
        std::exception_ptr error = c.error;
        devices->listAnswer = [error]() -> QList<DeviceSummary> { std::rethrow_exception(error); };
        container->notifier(devicesProvider).reload();
        settle();
        SolvaneSettingRow *failed = row(QStringLiteral("devices-error-row"));
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->label(), QStringLiteral("Couldn't load your other devices"));
        EXPECT_EQ(failed->subtitle(), c.subtitle);
        EXPECT_EQ(failed->value(), QStringLiteral("Unknown"));
        EXPECT_TRUE(failed->attention());
        QWidget *retry = findByKey(failed, QStringLiteral("devices-error-retry"));
        ASSERT_NE(retry, nullptr);
        // The glyph must be visible, lie within the row and start in its right half: in a row 500
        // wide, beyond x = 250.
        EXPECT_TRUE(retry->isVisible() && failed->rect().contains(retry->geometry()) &&
                    retry->x() > failed->width() / 2)
            << "the retry glyph shows at the row's end";
        EXPECT_EQ(otherRow(QStringLiteral("a1b2c3d4e5f6")), nullptr) << "no stale devices beside the error";
        EXPECT_NE(row(QStringLiteral("device-row-this")), nullptr);

        devices->listAnswer = [this] { return listed; };
        const int before = listCalls();
        // The row as a whole is the retry control, so it is activated rather than the glyph. The
        // pointer is not used afterwards, as the row goes away when the list loads.
        failed->activate();
        settle();
        // Exactly one more read: a tap must not send the request twice.
        EXPECT_EQ(listCalls(), before + 1);
        EXPECT_EQ(row(QStringLiteral("devices-error-row")), nullptr);
        EXPECT_NE(otherRow(QStringLiteral("a1b2c3d4e5f6")), nullptr);
    }
}

TEST_F(DevicesSection, RemovesADeviceAfterAskingWithTheRowBusyMeanwhile)
{
    open();
    // Holds the removal open until complete() is called; without it the busy state would be over
    // before the test could look at it.
    devices->removeGate.emplace();
    removePixel();
    SolvaneSettingRow *busy = otherRow(QStringLiteral("a1b2c3d4e5f6"));
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->isTappable()) << "a device being removed cannot be opened again";
    EXPECT_NE(busy->findChild<RowProgressCircle *>(), nullptr);
    EXPECT_TRUE(otherRow(QStringLiteral("b7"))->isTappable());
    // The removal is still the last call, so the list is not read again before the removal has
    // been answered.
    EXPECT_EQ(devices->calls.last(), QStringLiteral("remove a1b2c3d4e5f6"));

    // The Pixel is first in the list. It is taken out before the gate opens, so that the read
    // after the removal no longer returns it.
    listed.removeFirst();
    devices->removeGate->complete();
    settle();
    EXPECT_EQ(otherRow(QStringLiteral("a1b2c3d4e5f6")), nullptr);
    EXPECT_TRUE(otherRow(QStringLiteral("b7"))->isTappable());
    EXPECT_EQ(devices->calls.last(), QStringLiteral("list")) << "the fresh list after the removal";
    // The message still names the device although its row and entry are gone by now.
    EXPECT_EQ(snackText(), QStringLiteral("Maria's Pixel removed"));
}

TEST_F(DevicesSection, AFailedOrRefusedRemovalKeepsTheDeviceAndSaysWhy)
{
    open();
    devices->removeAnswer = [](const QString &) { throw ApiException(QStringLiteral("API error: 500")); };
    removePixel();
    // Looked up again after the failure, so this is the row as it stands now and not the one that
    // was tapped.
    SolvaneSettingRow *kept = otherRow(QStringLiteral("a1b2c3d4e5f6"));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->isTappable()) << "the busy mark is cleared";
    EXPECT_EQ(snackText(), QStringLiteral("Couldn't remove Maria's Pixel. Please try again."));

    // Viewing as someone without the right to act: refused before anything is sent.
    ActingAs acting;
    acting.username = QStringLiteral("jo.target");
    acting.email = QStringLiteral("jo@example.test");
    acting.name = QStringLiteral("Jo Target");
    acting.allowActions = false;
    container->notifier(actingAsProvider).adopt(acting);
    settle();
    // The new identity may read the list first, so the log is cleared after that has settled.
    devices->calls.clear();
    // The sheet and the question open as usual for a read-only identity; the refusal comes only
    // when the removal is accepted.
    removePixel();
    EXPECT_EQ(snackText(), actingReadOnlyMessage(QStringLiteral("Jo Target")));
    EXPECT_FALSE(devices->calls.contains(QStringLiteral("remove a1b2c3d4e5f6")));
    ASSERT_NE(otherRow(QStringLiteral("a1b2c3d4e5f6")), nullptr);
    EXPECT_TRUE(otherRow(QStringLiteral("a1b2c3d4e5f6"))->isTappable());

    // Cancelling the question sends nothing either.
    container->notifier(actingAsProvider).end();
    settle();
    devices->calls.clear();
    // Walked through by hand because removePixel() ends by accepting.
    tap(otherRow(QStringLiteral("a1b2c3d4e5f6")));
    tap(row(QStringLiteral("device-sheet-remove")));
    confirm("device-remove-confirm-cancel");
    EXPECT_FALSE(devices->calls.contains(QStringLiteral("remove a1b2c3d4e5f6")));
}

// The manager's devices at the stand-in, removed through the devices client
// the application builds.
struct ManagersDevices {
    SimHarness sim;
    QStringList requests; // "DELETE /me/devices/device-manager-pixel 0"
    std::shared_ptr<OrbendDevicesClient> client;
    ManagersDevices()
    {
        // Notes each reply with its status, which lets a test count what reached the server
        // instead of what the client believes it sent.
        sim.server().onReply([this](const QByteArray &method, const QString &path, int status) {
            requests << QString::fromLatin1(method) + u' ' + path + u' ' + QString::number(status);
        });
        const sim::User *manager =
            sim.backend().accounts().findByEmail(QStringLiteral("manager@demo.vorantis.test"));
        // The same token signs in the client and the direct question in standInHas(), so both see
        // the manager's devices.
        token = sim.backend().accounts().issueTokens(*manager).idToken;
        client = std::make_shared<OrbendDevicesClient>(signedInClient(sim.server().baseUrl(), token));
    }
    // Whether the stand-in still lists the device, asked past the client.
    bool standInHas(const QString &id)
    {
        // Asks the server itself, so the answer does not depend on the list the application holds.
        const SimResponse r = sim.get(QStringLiteral("/me/devices"), token);
        for (const boost::json::value &d : r.json().at("devices").as_array())
            if (d.at("deviceId").as_string() == id.toStdString())
                return true;
        return false;
    }
    QByteArray token;
};

// The order of the bases matters: ManagersDevices is built first, so the server and the client
// exist by the time DevicesSection receives the client as an override.
class DevicesAtTheStandIn : public ManagersDevices, public DevicesSection {
public:
    DevicesAtTheStandIn()
        : DevicesSection(std::make_shared<router::Router>(devicesRoutes()),
                         {orbendDevicesClientProvider.overrideWithValue(client)})
    {}
    // Settles inside the predicate because an answer from the simulated server can take several
    // turns of the loop to reach the widgets. The last settle() lets what the met condition set
    // off finish as well.
    bool until(const std::function<bool()> &pred)
    {
        const bool met = processUntil([&] {
            settle();
            return pred();
        });
        settle();
        return met;
    }
    // filter() matches the text anywhere in an entry, so callers pass the method and the path
    // together to keep the match narrow.
    int sent(const QString &prefix) const { return int(requests.filter(prefix).size()); }
    bool listed(const QString &id)
    {
        const QList<DeviceSummary> *list = container->read(devicesProvider).valueOrNull();
        return list && std::any_of(list->begin(), list->end(),
                                   [&](const DeviceSummary &d) { return d.deviceId == id; });
    }
};

TEST_F(DevicesAtTheStandIn, ARemovalWhoseAnswerWasLostIsToldByTheListReadAgain)
{
    struct Case {
        const char *name;
        QString id;
        std::vector<const char *> faults;
        bool gone; // the stand-in no longer has it
        QString told;
    };
    // commit_then_drop performs the deletion and then loses the answer, while drop loses the
    // request's effect too. With count=1 the fault is used up by the DELETE, so the read that
    // follows gets through, except in the last case, where a second rule fails that read. Each
    // case removes a different device, so they do not disturb one another.
    const std::vector<Case> cases{
        {"made, then the connection dropped",
         QStringLiteral("device-manager-pixel"),
         {"DELETE /me/devices/* commit_then_drop count=1"},
         true,
         QStringLiteral("Pixel 7 removed")},
        {"dropped before it was made",
         QStringLiteral("device-manager-ipad"),
         {"DELETE /me/devices/* drop count=1"},
         false,
         QStringLiteral("Max's iPad was not removed: no answer came back, and nothing changed. Try again.")},
        {"made, and the list could not be read again",
         QStringLiteral("device-control-room-pc"),
         {"DELETE /me/devices/* commit_then_drop count=1", "GET /me/devices status=503 count=1"},
         true,
         QStringLiteral(
             "Control room PC may have been removed, but no answer came back and your devices could "
             "not be listed again. Reload the list before trying again.")},
    };
    open();
    // The list comes from the simulated server here, so one settle() in open() may not be enough
    // for the rows to appear.
    ASSERT_TRUE(until([&] { return otherRow(QStringLiteral("device-manager-pixel")) != nullptr; }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.server().faults().clear();
        for (const char *f : c.faults) {
            sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromLatin1(f));
            // Shows the parser's own message, since a mistyped rule would otherwise leave the case
            // running without its fault.
            ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
            sim.server().faults().add(std::move(*parsed.rule));
        }
        requests.clear();
        tap(otherRow(c.id));
        tap(row(QStringLiteral("device-sheet-remove")));
        confirm("device-remove-confirm-accept");
        // Waits for the exact text, because the message of the case before may still be showing.
        ASSERT_TRUE(until([&] { return snackText() == c.told; })) << snackText().toStdString();

        // A removal without an answer must not be sent again on its own; whether it happened is
        // found out by reading the list.
        EXPECT_EQ(sent(QStringLiteral("DELETE /me/devices/") + c.id), 1)
            << "sent once: " << requests.join(", ").toStdString();
        // The space after the path stands before the status and keeps requests for paths below
        // /me/devices/ out of the count.
        EXPECT_EQ(sent(QStringLiteral("GET /me/devices ")), 1) << "the list was read again";
        // Asked last, after the requests are counted, so that this extra read cannot be taken for
        // one of the client's.
        EXPECT_EQ(standInHas(c.id), !c.gone);
    }
    // What the lost answers left: the Pixel gone, the iPad kept, and the list unread until asked for.
    EXPECT_FALSE(otherRow(QStringLiteral("device-manager-pixel")));
    // After a lost answer a failed read puts the list into the error state. This differs from an
    // answered removal, after which a failed read leaves the old list in place.
    EXPECT_TRUE(container->read(devicesProvider).hasError());
    ASSERT_TRUE(row(QStringLiteral("devices-error-row")));
}

TEST_F(DevicesSection, TheSheetManagesAnotherDeviceButOnlyLeadsToThisOnesSettings)
{
    open();
    tap(otherRow(QStringLiteral("a1b2c3d4e5f6")));
    QWidget *sheet = findByKey(window.get(), QStringLiteral("device-sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(findByKey(sheet, QStringLiteral("device-sheet-remove")), nullptr);
    // The two kinds of sheet exclude each other's actions: another device can be removed, while
    // this one leads to its notification settings.
    EXPECT_EQ(findByKey(sheet, QStringLiteral("device-sheet-notifications")), nullptr);
    EXPECT_EQ(findByKey<SolvaneSettingRow>(sheet, "device-sheet-last-seen")->value(),
              QStringLiteral("12m ago"));
    // The short form of a1b2c3d4e5f6, cut after eight characters.
    EXPECT_EQ(findByKey<SolvaneSettingRow>(sheet, "device-sheet-device-id")->value(),
              QStringLiteral("a1b2c3d4"));
    EXPECT_EQ(findByKey<SolvaneSettingRow>(sheet, "device-sheet-app")->value(),
              QStringLiteral("Vorantis 4.12.0"));
    EXPECT_EQ(findByKey<SolvaneSettingRow>(sheet, "device-sheet-push-alerts")->subtitle(),
              QStringLiteral("Critical alarms and warnings are sent here."));
    // Closes the sheet without choosing anything. The pointer is looked up anew for the second
    // sheet below.
    closeModal(sheet);
    settle();
    EXPECT_EQ(modal(), nullptr);
    EXPECT_TRUE(devices->calls.filter(QStringLiteral("remove")).isEmpty())
        << "a dismissed sheet does nothing";

    tap(row(QStringLiteral("device-row-this")));
    sheet = findByKey(window.get(), QStringLiteral("device-sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(findByKey(sheet, QStringLiteral("device-sheet-remove")), nullptr);
    EXPECT_EQ(findByKey(sheet, QStringLiteral("device-sheet-last-seen")), nullptr);
    EXPECT_EQ(findByKey<SolvaneSettingRow>(sheet, "device-sheet-device-id")->value(),
              QStringLiteral("7c41d0a2"));
    EXPECT_EQ(findByKey<SolvaneSettingRow>(sheet, "device-sheet-system")->value(),
              QStringLiteral("Debian GNU/Linux 12"));
    // This device cannot be removed from its own sheet, so a hint stands there instead.
    EXPECT_NE(findByKey(sheet, QStringLiteral("device-sheet-stop-hint")), nullptr);
    auto *header = findByKey<SolvaneIdentityHeader>(sheet, "device-sheet-header");
    ASSERT_NE(header, nullptr);
    EXPECT_NE(header->findChild<RolePill *>(), nullptr) << "the \"This device\" badge";

    findByKey<SolvaneSettingRow>(sheet, "device-sheet-notifications")->activate();
    settle();
    EXPECT_EQ(modal(), nullptr);
    EXPECT_EQ(router->location(), QStringLiteral("/settings/notifications"));
    // A page that had replaced the devices page would show the same location, so being able to go
    // back is what proves the push.
    ASSERT_TRUE(router->canPop()) << "pushed over the devices page";
    // The pushed route carries the name for its way back, which tells the notifications page that
    // it was opened from "Devices".
    EXPECT_EQ(router->state().extra.value<SettingsBackTo>(), SettingsBackTo{QStringLiteral("Devices")});
}

TEST_F(DevicesSection, SnapshotsAt1280)
{
    // Together with the fixture's two devices, this one and the next put the states on, not
    // confirmed, muted and off into one picture.
    DeviceSummary muted =
        entry(QStringLiteral("c9"), QStringLiteral("Night shift iPad"), 60 * 5, DevicePlatform::ios);
    // Replaces the age from entry() with one against the fixture's clock, like the mute end below,
    // so the row reads the same on each run.
    muted.updatedAt = clock.now().addSecs(-5 * 3600);
    muted.mutedUntil = clock.now().addSecs(8 * 3600);
    muted.osVersion = QStringLiteral("iPadOS 18.2");
    DeviceSummary off =
        entry(QStringLiteral("d4"), QStringLiteral("Spare laptop"), 0, DevicePlatform::windows);
    off.updatedAt = clock.now().addSecs(-40 * 86400);
    off.alertsEnabled = false;
    off.osVersion = QStringLiteral("Windows 11");
    listed << muted << off;

    // The whole settings screen is built here instead of the two cards from open(). Adding it to
    // the window's layout gives it the window as parent, which then owns it.
    auto *screen = new SettingsScreen(*container, QStringLiteral("devices"), std::nullopt, std::nullopt);
    window->layout()->addWidget(screen);
    window->layout()->setContentsMargins(0, 0, 0, 0);
    window->resize(1280, 800);
    window->show();
    settle();
    ASSERT_NE(row(QStringLiteral("device-row-this")), nullptr);
    // Checked before the picture is taken, so that a page without its rows stops the test instead
    // of being saved.
    ASSERT_NE(otherRow(QStringLiteral("c9")), nullptr);
    snapshot(window.get(), QStringLiteral("settings-devices-1280"));

    tap(otherRow(QStringLiteral("c9")));
    QWidget *sheet = findByKey(window.get(), QStringLiteral("device-sheet"));
    ASSERT_NE(sheet, nullptr);
    snapshot(window.get(), QStringLiteral("settings-devices-1280-sheet-other"));
    // The first sheet has to be gone before the next row is opened, or it would show in the second
    // picture.
    closeModal(sheet);
    settle();
    tap(row(QStringLiteral("device-row-this")));
    sheet = findByKey(window.get(), QStringLiteral("device-sheet"));
    ASSERT_NE(sheet, nullptr);
    snapshot(window.get(), QStringLiteral("settings-devices-1280-sheet-this"));
    closeModal(sheet);
    settle();

    // Comes last because the error row takes the place of the other devices, whose rows the
    // earlier pictures need.
    devices->listAnswer = []() -> QList<DeviceSummary> { throw NetworkException(QStringLiteral("offline")); };
    container->notifier(devicesProvider).reload();
    settle();
    ASSERT_NE(row(QStringLiteral("devices-error-row")), nullptr);
    snapshot(window.get(), QStringLiteral("settings-devices-1280-error"));
}

} // namespace devices_section_test
} // namespace vo::test

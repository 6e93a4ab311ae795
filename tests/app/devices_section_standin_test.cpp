// The devices settings page of the whole client against the stand-in: the
// manager's seeded devices, a removal through the sheet and the question, and
// a list the server fails to give.

#include "app/core/network/network_providers.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/settings/settings_screen.h"
#include "app/routing/app_router_provider.h"
#include "sim/backend.h"
#include "sim/faults/fault_rule.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/site_fixture.h"
#include "tests/support/snapshot.h"

#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vo;

namespace {

// A row's key is "device-row-" plus one of these ids. The row keyed "device-row-this" is not among
// them, so counts taken against this list leave it out.
const QStringList kSeeded{"approver-manager-iphone", "approver-manager-mac", "device-control-room-pc",
                          "device-manager-ipad",     "device-manager-pixel", "device-manager-browser"};

// Members are destroyed in reverse order of declaration, so the backend goes before the server it
// was built on. The destructor body runs ahead of that and takes the client down step by step
// while the server, its backend and the directory still exist.
struct DevicesStandIn : ::testing::Test {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    // The transport's waits before a retry run on it; lasting, since a request
    // still in flight when the client ends may start its wait in the next test.
    test::FakeClock &clock = test::lastingClock();
    std::unique_ptr<reactive::Container> container;
    reactive::Subscription session; // the session lives while watched, as in the application
    QStringList deletes;
    test::ThemeScope theme{AppearanceMode::dark};
    std::unique_ptr<QWidget> window;

    // The server listens before its baseUrl() is handed to the client's overrides, and the
    // container is built last, from the finished list.
    DevicesStandIn()
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        // Keeps the path and status of each reply to a device DELETE, such as
        // "/me/devices/device-manager-pixel 204", so a test can check what the server answered and
        // not just what the page shows.
        server.onReply([this](const QByteArray &method, const QString &path, int status) {
            if (method == "DELETE" && path.startsWith(QLatin1String("/me/devices/")))
                deletes << path + QStringLiteral(" ") + QString::number(status);
        });
        std::vector<reactive::Override> overrides = test::composedAppOverrides(
            server.baseUrl(), prefs, dir.filePath("cache"), std::make_shared<InMemorySecureStorage>());
        // With the fake clock as timer source, a retry's wait ends when a test advances the clock,
        // not when real time passes.
        overrides.push_back(
            httpRetryTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)));
        container = std::make_unique<reactive::Container>(std::move(overrides));
        session = container->listen(authProvider, [](const auto &) {});
    }
    // The order matters: the window's screen was built on a reference to the container, so it goes
    // first, then the session's subscription, then the client itself. The clock is retired last
    // because the client's transport takes its timers from it.
    ~DevicesStandIn() override
    {
        window.reset();
        session = {};
        test::endClient(container);
        clock.retire();
    }

    // Waits for the session to leave loading both before the login and after it, so the login does
    // not race the start-up state. True means the status ended as signedIn.
    bool signInManager()
    {
        const auto status = [this] { return container->read(appSessionStatusProvider); };
        test::processUntil([&] { return status() != SessionStatus::loading; });
        // A login that throws is swallowed here; the status read below decides the result, so the
        // caller's assertion reports the failure.
        try {
            test::runTask(container->notifier(authProvider)
                              .loginWithPassword(QStringLiteral("manager@demo.vorantis.test"),
                                                 QStringLiteral("Manager-demo-1")));
        } catch (...) {
        }
        return test::processUntil([&] { return status() != SessionStatus::loading; }) &&
               status() == SessionStatus::signedIn;
    }

    void openPage()
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout is already installed on the window, so adding the screen makes it the
        // window's child, and resetting the window deletes it too.
        layout->addWidget(
            new SettingsScreen(*container, QStringLiteral("devices"), std::nullopt, std::nullopt));
        window->resize(1280, 860);
        window->show();
    }

    SolvaneSettingRow *row(const QString &key) const
    {
        return test::findByKey<SolvaneSettingRow>(window.get(), key);
    }
    // Goes through the seeded ids, not the rows on screen: the result is in kSeeded's order, and a
    // row with some other id would go unnoticed.
    QStringList shownDevices() const
    {
        QStringList ids;
        for (const QString &id : kSeeded)
            if (row(QStringLiteral("device-row-") + id))
                ids << id;
        return ids;
    }
    // Activates the keyed control once it shows.
    bool tap(const QString &key)
    {
        if (!test::processUntil([&] { return test::findByKey(window.get(), key) != nullptr; }))
            return false;
        // A keyed widget that is not a SolvaneControl gives null here, and the tap then fails
        // instead of activating nothing.
        auto *control = qobject_cast<SolvaneControl *>(test::findByKey(window.get(), key));
        if (!control)
            return false;
        control->activate();
        test::drainEvents();
        return true;
    }
    // ASSERT_TRUE can only be used in a function returning void, so a rule that does not parse is
    // reported as a test failure, with the parser's error, and not through a result.
    void fault(const char *rule)
    {
        sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
        ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
        server.faults().add(std::move(*parsed.rule));
    }
};

TEST_F(DevicesStandIn, ManagerSeesTheSeededDevicesAndRemovesOne)
{
    ASSERT_TRUE(signInManager());
    openPage();
    ASSERT_TRUE(test::processUntil([&] { return shownDevices().size() == kSeeded.size(); }))
        << shownDevices().join(QLatin1Char(' ')).toStdString();
    ASSERT_NE(row(QStringLiteral("device-row-this")), nullptr) << "the desktop is not registered, yet listed";
    EXPECT_EQ(row(QStringLiteral("device-row-approver-manager-iphone"))->value(), QStringLiteral("On"));
    // Only the start of the text is compared; the time that follows is left open.
    EXPECT_TRUE(row(QStringLiteral("device-row-approver-manager-mac"))->value()->startsWith("Muted until "));
    EXPECT_EQ(row(QStringLiteral("device-row-device-control-room-pc"))->value(), QStringLiteral("Off"));
    EXPECT_EQ(row(QStringLiteral("device-row-device-manager-ipad"))->value(),
              QStringLiteral("Not receiving"));
    EXPECT_EQ(row(QStringLiteral("device-row-device-manager-pixel"))->value(),
              QStringLiteral("Not receiving"));
    EXPECT_EQ(row(QStringLiteral("device-row-device-manager-browser"))->value(),
              QStringLiteral("Not confirmed"));
    EXPECT_EQ(row(QStringLiteral("device-row-device-manager-browser"))->label(),
              QStringLiteral("Web browser"));
    // A row can be found before it is laid out, so the snapshot waits until this one is visible
    // and has a height.
    ASSERT_TRUE(test::processUntil([&] {
        SolvaneSettingRow *last = row(QStringLiteral("device-row-device-control-room-pc"));
        return last && last->isVisible() && last->height() > 0;
    }));
    test::drainEvents();
    test::snapshot(window.get(), QStringLiteral("settings-devices-standin-1280"));

    // Each tap waits for its own key, so the three must follow the order in which the controls
    // appear: the row, the sheet's remove button, then the question's accept button.
    ASSERT_TRUE(tap(QStringLiteral("device-row-device-manager-pixel")));
    ASSERT_TRUE(tap(QStringLiteral("device-sheet-remove")));
    ASSERT_TRUE(tap(QStringLiteral("device-remove-confirm-accept")));
    ASSERT_TRUE(test::processUntil([&] { return shownDevices().size() == kSeeded.size() - 1; }));
    EXPECT_FALSE(shownDevices().contains(QStringLiteral("device-manager-pixel")));
    // Comparing the whole list proves that exactly one DELETE was answered, with 204; a repeated
    // or refused one would add an entry.
    EXPECT_EQ(deletes, QStringList{QStringLiteral("/me/devices/device-manager-pixel 204")});
}

TEST_F(DevicesStandIn, AListTheServerFailsToGiveIsRetriedOnTap)
{
    ASSERT_TRUE(signInManager());
    // Every read is tried four times by the transport; the page reads once or twice.
    fault("GET /me/devices status=503 count=8");
    // Opened only once the fault is in place, so that the page's first read already meets it.
    openPage();
    // The clock moves five seconds at every check, because the transport's retries would otherwise
    // wait on time that stands still and the error row would not come.
    ASSERT_TRUE(test::processUntil([&] {
        clock.advance(std::chrono::seconds(5));
        return row(QStringLiteral("devices-error-row")) != nullptr;
    }));
    EXPECT_EQ(row(QStringLiteral("devices-error-row"))->subtitle(),
              QStringLiteral("The server could not list them. Tap to retry."));
    // The row for this desktop stays while the server's list is missing, and none of the seeded
    // devices is shown.
    EXPECT_NE(row(QStringLiteral("device-row-this")), nullptr);
    EXPECT_TRUE(shownDevices().isEmpty());

    // The fault may still hold one refusal: tap until the list comes.
    ASSERT_TRUE(test::processUntil([&] {
        clock.advance(std::chrono::seconds(5));
        if (SolvaneSettingRow *retry = row(QStringLiteral("devices-error-row")))
            retry->activate();
        return shownDevices().size() == kSeeded.size();
    }));
    EXPECT_EQ(row(QStringLiteral("devices-error-row")), nullptr);
}

} // namespace

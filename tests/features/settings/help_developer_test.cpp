// The help and developer sections, and the developer's view of the app's own log.

#include "app/core/config/app_config.h"
#include "app/core/config/config_providers.h"
#include "app/core/observability/logger_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/overlays/modal_route.h"
#include "app/features/settings/dev_logs_view.h"
#include "app/features/settings/registry/settings_registry.h"
#include "app/features/settings/sections/settings_sections.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vo;
using vo::test::findByKey;

namespace {

// Takes the wall-clock time in the machine's own zone and converts it to UTC. The captions below
// expect the same hours back, so they hold in whatever time zone the tests run: 09:05:07 goes in,
// is stored as UTC, and must print as 09:05:07 again.
QDateTime localTime(int h, int m, int s)
{
    return QDateTime(QDate(2026, 3, 14), QTime(h, m, s), Qt::LocalTime).toUTC();
}

LogRecord record(std::optional<LogLevel> level, const QString &key, QDateTime time)
{
    LogRecord r;
    r.level = level;
    r.key = key;
    r.time = std::move(time);
    return r;
}

} // namespace

// The level's name in capitals leads, then the key when it says something new, then the time. With
// no level the key is capitalised into the lead and also repeated as written; with neither, the
// lead is "LOG". The warning flag is set for warning, error and critical, and stays off for a
// record without a level, whatever its key.
TEST(DevLogCaption, LevelThenKeyWhenItDiffersThenTheTime)
{
    const QDateTime t = localTime(9, 5, 7);
    struct Case {
        std::optional<LogLevel> level;
        const char *key;
        const char *caption;
        bool warning;
    };
    const std::vector<Case> cases{
        {LogLevel::debug, "http-request", "DEBUG · http-request · 09:05:07", false},
        {std::nullopt, "", "LOG · 09:05:07", false},
        {LogLevel::error, "error", "ERROR · 09:05:07", true}, // the key is the level's name: not repeated
        {LogLevel::critical, "", "CRITICAL · 09:05:07", true},
        {LogLevel::warning, "sync", "WARNING · sync · 09:05:07", true},
        {LogLevel::info, "", "INFO · 09:05:07", false},
        {LogLevel::verbose, "", "VERBOSE · 09:05:07", false},
        {std::nullopt, "sync", "SYNC · sync · 09:05:07",
         false}, // no level: the key leads, and is not a level name
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        const DevLogCaption caption = devLogCaption(record(c.level, QString::fromUtf8(c.key), t));
        // The expected text holds a middle dot, which is two bytes in UTF-8. Decoding it as
        // Latin-1 would give two characters and the comparison would fail.
        EXPECT_EQ(caption.text, QString::fromUtf8(c.caption));
        EXPECT_EQ(caption.warning, c.warning);
    }
    // Zero seconds keep both digits and the hour runs on a 24-hour clock. The empty key adds no
    // separator of its own.
    EXPECT_EQ(devLogCaption(record(LogLevel::info, {}, localTime(23, 59, 0))).text,
              QStringLiteral("INFO · 23:59:00"));
}

namespace {

// Fixture around one logger and one view of it. A test logs first, then calls open(), so it can
// check that entries older than the view are listed. After anything that changes the log or the
// screen it calls settle() before looking at the rows.
class DevLogs : public vo::test::ControlsTest {
protected:
    // Must stay above the logger: members are initialised in declaration order, and the logger is
    // built from this clock. It also fixes the 09:05:07 that the captions are expected to show.
    vo::test::FakeClock clock{localTime(9, 5, 7)};
    std::shared_ptr<AppLogger> logger = std::make_shared<AppLogger>(clock);
    DevLogsView *view = nullptr;

    void open()
    {
        auto *layout = new QVBoxLayout(window.get());
        view = new DevLogsView(logger, window.get());
        layout->addWidget(view);
        showWindow();
        settle();
    }
    // Drains the queue so pending work gets started, steps the fixture, then drains again to
    // deliver whatever the step itself posted. Without the last drain an expectation could run
    // ahead of those events.
    void settle()
    {
        vo::test::drainEvents();
        step(1000);
        vo::test::drainEvents();
    }
    SolvaneButton *button(const char *key) { return findByKey<SolvaneButton>(window.get(), key); }
    QListView *list() { return findByKey<QListView>(window.get(), "dev-logs-list"); }
    QWidget *empty() { return findByKey(window.get(), "dev-logs-empty"); }
    // Returns the message of each row in display order. A missing or hidden list gives an empty
    // result too, so an empty answer means that nothing is shown, not that the model has no rows.
    QStringList shownRows()
    {
        QStringList rows;
        if (!list() || !list()->isVisibleTo(window.get()))
            return rows;
        // A row's text is its caption, a newline, then the message. Taking everything from section
        // 1 onwards drops the caption but keeps further line breaks in the message: "WARNING ·
        // 09:05:07\nsocket dropped" becomes "socket dropped".
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            rows << list()->model()->index(r, 0).data().toString().section(QLatin1Char('\n'), 1);
        return rows;
    }
    // Taps "Clear" and answers the question with the given button.
    void clearAnswering(const char *answer)
    {
        button("dev-logs-clear")->activate();
        settle();
        // Later lookups search inside this route, not the whole window, so they can only match the
        // question's own widgets. The assertion below leaves just this helper when it fails; the
        // calling test carries on.
        auto *route = window->findChild<ModalRoute *>();
        ASSERT_TRUE(route);
        EXPECT_EQ(findByKey<QLabel>(route, "solvane-confirm-title")->text(), QStringLiteral("Clear logs?"));
        EXPECT_EQ(findByKey<QLabel>(route, "solvane-confirm-body")->text(),
                  QStringLiteral("Removes every entry from this device's log history. A field report filed "
                                 "afterwards will not include them."));
        auto *accept = findByKey<SolvaneButton>(route, "solvane-confirm-accept");
        EXPECT_EQ(accept->label(), QStringLiteral("Clear"));
        findByKey<SolvaneButton>(route, QString::fromUtf8(answer))->activate();
        settle();
    }
};

TEST_F(DevLogs, NewestFirstFollowingTheLogAndCopiedWhole)
{
    logger->info(QStringLiteral("app started"));
    logger->logKeyed(QStringLiteral("http-request"), LogLevel::debug, QStringLiteral("GET /me"));
    open();
    EXPECT_EQ(shownRows(), (QStringList{QStringLiteral("GET /me"), QStringLiteral("app started")}));
    EXPECT_FALSE(empty()->isVisibleTo(window.get()));

    // A record made while the view is shown appears on top.
    logger->warning(QStringLiteral("socket dropped"));
    settle();
    EXPECT_EQ(shownRows().value(0), QStringLiteral("socket dropped"));
    // Section 0 to 0 is the first line alone, the caption. This entry was logged without a key of
    // its own, so only level and time appear.
    EXPECT_EQ(list()->model()->index(0, 0).data().toString().section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("WARNING · 09:05:07"));
    vo::test::snapshot(window.get(), QStringLiteral("settings-dev-logs"));

    ASSERT_TRUE(button("dev-logs-copy")->isEnabledButton());
    button("dev-logs-copy")->activate();
    // The clipboard gets the entries in the order shown, newest first, one per line and without
    // times. The brackets hold the key where one was given: the request was logged at debug level,
    // yet it is copied as [http-request].
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("[warning] socket dropped\n[http-request] GET /me\n[info] app started"));
}

TEST_F(DevLogs, ClearingAsksFirstAndAnEmptyLogOffersNothing)
{
    logger->info(QStringLiteral("app started"));
    logger->error(QStringLiteral("refresh failed"));
    open();

    clearAnswering("solvane-confirm-cancel");
    // Checked on the logger as well as on the rows, since a view that merely refreshed wrongly or
    // hid its list would not prove what happened to the history.
    EXPECT_EQ(logger->history().size(), 2u) << "cancelling keeps every entry";
    EXPECT_EQ(shownRows().size(), 2);

    clearAnswering("solvane-confirm-accept");
    EXPECT_TRUE(logger->history().empty());
    EXPECT_TRUE(shownRows().isEmpty());
    ASSERT_TRUE(empty()->isVisibleTo(window.get()));
    EXPECT_EQ(findByKey<QLabel>(window.get(), "dev-logs-empty")->text(), QStringLiteral("No logs yet"));
    EXPECT_TRUE(button("dev-logs-copy")->isDisabledButton());
    EXPECT_TRUE(button("dev-logs-clear")->isDisabledButton());

    // The next record brings the list and the buttons back.
    logger->info(QStringLiteral("signed in"));
    settle();
    EXPECT_EQ(shownRows(), QStringList{QStringLiteral("signed in")});
    EXPECT_TRUE(button("dev-logs-clear")->isEnabledButton());
}

// A build that is not the production one.
class BetaConfig final : public AppConfig {
public:
    QString apiBaseUrl() const override { return QStringLiteral("https://api.beta.example"); }
    QUrl supportUrl() const override { return QUrl(QStringLiteral("https://beta.example/support")); }
    QUrl termsUrl() const override { return {}; }
    QUrl privacyUrl() const override { return {}; }
    QString webDomain() const override { return QStringLiteral("beta.example"); }
    QUrl productionWebUrl() const override { return {}; }
    QString siteDomain() const override { return QStringLiteral("grafana.beta.example"); }
};

// Building routes takes a reactive Ref, which a provider receives when it is read, so the call is
// wrapped in one. The section is requested inside the lambda, at read time and not during static
// initialisation.
const reactive::Provider<std::vector<SettingsSectionRoute>>
    developerRoutesProvider(QStringLiteral("developerRoutesProvider"), [](reactive::Ref &ref) {
        return settingsSectionRoutesFrom(ref, {developerSection()});
    });

// Finds the first row with this label, passing over blocks that are not cards. Visibility is
// ignored, so hidden rows are found too. The result refers into the section, which must outlive
// it; a missing label throws and so fails the test.
const SettingsItem &itemLabelled(const SettingsSection &section, const QString &label)
{
    for (const SettingsBlock &block : section.blocks)
        if (const SettingsCardBlock *card = block.card())
            for (const SettingsItem &item : card->items)
                if (item.label == label)
                    return item;
    throw std::logic_error("no such row");
}

TEST(DeveloperSection, ShownOnlyOutsideTheProductionConfiguration)
{
    struct Case {
        const char *name;
        std::shared_ptr<const AppConfig> config;
        bool visible;
    };
    const std::vector<Case> cases{
        {"production", std::make_shared<ProdConfig>(), false},
        {"beta", std::make_shared<BetaConfig>(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new container for each configuration, so no value computed under the previous one can
        // be reused.
        reactive::Container container({appConfigProvider.overrideWithValue(c.config)});
        const SettingsSection &developer = *developerSection();
        EXPECT_EQ(container.read(visibilityOf(developer.visible)), c.visible);
        const std::vector<SettingsSectionRoute> routes = container.read(developerRoutesProvider);
        ASSERT_EQ(routes.size(), 1u);
        EXPECT_EQ(routes[0].visible, c.visible) << "the route redirects to the hub when hidden";
        // Only "View logs" is offered; Diagnostics is never shown.
        EXPECT_TRUE(
            container.read(visibilityOf(itemLabelled(developer, QStringLiteral("View logs")).visible)));
        // The lookup would throw if the row were gone, so this proves that Diagnostics is still
        // registered but hidden, in both configurations.
        EXPECT_FALSE(
            container.read(visibilityOf(itemLabelled(developer, QStringLiteral("Diagnostics")).visible)));
    }
    const std::optional<SettingsPage> logs = settingsPageFor(QStringLiteral("/settings/developer/logs"));
    ASSERT_TRUE(logs && logs->child);
    EXPECT_EQ(logs->child->title, QStringLiteral("Logs"));
    EXPECT_EQ(logs->child->subtitle, QStringLiteral("The app's own log for this session."));
    // The row's location is relative: "developer/logs" names the page looked up above as
    // "/settings/developer/logs". std::get throws if the row stops being a navigating one.
    EXPECT_EQ(std::get<SettingsNavigate>(itemLabelled(*developerSection(), QStringLiteral("View logs")).kind)
                  .location,
              QStringLiteral("developer/logs"));
}

// Builds the page through the section's own child entry. The logger is never handed to the page
// directly; it can only arrive through the overridden provider, which is the wiring under test.
TEST_F(DevLogs, TheLogsPageShowsTheApplicationsLogger)
{
    logger->info(QStringLiteral("from the app's logger"));
    reactive::Container container({loggerProvider.overrideWithValue(logger)});
    const SettingsChild &child = developerSection()->children.at(0);
    auto *layout = new QVBoxLayout(window.get());
    layout->addWidget(child.builder(SettingsContext{container, window.get()}));
    showWindow();
    settle();
    EXPECT_EQ(shownRows(), QStringList{QStringLiteral("from the app's logger")});
    window.reset(); // the page's subscription ends before its container
}

TEST(HelpSection, ContactSupportOpensTheMakersSupportPageOverHttps)
{
    reactive::Container container({appConfigProvider.overrideWithValue(std::shared_ptr<const AppConfig>(
        std::make_shared<ProdConfig>(QUrl(QStringLiteral("http://127.0.0.1:9")))))});
    const SettingsSection &help = *helpSection();
    const SettingsItem &support = itemLabelled(help, QStringLiteral("Contact support"));
    const auto &link = std::get<SettingsLink>(support.kind);
    EXPECT_EQ(link.icon, u'\uE10F');
    // The link holds a pointer to a provider instead of a fixed address, so the container must
    // resolve it against the overridden configuration.
    const QUrl url = container.read(*link.uri);
    EXPECT_EQ(url.scheme(), QStringLiteral("https")) << "a local backend does not change the support page";
    EXPECT_EQ(url.path(), QStringLiteral("/support"));
    EXPECT_FALSE(container.read(visibilityOf(itemLabelled(help, QStringLiteral("Diagnostics")).visible)));
}

} // namespace

/*
 * Runs the start-up sequence with fake steps that record their names, so that its order, its
 * handling of failing services and the values it hands on can be checked without real services.
 * Fakes builds the steps and owns the trace and the gate they share, while ReporterScope collects
 * the labels of reported errors. The resulting values go through startupOverrides into a reactive
 * container, which is then read provider by provider. The remaining tests send the desktop
 * updater's calls to a fake platform channel and grab a hidden window to compare its pixels with
 * the stored appearance.
 */
#include "app/bootstrap.h"

#include "app/core/config/device_preferences.h"
#include "app/core/platform/appearance.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/colors.h"

#include "app/core/config/config_providers.h"
#include "app/core/error/report_error.h"
#include "app/core/observability/logger_providers.h"
#include "app/core/push/push_service.h"
#include "app/features/update/desktop_updater.h"
#include "tests/support/run_task.h"

#include <QApplication>
#include <QCoroSignal>
#include <QMainWindow>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vo;

namespace {

// A bare signal that one step awaits and another emits, which fixes the order in which two
// overlapping steps can finish.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

class RecordingReporter final : public ErrorReporter {
public:
    void report(const std::exception_ptr &, const QString &context, const QString &) override
    {
        // Only the context label is kept; the exception and the last argument are dropped, because
        // the tests compare which step failed and in what order.
        labels << context;
    }
    QStringList labels;
};

// Installs a recording reporter for the test and puts the previous one back.
struct ReporterScope {
    // Members are initialised before the constructor body runs, so this holds the old reporter by
    // the time setErrorReporter replaces it.
    std::shared_ptr<ErrorReporter> previous = errorReporter();
    std::shared_ptr<RecordingReporter> recorder = std::make_shared<RecordingReporter>();
    ReporterScope() { setErrorReporter(recorder); }
    ~ReporterScope() { setErrorReporter(previous); }
};

// Owns everything the fake steps touch. The steps and their coroutines hold a plain pointer to
// this object, so it has to stay alive and in place until the start has finished.
struct Fakes {
    QTemporaryDir dir;
    QStringList trace;
    Gate gate;
    bool pushThrows = false, notifierThrows = false, reconcileThrows = false;
    // Kept as a member so that a test can check that the very same object comes out of the start,
    // not merely another no-op service.
    std::shared_ptr<PushService> readyPush = std::make_shared<NoopPushService>();

    StartupSteps steps()
    {
        StartupSteps s;
        s.markAppStart = [this] { trace << "mark"; };
        s.configuration = [this]() -> std::shared_ptr<const AppConfig> {
            trace << "config";
            return std::make_shared<ProdConfig>();
        };
        // The lambda only forwards to a static coroutine and passes the pointer as an argument.
        // Arguments are copied into the coroutine frame, whereas a lambda's captures live in the
        // closure and would dangle if the closure went away while the coroutine was suspended.
        s.openPreferences = [this]() -> QCoro::Task<std::shared_ptr<Preferences>> { return openPrefs(this); };
        s.reconcileDeviceId = [this](std::shared_ptr<Preferences>) { return reconcile(this); };
        s.initPush = [this] { return push(this); };
        s.initLocalNotifier = [this] { return notifier(this); };
        s.buildLogger = [this] {
            trace << "logger";
            return std::make_shared<AppLogger>();
        };
        s.initDesktopUpdater = [this] { trace << "updater"; };
        return s;
    }

    static QCoro::Task<std::shared_ptr<Preferences>> openPrefs(Fakes *f)
    {
        f->trace << "prefs";
        co_return std::make_shared<Preferences>(f->dir.filePath("prefs.ini"));
    }
    // Stays in flight until the notifier step opens the gate.
    static QCoro::Task<> reconcile(Fakes *f)
    {
        f->trace << "device-id:start";
        // A signal emitted before this wait begins is lost, so reconcile has to be started before
        // the notifier step runs. In the other order it would wait for good.
        co_await qCoro(&f->gate, &Gate::opened);
        f->trace << "device-id:end";
        // Thrown only after the gate has opened, so the failure happens while the step is running
        // in the background and not when it is started.
        if (f->reconcileThrows)
            throw std::runtime_error("keychain unavailable");
    }
    static QCoro::Task<std::shared_ptr<PushService>> push(Fakes *f)
    {
        f->trace << "push";
        if (f->pushThrows)
            throw std::runtime_error("no push");
        // A copy: QCoro's return_value moves from a non-const lvalue.
        std::shared_ptr<PushService> ready = f->readyPush;
        co_return ready;
    }
    static QCoro::Task<std::shared_ptr<LocalNotifier>> notifier(Fakes *f)
    {
        f->trace << "notifier";
        // Emitted before the possible throw, so a failing notifier still releases reconcile.
        // Otherwise the start would hang when it joins the device id.
        emit f->gate.opened();
        if (f->notifierThrows)
            throw std::runtime_error("no notification service");
        co_return std::make_shared<NoopLocalNotifier>();
    }
};

} // namespace

TEST(Startup, RunsItsStepsInOrderAndJoinsTheDeviceIdBeforeTheLogger)
{
    ReporterScope reporters;
    Fakes f;
    const StartupValues v = vo::test::runTask(runStartup(f.steps()));
    // "device-id:start" comes before push and "device-id:end" after notifier, so the
    // reconciliation runs alongside those two steps. The logger entry follows the end, which shows
    // that the start waits for the device id before it builds the logger.
    EXPECT_EQ(f.trace, (QStringList{"mark", "config", "prefs", "device-id:start", "push", "notifier",
                                    "device-id:end", "logger", "updater"}));
    EXPECT_TRUE(reporters.recorder->labels.isEmpty());
    EXPECT_FALSE(v.runningUnderTestHarness);
    EXPECT_EQ(v.push, f.readyPush);
    EXPECT_TRUE(v.localNotifier);
    ASSERT_TRUE(v.logger);
    EXPECT_NE(errorReporter(), reporters.recorder) << "the logger's reporter replaces the default one";
}

TEST(Startup, FailuresOfOptionalServicesAreReportedWithTheirLabelAndTheStartGoesOn)
{
    // The flags select which fakes throw, and labels lists the expected reports in order. In the
    // "all" case device-id comes last, since reconcile cannot throw until the notifier step has
    // opened the gate.
    struct Case {
        const char *name;
        bool push, notifier, reconcile;
        QStringList labels;
    };
    const Case cases[] = {
        {"push", true, false, false, {"firebase-init"}},
        {"notifications", false, true, false, {"local-notif-init"}},
        {"keychain", false, false, true, {"device-id"}},
        {"all", true, true, true, {"firebase-init", "local-notif-init", "device-id"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReporterScope reporters;
        Fakes f;
        f.pushThrows = c.push;
        f.notifierThrows = c.notifier;
        f.reconcileThrows = c.reconcile;
        const StartupValues v = vo::test::runTask(runStartup(f.steps()));
        EXPECT_EQ(reporters.recorder->labels, c.labels);
        // A failed optional step leaves a null pointer in the values, and a successful one leaves
        // its service there.
        EXPECT_EQ(bool(v.push), !c.push);
        EXPECT_EQ(bool(v.localNotifier), !c.notifier);
        EXPECT_TRUE(f.trace.endsWith("updater"));

        // The overrides have to cope with null services: after a failed push step v.push is null,
        // yet reading the provider must still give a usable object.
        reactive::Container container(startupOverrides(v));
        // The service start-up chose, or the no-op one.
        auto push = container.read(pushServiceProvider);
        // The healthy fake is a NoopPushService too, so its type alone would prove nothing. The
        // success branch therefore compares pointers, and the type check serves only the fallback.
        if (c.push)
            EXPECT_NE(dynamic_cast<NoopPushService *>(push.get()), nullptr);
        else
            EXPECT_EQ(push, v.push);
        auto notifier = container.read(localNotifierProvider);
        if (c.notifier)
            EXPECT_NE(dynamic_cast<NoopLocalNotifier *>(notifier.get()), nullptr);
        else
            EXPECT_EQ(notifier, v.localNotifier);
    }
}

TEST(Startup, AFailureOfARequiredStepEndsTheStart)
{
    ReporterScope reporters;
    Fakes f;
    auto steps = f.steps();
    // Replaces one step and leaves the others as they were. The co_return after the throw is never
    // reached, but it makes the lambda a coroutine, so the exception travels through the task
    // instead of leaving the call directly.
    steps.openPreferences = []() -> QCoro::Task<std::shared_ptr<Preferences>> {
        throw std::runtime_error("disk full");
        co_return std::shared_ptr<Preferences>();
    };
    // The preferences are required, so the error leaves runStartup instead of being turned into a
    // report. The trace then has no logger entry, because the later steps are not reached.
    EXPECT_THROW(vo::test::runTask(runStartup(steps)), std::runtime_error);
    EXPECT_FALSE(f.trace.contains("logger"));
}

TEST(Startup, TheContainerHoldsTheStartUpValuesAndFailsClearlyWithoutThem)
{
    ReporterScope reporters;
    Fakes f;
    const StartupValues v = vo::test::runTask(runStartup(f.steps()));
    reactive::Container seeded(startupOverrides(v));
    EXPECT_EQ(seeded.read(appConfigProvider), v.config);
    EXPECT_EQ(seeded.read(sharedPreferencesProvider), v.preferences);
    EXPECT_EQ(seeded.read(loggerProvider), v.logger);
    EXPECT_FALSE(seeded.read(runningUnderTestHarnessProvider));
    EXPECT_EQ(seeded.read(localNotifierProvider), v.localNotifier);

    // A container without overrides shows which providers have a default. The configuration and
    // the preferences throw, while push, notifier, harness flag and logger fall back to something
    // usable.
    reactive::Container bare;
    // Turns a read into the text of its exception. "no error" stands for a read that succeeded, so
    // the comparison then fails with a readable message.
    const auto messageOf = [](auto read) -> std::string {
        try {
            read();
        } catch (const std::exception &e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(messageOf([&] { bare.read(appConfigProvider); }),
              "appConfigProvider must be overridden in bootstrap()");
    EXPECT_EQ(messageOf([&] { bare.read(sharedPreferencesProvider); }),
              "sharedPreferencesProvider is overridden in bootstrap() / tests");
    EXPECT_FALSE(bare.read(pushServiceProvider)->isSupported());
    EXPECT_NE(dynamic_cast<NoopLocalNotifier *>(bare.read(localNotifierProvider).get()), nullptr);
    EXPECT_FALSE(bare.read(runningUnderTestHarnessProvider));
    EXPECT_TRUE(bare.read(loggerProvider));
}

#include "startup_test.moc"

namespace {

// The host's updater: records its calls; can refuse them.
class FakeUpdaterChannel final : public platform::Channel {
public:
    QString name() const override { return QStringLiteral("desktop_updater"); }
    QFuture<platform::ChannelReply> invoke(const QString &method, const QVariantList &args) override
    {
        // Recorded as the method, a colon and the first argument as compact JSON, for example
        // setScheduledCheckInterval:{"interval":3600}. The entry is added before the reply is
        // chosen, so refused calls are listed too.
        calls << method + ":" +
                     QString::fromUtf8(
                         QJsonDocument::fromVariant(args.value(0)).toJson(QJsonDocument::Compact));
        return ready(refuse ? platform::ChannelReply::error(QStringLiteral("failed"))
                            : platform::ChannelReply::success());
    }
    QStringList calls;
    bool refuse = false;
};

} // namespace

TEST(DesktopUpdater, SetsTheFeedThenTheScheduleAndSwallowsRefusals)
{
    // The base ends in a slash and the result still has a single slash before linux.
    EXPECT_EQ(vo::desktopUpdateFeedUrl(QUrl(QStringLiteral("https://updates.example.com/"))),
              QUrl(QStringLiteral("https://updates.example.com/linux/production/appcast.xml")));
    // Both rounds expect the same two calls in the same order: a refused feed address neither
    // stops the schedule call nor throws out of the task.
    for (bool refuse : {false, true}) {
        platform::ChannelRegistry registry;
        auto channel = std::make_shared<FakeUpdaterChannel>();
        channel->refuse = refuse;
        registry.registerChannel(channel);
        vo::test::runTask(
            vo::initDesktopUpdater(&registry, QUrl(QStringLiteral("https://u.example/feed.xml"))));
        EXPECT_EQ(channel->calls,
                  (QStringList{QStringLiteral("setFeedURL:{\"feedURL\":\"https://u.example/feed.xml\"}"),
                               QStringLiteral("setScheduledCheckInterval:{\"interval\":3600}")}));
    }
    // No updater on this host: nothing happens.
    platform::ChannelRegistry empty;
    EXPECT_NO_THROW(vo::test::runTask(vo::initDesktopUpdater(&empty)));
}

// The host shows its window before the application is up: what the window
// shows until then is the stored appearance's background, not the toolkit's
// light grey.
TEST(Startup, TheWindowOpensInTheStoredAppearanceBeforeItIsShown)
{
    using B = PlatformBrightness;
    struct Case {
        const char *stored; // nothing stored: empty
        B platform;
        AppearanceMode shown;
    };
    // With nothing stored, or with an unknown name, the window is dark even on a light desktop.
    // Only "system" follows the platform: it gives dark on a dark desktop and light on a light
    // one, while "light" stays light on a dark desktop.
    const std::vector<Case> cases{
        {"", B::light, AppearanceMode::dark},
        {"dark", B::light, AppearanceMode::dark},
        {"light", B::dark, AppearanceMode::light},
        {"highContrast", B::dark, AppearanceMode::highContrast},
        {"system", B::dark, AppearanceMode::dark},
        {"system", B::light, AppearanceMode::light},
        {"no such mode", B::light, AppearanceMode::dark},
    };
    // Palette and font belong to the whole application, so they are saved here and put back at the
    // end for the tests that follow.
    const QPalette before = QApplication::palette();
    const QFont beforeFont = QApplication::font();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stored) + (c.platform == B::dark ? " on a dark desktop" : ""));
        // Without this reset, the colours of the previous case could make the next one pass
        // although its own theme was never applied.
        QApplication::setPalette(before);
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("prefs.ini"));
        if (*c.stored)
            prefs.set(kAppearanceModePref, QString::fromLatin1(c.stored));
        QMainWindow window;
        window.resize(320, 200);
        applyOpeningTheme(openingTheme(prefs, PlatformAppearanceSignals{c.platform, false}));
        ASSERT_FALSE(window.isVisible());
        const QColor expected = vorantisTheme(c.shown)->colors->background;
        // Grabbing renders the widget without showing it, so this is what the first visible frame
        // would hold. The two probes lie near opposite corners of the 320 by 200 window, so a
        // partly filled background would be noticed.
        const QImage frame = window.grab().toImage();
        EXPECT_EQ(frame.pixelColor(10, 10).name(), expected.name());
        EXPECT_EQ(frame.pixelColor(300, 180).name(), expected.name());
    }
    QApplication::setPalette(before);
    QApplication::setFont(beforeFont);
}

// SIGTERM, SIGINT and SIGHUP end the program through its event loop: the
// handlers reach the loop, and the real program exits normally and keeps what
// it wrote.

#include "host/quit_signals.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/support/event_loop.h"
#include "tests/support/test_server.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/types.h>

namespace {

TEST(QuitSignals, EachSignalArrivesOnTheEventLoop)
{
    host::QuitSignals quit;
    ASSERT_TRUE(quit.isInstalled());
    QList<int> received;
    QObject::connect(&quit, &host::QuitSignals::quitRequested, [&](int s) { received << s; });
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_EQ(::raise(s), 0);
        ASSERT_TRUE(vo::test::processUntil([&] { return received.size() == 1; })) << s;
        EXPECT_EQ(received.takeFirst(), s);
    }
    // A second instance leaves the first one's handlers alone.
    {
        host::QuitSignals second;
        EXPECT_FALSE(second.isInstalled());
    }
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(vo::test::processUntil([&] { return received.size() == 1; }));
}

// The preferences file the program keeps under home, once it exists.
QString preferencesUnder(const QString &home)
{
    QDirIterator it(home, {QStringLiteral("preferences.ini")}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

QString deviceIdIn(const QString &file)
{
    if (file.isEmpty())
        return {};
    return QSettings(file, QSettings::IniFormat).value(QStringLiteral("solvane_device_id")).toString();
}

TEST(CleanShutdown, EachQuitSignalEndsTheProgramNormallyAndKeepsItsPreferences)
{
    const QString program = QStringLiteral(VO_BINARY_DIR "/bin/vorantis");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "vorantis is not built";
    sim::HttpServer server;
    server.listenLoopback();
    sim::Backend backend(server, sim::Backend::Options{});
    vo::test::TestServer collector; // the crash-reporting server
    collector.route("POST", QStringLiteral("/api/42/envelope/"),
                    [](const sim::Call &) { return sim::Reply::json(200, "{}"); });

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        collector.clearRequests();
        QTemporaryDir home;
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("run")));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        // No session bus: the keyring of whoever runs the tests stays untouched.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + home.filePath("no-bus"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VO_HEADLESS"), QStringLiteral("1"));
        env.insert(QStringLiteral("VO_MULTI_INSTANCE"), QStringLiteral("1"));
        // Freed memory is overwritten, so that a use after free while shutting down
        // crashes every time rather than now and then.
        env.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("204"));
        env.insert(QStringLiteral("VORANTIS_CRASH_DSN"),
                   QStringLiteral("http://0123456789abcdef0123456789abcdef@127.0.0.1:%1/42")
                       .arg(collector.baseUrl().port()));

        QProcess client;
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(program, {QStringLiteral("--backend"), server.baseUrl().toString()});
        ASSERT_TRUE(client.waitForStarted());

        // Up: start-up has written the device id to the preferences, and the
        // session, built with the window's content, has found no keyring and
        // reported it to crash reporting.
        QString deviceId;
        ASSERT_TRUE(vo::test::processUntil(
            [&] {
                deviceId = deviceIdIn(preferencesUnder(home.path()));
                return (!deviceId.isEmpty() && !collector.requests().isEmpty()) ||
                       client.state() == QProcess::NotRunning;
            },
            30000));
        ASSERT_EQ(client.state(), QProcess::Running)
            << "the client ended by itself, code " << client.exitCode();
        vo::test::drainEvents();

        ASSERT_EQ(::kill(pid_t(client.processId()), signal), 0);
        ASSERT_TRUE(vo::test::processUntil([&] { return client.state() == QProcess::NotRunning; }, 30000))
            << "the client did not end";
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << "ended by the signal, not by itself";
        EXPECT_EQ(client.exitCode(), 0);
        EXPECT_EQ(deviceIdIn(preferencesUnder(home.path())), deviceId);
    }
}

} // namespace

// The program's command line: its own answers come without a display and
// without touching the user's files, and a line it cannot take is refused with
// the reason and status 64 before any window.

#include "host/command_line.h"
#include "host/plugins/app_links_plugin.h"
#include "tests/support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using host::CommandLine;

// VO_BINARY_DIR is a string literal from the build, joined with the path at compile time.
QString program()
{
    return QStringLiteral(VO_BINARY_DIR "/bin/vorantis");
}

// The arguments leave out the program name, which the loop puts in front.
struct LineCase {
    QStringList arguments;
    CommandLine::Action action;
    const char *said; // part of the text, or "" for none
};

TEST(CommandLine, AnswersHelpAndVersionAndNamesWhatItCannotTake)
{
    const QString link = QStringLiteral("https://app.vorantis.io/alerts?alertId=4");
    const QString backend = QStringLiteral("http://127.0.0.1:4000");
    // An unknown option outweighs a known one, so --version with --bogus is refused. Help, in
    // contrast, is answered even when a link follows. --help takes no value, which makes
    // --help=yes an error, and the toolkit's own -platform is not accepted either.
    const LineCase cases[] = {
        {{}, CommandLine::Action::run, ""},
        {{link}, CommandLine::Action::run, ""},
        {{QStringLiteral("--backend"), backend, link}, CommandLine::Action::run, ""},
        {{QStringLiteral("--backend=") + backend}, CommandLine::Action::run, ""},
        {{QStringLiteral("--version")}, CommandLine::Action::version, "Vorantis " VO_VERSION "\n"},
        {{QStringLiteral("-v")}, CommandLine::Action::version, "Vorantis " VO_VERSION},
        {{QStringLiteral("--help")}, CommandLine::Action::help, "Usage: vorantis [OPTION]... [LINK]"},
        {{QStringLiteral("-h"), link}, CommandLine::Action::help, "--backend URL"},
        {{QStringLiteral("--bogus")}, CommandLine::Action::refused, "'bogus'"},
        {{QStringLiteral("--version"), QStringLiteral("--bogus")}, CommandLine::Action::refused, "'bogus'"},
        {{QStringLiteral("--backend")}, CommandLine::Action::refused, "Missing value after '--backend'"},
        {{QStringLiteral("--help=yes")}, CommandLine::Action::refused, "help"},
        {{QStringLiteral("-platform"), QStringLiteral("xcb")},
         CommandLine::Action::refused,
         "Unknown option"},
    };
    for (const LineCase &c : cases) {
        const QStringList arguments = QStringList{QStringLiteral("vorantis")} + c.arguments;
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const CommandLine got = host::readCommandLine(arguments);
        EXPECT_EQ(got.action, c.action);
        EXPECT_TRUE(got.text.contains(QString::fromUtf8(c.said))) << got.text.toStdString();
    }
    // The help names every option the program takes.
    const QString help = host::readCommandLine({QStringLiteral("vorantis"), QStringLiteral("--help")}).text;
    for (const char *option : {"--backend URL", "-h, --help", "-v, --version", "LINK"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}

// The program started as a script or a person would, with no display at all
// and a home of its own, which must stay empty.
class ProgramWithoutDisplay : public ::testing::Test {
protected:
    // Builds the surroundings for each test anew. When the program has not been built, the skip
    // ends SetUp and the test body does not run.
    void SetUp() override
    {
        if (!QFileInfo::exists(program()))
            GTEST_SKIP() << "vorantis is not built";
        ASSERT_TRUE(QDir(m_home.path()).mkpath(QStringLiteral("run")));
        // A runtime directory is expected to be open to its owner alone, so the other permissions
        // are taken away.
        QFile::setPermissions(m_home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Starts from the real environment, then removes what could lead to a display or to the
        // user's own directories. With the XDG variables gone, their defaults lie under HOME,
        // which is the temporary directory set below.
        m_env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME",
                                 "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "VO_MULTI_INSTANCE"})
            m_env.remove(QString::fromLatin1(name));
        m_env.insert(QStringLiteral("HOME"), m_home.path());
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        // Names a socket that does not exist, so the program cannot reach the session bus of
        // whoever runs the tests.
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("unix:path=") + m_home.filePath(QStringLiteral("no-bus")));
        m_env.insert(QStringLiteral("VO_HEADLESS"), QStringLiteral("1"));
    }

    struct Run {
        int code = -1;
        QByteArray out;
        QByteArray err;
    };
    // Waits up to 20 seconds for the program to end. A timeout or a crash is recorded as a failure
    // without stopping the test, so the caller still gets a Run to look at.
    Run run(const QStringList &arguments)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(program(), arguments);
        EXPECT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }
    QString runtimeDir() const { return m_home.filePath(QStringLiteral("run")); }
    // Everything under the home but the runtime directory the test made.
    QStringList homeContents() const
    {
        QStringList found =
            QDir(m_home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The directory itself was made by SetUp and does not count, but whatever the program
        // leaves inside it is added back on the next line.
        found.removeAll(QStringLiteral("run"));
        found += QDir(runtimeDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        return found;
    }

    // Removed with all its contents when the fixture goes, so tests share no files.
    QTemporaryDir m_home;
    // Read at each run(), so a test can add variables in its body before starting the program.
    QProcessEnvironment m_env;
};

TEST_F(ProgramWithoutDisplay, AnswersHelpAndVersionAndRefusesWhatItCannotTakeWithStatus64)
{
    const Run version = run({QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0) << version.err.toStdString();
    EXPECT_EQ(version.out, QByteArray("Vorantis " VO_VERSION "\n"));

    const Run help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith("Usage: vorantis")) << help.out.toStdString();

    for (const QStringList &refused :
         {QStringList{QStringLiteral("--bogus")}, QStringList{QStringLiteral("--backend")}}) {
        SCOPED_TRACE(refused.join(u' ').toStdString());
        const Run r = run(refused);
        EXPECT_EQ(r.code, host::kUsageExit);
        // The reason for a refusal belongs on standard error, with the program's name in front;
        // standard output stays empty for scripts that read it.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith("vorantis: ")) << r.err.toStdString();
        // The two messages quote the option differently: an unknown one without its dashes, one
        // that lacks its value with them.
        EXPECT_TRUE(r.err.contains(refused.front() == QLatin1String("--bogus") ? "'bogus'" : "'--backend'"))
            << r.err.toStdString();
        // Not the toolkit's complaint about a missing display: no window was tried.
        EXPECT_FALSE(r.err.contains("display")) << r.err.toStdString();
    }
    // Checked after all four runs, so a file left by any of them fails the test.
    EXPECT_EQ(homeContents(), QStringList{});
}

// A link longer than the running instance takes is refused by the second
// start, which says so and fails, instead of handing it over to be dropped.
TEST_F(ProgramWithoutDisplay, ASecondStartRefusesALinkTooLongForTheRunningInstance)
{
    // The path is worked out from the same runtime directory that the program is given, so this
    // server sits where a running instance would listen.
    const QString name = host::AppLinksPlugin::socketPathIn(runtimeDir());
    ASSERT_FALSE(name.isEmpty());
    QLocalServer running;
    ASSERT_TRUE(running.listen(name));
    // The filler alone is as long as the limit, so the address in front of it takes the link over.
    const QString tooLong = QStringLiteral("https://app.vorantis.io/alerts?note=") +
                            QString(host::AppLinksPlugin::kMaxLinkBytes, QLatin1Char('a'));
    const Run r = run({tooLong});
    EXPECT_EQ(r.code, host::kUsageExit);
    EXPECT_TRUE(r.err.contains("links longer than 8191 bytes are not opened")) << r.err.toStdString();
    // The server notices a connection only while events are processed; without this the check
    // below would pass even if the program had connected.
    vo::test::drainEvents();
    EXPECT_FALSE(running.hasPendingConnections()) << "the link went to the running instance";
}

TEST_F(ProgramWithoutDisplay, ABackendGivenTwiceOrClimbingOutOfItsBaseIsRefusedWithStatus64)
{
    // Overrides what SetUp removed: with the offscreen platform a missing display cannot be the
    // cause of the failure, so the exit status comes from the backend check.
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_env.insert(QStringLiteral("VO_MULTI_INSTANCE"), QStringLiteral("1"));
    const QString a = QStringLiteral("http://127.0.0.1:9");
    const QString b = QStringLiteral("http://127.0.0.1:10");
    struct Refusal {
        QStringList arguments;
        const char *said;
    };
    // A repeated --backend is refused with its count instead of letting one of the two win. In the
    // second case /v1/../admin would resolve to /admin, outside the /v1 base, and the message
    // names the '..' segment.
    const Refusal cases[] = {
        {{QStringLiteral("--backend"), a, QStringLiteral("--backend"), b}, "--backend was given 2 times"},
        {{QStringLiteral("--backend"), a + QStringLiteral("/v1/../admin")}, "'..' segment"},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Run r = run(c.arguments);
        EXPECT_EQ(r.code, host::kUsageExit);
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
    }
}

} // namespace

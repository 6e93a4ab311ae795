// The host program as a person starts it: a missing application library must
// give a clear message and a non-zero exit, not a crash.

#include <QProcess>
#include <QProcessEnvironment>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// VO_BINARY_DIR has to be a string literal, since it is joined to the rest of the path at compile
// time.
QString hostBinary() { return QStringLiteral(VO_BINARY_DIR "/bin/vorantis"); }

TEST(Host, MissingLibraryGivesMessageAndNonZeroExit)
{
    QProcess p;
    // setProcessEnvironment replaces the child's environment as a whole, so the overrides go on
    // top of a copy of this process's own.
    auto env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform needs no display server, so the test also runs on a machine without
    // a desktop.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VO_HEADLESS"), QStringLiteral("1"));
    env.insert(QStringLiteral("VO_MULTI_INSTANCE"), QStringLiteral("1"));
    env.insert(QStringLiteral("VO_APP_LIBRARY"), QStringLiteral("/nonexistent/libvorantis_app.so"));
    p.setProcessEnvironment(env);
    // Copy the host alone into an empty directory so that no library is beside it.
    const QString dir = QDir::tempPath() + QStringLiteral("/vo-host-test-") + QString::number(QCoreApplication::applicationPid());
    // mkpath also creates the missing parent directory, and succeeds when the path already exists.
    QDir().mkpath(dir + QStringLiteral("/bin"));
    const QString copy = dir + QStringLiteral("/bin/vorantis");
    // QFile::copy refuses to overwrite, so a file left by an earlier run with the same process id
    // has to go first.
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(hostBinary(), copy));
    p.start(copy, {});
    // A host that hangs fails here after 20 seconds instead of blocking the whole run.
    ASSERT_TRUE(p.waitForFinished(20000));
    // The exit code has a meaning only after a normal exit; a crash shows up in exitStatus.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("application library was not found"));
    QDir(dir).removeRecursively();
}

TEST(Host, BrokenLibraryGivesMessage)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/vo-host-broken-") + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/libvorantis_app.so"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists but has no shared-object header, so the dynamic loader rejects it; this is a
    // different case from the missing path above and expects its own message.
    f.write("not a shared object");
    // Closing flushes the buffer, so the text is on disk before the host starts.
    f.close();
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VO_HEADLESS"), QStringLiteral("1"));
    env.insert(QStringLiteral("VO_MULTI_INSTANCE"), QStringLiteral("1"));
    env.insert(QStringLiteral("VO_APP_LIBRARY"), f.fileName());
    p.setProcessEnvironment(env);
    p.start(hostBinary(), {});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("could not be loaded"));
    QDir(dir).removeRecursively();
}

TEST(Host, RefusesPlainHttpBackendOnAnotherMachine)
{
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VO_HEADLESS"), QStringLiteral("1"));
    env.insert(QStringLiteral("VO_MULTI_INSTANCE"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(hostBinary(), {QStringLiteral("--backend"), QStringLiteral("http://example.com")});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_NE(p.exitCode(), 0);
    // Looking for the option's name alone leaves the rest of the message free to change.
    EXPECT_TRUE(p.readAllStandardError().contains("--backend"));
}

} // namespace

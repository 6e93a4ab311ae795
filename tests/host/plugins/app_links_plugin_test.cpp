/*
 * Checks how a second start of the program hands its link to the first: a link is picked from the
 * arguments, sent as one line over a local socket, and raised as a "link" event by the plug-in
 * listening there. Plug-in and client mostly share this process, so the event loop has to run
 * between sending a line and checking for its event. Where the peer must be another user,
 * OtherUser forks a child that gives up root, so those parts run only as root. One test changes
 * TMPDIR and XDG_RUNTIME_DIR for the whole process and puts them back at its end.
 */
#include "host/plugins/app_links_plugin.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Used as both the user id and the group id.
constexpr uid_t kNobody = 65534;

// Another local user's program, played by a child process that drops to
// the user nobody. Between fork and exit it makes system calls only.
class OtherUser {
public:
    // Listens at `path` and writes whatever each connection sends to a pipe.
    static OtherUser listening(const QString &path) { return OtherUser(path, true, {}); }
    // Connects to `path` once and sends `line`.
    static OtherUser sending(const QString &path, const QByteArray &line)
    {
        return OtherUser(path, false, line);
    }

    // A listener stays in its accept loop for ever, so it is killed before it is waited for.
    // heard() and connected() set m_pid to -1 once the child is reaped, which keeps a process id
    // that may since belong to another program from being signalled here.
    ~OtherUser()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    // The source is left with -1 in both fields, so that only one destructor kills the child and
    // closes the pipe.
    OtherUser(OtherUser &&o) noexcept : m_pid(std::exchange(o.m_pid, -1)), m_out(std::exchange(o.m_out, -1))
    {}

    // Needs both a successful fork and the child's ready byte; tests check it before relying on
    // the child.
    bool started() const { return m_pid > 0 && m_ready; }
    // Ends the program; what it heard.
    QByteArray heard()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        QByteArray out;
        char buf[512];
        // The dead child held the last write end of the pipe, so this reads what is still buffered
        // and then gets 0 instead of blocking.
        for (ssize_t n; (n = ::read(m_out, buf, sizeof buf)) > 0;)
            out.append(buf, n);
        return out;
    }
    // Whether a sender got through to the socket.
    bool connected()
    {
        // A sender ends by itself, so this waits without killing. Status 0 means that connect
        // succeeded, 1 that it was refused and 3 that the child could not change user; death by
        // the alarm signal is no normal exit and counts as not connected.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    OtherUser(const QString &path, bool listen, const QByteArray &line)
    {
        // The path is encoded and the address filled in before the fork, because allocating memory
        // in the child of a process with threads can deadlock.
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // At most one byte less than the field is copied into a zeroed structure, so the path
        // stays null-terminated; a longer path is cut.
        std::memcpy(address.sun_path, name.constData(),
                    std::min<size_t>(name.size(), sizeof address.sun_path - 1));
        int fds[2];
        // If the pipe cannot be made, m_pid stays -1 and started() is false.
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            ::alarm(20); // never outlives a stuck test
            // The group goes first: once setuid has given up root, the process may no longer
            // change its group.
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(3);
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // A sender reports ready before it connects, so for it started() says only that it has
            // become the other user. The outcome of connect comes back as the exit status.
            if (!listen) {
                ::write(fds[1], "R", 1);
                if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                    ::_exit(1);
                ::write(s, line.constData(), size_t(line.size()));
                ::_exit(0);
            }
            // A listener reports ready only after bind and listen have succeeded, so the test
            // cannot reach for the socket too early.
            if (::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(s, 8) != 0)
                ::_exit(2);
            ::write(fds[1], "R", 1);
            for (;;) {
                // Connections are served one after another, each read until its peer closes.
                const int c = ::accept(s, nullptr, nullptr);
                char buf[512];
                for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;)
                    ::write(fds[1], buf, size_t(n));
                ::close(c);
            }
        }
        ::close(fds[1]);
        // The parent has closed its own write end, so a child that dies before writing its ready
        // byte makes the read below return 0 and leaves m_ready false.
        m_out = fds[0];
        char ready = 0;
        m_ready = m_pid > 0 && ::read(m_out, &ready, 1) == 1 && ready == 'R';
    }

    pid_t m_pid = -1;
    int m_out = -1;
    bool m_ready = false;
};

// A directory anybody may write into, as the shared temporary directory is.
QString sharedDirectory(const QTemporaryDir &dir)
{
    ::chmod(QFile::encodeName(dir.path()).constData(), 01777);
    // The leading 1 in mode 01777 is the sticky bit: everybody may create entries, but apart from
    // root only the owner of an entry or of the directory may remove it.
    return dir.path();
}

TEST(AppLinksPlugin, TakesOnlyHttpsLinksFromArguments)
{
    using host::AppLinksPlugin;
    const QString link = QStringLiteral("https://app.example.com/alerts?alertId=4");
    EXPECT_EQ(AppLinksPlugin::linkFromArguments({QStringLiteral("vorantis"), link}), link);
    // The backend address is an https URL too and comes first, so the value of an option has to be
    // skipped; taking the first https argument would return the wrong one.
    EXPECT_EQ(AppLinksPlugin::linkFromArguments({QStringLiteral("vorantis"), QStringLiteral("--backend"),
                                                 QStringLiteral("https://backend.example.com"), link}),
              link);
    EXPECT_TRUE(AppLinksPlugin::linkFromArguments({QStringLiteral("vorantis"), QStringLiteral("file:///etc/passwd")})
                    .isEmpty());
    EXPECT_TRUE(AppLinksPlugin::linkFromArguments({QStringLiteral("vorantis"), QStringLiteral("http://x.example.com/")})
                    .isEmpty());
    EXPECT_TRUE(AppLinksPlugin::linkFromArguments({QStringLiteral("vorantis")}).isEmpty());
}

TEST(AppLinksPlugin, SecondStartHandsItsLinkToTheRunningInstance)
{
    const QString name = QStringLiteral("vo-test-links-%1").arg(QCoreApplication::applicationPid());
    const QString initial = QStringLiteral("https://app.example.com/dashboards");
    host::AppLinksPlugin plugin({QStringLiteral("vorantis"), initial}, nullptr);
    ASSERT_TRUE(plugin.listen(name));
    QStringList links;
    plugin.setEventSink([&](const QString &event, const QVariant &v) {
        if (event == QLatin1String("link"))
            links << v.toString();
    });
    auto f = plugin.invoke(QStringLiteral("getInitialLink"), {});
    // The reply must be there at once, as no event loop has run since the call.
    ASSERT_TRUE(f.isFinished());
    EXPECT_EQ(f.result().value.toString(), initial);

    // A second listener on the same name is refused while the first answers.
    host::AppLinksPlugin second({}, nullptr);
    EXPECT_FALSE(second.listen(name));

    const QString link = QStringLiteral("https://app.example.com/approve/ch-1");
    ASSERT_TRUE(host::AppLinksPlugin::forwardToRunningInstance(name, link));
    // Both hand-overs report success, yet only the https link may come out as an event.
    ASSERT_TRUE(host::AppLinksPlugin::forwardToRunningInstance(name, QStringLiteral("javascript:alert(1)")));
    ASSERT_TRUE(vo::test::processUntil([&] { return !links.isEmpty(); }));
    // processUntil stops at the first link, so the remaining events are run to give a wrongly
    // accepted second one the chance to show up.
    vo::test::drainEvents();
    EXPECT_EQ(links, QStringList{link});
}

// Only a second start talks to the link socket, and it writes its line at once:
// a connection that says nothing is dropped, and only a few may wait at all.
TEST(AppLinksPlugin, AConnectionThatSaysNothingIsDroppedAndOnlyAFewWaitAtOnce)
{
    using host::AppLinksPlugin;
    // The plug-in measures its waiting time on this clock, so the test moves time by hand and
    // never sleeps.
    vo::test::FakeClock clock;
    const QString name = QStringLiteral("vo-test-idle-links-%1").arg(QCoreApplication::applicationPid());
    AppLinksPlugin plugin({}, nullptr, &clock);
    ASSERT_TRUE(plugin.listen(name));
    QStringList links;
    plugin.setEventSink([&](const QString &event, const QVariant &v) {
        if (event == QLatin1String("link"))
            links << v.toString();
    });
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    // The bound is inclusive on purpose: it opens kMostWaiting + 1 connections, one more than may
    // wait.
    for (int i = 0; i <= AppLinksPlugin::kMostWaiting; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(name);
        ASSERT_TRUE(idle.back()->waitForConnected(1000));
        // Running the loop after each connection lets the plug-in take them in order, so the
        // surplus one is known to be the last.
        vo::test::drainEvents();
    }
    const auto closed = [](QLocalSocket &s) {
        return vo::test::processUntil([&] { return s.state() == QLocalSocket::UnconnectedState; });
    };
    EXPECT_TRUE(closed(*idle.back())) << "one more than may wait";
    // The refused connection is removed so that the loops below look only at those that were let
    // in.
    idle.pop_back();
    // The clock stood still while the sockets connected, so they share one deadline. This stops
    // one second short of it, and the next advance reaches it exactly.
    clock.advance(AppLinksPlugin::kLineWait - std::chrono::seconds(1));
    vo::test::drainEvents();
    for (const auto &s : idle)
        EXPECT_EQ(s->state(), QLocalSocket::ConnectedState);

    clock.advance(std::chrono::seconds(1));
    for (const auto &s : idle)
        EXPECT_TRUE(closed(*s));
    // Their places are free again for a second start.
    idle.clear();
    // Lets the plug-in handle the closed connections before the next one arrives.
    vo::test::drainEvents();
    const QString link = QStringLiteral("https://app.example.com/alerts");
    ASSERT_TRUE(AppLinksPlugin::forwardToRunningInstance(name, link));
    ASSERT_TRUE(vo::test::processUntil([&] { return !links.isEmpty(); }));
    EXPECT_EQ(links, QStringList{link});
}

// The single instance's socket lives where no other user can reach it first:
// the runtime directory, else a directory of the user's own, never a bare
// name in the shared temporary directory.
TEST(AppLinksPlugin, TheLinkSocketLivesInADirectoryOnlyTheUserCanEnter)
{
    using host::AppLinksPlugin;
    QTemporaryDir tmp;
    // This path does not exist yet; socketPathIn has to create it.
    const QString fresh = tmp.filePath(QStringLiteral("fresh"));
    EXPECT_EQ(AppLinksPlugin::socketPathIn(fresh), fresh + QStringLiteral("/vorantis.sock"));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(fresh).constData(), &info), 0);
    // The mask 07777 keeps the setuid, setgid and sticky bits as well as the nine permission bits,
    // so the mode must be exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    const QString open = tmp.filePath(QStringLiteral("open"));
    // The mode that mkdir gives depends on the umask, so it is set explicitly afterwards.
    ASSERT_TRUE(QDir().mkdir(open));
    ::chmod(QFile::encodeName(open).constData(), 0755);
    EXPECT_TRUE(AppLinksPlugin::socketPathIn(open).isEmpty()) << "others may enter it";
    const QString link = tmp.filePath(QStringLiteral("link"));
    // The target was accepted above under its own name, so a refusal here can only be due to the
    // link.
    ASSERT_TRUE(QFile::link(fresh, link));
    EXPECT_TRUE(AppLinksPlugin::socketPathIn(link).isEmpty()) << "a symbolic link to a private directory";
    if (::geteuid() == 0) {
        const QString theirs = tmp.filePath(QStringLiteral("theirs"));
        ASSERT_TRUE(QDir().mkdir(theirs));
        ::chmod(QFile::encodeName(theirs).constData(), 0700);
        // The mode is 0700 as required, which leaves the owner as the only thing wrong. Giving a
        // directory away needs root, hence the check around this block.
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), kNobody, kNobody), 0);
        EXPECT_TRUE(AppLinksPlugin::socketPathIn(theirs).isEmpty()) << "another user's directory";
    }

    // The default is always a socket in such a directory. Another user may
    // have taken the names in the shared temporary directory first: Qt's own
    // runtime fallback, then the client's; then there is no socket at all.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray temp = qgetenv("TMPDIR");
    QTemporaryDir shared;
    // QDir::tempPath() follows TMPDIR, so the shared temporary directory is played by one that
    // this test controls.
    qputenv("TMPDIR", QFile::encodeName(sharedDirectory(shared)));
    qunsetenv("XDG_RUNTIME_DIR");
    // Accepts only an absolute path whose parent is a real directory, owned by the effective user
    // and with mode 0700. lstat does not follow a symbolic link, so a link in place of the
    // directory fails the S_ISDIR check.
    const auto privateSocket = [](const QString &name) {
        struct stat dirInfo {};
        const QByteArray dir = QFile::encodeName(QFileInfo(name).path());
        return QFileInfo(name).isAbsolute() && ::lstat(dir.constData(), &dirInfo) == 0 &&
               S_ISDIR(dirInfo.st_mode) && dirInfo.st_uid == ::geteuid() && (dirInfo.st_mode & 07777) == 0700;
    };
    const QString name = AppLinksPlugin::defaultServerName();
    EXPECT_TRUE(privateSocket(name)) << name.toStdString();
    if (::geteuid() == 0) {
        const passwd *me = ::getpwuid(::geteuid());
        ASSERT_TRUE(me);
        // The directories taken stay in place from one round to the next. After the first round
        // the second name may still serve; after the second both are gone, and the check below the
        // loop expects an empty name.
        for (const QString &taken : {QStringLiteral("runtime-%1").arg(QString::fromLocal8Bit(me->pw_name)),
                                     QStringLiteral("vorantis-%1").arg(::geteuid())}) {
            const QByteArray path = QFile::encodeName(shared.filePath(taken));
            // An earlier defaultServerName() call may have created this directory, and mkdir fails
            // on an existing one.
            QDir(shared.filePath(taken)).removeRecursively();
            ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
            ASSERT_EQ(::chown(path.constData(), kNobody, kNobody), 0);
            const QString after = AppLinksPlugin::defaultServerName();
            EXPECT_TRUE(after.isEmpty() || privateSocket(after))
                << taken.toStdString() << ": " << after.toStdString();
            // Whatever fallback is chosen, it must not lie inside the directory that now belongs
            // to the other user.
            EXPECT_FALSE(after.startsWith(QString::fromLocal8Bit(path))) << after.toStdString();
        }
        EXPECT_TRUE(AppLinksPlugin::defaultServerName().isEmpty());
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
    // qgetenv returns a null array only for a variable that was not set. Putting that back with
    // qputenv would leave it set but empty, so it is unset again.
    if (runtime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", temp);
    if (temp.isNull())
        qunsetenv("TMPDIR");
    host::AppLinksPlugin none({}, nullptr);
    // An empty name means that there is no usable socket, and both the listening and the sending
    // side must refuse it.
    EXPECT_FALSE(none.listen(QString()));
    EXPECT_FALSE(
        AppLinksPlugin::forwardToRunningInstance(QString(), QStringLiteral("https://app.example.com/")));
}

// Links carry reset codes: a second start hands its link only to an instance
// of the same user, and an instance takes links only from its own user, even
// when the socket could be reached.
TEST(AppLinksPlugin, LinksGoOnlyBetweenProgramsOfTheSameUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing another user needs root";
    QTemporaryDir dir;
    const QString path = sharedDirectory(dir) + QStringLiteral("/vorantis.sock");
    const QString link = QStringLiteral("https://app.example.com/login?reset=1&email=a%40b&code=481516");
    {
        // The scope ends the pretender before its socket file is removed and the path is used
        // again.
        OtherUser pretender = OtherUser::listening(path);
        ASSERT_TRUE(pretender.started());
        host::AppLinksPlugin plugin({}, nullptr);
        EXPECT_FALSE(plugin.listen(path)) << "its socket is neither taken over nor removed";
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_FALSE(host::AppLinksPlugin::forwardToRunningInstance(path, link));
        // Root could connect to this socket whatever its mode, so hearing nothing shows that the
        // link was held back because of who listens.
        EXPECT_EQ(pretender.heard(), QByteArray());
    }
    // A socket file outlives the process that bound it, and would still occupy the path.
    QFile::remove(path);

    host::AppLinksPlugin plugin({}, nullptr);
    QStringList links;
    plugin.setEventSink([&](const QString &event, const QVariant &v) {
        if (event == QLatin1String("link"))
            links << v.toString();
    });
    const mode_t mask = ::umask(0); // as loose as a user may have it
    // The result is kept and asserted only after the old mask is back, because a failing ASSERT
    // leaves the test at once.
    const bool listening = plugin.listen(path);
    ::umask(mask);
    ASSERT_TRUE(listening);
    // The line is whole and holds a valid link, so only its sender can be the reason to drop it.
    OtherUser sender = OtherUser::sending(path, link.toUtf8() + '\n');
    ASSERT_TRUE(sender.started());
    (void)sender.connected();
    // Whether the connection got through is left open. connected() was called to wait for the
    // sender's exit, so anything it managed to send is already in the socket when the loop runs.
    vo::test::drainEvents();
    vo::test::drainEvents();
    EXPECT_EQ(links, QStringList());

    // The user's own second start still gets through.
    ASSERT_TRUE(host::AppLinksPlugin::forwardToRunningInstance(path, link));
    ASSERT_TRUE(vo::test::processUntil([&] { return !links.isEmpty(); }));
    EXPECT_EQ(links, QStringList{link});
}

TEST(AppLinksPlugin, ALineIsForwardedOnlyWholeAndOnlyAsAnAppLink)
{
    using host::AppLinksPlugin;
    const QByteArray link = "https://app.example.com/approve/ch-1";
    const struct {
        QByteArray line;
        // An empty string and no value differ: a bare newline is a whole line that carries no
        // link, while no value means that the line is refused.
        std::optional<QString> forwarded;
    } cases[] = {
        {link + '\n', QString::fromLatin1(link)},
        {"  " + link + " \r\n", QString::fromLatin1(link)},
        {"\n", QString()},
        {link, std::nullopt},
        {link + "\nhttps://app.example.com/other\n", std::nullopt},
        {"javascript:alert(1)\n", std::nullopt},
        {"http://app.example.com/\n", std::nullopt},
        {"https://app.example.com/a\x01b\n", std::nullopt},
        {"https://app.example.com/\xff\n", std::nullopt},
        {"https://app.example.com/" + QByteArray(AppLinksPlugin::kMaxLinkBytes, 'a') + '\n', std::nullopt},
    };
    // Only the first 60 bytes are printed on failure, which keeps the overlong case readable.
    for (const auto &c : cases)
        EXPECT_EQ(AppLinksPlugin::linkFromLine(c.line), c.forwarded) << c.line.left(60).toStdString();
}

} // namespace

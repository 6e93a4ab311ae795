#include "host/plugins/app_links_plugin.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QMainWindow>
#include <QPromise>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

bool isAppLink(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Whether the process at the other end runs as this user.
bool peerIsThisUser(const QLocalSocket &socket)
{
    return AppLinksPlugin::peerUid(socket) == ::geteuid();
}

} // namespace

AppLinksPlugin::AppLinksPlugin(QStringList arguments, QMainWindow *window, async::TimerSource *timers)
    : m_initial(linkFromArguments(arguments)), m_window(window), m_timers(timers)
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server.nextPendingConnection())
            take(s);
    });
}

void AppLinksPlugin::take(QLocalSocket *s)
{
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    // Another user's program hands nothing to this one, not even a raise.
    if (!peerIsThisUser(*s)) {
        qWarning("vorantis: refused a link from a program of another user");
        s->abort();
        s->deleteLater();
        return;
    }
    // Whatever connects and then says nothing is not a second start: it
    // would hold its connection for as long as it likes.
    if (m_waiting >= kMostWaiting) {
        s->abort();
        s->deleteLater();
        return;
    }
    ++m_waiting;
    connect(s, &QObject::destroyed, this, [this] { --m_waiting; });
    const QPointer<QLocalSocket> guard(s);
    const auto drop = [guard] {
        if (guard && guard->state() == QLocalSocket::ConnectedState)
            guard->abort();
    };
    if (m_timers) {
        const std::shared_ptr<async::TimerHandle> wait = m_timers->singleShot(kLineWait, drop);
        connect(s, &QObject::destroyed, s, [wait] { wait->cancel(); });
    } else {
        QTimer::singleShot(kLineWait, s, drop);
    }
    connect(s, &QLocalSocket::readyRead, s, [this, s] {
        if (!s->canReadLine()) {
            if (s->bytesAvailable() > kMaxLinkBytes)
                s->abort();
            return;
        }
        // One more than a line may hold: a longer one arrives cut, without its end.
        const QByteArray line = s->readLine(kMaxLinkBytes + 1);
        s->disconnectFromServer();
        deliver(linkFromLine(line).value_or(QString()));
    });
}

QString AppLinksPlugin::linkFromArguments(const QStringList &arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--backend")) {
            ++i; // its value is not a link
            continue;
        }
        if (isAppLink(a))
            return a;
    }
    return {};
}

std::optional<QString> AppLinksPlugin::linkFromLine(const QByteArray &bytes)
{
    if (bytes.size() > kMaxLinkBytes || !bytes.endsWith('\n'))
        return std::nullopt;
    const QByteArray line = bytes.chopped(1);
    if (line.contains('\n'))
        return std::nullopt;
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.isEmpty())
        return QString();
    // Control characters and broken UTF-8 (read as U+FFFD) are no part of a link.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::ReplacementCharacter)
            return std::nullopt;
    if (!isAppLink(text))
        return std::nullopt;
    return text;
}

QString AppLinksPlugin::refusalOf(const QString &link)
{
    if (link.isEmpty())
        return {};
    const QByteArray line = link.toUtf8() + '\n';
    if (line.size() > kMaxLinkBytes)
        return QStringLiteral("the link is %1 bytes long; links longer than %2 bytes are not opened")
            .arg(line.size() - 1)
            .arg(kMaxLinkBytes - 1);
    if (!linkFromLine(line))
        return QStringLiteral("the link holds characters that no link of the application holds");
    return {};
}

std::optional<uid_t> AppLinksPlugin::peerUid(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const int fd = int(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

QString AppLinksPlugin::socketPathIn(const QString &directory)
{
    if (directory.isEmpty())
        return {};
    const QByteArray path = QFile::encodeName(directory);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // lstat: a link to somewhere else is not the directory asked for.
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 07777) != 0700) {
        qWarning(
            "vorantis: %s is not a directory of this user's alone; links from later starts are not taken",
            path.constData());
        return {};
    }
    return directory + QStringLiteral("/vorantis.sock");
}

QString AppLinksPlugin::defaultServerName()
{
    // The user's runtime directory is private to them; without one, a
    // directory of their own in the shared temporary directory, never a bare
    // name there that another user could take first.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        if (QString path = socketPathIn(runtime); !path.isEmpty())
            return path;
    }
    return socketPathIn(QDir::tempPath() + QStringLiteral("/vorantis-%1").arg(::geteuid()));
}

bool AppLinksPlugin::listen(const QString &serverName)
{
    if (serverName.isEmpty())
        return false;
    // Listening would replace the socket of a running instance: ask first.
    QLocalSocket probe;
    probe.connectToServer(serverName);
    if (probe.waitForConnected(500)) {
        if (!peerIsThisUser(probe))
            qWarning(
                "vorantis: a program of another user listens at %s; links from later starts are not taken",
                qPrintable(serverName));
        probe.abort();
        return false;
    }
    // Nobody answers: whatever is left is from an instance that ended.
    QLocalServer::removeServer(serverName);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    return m_server.listen(serverName);
}

bool AppLinksPlugin::forwardToRunningInstance(const QString &serverName, const QString &link)
{
    if (serverName.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(1000))
        return false;
    // The link may carry a reset code: it goes only to this user's own instance.
    if (!peerIsThisUser(socket)) {
        qWarning("vorantis: a program of another user listens at %s; the link is not handed to it",
                 qPrintable(serverName));
        socket.abort();
        return false;
    }
    socket.write(link.toUtf8() + '\n');
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

void AppLinksPlugin::deliver(const QString &link)
{
    if (m_window) {
        m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
    }
    if (!link.isEmpty())
        sendEvent(QStringLiteral("link"), link);
}

QFuture<platform::ChannelReply> AppLinksPlugin::invoke(const QString &method, const QVariantList &)
{
    if (method == QLatin1String("getInitialLink"))
        return ready(platform::ChannelReply::success(m_initial.isEmpty() ? QVariant() : QVariant(m_initial)));
    return ready(platform::ChannelReply::notImplemented(method));
}

} // namespace host

#include "moc_app_links_plugin.cpp"

#include "host/plugins/app_links_plugin.h"

#include <QLocalSocket>
#include <QMainWindow>
#include <QPromise>
#include <QStandardPaths>
#include <QUrl>

#include <unistd.h>

namespace host {

namespace {

constexpr int kMaxLinkBytes = 8192;

bool isAppLink(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

AppLinksPlugin::AppLinksPlugin(QStringList arguments, QMainWindow *window)
    : m_initial(linkFromArguments(arguments))
    , m_window(window)
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server.nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, s, [this, s] {
                if (!s->canReadLine()) {
                    if (s->bytesAvailable() > kMaxLinkBytes)
                        s->abort();
                    return;
                }
                const QString line = QString::fromUtf8(s->readLine(kMaxLinkBytes)).trimmed();
                s->disconnectFromServer();
                deliver(line);
            });
        }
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

QString AppLinksPlugin::defaultServerName()
{
    // The user's runtime directory is private to them; fall back to a
    // per-user name in the shared temporary directory.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/vorantis.sock");
    return QStringLiteral("vorantis-%1").arg(::getuid());
}

bool AppLinksPlugin::listen(const QString &serverName)
{
    // Listening would replace the socket of a running instance: ask first.
    QLocalSocket probe;
    probe.connectToServer(serverName);
    if (probe.waitForConnected(500)) {
        probe.abort();
        return false;
    }
    // Nobody answers: whatever is left is from an instance that ended.
    QLocalServer::removeServer(serverName);
    return m_server.listen(serverName);
}

bool AppLinksPlugin::forwardToRunningInstance(const QString &serverName, const QString &link)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(1000))
        return false;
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
    if (isAppLink(link))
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

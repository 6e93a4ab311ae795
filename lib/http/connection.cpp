#include "lib/http/connection.h"

#include "lib/http/origin.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace http {

namespace connection_parts {

// The most a connection holds of an answer before the client takes it.
constexpr qint64 kReadBufferBytes = 256 * 1024;
// Idle connections kept per origin, as browsers do.
constexpr int kIdlePerOrigin = 6;
// The keep-alive time when the client sets none.
constexpr std::chrono::seconds kDefaultKeepAlive(120);

// A socket may be let go of from within its own signals: it goes on the
// event loop's next turn, cut off from everything and closed at once.
void dispose(QObject *object)
{
    if (!object)
        return;
    QObject::disconnect(object, nullptr, nullptr, nullptr);
    if (auto *socket = qobject_cast<QAbstractSocket *>(object))
        socket->abort();
    if (QCoreApplication::instance())
        object->deleteLater();
    else
        delete object;
}

} // namespace connection_parts

Connection::Connection(const QUrl &url) : m_origin(originOf(url))
{
    const QString host = url.host();
    m_tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const auto port = quint16(url.port(defaultPortOf(url.scheme())));
    if (m_tls) {
        auto *tls = new QSslSocket;
        tls->setPeerVerifyName(host);
        m_socket = tls;
    } else {
        m_socket = new QTcpSocket;
    }
    m_socket->setReadBufferSize(connection_parts::kReadBufferBytes);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    if (m_tls)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(host, port);
    else
        m_socket->connectToHost(host, port);
}

Connection::~Connection()
{
    connection_parts::dispose(m_socket);
}

bool Connection::isReady() const
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    return !m_tls || static_cast<QSslSocket *>(m_socket)->isEncrypted();
}

QString Connection::originOf(const QUrl &url)
{
    return url.scheme().toLower() + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(url.port(defaultPortOf(url.scheme())));
}

// An idle connection and what watches it: a server that closes it or speaks
// out of turn, and its keep-alive time.
struct ConnectionPool::Idle {
    std::unique_ptr<Connection> connection;
    QObject *watch = nullptr;
    ~Idle() { connection_parts::dispose(watch); }
};

ConnectionPool::ConnectionPool(std::optional<std::chrono::seconds> idleKeepAlive)
    : m_keepAlive(idleKeepAlive.value_or(connection_parts::kDefaultKeepAlive))
{
}

ConnectionPool::~ConnectionPool() = default;

std::unique_ptr<Connection> ConnectionPool::take(const QUrl &url)
{
    const QString origin = Connection::originOf(url);
    for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it) {
        Idle &idle = **it;
        if (idle.connection->origin() != origin)
            continue;
        std::unique_ptr<Connection> connection = std::move(idle.connection);
        m_idle.erase(std::next(it).base());
        if (connection->isReady() && connection->socket()->bytesAvailable() == 0) {
            connection->reused = true;
            return connection;
        }
        break; // closed meanwhile: a fresh one
    }
    return std::make_unique<Connection>(url);
}

void ConnectionPool::give(std::unique_ptr<Connection> connection)
{
    if (!connection || !connection->isReady() || connection->socket()->bytesAvailable() > 0)
        return;
    const QString origin = connection->origin();
    auto idle = std::make_unique<Idle>();
    idle->watch = new QObject;
    QObject *watch = idle->watch;
    QAbstractSocket *socket = connection->socket();
    const auto drop = [this, watch] { this->drop(watch); };
    QObject::connect(socket, &QAbstractSocket::disconnected, watch, drop);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, watch, drop);
    QObject::connect(socket, &QIODevice::readyRead, watch, drop);
    auto *timer = new QTimer(watch);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, watch, drop);
    timer->start(m_keepAlive);
    idle->connection = std::move(connection);
    m_idle.push_back(std::move(idle));

    const auto sameOrigin = [&](const std::unique_ptr<Idle> &i) { return i->connection->origin() == origin; };
    if (std::count_if(m_idle.begin(), m_idle.end(), sameOrigin) > connection_parts::kIdlePerOrigin)
        m_idle.erase(std::find_if(m_idle.begin(), m_idle.end(), sameOrigin));
}

void ConnectionPool::drop(QObject *watch)
{
    const auto it = std::find_if(m_idle.begin(), m_idle.end(),
                                 [watch](const std::unique_ptr<Idle> &i) { return i->watch == watch; });
    if (it != m_idle.end())
        m_idle.erase(it);
}

} // namespace http

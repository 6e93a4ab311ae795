#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace http {

// One connection to an origin, over TCP or, for https, TLS with the
// system's trust store and the host name checked. It reads no further ahead
// than its buffer: while that is full the server waits for us.
class Connection {
public:
    // Starts connecting to url's origin.
    explicit Connection(const QUrl &url);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QAbstractSocket *socket() const { return m_socket; }
    const QString &origin() const { return m_origin; }
    bool isTls() const { return m_tls; }
    // Connected, and for TLS encrypted: a request can be written.
    bool isReady() const;
    // It carried an answer before and came from the pool.
    bool reused = false;

    static QString originOf(const QUrl &url);

private:
    QAbstractSocket *m_socket = nullptr;
    QString m_origin;
    bool m_tls = false;
};

// The idle connections of one client, kept for its next requests to the
// same origin and closed when they have been idle for the keep-alive time,
// when the server closes them or sends what nobody asked for.
class ConnectionPool {
public:
    explicit ConnectionPool(std::optional<std::chrono::seconds> idleKeepAlive);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool &) = delete;
    ConnectionPool &operator=(const ConnectionPool &) = delete;

    // An idle connection to url's origin (the one used last), or a new one.
    std::unique_ptr<Connection> take(const QUrl &url);
    // Keeps a connection whose answer was read to its end.
    void give(std::unique_ptr<Connection> connection);
    int idleCount() const { return int(m_idle.size()); }

private:
    struct Idle;
    void drop(QObject *watch);
    std::chrono::seconds m_keepAlive;
    std::vector<std::unique_ptr<Idle>> m_idle;
};

} // namespace http

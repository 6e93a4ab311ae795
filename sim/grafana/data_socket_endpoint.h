#pragma once

#include "lib/async/clock.h"
#include "sim/auth/accounts.h"
#include "sim/plant/plant.h"
#include "sim/server/http_server.h"

#include <QDateTime>
#include <QHash>

#include <boost/json/value.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace sim {

// The request behind each cache key that /ds/batch handed out, so that the
// data socket can run it again for a watcher.
class QueryMemory {
public:
    struct Entry {
        QString slug;
        boost::json::value body;
    };
    void remember(const QString &key, const QString &slug, const boost::json::value &body);
    const Entry *find(const QString &key) const;

private:
    static constexpr int kMostKeys = 20000; // a long session must not grow without end
    QHash<QString, Entry> m_entries;
};

// /ws/data/<site>: the backend's data socket. The upgrade needs a valid bearer
// token for a site the user can see. A client sends {"type":"watch"|"unwatch",
// "keys":[…]}; every 5 s the endpoint runs the request behind each watched key
// again over the same span ending now and sends {"type":"data","key","seq",
// "response"} with a per-key seq; "ping" every 25 s and now and then an
// "invalidate" of a watched key.
class DataSocketEndpoint {
public:
    struct Options {
        std::function<QDateTime()> clock;
        async::TimerSource *timers = nullptr; // the fault switch's timers when none
        quint64 seed = 1;
    };
    static constexpr std::chrono::seconds kPushEvery{5};
    static constexpr std::chrono::seconds kPingEvery{25};
    static constexpr std::chrono::seconds kInvalidateEvery{90};

    DataSocketEndpoint(HttpServer &server, Accounts &accounts, const Plant &plant, const QueryMemory &memory,
                       Options options);
    ~DataSocketEndpoint();

    int openSessions() const { return int(m_sessions.size()); }
    // The user id and site of each open connection, in the order they opened.
    QList<QPair<QString, QString>> sessionUsers() const;
    // Keys watched over all open sessions.
    int watchedKeys() const;

private:
    struct Session;
    void accept(std::unique_ptr<QWebSocket> socket);
    void onText(Session &session, const QString &text);
    void push(Session &session);
    void invalidateSome(Session &session);
    void close(int id);

    HttpServer &m_server;
    Accounts &m_accounts;
    const Plant &m_plant;
    const QueryMemory &m_memory;
    Options m_options;
    std::map<int, std::unique_ptr<Session>> m_sessions;
    int m_next = 0;
    quint64 m_draws = 0;
};

} // namespace sim

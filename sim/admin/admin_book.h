#pragma once

#include "sim/auth/accounts.h"
#include "sim/plant/plant.h"
#include "sim/server/http_server.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace sim {

// The backend's super-admin side: view-as (impersonation) sessions with their
// recent targets, everyone the backend knows with their beta access, and the
// import of on-call text numbers into the sign-in accounts. It also judges
// "X-Acting-As" on every backend endpoint.
class AdminBook {
public:
    using Clock = std::function<QDateTime()>;
    AdminBook(Accounts &accounts, const Plant &plant, Clock clock, int sessionMinutes = 60);

    void install(HttpServer &server);

    struct Session {
        QString targetId;
        QString reason;
        QDateTime startedAt;
        QDateTime expiresAt;
        bool allowActions = false;
    };
    // The session an administrator holds, expired or not.
    const Session *session(const QString &adminId) const;
    // Starts (or replaces) an administrator's session now, as POST does
    // (which always starts with actions off).
    void start(const QString &adminId, const User &target, const QString &reason, bool allowActions = false);

    // A refusal of a request that names "X-Acting-As" (none: it may go on):
    // only a super admin with a live session for that user may send it
    // (403, or 410 "impersonation_expired" once it ran out), and with actions
    // off only reads pass (403 "impersonating_read_only").
    std::optional<Reply> judgeActingAs(const Call &call);

private:
    struct Recent {
        QString targetId;
        QString site;
        QString reason;
        QDateTime startedAt;
    };
    struct PhoneEntry {
        QString site;
        QString label; // what the import lists
        bool matched = true;
    };

    boost::json::object state(const QString &adminId) const;
    boost::json::object userJson(const User &user, bool invited) const;
    boost::json::object importAnswer(bool dryRun);

    Accounts &m_accounts;
    const Plant &m_plant;
    Clock m_clock;
    int m_sessionMinutes;
    QHash<QString, Session> m_sessions; // by administrator id
    QHash<QString, QList<Recent>> m_recent; // newest first
    QHash<QString, bool> m_betaAccess;      // by user id; absent: unknown
    QList<PhoneEntry> m_oncallNumbers;
    QSet<QString> m_imported; // labels copied in
    QSet<QString> m_alreadySet;
};

} // namespace sim

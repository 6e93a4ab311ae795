#pragma once

#include "lib/srp/srp.h"
#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

#include <QHash>

#include <memory>

namespace sim {

// The user pool's JSON protocol (X-Amz-Target dispatch on one POST endpoint):
// SRP password sign-in, the new-password challenge, refresh, and the forgotten
// password flow.
class UserPool {
public:
    explicit UserPool(Accounts &accounts) : m_accounts(accounts) {}
    // Serves the pool at /cognito/ (and /cognito).
    void install(HttpServer &server);

    Reply handle(const Call &call);

private:
    Reply initiateAuth(const boost::json::object &req);
    Reply respondToAuthChallenge(const boost::json::object &req);
    Reply forgotPassword(const boost::json::object &req);
    Reply confirmForgotPassword(const boost::json::object &req);
    Reply authenticated(const User &user, bool withRefresh);
    void dropStaleSessions();
    // What the pool shows of a user it does not have, derived from the login so
    // that every attempt for it looks alike, and like a real user's.
    struct Decoy {
        QString userId;
        srp::Credential credential;
        QString maskedEmail;
    };
    Decoy decoyFor(const QString &login) const;

    struct SrpSession {
        QString userId; // a decoy's id for an unknown login
        QString largeAHex;
        std::shared_ptr<srp::Server> server;
        QDateTime startedAt;
    };
    struct ChallengeSession {
        QString userId;
        QDateTime startedAt;
    };
    Accounts &m_accounts;
    QByteArray m_decoyKey = srp::randomBytes(32);
    QHash<QString, SrpSession> m_srp;               // secret block -> exchange
    QHash<QString, ChallengeSession> m_newPassword; // session -> pending challenge
};

} // namespace sim

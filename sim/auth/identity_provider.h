#pragma once

#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

#include <QHash>

namespace sim {

// The staff identity provider: OpenID discovery, an authorisation page with a
// plain login form, and the code exchange with PKCE (S256 only) under /idp.
class IdentityProvider {
public:
    explicit IdentityProvider(Accounts &accounts) : m_accounts(accounts) {}
    void install(HttpServer &server);

private:
    Reply discovery(const Call &call) const;
    Reply authorizePage(const Call &call) const;
    Reply authorizeSubmit(const Call &call);
    Reply token(const Call &call);
    QString issuer(const Call &call) const;

    struct Grant {
        QString userId;
        QString clientId;
        QString redirectUri;
        QString challenge;
        QString nonce;
        QDateTime issuedAt;
    };
    Accounts &m_accounts;
    QHash<QString, Grant> m_codes;
};

} // namespace sim

#pragma once

#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>

#include <boost/json/fwd.hpp>

#include <optional>

namespace sim {

// The relying party the stand-in's passkeys belong to.
inline constexpr const char *kPasskeyRpId = "vorantis.io";

// The time-based one-time code (RFC 6238: HMAC-SHA1, 30 s steps, 6 digits)
// of a base32 secret at a moment; empty for an unreadable secret.
QString totpCode(const QString &base32Secret, const QDateTime &at);

// The passkey sign-in of the backend: assertion options, the check of a
// WebAuthn assertion against the user's registered public key, and the
// authenticator-app code that an account with one must add.
class PasskeySignIn {
public:
    explicit PasskeySignIn(Accounts &accounts);
    ~PasskeySignIn();
    // /auth/passkey/…; with simTools also POST /sim/passkeys, through which a
    // software authenticator (a test, a developer) registers its public key.
    void install(HttpServer &server, bool simTools);

    // Registers a P-256 public key (DER SubjectPublicKeyInfo) for a user; the
    // credential id (a new one when none is given).
    QString addCredential(const QString &userId, const QByteArray &publicKeyDer, const QString &name = {},
                          bool backedUp = false, const QString &credentialId = {}, quint32 signCount = 0);
    // Whether any user's passkey has that credential id.
    bool hasCredential(const QString &credentialId) const;
    // The ids of a user's passkeys that can sign (those with a public key), oldest first.
    QStringList credentialIds(const QString &userId) const;

    // What the security settings list of one passkey.
    struct Listing {
        QString id;
        QString name;
        QDateTime createdAt;
        std::optional<QDateTime> lastUsedAt;
        bool backedUp = false;
    };
    // A user's passkeys, oldest first, those that cannot sign included.
    QList<Listing> listings(const QString &userId) const;
    // A passkey that only lists (the stand-in holds no key for it): the demo users' seeded ones.
    QString addListingOnly(const QString &userId, const QString &name, const QDateTime &createdAt,
                           std::optional<QDateTime> lastUsedAt, bool backedUp);
    // False when the user has no passkey with that id.
    bool rename(const QString &userId, const QString &id, const QString &name);
    bool remove(const QString &userId, const QString &id);

    // What the check of one WebAuthn assertion found.
    struct AssertionCheck {
        User *user = nullptr;           // whose passkey signed it; none when refused
        bool unknownCredential = false; // refused because no registered passkey has its id
    };
    // Checks a WebAuthn assertion (the platform's credential object) over the
    // given challenge bytes: type, challenge, origin, relying-party hash, user
    // presence, ES256 signature against the registered key, and a counter that
    // moves on (which it then records). Sign-in and step-up both ask it.
    AssertionCheck checkAssertion(const boost::json::value *credential, const QByteArray &challenge);

private:
    Reply options(const Call &call);
    Reply login(const Call &call);
    Reply totp(const Call &call);
    Reply signedIn(const User &user);
    // Counts an attempt in a sliding minute; false once there were too many.
    bool admit(QList<QDateTime> &window, int perMinute);

    struct Credential {
        QString id;
        QString userId;
        QByteArray publicKeyDer; // empty: lists only, signs nothing
        quint32 signCount = 0;
        QString name;
        QDateTime createdAt;
        std::optional<QDateTime> lastUsedAt;
        bool backedUp = false;
    };
    struct Challenge {
        QByteArray bytes;
        QDateTime issuedAt;
    };
    struct TotpSession {
        QString userId;
        QDateTime startedAt;
        int attempts = 0;
    };
    Accounts &m_accounts;
    QList<Credential> m_credentials;
    QHash<QString, Challenge> m_challenges; // challenge id -> challenge, one use
    QHash<QString, TotpSession> m_totpSessions;
    QList<QDateTime> m_optionRequests;
    QList<QDateTime> m_failedAssertions;
};

} // namespace sim

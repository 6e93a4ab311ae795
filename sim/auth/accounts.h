#pragma once

#include "lib/srp/srp.h"
#include "sim/auth/token_issuer.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace sim {

// The user pool's and the backend's identifiers of the stand-in.
inline constexpr const char *kPoolId = "eu-central-1_VorantisSim";
inline constexpr const char *kAppClientId = "vorantissimlocalclient0001";

using RoleList = QList<QPair<QString, QString>>; // site slug or partner key -> role claim text

struct User {
    QString userId; // the pool's internal user name ("sub")
    QString email;
    QString name;
    srp::Credential credential;
    RoleList roles;
    bool superAdmin = false;
    RoleList partnerRoles;
    bool demo = false;
    bool mustChangePassword = false;
    // Its monitoring and alerting logins were merged into this one: the pool
    // says so in the attribute "custom:merged_logins" when it asks for a new password.
    bool mergedLogins = false;
    bool resetRequired = false;
    bool passkeyLoginEnabled = true;
    QString totpSecret; // base32; a passkey sign-in then also asks for the authenticator code
    // Turned off (its deletion was asked for): every sign-in and token is refused.
    bool disabled = false;
    // What the team and people lists tell of the person.
    std::optional<QDateTime> lastSeen;
    std::optional<QDateTime> lastSignIn;
    std::optional<QDateTime> invitedAt;
    bool notInvited = false; // an account made without sending its invitation
    QString phoneE164;       // the number texted codes go to; empty: none
    bool phoneVerified = false;
};

// A message the stand-in "sent" by e-mail (reset codes, invitations), kept so
// that people and tests can read it at /sim/mailbox.
struct MailMessage {
    QString to;
    QString subject;
    QString body;
    QString code;
    QDateTime sentAt;
    QString link = {}; // the link the message asks to open; empty when it has none
};

// The web application the backend's reset and invitation links point at: the
// client opens them as app links.
inline constexpr const char *kWebAppUrl = "https://app.vorantis.io";

// <web app>/login with the query, each value percent-encoded.
QString signInLink(const QList<QPair<QString, QString>> &query);

// The stand-in's accounts: users, issued tokens, reset codes, invitations and
// the mailbox. Shared by the user pool, the identity provider and /auth.
class Accounts {
public:
    using Clock = std::function<QDateTime()>;
    explicit Accounts(Clock clock);
    ~Accounts();

    QDateTime now() const { return m_clock(); }
    QString poolName() const { return srp::poolNameFromPoolId(QString::fromLatin1(kPoolId)); }
    // Set once the server listens: tokens carry it as their issuer.
    void setIssuer(const QString &issuer) { m_issuer = issuer; }
    QString issuer() const { return m_issuer; }

    User &addUser(User user, const QString &password);
    // Every user, in the order they were added.
    QList<User> &users() { return m_users; }
    const QList<User> &users() const { return m_users; }
    // Whether an invitation to the address waits for its acceptance.
    bool hasPendingInvite(const QString &email) const;
    User *findByEmail(const QString &email);
    User *findById(const QString &userId);
    // The user a pool USERNAME names: an e-mail or the internal user name.
    User *findByLogin(const QString &login);
    bool checkPassword(const User &user, const QString &password) const;
    void setPassword(User &user, const QString &password);

    // The policy of the pool, the one the sign-in screen states: at least 12
    // characters (UTF-16 code units) with an ASCII capital, an ASCII small
    // letter, a digit and a symbol (any other character).
    static constexpr int kMinPasswordLength = 12;
    static bool passwordMeetsPolicy(const QString &password);
    // The pool's words for a password that does not meet it.
    static QString passwordPolicyMessage();

    struct Tokens {
        QByteArray idToken;
        QByteArray accessToken;
        QByteArray refreshToken; // empty when only the refresh exchange asked
        int expiresIn = 3600;
    };
    // nonce: the OpenID sign-in's nonce, echoed in the ID token when given.
    Tokens issueTokens(const User &user, bool withRefresh = true, const QString &nonce = {});
    // The user a refresh token was issued to; none once the user is turned off.
    User *userForRefreshToken(const QByteArray &token);
    // The user an ID token names when it is valid now and the user is not turned off.
    User *userForIdToken(const QByteArray &token);
    boost::json::object jwks() const { return m_tokens.jwks(); }
    // A key of its own, as after a restart of the stand-in (see TokenIssuer).
    void useNewSigningKey() { m_tokens.useNewKey(); }

    // Turns the user off, as the pool does when the account's deletion is asked
    // for: the refresh tokens are revoked and every sign-in is refused.
    void disable(User &user);

    // Reset codes: one live code per user.
    QString startPasswordReset(const User &user);
    enum class ResetOutcome { ok, codeMismatch, codeExpired, passwordPolicy };
    ResetOutcome confirmPasswordReset(User &user, const QString &code, const QString &newPassword);

    // Invitations: a token sent to an address that has no password yet.
    QString invite(User user);
    enum class InviteOutcome { ok, invalid, passwordPolicy };
    InviteOutcome acceptInvite(const QString &email, const QString &token, const QString &newPassword);

    void send(MailMessage message);
    QList<MailMessage> mailbox(const QString &to) const;

    // The shared demo account's credential.
    std::optional<QPair<QString, QString>> demoCredential() const { return m_demoCredential; }
    void setDemoCredential(const QString &email, const QString &password)
    {
        m_demoCredential = {{email, password}};
    }

private:
    Clock m_clock;
    QString m_issuer;
    TokenIssuer m_tokens;
    QList<User> m_users;
    QHash<QByteArray, QString> m_refreshTokens; // token -> user id
    struct Reset {
        QString code;
        QDateTime issuedAt;
        int attempts = 0;
    };
    QHash<QString, Reset> m_resets; // user id -> live code
    struct Invite {
        User user;
        QString token;
        QDateTime issuedAt;
    };
    QList<Invite> m_invites;
    QList<MailMessage> m_mail;
    std::optional<QPair<QString, QString>> m_demoCredential;
};

// A random opaque text for codes, sessions and tokens (base64url).
QString randomToken(int bytes = 32);

} // namespace sim

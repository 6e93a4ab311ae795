/*
 * Keeps users, refresh tokens, reset codes, invitations and mail in memory and runs the credential
 * steps on them. A password becomes an SRP credential in addUser or setPassword, and checkPassword
 * rebuilds the verifier from the stored salt to compare. A sign-in ends in issueTokens, whose
 * refresh token userForRefreshToken later maps back to its user. Reset and invite mail a link
 * whose code or token comes back through confirmPasswordReset or acceptInvite. Ages are measured
 * with the injected clock. The find methods return pointers into the user list, so adding a user
 * can invalidate them.
 */
#include "sim/auth/accounts.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace sim {

namespace {

constexpr int kTokenLifetimeSeconds = 3600;
// The reset mail says the link works for an hour, so its text has to change together with this
// value.
constexpr int kResetCodeLifetimeSeconds = 3600;
// The invitation mail says seven days, so its text has to change together with this value.
constexpr int kInviteLifetimeSeconds = 7 * 24 * 3600;
constexpr int kMaxResetAttempts = 5;

// A site slug listed twice keeps its last role, since the later assignment overwrites the first.
// One pair north-works and operator gives {"north-works":"operator"}.
QString roleMapJsonText(const RoleList &roles)
{
    boost::json::object o;
    for (const auto &r : roles)
        o[r.first.toStdString()] = r.second.toStdString();
    return QString::fromStdString(boost::json::serialize(o));
}

} // namespace

QString signInLink(const QList<QPair<QString, QString>> &query)
{
    QString link = QString::fromLatin1(kWebAppUrl) + QStringLiteral("/login");
    // The first pair is joined with ? and later ones with &, as in /login?reset=1&code=004217.
    // Only the values are encoded, so keys must already be fit for a URL.
    QChar sep = QLatin1Char('?');
    for (const auto &[key, value] : query) {
        link += sep + key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
        sep = QLatin1Char('&');
    }
    return link;
}

// The count is of random bytes before encoding; base64url makes four characters of three bytes, so
// 24 bytes become 32 characters and 48 become 64.
QString randomToken(int bytes)
{
    return QString::fromLatin1(base64Url(srp::randomBytes(bytes)));
}

Accounts::Accounts(Clock clock) : m_clock(std::move(clock)) {}

User &Accounts::addUser(User user, const QString &password)
{
    // findByEmail compares a lower-cased key with ==, so an address stored with capitals would
    // never be found.
    user.email = user.email.toLower();
    // checkPassword passes the same pool name and userId again, so userId must be set before this
    // call and stay unchanged afterwards.
    user.credential = srp::makeCredential(poolName(), user.userId, password);
    m_users.append(std::move(user));
    return m_users.last();
}

bool Accounts::hasPendingInvite(const QString &email) const
{
    for (const Invite &i : m_invites)
        if (i.user.email.compare(email, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

User *Accounts::findByEmail(const QString &email)
{
    const QString key = email.trimmed().toLower();
    for (User &u : m_users)
        if (u.email == key)
            return &u;
    return nullptr;
}

User *Accounts::findById(const QString &userId)
{
    for (User &u : m_users)
        if (u.userId == userId)
            return &u;
    return nullptr;
}

User *Accounts::findByLogin(const QString &login)
{
    // The e-mail is tried first, without regard to case or outer blanks; the user id must then
    // match exactly.
    if (User *u = findByEmail(login))
        return u;
    return findById(login);
}

bool Accounts::checkPassword(const User &user, const QString &password) const
{
    // The salt is stored as hex; recompute the verifier with it.
    const QString saltHex = user.credential.saltHex;
    // Two hex digits make one byte, so an odd-length salt gets back its leading zero: "abc" is
    // read as "0abc", the bytes 0a and bc.
    const QByteArray salt =
        QByteArray::fromHex((saltHex.size() % 2 ? QStringLiteral("0") + saltHex : saltHex).toLatin1());
    // The stored salt has to be passed in: the same password with another salt gives another
    // verifier, and the comparison below would fail.
    const auto probe = srp::makeCredential(poolName(), user.userId, password, salt);
    return srp::signaturesEqual(probe.verifierHex.toLatin1(), user.credential.verifierHex.toLatin1());
}

void Accounts::setPassword(User &user, const QString &password)
{
    // Replaces the credential alone. Checking the policy and clearing resetRequired and
    // mustChangePassword is left to the caller, as in confirmPasswordReset.
    user.credential = srp::makeCredential(poolName(), user.userId, password);
}

bool Accounts::passwordMeetsPolicy(const QString &password)
{
    bool upper = false, lower = false, digit = false, symbol = false;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            upper = true;
        else if (u >= u'a' && u <= u'z')
            lower = true;
        else if (u >= u'0' && u <= u'9')
            digit = true;
        else
            symbol = true; // blanks, punctuation and anything beyond ASCII
    }
    // "Abcdefghi-1" has all four kinds but only 11 code units, so it fails; "Abcdefghij-1" has 12
    // and passes.
    return password.size() >= kMinPasswordLength && upper && lower && digit && symbol;
}

QString Accounts::passwordPolicyMessage()
{
    return QStringLiteral("Password does not conform to policy: Password must have at least %1 characters with "
                          "upper-case and lower-case letters, a number and a symbol")
        .arg(kMinPasswordLength);
}

Accounts::Tokens Accounts::issueTokens(const User &user, bool withRefresh, const QString &nonce)
{
    // One clock reading serves both tokens, so their iat and exp agree.
    const qint64 now = m_clock().toSecsSinceEpoch();
    const qint64 exp = now + kTokenLifetimeSeconds;
    const std::string sub = user.userId.toStdString();
    boost::json::object id{
        {"sub", sub},
        {"email", user.email.toStdString()},
        {"email_verified", true},
        {"name", user.name.toStdString()},
        {"iss", m_issuer.toStdString()},
        {"cognito:username", sub},
        {"aud", kAppClientId},
        {"token_use", "id"},
        {"auth_time", now},
        {"iat", now},
        {"exp", exp},
        // Custom claims travel as text, as a pre-token trigger writes them.
        {"vo_roles", roleMapJsonText(user.roles).toStdString()},
        {"vo_super_admin", user.superAdmin},
        {"vo_partner_roles", roleMapJsonText(user.partnerRoles).toStdString()},
    };
    if (!nonce.isEmpty())
        id["nonce"] = nonce.toStdString();
    boost::json::object access{
        {"sub", sub},
        {"iss", m_issuer.toStdString()},
        {"client_id", kAppClientId},
        {"token_use", "access"},
        {"scope", "openid email profile"},
        {"auth_time", now},
        {"iat", now},
        {"exp", exp},
        {"username", sub},
    };
    Tokens t;
    t.idToken = m_tokens.sign(id);
    t.accessToken = m_tokens.sign(access);
    t.expiresIn = kTokenLifetimeSeconds;
    if (withRefresh) {
        t.refreshToken = randomToken(48).toLatin1();
        // The entry holds no time and a lookup leaves it in place, so the token can be exchanged
        // repeatedly until disable erases it.
        m_refreshTokens.insert(t.refreshToken, user.userId);
    }
    // A sign-in (tokens with a refresh token) is what the pool records as the
    // last sign-in; it is also the person's latest activity.
    if (User *signedIn = findById(user.userId); signedIn && withRefresh) {
        // The parameter is const, so the times are written to the stored user found by its id. A
        // refresh exchange leaves both as they are.
        signedIn->lastSignIn = m_clock().toUTC();
        signedIn->lastSeen = signedIn->lastSignIn;
    }
    return t;
}

User *Accounts::userForRefreshToken(const QByteArray &token)
{
    const auto it = m_refreshTokens.constFind(token);
    User *user = it == m_refreshTokens.constEnd() ? nullptr : findById(*it);
    return user && !user->disabled ? user : nullptr;
}

User *Accounts::userForIdToken(const QByteArray &token)
{
    const auto claims = m_tokens.verify(token, "id", m_clock());
    if (!claims)
        return nullptr;
    const auto *sub = claims->if_contains("sub");
    // as_string below is valid only on a string value, so a missing or differently typed claim
    // ends here.
    if (!sub || !sub->is_string())
        return nullptr;
    User *user = findById(QString::fromStdString(std::string(sub->as_string())));
    // ID tokens are not stored, so disable cannot remove them; this check is what cuts them off
    // before they expire.
    return user && !user->disabled ? user : nullptr;
}

void Accounts::disable(User &user)
{
    user.disabled = true;
    // A user may hold several refresh tokens, so the whole table is walked. erase already returns
    // the next position, and advancing an erased iterator would be invalid.
    for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();)
        it = *it == user.userId ? m_refreshTokens.erase(it) : std::next(it);
}

QString Accounts::startPasswordReset(const User &user)
{
    // The number lies between 0 and 999999 and is padded to six digits, so 4217 becomes "004217".
    const QString code =
        QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    // Inserting under the user id replaces an earlier code and starts the attempt count at zero
    // again.
    m_resets.insert(user.userId, {code, m_clock(), 0});
    const QString link = signInLink({{QStringLiteral("reset"), QStringLiteral("1")},
                                     {QStringLiteral("email"), user.email},
                                     {QStringLiteral("code"), code}});
    send({user.email, QStringLiteral("Reset your Vorantis password"),
          QStringLiteral("Open this link to choose a new password for %1:\n%2\nThe link works for an hour. "
                         "If you did not ask for it, ignore this message: your password stays as it is.")
              .arg(user.email, link),
          code, m_clock(), link});
    return code;
}

Accounts::ResetOutcome Accounts::confirmPasswordReset(User &user, const QString &code,
                                                      const QString &newPassword)
{
    auto it = m_resets.find(user.userId);
    if (it == m_resets.end())
        return ResetOutcome::codeMismatch;
    if (it->issuedAt.secsTo(m_clock()) > kResetCodeLifetimeSeconds) {
        m_resets.erase(it);
        return ResetOutcome::codeExpired;
    }
    // The fifth wrong code erases the entry; after that even the right one gives codeMismatch
    // until a new reset is started.
    if (!srp::signaturesEqual(it->code.toLatin1(), code.trimmed().toLatin1())) {
        // Guessing six digits must not be free.
        if (++it->attempts >= kMaxResetAttempts)
            m_resets.erase(it);
        return ResetOutcome::codeMismatch;
    }
    // A refused password leaves the code live and adds no attempt, so the person can try another
    // with the same link.
    if (!passwordMeetsPolicy(newPassword))
        return ResetOutcome::passwordPolicy;
    m_resets.erase(it);
    setPassword(user, newPassword);
    user.resetRequired = false;
    user.mustChangePassword = false;
    return ResetOutcome::ok;
}

QString Accounts::invite(User user)
{
    // acceptInvite and mailbox compare with a lower-cased address, so the stored one must be lower
    // case too.
    user.email = user.email.toLower();
    const QString token = randomToken(24);
    const QString link = signInLink({{QStringLiteral("invite"), QStringLiteral("1")},
                                     {QStringLiteral("email"), user.email},
                                     {QStringLiteral("token"), token}});
    send({user.email, QStringLiteral("You are invited to Vorantis"),
          QStringLiteral("Open this link to choose your password and sign in as %1:\n%2\n"
                         "The invitation works for seven days.")
              .arg(user.email, link),
          token, m_clock(), link});
    // The user is moved away here, so the mail has to be built from user.email beforehand. Until
    // acceptance the person is in m_invites only and no lookup finds them.
    m_invites.append({std::move(user), token, m_clock()});
    return token;
}

Accounts::InviteOutcome Accounts::acceptInvite(const QString &email, const QString &token,
                                               const QString &newPassword)
{
    const QString key = email.trimmed().toLower();
    for (qsizetype i = 0; i < m_invites.size(); ++i) {
        Invite &inv = m_invites[i];
        // An address can have several invitations, so a token that does not match moves on to the
        // next entry.
        if (inv.user.email != key || !srp::signaturesEqual(inv.token.toLatin1(), token.toLatin1()))
            continue;
        // An address that already has an account is refused, which keeps a second invitation from
        // adding the same person twice.
        if (inv.issuedAt.secsTo(m_clock()) > kInviteLifetimeSeconds || findByEmail(key))
            return InviteOutcome::invalid;
        if (!passwordMeetsPolicy(newPassword))
            return InviteOutcome::passwordPolicy;
        // inv refers into m_invites, so it must be used before removeAt drops the entry.
        addUser(inv.user, newPassword);
        m_invites.removeAt(i);
        return InviteOutcome::ok;
    }
    return InviteOutcome::invalid;
}

void Accounts::send(MailMessage message)
{
    m_mail.append(std::move(message));
}

QList<MailMessage> Accounts::mailbox(const QString &to) const
{
    QList<MailMessage> out;
    // Only the key is folded here, so senders must put a lower-case address in the message, as
    // startPasswordReset and invite do.
    const QString key = to.trimmed().toLower();
    for (const auto &m : m_mail)
        if (m.to == key)
            out.append(m);
    return out;
}

Accounts::~Accounts() = default;

} // namespace sim

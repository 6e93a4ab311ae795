/*
 * Answers Cognito-style JSON requests on one POST route: handle() checks the target header, body
 * and client id, drops aged sessions and passes the body on to the handler of the named operation.
 * Password sign-in takes two calls: initiateAuth() stores an SRP exchange under its secret block,
 * and respondToAuthChallenge() takes it out again and checks the signature. A user who must change
 * the password gets a second session and one more round before authenticated() hands out tokens.
 * Open exchanges live in m_srp and m_newPassword; users, reset codes and the clock come from
 * m_accounts. A login nobody has goes through the same steps on values from decoyFor().
 */
#include "sim/auth/user_pool.h"

#include "sim/server/json_io.h"

#include <QMessageAuthenticationCode>

namespace sim {

namespace {

// Bounds both kinds of session, the SRP exchange and the pending new-password challenge, each
// counted from its own start.
constexpr int kSessionLifetimeSeconds = 180;
// Applies in both directions, so a client clock may run ahead or behind by this much.
constexpr int kTimestampSkewSeconds = 300;

Reply poolReply(const boost::json::object &body)
{
    Reply r = jsonReply(200, body);
    r.contentType = "application/x-amz-json-1.1";
    return r;
}

// The type goes out twice: as "__type" in the body and, followed by a colon, in the
// x-amzn-ErrorType header.
Reply poolError(const char *type, const QString &message, int status = 400)
{
    Reply r = jsonReply(status, boost::json::object{{"__type", type}, {"message", toJson(message)}});
    r.contentType = "application/x-amz-json-1.1";
    r.headers.append(qMakePair(QByteArray("x-amzn-ErrorType"), QByteArray(QByteArray(type) + ":")));
    return r;
}

// One wording for a wrong signature, an unknown user and a mismatched name, so the reply does not
// tell which of them failed.
Reply notAuthorized()
{
    return poolError("NotAuthorizedException", QStringLiteral("Incorrect username or password."));
}

// "j***@e***": what the pool tells of the address a code went to.
QString maskedAddress(const QString &email)
{
    return email.left(1) + QStringLiteral("***@") + email.section(QLatin1Char('@'), 1).left(1) +
           QStringLiteral("***");
}

// Null both for an absent key and for a value of another type. The pointer reaches into `o`, so it
// is good only while that object lives unchanged.
const boost::json::object *objectAt(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_object() ? &v->as_object() : nullptr;
}

QDateTime parseTimestamp(const QString &text)
{
    // "EEE MMM d HH:mm:ss UTC yyyy", English names whatever the locale.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Weekday, month, day, time, zone and year make six parts. The weekday is not looked at here;
    // the comparison at the end covers it.
    if (parts.size() != 6 || parts[4] != QLatin1String("UTC"))
        return {};
    static const QStringList months{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                    QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                    QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                    QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    // indexOf() gives -1 for an unknown name, so month 0 marks a failure; "Mar" has index 2 and
    // becomes 3.
    const int month = int(months.indexOf(parts[1])) + 1;
    const QDate date(parts[5].toInt(), month, parts[2].toInt());
    const QTime time = QTime::fromString(parts[3], QStringLiteral("HH:mm:ss"));
    if (month == 0 || !date.isValid() || !time.isValid())
        return {};
    const QDateTime when(date, time, Qt::UTC);
    // Writing the parsed instant out again and comparing catches what the parsing lets through,
    // such as a weekday that does not fit the date or doubled spaces. An invalid QDateTime is the
    // failure value for the caller.
    return srp::timestamp(when) == text ? when : QDateTime();
}

} // namespace

// The trailing slash is optional in the pattern. The route holds `this`, so the pool has to live
// as long as the server may call it.
void UserPool::install(HttpServer &server)
{
    server.route("POST", QStringLiteral("/cognito/?"), [this](const Call &c) { return handle(c); });
}

// The checks run from the outside in: target prefix, JSON body, client id, operation. The first
// that fails decides the error, so the handlers can rely on an object body and a known client.
Reply UserPool::handle(const Call &call)
{
    const QByteArray target = call.header("x-amz-target");
    const QByteArray prefix = "AWSCognitoIdentityProviderService.";
    if (!target.startsWith(prefix))
        return poolError("UnknownOperationException", QStringLiteral("Missing or unknown X-Amz-Target"));
    const auto body = jsonObjectBody(call);
    if (!body)
        return poolError("SerializationException", QStringLiteral("The request body is not a JSON object"));
    if (stringAt(*body, "ClientId") != QLatin1String(kAppClientId))
        return poolError(
            "ResourceNotFoundException",
            QStringLiteral("User pool client %1 does not exist.").arg(stringAt(*body, "ClientId")));
    // Done before the dispatch, so the handlers find only sessions within their lifetime and an
    // aged one looks the same as one that never existed.
    dropStaleSessions();
    const QByteArray op = target.mid(prefix.size());
    if (op == "InitiateAuth")
        return initiateAuth(*body);
    if (op == "RespondToAuthChallenge")
        return respondToAuthChallenge(*body);
    if (op == "ForgotPassword")
        return forgotPassword(*body);
    if (op == "ConfirmForgotPassword")
        return confirmForgotPassword(*body);
    return poolError("UnknownOperationException",
                     QStringLiteral("Unsupported operation %1").arg(QString::fromLatin1(op)));
}

// Everything is computed from the login and m_decoyKey and nothing is stored, so repeated attempts
// agree for as long as this pool object lives. A new pool draws a new key and gives other decoys.
UserPool::Decoy UserPool::decoyFor(const QString &login) const
{
    // Spelling variants share one decoy: " Anna " and "anna" derive the same values.
    const QString key = login.trimmed().toLower();
    auto derive = [&](const char *purpose) {
        // The purpose label makes the id, password, salt and address independent of each other
        // though they share one key. The zero byte marks where the label ends and the login
        // begins.
        return QMessageAuthenticationCode::hash(QByteArray(purpose) + '\0' + key.toUtf8(), m_decoyKey,
                                                QCryptographicHash::Sha256);
    };
    // SHA-256 gives 64 hex digits; the first 32 are cut into groups of 8, 4, 4, 4 and 12 to look
    // like a UUID.
    const QByteArray id = derive("id").toHex().left(32);
    Decoy d;
    d.userId = QString::fromLatin1(id.mid(0, 8) + '-' + id.mid(8, 4) + '-' + id.mid(12, 4) + '-' +
                                   id.mid(16, 4) + '-' + id.mid(20, 12));
    // The password is the hex of a keyed hash and is not sent anywhere; only the salt and the
    // values computed from the verifier reach the client.
    d.credential =
        srp::makeCredential(m_accounts.poolName(), d.userId, QString::fromLatin1(derive("password").toHex()),
                            derive("salt").left(16));
    // Someone who typed an address expects to see that address masked, so it is used as it is. Any
    // other login gets made-up letters.
    if (key.contains(QLatin1Char('@'))) {
        d.maskedEmail = maskedAddress(key);
    } else {
        const QByteArray letters = derive("address");
        // Each byte picks a letter by its remainder: 27 % 26 is 1, hence "b". Bytes 27 and 54 make
        // "b@c", masked as "b***@c***".
        d.maskedEmail = maskedAddress(QString(QChar('a' + uchar(letters[0]) % 26)) + QStringLiteral("@") +
                                      QChar('a' + uchar(letters[1]) % 26));
    }
    return d;
}

// A session exactly 180 seconds old is kept, one of 181 seconds goes. erase() returns the next
// iterator, so the loops advance only when they keep an entry.
void UserPool::dropStaleSessions()
{
    const QDateTime now = m_accounts.now();
    for (auto it = m_srp.begin(); it != m_srp.end();)
        it = it->startedAt.secsTo(now) > kSessionLifetimeSeconds ? m_srp.erase(it) : std::next(it);
    for (auto it = m_newPassword.begin(); it != m_newPassword.end();)
        it = it->startedAt.secsTo(now) > kSessionLifetimeSeconds ? m_newPassword.erase(it) : std::next(it);
}

// Handles two flows. A refresh token is exchanged for tokens at once; an SRP sign-in only opens an
// exchange here and gets its tokens through respondToAuthChallenge().
Reply UserPool::initiateAuth(const boost::json::object &req)
{
    const QString flow = stringAt(req, "AuthFlow");
    const auto *params = objectAt(req, "AuthParameters");
    if (!params)
        return poolError("InvalidParameterException", QStringLiteral("Missing AuthParameters"));

    if (flow == QLatin1String("REFRESH_TOKEN_AUTH") || flow == QLatin1String("REFRESH_TOKEN")) {
        User *user = m_accounts.userForRefreshToken(stringAt(*params, "REFRESH_TOKEN").toLatin1());
        if (!user)
            return poolError("NotAuthorizedException", QStringLiteral("Invalid Refresh Token"));
        // The reply carries no new refresh token; the client goes on using the one it sent.
        return authenticated(*user, false);
    }
    if (flow != QLatin1String("USER_SRP_AUTH"))
        return poolError("InvalidParameterException", QStringLiteral("Unsupported AuthFlow %1").arg(flow));

    const QString login = stringAt(*params, "USERNAME");
    const QString largeA = stringAt(*params, "SRP_A");
    if (login.isEmpty() || largeA.isEmpty())
        return poolError("InvalidParameterException", QStringLiteral("Missing USERNAME or SRP_A"));
    // An unknown login gets a challenge like anyone's, from a decoy that is the
    // same on every attempt; its answer then fails like a wrong password. So the
    // pool never tells who exists.
    const User *user = m_accounts.findByLogin(login);
    // Kept in a local of its own because `credential` below may refer into it until the challenge
    // is built.
    const Decoy decoy = user ? Decoy{} : decoyFor(login);
    const QString userId = user ? user->userId : decoy.userId;
    const srp::Credential &credential = user ? user->credential : decoy.credential;
    auto server = std::make_shared<srp::Server>(m_accounts.poolName(), credential.verifierHex);
    // The key itself is not needed yet. The call serves to refuse an unusable SRP_A before any
    // session is stored; the key is computed again when the answer comes.
    if (!server->passwordAuthenticationKey(largeA))
        return poolError("InvalidParameterException", QStringLiteral("Invalid SRP_A"));
    // 96 random bytes become 128 base64 characters. The block is both the key of the stored
    // exchange and a part of what the client signs.
    const QString secretBlock = QString::fromLatin1(srp::randomBytes(96).toBase64());
    // The server object is kept because the answer must be checked against the same SRP_B that
    // goes out in this challenge.
    m_srp.insert(secretBlock, {userId, largeA, server, m_accounts.now()});
    boost::json::object challenge{
        {"SALT", toJson(credential.saltHex)},   {"SECRET_BLOCK", toJson(secretBlock)},
        {"SRP_B", toJson(server->largeBHex())}, {"USERNAME", toJson(userId)},
        {"USER_ID_FOR_SRP", toJson(userId)},
    };
    return poolReply({{"ChallengeName", "PASSWORD_VERIFIER"}, {"ChallengeParameters", challenge}});
}

// Takes the answer to either challenge. PASSWORD_VERIFIER ends in tokens, an error or the second
// challenge; NEW_PASSWORD_REQUIRED sets the password and then ends in tokens.
Reply UserPool::respondToAuthChallenge(const boost::json::object &req)
{
    const QString name = stringAt(req, "ChallengeName");
    const auto *responses = objectAt(req, "ChallengeResponses");
    if (!responses)
        return poolError("InvalidParameterException", QStringLiteral("Missing ChallengeResponses"));

    if (name == QLatin1String("PASSWORD_VERIFIER")) {
        const QString secretBlock = stringAt(*responses, "PASSWORD_CLAIM_SECRET_BLOCK");
        const auto it = m_srp.constFind(secretBlock);
        if (it == m_srp.constEnd())
            return poolError("NotAuthorizedException", QStringLiteral("Invalid session for the user."));
        // Copied first, since erasing the entry ends the life of what the iterator points to. A
        // wrong answer uses up the exchange too, so the client must start again with InitiateAuth.
        const SrpSession session = *it;
        m_srp.erase(it); // one answer per exchange
        // Checked in the same order for a decoy as for a user, so the answers match.
        const QString timestamp = stringAt(*responses, "TIMESTAMP");
        const QDateTime when = parseTimestamp(timestamp);
        // A difference of 300 seconds still passes, 301 does not. The client signs this timestamp
        // as well, so it cannot be changed afterwards without breaking the signature.
        if (!when.isValid() || qAbs(when.secsTo(m_accounts.now())) > kTimestampSkewSeconds)
            return poolError("NotAuthorizedException", QStringLiteral("Invalid timestamp"));
        const auto key = session.server->passwordAuthenticationKey(session.largeAHex);
        const QByteArray expected = key ? srp::signature(*key, m_accounts.poolName(), session.userId,
                                                         secretBlock.toLatin1(), timestamp)
                                        : QByteArray();
        // When no key could be computed, `expected` is empty. The emptiness test keeps an empty
        // claimed signature from matching it.
        const bool verified =
            !expected.isEmpty() &&
            srp::signaturesEqual(expected, stringAt(*responses, "PASSWORD_CLAIM_SIGNATURE").toLatin1());
        // A decoy's id belongs to no account, so an unknown login ends here with no user. The
        // USERNAME in the answer must also lead to the user the exchange was opened for.
        User *user = m_accounts.findById(session.userId);
        const User *named = m_accounts.findByLogin(stringAt(*responses, "USERNAME"));
        if (!verified || !user || !named || named->userId != user->userId)
            return notAuthorized();
        // Tested after the signature, so the disabled state is told only to someone who proved the
        // password.
        if (user->disabled)
            return poolError("NotAuthorizedException", QStringLiteral("User is disabled."));
        // Only someone who knows the password learns that it must be reset.
        if (user->resetRequired)
            return poolError("PasswordResetRequiredException",
                             QStringLiteral("Password reset required for the user"));
        // The password was right but no tokens are issued yet. The new session id stands for that
        // proof in the next call.
        if (user->mustChangePassword) {
            const QString sessionId = randomToken(48);
            m_newPassword.insert(sessionId, {user->userId, m_accounts.now()});
            boost::json::object attributes{{"email", user->email.toStdString()}, {"email_verified", "true"}};
            if (user->mergedLogins)
                attributes["custom:merged_logins"] = "true";
            // The protocol wants the attributes as a string holding JSON, not as a nested object;
            // "[]" below is a string for the same reason.
            const std::string attrs = boost::json::serialize(attributes);
            return poolReply(
                {{"ChallengeName", "NEW_PASSWORD_REQUIRED"},
                 {"Session", toJson(sessionId)},
                 {"ChallengeParameters", boost::json::object{{"USER_ID_FOR_SRP", toJson(user->userId)},
                                                             {"requiredAttributes", "[]"},
                                                             {"userAttributes", attrs}}}});
        }
        return authenticated(*user, true);
    }

    if (name == QLatin1String("NEW_PASSWORD_REQUIRED")) {
        const auto it = m_newPassword.constFind(stringAt(req, "Session"));
        if (it == m_newPassword.constEnd())
            return poolError("NotAuthorizedException",
                             QStringLiteral("Invalid session for the user, session is expired."));
        User *user = m_accounts.findById(it->userId);
        if (!user)
            return notAuthorized();
        const QString password = stringAt(*responses, "NEW_PASSWORD");
        // A rejected password leaves the session in place, so the user can try another one under
        // the same session id until it ages out.
        if (!Accounts::passwordMeetsPolicy(password))
            return poolError("InvalidPasswordException", Accounts::passwordPolicyMessage());
        // Removed before the password is set, so one session changes the password once. The
        // iterator is not used after this.
        m_newPassword.erase(it);
        m_accounts.setPassword(*user, password);
        user->mustChangePassword = false;
        return authenticated(*user, true);
    }
    return poolError("InvalidParameterException", QStringLiteral("Unsupported ChallengeName %1").arg(name));
}

// Shared end of the refresh, password and new-password paths. RefreshToken is left out altogether,
// not sent empty, when `withRefresh` is false.
Reply UserPool::authenticated(const User &user, bool withRefresh)
{
    const auto t = m_accounts.issueTokens(user, withRefresh);
    boost::json::object result{{"AccessToken", t.accessToken.toStdString()},
                               {"ExpiresIn", t.expiresIn},
                               {"IdToken", t.idToken.toStdString()},
                               {"TokenType", "Bearer"}};
    if (withRefresh)
        result["RefreshToken"] = t.refreshToken.toStdString();
    return poolReply({{"AuthenticationResult", result}, {"ChallengeParameters", boost::json::object{}}});
}

Reply UserPool::forgotPassword(const boost::json::object &req)
{
    const QString login = stringAt(req, "Username");
    if (login.isEmpty())
        return poolError("InvalidParameterException", QStringLiteral("Missing Username"));
    // An unknown login is answered like a known one, with a decoy address.
    QString destination;
    if (User *user = m_accounts.findByLogin(login)) {
        m_accounts.startPasswordReset(*user);
        destination = maskedAddress(user->email);
    } else {
        destination = decoyFor(login).maskedEmail;
    }
    return poolReply({{"CodeDeliveryDetails", boost::json::object{{"AttributeName", "email"},
                                                                  {"DeliveryMedium", "EMAIL"},
                                                                  {"Destination", toJson(destination)}}}});
}

// Maps each reset outcome to a Cognito error type. An unknown login gets the same type and text as
// a wrong code.
Reply UserPool::confirmForgotPassword(const boost::json::object &req)
{
    User *user = m_accounts.findByLogin(stringAt(req, "Username"));
    // An unknown login has no live code, like a user who never asked for one.
    if (!user)
        return poolError("CodeMismatchException",
                         QStringLiteral("Invalid verification code provided, please try again."));
    switch (m_accounts.confirmPasswordReset(*user, stringAt(req, "ConfirmationCode"),
                                            stringAt(req, "Password"))) {
    case Accounts::ResetOutcome::ok:
        return poolReply({});
    case Accounts::ResetOutcome::codeMismatch:
        return poolError("CodeMismatchException",
                         QStringLiteral("Invalid verification code provided, please try again."));
    case Accounts::ResetOutcome::codeExpired:
        return poolError("ExpiredCodeException",
                         QStringLiteral("Invalid code provided, please request a code again."));
    case Accounts::ResetOutcome::passwordPolicy:
        return poolError("InvalidPasswordException", Accounts::passwordPolicyMessage());
    }
    // The four outcomes above all return. Without a default label the compiler can warn when an
    // outcome is added but not handled.
    return poolError("InternalErrorException", QStringLiteral("unreachable"), 500);
}

} // namespace sim

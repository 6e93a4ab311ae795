/*
 * Signs users in with WebAuthn passkeys, asks for an authenticator-app code where the account has
 * a secret, and keeps the passkeys in memory. A sign-in starts in options, which stores a random
 * challenge under an id. login takes that challenge out, has checkAssertion test the signed
 * response against the stored public key, and then either issues tokens through signedIn or opens
 * a code session that totp finishes. The handlers share the credentials, challenges, sessions and
 * rate windows as members, and expiry, codes and rate limits all follow the clock of Accounts.
 */
#include "sim/auth/passkeys.h"

#include "sim/server/json_io.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace sim {

namespace {

constexpr int kChallengeLifetimeSeconds = 300;
constexpr int kTotpSessionLifetimeSeconds = 300;
constexpr int kMaxTotpAttempts = 5;
// Both limits count over all callers of one PasskeySignIn together, in separate windows.
constexpr int kOptionsPerMinute = 30;
constexpr int kFailedAssertionsPerMinute = 10;

// Gives an empty array for malformed text as well as for empty text, so a caller that tests
// isEmpty() refuses both.
QByteArray fromBase64Url(const QString &text)
{
    auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// Collects five bits per character and releases a byte once eight are held. "ME" gives 12 and 4,
// so the buffer is 388 with 10 bits, and 388 >> 2 is 0x61. Case, spaces and '=' do not matter; one
// foreign character empties the whole result.
QByteArray base32Decode(const QString &text)
{
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (QChar c : text.toUpper()) {
        if (c == QLatin1Char('=') || c == QLatin1Char(' '))
            continue;
        const int v = alphabet.indexOf(char(c.toLatin1()));
        if (v < 0)
            return {};
        // Used bits are never cleared, they just shift out at the top. At most 12 bits are pending
        // here (7 left over plus 5 new), so 32 bits suffice.
        buffer = (buffer << 5) | quint32(v);
        bits += 5;
        if (bits >= 8) {
            out.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    // Fewer than eight leftover bits are padding and are dropped.
    return out;
}

// Takes the message unhashed, because the digest-verify call applies SHA-256 itself, and the
// signature in the DER form OpenSSL uses for ECDSA. An empty key does not parse, so a passkey that
// only lists can never verify.
bool verifyEs256(const QByteArray &publicKeyDer, const QByteArray &message, const QByteArray &signature)
{
    // d2i_PUBKEY advances the pointer it is given, hence a separate variable.
    const auto *p = reinterpret_cast<const unsigned char *>(publicKeyDer.constData());
    EVP_PKEY *key = d2i_PUBKEY(nullptr, &p, long(publicKeyDer.size()));
    if (!key)
        return false;
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    // OpenSSL can report errors with negative values, which would count as true, so only an exact
    // 1 is a success.
    const bool ok = EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                    EVP_DigestVerify(md, reinterpret_cast<const unsigned char *>(signature.constData()),
                                     size_t(signature.size()),
                                     reinterpret_cast<const unsigned char *>(message.constData()),
                                     size_t(message.size())) == 1;
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
    return ok;
}

// Puts the code at the top level, whereas the 403 and 409 replies of login nest it under "detail".
Reply codeReply(int status, const char *code, const char *detail)
{
    return jsonReply(status, boost::json::object{{"code", code}, {"detail", detail}});
}

} // namespace

QString totpCode(const QString &base32Secret, const QDateTime &at)
{
    const QByteArray key = base32Decode(base32Secret);
    if (key.isEmpty())
        return {};
    QByteArray counter(8, '\0');
    // The moving factor is the number of whole 30 s steps since the epoch as eight big-endian
    // bytes: second 59 gives 1, second 60 gives 2.
    qToBigEndian<quint64>(quint64(at.toSecsSinceEpoch() / 30), counter.data());
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, key, QCryptographicHash::Sha1);
    // The low four bits of the last byte pick an offset from 0 to 15, so the four bytes read from
    // there end at index 18 at most, inside the 20-byte SHA-1 MAC. The 0x7f mask drops the sign
    // bit.
    const int offset = mac.at(mac.size() - 1) & 0x0f;
    const quint32 binary = (quint32(uchar(mac[offset]) & 0x7f) << 24) |
                           (quint32(uchar(mac[offset + 1])) << 16) | (quint32(uchar(mac[offset + 2])) << 8) |
                           quint32(uchar(mac[offset + 3]));
    // Leading zeros belong to the code: 1234005678 leaves 5678, which becomes "005678".
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

// The handlers capture this, so the object must live as long as the server can call its routes.
void PasskeySignIn::install(HttpServer &server, bool simTools)
{
    server.route("POST", QStringLiteral("/auth/passkey/options"),
                 [this](const Call &c) { return options(c); });
    server.route("POST", QStringLiteral("/auth/passkey/login"), [this](const Call &c) { return login(c); });
    server.route("POST", QStringLiteral("/auth/passkey/totp"), [this](const Call &c) { return totp(c); });
    if (!simTools)
        return;
    server.route("POST", QStringLiteral("/sim/passkeys"), [this](const Call &call) {
        const auto body = jsonObjectBody(call);
        User *user = body ? m_accounts.findByEmail(stringAt(*body, "email")) : nullptr;
        const QByteArray key = body ? fromBase64Url(stringAt(*body, "public_key")) : QByteArray();
        const auto *p = reinterpret_cast<const unsigned char *>(key.constData());
        EVP_PKEY *parsed = key.isEmpty() ? nullptr : d2i_PUBKEY(nullptr, &p, long(key.size()));
        // checkAssertion only verifies ES256, so an RSA key or a 384-bit curve is turned away
        // before it is stored. The result is taken before the key is freed, and EVP_PKEY_free
        // accepts null.
        const bool p256 = parsed && EVP_PKEY_is_a(parsed, "EC") && EVP_PKEY_get_bits(parsed) == 256;
        EVP_PKEY_free(parsed);
        if (!user || !p256)
            return codeReply(400, "invalid_request", "A known e-mail and a P-256 public key are required");
        return jsonReply(201,
                         boost::json::object{{"credential_id", toJson(addCredential(user->userId, key))}});
    });
}

// Ids have to be unique across all users, because checkAssertion looks a passkey up by id alone; a
// caller that brings its own id can ask hasCredential first.
QString PasskeySignIn::addCredential(const QString &userId, const QByteArray &publicKeyDer,
                                     const QString &name, bool backedUp, const QString &credentialId,
                                     quint32 signCount)
{
    const QString id = credentialId.isEmpty() ? randomToken(16) : credentialId;
    // The values follow the field order of Credential. Appending is what keeps the listings oldest
    // first.
    m_credentials.append(
        {id, userId, publicKeyDer, signCount, name, m_accounts.now().toUTC(), std::nullopt, backedUp});
    return id;
}

bool PasskeySignIn::hasCredential(const QString &credentialId) const
{
    for (const Credential &c : m_credentials)
        if (c.id == credentialId)
            return true;
    return false;
}

QStringList PasskeySignIn::credentialIds(const QString &userId) const
{
    QStringList ids;
    for (const Credential &c : m_credentials)
        if (c.userId == userId && !c.publicKeyDer.isEmpty())
            ids.append(c.id);
    return ids;
}

QList<PasskeySignIn::Listing> PasskeySignIn::listings(const QString &userId) const
{
    QList<Listing> out;
    for (const Credential &c : m_credentials)
        if (c.userId == userId)
            out.append({c.id, c.name, c.createdAt, c.lastUsedAt, c.backedUp});
    return out;
}

// Stores an empty key, which credentialIds skips. An assertion with this id is refused, but not
// reported as an unknown credential.
QString PasskeySignIn::addListingOnly(const QString &userId, const QString &name, const QDateTime &createdAt,
                                      std::optional<QDateTime> lastUsedAt, bool backedUp)
{
    const QString id = randomToken(16);
    m_credentials.append({id, userId, {}, 0, name, createdAt, std::move(lastUsedAt), backedUp});
    return id;
}

// Owner and id must both match, so one user cannot rename another's passkey.
bool PasskeySignIn::rename(const QString &userId, const QString &id, const QString &name)
{
    for (Credential &c : m_credentials)
        if (c.userId == userId && c.id == id) {
            c.name = name;
            return true;
        }
    return false;
}

bool PasskeySignIn::remove(const QString &userId, const QString &id)
{
    for (qsizetype i = 0; i < m_credentials.size(); ++i)
        if (m_credentials[i].userId == userId && m_credentials[i].id == id) {
            // The indexes shift after a removal, so the loop must end here.
            m_credentials.removeAt(i);
            return true;
        }
    return false;
}

// Each refusal returns a null user; unknownCredential is set only when no stored id matches.
// Nothing is recorded until the signature and the counter have passed.
PasskeySignIn::AssertionCheck PasskeySignIn::checkAssertion(const boost::json::value *credential,
                                                            const QByteArray &challenge)
{
    if (!credential || !credential->is_object())
        return {};
    const auto &c = credential->as_object();
    const auto *response = c.if_contains("response");
    if (!response || !response->is_object())
        return {};
    const auto &r = response->as_object();
    // Points into m_credentials, so the list must not grow or shrink while this is in use.
    Credential *stored = nullptr;
    for (Credential &candidate : m_credentials)
        if (candidate.id == stringAt(c, "id"))
            stored = &candidate;
    if (!stored)
        return {nullptr, true};
    const QByteArray clientData = fromBase64Url(stringAt(r, "clientDataJSON"));
    const QByteArray authData = fromBase64Url(stringAt(r, "authenticatorData"));
    const QByteArray signature = fromBase64Url(stringAt(r, "signature"));
    // 37 bytes are the 32-byte relying-party hash, one flags byte and the 4-byte counter; the
    // fixed offsets read below rely on this check.
    if (clientData.isEmpty() || authData.size() < 37 || signature.isEmpty())
        return {};

    boost::system::error_code ec;
    const auto parsed =
        boost::json::parse(std::string_view(clientData.constData(), size_t(clientData.size())), ec);
    if (ec || !parsed.is_object())
        return {};
    const auto &cd = parsed.as_object();
    const QByteArray rpIdHash = QCryptographicHash::hash(kPasskeyRpId, QCryptographicHash::Sha256);
    const bool userPresent = (uchar(authData[32]) & 0x01) != 0;
    // The counter is big-endian in bytes 33 to 36: 00 00 01 02 is 258.
    const quint32 signCount = qFromBigEndian<quint32>(authData.constData() + 33);
    if (stringAt(cd, "type") != QLatin1String("webauthn.get") ||
        !srp::signaturesEqual(fromBase64Url(stringAt(cd, "challenge")), challenge) ||
        stringAt(cd, "origin") != QStringLiteral("https://") + QLatin1String(kPasskeyRpId) ||
        authData.left(32) != rpIdHash || !userPresent)
        return {};
    // The authenticator signs its data followed by the hash of the client data. The hash must
    // cover the bytes as received, since serializing the parsed object again could change spacing
    // or order.
    const QByteArray signedData = authData + QCryptographicHash::hash(clientData, QCryptographicHash::Sha256);
    if (!verifyEs256(stored->publicKeyDer, signedData, signature))
        return {};
    // A counter that does not move on is a cloned authenticator.
    if ((signCount != 0 || stored->signCount != 0) && signCount <= stored->signCount)
        return {};
    // With 4 stored, 5 gets here while 4 and 0 do not; zero on both sides means the authenticator
    // keeps no counter. Recording comes after the signature check so that an unsigned value cannot
    // move the counter.
    stored->signCount = signCount;
    stored->lastUsedAt = m_accounts.now().toUTC();

    User *user = m_accounts.findById(stored->userId);
    if (!user || user->disabled)
        return {};
    return {user, false};
}

// Drops entries of 60 seconds or older, then counts the rest. A refused attempt is not added, so
// retrying does not prolong the block.
bool PasskeySignIn::admit(QList<QDateTime> &window, int perMinute)
{
    const QDateTime now = m_accounts.now();
    window.removeIf([&](const QDateTime &t) { return t.secsTo(now) >= 60; });
    if (window.size() >= perMinute)
        return false;
    window.append(now);
    return true;
}

Reply PasskeySignIn::options(const Call &)
{
    if (!admit(m_optionRequests, kOptionsPerMinute))
        return codeReply(429, "too_many_attempts", "Too many passkey sign-ins; try again in a minute");
    const QDateTime now = m_accounts.now();
    // login removes only the challenges it is given; abandoned ones go here. erase returns the
    // next iterator, so the loop advances in both branches.
    for (auto it = m_challenges.begin(); it != m_challenges.end();)
        it = it->issuedAt.secsTo(now) > kChallengeLifetimeSeconds ? m_challenges.erase(it) : std::next(it);
    const QString id = randomToken(16);
    const QByteArray bytes = srp::randomBytes(32);
    m_challenges.insert(id, {bytes, now});
    // The user is not known yet, so allowCredentials stays empty and the authenticator offers the
    // passkeys it holds for rpId. The timeout is in milliseconds.
    return jsonReply(200, boost::json::object{
                              {"challenge_id", toJson(id)},
                              {"options", boost::json::object{{"challenge", base64Url(bytes).toStdString()},
                                                              {"rpId", kPasskeyRpId},
                                                              {"timeout", 60000},
                                                              {"userVerification", "preferred"},
                                                              {"allowCredentials", boost::json::array{}}}},
                          });
}

Reply PasskeySignIn::login(const Call &call)
{
    const auto body = jsonObjectBody(call);
    if (!body)
        return codeReply(400, "invalid_request", "The body is not a JSON object");
    // A challenge is good for one attempt, right or wrong.
    const auto found = m_challenges.constFind(stringAt(*body, "challenge_id"));
    if (found == m_challenges.constEnd())
        return codeReply(400, "challenge_invalid", "Unknown or used challenge");
    // Copied because erase invalidates the iterator. Erasing before the checks below means an
    // expired challenge or a wrong client uses it up too.
    const Challenge challenge = *found;
    m_challenges.erase(found);
    if (challenge.issuedAt.secsTo(m_accounts.now()) > kChallengeLifetimeSeconds)
        return codeReply(400, "challenge_invalid", "The challenge has expired");
    if (stringAt(*body, "client") != QLatin1String("native"))
        return codeReply(400, "client_unsupported", "Only the native client signs in here");

    // Only failures count: the first ten within a minute get 401, the next one 429.
    auto refuse = [this] {
        if (!admit(m_failedAssertions, kFailedAssertionsPerMinute))
            return codeReply(429, "too_many_attempts", "Too many failed passkey sign-ins");
        return codeReply(401, "passkey_invalid", "The passkey was not accepted");
    };
    const AssertionCheck checked = checkAssertion(body->if_contains("credential"), challenge.bytes);
    // An unknown credential and a bad signature get the same answer.
    if (!checked.user)
        return refuse();
    User *user = checked.user;
    if (!user->passkeyLoginEnabled)
        return jsonReply(403,
                         boost::json::object{{"detail",
                                              {{"code", "passkey_login_disabled"},
                                               {"message", "Passkey sign-in is off for this account"}}}});
    // No tokens are issued yet; the session stands for the passed passkey check until totp accepts
    // a code.
    if (!user->totpSecret.isEmpty()) {
        const QString session = randomToken(24);
        m_totpSessions.insert(session, {user->userId, m_accounts.now(), 0});
        return jsonReply(
            409, boost::json::object{{"detail", {{"code", "totp_required"}}}, {"session", toJson(session)}});
    }
    return signedIn(*user);
}

Reply PasskeySignIn::totp(const Call &call)
{
    const auto body = jsonObjectBody(call);
    if (!body)
        return codeReply(400, "invalid_request", "The body is not a JSON object");
    const auto it = m_totpSessions.find(stringAt(*body, "session"));
    if (it == m_totpSessions.end() || it->startedAt.secsTo(m_accounts.now()) > kTotpSessionLifetimeSeconds) {
        if (it != m_totpSessions.end())
            m_totpSessions.erase(it);
        return codeReply(401, "session_invalid", "Sign in with the passkey again");
    }
    // Looked up afresh, since the account may have been disabled since the passkey step.
    User *user = m_accounts.findById(it->userId);
    const QString code = stringAt(*body, "code").trimmed();
    const QDateTime now = m_accounts.now();
    // All three steps are compared, with no early exit. The test for an empty code matters because
    // totpCode returns an empty string for an unreadable secret, which an empty input would match.
    bool accepted = false;
    // One step either side allows for a clock that is slightly off.
    for (int step : {-1, 0, 1})
        accepted |= user && !user->disabled && !code.isEmpty() &&
                    srp::signaturesEqual(code.toLatin1(),
                                         totpCode(user->totpSecret, now.addSecs(step * 30)).toLatin1());
    if (!accepted) {
        // Wrong codes one to four get 401; the fifth ends the session, and the passkey step has to
        // be repeated.
        if (++it->attempts >= kMaxTotpAttempts) {
            m_totpSessions.erase(it);
            return codeReply(429, "too_many_attempts", "Too many wrong codes; sign in again");
        }
        return codeReply(401, "totp_invalid", "The code was not accepted");
    }
    // Erased before the tokens are issued, so a session yields them once. accepted implies that
    // user is not null.
    m_totpSessions.erase(it);
    return signedIn(*user);
}

Reply PasskeySignIn::signedIn(const User &user)
{
    const auto t = m_accounts.issueTokens(user);
    Reply reply = jsonReply(200, boost::json::object{{"id_token", t.idToken.toStdString()},
                                                     {"access_token", t.accessToken.toStdString()},
                                                     {"refresh_token", t.refreshToken.toStdString()},
                                                     {"token_type", "Bearer"},
                                                     {"expires_in", t.expiresIn}});
    // Keeps the tokens out of HTTP caches.
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    return reply;
}

PasskeySignIn::PasskeySignIn(Accounts &accounts) : m_accounts(accounts) {}

PasskeySignIn::~PasskeySignIn() = default;

} // namespace sim

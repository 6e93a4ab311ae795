/*
 * Holds the step-up challenges and the second factors that can answer them, and builds the JSON
 * and masked texts that describe them. An action's owner calls issue() and passes the issueJson()
 * result to the client; once the user has answered, spend() or spendHeader() lets the action
 * through a single time. Challenges live in memory in one map of shared pointers, which issue()
 * also prunes. Expiry is not a stored state: it is worked out from the Accounts clock whenever a
 * challenge is read or spent.
 */
#include "sim/stepup/stepup_store.h"

#include "sim/auth/token_issuer.h"
#include "sim/server/json_io.h"
#include "lib/srp/srp.h"
#include "lib/time/wire_instant.h"

#include <QHostAddress>

namespace sim {

namespace {

// Expired challenges are forgotten this long after they expired.
constexpr int kForgetAfterSeconds = 3600;

QHostAddress plainAddress(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : address;
}

// The address with its host part hidden: "203.0.113.•", "2001:db8:85a3:•".
QString maskedAddress(const QHostAddress &peer)
{
    const QHostAddress address = plainAddress(peer);
    // An empty result makes info() leave ip_masked out.
    if (address.isNull())
        return {};
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        QStringList parts = address.toString().split(QLatin1Char('.'));
        parts.last() = QStringLiteral("•");
        return parts.join(QLatin1Char('.'));
    }
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    QStringList groups;
    // Takes the first six bytes as three 16-bit groups, the leading 48 bits. Bytes 0x0d and 0xb8
    // give 0x0db8, printed without its leading zero as "db8".
    for (int i = 0; i < 6; i += 2)
        groups.append(QString::number((v6[i] << 8) | v6[i + 1], 16));
    return groups.join(QLatin1Char(':')) + QStringLiteral(":•");
}

} // namespace

Reply stepUpError(int status, const char *code, const QString &detail, boost::json::object extra)
{
    // Written after the caller's members, so an extra named "code" or "detail" is overwritten and
    // can't displace the real one.
    extra["code"] = code;
    extra["detail"] = toJson(detail);
    return jsonReply(status, boost::json::object{{"detail", std::move(extra)}});
}

QString maskedEmail(const QString &email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    // With no "@", or with nothing before it, only dots are shown, so a malformed address doesn't
    // leak. Otherwise the first character and the whole domain stay readable.
    return at > 0 ? email.left(1) + QStringLiteral("•••") + email.mid(at) : QStringLiteral("•••");
}

QString MobileNumber::masked() const
{
    // In so short a number the first three and last four characters would overlap and reveal all
    // of it. "+447700900123" becomes "+44 •••• ••0123"; the count of dots is fixed and doesn't
    // follow the number's length.
    if (number.size() <= 6)
        return QStringLiteral("•••");
    return number.left(3) + QStringLiteral(" •••• ••") + number.right(4);
}

QList<ApprovalDevice> StepUpFactors::activeApprovalDevices() const
{
    QList<ApprovalDevice> out;
    for (const ApprovalDevice &d : approvalDevices)
        if (!d.removedAt)
            out.append(d);
    return out;
}

QString StepUpChallenge::statusAt(const QDateTime &now) const
{
    // Verified and consumed are final here and outlast the expiry, while denied and pending turn
    // into expired. A verified challenge can thus still read as verified when spend() already
    // refuses it as expired.
    switch (state) {
    case StepUpState::verified:
        return QStringLiteral("verified");
    case StepUpState::consumed:
        return QStringLiteral("consumed");
    case StepUpState::denied:
        return expiredAt(now) ? QStringLiteral("expired") : QStringLiteral("denied");
    case StepUpState::pending:
        break;
    }
    return expiredAt(now) ? QStringLiteral("expired") : QStringLiteral("pending");
}

StepUpStore::StepUpStore(Accounts &accounts, PasskeySignIn &passkeys)
    : m_accounts(accounts), m_passkeys(passkeys)
{}

const StepUpChallenge &StepUpStore::issue(StepUpIssue issue)
{
    const QDateTime now = m_accounts.now();
    // Pruning happens only here, so old entries stay until the next issue. With a lifetime of 300
    // s, an entry goes once it is more than 3,900 s old; until then its user still gets 410 and
    // not 404.
    m_challenges.removeIf(
        [&](const auto &entry) { return entry.value()->expiresAt.secsTo(now) > kForgetAfterSeconds; });
    auto c = std::make_shared<StepUpChallenge>();
    c->id = randomToken(18);
    c->userId = std::move(issue.userId);
    c->purpose = std::move(issue.purpose);
    c->command = std::move(issue.command);
    c->client = std::move(issue.client);
    c->runId = std::move(issue.runId);
    c->confirmationText = std::move(issue.confirmationText);
    c->requestedFrom = std::move(issue.requestedFrom);
    c->issuedAt = now;
    c->expiresAt = now.addSecs(kStepUpLifetimeSeconds);
    // Made once for each challenge and kept for its whole life, since the passkey answer is
    // checked against these same bytes.
    c->passkeyChallenge = srp::randomBytes(32);
    c->onVerified = std::move(issue.onVerified);
    // The map holds a shared pointer, so the returned reference survives rehashing. It ends when a
    // later issue() prunes the entry, so don't keep it for long.
    m_challenges.insert(c->id, c);
    return *c;
}

RequestedFrom StepUpStore::requestedFrom(const Call &call, const QString &userId) const
{
    RequestedFrom from;
    from.deviceId = QString::fromUtf8(call.header("x-device-id").trimmed());
    from.ipMasked = maskedAddress(call.request.remoteAddress());
    if (from.deviceId.isEmpty())
        return from;
    // Approval devices are searched first, removed ones included, since a removed device can still
    // ask and should still be named. The registered devices are only the fallback.
    if (const auto it = m_factors.constFind(userId); it != m_factors.constEnd())
        for (const ApprovalDevice &d : it->approvalDevices)
            if (d.deviceId == from.deviceId) {
                from.deviceLabel = d.label;
                from.platform = d.platform;
                return from;
            }
    if (m_deviceBook) {
        // A user or device not in the book yields a default record, so the labels stay empty and
        // the id alone is kept.
        const RegisteredDevice d = m_deviceBook->value(userId).value(from.deviceId);
        from.deviceLabel = d.label;
        from.platform = d.platform;
    }
    return from;
}

QList<ApprovalDevice> StepUpStore::approvers(const StepUpChallenge &challenge,
                                             const QString &askingDevice) const
{
    QList<ApprovalDevice> out;
    // Looked up with constFind and not through factors(), which would create an empty record for a
    // user who has none.
    if (const auto it = m_factors.constFind(challenge.userId); it != m_factors.constEnd())
        for (const ApprovalDevice &d : it->activeApprovalDevices())
            if (askingDevice.isEmpty() || d.deviceId != askingDevice)
                out.append(d);
    return out;
}

std::optional<boost::json::object> StepUpStore::passkeyOptions(const StepUpChallenge &challenge) const
{
    const QStringList ids = m_passkeys.credentialIds(challenge.userId);
    // None, and not an empty list, tells callers to leave the passkey rung out.
    if (ids.isEmpty())
        return std::nullopt;
    boost::json::array allow;
    for (const QString &id : ids)
        allow.push_back(boost::json::object{{"type", "public-key"}, {"id", toJson(id)}});
    // The member names and the base64url challenge follow WebAuthn's request options, whose
    // timeout is in milliseconds: 60 s, well inside the challenge's 300 s.
    return boost::json::object{{"challenge", base64Url(challenge.passkeyChallenge).toStdString()},
                               {"rpId", kPasskeyRpId},
                               {"timeout", 60000},
                               {"userVerification", "required"},
                               {"allowCredentials", std::move(allow)}};
}

boost::json::object StepUpStore::rungs(const StepUpChallenge &challenge) const
{
    boost::json::object rungs;
    if (auto options = passkeyOptions(challenge))
        rungs["passkey"] = boost::json::object{{"options", std::move(*options)}};
    // Leaves out the device recorded at issue, whereas push() goes by the header of its own
    // request.
    const QList<ApprovalDevice> devices = approvers(challenge, challenge.requestedFrom.deviceId);
    if (!devices.isEmpty()) {
        boost::json::array list;
        for (const ApprovalDevice &d : devices)
            list.push_back(boost::json::object{{"device_id", toJson(d.deviceId)},
                                               {"label", toJson(d.label)},
                                               {"platform", toJson(d.platform)}});
        rungs["push"] = boost::json::object{{"devices", std::move(list)}};
    }
    // A number that can't take codes yet is still listed, with available false, and codeSend()
    // refuses it until it is usable.
    const auto factors = m_factors.constFind(challenge.userId);
    if (factors != m_factors.constEnd() && factors->mobile)
        rungs["sms"] = boost::json::object{{"available", factors->mobile->usableAt(m_accounts.now())},
                                           {"masked", toJson(factors->mobile->masked())}};
    if (const User *user = m_accounts.findById(challenge.userId); user && !user->email.isEmpty()) {
        rungs["email"] =
            boost::json::object{{"available", true}, {"masked", toJson(maskedEmail(user->email))}};
    }
    return rungs;
}

boost::json::object StepUpStore::issueJson(const StepUpChallenge &challenge) const
{
    boost::json::object o{{"challenge_id", toJson(challenge.id)}};
    if (!challenge.runId.isEmpty())
        o["run_id"] = toJson(challenge.runId);
    o["expires_at"] = toJson(wiretime::isoMillisUtc(challenge.expiresAt));
    if (!challenge.confirmationText.isEmpty())
        o["confirmation_text"] = toJson(challenge.confirmationText);
    o["rungs"] = rungs(challenge);
    return o;
}

StepUpStore::Spend StepUpStore::spend(const QString &challengeId, const QString &userId,
                                      const QString &purpose)
{
    const auto it = m_challenges.constFind(challengeId);
    if (it == m_challenges.constEnd())
        return Spend::notVerified;
    StepUpChallenge &c = **it;
    // A wrong user or purpose gets the same result as an unknown id, so the caller can't tell them
    // apart.
    if (c.userId != userId || (!purpose.isEmpty() && c.purpose != purpose))
        return Spend::notVerified;
    // Tested before expiry: a challenge spent after 100 s and tried again after 400 s is reported
    // as already spent, not as expired.
    if (c.state == StepUpState::consumed)
        return Spend::alreadySpent;
    // A verified challenge is good for its action until the challenge's own expiry.
    if (c.expiredAt(m_accounts.now()))
        return Spend::expired;
    // Pending and denied both end here, but only within the lifetime; past it they were reported
    // as expired above.
    if (c.state != StepUpState::verified)
        return Spend::notVerified;
    // This change is what makes a verification single-use: the next call stops at the consumed
    // check.
    c.state = StepUpState::consumed;
    return Spend::consumed;
}

std::optional<Reply> StepUpStore::spendHeader(const Call &call, const QString &userId, const QString &purpose)
{
    const QString id = QString::fromUtf8(call.header("x-step-up").trimmed());
    // A missing or blank header skips the lookup and is treated like a challenge nobody has
    // answered, which ends in the 403 below.
    switch (id.isEmpty() ? Spend::notVerified : spend(id, userId, purpose)) {
    case Spend::consumed:
        return std::nullopt;
    case Spend::expired:
        return stepUpError(410, "challenge_expired", QStringLiteral("This verification expired"));
    case Spend::alreadySpent:
        return stepUpError(409, "challenge_consumed", QStringLiteral("This verification was already used"));
    case Spend::notVerified:
        break;
    }
    return stepUpError(403, "stepup_required", QStringLiteral("Verify it is you first"));
}

} // namespace sim

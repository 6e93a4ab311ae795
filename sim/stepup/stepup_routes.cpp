// The /stepup/ endpoints through which a user answers a challenge, and the
// stand-in's loopback controls that issue one and answer it as another device.

#include "sim/stepup/stepup_store.h"

#include "sim/auth/auth_routes.h"
#include "sim/faults/fault_routes.h"
#include "sim/server/json_io.h"
#include "lib/srp/srp.h"
#include "lib/time/wire_instant.h"

#include <QRandomGenerator>

#include <cmath>
#include <utility>

namespace sim {

namespace {

// These names are at once the accepted body values, the keys of lastSent and the text reported as
// verified_rung, so changing one changes the wire answers too.
const QString kSms = QStringLiteral("sms");
const QString kEmail = QStringLiteral("email");

// Used for requests that are malformed, as opposed to well-formed ones the challenge or the
// account can't satisfy, which get codes of their own.
Reply invalidRequest(const QString &detail)
{
    return stepUpError(400, "invalid_request", detail);
}

// One wording for each reason a rung can't be used, whether the factor is missing, not yet usable
// or of a kind that sends no codes.
Reply rungUnavailable()
{
    return stepUpError(400, "rung_unavailable", QStringLiteral("That way of verifying isn't available"));
}

Reply handOverReply(HandOverFailure failure)
{
    // The switch has no default, so a compiler can warn when a new HandOverFailure value is left
    // without an answer. The return after it covers only a value outside the enum.
    switch (failure) {
    case HandOverFailure::dispatchFailed:
        return stepUpError(502, "dispatch_failed", QStringLiteral("The command was not sent to the site"));
    case HandOverFailure::dispatchUnknown:
        return stepUpError(504, "dispatch_unknown",
                           QStringLiteral("The site did not confirm whether the command arrived"));
    case HandOverFailure::commandIncomplete:
        return stepUpError(409, "command_incomplete",
                           QStringLiteral("The command's setup at the site is not finished"));
    }
    return stepUpError(502, "dispatch_failed", QStringLiteral("The command was not sent to the site"));
}

// What a code confirms, in the words of its message.
QString whatFor(const StepUpChallenge &c)
{
    // A command's label wins over the purpose. Label "Stop pump" with client "north" gives "Stop
    // pump at north"; with no command, or an empty label, the purpose is used and the client is
    // left out.
    if (c.command && !c.command->label.isEmpty())
        return c.client.isEmpty() ? c.command->label : c.command->label + QStringLiteral(" at ") + c.client;
    return c.purpose;
}

std::optional<QString> optionalString(const boost::json::object &o, std::string_view key, bool &bad)
{
    // A missing key and an explicit null both count as not given. The flag is only ever raised
    // here, never lowered, so a caller can pass one flag through several reads and test it once at
    // the end.
    const auto *v = o.if_contains(key);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_string()) {
        bad = true;
        return std::nullopt;
    }
    return stringAt(o, key);
}

} // namespace

void StepUpStore::install(HttpServer &server, bool simTools)
{
    // The pattern takes exactly one path segment, which the handlers read back as capture 0. Each
    // handler holds this store by pointer, so the store must outlive the server's use of these
    // routes.
    const QString id = QStringLiteral("/stepup/([^/]+)");
    server.route("GET", id, [this](const Call &c) { return info(c); });
    server.route("GET", id + QStringLiteral("/status"), [this](const Call &c) { return status(c); });
    server.route("POST", id + QStringLiteral("/code/send"), [this](const Call &c) { return codeSend(c); });
    server.route("POST", id + QStringLiteral("/code/verify"),
                 [this](const Call &c) { return codeVerify(c); });
    server.route("POST", id + QStringLiteral("/push"), [this](const Call &c) { return push(c); });
    server.route("POST", id + QStringLiteral("/passkey"), [this](const Call &c) { return passkey(c); });
    server.route("POST", id + QStringLiteral("/deny"), [this](const Call &c) { return denyRoute(c); });
    // Without simTools the controls below are not registered at all. When they are, each one also
    // checks for itself that the peer is on loopback, because none of them asks for a signed-in
    // user.
    if (!simTools)
        return;
    server.route("POST", QStringLiteral("/sim/stepup/challenges"),
                 [this](const Call &c) { return issueRoute(c); });
    server.route("POST", QStringLiteral("/sim/stepup/([^/]+)/approve"),
                 [this](const Call &c) { return approveRoute(c); });
    server.route("POST", QStringLiteral("/sim/stepup/([^/]+)/deny"),
                 [this](const Call &c) { return controlDenyRoute(c); });
}

std::optional<Reply> StepUpStore::open(const Call &call, StepUpChallenge *&challenge)
{
    // Sign-in is checked before the lookup, so a caller without a session gets the same answer
    // whether or not the id exists.
    const User *user = authenticatedUser(m_accounts, call);
    if (!user)
        return unauthorized();
    const auto it = m_challenges.constFind(call.captures.value(0));
    // Another user's challenge is answered as one that does not exist, so
    // that its id tells nobody else anything.
    if (it == m_challenges.constEnd() || (*it)->userId != user->userId)
        return stepUpError(404, "not_found", QStringLiteral("This request was not found."));
    // Set only on success; on a refusal the caller's pointer stays null and must not be used. The
    // pointer is borrowed from m_challenges and stays good until a later issue() drops the entry.
    challenge = it->get();
    return std::nullopt;
}

std::optional<Reply> StepUpStore::answerable(const StepUpChallenge &c) const
{
    // Use is tested before expiry, so a challenge verified in its first minute still answers 409
    // an hour later, not 410. A denied challenge passes this check on purpose: codeSend() and
    // push() can open it again.
    if (c.state == StepUpState::verified || c.state == StepUpState::consumed)
        return stepUpError(409, "challenge_consumed", QStringLiteral("This verification was already used"));
    if (c.expiredAt(m_accounts.now()))
        return stepUpError(410, "challenge_expired", QStringLiteral("This verification expired"));
    return std::nullopt;
}

Reply StepUpStore::verify(StepUpChallenge &c, const QString &rung)
{
    // Every rung ends here, and callers must have passed answerable() first, since nothing below
    // checks the state or the expiry again.
    c.state = StepUpState::verified;
    c.verifiedRung = rung;
    // An empty code matches nothing in codeVerify(), so the code that was just used can't be used
    // again.
    c.code.clear();
    boost::json::object answer{{"status", "verified"}};
    if (!c.runId.isEmpty())
        answer["run_id"] = toJson(c.runId);
    // Without a callback the challenge stays verified and waits for spend() to use it up. With one
    // it is consumed below, and a later spend() finds it already spent.
    if (!c.onVerified)
        return jsonReply(200, answer);
    // The owner acts on the verification once (a command goes to its site);
    // the challenge is then used up, whatever the hand-over did.
    const StepUpOnVerified onVerified = std::exchange(c.onVerified, nullptr);
    // The callback sees the challenge as verified, with verifiedRung filled in. The state moves to
    // consumed only after it returns.
    const std::optional<HandOverFailure> failure = onVerified(c);
    c.state = StepUpState::consumed;
    // A failed hand-over still leaves the challenge consumed, so another try needs a new
    // challenge. On success the answer says "verified" although the stored state is by now
    // consumed.
    return failure ? handOverReply(*failure) : jsonReply(200, answer);
}

Reply StepUpStore::deny(StepUpChallenge &c)
{
    // A verified or expired challenge can no longer be denied. Denying one that is already denied
    // passes and gives the same answer again.
    if (auto refused = answerable(c))
        return *refused;
    c.state = StepUpState::denied;
    return jsonReply(200, boost::json::object{{"status", "denied"}});
}

Reply StepUpStore::info(const Call &call)
{
    StepUpChallenge *c = nullptr;
    if (auto refused = open(call, c))
        return *refused;
    // The status is worked out from this instant and not stored, so a pending challenge reads as
    // expired once its time is up without anything having updated it.
    const QDateTime now = m_accounts.now();
    boost::json::object o{{"challenge_id", toJson(c->id)},
                          {"status", toJson(c->statusAt(now))},
                          {"purpose", toJson(c->purpose)}};
    if (!c->client.isEmpty())
        o["client"] = toJson(c->client);
    if (c->command) {
        boost::json::object command{{"label", toJson(c->command->label)}, {"steps", c->command->steps}};
        if (!c->command->description.isEmpty())
            command["description"] = toJson(c->command->description);
        o["command"] = std::move(command);
    }
    // Built up separately so that the whole member is left out when nothing is known about the
    // asking device. The raw device id is not part of the answer.
    boost::json::object from;
    if (!c->requestedFrom.deviceLabel.isEmpty())
        from["device_label"] = toJson(c->requestedFrom.deviceLabel);
    if (!c->requestedFrom.platform.isEmpty())
        from["platform"] = toJson(c->requestedFrom.platform);
    if (!c->requestedFrom.ipMasked.isEmpty())
        from["ip_masked"] = toJson(c->requestedFrom.ipMasked);
    if (!from.empty())
        o["requested_from"] = std::move(from);
    o["expires_at"] = toJson(wiretime::isoMillisUtc(c->expiresAt));
    // The options carry the challenge bytes fixed at issue, so reading this endpoint again doesn't
    // invalidate an assertion the user is already making. The credential ids are looked up afresh
    // each time.
    if (auto options = passkeyOptions(*c))
        o["passkey_options"] = std::move(*options);
    if (!c->runId.isEmpty())
        o["run_id"] = toJson(c->runId);
    if (!c->verifiedRung.isEmpty())
        o["verified_rung"] = toJson(c->verifiedRung);
    return jsonReply(200, o);
}

Reply StepUpStore::status(const Call &call)
{
    StepUpChallenge *c = nullptr;
    if (auto refused = open(call, c))
        return *refused;
    // Reads without changing anything, so it can be polled. Expired, denied and consumed
    // challenges are reported with 200 as well, because answerable() is not asked here.
    boost::json::object o{{"status", toJson(c->statusAt(m_accounts.now()))}};
    if (!c->verifiedRung.isEmpty())
        o["verified_rung"] = toJson(c->verifiedRung);
    if (!c->runId.isEmpty())
        o["run_id"] = toJson(c->runId);
    o["expires_at"] = toJson(wiretime::isoMillisUtc(c->expiresAt));
    return jsonReply(200, o);
}

Reply StepUpStore::codeSend(const Call &call)
{
    StepUpChallenge *c = nullptr;
    if (auto refused = open(call, c))
        return *refused;
    if (auto refused = answerable(*c))
        return *refused;
    const auto body = jsonObjectBody(call);
    // A missing or unreadable body leaves the rung empty, which then falls into the
    // invalid_request answer below.
    const QString rung = body ? stringAt(*body, "rung") : QString();
    if (rung != kSms && rung != kEmail) {
        // Passkey and push are real rungs that take no code, so they get rung_unavailable; a name
        // that is no rung at all gets invalid_request.
        if (rung == QLatin1String("passkey") || rung == QLatin1String("push"))
            return rungUnavailable();
        return invalidRequest(QStringLiteral("rung must be \"sms\" or \"email\""));
    }
    // Sending a new code does not reset the count. The limit holds for the whole challenge, so
    // asking for fresh codes buys no further guesses.
    if (c->wrongCodes >= kStepUpCodeAttempts)
        return stepUpError(429, "too_many_attempts", QStringLiteral("Too many wrong codes"));

    const User *user = m_accounts.findById(c->userId);
    const QDateTime now = m_accounts.now();
    QString to, masked;
    // The destination is read from the account and factor records at sending time. The request
    // chooses only the rung, never the address or number.
    if (rung == kSms) {
        const auto f = m_factors.constFind(c->userId);
        if (f == m_factors.constEnd() || !f->mobile || !f->mobile->usableAt(now))
            return rungUnavailable();
        to = f->mobile->number;
        masked = f->mobile->masked();
    } else {
        if (!user || user->email.isEmpty())
            return rungUnavailable();
        to = user->email;
        masked = maskedEmail(user->email);
    }

    // The wait is kept per rung: a text sent a moment ago does not hold back an e-mail.
    if (const auto last = c->lastSent.constFind(rung); last != c->lastSent.constEnd()) {
        const qint64 elapsedMs = last->msecsTo(now);
        if (elapsedMs < qint64(kStepUpResendSeconds) * 1000) {
            // Rounded up so that a client waiting this many whole seconds is not refused again.
            // After 12,400 ms, 17,600 ms remain, which is 17.6 s and is answered as 18.
            const qint64 wait = qint64(std::ceil(double(kStepUpResendSeconds * 1000 - elapsedMs) / 1000.0));
            return stepUpError(429, "resend_cooldown", QStringLiteral("Wait before sending another code"),
                               {{"resend_after_s", wait}});
        }
    }

    // One live code: a new one, on either rung, replaces the last.
    c->code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    // Remembered so that codeVerify() can name the rung of the live code, which the verifying
    // request doesn't state.
    c->codeRung = rung;
    c->lastSent.insert(rung, now);
    // A code asked for after a denial is a new attempt: the challenge is open again.
    if (c->state == StepUpState::denied)
        c->state = StepUpState::pending;
    // Both values go into one arg() call, which fills the places in a single pass. A "%1" inside a
    // command's label is therefore left as it is and not replaced.
    if (rung == kSms)
        m_accounts.send({to, QStringLiteral("Text message"),
                         QStringLiteral("Vorantis code: %1. It confirms: %2.").arg(c->code, whatFor(*c)),
                         c->code, now});
    else
        m_accounts.send(
            {to, QStringLiteral("Your Vorantis verification code"),
             QStringLiteral("Your verification code is %1. It confirms: %2. It expires in 5 minutes; "
                            "if you did not ask for it, ignore this message.")
                 .arg(c->code, whatFor(*c)),
             c->code, now});
    return jsonReply(200, boost::json::object{{"sent", true},
                                              {"masked", toJson(masked)},
                                              {"resend_after_s", kStepUpResendSeconds}});
}

Reply StepUpStore::codeVerify(const Call &call)
{
    StepUpChallenge *c = nullptr;
    if (auto refused = open(call, c))
        return *refused;
    if (auto refused = answerable(*c))
        return *refused;
    // Tested before the code is looked at, so after five wrong codes even the right one is
    // refused. The other rungs don't look at this count.
    if (c->wrongCodes >= kStepUpCodeAttempts)
        return stepUpError(429, "too_many_attempts", QStringLiteral("Too many wrong codes"));
    const auto body = jsonObjectBody(call);
    // A request without a JSON object is refused before the comparison and costs no attempt.
    if (!body)
        return invalidRequest(QStringLiteral("expected a JSON object with \"code\""));
    const QString code = stringAt(*body, "code").trimmed();
    // The empty check comes first because no code may have been sent yet, and an empty submission
    // would otherwise equal it. Codes are compared as text, so "42" does not match "000042". Each
    // miss counts: the third wrong code answers attempts_left 2, the fifth 0.
    if (c->code.isEmpty() || !srp::signaturesEqual(code.toLatin1(), c->code.toLatin1())) {
        ++c->wrongCodes;
        return stepUpError(400, "code_invalid", QStringLiteral("That code is not right"),
                           {{"attempts_left", kStepUpCodeAttempts - c->wrongCodes}});
    }
    return verify(*c, c->codeRung);
}

Reply StepUpStore::push(const Call &call)
{
    StepUpChallenge *c = nullptr;
    if (auto refused = open(call, c))
        return *refused;
    if (auto refused = answerable(*c))
        return *refused;
    // The device asking now, by its header on this request, is left out so that it can't be asked
    // to approve itself. Without the header every active approval device is asked.
    const QList<ApprovalDevice> devices =
        approvers(*c, QString::fromUtf8(call.header("x-device-id").trimmed()));
    if (devices.isEmpty())
        return rungUnavailable();
    // No push service stands behind the stand-in: the devices are only
    // counted. /sim/stepup/<id>/approve answers as one of them.
    c->pushedTo.clear();
    // Only the latest push is kept; the list was emptied above so that ids from an earlier one
    // don't linger.
    for (const ApprovalDevice &d : devices)
        c->pushedTo.append(d.deviceId);
    // A new question to the other devices: an earlier denial no longer stands.
    if (c->state == StepUpState::denied)
        c->state = StepUpState::pending;
    return jsonReply(200, boost::json::object{{"sent", devices.size()}});
}

Reply StepUpStore::passkey(const Call &call)
{
    StepUpChallenge *c = nullptr;
    if (auto refused = open(call, c))
        return *refused;
    if (auto refused = answerable(*c))
        return *refused;
    const auto body = jsonObjectBody(call);
    if (!body)
        return invalidRequest(QStringLiteral("expected a JSON object with \"credential\""));
    // The assertion is checked against this challenge's own bytes, the same ones that
    // passkeyOptions() hands to the client.
    const PasskeySignIn::AssertionCheck checked =
        m_passkeys.checkAssertion(body->if_contains("credential"), c->passkeyChallenge);
    if (checked.unknownCredential)
        return stepUpError(400, "passkey_not_found",
                           QStringLiteral("No passkey of this account has that id"));
    // An accepted passkey is not enough: it must belong to the user the challenge was issued to,
    // or another account's passkey could answer it.
    if (!checked.user || checked.user->userId != c->userId)
        return stepUpError(400, "passkey_invalid", QStringLiteral("The passkey was not accepted"));
    return verify(*c, QStringLiteral("passkey"));
}

Reply StepUpStore::denyRoute(const Call &call)
{
    StepUpChallenge *c = nullptr;
    if (auto refused = open(call, c))
        return *refused;
    return deny(*c);
}

Reply StepUpStore::issueRoute(const Call &call)
{
    // Comes before the body is read, so a remote caller learns nothing about which e-mail
    // addresses exist.
    if (!isLoopbackPeer(call.request.remoteAddress()))
        return stepUpError(403, "forbidden", QStringLiteral("Answered on loopback only"));
    const auto body = jsonObjectBody(call);
    if (!body)
        return invalidRequest(QStringLiteral("expected a JSON object"));
    const User *user = m_accounts.findByEmail(stringAt(*body, "email"));
    if (!user)
        return stepUpError(404, "user_not_found", QStringLiteral("No user has that e-mail address"));
    // Shared by all the optional texts below and tested once, after the command has been read too.
    bool bad = false;
    StepUpIssue issue;
    issue.userId = user->userId;
    issue.purpose = stringAt(*body, "purpose").trimmed();
    issue.client = optionalString(*body, "client", bad).value_or(QString());
    issue.runId = optionalString(*body, "run_id", bad).value_or(QString());
    // A null command is the same as none. Inside a command, missing or null steps give an empty
    // list, while any other value that isn't a list is refused at once.
    if (const auto *command = body->if_contains("command"); command && !command->is_null()) {
        const auto *o = command->if_object();
        const auto *steps = o ? o->if_contains("steps") : nullptr;
        if (!o || (steps && !steps->is_array() && !steps->is_null()))
            return invalidRequest(QStringLiteral("command is an object with \"label\", \"description\" and "
                                                 "\"steps\" (a list)"));
        StepUpCommand c;
        c.label = optionalString(*o, "label", bad).value_or(QString());
        c.description = optionalString(*o, "description", bad).value_or(QString());
        if (steps && steps->is_array())
            c.steps = steps->as_array();
        issue.command = std::move(c);
    }
    // The purpose was trimmed above, so one made only of spaces is refused like an empty one.
    if (bad || issue.purpose.isEmpty())
        return invalidRequest(
            QStringLiteral("purpose is required; client, run_id and the command's texts are texts"));
    // No callback is set on a challenge issued here, so once answered it stays verified until
    // something spends it.
    issue.requestedFrom = requestedFrom(call, user->userId);
    // The local variable hides the method of the same name, hence the explicit this.
    return jsonReply(201, issueJson(this->issue(std::move(issue))));
}

Reply StepUpStore::approveRoute(const Call &call)
{
    if (!isLoopbackPeer(call.request.remoteAddress()))
        return stepUpError(403, "forbidden", QStringLiteral("Answered on loopback only"));
    // Looked up directly and not through open(), since the caller has no session and may answer
    // for any user's challenge.
    const auto it = m_challenges.constFind(call.captures.value(0));
    if (it == m_challenges.constEnd())
        return stepUpError(404, "not_found", QStringLiteral("This request was not found."));
    // The same limits as for the user's own answers: a used challenge gives 409 and an expired one
    // 410.
    if (auto refused = answerable(**it))
        return *refused;
    return verify(**it, QStringLiteral("push"));
}

Reply StepUpStore::controlDenyRoute(const Call &call)
{
    if (!isLoopbackPeer(call.request.remoteAddress()))
        return stepUpError(403, "forbidden", QStringLiteral("Answered on loopback only"));
    const auto it = m_challenges.constFind(call.captures.value(0));
    if (it == m_challenges.constEnd())
        return stepUpError(404, "not_found", QStringLiteral("This request was not found."));
    // Shares deny() with the user's route, so the state change and the refusals are the same for
    // both.
    return deny(**it);
}

} // namespace sim

// The account-security endpoints under /me/security.

#include "sim/security/security_routes.h"

#include "sim/auth/auth_routes.h"
#include "sim/auth/token_issuer.h"
#include "sim/security/passkey_registration.h"
#include "sim/server/json_io.h"
#include "lib/srp/srp.h"
#include "lib/time/wire_instant.h"

#include <QRandomGenerator>

#include <cmath>
#include <functional>
#include <memory>

namespace sim {

namespace {

// A passkey name is at most this long.
constexpr int kPasskeyNameMax = 64;
// A registration challenge answers one registration within this time.
constexpr int kRegistrationLifetimeSeconds = 300;

// A missing time and an invalid one both come out as JSON null, so a client has a single "no such
// time" value to handle.
boost::json::value instantMillis(const std::optional<QDateTime> &at)
{
    if (!at || !at->isValid())
        return nullptr;
    return toJson(wiretime::isoMillisUtc(*at));
}

// Turns empty text into null, so a client need not tell an empty string from an absent value.
boost::json::value optionalText(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    return toJson(text);
}

// The one JSON shape of a passkey, shared by the overview, rename and addPasskey, so a field added
// here shows up in all three answers.
boost::json::object passkeyJson(const PasskeySignIn::Listing &p)
{
    return {{"id", toJson(p.id)},
            {"name", toJson(p.name)},
            {"created_at", instantMillis(p.createdAt)},
            {"last_used_at", instantMillis(p.lastUsedAt)},
            {"backed_up", p.backedUp}};
}

// Puts only the masked form of the number into the answer; both the overview and a successful
// phoneVerify send this shape.
boost::json::object phoneJson(const MobileNumber &m)
{
    return {{"masked", toJson(m.masked())},
            {"verified", m.verified},
            {"active_from", instantMillis(m.activeFrom)},
            {"set_by", optionalText(m.setBy)},
            {"source", toJson(m.source)},
            {"source_client", optionalText(m.sourceClient)}};
}

// The code texted to a user's number to confirm it.
struct PhoneCode {
    // Six digits while a code is live. Empty before the first send and again once the code has
    // confirmed the number, which phoneVerify reads as "nothing to check against".
    QString code;
    // Invalid until the first send, so a first send meets no cooldown. It outlives the code
    // itself, because confirming clears only the code.
    QDateTime sentAt;
    // Wrong tries against this code alone; sending a new code sets it back to 0.
    int wrong = 0;
};

// The challenge of one passkey creation, issued with its options.
struct RegistrationChallenge {
    // The user who asked for the options; addPasskey compares it with the user who answers.
    QString userId;
    QByteArray bytes;
    // Starts the 300 second lifetime, which is tested when options are requested and again when
    // the passkey arrives.
    QDateTime issuedAt;
};

// One instance serves every route below. The codes and challenges live only in its memory, so they
// go with it. It is built as an aggregate in installSecurityRoutes, so the order of the fields
// must match the initializer there.
struct SecurityState {
    Accounts &accounts;
    PasskeySignIn &passkeys;
    StepUpStore &stepUp;
    // Keyed by user, so a newly sent code replaces the one before it.
    QHash<QString, PhoneCode> phoneCodes;                // user id -> the live code
    // Keyed by challenge, so one user may have several creations in progress, for example in two
    // browser tabs.
    QHash<QString, RegistrationChallenge> registrations; // challenge id -> challenge, one use

    // Joins three sources: the passkey listings, the step-up factors and the user's own record. An
    // approval device lands in exactly one of two lists, active or removed, depending on
    // removedAt.
    Reply overview(const User &user, const Call &call)
    {
        const QString thisDevice = QString::fromUtf8(call.header("x-device-id").trimmed());
        const StepUpFactors &f = stepUp.factors(user.userId);
        boost::json::array keys, approvers, removed;
        for (const PasskeySignIn::Listing &p : passkeys.listings(user.userId))
            keys.push_back(passkeyJson(p));
        for (const ApprovalDevice &d : f.approvalDevices) {
            // Removal leaves the record in place with a time on it, so removed devices have to be
            // sorted out here.
            if (d.removedAt) {
                removed.push_back(boost::json::object{{"device_id", toJson(d.deviceId)},
                                                      {"label", toJson(d.label)},
                                                      {"platform", toJson(d.platform)},
                                                      {"removed_at", instantMillis(d.removedAt)}});
                continue;
            }
            // this_device needs a non-empty header, so a request without x-device-id marks no
            // device as the current one.
            approvers.push_back(
                boost::json::object{{"device_id", toJson(d.deviceId)},
                                    {"label", toJson(d.label)},
                                    {"platform", toJson(d.platform)},
                                    {"enrolled_at", instantMillis(d.enrolledAt)},
                                    {"enrolled_via", toJson(d.enrolledVia)},
                                    {"this_device", !thisDevice.isEmpty() && thisDevice == d.deviceId}});
        }
        // The arrays are moved into the body and must not be used after this. Without a mobile
        // number, phone is null rather than an object with empty fields.
        boost::json::object body{{"passkeys", std::move(keys)},
                                 {"phone", f.mobile ? boost::json::value(phoneJson(*f.mobile)) : nullptr},
                                 {"email", boost::json::object{{"masked", toJson(maskedEmail(user.email))}}},
                                 {"approval_devices", std::move(approvers)},
                                 {"removed_approval_devices", std::move(removed)},
                                 {"passkey_login_enabled", user.passkeyLoginEnabled}};
        return jsonReply(200, body);
    }

    // The only handler that writes to the User it is given; the change is made directly on the
    // record that authenticatedUser returned.
    Reply passkeyLogin(User &user, const Call &call)
    {
        const auto body = jsonObjectBody(call);
        const boost::json::value *enabled = body ? body->if_contains("enabled") : nullptr;
        // Only a JSON boolean counts: 1 or "true" gets a 400 and leaves the setting as it was.
        if (!enabled || !enabled->is_bool())
            return stepUpError(400, "invalid_request",
                               QStringLiteral("expected {\"enabled\": true or false}"));
        user.passkeyLoginEnabled = enabled->as_bool();
        return jsonReply(200, boost::json::object{{"passkey_login_enabled", user.passkeyLoginEnabled}});
    }

    // Searches the given user's listings only, so another user's passkey id reads as absent. The
    // result is a copy and does not follow later changes in the store.
    std::optional<PasskeySignIn::Listing> passkey(const QString &userId, const QString &id) const
    {
        for (const PasskeySignIn::Listing &p : passkeys.listings(userId))
            if (p.id == id)
                return p;
        return std::nullopt;
    }

    // Rename and remove share this answer, which does not reveal whether the id exists under
    // another user.
    static Reply passkeyNotFound()
    {
        return stepUpError(404, "passkey_not_found", QStringLiteral("No such passkey"));
    }

    Reply rename(const User &user, const Call &call)
    {
        // The id from the path, already percent-decoded by the server's dispatch.
        const QString id = call.captures.value(0);
        const auto body = jsonObjectBody(call);
        const boost::json::value *name = body ? body->if_contains("name") : nullptr;
        // The name is required here, and null is refused too, unlike in addPasskey.
        if (!name || !name->is_string())
            return stepUpError(400, "invalid_request", QStringLiteral("expected {\"name\": text}"));
        // Trimmed before it is measured, so 64 letters between two spaces still fit. The size
        // counts UTF-16 units: an emoji outside the basic plane takes two, so 32 of them fill the
        // limit.
        const QString trimmed = stringAt(*body, "name").trimmed();
        if (trimmed.size() > kPasskeyNameMax)
            return stepUpError(
                400, "invalid_request",
                QStringLiteral("A passkey name is at most %1 characters").arg(kPasskeyNameMax));
        if (!passkeys.rename(user.userId, id, trimmed))
            return passkeyNotFound();
        // Reads the listing again so the answer shows what is stored. The dereference relies on
        // the rename having just succeeded for this same user and id.
        return jsonReply(200, boost::json::object{{"passkey", passkeyJson(*passkey(user.userId, id))}});
    }

    // First half of adding a passkey: it records a challenge and returns the browser's creation
    // options. The second half, addPasskey, needs the challenge id from this answer.
    Reply passkeyOptions(const User &user, const Call &call)
    {
        // One snapshot decides whether proof is needed and also fills the exclude list.
        const QList<PasskeySignIn::Listing> existing = passkeys.listings(user.userId);
        // Another passkey is another way in: only someone who just proved to be
        // the holder of the account may add it. The first one needs no proof.
        if (!existing.isEmpty())
            if (auto refused = stepUp.spendHeader(call, user.userId, QString::fromLatin1(kSecurityPurpose)))
                return *refused;
        // Reached only after any needed proof was accepted, so a refused request leaves no
        // challenge behind. The same reading of the clock serves the sweep and the new challenge.
        const QDateTime now = accounts.now();
        // Drops the expired challenges of all users; abandoned ones leave the table only here. A
        // challenge aged 300 seconds stays and one aged 301 goes. The erase call returns the next
        // entry, so the loop advances only in the other branch.
        for (auto it = registrations.begin(); it != registrations.end();)
            it = it->issuedAt.secsTo(now) > kRegistrationLifetimeSeconds ? registrations.erase(it)
                                                                         : std::next(it);
        // The id is just the key for finding the challenge again; the random bytes below are what
        // the new passkey has to answer.
        const QString id = randomToken(16);
        const QByteArray bytes = srp::randomBytes(32);
        registrations.insert(id, {user.userId, bytes, now});

        // Lets the browser turn down an authenticator that already holds one of this user's
        // passkeys, before anything is sent back.
        boost::json::array exclude;
        for (const PasskeySignIn::Listing &p : existing)
            exclude.push_back(boost::json::object{{"id", toJson(p.id)}, {"type", "public-key"}});
        // The WebAuthn creation options. The user id and the challenge are binary there, so they
        // travel as base64url text. Algorithm -7 is ES256. The timeout, 60000 ms, is a hint to the
        // browser; the limit enforced here is the 300 seconds of the challenge.
        const boost::json::object options{
            {"rp", {{"name", "Vorantis"}, {"id", kPasskeyRpId}}},
            {"user",
             {{"id", base64Url(user.userId.toUtf8()).toStdString()},
              {"name", toJson(user.email)},
              {"displayName", toJson(user.name.isEmpty() ? user.email : user.name)}}},
            {"challenge", base64Url(bytes).toStdString()},
            // The stand-in checks ES256 signatures only.
            {"pubKeyCredParams",
             boost::json::array{boost::json::object{{"type", "public-key"}, {"alg", -7}}}},
            {"timeout", 60000},
            {"excludeCredentials", std::move(exclude)},
            {"authenticatorSelection",
             {{"residentKey", "required"}, {"requireResidentKey", true}, {"userVerification", "preferred"}}},
            {"attestation", "none"},
        };
        return jsonReply(200, boost::json::object{{"challenge_id", toJson(id)}, {"options", options}});
    }

    // The checks run in a deliberate order: a malformed body or too long a name is refused before
    // the challenge is touched, so the client can try again with the same one. From the erase
    // onward, any failure means starting over with new options.
    Reply addPasskey(const User &user, const Call &call)
    {
        const auto body = jsonObjectBody(call);
        const boost::json::value *name = body ? body->if_contains("name") : nullptr;
        // The name may be absent or null, but a number or an object in its place is an error.
        if (!body || (name && !name->is_string() && !name->is_null()))
            return stepUpError(400, "invalid_request",
                               QStringLiteral("expected {\"challenge_id\", \"credential\", \"name\"}"));
        const QString trimmed = stringAt(*body, "name").trimmed();
        if (trimmed.size() > kPasskeyNameMax)
            return stepUpError(
                400, "invalid_request",
                QStringLiteral("A passkey name is at most %1 characters").arg(kPasskeyNameMax));

        // Unknown, foreign and expired challenges all get this same answer, so a caller cannot
        // tell which one it was.
        const auto stale = [] {
            return stepUpError(400, "challenge_invalid",
                               QStringLiteral("This passkey request is no longer valid. Start again."));
        };
        // Another user's challenge reads as an unknown one, and stays theirs.
        const auto found = registrations.find(stringAt(*body, "challenge_id"));
        // The end test has to come first, since the iterator may be read only when something was
        // found.
        if (found == registrations.end() || found->userId != user.userId)
            return stale();
        // A challenge answers one registration, accepted or not.
        const RegistrationChallenge issued = *found;
        // Erasing destroys the entry, which is why it was copied first: its time and bytes are
        // still needed below. It happens before the remaining checks so that a failed attempt uses
        // the challenge up as well.
        registrations.erase(found);
        // The sweep runs only when someone requests options, so an expired challenge can still be
        // in the table and its age is tested again here.
        if (issued.issuedAt.secsTo(accounts.now()) > kRegistrationLifetimeSeconds)
            return stale();

        // Carries the checker's reason into the 400 answer below.
        QString why;
        const std::optional<AttestedPasskey> attested =
            checkNoneAttestation(body->if_contains("credential"), issued.bytes, why);
        if (!attested)
            return stepUpError(400, "passkey_invalid",
                               QStringLiteral("The passkey was not accepted: ") + why);
        // No user is passed, so the question is not limited to this user's own passkeys. It must
        // be asked before the credential is added.
        if (passkeys.hasCredential(attested->credentialId))
            return stepUpError(409, "passkey_exists", QStringLiteral("This passkey is already registered"));
        // Key, id, backup flag and counter come from the checked attestation, not straight from
        // the request body; only the name is the client's own text.
        passkeys.addCredential(user.userId, attested->publicKeyDer, trimmed, attested->backedUp,
                               attested->credentialId, attested->signCount);
        // Finds the new listing by its credential id, so the dereference depends on the store
        // listing a passkey under that id.
        return jsonReply(201, boost::json::object{
                                  {"passkey", passkeyJson(*passkey(user.userId, attested->credentialId))}});
    }

    // Unlike adding, removing asks for proof even when the user has just one passkey.
    Reply remove(const User &user, const Call &call)
    {
        const QString id = call.captures.value(0);
        // Tested before the proof is spent, so a mistyped id does not cost the user a completed
        // challenge.
        if (!passkey(user.userId, id))
            return passkeyNotFound();
        if (auto refused = stepUp.spendHeader(call, user.userId, QString::fromLatin1(kSecurityPurpose)))
            return *refused;
        passkeys.remove(user.userId, id);
        return Reply{204, {}, {}, {}};
    }

    // Texts a new code to an unverified number, at most once per cooldown. The steps for a missing
    // and a verified number come first and leave phoneCodes untouched.
    Reply phoneSend(const User &user)
    {
        StepUpFactors &f = stepUp.factors(user.userId);
        if (!f.mobile)
            return stepUpError(400, "phone_missing", QStringLiteral("There is no mobile number to verify"));
        if (f.mobile->verified)
            return stepUpError(409, "phone_verified", QStringLiteral("This number is already verified"));
        const QDateTime now = accounts.now();
        // For a user with no entry this creates a blank one, whose invalid sentAt skips the
        // cooldown.
        PhoneCode &live = phoneCodes[user.userId];
        if (live.sentAt.isValid()) {
            const qint64 elapsedMs = live.sentAt.msecsTo(now);
            // A negative elapsed time means the clock was set back; the cooldown is then ignored,
            // as the user could otherwise be locked out for as long as the clock moved.
            if (elapsedMs >= 0 && elapsedMs < qint64(kStepUpResendSeconds) * 1000) {
                // Rounded up so the client is not told to come back too early: with 1200 ms left
                // the answer says 2, and it is never 0 while the cooldown holds.
                const qint64 wait =
                    qint64(std::ceil(double(kStepUpResendSeconds * 1000 - elapsedMs) / 1000.0));
                return stepUpError(429, "resend_cooldown", QStringLiteral("Wait before sending another code"),
                                   {{"resend_after_s", wait}});
            }
        }
        // Replaces the whole entry, so the earlier code stops working and the wrong tries start at
        // 0 again. The draw runs from 0 to 999999 and is padded to six digits, so 4271 becomes
        // "004271".
        live = {
            QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0')),
            now, 0};
        accounts.send(
            {f.mobile->number, QStringLiteral("Text message"),
             QStringLiteral("Vorantis code: %1. It confirms this number for your account.").arg(live.code),
             live.code, now});
        // The answer confirms the sending and names the masked number, but leaves the code out.
        return jsonReply(200, boost::json::object{{"sent", true},
                                                  {"masked", toJson(f.mobile->masked())},
                                                  {"resend_after_s", kStepUpResendSeconds}});
    }

    // Checks the typed code against the live one and marks the number as verified on a match.
    Reply phoneVerify(const User &user, const Call &call)
    {
        const auto body = jsonObjectBody(call);
        if (!body)
            return stepUpError(400, "invalid_request",
                               QStringLiteral("expected a JSON object with \"code\""));
        StepUpFactors &f = stepUp.factors(user.userId);
        if (!f.mobile)
            return stepUpError(400, "phone_missing", QStringLiteral("There is no mobile number to verify"));
        // If no code was ever sent this is a blank entry, which the empty test below turns away.
        PhoneCode &live = phoneCodes[user.userId];
        const QString code = stringAt(*body, "code").trimmed();
        // The empty test must precede the comparison, or an empty submission would equal an absent
        // code. Once the tries are used up even the right code is refused until a new one is sent.
        if (live.code.isEmpty() || live.wrong >= kStepUpCodeAttempts)
            return stepUpError(400, "code_invalid", QStringLiteral("Send a new code first"),
                               {{"attempts_left", 0}});
        if (!srp::signaturesEqual(code.toLatin1(), live.code.toLatin1())) {
            // Counted before the answer is built, so attempts_left already includes this failure:
            // a wrong code on the last try reports 0.
            ++live.wrong;
            return stepUpError(400, "code_invalid", QStringLiteral("That code is not right"),
                               {{"attempts_left", kStepUpCodeAttempts - live.wrong}});
        }
        // Makes the code single-use. The flag set next is on the step-up store's own record, so
        // the overview shows it from then on.
        live.code.clear();
        f.mobile->verified = true;
        return jsonReply(200, boost::json::object{{"phone", phoneJson(*f.mobile)}});
    }

    // Issues the step-up challenge whose proof is later spent by remove, and by passkeyOptions
    // when the user already has a passkey.
    Reply challenge(const User &user, const Call &call)
    {
        StepUpIssue issue;
        issue.userId = user.userId;
        // Has to be the same purpose those two handlers pass to spendHeader.
        issue.purpose = QString::fromLatin1(kSecurityPurpose);
        issue.requestedFrom = stepUp.requestedFrom(call, user.userId);
        return jsonReply(201, stepUp.issueJson(stepUp.issue(std::move(issue))));
    }

    // Handles three cases: an active device is left as it is, a removed one is revived, and an
    // unlisted one is added if it is registered to the user. Repeating the call is harmless and
    // answers 204 again.
    Reply allowApprover(const User &user, const Call &call)
    {
        const QString deviceId = call.captures.value(0);
        StepUpFactors &f = stepUp.factors(user.userId);
        const QDateTime now = accounts.now().toUTC();
        for (ApprovalDevice &d : f.approvalDevices)
            if (d.deviceId == deviceId) {
                // A device that is still active keeps its original enrolment time and origin.
                if (d.removedAt) {
                    // Clearing the time moves the device back to the active list of the overview;
                    // the enrolment then counts from now.
                    d.removedAt.reset();
                    d.enrolledAt = now;
                    d.enrolledVia = QStringLiteral("security");
                }
                // Returning for any record with this id keeps the list at one record per device.
                return Reply{204, {}, {}, {}};
            }
        const std::optional<RegisteredDevice> registered = stepUp.registeredDevice(user.userId, deviceId);
        if (!registered)
            return stepUpError(404, "device_not_found", QStringLiteral("No such device"));
        // Label and platform are copied as they are now. The last value is removedAt, unset for an
        // active device.
        f.approvalDevices.append({deviceId, registered->label, registered->platform, now,
                                  QStringLiteral("security"), std::nullopt});
        return Reply{204, {}, {}, {}};
    }

    // Stamps the record instead of erasing it, which keeps it in the overview's removed list and
    // lets allowApprover revive it.
    Reply removeApprover(const User &user, const Call &call)
    {
        const QString deviceId = call.captures.value(0);
        // Records already removed are passed over, so a second removal answers 404 and the first
        // removal time stands.
        for (ApprovalDevice &d : stepUp.factors(user.userId).approvalDevices)
            if (d.deviceId == deviceId && !d.removedAt) {
                d.removedAt = accounts.now().toUTC();
                return Reply{204, {}, {}, {}};
            }
        return stepUpError(404, "device_not_found", QStringLiteral("No such approval device"));
    }
};

} // namespace

// Keeps references to accounts, passkeys and stepUp inside the registered routes, so all three
// must outlive the server's use of them.
void installSecurityRoutes(HttpServer &server, Accounts &accounts, PasskeySignIn &passkeys,
                           StepUpStore &stepUp)
{
    // Each route's closure holds a copy of this pointer, so the state lives until the last of them
    // is gone.
    auto state = std::shared_ptr<SecurityState>(new SecurityState{accounts, passkeys, stepUp, {}, {}});
    using Handler = std::function<Reply(SecurityState &, User &, const Call &)>;
    // Every route answers the signed-in user only.
    const auto route = [&server, &accounts, state](const char *method, const QString &path, Handler handler) {
        server.route(method, path, [&accounts, state, handler](const Call &call) {
            // Looked up on every call, so the handlers get a non-null user and never run for a
            // request without one.
            User *user = authenticatedUser(accounts, call);
            if (!user)
                return unauthorized();
            return handler(*state, *user, call);
        });
    };
    const QString base = QStringLiteral("/me/security");
    // The server matches patterns against the whole path, so this one does not catch the longer
    // paths below it.
    route("GET", base, [](SecurityState &s, User &u, const Call &c) { return s.overview(u, c); });
    route("PUT", base + QStringLiteral("/passkey-login"),
          [](SecurityState &s, User &u, const Call &c) { return s.passkeyLogin(u, c); });
    route("POST", base + QStringLiteral("/passkeys/options"),
          [](SecurityState &s, User &u, const Call &c) { return s.passkeyOptions(u, c); });
    route("POST", base + QStringLiteral("/passkeys"),
          [](SecurityState &s, User &u, const Call &c) { return s.addPasskey(u, c); });
    // The segment is matched while still encoded, so an id containing an encoded slash stays in
    // one piece. "/passkeys/options" fits this pattern too, but the differing method keeps the two
    // routes apart.
    route("PATCH", base + QStringLiteral("/passkeys/([^/]+)"),
          [](SecurityState &s, User &u, const Call &c) { return s.rename(u, c); });
    route("DELETE", base + QStringLiteral("/passkeys/([^/]+)"),
          [](SecurityState &s, User &u, const Call &c) { return s.remove(u, c); });
    route("POST", base + QStringLiteral("/phone/verify/send"),
          [](SecurityState &s, User &u, const Call &) { return s.phoneSend(u); });
    route("POST", base + QStringLiteral("/phone/verify"),
          [](SecurityState &s, User &u, const Call &c) { return s.phoneVerify(u, c); });
    route("POST", base + QStringLiteral("/challenge"),
          [](SecurityState &s, User &u, const Call &c) { return s.challenge(u, c); });
    route("POST", base + QStringLiteral("/approver/([^/]+)/allow"),
          [](SecurityState &s, User &u, const Call &c) { return s.allowApprover(u, c); });
    route("DELETE", base + QStringLiteral("/approver/([^/]+)"),
          [](SecurityState &s, User &u, const Call &c) { return s.removeApprover(u, c); });
}

// Run it after the demo accounts exist: an account that is not found is skipped without an error.
void seedDemoPasskeys(PasskeySignIn &passkeys, Accounts &accounts)
{
    // All seeded times are counted back from the accounts' clock, so the listings look equally old
    // whenever the demo starts.
    const QDateTime now = accounts.now().toUTC();
    if (const User *manager = accounts.findByEmail(QStringLiteral("manager@demo.vorantis.test"))) {
        passkeys.addListingOnly(manager->userId, QStringLiteral("Max's MacBook"), now.addDays(-40),
                                now.addDays(-2), true);
        passkeys.addListingOnly(manager->userId, QStringLiteral("YubiKey 5C"), now.addDays(-120),
                                std::nullopt, false);
    }
    if (const User *op = accounts.findByEmail(QStringLiteral("operator@demo.vorantis.test")))
        passkeys.addListingOnly(op->userId, QStringLiteral("Work phone"), now.addDays(-10), now.addDays(-1),
                                true);
}

} // namespace sim

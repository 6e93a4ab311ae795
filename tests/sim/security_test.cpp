// The stand-in's /me/security: the seeded overview, each change and what it
// refuses, the step-up a passkey removal or a further passkey spends, passkey
// registration and the attestations it refuses, the texted code and its
// cool-down, and the fault rules the client's tests lean on.

#include "sim/faults/fault_rule.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/software_authenticator.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace vo::test {
namespace security_sim {

using Headers = QList<QPair<QByteArray, QByteArray>>;

constexpr const char *kManager = "manager@demo.vorantis.test";
constexpr const char *kOperator = "operator@demo.vorantis.test";
constexpr const char *kAdmin = "admin@demo.vorantis.test";

// Gives back detail.code, or an empty string when the body is no object, has no detail, or its
// detail is not an object holding a code. A refusal of the wrong shape therefore shows up as a
// plain mismatch against the expected code instead of ending the test with an exception.
std::string errorCode(const SimResponse &r)
{
    const auto *o = r.json().if_object();
    const auto *detail = o ? o->if_contains("detail") : nullptr;
    return detail && detail->is_object() && detail->as_object().contains("code")
               ? str(detail->as_object().at("code"))
               : std::string();
}

// Keeps the order of the list, so a comparison with the result also pins the order in which the
// backend lists passkeys.
std::vector<std::string> names(const boost::json::value &list)
{
    std::vector<std::string> out;
    for (const auto &p : list.as_array())
        out.push_back(str(p.at("name")));
    return out;
}

// One fresh backend per test, with the helpers that reach it. Requests go over HTTP; tokens,
// mailboxes and fault rules are taken straight from the backend objects. Time is sim.now, which
// stands still until a test moves it, and this is why exact timestamps and remaining seconds can
// be compared.
struct SecuritySim {
    SimHarness sim;

    // Issues tokens without a sign-in. The account must exist, because the lookup's result is
    // dereferenced at once.
    QByteArray token(const char *email)
    {
        const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
        return sim.backend().accounts().issueTokens(*user).idToken;
    }
    // Sends to /me/security plus path, so an empty path is the overview itself. Routes outside
    // that prefix, such as /stepup, need sim.send or sim.postJson instead. The headers come by
    // value: appending the authorization here leaves the caller's list as it was.
    SimResponse call(const QByteArray &method, const QString &path, const QByteArray &idToken,
                     const boost::json::value &body = nullptr, Headers headers = {})
    {
        // An empty token means no Authorization header at all, which is how a test asks as nobody.
        if (!idToken.isEmpty())
            headers.append({"Authorization", "Bearer " + idToken});
        // A null body is sent as no bytes, not as the JSON text "null".
        return sim.send(
            method, QStringLiteral("/me/security") + path,
            body.is_null() ? QByteArray() : QByteArray::fromStdString(boost::json::serialize(body)), headers);
    }
    // The status check does not stop the test. On a failed call the result may be an empty object,
    // and the caller's next at() then throws, so the first reported failure is the one to read.
    boost::json::object overview(const QByteArray &idToken)
    {
        const SimResponse r = call("GET", {}, idToken);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.json().is_object() ? r.json().as_object() : boost::json::object{};
    }
    // A security challenge of this user, verified by the e-mailed code.
    std::string verifiedChallenge(const char *email, const QByteArray &idToken)
    {
        const SimResponse issued = call("POST", QStringLiteral("/challenge"), idToken);
        EXPECT_EQ(issued.status, 201) << issued.body.toStdString();
        const std::string id = str(issued.json().at("challenge_id"));
        // The step-up routes lie outside /me/security, so call() cannot be used and the
        // authorization is built by hand.
        const Headers auth{{"Authorization", "Bearer " + idToken}};
        const QString base = QStringLiteral("/stepup/") + QString::fromStdString(id);
        EXPECT_EQ(sim.send("POST", base + "/code/send", R"({"rung":"email"})", auth).status, 200);
        // Must follow the send above: the code exists once the mail is written, and last() picks
        // the newest when the mailbox already holds earlier ones.
        const QString code = sim.backend().accounts().mailbox(QString::fromLatin1(email)).last().code;
        // The raw string ends after the opening quote of the value, and the last piece closes it:
        // a code 123456 gives {"code":"123456"}.
        const QByteArray body = QByteArray(R"({"code":")") + code.toLatin1() + "\"}";
        EXPECT_EQ(sim.send("POST", base + "/code/verify", body, auth).status, 200);
        return id;
    }
    // ASSERT_TRUE leaves this helper, not the test that called it. A rule that does not parse is
    // reported with the parser's error and never added, and the test then runs on without its
    // fault.
    void fault(const char *text)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromUtf8(text));
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        sim.server().faults().add(std::move(*p.rule));
    }
    // Passkey creation options ({"challenge_id", "options"}) for a user who needs no step-up.
    boost::json::object creationOptions(const QByteArray &idToken, Headers headers = {})
    {
        // A user who already has passkeys passes a verified challenge as X-Step-Up in headers;
        // without it the status check below fails with a 403.
        const SimResponse r = call("POST", QStringLiteral("/passkeys/options"), idToken, nullptr, headers);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.json().is_object() ? r.json().as_object() : boost::json::object{};
    }
    // Returns the raw answer, so that the same helper serves registrations that succeed and those
    // that must be refused. The challenge_id comes from options while the signed challenge sits
    // inside credential, which lets a test pair the two wrongly on purpose. The name goes out as
    // given, untrimmed.
    SimResponse registerPasskey(const QByteArray &idToken, const boost::json::object &options,
                                const boost::json::value &credential, const char *name = "Desk PC")
    {
        return call(
            "POST", QStringLiteral("/passkeys"), idToken,
            {{"challenge_id", options.at("challenge_id")}, {"credential", credential}, {"name", name}});
    }
};

// The credential with its attestation object replaced.
boost::json::object withAttestation(boost::json::object credential, const QByteArray &attestation)
{
    // The credential is a copy, so the caller's stays usable. Its id, rawId and client data are
    // left alone: whatever the server then objects to comes from the attestation object.
    credential["response"].as_object()["attestationObject"] =
        SoftwareAuthenticator::b64(attestation).toStdString();
    return credential;
}

// Undoes the base64url step of withAttestation, giving the bare CBOR bytes that a test can cut,
// extend or carry over to another credential.
QByteArray attestationOf(const boost::json::object &credential)
{
    return QByteArray::fromBase64(
        QByteArray::fromStdString(str(credential.at("response").at("attestationObject"))),
        QByteArray::Base64UrlEncoding);
}

// Pins the seeds that the other tests build on: the manager has two passkeys in a fixed order, two
// approval devices and one removed, the operator has an unverified phone, and the admin has no
// passkey. Changing a seed means going through the counts and indexes further down as well.
TEST(SimSecurity, TheOverviewFollowsTheSeeds)
{
    SecuritySim s;
    EXPECT_EQ(s.call("GET", {}, {}).status, 401);

    const boost::json::object manager = s.overview(s.token(kManager));
    EXPECT_EQ(names(manager.at("passkeys")), (std::vector<std::string>{"Max's MacBook", "YubiKey 5C"}));
    const auto &macBook = manager.at("passkeys").as_array()[0].as_object();
    EXPECT_EQ(macBook.at("backed_up"), true);
    EXPECT_EQ(str(macBook.at("created_at")), "2026-11-06T10:00:00.000Z");
    EXPECT_TRUE(manager.at("passkeys").as_array()[1].at("last_used_at").is_null());
    EXPECT_EQ(manager.at("phone").at("verified"), true);
    EXPECT_EQ(str(manager.at("phone").at("source")), "self");
    EXPECT_EQ(str(manager.at("email").at("masked")), "m•••@demo.vorantis.test");
    EXPECT_EQ(manager.at("approval_devices").as_array().size(), 2u);
    EXPECT_EQ(str(manager.at("removed_approval_devices").at(0).at("device_id")),
              "approver-manager-old-phone");
    EXPECT_EQ(manager.at("passkey_login_enabled"), true);

    const boost::json::object op = s.overview(s.token(kOperator));
    EXPECT_EQ(names(op.at("passkeys")), std::vector<std::string>{"Work phone"});
    EXPECT_EQ(op.at("phone").at("verified"), false);
    EXPECT_EQ(str(op.at("phone").at("source_client")), "north-works");
    EXPECT_TRUE(s.overview(s.token(kAdmin)).at("passkeys").as_array().empty());

    // This device is told apart by its id.
    const SimResponse mine =
        s.call("GET", {}, s.token(kManager), nullptr, {{"X-Device-Id", "approver-manager-mac"}});
    // Compares the flag with the id match for each device, so the flag has to be true on the Mac
    // and false on the others.
    for (const auto &d : mine.json().at("approval_devices").as_array())
        EXPECT_EQ(d.at("this_device"), str(d.at("device_id")) == "approver-manager-mac");
}

// Each refusal is followed by a check of its own code, and the last one carries a valid name so
// that the unknown id is what the 404 answers.
TEST(SimSecurity, RenamingAndTheSignInSwitch)
{
    SecuritySim s;
    const QByteArray manager = s.token(kManager);
    const std::string id = str(s.overview(manager).at("passkeys").at(1).at("id"));
    const QString path = QStringLiteral("/passkeys/") + QString::fromStdString(id);

    // The blanks around the name are trimmed before it is stored: "  Desk key  " comes back as
    // "Desk key", in the answer and in the overview.
    const SimResponse renamed = s.call("PATCH", path, manager, {{"name", "  Desk key  "}});
    ASSERT_EQ(renamed.status, 200) << renamed.body.toStdString();
    EXPECT_EQ(str(renamed.json().at("passkey").at("name")), "Desk key");
    EXPECT_EQ(names(s.overview(manager).at("passkeys"))[1], "Desk key");

    struct Refusal {
        const char *what;
        QString path;
        boost::json::value body;
        int status;
        const char *code;
    };
    const std::vector<Refusal> refusals{
        {"no name", path, boost::json::object{}, 400, "invalid_request"},
        {"a name not text", path, {{"name", 3}}, 400, "invalid_request"},
        {"too long", path, {{"name", std::string(65, 'k')}}, 400, "invalid_request"},
        {"unknown id", QStringLiteral("/passkeys/nope"), {{"name", "x"}}, 404, "passkey_not_found"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        const SimResponse answer = s.call("PATCH", r.path, manager, r.body);
        EXPECT_EQ(answer.status, r.status);
        EXPECT_EQ(errorCode(answer), r.code);
    }
    // Another user's passkey is not found.
    EXPECT_EQ(s.call("PATCH", path, s.token(kOperator), {{"name", "mine"}}).status, 404);

    EXPECT_EQ(s.call("PUT", QStringLiteral("/passkey-login"), manager, {{"enabled", false}}).status, 200);
    EXPECT_EQ(s.overview(manager).at("passkey_login_enabled"), false);
    // Text in place of a boolean is refused rather than converted, and the switch stays as the
    // call before left it.
    EXPECT_EQ(s.call("PUT", QStringLiteral("/passkey-login"), manager, {{"enabled", "no"}}).status, 400);
    EXPECT_EQ(s.overview(manager).at("passkey_login_enabled"), false);
}

// The challenge goes through three states here: issued, verified by code, and consumed by a
// removal. Before it is verified the answer is 403, after it is consumed 409, so a client can tell
// "do the step-up" from "this one is used up".
TEST(SimSecurity, RemovingAPasskeySpendsAVerifiedChallengeOfThisUser)
{
    SecuritySim s;
    const QByteArray manager = s.token(kManager);
    const QByteArray op = s.token(kOperator);
    // A copy, not a reference: the overview it is read from is a temporary that is gone after this
    // line.
    const auto passkeys = s.overview(manager).at("passkeys").as_array();
    const QString first = QStringLiteral("/passkeys/") + QString::fromStdString(str(passkeys[0].at("id")));
    const QString second = QStringLiteral("/passkeys/") + QString::fromStdString(str(passkeys[1].at("id")));

    const SimResponse issued = s.call("POST", QStringLiteral("/challenge"), manager);
    const QByteArray pending = QByteArray::fromStdString(str(issued.json().at("challenge_id")));
    // Fully verified, but by the operator. Its refusal below can therefore come from nothing but
    // the owner being someone else.
    const QByteArray theirs = QByteArray::fromStdString(s.verifiedChallenge(kOperator, op));
    struct Case {
        const char *what;
        Headers headers;
    };
    for (const Case &c : std::vector<Case>{{"no step-up", {}},
                                           {"not verified yet", {{"X-Step-Up", pending}}},
                                           {"another user's", {{"X-Step-Up", theirs}}},
                                           {"unknown", {{"X-Step-Up", "nope"}}}}) {
        SCOPED_TRACE(c.what);
        // The four cases share one answer, so the caller does not learn whether a challenge id
        // exists or belongs to another user.
        const SimResponse refused = s.call("DELETE", first, manager, nullptr, c.headers);
        EXPECT_EQ(refused.status, 403);
        EXPECT_EQ(errorCode(refused), "stepup_required");
    }
    // A refusal must leave the list untouched; both passkeys are needed by the steps that follow.
    EXPECT_EQ(s.overview(manager).at("passkeys").as_array().size(), 2u);

    const QByteArray verified = QByteArray::fromStdString(s.verifiedChallenge(kManager, manager));
    EXPECT_EQ(s.call("DELETE", first, manager, nullptr, {{"X-Step-Up", verified}}).status, 204);
    EXPECT_EQ(names(s.overview(manager).at("passkeys")), std::vector<std::string>{"YubiKey 5C"});
    // Spent on use: the second passkey needs a challenge of its own.
    const SimResponse again = s.call("DELETE", second, manager, nullptr, {{"X-Step-Up", verified}});
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(errorCode(again), "challenge_consumed");
    // An unknown passkey is refused before a challenge is spent.
    const QByteArray another = QByteArray::fromStdString(s.verifiedChallenge(kManager, manager));
    EXPECT_EQ(s.call("DELETE", first, manager, nullptr, {{"X-Step-Up", another}}).status, 404);
    // The same challenge that came with the 404 still removes a passkey, which shows that the
    // failed call did not use it up.
    EXPECT_EQ(s.call("DELETE", second, manager, nullptr, {{"X-Step-Up", another}}).status, 204);
}

// Follows the cool-down on the hand-moved clock. The text goes out at 0 s with 30 s to wait; at 10
// s the refusal reports 30 - 10 = 20 s left; at 10 + 20 = 30 s exactly, sending is allowed again.
TEST(SimSecurity, TheNumberIsVerifiedByATextedCode)
{
    SecuritySim s;
    const QByteArray op = s.token(kOperator);
    const QString number = QStringLiteral("+447700900456");
    const SimResponse sent = s.call("POST", QStringLiteral("/phone/verify/send"), op);
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    EXPECT_EQ(sent.json().at("resend_after_s"), 30);
    EXPECT_EQ(str(sent.json().at("masked")), "+44 •••• ••0456");
    // Texts land in the same mailbox store as mails, keyed by the phone number instead of an
    // address.
    ASSERT_EQ(s.sim.backend().accounts().mailbox(number).size(), 1);

    s.sim.now = s.sim.now.addSecs(10);
    const SimResponse early = s.call("POST", QStringLiteral("/phone/verify/send"), op);
    EXPECT_EQ(early.status, 429);
    EXPECT_EQ(errorCode(early), "resend_cooldown");
    EXPECT_EQ(early.json().at("detail").at("resend_after_s"), 20);
    s.sim.now = s.sim.now.addSecs(20);
    ASSERT_EQ(s.call("POST", QStringLiteral("/phone/verify/send"), op).status, 200);
    // Read after the second send, so this is the newest code rather than the one from the first
    // text.
    const QString code = s.sim.backend().accounts().mailbox(number).last().code;

    const SimResponse wrong = s.call("POST", QStringLiteral("/phone/verify"), op, {{"code", "000000x"}});
    EXPECT_EQ(wrong.status, 400);
    // One wrong try leaves four, and the right code is still accepted after it.
    EXPECT_EQ(wrong.json().at("detail").at("attempts_left"), 4);
    const SimResponse right =
        s.call("POST", QStringLiteral("/phone/verify"), op, {{"code", code.toStdString()}});
    ASSERT_EQ(right.status, 200) << right.body.toStdString();
    EXPECT_EQ(right.json().at("phone").at("verified"), true);
    EXPECT_EQ(s.overview(op).at("phone").at("verified"), true);
    // The clock has not moved since the second text, so the cool-down is still running. That the
    // answer is phone_verified shows that the verified state is looked at before the waiting time.
    EXPECT_EQ(errorCode(s.call("POST", QStringLiteral("/phone/verify/send"), op)), "phone_verified");
}

// Starts from two approval devices and one removed. A removal moves one across, giving 1 and 2,
// and allowing it moves it back, giving 2 again.
TEST(SimSecurity, ApprovalDevicesAreRemovedAndAllowedBack)
{
    SecuritySim s;
    const QByteArray manager = s.token(kManager);
    EXPECT_EQ(s.call("DELETE", QStringLiteral("/approver/approver-manager-mac"), manager).status, 204);
    boost::json::object o = s.overview(manager);
    EXPECT_EQ(o.at("approval_devices").as_array().size(), 1u);
    EXPECT_EQ(o.at("removed_approval_devices").as_array().size(), 2u);
    // The device is in the removed list by now, which does not count as an approver to remove.
    EXPECT_EQ(s.call("DELETE", QStringLiteral("/approver/approver-manager-mac"), manager).status, 404);

    EXPECT_EQ(s.call("POST", QStringLiteral("/approver/approver-manager-mac/allow"), manager).status, 204);
    o = s.overview(manager);
    // Fatal, because the next line reads index 1. The device that was allowed back stands last and
    // is marked as enrolled through this page, not as it was before.
    ASSERT_EQ(o.at("approval_devices").as_array().size(), 2u);
    EXPECT_EQ(str(o.at("approval_devices").at(1).at("enrolled_via")), "security");
    EXPECT_EQ(s.call("POST", QStringLiteral("/approver/nobody/allow"), manager).status, 404);

    // A device registered for push becomes an approver under its own label.
    const Headers auth{{"Authorization", "Bearer " + manager}};
    ASSERT_EQ(
        s.sim
            .send("POST", QStringLiteral("/me/devices"),
                  R"({"deviceId":"desk/1","fcmToken":"t","platform":"linux","notificationsEnabled":true,)"
                  R"("label":"Control room PC"})",
                  auth)
            .status,
        200);
    // The id desk/1 contains a slash, so it is sent as %2F. Left bare it would split into two path
    // segments and no longer fit the route.
    EXPECT_EQ(s.call("POST", QStringLiteral("/approver/desk%2F1/allow"), manager).status, 204);
    o = s.overview(manager);
    EXPECT_EQ(str(o.at("approval_devices").as_array().back().at("label")), "Control room PC");
}

// A rule names a method and a path, then what to do, and count=1 makes it act on a single request.
// The first overview call gets the 503 and the second passes.
TEST(SimSecurity, FaultRulesTakeTheRoutes)
{
    SecuritySim s;
    const QByteArray manager = s.token(kManager);
    s.fault("GET /me/security status=503 count=1");
    EXPECT_EQ(s.call("GET", {}, manager).status, 503);
    EXPECT_EQ(s.call("GET", {}, manager).status, 200);

    const QString path = QStringLiteral("/passkeys/") +
                         QString::fromStdString(str(s.overview(manager).at("passkeys").at(0).at("id")));
    // Obtained before the rule is added, so that the one faulted request is the removal.
    const QByteArray verified = QByteArray::fromStdString(s.verifiedChallenge(kManager, manager));
    // The star stands for the passkey's id. With commit_then_drop the handler does its work and
    // the connection closes without an answer, which is the case where a client cannot know
    // whether its change took place.
    s.fault("DELETE /me/security/passkeys/* commit_then_drop count=1");
    const SimResponse dropped = s.call("DELETE", path, manager, nullptr, {{"X-Step-Up", verified}});
    // The answer is lost, the removal stands. (Qt sends a request once more
    // when its connection closes unanswered: that one finds no such passkey.)
    EXPECT_TRUE(dropped.status == 0 || errorCode(dropped) == "passkey_not_found") << dropped.status;
    EXPECT_EQ(s.overview(manager).at("passkeys").as_array().size(), 1u);
}

// The step-up is asked for when the options are fetched, not when the credential is registered.
// Whether it is needed depends on the passkeys the account holds at that moment.
TEST(SimSecurity, AFurtherPasskeyNeedsAVerifiedChallengeTheFirstNone)
{
    SecuritySim s;
    // No passkey yet: the options come without a step-up, in the WebAuthn creation form.
    const boost::json::object first = s.creationOptions(s.token(kAdmin));
    const auto &o = first.at("options").as_object();
    EXPECT_FALSE(str(first.at("challenge_id")).empty());
    EXPECT_EQ(str(o.at("rp").at("id")), "vorantis.io");
    EXPECT_EQ(str(o.at("user").at("name")), kAdmin);
    EXPECT_FALSE(str(o.at("user").at("id")).empty());
    // Decoded from base64url, the challenge has to be 32 bytes long.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(str(o.at("challenge"))),
                                     QByteArray::Base64UrlEncoding)
                  .size(),
              32);
    // ES256 (-7) is the sole algorithm on offer; the registration test below relies on it when an
    // RS256 key is refused.
    EXPECT_EQ(o.at("pubKeyCredParams"), boost::json::value(boost::json::array{
                                            boost::json::object{{"type", "public-key"}, {"alg", -7}}}));
    EXPECT_EQ(str(o.at("attestation")), "none");
    EXPECT_EQ(str(o.at("authenticatorSelection").at("residentKey")), "required");
    EXPECT_TRUE(o.at("excludeCredentials").as_array().empty());

    // With passkeys: a verified security challenge of this user, once.
    const QByteArray manager = s.token(kManager);
    const SimResponse issued = s.call("POST", QStringLiteral("/challenge"), manager);
    const QByteArray pending = QByteArray::fromStdString(str(issued.json().at("challenge_id")));
    const QByteArray theirs = QByteArray::fromStdString(s.verifiedChallenge(kOperator, s.token(kOperator)));
    struct Case {
        const char *what;
        Headers headers;
    };
    for (const Case &c : std::vector<Case>{{"no step-up", {}},
                                           {"not verified yet", {{"X-Step-Up", pending}}},
                                           {"another user's", {{"X-Step-Up", theirs}}}}) {
        SCOPED_TRACE(c.what);
        const SimResponse refused =
            s.call("POST", QStringLiteral("/passkeys/options"), manager, nullptr, c.headers);
        EXPECT_EQ(refused.status, 403);
        EXPECT_EQ(errorCode(refused), "stepup_required");
    }
    const QByteArray verified = QByteArray::fromStdString(s.verifiedChallenge(kManager, manager));
    const boost::json::object further = s.creationOptions(manager, {{"X-Step-Up", verified}});
    // The passkeys the account has are not to be made again on the same authenticator.
    std::vector<std::string> excluded;
    for (const auto &e : further.at("options").at("excludeCredentials").as_array())
        excluded.push_back(str(e.at("id")));
    std::vector<std::string> held;
    // Named, so that it lives as long as the loop over its passkeys; looping straight over a
    // call's result would leave the array dangling.
    const boost::json::object now = s.overview(manager);
    for (const auto &p : now.at("passkeys").as_array())
        held.push_back(str(p.at("id")));
    // Compares order as well as content: the excluded ids come in the order in which the overview
    // lists the passkeys.
    EXPECT_EQ(excluded, held);
    // No passkey was registered in between, so it is the options call itself that consumed the
    // challenge. A client that throws its options away needs a new step-up.
    const SimResponse again =
        s.call("POST", QStringLiteral("/passkeys/options"), manager, nullptr, {{"X-Step-Up", verified}});
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(errorCode(again), "challenge_consumed");
}

// Takes one credential through its life: registered, listed, used to sign in, used for a step-up.
// The same authenticator object has to make the later assertions, since it holds the private key.
TEST(SimSecurity, ARegisteredPasskeyListsSignsInAndAnswersAStepUp)
{
    SecuritySim s;
    const QByteArray admin = s.token(kAdmin);
    SoftwareAuthenticator authenticator;
    const boost::json::object options = s.creationOptions(admin);
    CreationTweaks synced;
    // 0x45 is user present (0x01), user verified (0x04) and attested credential data (0x40). With
    // 0x08 and 0x10 added the flags are 0x5d, and backed_up in the answer follows from them.
    synced.flags = 0x45 | 0x08 | 0x10; // backup eligible and backed up
    const boost::json::object credential = authenticator.create(options.at("options").as_object(), synced);
    const SimResponse added = s.registerPasskey(admin, options, credential, "  Desk PC  ");
    ASSERT_EQ(added.status, 201) << added.body.toStdString();
    const auto &passkey = added.json().at("passkey").as_object();
    EXPECT_EQ(str(passkey.at("id")), authenticator.credentialId.toStdString());
    EXPECT_EQ(str(passkey.at("name")), "Desk PC");
    EXPECT_EQ(passkey.at("backed_up"), true);
    EXPECT_EQ(str(passkey.at("created_at")), "2026-12-16T10:00:00.000Z");
    EXPECT_TRUE(passkey.at("last_used_at").is_null());
    // The overview must show the very object that the registration returned, and nothing besides
    // it.
    EXPECT_EQ(s.overview(admin).at("passkeys").as_array(), boost::json::array{passkey});

    // The challenge took its one registration.
    SoftwareAuthenticator other;
    // A different authenticator makes a credential the server has not seen, so the refusal is
    // about the spent challenge and not about a duplicate id.
    const SimResponse replayed =
        s.registerPasskey(admin, options, other.create(options.at("options").as_object()));
    EXPECT_EQ(replayed.status, 400);
    EXPECT_EQ(errorCode(replayed), "challenge_invalid");

    // Its key signs a passkey sign-in (once the account allows one) ...
    s.sim.now = s.sim.now.addSecs(60);
    ASSERT_EQ(s.call("PUT", QStringLiteral("/passkey-login"), admin, {{"enabled", true}}).status, 200);
    // Asked without a token or an e-mail address: the account is found through the credential that
    // answers.
    const SimResponse signInOptions =
        s.sim.postJson(QStringLiteral("/auth/passkey/options"), boost::json::object{});
    ASSERT_EQ(signInOptions.status, 200);
    const SimResponse signedIn = s.sim.postJson(
        QStringLiteral("/auth/passkey/login"),
        {{"challenge_id", signInOptions.json().at("challenge_id")},
         {"client", "native"},
         {"credential", authenticator.assert_(signInOptions.json().at("options").as_object())}});
    EXPECT_EQ(signedIn.status, 200) << signedIn.body.toStdString();
    // The clock went on by 60 s after the registration, so 10:01:00 is the sign-in's time and
    // cannot be mistaken for created_at at 10:00:00.
    EXPECT_EQ(str(s.overview(admin).at("passkeys").at(0).at("last_used_at")), "2026-12-16T10:01:00.000Z");

    // ... and answers a step-up, which now offers it.
    const SimResponse issued = s.call("POST", QStringLiteral("/challenge"), admin);
    const auto &rungOptions = issued.json().at("rungs").at("passkey").at("options").as_object();
    EXPECT_EQ(str(rungOptions.at("allowCredentials").at(0).at("id")),
              authenticator.credentialId.toStdString());
    // Goes through postJson with the admin's token, because the step-up route is not under
    // /me/security.
    const SimResponse answered = s.sim.postJson(
        QStringLiteral("/stepup/") + QString::fromStdString(str(issued.json().at("challenge_id"))) +
            QStringLiteral("/passkey"),
        {{"credential", authenticator.assert_(rungOptions)}}, admin);
    EXPECT_EQ(answered.status, 200) << answered.body.toStdString();
    EXPECT_EQ(str(answered.json().at("status")), "verified");
}

// The admin starts without a passkey and each refused registration must leave it so; that is what
// lets creationOptions(admin) work again and again without a step-up. If one of these cases were
// accepted by mistake, the next options call would answer 403. The one registration meant to
// succeed for the admin therefore comes last.
TEST(SimSecurity, RegistrationsThatDoNotHoldAreRefused)
{
    SecuritySim s;
    const QByteArray admin = s.token(kAdmin);
    SoftwareAuthenticator authenticator;
    const auto create = [&](const boost::json::object &options, CreationTweaks tweaks = {}) {
        return authenticator.create(options.at("options").as_object(), tweaks);
    };
    // Starts from the default tweaks and changes one thing, so each case below is wrong in a
    // single respect.
    const auto tweaked = [](auto change) {
        CreationTweaks t;
        change(t);
        return t;
    };

    struct Case {
        const char *what;
        CreationTweaks tweaks;
    };
    // The flag cases each break one bit rule: 0x44 lacks 0x01 (user present), 0x05 lacks 0x40
    // (attested credential data), and 0x55 sets 0x10 (backed up) without 0x08 (eligible). The
    // other origin begins with the right domain, so comparing a prefix would not be enough. -257
    // is RS256, which the options did not offer.
    const std::vector<Case> bent{
        {"an assertion's type", tweaked([](CreationTweaks &t) { t.type = "webauthn.get"; })},
        {"another origin", tweaked([](CreationTweaks &t) { t.origin = "https://vorantis.io.example"; })},
        {"another relying party", tweaked([](CreationTweaks &t) { t.rpId = "example.com"; })},
        {"the user not present", tweaked([](CreationTweaks &t) { t.flags = 0x44; })},
        {"no attested credential flag", tweaked([](CreationTweaks &t) { t.flags = 0x05; })},
        {"backed up without being eligible", tweaked([](CreationTweaks &t) { t.flags = 0x55; })},
        {"an RS256 key", tweaked([](CreationTweaks &t) { t.alg = -257; })},
    };
    for (const Case &c : bent) {
        SCOPED_TRACE(c.what);
        // New options for each case, so that a challenge spent by the case before cannot be the
        // reason for the refusal.
        const boost::json::object options = s.creationOptions(admin);
        const SimResponse refused = s.registerPasskey(admin, options, create(options, c.tweaks));
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(errorCode(refused), "passkey_invalid");
    }

    // Attestation objects that are not what a "none" attestation is.
    const QByteArray good = attestationOf(create(s.creationOptions(admin)));
    QByteArray packed = good;
    // In CBOR the letter d (0x64) opens a text of four characters. The replacement is four
    // characters long too, so the map stays well formed and differs in the format's name alone.
    packed.replace("dnone", "dpckd");
    // Lengths are given explicitly because some of these bytes are zero, and "fmt" is a separate
    // literal because its f would be read as part of the hex escape. 10000 nested arrays would
    // exhaust the stack of a parser that recurses without a limit. In the last case the flags
    // announce attested credential data, but 32 + 7 = 39 bytes end two bytes into it.
    const std::vector<std::pair<const char *, QByteArray>> malformed{
        {"not CBOR", QByteArray("\xff\xff\xff", 3)},
        {"cut short", good.left(good.size() / 2)},
        {"bytes after the map", good + QByteArray(1, '\0')},
        {"a text, not a map", QByteArray("\x64none", 5)},
        {"an unterminated indefinite map", QByteArray("\xbf\x63"
                                                      "fmt",
                                                      5)},
        {"a map claiming 2^64 entries", QByteArray("\xbb\xff\xff\xff\xff\xff\xff\xff\xff", 9)},
        {"deep nesting", QByteArray(10000, '\x81') + QByteArray(1, '\0')},
        {"too large", QByteArray(20000, '\x40')},
        {"another format", packed},
        {"the authenticator data cut short",
         SoftwareAuthenticator::noneAttestation(
             QCryptographicHash::hash("vorantis.io", QCryptographicHash::Sha256) +
             QByteArray("\x45\0\0\0\0\0\0", 7))},
    };
    for (const auto &[what, bytes] : malformed) {
        SCOPED_TRACE(what);
        const boost::json::object options = s.creationOptions(admin);
        // The credential is made for these very options, so type, origin and challenge are right
        // and the attestation is what fails.
        boost::json::object credential = withAttestation(create(options), bytes);
        const SimResponse refused = s.registerPasskey(admin, options, credential);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(errorCode(refused), "passkey_invalid");
    }

    // A credential whose id is not the attested one, and bodies that are not credentials.
    {
        const boost::json::object options = s.creationOptions(admin);
        // id and rawId are changed alike, so they agree with each other and differ from the id
        // inside the authenticator data.
        boost::json::object credential = create(options);
        credential["id"] = "c23jKQ2yCH7fwBBp";
        credential["rawId"] = "c23jKQ2yCH7fwBBp";
        EXPECT_EQ(errorCode(s.registerPasskey(admin, options, credential)), "passkey_invalid");
        const boost::json::object next = s.creationOptions(admin);
        EXPECT_EQ(errorCode(s.registerPasskey(admin, next, "not a credential")), "passkey_invalid");
    }

    // Challenges: another options call's, another user's, an expired one.
    {
        // Both challenges are open and belong to the admin. Naming b while the client data answers
        // a is a bad credential (passkey_invalid), whereas a challenge that is foreign, spent or
        // expired gives challenge_invalid.
        const boost::json::object a = s.creationOptions(admin);
        const boost::json::object b = s.creationOptions(admin);
        EXPECT_EQ(errorCode(s.registerPasskey(admin, b, create(a))), "passkey_invalid")
            << "answers a, sent as b";

        const QByteArray super = s.token("super@vorantis.test");
        const boost::json::object theirs = s.creationOptions(super);
        const SimResponse foreign = s.registerPasskey(admin, theirs, create(theirs));
        EXPECT_EQ(foreign.status, 400);
        EXPECT_EQ(errorCode(foreign), "challenge_invalid");
        // It stays theirs to use.
        EXPECT_EQ(s.registerPasskey(super, theirs, create(theirs)).status, 201);

        const boost::json::object late = s.creationOptions(admin);
        // One second past five minutes, which is beyond the life of a registration challenge.
        s.sim.now = s.sim.now.addSecs(301);
        EXPECT_EQ(errorCode(s.registerPasskey(admin, late, create(late))), "challenge_invalid");
    }

    // The same credential twice: a "none" attestation binds nothing to the
    // challenge, so only the id tells a copy apart.
    {
        const boost::json::object first = s.creationOptions(admin);
        const boost::json::object credential = create(first);
        ASSERT_EQ(s.registerPasskey(admin, first, credential).status, 201);
        ASSERT_EQ(s.call("POST", QStringLiteral("/passkeys/options"), admin).status, 403)
            << "a further passkey needs a step-up";
        const QByteArray verified = QByteArray::fromStdString(s.verifiedChallenge(kAdmin, admin));
        const boost::json::object third = s.creationOptions(admin, {{"X-Step-Up", verified}});
        // Client data made for the third challenge, joined with the first credential's
        // attestation. The ids set next must match the attested one; otherwise the answer would be
        // passkey_invalid before the duplicate is noticed.
        boost::json::object sameId = withAttestation(create(third), attestationOf(credential));
        sameId["id"] = credential.at("id");
        sameId["rawId"] = credential.at("id");
        const SimResponse duplicate = s.registerPasskey(admin, third, sameId);
        EXPECT_EQ(duplicate.status, 409);
        EXPECT_EQ(errorCode(duplicate), "passkey_exists");
    }
    // One registration succeeded for the admin, so one passkey is listed: none of the refused
    // attempts left anything behind.
    EXPECT_EQ(s.overview(admin).at("passkeys").as_array().size(), 1u);
}

// The counterpart of the dropped removal: the client gets no answer, yet the passkey is there when
// it next reads the overview. The name checked at the end is the helper's default.
TEST(SimSecurity, ARegistrationWhoseAnswerIsLostStands)
{
    SecuritySim s;
    const QByteArray admin = s.token(kAdmin);
    SoftwareAuthenticator authenticator;
    const boost::json::object options = s.creationOptions(admin);
    s.fault("POST /me/security/passkeys commit_then_drop count=1");
    const SimResponse dropped =
        s.registerPasskey(admin, options, authenticator.create(options.at("options").as_object()));
    // Should the connection's loss make Qt send it again, the challenge is spent by then.
    EXPECT_TRUE(dropped.status == 0 || errorCode(dropped) == "challenge_invalid") << dropped.status;
    EXPECT_EQ(names(s.overview(admin).at("passkeys")), std::vector<std::string>{"Desk PC"});
}

} // namespace security_sim
} // namespace vo::test

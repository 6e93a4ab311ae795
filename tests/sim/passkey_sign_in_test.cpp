// The stand-in's passkey sign-in: assertion checks, the one-time code step and
// the limits on guessing.

#include "sim/auth/passkeys.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/software_authenticator.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

// Pairs one simulated backend with one software authenticator whose key is registered for the
// given account. Tests drive it in order: `options()`, `login()` with the challenge from it, and
// `totp()` where the account asks for a code.
struct PasskeySim {
    SimHarness sim;
    SoftwareAuthenticator key;

    // Registers the public key through the simulator's own route, without a browser ceremony. The
    // server picks the credential id, and the authenticator has to take it over, or its assertions
    // would name a key the server does not know.
    explicit PasskeySim(const char *email)
    {
        const SimResponse r = sim.postJson(
            QStringLiteral("/sim/passkeys"),
            {{"email", email}, {"public_key", SoftwareAuthenticator::b64(key.publicKeyDer()).toStdString()}});
        EXPECT_EQ(r.status, 201);
        key.credentialId = QString::fromStdString(str(r.json().at("credential_id")));
    }
    // Asks for a new challenge without naming an account; the credential in the assertion tells
    // who signs in. The returned id belongs to these options and must go back with the assertion
    // made from them.
    std::pair<std::string, boost::json::object> options()
    {
        const SimResponse r = sim.postJson(QStringLiteral("/auth/passkey/options"), boost::json::object{});
        EXPECT_EQ(r.status, 200);
        return {str(r.json().at("challenge_id")), r.json().at("options").as_object()};
    }
    SimResponse login(const std::string &challengeId, const boost::json::object &credential)
    {
        return sim.postJson(
            QStringLiteral("/auth/passkey/login"),
            {{"challenge_id", challengeId}, {"credential", credential}, {"client", "native"}});
    }
    SimResponse totp(const std::string &session, const QString &code)
    {
        return sim.postJson(QStringLiteral("/auth/passkey/totp"),
                            {{"session", session}, {"code", code.toStdString()}, {"client", "native"}});
    }
};

TEST(PasskeySignIn, TotpFollowsRfc6238)
{
    // RFC 6238's SHA-1 vectors, last six digits; secret "12345678901234567890" in base32.
    const QString secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    // Time counts in steps of 30 s, so second 59 falls in step 1.
    EXPECT_EQ(sim::totpCode(secret, QDateTime::fromSecsSinceEpoch(59, Qt::UTC)), "287082");
    // The leading zero has to survive, which is why codes are handled as text and not as numbers.
    EXPECT_EQ(sim::totpCode(secret, QDateTime::fromSecsSinceEpoch(1111111109, Qt::UTC)), "081804");
    EXPECT_EQ(sim::totpCode(secret, QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC)), "279037");
    // A secret that cannot be decoded gives an empty string rather than a code computed from part
    // of it.
    EXPECT_TRUE(sim::totpCode(QStringLiteral("not base32!"), QDateTime::currentDateTimeUtc()).isEmpty());
}

TEST(PasskeySignIn, AValidAssertionSignsInOnceAndForgeriesAreRefused)
{
    PasskeySim p("operator@demo.vorantis.test");
    auto [id, options] = p.options();

    // Wrong origin, tampered signature: refused, and each spends its challenge.
    EXPECT_EQ(p.login(id, p.key.assert_(options, QStringLiteral("https://evil.example"))).status, 401);
    // This assertion is valid in itself, so the 400 comes from the spent challenge alone; an
    // assertion that fails its checks gets 401.
    EXPECT_EQ(p.login(id, p.key.assert_(options)).status, 400) << "a challenge is used once";

    auto [id2, options2] = p.options();
    auto forged = p.key.assert_(options2);
    // Just the signature is replaced after a proper assertion was made, so nothing else can be the
    // cause of the refusal.
    forged["response"].as_object()["signature"] =
        SoftwareAuthenticator::b64(QByteArray(70, 'x')).toStdString();
    EXPECT_EQ(p.login(id2, forged).status, 401);

    auto [id3, options3] = p.options();
    const SimResponse ok = p.login(id3, p.key.assert_(options3));
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    const QByteArray idToken = QByteArray::fromStdString(str(ok.json().at("id_token")));
    EXPECT_EQ(str(jwtPayload(idToken).at("email")), "operator@demo.vorantis.test");
    EXPECT_FALSE(str(ok.json().at("refresh_token")).empty());

    // A cloned authenticator replays an old counter.
    p.key.counter -= 1;
    // The challenge is fresh and the signature genuine, which leaves the counter, no higher than
    // the last one accepted, as the reason for the 401.
    auto [id4, options4] = p.options();
    EXPECT_EQ(p.login(id4, p.key.assert_(options4)).status, 401);
}

TEST(PasskeySignIn, AuthenticatorCodeStepAndItsAttemptLimit)
{
    PasskeySim p("manager@demo.vorantis.test");
    auto [id, options] = p.options();
    const SimResponse first = p.login(id, p.key.assert_(options));
    // The passkey is accepted but the account also wants a code. No tokens are issued yet; the
    // session id at the top level of the body links the code to this sign-in.
    ASSERT_EQ(first.status, 409);
    EXPECT_EQ(str(first.json().at("detail").at("code")), "totp_required");
    const std::string session = str(first.json().at("session"));

    // The code is computed for the simulator's time, because the server checks it against that
    // clock and not the machine's. The secret has to be the one the manager's account holds.
    const QString right = sim::totpCode(QStringLiteral("JBSWY3DPEHPK3PXP"), p.sim.now);
    // The right code could happen to be 000000, so another wrong one is kept ready for that case.
    const QString wrong =
        right == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    EXPECT_EQ(str(p.totp(session, wrong).json().at("code")), "totp_invalid");
    // One wrong code leaves the session open, and a space before the digits is tolerated.
    const SimResponse ok = p.totp(session, QStringLiteral(" ") + right);
    ASSERT_EQ(ok.status, 200);
    EXPECT_EQ(p.totp(session, right).status, 401) << "the session ends with the sign-in";

    // The first session is used up, so the limit is tried on a new one, which takes a whole new
    // passkey sign-in.
    auto [id2, options2] = p.options();
    const std::string again = str(p.login(id2, p.key.assert_(options2)).json().at("session"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.totp(again, wrong).status, 401);
    // Four wrong codes got 401; the fifth reaches the limit and gets 429. After that even the
    // right code finds no session.
    EXPECT_EQ(p.totp(again, wrong).status, 429);
    EXPECT_EQ(p.totp(again, right).status, 401) << "five wrong codes end the session";
}

TEST(PasskeySignIn, SwitchedOffAccountsAndUnknownKeysAreRefused)
{
    PasskeySim admin("admin@demo.vorantis.test");
    auto [id, options] = admin.options();
    // The assertion is sound, so the 403 is about the account's setting and differs from the 401
    // of a failed check.
    const SimResponse off = admin.login(id, admin.key.assert_(options));
    EXPECT_EQ(off.status, 403);
    EXPECT_EQ(str(off.json().at("detail").at("code")), "passkey_login_disabled");

    // This authenticator has a key of its own that was never registered, and an id the server did
    // not give out.
    SoftwareAuthenticator stranger;
    stranger.credentialId = QStringLiteral("unknown");
    auto [id2, options2] = admin.options();
    EXPECT_EQ(admin.login(id2, stranger.assert_(options2)).status, 401);
    // A public key that cannot be used is refused at registration, before any sign-in could depend
    // on it.
    EXPECT_EQ(admin.sim
                  .postJson(QStringLiteral("/sim/passkeys"),
                            {{"email", "admin@demo.vorantis.test"}, {"public_key", "AAAA"}})
                  .status,
              400);
}

} // namespace
} // namespace vo::test

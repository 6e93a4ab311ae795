/*
 * Checks how the auth backend client turns HTTP answers into typed results, against a local test
 * server. Each test scripts a status and a body, runs one client call to its end, and looks at the
 * result and sometimes at the request the server recorded. Status and body are judged together, so
 * a good body under an error status still has to fail. Refusals mostly come back as values, while
 * the who-am-I call throws for a server error or a beta refusal. The scripted answer stays in
 * force until it is replaced, so it must be set before the call it is meant for.
 */
#include "app/features/auth/bff_client.h"
#include "tests/support/run_task.h"
#include "tests/support/test_server.h"
#include "tests/support/fake_clock.h"
#include "lib/http/transport_error.h"
#include "app/core/config/app_config.h"

#include <gtest/gtest.h>

using namespace vo;

namespace {

// A server with one answer for each GET and POST, whatever the path, and a client pointed at it.
// Because the path is not checked, a test that cares about the request must look at the recorded
// ones.
struct Bff {
    vo::test::TestServer server;
    int status = 200;
    QByteArray body;
    std::shared_ptr<BffClient> client;
    Bff()
    {
        for (const char *m : {"GET", "POST"})
            server.route(m, ".*", [this](const sim::Call &) { return sim::Reply::json(status, body); });
        client = BffClient::forBase(server.url().toString());
    }
    void answer(int s, const QByteArray &b)
    {
        status = s;
        body = b;
    }
};

TEST(BffClient, DemoCredentialAndDemoFlagTables)
{
    Bff b;
    b.answer(200, R"({"email":"demo@x.test","password":"pw"})");
    EXPECT_EQ(vo::test::runTask(b.client->fetchDemoCredential())->email, "demo@x.test");
    // Each row lacks one condition for a credential: an empty password, a body that is not an
    // object, and a complete body under status 500.
    for (auto [status, body] : {std::pair{200, R"({"email":"demo@x.test","password":""})"},
                                std::pair{200, R"([1])"}, std::pair{500, R"({"email":"a","password":"b"})"}}) {
        b.answer(status, body);
        EXPECT_FALSE(vo::test::runTask(b.client->fetchDemoCredential())) << body;
    }

    b.answer(200, R"({"demo":true})");
    EXPECT_EQ(vo::test::runTask(b.client->fetchMeDemo("tok")), std::optional<bool>(true));
    EXPECT_EQ(b.server.requests().last().header("Authorization"), "Bearer tok");
    // No answer is kept apart from a plain false: a refused token and a "demo" that is not a
    // boolean both give an empty optional.
    b.answer(401, R"({"code":"unauthenticated"})");
    EXPECT_EQ(vo::test::runTask(b.client->fetchMeDemo("tok")), std::nullopt);
    b.answer(200, R"({"demo":"yes"})");
    EXPECT_EQ(vo::test::runTask(b.client->fetchMeDemo("tok")), std::nullopt);
}

TEST(BffClient, ForgotPasswordAndInvitationTables)
{
    Bff b;
    // Status 204 is what counts as accepted. A 200 with an empty object is a failure.
    b.answer(204, "");
    EXPECT_TRUE(vo::test::runTask(b.client->forgotPassword("a@x.test")));
    b.answer(200, "{}");
    EXPECT_FALSE(vo::test::runTask(b.client->forgotPassword("a@x.test")));

    struct Case {
        int status;
        QByteArray body;
        InviteResult expected;
    };
    // The words "status" and "detail" are read under matching HTTP statuses: "ok" with 500 is
    // still a failure. "code_invalid" has no result of its own for an invitation and falls to
    // failed, though resetPassword() does tell it apart.
    for (const Case &c : {Case{200, R"({"status":"ok"})", InviteResult::ok},
                          Case{200, R"({"status":"password_set"})", InviteResult::passwordSet},
                          Case{400, R"({"detail":"invite_invalid"})", InviteResult::inviteInvalid},
                          Case{400, R"({"detail":"password_policy"})", InviteResult::passwordPolicy},
                          Case{400, R"({"detail":"code_invalid"})", InviteResult::failed},
                          Case{500, R"({"status":"ok"})", InviteResult::failed},
                          Case{200, R"(not json)", InviteResult::failed}}) {
        b.answer(c.status, c.body);
        EXPECT_EQ(vo::test::runTask(b.client->completeInvite("a@x.test", "t", "Pw-123456")), c.expected) << c.body.data();
    }
}

TEST(BffClient, PasskeyOptionsAndExchangeTables)
{
    Bff b;
    // tooMany separates a rate limit, where waiting helps, from other failures such as the
    // malformed answers below, which arrive with status 200.
    b.answer(429, R"({"code":"too_many_attempts"})");
    auto options = vo::test::runTask(b.client->passkeyOptions());
    ASSERT_TRUE(std::holds_alternative<PasskeyOptionsFailed>(options));
    EXPECT_TRUE(std::get<PasskeyOptionsFailed>(options).tooMany);
    b.answer(200, R"({"challenge_id":"c1","options":{"challenge":"x"}})");
    options = vo::test::runTask(b.client->passkeyOptions());
    ASSERT_TRUE(std::holds_alternative<PasskeyOptionsOk>(options));
    EXPECT_EQ(std::get<PasskeyOptionsOk>(options).challengeId, "c1");
    // The call has nothing to send, yet its body is an empty JSON object and not an empty string.
    EXPECT_EQ(b.server.requests().last().body, "{}");
    // An empty challenge id, or options that are an array and not an object, must fail here,
    // before a passkey prompt could be started with them.
    for (const char *bad : {R"({"challenge_id":"","options":{}})", R"({"challenge_id":"c","options":[]})"}) {
        b.answer(200, bad);
        options = vo::test::runTask(b.client->passkeyOptions());
        ASSERT_TRUE(std::holds_alternative<PasskeyOptionsFailed>(options)) << bad;
        EXPECT_FALSE(std::get<PasskeyOptionsFailed>(options).tooMany);
    }

    // The answers of the login and the code step.
    vo::test::FakeClock clock(QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC));
    auto client = std::make_shared<BffClient>(
        [&] {
            http::ClientOptions o;
            o.baseUrl = b.server.url();
            return http::Client::create(o);
        }(),
        clock);
    // kind selects which alternative of the result is expected. The code and tooMany fields are
    // compared for "failed" rows only.
    struct Case {
        int status;
        QByteArray body;
        const char *kind; // tokens, totp, failed
        std::optional<QString> code;
        bool tooMany;
    };
    // The error code may stand at the top or inside "detail". A code step without a session cannot
    // go on, so it fails but keeps its code. Status 429 sets tooMany and supplies
    // "too_many_attempts" when the body names no code, while "slow_down" is kept. For tokens,
    // 3600.9 seconds is cut to 3600, an empty refresh token fails, and so does 1e300, which no
    // integer lifetime can hold.
    for (const Case &c : {
             Case{409, R"({"detail":{"code":"totp_required"},"session":"s1"})", "totp", {}, false},
             Case{409, R"({"code":"totp_required","session":""})", "failed", QStringLiteral("totp_required"),
                  false},
             Case{429, R"({})", "failed", QStringLiteral("too_many_attempts"), true},
             Case{429, R"({"detail":{"code":"slow_down"}})", "failed", QStringLiteral("slow_down"), true},
             Case{403, R"({"detail":{"code":"passkey_login_disabled"}})", "failed",
                  QStringLiteral("passkey_login_disabled"), false},
             Case{200, R"({"id_token":"i","refresh_token":"r","expires_in":3600.9})", "tokens", {}, false},
             Case{200, R"({"id_token":"i","refresh_token":"","expires_in":3600})", "failed", {}, false},
             Case{200, R"({"id_token":"i","refresh_token":"r","expires_in":1e300})", "failed", {}, false},
             Case{200, R"([1])", "failed", {}, false},
         }) {
        SCOPED_TRACE(c.body.toStdString());
        b.answer(c.status, c.body);
        const auto r = vo::test::runTask(
            client->passkeyLogin("c1", kNativeClient, {{"id", "k"}}, QStringLiteral("dev-1")));
        if (QLatin1String(c.kind) == QLatin1String("tokens")) {
            ASSERT_TRUE(std::holds_alternative<PasskeyLoginTokens>(r));
            const auto &t = std::get<PasskeyLoginTokens>(r).tokens;
            // The clock stands at 10:00 UTC, so a lifetime of 3600 seconds ends at exactly 11:00.
            EXPECT_EQ(t.expiry.toUTC(), clock.now().addSecs(3600));
            EXPECT_TRUE(t.accessToken.isEmpty());
        } else if (QLatin1String(c.kind) == QLatin1String("totp")) {
            ASSERT_TRUE(std::holds_alternative<PasskeyLoginTotpRequired>(r));
            EXPECT_EQ(std::get<PasskeyLoginTotpRequired>(r).session, "s1");
        } else {
            ASSERT_TRUE(std::holds_alternative<PasskeyLoginFailed>(r));
            EXPECT_EQ(std::get<PasskeyLoginFailed>(r).code, c.code);
            EXPECT_EQ(std::get<PasskeyLoginFailed>(r).tooMany, c.tooMany);
        }
    }
    const auto &sent = b.server.requests().last();
    EXPECT_EQ(sent.header("X-Device-Id"), "dev-1");
    // The bodies are compared as text, so the order of the keys is part of what is checked, here
    // and for the code step below.
    EXPECT_EQ(sent.body, R"({"challenge_id":"c1","credential":{"id":"k"},"client":"native"})");

    // The same answer means different things to the two kinds of client. The web client needs no
    // tokens in the body and accepts it, while the native one finds no tokens and fails.
    b.answer(200, R"({"ok":true})");
    EXPECT_TRUE(std::holds_alternative<PasskeyLoginWebOk>(
        vo::test::runTask(client->passkeyTotp(kWebClient, "123456", "s1"))));
    EXPECT_EQ(b.server.requests().last().body, R"({"session":"s1","code":"123456","client":"web"})");
    EXPECT_TRUE(std::holds_alternative<PasskeyLoginFailed>(
        vo::test::runTask(client->passkeyLogin("c1", kNativeClient, {}, QString()))));
    // An empty device id leaves the header without a value.
    EXPECT_TRUE(b.server.requests().last().header("X-Device-Id").isEmpty());
}

TEST(BffClient, CookieSessionCallsAndTheLoginAddress)
{
    Bff b;
    b.answer(200, R"({"status":"new_password_required","challenge":"ch"})");
    auto web = vo::test::runTask(b.client->loginWithPassword("a@x.test", "pw"));
    ASSERT_TRUE(std::holds_alternative<WebPasswordNewPasswordRequired>(web));
    EXPECT_EQ(std::get<WebPasswordNewPasswordRequired>(web).challenge, "ch");
    b.answer(200, R"({"status":"reset_required"})");
    EXPECT_TRUE(std::holds_alternative<WebPasswordResetRequired>(
        vo::test::runTask(b.client->loginWithPassword("a", "b"))));
    // A body that says "ok" does not sign anyone in under status 401.
    b.answer(401, R"({"status":"ok"})");
    EXPECT_TRUE(
        std::holds_alternative<WebPasswordFailed>(vo::test::runTask(b.client->loginWithPassword("a", "b"))));

    b.answer(400, R"({"detail":"code_invalid"})");
    EXPECT_EQ(vo::test::runTask(b.client->resetPassword("a", "1", "P")), PasswordResetResult::codeInvalid);
    // The reverse of the invitation table: "invite_invalid" means nothing special to a password
    // reset and ends as failed.
    b.answer(400, R"({"detail":"invite_invalid"})");
    EXPECT_EQ(vo::test::runTask(b.client->resetPassword("a", "1", "P")), PasswordResetResult::failed);

    // The roles arrive here as a JSON object packed into a string, so they are parsed a second
    // time before "north" can be looked up. With no "username" in the answer, the subject serves
    // as one.
    b.answer(200, R"({"subject":"u-1","email":"a@x.test","demo":true,"vo_roles":"{\"north\":\"manager\"}"})");
    const auto me = vo::test::runTask(b.client->fetchMe());
    ASSERT_TRUE(me);
    EXPECT_EQ(me->username, "u-1");
    EXPECT_EQ(me->demo, std::optional<bool>(true));
    EXPECT_EQ(me->claims.roleFor("north"), VoRole::manager);
    // A 401 means that nobody is signed in and gives an empty result. A 500 says nothing about the
    // session, so it throws and callers can tell the two apart.
    b.answer(401, "{}");
    EXPECT_FALSE(vo::test::runTask(b.client->fetchMe()));
    b.answer(500, "{}");
    EXPECT_THROW(vo::test::runTask(b.client->fetchMe()), http::TransportError);

    // The base address ends in a slash, which must not be doubled before "auth/login". The plus
    // sign has to become %2B, since a query parser may read a bare one as a space and change the
    // address.
    auto slash = BffClient::forBase(QStringLiteral("https://api.example/"));
    EXPECT_EQ(
        slash->buildLoginUrl("Google", "a+b@x.test", "https://app.example").toString(QUrl::FullyEncoded),
        "https://api.example/auth/login?return_to=https%3A%2F%2Fapp.example&identity_provider=Google&"
        "login_hint=a%2Bb%40x.test");
    // An empty provider and an empty login hint are left out of the query altogether.
    EXPECT_EQ(slash->buildLoginUrl("", "", "o").toString(QUrl::FullyEncoded),
              "https://api.example/auth/login?return_to=o");
}

TEST(BffClient, BetaAccessRefusalsReachTheGateAndFailTheWhoAmIProbe)
{
    vo::test::TestServer server;
    server.route("GET", ".*", [](const sim::Call &) {
        return sim::Reply::json(403, R"({"error":"beta_access_required","message":"No beta"})");
    });
    // The callback keeps a reference to this list, so the list is declared before the client and
    // outlives it.
    QList<BetaAccessDenial> denials;
    auto client = BffClient::forBase(
        server.url().toString(), [&](const BetaAccessDenial &d) { denials << d; },
        std::make_shared<ProdConfig>());
    // A refusal is reported through the callback even though the call itself just returns nothing.
    // fetchMe() throws instead, so that a refused user is not mistaken for one who is signed out.
    EXPECT_FALSE(vo::test::runTask(client->fetchDemoCredential()));
    EXPECT_EQ(denials.size(), 1);
    EXPECT_THROW(vo::test::runTask(client->fetchMe()), BetaAccessRequiredException);
}

} // namespace

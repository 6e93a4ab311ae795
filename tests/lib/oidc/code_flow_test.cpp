// The whole staff sign-in against the stand-in's identity provider: the
// browser leg over plain HTTP, the loopback redirect, the code exchange with
// PKCE and the state and nonce checks.

#include "lib/jwt/jwt.h"
#include "lib/oidc/code_flow.h"
#include "lib/oidc/loopback_redirect.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/form_browser.h"
#include "tests/support/run_task.h"
#include "tests/support/task_probe.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace oidc;

namespace {

// One sign-in with all it depends on. Members are built in the order declared and destroyed in
// reverse: the clock starts from sim.now, and the client takes the browser's opener and the clock,
// so client has to stay last.
struct Flow {
    vo::test::SimHarness sim;
    vo::test::FakeClock clock{sim.now};
    vo::test::FormBrowser browser;
    CodeFlowClient client{http::Client::create(), browser.opener(), clock, clock, std::chrono::minutes(5)};

    CodeFlowRequest request(const QString &hint = {})
    {
        CodeFlowRequest r;
        r.discoveryUrl = sim.url(QStringLiteral("/idp/.well-known/openid-configuration"));
        // Discovery is compared with this text, so it has to be the issuer that the simulated
        // provider states for itself.
        r.issuer = sim.url(QStringLiteral("/idp")).toString();
        r.clientId = QString::fromLatin1(sim::kAppClientId);
        r.scopes = {QStringLiteral("openid"), QStringLiteral("email"), QStringLiteral("profile")};
        r.loginHint = hint;
        r.prompt = QStringLiteral("login");
        r.extra = {{QStringLiteral("identity_provider"), QStringLiteral("Google")}};
        return r;
    }
    // Runs the sign-in while the test does something else meanwhile.
    AuthorizationError::Kind failure(std::function<void()> meanwhile = {})
    {
        // The coroutine writes to these two locals through pointers, so failure() must not return
        // while it is still running.
        bool done = false;
        std::optional<AuthorizationError::Kind> kind;
        // The data goes in as parameters, not captures: a coroutine copies its parameters into its
        // own frame, but reaches captures through the lambda object, which may be gone when it
        // resumes.
        auto run = [](CodeFlowClient *c, CodeFlowRequest r, bool *done,
                      std::optional<AuthorizationError::Kind> *kind) -> QCoro::Task<> {
            try {
                co_await c->authorizeAndExchange(std::move(r));
            } catch (const AuthorizationError &e) {
                *kind = e.kind;
            }
            *done = true;
        };
        // A QCoro task starts at once and runs to its first suspension; the rest needs the event
        // loop turned below.
        auto task = run(&client, request(), &done, &kind);
        // Lets meanwhile act on a sign-in whose page has already been opened. The test for done
        // keeps an early failure from being waited on in vain.
        vo::test::processUntil([&] { return !browser.opened.isEmpty() || done; });
        if (meanwhile)
            meanwhile();
        vo::test::processUntil([&] { return done; });
        // A sign-in that succeeds leaves kind empty and fails here; Malformed below only gives the
        // function something to return.
        EXPECT_TRUE(kind.has_value());
        return kind.value_or(AuthorizationError::Kind::Malformed);
    }
};

TEST(CodeFlow, SignsInThroughTheBrowserAndTheLoopbackRedirect)
{
    Flow f;
    f.browser.email = QStringLiteral("super@vorantis.test");
    f.browser.password = QStringLiteral("Super-demo-1");
    const TokenResponse tokens =
        vo::test::runTask(f.client.authorizeAndExchange(f.request("super@vorantis.test")));

    // An ASSERT, since first() on an empty list would be undefined.
    ASSERT_EQ(f.browser.opened.size(), 1);
    const QUrlQuery sent(f.browser.opened.first());
    // Decodes fully so that the redirect address and the hint can be compared as plain text.
    auto item = [&](const char *k) {
        return sent.queryItemValue(QString::fromLatin1(k), QUrl::FullyDecoded);
    };
    EXPECT_TRUE(item("redirect_uri").startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_TRUE(item("redirect_uri").endsWith(QStringLiteral("/callback")));
    EXPECT_EQ(item("code_challenge_method"), "S256");
    EXPECT_EQ(item("identity_provider"), "Google");
    EXPECT_EQ(item("prompt"), "login");
    EXPECT_EQ(item("login_hint"), "super@vorantis.test");
    EXPECT_EQ(f.browser.loginPageStatus, 200);
    EXPECT_EQ(f.browser.finalStatus, 200) << "the browser lands on the listener's closing page";

    const auto payload = jwt::decodeJwtPayload(tokens.idToken);
    EXPECT_EQ(payload.at("email"), "super@vorantis.test");
    // The nonce went out in the URL and came back inside the ID token; equality shows that both
    // belong to the same attempt.
    EXPECT_EQ(payload.at("nonce").as_string(), item("nonce").toStdString());
    EXPECT_FALSE(tokens.refreshToken.isEmpty());
    // An exact comparison works because the fake clock starts at sim.now and this test never
    // advances it.
    EXPECT_EQ(tokens.accessTokenExpiration, f.sim.now.addSecs(3600));
}

TEST(CodeFlow, DeclineCancelAndTimeOutEndTheSignInAForeignStateDoesNot)
{
    {
        // Another sign-in's answer (or any local process) cannot end this one:
        // it gets an error page and the sign-in waits until cancelled.
        Flow f;
        f.browser.mode = vo::test::FormBrowser::Mode::WrongState;
        EXPECT_EQ(f.failure([&] {
            // A finalStatus of 0 means the browser has no answer yet. Cancelling before the 400
            // arrives would give the same Cancelled result without showing that the foreign state
            // was turned away.
            vo::test::processUntil([&] { return f.browser.finalStatus != 0; });
            EXPECT_EQ(f.browser.finalStatus, 400);
            f.client.cancel();
        }),
                  AuthorizationError::Kind::Cancelled);
    }
    {
        Flow f;
        f.browser.mode = vo::test::FormBrowser::Mode::Deny;
        // Nothing is done meanwhile: the provider's refusal has to end the sign-in by itself.
        EXPECT_EQ(f.failure(), AuthorizationError::Kind::Cancelled);
    }
    {
        Flow f;
        f.browser.mode = vo::test::FormBrowser::Mode::Ignore;
        // failure() calls this after the page was opened, so the cancel meets a sign-in already
        // under way.
        EXPECT_EQ(f.failure([&] { f.client.cancel(); }), AuthorizationError::Kind::Cancelled);
    }
    {
        Flow f;
        f.browser.mode = vo::test::FormBrowser::Mode::Ignore;
        EXPECT_EQ(f.failure([&] {
            // The timer must be registered before the clock moves, or the advance would find
            // nothing to fire.
            vo::test::processUntil([&] { return f.clock.pendingTimers() > 0; });
            // Exactly the limit given to the client in Flow, so the timeout has to fire on
            // reaching five minutes, not after. It is reported as Cancelled, like a decline.
            f.clock.advance(std::chrono::minutes(5));
        }),
                  AuthorizationError::Kind::Cancelled);
    }
}

TEST(CodeFlow, DiscoveryMustNameTheExpectedIssuerAndUsableEndpoints)
{
    const QByteArray good = R"({"issuer":"https://id.example","authorization_endpoint":"https://id.example/a",
                                "token_endpoint":"https://id.example/t"})";
    // Accepting this document first shows that its rejection in the loop is due to the expected
    // issuer alone.
    EXPECT_EQ(parseDiscovery(good, "https://id.example").tokenEndpoint, QUrl("https://id.example/t"));
    // After the wrong issuer come an endpoint on plain http, an endpoint with a user and password
    // in its URL, and an array where an object is needed.
    for (
        const auto &[json, issuer] :
        {std::pair<QByteArray, QString>{good, "https://other.example"},
         {R"({"issuer":"x","authorization_endpoint":"http://id.example/a","token_endpoint":"https://id.example/t"})",
          ""},
         {R"({"issuer":"x","authorization_endpoint":"https://u:p@id.example/a","token_endpoint":"https://i/t"})",
          ""},
         {R"([1])", ""}}) {
        EXPECT_THROW(parseDiscovery(json, issuer), AuthorizationError) << json.toStdString();
    }
}

TEST(LoopbackRedirect, AnswersStrayRequestsWith404AndTakesOnlyTheCallback)
{
    LoopbackRedirect redirect;
    ASSERT_TRUE(redirect.listen());
    const QString base = redirect.redirectUri().section(QLatin1Char('/'), 0, 2);
    auto http = http::Client::create();
    auto status = [&](const QString &path) {
        http::Request r = http::Request::get(QUrl(base + path));
        r.responseType = http::ResponseType::Bytes;
        try {
            return vo::test::runTask(http->send(std::move(r))).status;
        } catch (const http::TransportError &e) {
            // Error statuses such as 404 arrive as exceptions that carry the response; -1 stands
            // for no response at all.
            return e.response ? e.response->status : -1;
        }
    };
    // Set before any request is sent, so that the first callback already has a state to be
    // compared with.
    redirect.expectState(QStringLiteral("s"));
    // The wait is started without blocking, so the same thread can send requests and look at done
    // between them.
    auto waiting = vo::test::probe(redirect.waitForRedirect());
    EXPECT_EQ(status(QStringLiteral("/favicon.ico")), 404);
    // A local process calling the listener with any other state does not end the wait.
    for (const char *foreign : {"/callback?code=x&state=t", "/callback?code=x", "/callback?code=x&state=",
                                "/callback?code=x&state=s2", "/callback?error=access_denied&state=S"}) {
        // The comparison is exact: "s2" only begins with the state, "S" differs in case, and an
        // error answer gets no exception.
        EXPECT_EQ(status(QString::fromLatin1(foreign)), 400) << foreign;
        EXPECT_FALSE(waiting->done) << foreign;
    }
    EXPECT_EQ(status(QStringLiteral("/callback?code=c&state=s")), 200);
    // The browser's 200 may arrive before the waiting coroutine has resumed, so the loop is run
    // until it has.
    vo::test::processUntil([&] { return waiting->done; });
    ASSERT_TRUE(waiting->value);
    EXPECT_EQ(QUrlQuery(*waiting->value).queryItemValue(QStringLiteral("code")), "c");
    // The accepted callback closes the listener, so a repeat with the right state gets no
    // response, not even a 404.
    EXPECT_EQ(status(QStringLiteral("/callback?code=second&state=s")), -1) << "the listener is closed";
}

} // namespace

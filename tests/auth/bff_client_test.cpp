/*
 * Checks how the client turns HTTP answers into results, using a local test server. Bff gives one
 * prepared status and body to GET and POST requests alike, and a test changes them with answer
 * before the next call. The cases mix good answers with wrong statuses and malformed bodies, which
 * must come back as empty or failed results and not as exceptions.
 */
#include "app/features/auth/bff_client.h"
#include "tests/support/run_task.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

using namespace vo;

namespace {

struct Bff {
    vo::test::TestServer server;
    int status = 200;
    QByteArray body;
    std::shared_ptr<BffClient> client;
    Bff()
    {
        // The handler reads status and body when a request arrives, so answer takes effect without
        // new routes. It holds a pointer to this object, which must therefore not move.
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
    // An empty password, JSON that is not an object, and a 500 with a complete body all count as
    // no credential.
    for (auto [status, body] : {std::pair{200, R"({"email":"demo@x.test","password":""})"},
                                std::pair{200, R"([1])"}, std::pair{500, R"({"email":"a","password":"b"})"}}) {
        b.answer(status, body);
        EXPECT_FALSE(vo::test::runTask(b.client->fetchDemoCredential())) << body;
    }

    b.answer(200, R"({"demo":true})");
    EXPECT_EQ(vo::test::runTask(b.client->fetchMeDemo("tok")), std::optional<bool>(true));
    EXPECT_EQ(b.server.requests().last().header("Authorization"), "Bearer tok");
    b.answer(401, R"({"code":"unauthenticated"})");
    EXPECT_EQ(vo::test::runTask(b.client->fetchMeDemo("tok")), std::nullopt);
    // The flag has to be a real boolean. "yes" gives nullopt, meaning unknown, just like the 401
    // above, and is not read as true or false.
    b.answer(200, R"({"demo":"yes"})");
    EXPECT_EQ(vo::test::runTask(b.client->fetchMeDemo("tok")), std::nullopt);
}

TEST(BffClient, ForgotPasswordAndInvitationTables)
{
    Bff b;
    b.answer(204, "");
    EXPECT_TRUE(vo::test::runTask(b.client->forgotPassword("a@x.test")));
    // Only the 204 above counts as success, so even a 200 is reported as a failure.
    b.answer(200, "{}");
    EXPECT_FALSE(vo::test::runTask(b.client->forgotPassword("a@x.test")));

    struct Case {
        int status;
        QByteArray body;
        InviteResult expected;
    };
    // Status and body are judged together: "ok" with a 500 is still failed, and so are an unlisted
    // detail such as code_invalid and a body that is not JSON.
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

} // namespace

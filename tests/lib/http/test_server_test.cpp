/*
 * Sends three requests through a Qt network client to a test server that has one GET route, then
 * checks the replies and the server's request log.
 */
#include "tests/support/event_loop.h"
#include "tests/support/test_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

namespace {

TEST(TestServer, RoutesRecordsAndAnswersUnknownPathsWith404)
{
    vo::test::TestServer server;
    ASSERT_FALSE(server.baseUrl().isEmpty());
    server.route("GET", QStringLiteral("/sites/([^/]+)"), [](const sim::Call &c) {
        return sim::Reply::json(200, "{\"slug\":\"" + c.captures.value(0).toUtf8() + "\"}");
    });
    QNetworkAccessManager nam;
    QNetworkRequest req(server.url(QStringLiteral("/sites/north plant")));
    req.setRawHeader("X-Test", "1");
    QNetworkReply *ok = nam.get(req);
    QNetworkReply *missing = nam.get(QNetworkRequest(server.url(QStringLiteral("/nope"))));
    // The path matches the route's pattern but the method does not, so the answer is 405 rather
    // than the 404 of an unmatched path.
    QNetworkReply *wrongMethod = nam.post(QNetworkRequest(server.url(QStringLiteral("/sites/a"))), QByteArray("{}"));
    ASSERT_TRUE(vo::test::processUntil([&] { return ok->isFinished() && missing->isFinished() && wrongMethod->isFinished(); }));
    EXPECT_EQ(ok->readAll(), QByteArray(R"({"slug":"north plant"})"));
    EXPECT_EQ(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    EXPECT_EQ(wrongMethod->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 405);
    // Requests answered with 404 or 405 are logged too, hence 3; stopping here on a mismatch keeps
    // first() off an empty list.
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests().first().header("x-test"), QByteArray("1"));
    delete ok;
    delete missing;
    delete wrongMethod;
}

} // namespace

// The stand-in's HTTP server itself: what it answers when a handler fails.

#include "lib/http/client.h"
#include "tests/support/event_loop.h"
#include "tests/support/task_outcome.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vo::test {
namespace {

TEST(SimHttpServer, AFailingHandlerAnswers500WithItsMessageAsValidJson)
{
    TestServer server;
    // Holds what a hand-built JSON string would get wrong: a quote, a backslash, a line break, a
    // control character and a byte that is not valid UTF-8.
    const std::string message = "bad \"quote\" and \\ backslash\nnew line \x01 and \xff byte";
    server.route("GET", QStringLiteral("/boom"),
                 [&](const sim::Call &) -> sim::Reply { throw std::runtime_error(message); });
    http::ClientOptions options;
    options.baseUrl = server.baseUrl();
    // The request runs on this thread's event loop, which processUntil below keeps turning until
    // the task is done.
    auto out =
        startTask(http::Client::create(options)->send(http::Request::get(QUrl(QStringLiteral("/boom")))));
    ASSERT_TRUE(processUntil([&] { return out->done; }));
    EXPECT_TRUE(out->failedWith<http::TransportError>([&](const http::TransportError &e) {
        EXPECT_EQ(e.status(), 500);
        ASSERT_TRUE(e.response && e.response->json) << e.response->body.toStdString();
        const auto &body = e.response->json->as_object();
        EXPECT_EQ(body.at("code"), "internal");
        // The lone 0xff cannot appear in valid JSON. The expected text goes through fromUtf8,
        // which puts the replacement character in its place, so the server must do the same.
        EXPECT_EQ(QString::fromStdString(std::string(body.at("detail").as_string())),
                  QString::fromUtf8(message.data(), qsizetype(message.size())));
    }));
}

} // namespace
} // namespace vo::test

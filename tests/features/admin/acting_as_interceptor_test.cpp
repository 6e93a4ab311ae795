// The view-as header on the wire: set from the current session, left off for
// actor-only requests, and, for a request tied to one identity, the tied
// viewed user's name or nothing at all.

#include "app/core/network/request_options.h"
#include "app/features/admin/acting_as_interceptor.h"
#include "lib/http/client.h"
#include "tests/support/event_loop.h"
#include "tests/support/task_outcome.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

namespace acting_as_interceptor_test {

using namespace vo;

ActingAs session(const char *username)
{
    ActingAs a;
    a.username = QString::fromLatin1(username);
    return a;
}

// Tells a request held back over a changed identity from other failures. The outer error must be a
// settled TransportError that counts as a cancel, and its inner exception must be
// ActingIdentityChanged. An exception_ptr shows its type only when rethrown, hence the nested try
// blocks, and null is ruled out first because rethrow_exception requires a non-null pointer.
bool heldForIdentity(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const http::TransportError &e) {
        if (!e.settled || !e.isCancel() || !e.inner)
            return false;
        try {
            std::rethrow_exception(e.inner);
        } catch (const ActingIdentityChanged &) {
            return true;
        } catch (...) {
            return false;
        }
    } catch (...) {
        return false;
    }
}

TEST(ActingAsInterceptor, SendsEachRequestAsItsIdentityOrNotAtAll)
{
    struct Case {
        const char *what;
        const char *viewing; // the current session's user name; none without one
        QVariantMap extra;
        const char *sentAs; // "X-Acting-As" as it arrives, "" without; none: not sent
    };
    // A request tied to "jo" while "kim" is viewed, or while nobody is, must not go out at all,
    // since it would run as the wrong person. A tie to oneself can still be kept during a session
    // by leaving the header off.
    const Case cases[] = {
        {"no session", nullptr, {}, ""},
        {"a session", "jo", {}, "jo"},
        {"actor-only during a session", "jo", actorOnlyOptions(), ""},
        {"tied to the viewed user", "jo", sentAsOptions(QStringLiteral("jo")), "jo"},
        {"tied to another viewed user", "kim", sentAsOptions(QStringLiteral("jo")), nullptr},
        {"tied to a viewed user, no session now", nullptr, sentAsOptions(QStringLiteral("jo")), nullptr},
        {"tied to oneself during a session", "jo", sentAsOptions(std::nullopt), ""},
        {"tied to oneself, no session", nullptr, sentAsOptions(std::nullopt), ""},
        {"tied to a blank name: oneself", "jo", sentAsOptions(QString()), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own server and client, so the request counts below belong to that
        // case alone.
        vo::test::TestServer server;
        server.route("POST", QStringLiteral("/me/reports"),
                     [](const sim::Call &) { return sim::Reply::json(201, "{}"); });
        http::ClientOptions options;
        options.baseUrl = server.url();
        auto client = http::Client::create(options);
        const std::optional<ActingAs> current = c.viewing ? std::optional(session(c.viewing)) : std::nullopt;
        int expiries = 0;
        client->addInterceptor(
            actingAsInterceptor([current] { return current; }, [&expiries] { ++expiries; }));

        http::Request request = http::Request::post(QUrl(QStringLiteral("/me/reports")), "{}");
        request.extra = c.extra;
        // The caller's own value must never reach the server: it is replaced by the session's name
        // or removed, even when there is no session.
        request.headers.set(kActingAsHeader, "smuggled");
        auto outcome = vo::test::startTask(client->send(request));
        ASSERT_TRUE(vo::test::processUntil([&] { return outcome->done; }));
        if (!c.sentAs) {
            EXPECT_TRUE(heldForIdentity(outcome->error));
            // An error alone would not prove it; the server must have seen no request either.
            EXPECT_TRUE(server.requests().isEmpty());
        } else {
            EXPECT_FALSE(outcome->error);
            ASSERT_EQ(server.requests().size(), 1);
            EXPECT_EQ(server.requests()[0].header(kActingAsHeader), QByteArray(c.sentAs));
        }
        // Neither a sent request nor one held back may be taken for the end of the session.
        EXPECT_EQ(expiries, 0);
    }
}

} // namespace acting_as_interceptor_test

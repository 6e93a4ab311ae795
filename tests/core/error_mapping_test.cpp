/*
 * Checks how failures are classified and passed on. Most tests build a transport error with one
 * helper, map it to an application exception, and look at the type, message and status that come
 * out. On those results rest the later decisions: whether a write may have happened, what advice a
 * failed read gets, and whether a refusal means that access changed. A separate test sends errors
 * through the global reporter and the logger to a recording sink.
 */
#include "app/core/error/app_exception.h"
#include "app/core/error/format_error.h"
#include "app/core/error/read_failure.h"
#include "app/core/error/report_error.h"
#include "app/core/error/team_error_text.h"
#include "app/core/network/access_refusal.h"
#include "app/core/observability/logger.h"
#include "lib/async/timeout.h"
#include "lib/json/reader.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace {

using Kind = http::TransportError::Kind;

// Every failure is for the same request path, which is why the tests can expect "/me/fleet" in
// mapped exceptions. A body counts only together with a status, because without one no response is
// attached.
http::TransportError failure(Kind kind, std::optional<int> status = std::nullopt, const char *body = nullptr,
                             QString message = {})
{
    http::TransportError e(kind, http::Request::get(QUrl(QStringLiteral("/me/fleet"))), std::move(message));
    if (status) {
        http::Response r;
        r.status = *status;
        if (body) {
            r.body = body;
            boost::system::error_code ec;
            auto v = boost::json::parse(body, ec);
            // The raw text is kept in either case, but the parsed value is set only when parsing
            // succeeds. With "not json" or a truncated body, the error looks like a real answer
            // that could not be read.
            if (!ec)
                r.json = v;
        }
        e.response = r;
    }
    return e;
}

// Names the expected class in a table row, as a C++ type cannot be stored in a field. The switch
// in the test turns it back into the matching dynamic_cast.
enum class Type { network, auth, conflict, api };

TEST(ErrorMapping, EveryTransportFailureMapsToOneApplicationException)
{
    struct Case {
        const char *name;
        http::TransportError error;
        Type type;
        QString message;
        // The defaults let rows leave out what does not apply. The status is compared for network
        // and API exceptions, the reason for authentication ones.
        std::optional<vo::AuthFailureReason> reason = std::nullopt;
        std::optional<int> statusCode = std::nullopt;
    };
    const auto detailOnly = R"({"detail":{"code":"impersonating_read_only","detail":"Viewing as Jo"}})";
    // The kind of failure outranks the status: a send time-out stays a network exception even with
    // a 504, though it keeps that number. A 403 normally reads "Forbidden" whatever its detail
    // says; only the read-only code brings the backend's own text, if there is one. A 409 shows
    // the detail when it is text and a fixed sentence otherwise. An answer without a status is
    // still an API error, with "null" in place of the number.
    const Case cases[] = {
        {"connect time-out", failure(Kind::ConnectTimeout), Type::network, "Connection timed out"},
        {"receive time-out", failure(Kind::ReceiveTimeout), Type::network, "Connection timed out"},
        {"send time-out with answer", failure(Kind::SendTimeout, 504), Type::network, "Connection timed out", {}, 504},
        {"connection refused", failure(Kind::Connection, std::nullopt, nullptr, "refused"), Type::network,
         "No network connection"},
        {"certificate", failure(Kind::BadCertificate, std::nullopt, nullptr, "bad cert"), Type::network, "bad cert"},
        {"cancel without message", failure(Kind::Cancelled), Type::network, "Unknown network error"},
        {"unknown", failure(Kind::Unknown, std::nullopt, nullptr, "weird"), Type::network, "weird"},
        {"401", failure(Kind::BadResponse, 401), Type::auth, "Unauthorized", vo::AuthFailureReason::expired},
        {"403 read-only nested", failure(Kind::BadResponse, 403, detailOnly), Type::auth, "Viewing as Jo",
         vo::AuthFailureReason::actingReadOnly},
        {"403 read-only top level without detail", failure(Kind::BadResponse, 403, R"({"code":"impersonating_read_only"})"),
         Type::auth, "Forbidden", vo::AuthFailureReason::actingReadOnly},
        {"403", failure(Kind::BadResponse, 403, R"({"detail":"no"})"), Type::auth, "Forbidden",
         vo::AuthFailureReason::unauthorized},
        {"409 with detail", failure(Kind::BadResponse, 409, R"({"detail":"Someone else saved first"})"), Type::conflict,
         "Someone else saved first"},
        {"409 empty", failure(Kind::BadResponse, 409), Type::conflict, "That has already changed."},
        {"409 detail object without text", failure(Kind::BadResponse, 409, R"({"detail":{"code":"x"}})"), Type::conflict,
         "That has already changed."},
        {"500", failure(Kind::BadResponse, 500, "not json"), Type::api, "API error: 500", {}, 500},
        {"no status", failure(Kind::BadResponse), Type::api, "API error: null"},
    };
    for (const Case &c : cases) {
        // All rows run through the same lines, so the trace is what names the row in a failure
        // report.
        SCOPED_TRACE(c.name);
        const auto mapped = vo::mapHttpException(c.error);
        // An assertion, not an expectation, because the next line dereferences the pointer.
        ASSERT_TRUE(mapped);
        EXPECT_EQ(mapped->message(), c.message);
        switch (c.type) {
        case Type::network: {
            // The cast needs the exact family of exception: a matching message on the wrong class
            // still fails, since callers tell the classes apart.
            auto *n = dynamic_cast<const vo::NetworkException *>(mapped.get());
            ASSERT_TRUE(n);
            EXPECT_EQ(n->statusCode, c.statusCode);
            break;
        }
        case Type::auth: {
            auto *a = dynamic_cast<const vo::AuthException *>(mapped.get());
            ASSERT_TRUE(a);
            EXPECT_EQ(a->reason, c.reason);
            break;
        }
        case Type::conflict: EXPECT_TRUE(dynamic_cast<const vo::ConflictException *>(mapped.get())); break;
        case Type::api: {
            auto *a = dynamic_cast<const vo::ApiException *>(mapped.get());
            ASSERT_TRUE(a);
            EXPECT_EQ(a->path, QStringLiteral("/me/fleet"));
            EXPECT_EQ(a->status, c.statusCode);
            break;
        }
        }
    }
}

// Whether a failed write may have been made all the same: only when no
// answer came, or a gateway's 502 or 504 came in its place. Any other answer
// with a status, a 503 included, is a refusal.
TEST(ErrorMapping, AWritesOutcomeIsOpenOnlyWithoutAnAnswerOrBehindAGatewaysError)
{
    struct Case {
        const char *name;
        http::TransportError error;
        bool open;
    };
    // The line runs between statuses that look alike: 500 and 503 are closed, while 502 and 504
    // are open. A bad response that lacks a status also counts as closed, unlike a lost
    // connection, where no answer came.
    const Case cases[] = {
        {"connection lost", failure(Kind::Connection, std::nullopt, nullptr, "closed"), true},
        {"receive time-out", failure(Kind::ReceiveTimeout), true},
        {"no status", failure(Kind::BadResponse), false},
        {"400", failure(Kind::BadResponse, 400), false},
        {"403", failure(Kind::BadResponse, 403), false},
        {"409", failure(Kind::BadResponse, 409), false},
        {"500", failure(Kind::BadResponse, 500), false},
        {"502", failure(Kind::BadResponse, 502), true},
        {"503", failure(Kind::BadResponse, 503, R"({"code":"unavailable"})"), false},
        {"504", failure(Kind::BadResponse, 504), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto mapped = vo::mapHttpException(c.error);
        ASSERT_TRUE(mapped);
        // The question is put to the mapped exception, so the mapping has to preserve enough to
        // tell a 502 from a 500.
        EXPECT_EQ(vo::writeOutcomeUnknown(*mapped), c.open);
    }
}

// An answer that came but did not read is the server's fault: it is worded
// as such, never as a connection problem, and a write it answered counts as
// one whose outcome must be read back.
TEST(ErrorMapping, AnAnswerThatDoesNotReadIsNoConnectionProblem)
{
    // The body stops in the middle of an array, so the helper attaches the text without a parsed
    // value. An Unknown failure by itself maps to a network exception, as the row "unknown" above
    // shows. Here the status 200 and the inner format error must lead to an API exception instead.
    auto e = failure(Kind::Unknown, 200, R"({"members":[)", QStringLiteral("The answer is not valid JSON"));
    e.inner = std::make_exception_ptr(http::FormatError("unexpected end of input"));
    const auto mapped = vo::mapHttpException(e);
    const auto *api = dynamic_cast<const vo::ApiException *>(mapped.get());
    ASSERT_TRUE(api) << mapped->message().toStdString();
    EXPECT_EQ(api->message(), QStringLiteral("Unexpected response"));
    EXPECT_EQ(api->path, QStringLiteral("/me/fleet"));
    EXPECT_EQ(api->status, 200);
    EXPECT_EQ(vo::teamErrorText(*mapped), QStringLiteral("Something went wrong. Please try again."));
    // The status was 200, yet the write does not count as confirmed, because the answer could not
    // be read.
    EXPECT_TRUE(vo::writeOutcomeUnknown(*mapped));
}

TEST(ErrorMapping, ACancellationCarryingTheSessionsExceptionSurfacesIt)
{
    auto e = failure(Kind::Cancelled);
    // Without an inner exception the same cancellation maps to "Unknown network error". The inner
    // one must win, so that a lost session is not presented as a network fault.
    e.inner = std::make_exception_ptr(
        vo::AuthException(QStringLiteral("Not authenticated"), vo::AuthFailureReason::unauthenticated));
    const auto mapped = vo::mapHttpException(e);
    auto *auth = dynamic_cast<const vo::AuthException *>(mapped.get());
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->reason, vo::AuthFailureReason::unauthenticated);
    // The mapped exception can be thrown as its own type.
    EXPECT_THROW(mapped->raise(), vo::AuthException);
}

TEST(ErrorMapping, BackendErrorFieldsAreReadFromDetailObjectThenTopLevel)
{
    const auto read = [](const char *text) {
        const auto v = boost::json::parse(text);
        // The parsed value lives only inside this lambda, so the pair must hold strings of its own
        // and no references into the JSON.
        return std::pair{vo::orbendErrorCode(&v), vo::orbendErrorDetail(&v)};
    };
    // With both levels present the nested code "a" beats the outer "c". When detail is plain text
    // it is the detail itself, and the code comes from the top level. An object without either
    // field, or a body that is an array, gives neither.
    EXPECT_EQ(read(R"({"detail":{"code":"a","detail":"b"},"code":"c"})"),
              (std::pair{std::optional<QString>("a"), std::optional<QString>("b")}));
    EXPECT_EQ(read(R"({"detail":"text","code":"c"})"),
              (std::pair{std::optional<QString>("c"), std::optional<QString>("text")}));
    EXPECT_EQ(read(R"({"detail":{"x":1}})"), (std::pair{std::optional<QString>(), std::optional<QString>()}));
    EXPECT_EQ(read(R"(["code"])"), (std::pair{std::optional<QString>(), std::optional<QString>()}));
    EXPECT_EQ(vo::orbendErrorCode(static_cast<const boost::json::value *>(nullptr)), std::nullopt);
}

// Keeps breadcrumbs in full but only counts exceptions, which is enough to tell which of the two
// ways a report took.
class RecordingSink : public vo::CrashSink {
public:
    std::vector<vo::Breadcrumb> crumbs;
    int events = 0;
    void addBreadcrumb(const vo::Breadcrumb &c) override { crumbs.push_back(c); }
    void captureException(const std::exception_ptr &, const QString &) override { ++events; }
};

TEST(ErrorReporting, ExceptionsBecomeEventsAndOtherValuesErrorLines)
{
    auto sink = std::make_shared<RecordingSink>();
    auto logger = std::make_shared<vo::AppLogger>();
    // The chain has to be complete before the first report: the reporter writes to the logger, the
    // logger tells its observer, and the observer feeds the sink.
    logger->addObserver(std::make_shared<vo::CrashReportingObserver>(sink));
    vo::setErrorReporter(std::make_shared<vo::LoggerErrorReporter>(logger));

    vo::reportError(std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("zone"));
    EXPECT_EQ(sink->events, 1);
    EXPECT_TRUE(sink->crumbs.empty());

    // An exception pointer can hold any type. A QString is no std::exception, so it must leave the
    // event count at 1 and arrive as a breadcrumb at error level.
    vo::reportError(std::make_exception_ptr(QStringLiteral("just text")), QStringLiteral("zone"));
    EXPECT_EQ(sink->events, 1);
    // Asserts the size first, because indexing an empty vector below would be undefined behaviour.
    ASSERT_EQ(sink->crumbs.size(), 1u);
    EXPECT_EQ(sink->crumbs[0].level, vo::BreadcrumbLevel::error);
    EXPECT_EQ(sink->crumbs[0].category, QStringLiteral("talker"));
    EXPECT_TRUE(sink->crumbs[0].message.contains(QStringLiteral("just text")));

    logger->log(QStringLiteral("plain"));
    logger->logKeyed(QStringLiteral("http-request"), vo::LogLevel::debug, QStringLiteral("[GET] x"));
    logger->log(QStringLiteral("bad"), vo::LogLevel::critical);
    // One breadcrumb from the text above and three from these calls. A plain log defaults to info,
    // a keyed one puts its key in brackets before the message, and critical becomes fatal.
    ASSERT_EQ(sink->crumbs.size(), 4u);
    EXPECT_EQ(sink->crumbs[1].level, vo::BreadcrumbLevel::info);
    EXPECT_EQ(sink->crumbs[2].level, vo::BreadcrumbLevel::debug);
    EXPECT_EQ(sink->crumbs[2].message, QStringLiteral("[http-request] [GET] x"));
    EXPECT_EQ(sink->crumbs[3].level, vo::BreadcrumbLevel::fatal);
    // The reporter is global, so it is cleared to keep errors from later tests in this process out
    // of this sink.
    vo::setErrorReporter(nullptr);
}

// "Check your connection" only when no answer came: a server that answered,
// whether with an error or with what the app cannot take, is told as that.
TEST(ReadFailure, OnlyAFailureWithoutAnAnswerIsTheConnections)
{
    using K = vo::ReadFailureKind;
    // Has the same kind and status as notJson below and differs only in the inner exception, so
    // both rows depend on that being looked at.
    const auto tooLarge = [] {
        http::TransportError e = failure(Kind::Unknown, 200);
        e.inner = std::make_exception_ptr(http::BodyTooLarge("larger than 8 MB"));
        return e;
    };
    const auto notJson = [] {
        http::TransportError e = failure(Kind::Unknown, 200);
        e.inner = std::make_exception_ptr(http::FormatError("not JSON"));
        return e;
    };
    const auto sessionGone = [] {
        http::TransportError e = failure(Kind::Cancelled);
        e.inner = std::make_exception_ptr(
            vo::AuthException(QStringLiteral("Signed out"), vo::AuthFailureReason::unauthenticated));
        return e;
    };
    // As a feature client rethrows it: the mapped exception as its own type.
    const auto raised = [](const vo::AppExceptionPtr &e) -> std::exception_ptr {
        // Throwing and catching again yields a pointer to the exception's real type. Calling
        // make_exception_ptr on the dereferenced base would store a sliced copy, and the
        // classification by type would be lost.
        try {
            e->raise();
        } catch (...) {
            return std::current_exception();
        }
        // Reached only if raise() returned normally. The null pointer would then not pass as
        // "unreadable" in the table.
        return nullptr;
    };
    // The same failure appears raw and mapped where both forms can reach a caller, and both must
    // get the same kind. The status matters more than the class: a NetworkException without one is
    // noAnswer, but with 503 it is serverBusy, like a 429. An ApiException without a status stands
    // for an answer of the wrong shape, so it is unreadable and not refused.
    const std::vector<std::tuple<const char *, std::exception_ptr, K>> cases{
        {"connection refused", std::make_exception_ptr(failure(Kind::Connection)), K::noAnswer},
        {"receive time-out", std::make_exception_ptr(failure(Kind::ReceiveTimeout)), K::noAnswer},
        {"mapped time-out",
         std::make_exception_ptr(vo::NetworkException(QStringLiteral("Connection timed out"))), K::noAnswer},
        {"offline without a copy", std::make_exception_ptr(vo::CacheException(QStringLiteral("Offline"))),
         K::noAnswer},
        {"own time-out", std::make_exception_ptr(async::TimeoutError(std::chrono::seconds(3))), K::noAnswer},
        {"503", std::make_exception_ptr(failure(Kind::BadResponse, 503)), K::serverBusy},
        {"mapped 503",
         std::make_exception_ptr(
             vo::ApiException(QStringLiteral("API error: 503"), QStringLiteral("/x"), 503)),
         K::serverBusy},
        {"429", std::make_exception_ptr(failure(Kind::BadResponse, 429)), K::serverBusy},
        {"service down, as a network failure with its status",
         std::make_exception_ptr(vo::NetworkException(QStringLiteral("Unavailable"), 503)), K::serverBusy},
        {"404", std::make_exception_ptr(failure(Kind::BadResponse, 404)), K::refused},
        {"mapped 403",
         std::make_exception_ptr(
             vo::AuthException(QStringLiteral("Forbidden"), vo::AuthFailureReason::unauthorized)),
         K::refused},
        {"a session that is gone", std::make_exception_ptr(sessionGone()), K::refused},
        {"answer that does not parse", std::make_exception_ptr(notJson()), K::unreadable},
        {"answer of the wrong shape",
         std::make_exception_ptr(
             vo::ApiException(QStringLiteral("Dashboard payload missing \"dashboard\" key"))),
         K::unreadable},
        {"model that does not read",
         std::make_exception_ptr(json::JsonError("panels[0].id", "expected a number")), K::unreadable},
        {"wrong shape of its own", std::make_exception_ptr(vo::FormatError(QStringLiteral("Not a list"))),
         K::unreadable},
        {"answer too large", std::make_exception_ptr(tooLarge()), K::unreadable},
        {"answer too large, mapped", raised(vo::mapHttpException(tooLarge())), K::unreadable},
        {"answer that does not parse, mapped", raised(vo::mapHttpException(notJson())), K::unreadable},
        {"a fault of the app's own", std::make_exception_ptr(std::logic_error("bad state")), K::other},
    };
    for (const auto &[name, error, kind] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(vo::readFailureKindOf(error), kind);
        // Compares two truth values, so it works both ways: noAnswer must give the connection
        // advice, and no other kind may give it.
        EXPECT_EQ(vo::readFailureAdvice(error) == QStringLiteral("Check your connection and try again."),
                  kind == K::noAnswer);
    }
}

// Only a refusal that may mean the user's access changed asks for it to be
// read again: not the view-as read-only refusal, not the beta-access one,
// not a second factor asked for.
TEST(ErrorMapping, APlain403IsAnAccessRefusalTheOthersAreNot)
{
    // Equal to the plain 403 apart from the flag, so only the flag can explain the different
    // result.
    const auto settled = [] {
        http::TransportError e = failure(Kind::BadResponse, 403);
        e.settled = true;
        return e;
    };
    struct Case {
        const char *name;
        std::exception_ptr error;
        bool refusal;
    };
    // The marker may stand at the top level or inside detail, and most exceptions are tried in
    // both places. Beta access is recognised by the field "error", the other two by "code". An
    // unknown code such as "forbidden", or no body at all, leaves the 403 a plain refusal. The
    // last rows make sure that a foreign exception and a null pointer are answered with false.
    const Case cases[] = {
        {"a 403 with the backend's code",
         std::make_exception_ptr(
             failure(Kind::BadResponse, 403, R"({"code":"forbidden","detail":"No access"})")),
         true},
        {"a 403 without a body", std::make_exception_ptr(failure(Kind::BadResponse, 403)), true},
        {"a read-only view-as session",
         std::make_exception_ptr(
             failure(Kind::BadResponse, 403, R"({"code":"impersonating_read_only","detail":"x"})")),
         false},
        {"the same code inside detail",
         std::make_exception_ptr(failure(Kind::BadResponse, 403,
                                         R"({"detail":{"code":"impersonating_read_only","message":"x"}})")),
         false},
        {"beta access",
         std::make_exception_ptr(failure(Kind::BadResponse, 403, R"({"error":"beta_access_required"})")),
         false},
        {"beta access inside detail",
         std::make_exception_ptr(
             failure(Kind::BadResponse, 403, R"({"detail":{"error":"beta_access_required"}})")),
         false},
        {"a second factor asked for",
         std::make_exception_ptr(
             failure(Kind::BadResponse, 403,
                     R"({"detail":{"code":"stepup_required","detail":"Verify it is you first"}})")),
         false},
        {"a second factor asked for, at top level",
         std::make_exception_ptr(
             failure(Kind::BadResponse, 403, R"({"code":"stepup_required","detail":"x"})")),
         false},
        {"a 401 is the token's", std::make_exception_ptr(failure(Kind::BadResponse, 401)), false},
        {"a 404", std::make_exception_ptr(failure(Kind::BadResponse, 404, R"({"code":"site_not_found"})")),
         false},
        {"settled by the session", std::make_exception_ptr(settled()), false},
        {"no answer", std::make_exception_ptr(failure(Kind::Connection)), false},
        {"not a transport failure", std::make_exception_ptr(std::runtime_error("x")), false},
        {"no failure", nullptr, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vo::isAccessRefusal(c.error), c.refusal) << c.name;
}

} // namespace

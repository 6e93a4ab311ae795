/*
 * Pins down what may remain in log lines, failure records and the trail of visited routes.
 * Redaction is checked as text in and text out, then through the logger with a sink at the
 * observer's end, then on request URLs. The failure log and the route trail both fold repeats and
 * keep the newest ten entries. They take their time from a fake clock, so the times and ages
 * expected of them are exact.
 */
#include "app/core/observability/logger.h"
#include "app/core/observability/redaction.h"
#include "app/core/observability/failure_log.h"
#include "app/core/observability/route_trail.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(Redaction, SecretsNeverSurviveInLogText)
{
    // Each row names a fragment that must vanish, not the full output, so masking more than the
    // secret still passes here. For the three-part token the middle part is the one looked for.
    const struct {
        QString in;
        QString secret;
    } cases[] = {
        {QStringLiteral("Authorization: Bearer abc.def.ghi"), QStringLiteral("abc.def")},
        {QStringLiteral("sent bearer tok3n-value"), QStringLiteral("tok3n-value")},
        {QStringLiteral("Cookie: session=s3cr3t; other=1"), QStringLiteral("s3cr3t")},
        {QStringLiteral("{\"password\": \"hunter2\", \"user\": \"jo\"}"), QStringLiteral("hunter2")},
        {QStringLiteral("refresh_token=rt-123&x=1"), QStringLiteral("rt-123")},
        {QStringLiteral("verification_code: 123456"), QStringLiteral("123456")},
        {QStringLiteral("token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig_1"),
         QStringLiteral("eyJzdWIiOiIxIn0")},
        {QStringLiteral("GET https://api.example.com/x?id_token=zzz&page=2"), QStringLiteral("zzz")},
        {QStringLiteral("GET https://api.example.com/x?q=") + QString(41, QLatin1Char('a')),
         QString(41, QLatin1Char('a'))},
    };
    for (const auto &c : cases) {
        const QString out = vo::redactSecrets(c.in);
        EXPECT_FALSE(out.contains(c.secret)) << qPrintable(out);
    }
    // This guards the other side: a redaction that masked everything would pass the loop above, so
    // a URL with a short, harmless query has to come back unchanged.
    EXPECT_EQ(vo::redactSecrets(QStringLiteral("GET https://api.example.com/x?page=2")),
              QStringLiteral("GET https://api.example.com/x?page=2"));
}

TEST(Redaction, QuotedValuesAreMaskedWholeAndCodeKeysInAnySpelling)
{
    // Whole outputs are compared, so keys, quotes and neighbouring values must survive. In the row
    // with "hi", the escaped quotes do not end the value, and the mask runs up to the plain quote
    // before "n". A quote that is never closed is masked to the end of the text. The bare 5 under
    // sessionToken becomes an unquoted mask, so redacted text is not always valid JSON.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        // A quoted value goes whole, blanks and all, in double, single or escaped quotes.
        {R"({"password": "Hunter 2 with spaces", "user": "jo"})", R"({"password": "***", "user": "jo"})"},
        {R"({'password': 'Hunter 2 with spaces', 'user': 'jo'})", R"({'password': '***', 'user': 'jo'})"},
        {R"("{\"Password\":\"Hunter 2\",\"Username\":\"jo\"}")", R"("{\"Password\":\"***\",\"Username\":\"jo\"}")"},
        {R"({"password": "say \"hi\" twice", "n": 1})", R"({"password": "***", "n": 1})"},
        {R"(password: "unterminated and more)", R"(password: "***)"},
        // Codes under any spelling of the key.
        {R"({"ConfirmationCode": "123456", "Username": "jo"})",
         R"({"ConfirmationCode": "***", "Username": "jo"})"},
        {R"(confirmationCode=987654&next=1)", R"(confirmationCode=***&next=1)"},
        {R"({"SOFTWARE_TOKEN_MFA_CODE": "111222"})", R"({"SOFTWARE_TOKEN_MFA_CODE": "***"})"},
        {R"(mfa-code: 424242)", R"(mfa-code: ***)"},
        // Codes that explain a failure stay readable.
        {R"({"statusCode": 503, "errorCode": "Throttled"})",
         R"({"statusCode": 503, "errorCode": "Throttled"})"},
        {R"(http_code=404 page=2)", R"(http_code=404 page=2)"},
        // Unquoted values still end at their delimiter.
        {R"(otp=123456 user=jo)", R"(otp=*** user=jo)"},
        {R"({"sessionToken": 5, "a": "b"})", R"({"sessionToken": ***, "a": "b"})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vo::redactSecrets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(Redaction, TheLoggerRedactsBeforeAnyObserverSeesALine)
{
    // Keeps the breadcrumb messages as they reach the far end of the observer; exceptions are
    // ignored because the test logs only an info line.
    struct Sink : vo::CrashSink {
        QStringList lines;
        void addBreadcrumb(const vo::Breadcrumb &c) override { lines.append(c.message); }
        void captureException(const std::exception_ptr &, const QString &) override {}
    };
    auto sink = std::make_shared<Sink>();
    vo::AppLogger logger;
    logger.addObserver(std::make_shared<vo::CrashReportingObserver>(sink));
    logger.info(QStringLiteral("login with password=hunter2 and Authorization: Bearer xyz"));
    // A fatal check, since the lines below index the first element and an empty list would have
    // none.
    ASSERT_EQ(sink->lines.size(), 1);
    EXPECT_FALSE(sink->lines[0].contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(sink->lines[0].contains(QStringLiteral("xyz")));
    // The logger's own history must hold the redacted text as well, not only the copy passed to
    // observers.
    EXPECT_FALSE(logger.history().back().message.contains(QStringLiteral("hunter2")));
}

TEST(FailureLog, RedactsUrlsAndFoldsRepeats)
{
    // Scheme and host are dropped, and a URL without a path becomes "/". API_KEY shows that key
    // names match in capitals too, and "%20" comes out decoded as a blank.
    const struct {
        const char *url;
        const char *expected;
    } urls[] = {
        {"https://api.example.com/me/fleet?id_token=abc&page=2", "/me/fleet?id_token=***&page=2"},
        {"https://api.example.com", "/"},
        {"https://api.example.com/x?note=hello%20world&API_KEY=1", "/x?note=hello world&API_KEY=***"},
    };
    for (const auto &u : urls)
        EXPECT_EQ(vo::redactRequestUrl(QUrl(QString::fromLatin1(u.url))), QString::fromLatin1(u.expected));
    EXPECT_EQ(vo::redactRequestUrl(QUrl(QStringLiteral("https://h/x?q=") + QString(41, QLatin1Char('b')))),
              QStringLiteral("/x?q=***"));

    vo::test::FakeClock clock;
    vo::FailureLog log(clock);
    for (int i = 0; i < 3; ++i) {
        log.record(QStringLiteral("badResponse: Service Unavailable"), QStringLiteral("GET"), 503,
                   QStringLiteral("/me/fleet"));
        clock.advance(1s);
    }
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].count, 3);
    // The clock moves on after each record, so it now stands 1000 ms past the third one. The
    // folded entry therefore bears the time of the latest repeat, not of the first.
    EXPECT_EQ(log.entries()[0].atMs, clock.nowMs() - 1000);
    log.record(std::nullopt, QStringLiteral("GET"), 504, QStringLiteral("/me/fleet"));
    // This has the method, status and URL of the folded entry, but no message, and it follows a
    // 504. It must stand alone, which makes 1 + 2 = 3 entries.
    log.record(std::nullopt, QStringLiteral("GET"), 503, QStringLiteral("/me/fleet"));
    EXPECT_EQ(log.entries().size(), 3u);
    for (int i = 0; i < 12; ++i)
        log.record(std::nullopt, QStringLiteral("GET"), std::nullopt, QStringLiteral("/p%1").arg(i));
    // The 3 entries and 12 new paths make 15, so the five oldest go: the three from before, "/p0"
    // and "/p1". That leaves "/p2" at the front.
    EXPECT_EQ(log.entries().size(), 10u);
    EXPECT_EQ(log.entries().front().url, QStringLiteral("/p2"));
    const auto json = log.entries().front().toJson();
    // A missing status is written as an explicit null, while the count is left out for an entry
    // that happened once.
    EXPECT_TRUE(json.at("status").is_null());
    EXPECT_FALSE(json.contains("count"));
}

TEST(FailureLog, MessageNamesTheKindAndIsCut)
{
    // Without a response the error's own 300-character text is used and the result is cut to 200.
    // Once a response with a reason phrase is attached, the kind and that phrase take its place,
    // although the long text is still there. With neither, only the name of the kind is left.
    http::TransportError e(http::TransportError::Kind::BadResponse,
                           http::Request::get(QUrl(QStringLiteral("/x"))), QString(300, QLatin1Char('m')));
    EXPECT_EQ(vo::failureMessage(e).size(), 200);
    http::Response r;
    r.status = 503;
    r.reasonPhrase = "Service Unavailable";
    e.response = r;
    EXPECT_EQ(vo::failureMessage(e), QStringLiteral("badResponse: Service Unavailable"));
    http::TransportError bare(http::TransportError::Kind::Connection,
                              http::Request::get(QUrl(QStringLiteral("/x"))));
    EXPECT_EQ(vo::failureMessage(bare), QStringLiteral("connectionError"));
}

TEST(RouteTrail, FoldsConsecutiveRepeatsAndKeepsTheLastTen)
{
    vo::test::FakeClock clock;
    vo::RouteTrail trail(clock);
    // The second "/b" folds into the first and the empty route is ignored. The last "/a" is kept
    // because only neighbours fold, so three entries remain.
    for (const char *r : {"/a", "/b", "/b", "", "/a"})
        trail.record(QString::fromLatin1(r));
    ASSERT_EQ(trail.entries().size(), 3u);
    EXPECT_EQ(trail.entries()[2].route, QStringLiteral("/a"));
    // After 5500 ms on the page the answer is 5, as part seconds are dropped.
    clock.advance(5500ms);
    EXPECT_EQ(trail.secondsOnCurrentPage(), 5);
    // The clock now stands before the time of the last entry, and the result has to stop at 0
    // instead of going negative.
    clock.set(clock.now().addSecs(-60));
    EXPECT_EQ(trail.secondsOnCurrentPage(), 0);
    for (int i = 0; i < 12; ++i)
        trail.record(QStringLiteral("/p%1").arg(i));
    EXPECT_EQ(trail.entries().size(), 10u);
    EXPECT_EQ(trail.currentRoute(), QStringLiteral("/p11"));

    // These three play the router: location is what it reports, onChange keeps the callback it was
    // handed, and detached tells whether the returned function was run.
    std::function<void()> onChange;
    QString location = QStringLiteral("/x");
    bool detached = false;
    auto detach = vo::attachRouteTrail(
        trail, [&] { return location; },
        [&](std::function<void()> cb) {
            onChange = cb;
            return std::function<void()>([&] { detached = true; });
        });
    // Attaching records the present location at once, before any change is reported.
    EXPECT_EQ(trail.currentRoute(), QStringLiteral("/x"));
    location = QStringLiteral("/y?tab=1");
    onChange();
    EXPECT_EQ(trail.currentRoute(), QStringLiteral("/y?tab=1"));
    detach();
    EXPECT_TRUE(detached);
}

} // namespace

// The /stepup/ client against a real loopback server: what each call sends,
// how answers and refusals come back, and that submissions are never repeated
// by the transport. Also the providers that hand the client out.

#include "app/core/config/freshness_clock.h"
#include "app/core/network/network_providers.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "lib/http/client.h"
#include "lib/http/retry_interceptor.h"
#include "lib/json/reader.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/task_outcome.h"
#include "tests/support/test_server.h"

#include <QTcpServer>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

using namespace std::chrono_literals;

// Records each request as it leaves the chain for the transport, with the
// per-request options the server never sees.
class SentRecorder final : public http::Interceptor {
public:
    // Copies in the order they left the chain, one per attempt, so a request the retry sends twice
    // stands here twice.
    QList<http::Request> sent;
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override
    {
        // Copied before the move below, which gives the request away to the rest of the chain.
        sent.append(request);
        co_return co_await next(std::move(request));
    }
};

class StepUpClientTest : public ::testing::Test {
protected:
    // Server and clock are declared before the client and so destroyed after it; the retry
    // interceptor inside the client's HTTP stack holds a plain pointer to the clock.
    TestServer server;
    FakeClock clock;
    std::shared_ptr<SentRecorder> recorder = std::make_shared<SentRecorder>();
    std::shared_ptr<OrbendStepUpClient> client;
    // The one canned answer, shared by every route. The handler reads these three fields at each
    // request, so a change made between two attempts shows in the second.
    int status = 200;
    QByteArray answer = "{}";
    QByteArray contentType = "application/json";

    StepUpClientTest()
    {
        const auto reply = [this](const sim::Call &) { return sim::Reply{status, answer, contentType, {}}; };
        // The pattern takes whatever follows /stepup/, so a wrongly built path is still answered
        // and shows up when the recorded URL is compared.
        server.route("GET", QStringLiteral("/stepup/.*"), reply);
        server.route("POST", QStringLiteral("/stepup/.*"), reply);
        http::ClientOptions options;
        options.baseUrl = server.baseUrl();
        auto http = http::Client::create(options);
        // Nearest the transport: it sees every attempt the retry below makes.
        http->addInterceptor(recorder);
        http::RetryOptions retry;
        // The waits between attempts run on the fake clock, so a retry goes out only once a test
        // advances it.
        retry.retryStatuses = {503};
        retry.timers = &clock;
        http->addInterceptor(std::make_shared<http::RetryInterceptor>(retry));
        client = std::make_shared<OrbendStepUpClient>(http);
    }
    // The destructor body runs before members are destroyed, so the clock is retired while the
    // client and its interceptors still exist.
    ~StepUpClientTest() override { clock.retire(); }

    // Sets the next answer and forgets what was sent so far, so the counts checked afterwards
    // cover only the calls that follow. A test that needs the count to run on across a change of
    // answer sets the fields directly instead.
    void answerWith(int s, QByteArray body, QByteArray type = "application/json")
    {
        status = s;
        answer = std::move(body);
        contentType = std::move(type);
        server.clearRequests();
        recorder->sent.clear();
    }
};

// Runs one call per case and compares what the server received and what the recorder saw; the
// case's own function checks how the answer was read.
TEST_F(StepUpClientTest, EachCallSendsItsRequestToTheEncodedChallenge)
{
    // Each reserved character would change the URL if left alone: the slash would add a segment,
    // the question mark start a query and the hash a fragment. Encoded, a/b?c d#% becomes
    // a%2Fb%3Fc%20d%23%25, a single segment.
    const QString id = QStringLiteral("a/b?c d#%");
    const QString base = QStringLiteral("/stepup/a%2Fb%3Fc%20d%23%25");
    struct Case {
        const char *name;
        QByteArray answer;
        std::function<void()> call;
        QByteArray method;
        QString path;
        // Absent means the request must have an empty body, not an empty JSON object.
        std::optional<const char *> body;
    };
    const std::vector<Case> cases{
        {"get", R"({"status":"pending","purpose":"command","command":{"label":"Open vent"}})",
         [&] {
             // The label sits inside the answer's command object but comes back as a direct field
             // of the info.
             const StepUpInfo info = runTask(client->get(id));
             EXPECT_EQ(info.purpose, "command");
             EXPECT_EQ(info.label, "Open vent");
         },
         "GET", base, std::nullopt},
        {"status", R"({"status":"verified","verified_rung":"email","run_id":"r1"})",
         [&] {
             // The rung arrives as text and is compared as the enum value, so an unmapped name
             // would fail here.
             EXPECT_EQ(runTask(client->status(id)),
                       (StepUpStatus{"verified", StepUpRung::email, QStringLiteral("r1")}));
         },
         "GET", base + "/status", std::nullopt},
        {"code send", R"({"sent":true,"masked":"j•••@plant.example","resend_after_s":30})",
         [&] {
             // The plain number 30 must come back as thirty seconds.
             EXPECT_EQ(runTask(client->codeSend(id, StepUpRung::email)),
                       (StepUpCodeSent{true, "j•••@plant.example", 30s}));
         },
         "POST", base + "/code/send", R"({"rung":"email"})"},
        {"code verify", R"({"status":"verified","run_id":"r2"})",
         [&] {
             // The code travels as a string, which keeps its leading zero: as a number, 012345
             // would arrive as 12345.
             EXPECT_EQ(runTask(client->codeVerify(id, QStringLiteral("012345"))),
                       (StepUpVerified{"verified", QStringLiteral("r2")}));
         },
         "POST", base + "/code/verify", R"({"code":"012345"})"},
        {"push", R"({"sent":2})", [&] { EXPECT_EQ(runTask(client->push(id)).sent, 2); }, "POST",
         base + "/push", std::nullopt},
        {"passkey", R"({"status":"verified"})",
         [&] {
             // The credential must arrive unchanged, nested objects included, wrapped under one
             // credential key.
             const boost::json::object credential =
                 boost::json::parse(R"({"id":"cred","response":{"signature":"c2ln"},"type":"public-key"})")
                     .as_object();
             EXPECT_TRUE(runTask(client->passkey(id, credential)).isVerified());
         },
         "POST", base + "/passkey",
         R"({"credential":{"id":"cred","response":{"signature":"c2ln"},"type":"public-key"}})"},
        {"deny", R"({"status":"denied"})", [&] { runTask(client->deny(id)); }, "POST", base + "/deny",
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerWith(200, c.answer);
        c.call();
        // Stops the test here if nothing arrived, because front() on an empty list is undefined.
        ASSERT_EQ(server.requests().size(), 1);
        const RecordedRequest &request = server.requests().front();
        EXPECT_EQ(request.method, c.method);
        // Compared in encoded form. Decoded, %2F would read as a slash, and an id sent without
        // escaping would pass as well.
        EXPECT_EQ(request.url.path(QUrl::FullyEncoded), c.path);
        // Both sides are parsed first, so member order and spacing do not matter.
        if (c.body)
            EXPECT_EQ(boost::json::parse(request.body.toStdString()), boost::json::parse(*c.body));
        else
            EXPECT_TRUE(request.body.isEmpty());
        ASSERT_EQ(recorder->sent.size(), 1);
        const bool submission = c.method == "POST";
        // The method decides what to expect: the two GET cases must lack the flag and the five
        // POST cases must carry it.
        EXPECT_EQ(recorder->sent.front().extraFlag(QStringLiteral("ro_disable_retry")), submission)
            << "submissions opt out of transport retry; reads keep it";
    }
}

// Gives the same 503, the status this fixture marks for retry, first to a submission and then to a
// read. The submission fails at once after one request; the read parks on the fake clock, goes out
// again and succeeds, which makes two.
TEST_F(StepUpClientTest, SubmissionsAreSentOnceWhereReadsAreRetried)
{
    answerWith(503, R"({"detail":{"code":"stepup_unavailable"}})");
    auto verify = startTask(client->codeVerify(QStringLiteral("ch-1"), QStringLiteral("111111")));
    ASSERT_TRUE(processUntil([&] { return verify->done; }));
    EXPECT_EQ(server.requests().size(), 1);
    // The request count alone would not show a planned retry, since it stays unsent until the
    // clock moves.
    EXPECT_EQ(clock.pendingTimers(), 0) << "no retry is waiting";
    EXPECT_TRUE(verify->failedWith<StepUpException>([](const StepUpException &e) {
        EXPECT_EQ(e.status, 503);
        EXPECT_EQ(e.code, QStringLiteral("stepup_unavailable"));
    }));

    answerWith(503, R"({"detail":{"code":"stepup_unavailable"}})");
    auto read = startTask(client->status(QStringLiteral("ch-1")));
    // Either outcome ends the wait, so a read that gave up without a retry fails on the next check
    // instead of running into a timeout.
    ASSERT_TRUE(processUntil([&] { return clock.pendingTimers() > 0 || read->done; }));
    EXPECT_FALSE(read->done);
    // Set directly and not through answerWith, which would clear the log and leave one request to
    // count below instead of two.
    status = 200;
    answer = R"({"status":"pending"})";
    // Has to cover the first retry's wait; if the retry were not due by then, the read would never
    // finish.
    clock.advance(1s);
    ASSERT_TRUE(processUntil([&] { return read->done; }));
    EXPECT_EQ(server.requests().size(), 2);
    ASSERT_TRUE(read->value);
    EXPECT_EQ(read->value->status, "pending");
}

// Each case is one refusal: the fields read from its body, and the sentence shown for it. A known
// code picks the sentence, so the backend's own "Expired" is not shown; without a code the
// backend's detail is used, and without either a general sentence.
TEST_F(StepUpClientTest, RefusalsBecomeStepUpFailuresWithTheBackendsReasons)
{
    // Status and body go to the server; the rest is what the exception must hold. Empty optionals
    // mean the body did not say.
    struct Case {
        int status;
        QByteArray body;
        std::optional<QString> code, detail;
        std::optional<int> attempts;
        std::optional<std::chrono::seconds> retry;
        QString text;
    };
    // The wait is found in either place: resend_after_s beside detail gives 42s, retry_after_s
    // inside it gives 3s. Detail may also be a bare string, as in the 502 case, where the field
    // keeps its spaces and only the shown text is trimmed.
    const std::vector<Case> cases{
        {400,
         R"({"detail":{"code":"code_invalid","detail":"Wrong code","attempts_left":2}})",
         "code_invalid",
         "Wrong code",
         2,
         {},
         "That code isn't right. 2 tries left."},
        {429,
         R"({"detail":{"code":"resend_cooldown"},"resend_after_s":42})",
         "resend_cooldown",
         {},
         {},
         42s,
         "You can send a new code in 42s."},
        {410,
         R"({"detail":{"code":"challenge_expired","detail":"Expired"}})",
         "challenge_expired",
         "Expired",
         {},
         {},
         "This verification expired. Start again."},
        {409,
         R"({"detail":{"code":"challenge_busy","retry_after_s":3}})",
         "challenge_busy",
         {},
         {},
         3s,
         "This verification is already being completed. Try again in a moment."},
        {502, R"({"detail":"  Site offline  "})", {}, "  Site offline  ", {}, {}, "Site offline"},
        {500, "", {}, {}, {}, {}, "Couldn't verify. Try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        answerWith(c.status, c.body);
        // A submission is used, so each refusal is final after a single request.
        auto sent = startTask(client->codeVerify(QStringLiteral("ch-1"), QStringLiteral("999999")));
        ASSERT_TRUE(processUntil([&] { return sent->done; }));
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_TRUE(sent->failedWith<StepUpException>([&](const StepUpException &e) {
            EXPECT_EQ(e.status, c.status);
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.detail, c.detail);
            EXPECT_EQ(e.attemptsLeft, c.attempts);
            EXPECT_EQ(e.retryAfter, c.retry);
            // The text function takes an exception pointer, the form in which a failed task hands
            // over its error.
            EXPECT_EQ(stepUpErrorText(std::make_exception_ptr(e)), c.text);
        }));
    }
}

// Goes through successful statuses whose bodies carry no usable object. Nothing at all counts as
// an empty object and gives default values; other content that is not an object is a failure,
// except for a denial.
TEST_F(StepUpClientTest, AnEmptyAnswerIsAnEmptyObjectAndAnythingElseButAnObjectIsUnexpected)
{
    answerWith(200, "");
    EXPECT_EQ(runTask(client->status(QStringLiteral("ch-1"))), (StepUpStatus{}));
    // Whitespace alone counts as empty too.
    answerWith(200, "  \n");
    EXPECT_EQ(runTask(client->codeSend(QStringLiteral("ch-1"), StepUpRung::sms)), StepUpCodeSent{});
    answerWith(204, "");
    runTask(client->deny(QStringLiteral("ch-1")));
    // A denial's answer is not read: one that does not parse does not undo it.
    answerWith(200, "{\"status\":");
    runTask(client->deny(QStringLiteral("ch-1")));
    // The log was cleared just before the last denial, so this counts that one only: its
    // unreadable answer led to no second request.
    EXPECT_EQ(server.requests().size(), 1);

    struct Case {
        QByteArray body;
        QByteArray type;
    };
    // Two valid JSON values that are not objects, a page that is not JSON, and an object cut
    // short. The last is the body the denial above accepted; a read must refuse it.
    for (const Case &c : std::vector<Case>{{"[1,2]", "application/json"},
                                           {"\"verified\"", "application/json"},
                                           {"<html>verified</html>", "text/html"},
                                           {"{\"status\":", "application/json"}}) {
        SCOPED_TRACE(c.body.toStdString());
        answerWith(200, c.body, c.type);
        auto read = startTask(client->status(QStringLiteral("ch-1")));
        ASSERT_TRUE(processUntil([&] { return read->done; }));
        EXPECT_TRUE(read->failedWith<StepUpException>([](const StepUpException &e) {
            EXPECT_EQ(e.code, std::nullopt);
            EXPECT_EQ(stepUpErrorText(std::make_exception_ptr(e)), "Couldn't verify. Try again.");
        }));
    }

    // An instant no date can hold is a malformed answer: it passes as it is.
    answerWith(200, R"({"status":"pending","expires_at":1e17})");
    // The body is a proper object here and only a field's value is impossible, so the error is a
    // JsonError and not the StepUpException of the cases above.
    auto info = startTask(client->get(QStringLiteral("ch-1")));
    ASSERT_TRUE(processUntil([&] { return info->done; }));
    EXPECT_TRUE(info->failedWith<json::JsonError>([](const json::JsonError &) {}));
}

// An empty id leaves no segment, and URL resolution removes dot segments: /stepup/../status would
// become /status. Percent-encoding does not help, because an encoded dot means the same as a plain
// one. Every call must therefore fail before it sends.
TEST_F(StepUpClientTest, AnIdThatIsNoPathSegmentSendsNothing)
{
    for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        SCOPED_TRACE(id.toStdString());
        // A success is ready on purpose: a request that slipped out would be answered well, leave
        // no error and be caught below.
        answerWith(200, R"({"status":"verified"})");
        std::vector<std::exception_ptr> errors;
        // Generic because the calls return tasks of different types; only their errors are kept.
        const auto failure = [&](auto task) {
            auto outcome = startTask(std::move(task));
            processUntil([&] { return outcome->done; });
            errors.push_back(outcome->error);
        };
        failure(client->get(id));
        failure(client->status(id));
        failure(client->codeSend(id, StepUpRung::sms));
        failure(client->codeVerify(id, QStringLiteral("123456")));
        failure(client->push(id));
        failure(client->passkey(id, {}));
        // Denying yields no value, so a small coroutine turns it into a task of bool. Client and
        // id are parameters and not captures: parameters are copied into the coroutine's frame,
        // while captures would die with the temporary lambda.
        auto denied = startTask([](std::shared_ptr<OrbendStepUpClient> c, QString i) -> QCoro::Task<bool> {
            co_await c->deny(i);
            co_return true;
        }(client, id));
        processUntil([&] { return denied->done; });
        errors.push_back(denied->error);
        for (const std::exception_ptr &error : errors) {
            // Must hold before the next line, since rethrowing a null exception pointer is
            // undefined.
            ASSERT_TRUE(error);
            EXPECT_THROW(std::rethrow_exception(error), StepUpException);
            EXPECT_EQ(stepUpErrorText(error), "Couldn't verify. Try again.");
        }
        EXPECT_TRUE(server.requests().isEmpty());
        // Checked besides the server, because a request that left the chain but never arrived
        // would show only here.
        EXPECT_TRUE(recorder->sent.isEmpty());
    }
    // Dots inside an id are data.
    answerWith(200, R"({"status":"pending"})");
    // Three dots are no dot segment, so the id is sent as it stands.
    EXPECT_EQ(runTask(client->status(QStringLiteral("..."))).status, "pending");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().front().url.path(QUrl::FullyEncoded), "/stepup/.../status");
}

TEST(StepUpClientOffline, NoConnectionReadsAsConnectionTrouble)
{
    QTcpServer closed; // a port nobody listens on once it is closed
    // No port is given, so the system picks a free one, which is read before closing.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    http::ClientOptions options;
    options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    OrbendStepUpClient client(http::Client::create(options));
    auto sent = startTask(client.push(QStringLiteral("ch-1")));
    ASSERT_TRUE(processUntil([&] { return sent->done; }));
    EXPECT_TRUE(sent->failedWith<StepUpException>([](const StepUpException &e) {
        // With no answer there is no status and no code; the network error is kept as the cause,
        // and that is what selects the connection text.
        EXPECT_EQ(e.status, std::nullopt);
        EXPECT_EQ(e.code, std::nullopt);
        EXPECT_TRUE(dynamic_cast<const NetworkException *>(e.cause.get()));
        EXPECT_EQ(stepUpErrorText(std::make_exception_ptr(e)), "Check your connection and try again.");
    }));
}

// Reads challenges as told, counting each read.
class CountingStepUp final : public OrbendStepUpClient {
public:
    // The base gets no HTTP client, so a test may use only get, the one call replaced here.
    CountingStepUp() : OrbendStepUpClient(nullptr) {}
    QStringList reads;
    QCoro::Task<StepUpInfo> get(QString challengeId) override
    {
        // Noted before the throw, so failed reads are counted as well.
        reads << challengeId;
        if (challengeId == QLatin1String("gone"))
            throw StepUpException::challengeExpired();
        StepUpInfo info;
        info.status = QStringLiteral("pending");
        // Echoes the id, so a test can tell which challenge an info belongs to.
        info.purpose = challengeId;
        co_return info;
    }
};

// Watches one challenge that loads and one that fails, then closes both watches and expects
// nothing left alive.
TEST(StepUpProviders, InfoPerChallengeReadOnceAndNeverRetried)
{
    auto fake = std::make_shared<CountingStepUp>();
    reactive::Container container(
        {orbendStepUpClientProvider.overrideWithValue(std::shared_ptr<OrbendStepUpClient>(fake))});
    std::optional<reactive::AsyncValue<StepUpInfo>> ok, gone;
    auto okSub = container.listen(
        stepUpInfoProvider(QStringLiteral("c1")), [&](const reactive::AsyncValue<StepUpInfo> &v) { ok = v; },
        true);
    auto goneSub = container.listen(
        stepUpInfoProvider(QStringLiteral("gone")),
        [&](const reactive::AsyncValue<StepUpInfo> &v) { gone = v; }, true);
    ASSERT_TRUE(processUntil([&] { return ok && ok->hasValue() && gone && gone->hasError(); }));
    EXPECT_EQ(ok->value().purpose, "c1");
    EXPECT_THROW(std::rethrow_exception(gone->error()), StepUpException);
    // Gives a second read the chance to happen before the reads are counted.
    drainEvents();
    container.flush();
    drainEvents();
    EXPECT_EQ(fake->reads, (QStringList{"c1", "gone"})) << "a failed read stays failed";
    EXPECT_TRUE(gone->hasError());

    okSub.close();
    goneSub.close();
    container.flush();
    drainEvents();
    EXPECT_EQ(stepUpInfoProvider.liveCount(container), 0) << "nobody watching: disposed";
}

TEST(StepUpProviders, TheClientFollowsTheHttpClientAndTheClockTheFreshnessClock)
{
    // Counts how often the HTTP client is built, to tell a reused one from a new one.
    int built = 0;
    const QDateTime fixed(QDate(2026, 3, 14), QTime(9, 30), QTimeZone::utc());
    reactive::Container container({
        orbendHttpProvider.overrideWith([&](reactive::Ref &) {
            ++built;
            return http::Client::create();
        }),
        freshnessClockProvider.overrideWithValue(FreshnessClock([fixed] { return fixed; })),
    });
    const std::shared_ptr<OrbendStepUpClient> first = container.read(orbendStepUpClientProvider);
    // Nobody listens at this point, so a provider that is dropped when unwatched would be gone
    // after this.
    container.flush();
    drainEvents();
    EXPECT_TRUE(container.exists(orbendStepUpClientProvider)) << "kept alive without a listener";
    EXPECT_EQ(container.read(orbendStepUpClientProvider), first);
    container.invalidate(orbendHttpProvider);
    // The old client is still held by first, so the new one cannot land at the same address and
    // look equal.
    EXPECT_NE(container.read(orbendStepUpClientProvider), first) << "a new HTTP client, a new step-up client";
    // One for the first read and one after the invalidation; the read between them reused what was
    // there.
    EXPECT_EQ(built, 2);

    // The provider's value is itself a function; calling it must give the freshness clock's time.
    EXPECT_EQ(container.read(stepUpClockProvider)(), fixed);
    container.flush();
    EXPECT_TRUE(container.exists(stepUpClockProvider));
}

} // namespace
} // namespace vo::test

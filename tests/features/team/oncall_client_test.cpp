// The on-call board client on the wire: each operation's method, path,
// query and body as it leaves (ids as single encoded segments, fingerprints
// with "+", "&", "=" and "/" kept intact, instants in whole seconds), writes
// marked to be sent once, the refusal body read from "detail" or the body
// itself, and what each kind of failure reaches the caller as.

#include "app/core/error/app_exception.h"
#include "app/features/team/oncall_board_client.h"
#include "app/features/team/oncall_client.h"
#include "lib/http/client.h"
#include "lib/http/interceptor.h"
#include "lib/json/reader.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/task_outcome.h"
#include "tests/support/test_server.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace vo::test {
namespace oncall_client {

// Each request as it leaves the client, with the options the server never sees.
class Sent final : public http::Interceptor {
public:
    // Requests stay in sending order, so after a clear, first() is the first request of the call
    // under test.
    QList<http::Request> requests;
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override
    {
        // Copied before the move below leaves the request without dependable contents. Recording
        // ahead of next() also keeps a request whose exchange then fails.
        requests.append(request);
        co_return co_await next(std::move(request));
    }
};

// Each test gets its own server and client. A test scripts the next reply by setting status and
// answer, runs an operation, then reads what arrived from server and what left from sent.
struct BoardClientOnWire : ::testing::Test {
    // Declared first, so it exists before the client is built on its address and is destroyed
    // after the client.
    TestServer server;
    // Shared, because the HTTP client is given the same object that the tests read and clear.
    std::shared_ptr<Sent> sent = std::make_shared<Sent>();
    std::shared_ptr<OrbendOnCallBoardClient> client;
    int status = 200;
    QByteArray answer = "{}";

    BoardClientOnWire()
    {
        // The handler captures this and reads status and answer when a request arrives, so changes
        // between calls take effect. Captured by value, they would stay at 200 and "{}".
        for (const QByteArray method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
            server.route(method, QStringLiteral("/clients/.*"),
                         [this](const sim::Call &) { return sim::Reply::json(status, answer); });
        http::ClientOptions options;
        options.baseUrl = server.url();
        auto http = http::Client::create(options);
        http->addInterceptor(sent);
        client = std::make_shared<OrbendOnCallBoardClient>(http);
    }
    // What the server got: "METHOD /encoded/path?query" and the body.
    QString line(const RecordedRequest &r) const
    {
        // The encoded form keeps an escaped "/" inside an id apart from a real separator: "s%2F1"
        // is one segment, while its decoded form would look like two.
        const QString query = r.url.query(QUrl::FullyEncoded);
        return QString::fromLatin1(r.method) + u' ' + r.url.path(QUrl::FullyEncoded) +
               (query.isEmpty() ? QString() : u'?' + query);
    }
};

const QString kSite = QStringLiteral("north-works");
// In a query each of these characters could be misread: "+" as a space, "&" as the next pair, "="
// as the end of a key. Expected there is "a%2Bb%26c%3Dd%2Fe", but in a JSON body the text stays as
// it is.
const QString kPrint = QStringLiteral("a+b&c=d/e");
// The 750 ms tell cutting from rounding: cut gives 08:00:00Z, rounded would give 08:00:01Z.
const QDateTime kAt = QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0, 750), QTimeZone::utc());

TEST_F(BoardClientOnWire, EveryOperationSendsItsPathQueryAndBody)
{
    // Berlin is two hours ahead of UTC on this date, so 10:00:00.999 there must leave as
    // 08:00:00Z, with the fraction cut and not rounded up.
    const QDateTime inBerlin = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 999), QTimeZone("Europe/Berlin"));
    // One window of each shape. The all-day one goes out with no time keys at all; the timed one
    // sends its missing end as an explicit null.
    HoursSet hours{{HoursIntent{true, {}, {}, {"mon", "wed"}},
                    HoursIntent{false, QStringLiteral("22:00"), std::nullopt, {"fri"}}}};
    struct Case {
        const char *name;
        // Only operations that return a JSON object fit this table. Reading the board and booking
        // a cover return their own types and are called separately.
        std::function<QCoro::Task<boost::json::object>(OrbendOnCallBoardClient &)> call;
        const char *line;
        const char *body; // empty: none
    };
    const std::vector<Case> cases{
        {"delete a policy", [](auto &c) { return c.deletePolicy(kSite, QStringLiteral("p 1")); },
         "DELETE /clients/north-works/oncall/chain/p%201", ""},
        {"repeat", [](auto &c) { return c.setChainRepeat(kSite, QStringLiteral("p1"), 2, kPrint); },
         "PATCH /clients/north-works/oncall/chain/p1", R"({"repeat":2,"expectedFingerprint":"a+b&c=d/e"})"},
        {"add a step",
         [](auto &c) {
             // The person kind goes out as "user", not under its enum name, while the rotation
             // kind further down goes out as "rotation".
             return c.addChainStep(kSite, QStringLiteral("p1"), 5, ChainTargetKind::person,
                                   QStringLiteral("u1"), kPrint);
         },
         "POST /clients/north-works/oncall/chain/p1/steps",
         R"({"delayMinutes":5,"kind":"user","targetId":"u1","expectedFingerprint":"a+b&c=d/e"})"},
        {"step delay",
         [](auto &c) {
             // The slash in the id must be escaped, or the path would name step "s" followed by a
             // further segment "1".
             return c.setChainStepDelay(kSite, QStringLiteral("p1"), QStringLiteral("s/1"), 10, kPrint);
         },
         "PATCH /clients/north-works/oncall/chain/p1/steps/s%2F1",
         R"({"delayMinutes":10,"expectedFingerprint":"a+b&c=d/e"})"},
        {"remove a step",
         [](auto &c) {
             // An unset confirmation is left out of the query, not sent as confirm=false. The
             // fingerprint travels in the query because this DELETE has no body.
             return c.removeChainStep(kSite, QStringLiteral("p1"), QStringLiteral("s1"), false, kPrint);
         },
         "DELETE /clients/north-works/oncall/chain/p1/steps/s1?expectedFingerprint=a%2Bb%26c%3Dd%2Fe", ""},
        {"remove a step, confirmed",
         [](auto &c) {
             // The whole line is compared as text, so confirm has to come before the fingerprint.
             return c.removeChainStep(kSite, QStringLiteral("p1"), QStringLiteral("s1"), true, kPrint);
         },
         "DELETE "
         "/clients/north-works/oncall/chain/p1/steps/s1?confirm=true&expectedFingerprint=a%2Bb%26c%3Dd%2Fe",
         ""},
        {"move a step",
         [](auto &c) {
             // Position 0 is a real target, the front of the chain, and must not be dropped as if
             // it were an empty value.
             return c.moveChainStep(kSite, QStringLiteral("p1"), QStringLiteral("s1"), 0, kPrint);
         },
         "POST /clients/north-works/oncall/chain/p1/steps/s1/move",
         R"({"toPosition":0,"expectedFingerprint":"a+b&c=d/e"})"},
        {"remove a target",
         [](auto &c) {
             // The kind is passed as text here and becomes a path segment of its own. Unescaped,
             // "#" would start a fragment and "?" the query, cutting the id off the path.
             return c.removeChainStepTarget(kSite, QStringLiteral("p1"), QStringLiteral("s1"),
                                            QStringLiteral("slackChannel"), QStringLiteral("#ops?"), true,
                                            kPrint);
         },
         "DELETE /clients/north-works/oncall/chain/p1/steps/s1/targets/slackChannel/%23ops%3F"
         "?confirm=true&expectedFingerprint=a%2Bb%26c%3Dd%2Fe",
         ""},
        {"add a target",
         [](auto &c) {
             return c.addChainStepTarget(kSite, QStringLiteral("p1"), QStringLiteral("s1"),
                                         ChainTargetKind::rotation, QStringLiteral("r1"), kPrint);
         },
         "POST /clients/north-works/oncall/chain/p1/steps/s1/targets",
         R"({"kind":"rotation","targetId":"r1","expectedFingerprint":"a+b&c=d/e"})"},
        {"delete a rotation", [](auto &c) { return c.deleteRotation(kSite, QStringLiteral("r1")); },
         "DELETE /clients/north-works/oncall/rotations/r1", ""},
        {"create a rotation, the fraction cut off",
         [](auto &c) {
             return c.createRotation(kSite, QStringLiteral("Boilers"), QStringLiteral("Europe/London"),
                                     RotationCadence::weekly, 2, kAt,
                                     {QStringLiteral("u1"), QStringLiteral("u2")});
         },
         "POST /clients/north-works/oncall/rotations",
         R"({"name":"Boilers","timeZone":"Europe/London","cadence":"weekly","shiftLength":2,)"
         R"("firstHandoffAt":"2024-05-01T08:00:00Z","participants":["u1","u2"]})"},
        {"rotation settings without a first hand-off",
         [](auto &c) {
             // Without a first hand-off the key is absent from the body, not null as a window's
             // missing end time is.
             return c.updateRotationSettings(kSite, QStringLiteral("r1"), QStringLiteral("Boilers"),
                                             QStringLiteral("UTC"), RotationCadence::daily, 1, std::nullopt,
                                             kPrint);
         },
         "PATCH /clients/north-works/oncall/rotations/r1",
         R"({"name":"Boilers","timeZone":"UTC","cadence":"daily","shiftLength":1,"expectedFingerprint":"a+b&c=d/e"})"},
        {"rotation settings, another zone's instant in UTC",
         [inBerlin](auto &c) {
             return c.updateRotationSettings(kSite, QStringLiteral("r1"), QStringLiteral("B"),
                                             QStringLiteral("UTC"), RotationCadence::hourly, 3, inBerlin,
                                             kPrint);
         },
         "PATCH /clients/north-works/oncall/rotations/r1",
         R"({"name":"B","timeZone":"UTC","cadence":"hourly","shiftLength":3,"firstHandoffAt":"2024-05-01T08:00:00Z",)"
         R"("expectedFingerprint":"a+b&c=d/e"})"},
        {"participants with both flags",
         [](auto &c) {
             // This operation carries its confirmations in the body, unlike the removals, which
             // put theirs in the query.
             return c.setRotationParticipants(kSite, QStringLiteral("r1"), {QStringLiteral("u2")},
                                              QStringLiteral("u2"), kPrint, true, true);
         },
         "PUT /clients/north-works/oncall/rotations/r1/participants",
         R"({"orderedUserIds":["u2"],"keepOnCall":"u2","expectedFingerprint":"a+b&c=d/e","confirm":true,"confirmHandoff":true})"},
        {"participants without flags",
         [](auto &c) {
             // An empty participant list is still sent, as [], while the absent keepOnCall and
             // both false flags leave no key behind.
             return c.setRotationParticipants(kSite, QStringLiteral("r1"), {}, std::nullopt, kPrint, false,
                                              false);
         },
         "PUT /clients/north-works/oncall/rotations/r1/participants",
         R"({"orderedUserIds":[],"expectedFingerprint":"a+b&c=d/e"})"},
        {"hand the pager over",
         [](auto &c) {
             return c.setRotationActive(kSite, QStringLiteral("r1"), QStringLiteral("u2"), kPrint);
         },
         "PUT /clients/north-works/oncall/rotations/r1/active",
         R"({"goalertUserId":"u2","expectedFingerprint":"a+b&c=d/e"})"},
        {"create a schedule",
         [](auto &c) {
             return c.createSchedule(kSite, QStringLiteral("Nights"), QStringLiteral("America/New_York"));
         },
         "POST /clients/north-works/oncall/schedules", R"({"name":"Nights","timeZone":"America/New_York"})"},
        {"delete a schedule", [](auto &c) { return c.deleteSchedule(kSite, QStringLiteral("sc1")); },
         "DELETE /clients/north-works/oncall/schedules/sc1", ""},
        {"a person's hours",
         [hours](auto &c) {
             return c.setSchedulePerson(kSite, QStringLiteral("sc1"), QStringLiteral("u1"), hours, kPrint);
         },
         "PUT /clients/north-works/oncall/schedules/sc1/people/u1",
         R"({"windows":[{"allDay":true,"weekdays":["mon","wed"]},)"
         R"({"allDay":false,"startTime":"22:00","endTime":null,"weekdays":["fri"]}],"expectedFingerprint":"a+b&c=d/e"})"},
        {"take a person off",
         [](auto &c) {
             return c.removeSchedulePerson(kSite, QStringLiteral("sc1"), QStringLiteral("u1"), false, kPrint);
         },
         "DELETE /clients/north-works/oncall/schedules/sc1/people/u1?expectedFingerprint=a%2Bb%26c%3Dd%2Fe",
         ""},
        {"delete a cover",
         [](auto &c) { return c.deleteCover(kSite, QStringLiteral("c1"), QStringLiteral("s&1")); },
         "DELETE /clients/north-works/oncall/cover/c1?scheduleId=s%261", ""},
    };
    for (const Case &c : cases) {
        // All rows fail at the same assertions, so the trace is what names the row in a failure.
        SCOPED_TRACE(c.name);
        // Both lists are emptied, so the counts and first() below speak of this row alone.
        server.clearRequests();
        sent->requests.clear();
        runTask(c.call(*client));
        // Stops the test here, since first() must not be called on an empty list. Exactly one
        // request also shows that the write was not repeated.
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(line(server.requests().first()), QString::fromLatin1(c.line));
        // Compared byte by byte: a change of key order or spacing fails even where the JSON means
        // the same.
        EXPECT_EQ(server.requests().first().body, QByteArray(c.body));
        ASSERT_EQ(sent->requests.size(), 1);
        // The flag is an option on the request object and never reaches the server, so it is read
        // from the recorded copy.
        EXPECT_TRUE(sent->requests.first().extraFlag(QString::fromLatin1(http::kSendOnceKey)));
    }

    // The board is read for 14 days, and reads may be sent again.
    server.clearRequests();
    // Without this, first() below would be the last row's DELETE, which does carry the flag.
    sent->requests.clear();
    answer = R"({"clientId":"north-works","unknown":false,"days":14})";
    const OnCallBoard board = runTask(client->readBoard(kSite));
    EXPECT_FALSE(board.unknown);
    EXPECT_EQ(line(server.requests().first()),
              QStringLiteral("GET /clients/north-works/oncall/board?days=14"));
    EXPECT_FALSE(sent->requests.first().extraFlag(QString::fromLatin1(http::kSendOnceKey)));
}

TEST_F(BoardClientOnWire, CoverIsBookedWithWhateverIdTheAnswerGives)
{
    struct Case {
        const char *name;
        const char *answer;
        const char *id;
        const char *scheduleId;
    };
    // An unusable id becomes empty, while an unusable schedule id falls back to the "sc1" that was
    // asked for. A usable one in the answer wins: "sc2" replaces "sc1" in the second row.
    const Case cases[] = {
        {"empty answer", "{}", "", "sc1"},
        {"both texts", R"({"id":"c9","scheduleId":"sc2"})", "c9", "sc2"},
        // Booked all the same: without a usable id it just cannot be undone.
        {"an id that is no text", R"({"id":7,"scheduleId":"sc1"})", "", "sc1"},
        {"a schedule id that is no text", R"({"id":"c9","scheduleId":3})", "c9", "sc1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        answer = c.answer;
        // A 201 has to count as success just as the fixture's default 200 does.
        status = 201;
        std::optional<QString> who = QStringLiteral("u1");
        const CoverBooking booked = runTask(client->createCover(
            kSite, QStringLiteral("sc1"), CoverIntent::add, kAt, kAt.addSecs(3600), who, std::nullopt));
        EXPECT_EQ(booked.id, QString::fromLatin1(c.id));
        EXPECT_EQ(booked.scheduleId, QString::fromLatin1(c.scheduleId));
    }
    // Holds the last row's request, as each round clears the list first; the arguments are the
    // same in every row. The end, 3600 seconds after the start, is cut to whole seconds too, and
    // the absent last argument leaves no key.
    EXPECT_EQ(server.requests().first().body,
              QByteArray(R"({"scheduleId":"sc1","intent":"add","start":"2024-05-01T08:00:00Z",)"
                         R"("end":"2024-05-01T09:00:00Z","addUserId":"u1"})"));
}

TEST_F(BoardClientOnWire, AnIdThatNamesNoSingleSegmentIsRefusedUnsent)
{
    // Encoding cannot rescue these ids: an empty one leaves no segment, and "." and ".." are path
    // steps that URL resolution removes, so "schedules/.." would point at the parent path.
    for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        SCOPED_TRACE(id.toStdString());
        // The task's failure is kept in its outcome instead of being thrown here, so the test
        // waits for done and then checks the type.
        auto out = startTask(client->deleteSchedule(kSite, id));
        processUntil([&] { return out->done; });
        EXPECT_TRUE(out->failedWith<ApiException>([](const ApiException &) {}));
        // The same ids now stand in for the site, which is also a path segment and is held to the
        // same rule on a read.
        auto read = startTask(client->readBoard(id));
        processUntil([&] { return read->done; });
        EXPECT_TRUE(read->failedWith<ApiException>([](const ApiException &) {}));
    }
    // Covers all six calls, as nothing clears the list in between: each failure came before
    // anything was sent.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(BoardClientOnWire, AFailedWriteIsARefusalWhenItsBodyIsOneWhateverTheStatus)
{
    struct Case {
        const char *name;
        int status;
        const char *body;
        const char *refusalCode; // empty: no refusal
        const char *appMessage;  // the mapped exception's message otherwise
    };
    // A refusal needs both a code and a message that is not blank, at whatever failing status.
    // Otherwise the status decides: a 409 shows a text detail if there is one and a fixed sentence
    // if not, while the 403 shows "Forbidden" and not its detail.
    const Case cases[] = {
        {"stale, nested", 409, R"({"detail":{"code":"plan_stale","message":"It changed."}})", "plan_stale",
         ""},
        {"at top level on a 500", 500, R"({"code":"cover_conflict","message":"Overlaps."})", "cover_conflict",
         ""},
        {"a conflict without a message", 409, R"({"detail":{"code":"plan_stale","message":" "}})", "",
         "That has already changed."},
        {"a conflict with a text detail", 409, R"({"detail":"Someone else saved first"})", "",
         "Someone else saved first"},
        {"a list", 409, R"([{"code":"x","message":"y"}])", "", "That has already changed."},
        {"forbidden", 403, R"({"code":"forbidden","detail":"Only client admins"})", "", "Forbidden"},
        {"server error", 503, "{}", "", "API error: 503"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        status = c.status;
        answer = c.body;
        auto out = startTask(client->deletePolicy(kSite, QStringLiteral("p1")));
        processUntil([&] { return out->done; });
        // Tests the first character, so an empty string selects the mapped-exception branch.
        if (*c.refusalCode) {
            EXPECT_TRUE(out->failedWith<OnCallRefusal>(
                [&](const OnCallRefusal &r) { EXPECT_EQ(r.code, QString::fromLatin1(c.refusalCode)); }));
        } else {
            EXPECT_TRUE(out->failedWith<AppException>(
                [&](const AppException &e) { EXPECT_EQ(e.message(), QString::fromUtf8(c.appMessage)); }));
        }
    }
    // A read never becomes a refusal.
    status = 409;
    // The same body as in the first row, where a write turned it into OnCallRefusal; on a read it
    // must stay a ConflictException.
    answer = R"({"detail":{"code":"plan_stale","message":"It changed."}})";
    auto read = startTask(client->readBoard(kSite));
    processUntil([&] { return read->done; });
    EXPECT_TRUE(read->failedWith<ConflictException>([](const ConflictException &) {}));
}

TEST(OnCallRefusalBody, KeepsWhatTheUserIsToldAndAskedFor)
{
    const auto refusal = [](const char *text) {
        // The parsed body dies when the lambda returns, but the result is read afterwards, so a
        // refusal must own its texts and not point into the body.
        const boost::json::value body = json::parse(std::string_view(text));
        return OnCallRefusal::tryFrom(&body);
    };
    // The outer code and message are decoys: when detail is an object, the refusal is read from
    // there. Blank, wrongly typed and incomplete entries are mixed in to show that they are
    // skipped without losing the rest.
    const auto full = refusal(R"({"detail":{"code":" would_reach_nobody ","message":" Nobody after this. ",
        "confirmWith":"confirm","reachesNowStructural":["Ann"," ",3,"Ben"],"reachesAfterStructural":["x"],
        "blastRadius":"site-dark","darkPolicies":[{"name":" Main "},{"name":""},{"name":4},{},"Night"],
        "subjects":["Step 2"],"conflictingWindow":{"start":"2024-05-01T08:00:00Z","end":"soon"},
        "dependents":[{"kind":"policy","id":"p1","name":"Main","detail":"step 1"},{"kind":"policy"}],
        "fingerprint":"f"},"code":"outer","message":"outer"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->code, QStringLiteral("would_reach_nobody"));
    EXPECT_EQ(full->message, QStringLiteral("Nobody after this."));
    EXPECT_EQ(full->confirmWith, QStringLiteral("confirm"));
    // The blank entry and the number are dropped, and the others keep their order.
    EXPECT_EQ(full->reachesNowStructural, (QStringList{"Ann", "Ben"}));
    EXPECT_TRUE(full->siteDark());
    // Only an object with a non-blank text name counts, and the name is trimmed. The empty,
    // numeric and missing names go, and so does the bare string "Night".
    EXPECT_EQ(full->darkPolicies, QStringList{"Main"});
    EXPECT_EQ(full->subjects, QStringList{"Step 2"});
    EXPECT_EQ(full->conflictingWindow.start, QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc()));
    // "soon" is no instant, so only this end is lost; the start, checked above, survives.
    EXPECT_EQ(full->conflictingWindow.end, std::nullopt);
    // The second dependent has nothing but a kind and is dropped.
    ASSERT_EQ(full->dependents.size(), 1u);
    EXPECT_EQ(full->dependents[0].detail, QStringLiteral("step 1"));
    EXPECT_EQ(full->toString(), QStringLiteral("OnCallRefusal(would_reach_nobody)"));

    // With no detail, the top level is read. A blank confirmWith counts as absent, "dark" is not
    // the "site-dark" that siteDark() looks for, and a window given as text yields an empty one.
    const auto blanks = refusal(R"({"code":"handoff_required","message":"Pager moves.","confirmWith":"  ",
        "blastRadius":"dark","conflictingWindow":"2024"})");
    ASSERT_TRUE(blanks);
    EXPECT_EQ(blanks->confirmWith, std::nullopt);
    EXPECT_FALSE(blanks->siteDark());
    EXPECT_EQ(blanks->conflictingWindow, OnCallRefusal::Window{});

    // Code and message must both be non-blank text in an object. In the last body the detail
    // object lacks a message, and the complete outer pair is not used in its place.
    for (const char *none : {R"({})", R"({"code":"x"})", R"({"code":"x","message":""})", R"({"message":"y"})",
                             R"({"code":1,"message":"y"})", R"("plan_stale")", R"([])", R"(null)",
                             R"({"detail":{"code":"x"},"code":"x","message":"y"})"}) {
        SCOPED_TRACE(none);
        EXPECT_FALSE(refusal(none));
    }
    // A null pointer, standing for no body, gives no refusal either.
    EXPECT_FALSE(OnCallRefusal::tryFrom(nullptr));
}

TEST(OnCallHoursWindow, DescribesItself)
{
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((HoursIntent{true, {}, {}, {"mon", "wed", "fri"}}.describe()),
              QStringLiteral("All day, Mon, Wed, Fri"));
    // All seven days collapse to "every day" instead of being listed, and 24-hour times are shown
    // as AM and PM: 21:00 becomes 9:00 PM.
    EXPECT_EQ((HoursIntent{false,
                           QStringLiteral("21:00"),
                           QStringLiteral("06:00"),
                           {"mon", "tue", "wed", "thu", "fri", "sat", "sun"}}
                   .describe()),
              QStringLiteral("9:00 PM\u20136:00 AM, every day"));
    // A missing start leaves its side of the dash empty, so the text begins with the dash.
    EXPECT_EQ((HoursIntent{false, std::nullopt, QStringLiteral("06:00"), {"sat"}}.describe()),
              QStringLiteral("\u20136:00 AM, Sat"));
    // Having no weekdays outweighs the all-day flag: such a window never applies, and the text
    // says so.
    EXPECT_EQ((HoursIntent{true, {}, {}, {}}.describe()), QStringLiteral("Never \u2014 no days selected"));
}

} // namespace oncall_client
} // namespace vo::test

// The backend's report endpoints as the client speaks them, against the
// stand-in: a receipt per report id and user, duplicates told apart, the
// user's list as the backend orders it, and which failures are for good.

#include "app/features/field_report/orbend_report_client.h"
#include "lib/http/client.h"
#include "lib/http/retry_interceptor.h"
#include "tests/features/field_report/report_rig.h"
#include "tests/support/run_task.h"
#include "tests/support/signed_in_client.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

using namespace std::chrono_literals;

const char *const kClientUser = "operator@demo.vorantis.test";

ReportSubmitFailure failureOf(QCoro::Task<ReportReceipt> task)
{
    try {
        runTask(std::move(task));
    } catch (const ReportSubmitFailure &f) {
        return f;
    }
    ADD_FAILURE() << "no ReportSubmitFailure";
    return ReportSubmitFailure(nullptr, std::nullopt, false, std::nullopt);
}

TEST(OrbendReportClient, FilesOnceAndAnswersARepeatAsADuplicate)
{
    OutboxRig rig;
    rig.signIn(kClientUser);
    const FieldReport report = sampleReport();
    const ReportReceipt first = runTask(rig.client->submit(report, std::nullopt, QString()));
    EXPECT_EQ(first.reportId, report.reportId);
    EXPECT_TRUE(first.humanId && first.humanId->startsWith(QStringLiteral("FR-")));
    EXPECT_EQ(first.humanId, QStringLiteral("FR-%1").arg(first.taskNumber.value_or(-1)));
    EXPECT_TRUE(first.slackPosted);
    EXPECT_FALSE(first.duplicate);
    const ReportReceipt again = runTask(rig.client->submit(report, std::nullopt, QString()));
    EXPECT_TRUE(again.duplicate);
    EXPECT_EQ(again.humanId, first.humanId);
    EXPECT_EQ(rig.sim.backend().reports().countOf(rig.subject.value(), report.reportId), 1);

    // The same id from another user is another report.
    rig.signIn("manager@demo.vorantis.test");
    EXPECT_FALSE(runTask(rig.client->submit(report, std::nullopt, QString())).duplicate);
}

TEST(OrbendReportClient, ListsTheUsersReportsNewestFirst)
{
    OutboxRig rig;
    rig.signIn(kClientUser);
    std::vector<ReportStatus> seeded = runTask(rig.client->listMine());
    ASSERT_EQ(seeded.size(), 5u);
    for (size_t i = 1; i < seeded.size(); ++i)
        EXPECT_GE(seeded[i - 1].createdAt, seeded[i].createdAt);
    QStringList categories;
    for (const ReportStatus &s : seeded)
        categories << s.statusCategory.value_or(QStringLiteral("(none)"));
    EXPECT_EQ(categories,
              (QStringList{QStringLiteral("new"), QStringLiteral("in_progress"), QStringLiteral("(none)"),
                           QStringLiteral("cancelled"), QStringLiteral("done")}));

    FieldReport report = sampleReport();
    report.category = ReportCategory::wrongReading;
    report.message = QStringLiteral("Tank 2 reads high");
    runTask(rig.client->submit(report, std::nullopt, QString()));
    const std::vector<ReportStatus> mine = runTask(rig.client->listMine());
    ASSERT_EQ(mine.size(), 6u);
    EXPECT_EQ(mine.front().reportId, report.reportId);
    EXPECT_EQ(mine.front().category, ReportCategory::wrongReading);
    EXPECT_EQ(mine.front().message, QStringLiteral("Tank 2 reads high"));
    EXPECT_EQ(rig.sent(QStringLiteral("GET /me/reports")), 2);

    // An answer that lists nothing at all is no word that the user filed nothing.
    rig.fault("GET /me/reports status=200 body=null");
    EXPECT_ANY_THROW(runTask(rig.client->listMine()));
}

TEST(OrbendReportClient, TellsFailuresForGoodFromPassingOnes)
{
    // The stand-in's own fault body says what it is in "detail".
    const std::optional<QString> injected = QStringLiteral("A fault injected by the stand-in's fault switch");
    struct Case {
        const char *rule;
        std::optional<int> status;
        bool terminal;
        std::optional<QString> detail;
    };
    for (const Case &c : std::vector<Case>{
             {R"(POST /me/reports status=413 body={"detail":"too large"})", 413, true,
              QStringLiteral("too large")},
             {"POST /me/reports status=400", 400, true, injected},
             {"POST /me/reports status=404", 404, true, injected},
             {"POST /me/reports status=409", 409, true, injected},
             {"POST /me/reports status=401", 401, false, injected},
             {"POST /me/reports status=408", 408, false, injected},
             {"POST /me/reports status=429", 429, false, injected},
             {"POST /me/reports status=500", 500, false, injected},
             {"POST /me/reports status=503", 503, false, injected},
             {R"(POST /me/reports status=503 body={"terminal":true})", 503, true, std::nullopt},
             {R"(POST /me/reports status=422 body={"detail":{"code":"invalid_report"}})", 422, true,
              std::nullopt},
             {"POST /me/reports drop", std::nullopt, false, std::nullopt},
         }) {
        SCOPED_TRACE(c.rule);
        OutboxRig rig;
        rig.signIn(kClientUser);
        rig.fault(c.rule);
        const ReportSubmitFailure f = failureOf(rig.client->submit(sampleReport(), std::nullopt, QString()));
        EXPECT_EQ(f.status, c.status);
        EXPECT_EQ(f.terminal, c.terminal);
        EXPECT_EQ(f.detail, c.detail);
        ASSERT_TRUE(f.cause);
    }
}

TEST(OrbendReportClient, WordsItsFailure)
{
    OutboxRig rig;
    rig.signIn(kClientUser);
    rig.fault(R"(POST /me/reports status=422 count=1 body={"detail":{"code":"invalid_report"}})");
    EXPECT_EQ(failureOf(rig.client->submit(sampleReport(), std::nullopt, QString())).text(),
              QStringLiteral("ReportSubmitFailure(422, terminal: true, API error: 422)"));
    rig.fault(R"(POST /me/reports status=413 body={"detail":"Body too large"})");
    EXPECT_EQ(failureOf(rig.client->submit(sampleReport(), std::nullopt, QString())).text(),
              QStringLiteral("ReportSubmitFailure(413, terminal: true, Body too large)"));
}

TEST(OrbendReportClient, IsNeverRepeatedByTheTransport)
{
    OutboxRig rig;
    rig.signIn(kClientUser);
    auto http = signedInClient(rig.sim.server().baseUrl(), rig.idToken);
    http::RetryOptions retry;
    retry.retryStatuses = {503};
    retry.timers = &rig.clock;
    http->addInterceptor(std::make_shared<http::RetryInterceptor>(retry));
    OrbendReportClient client(http);
    rig.fault("POST /me/reports status=503");
    rig.fault("GET /me/reports status=503");
    failureOf(client.submit(sampleReport(), std::nullopt, QString()));
    EXPECT_THROW(runTask(client.listMine()), ReportSubmitFailure);
    EXPECT_EQ(rig.sent(QStringLiteral("POST /me/reports")), 1);
    EXPECT_EQ(rig.sent(QStringLiteral("GET /me/reports")), 1);
}

TEST(OrbendReportClient, TheStandInChecksWhatItIsSent)
{
    OutboxRig rig;
    struct Case {
        const char *name;
        std::function<void(boost::json::object &)> spoil;
        int status;
    };
    for (const Case &c : std::vector<Case>{
             {"no report id", [](boost::json::object &o) { o["reportId"] = ""; }, 422},
             {"an unknown category", [](boost::json::object &o) { o["category"] = "angry"; }, 422},
             {"a picture that is no PNG", [](boost::json::object &o) { o["screenshotPng"] = "aGVsbG8="; },
              422},
             {"no capture time", [](boost::json::object &o) { o.erase("capturedAt"); }, 422},
             {"a picture too large",
              [](boost::json::object &o) {
                  QByteArray big = QByteArray::fromHex("89504e470d0a1a0a");
                  big += QByteArray(1500001, 'x');
                  o["screenshotPng"] = big.toBase64().toStdString();
              },
              413},
         }) {
        SCOPED_TRACE(c.name);
        boost::json::object body = sampleReport().toJson();
        c.spoil(body);
        rig.signIn(kClientUser);
        const SimResponse r = rig.sim.postJson(QStringLiteral("/me/reports"), body, rig.idToken);
        EXPECT_EQ(r.status, c.status);
    }
    EXPECT_EQ(rig.sim.postJson(QStringLiteral("/me/reports"), sampleReport().toJson(), QByteArray()).status,
              401);
    EXPECT_EQ(rig.sim.get(QStringLiteral("/me/reports?limit=500"), rig.idToken).status, 400);
}

} // namespace
} // namespace vo::test

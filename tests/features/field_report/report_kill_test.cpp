// A report whose sending was cut short by the end of the process: the file
// was written before the report was sent, so the next start sends it again,
// and the backend answers the copy as a duplicate. One report is stored; the
// outbox ends empty.
//
// The process that files and is killed is this test program again, run with
// the filter of its child test and told where to file through its environment.

#include "app/features/field_report/report_outbox.h"
#include "tests/features/field_report/report_rig.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"
#include "tests/support/signed_in_client.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

const char *const kKillUser = "operator@demo.vorantis.test";

TEST(ReportOutboxAcrossProcesses, ChildFilesAReport)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("VO_REPORT_CHILD_OUTBOX")))
        GTEST_SKIP() << "run by AKilledSendIsFiledOnceByTheNextStart";
    const QUrl base(env.value(QStringLiteral("VO_REPORT_CHILD_BASE")));
    const QByteArray token = env.value(QStringLiteral("VO_REPORT_CHILD_TOKEN")).toLatin1();
    ReportOutboxDrainer::Deps deps;
    deps.store = std::make_shared<ReportOutboxStore>(env.value(QStringLiteral("VO_REPORT_CHILD_OUTBOX")));
    auto client = std::make_shared<OrbendReportClient>(signedInClient(base, token));
    deps.client = [client] { return client; };
    const QString subject = env.value(QStringLiteral("VO_REPORT_CHILD_SUBJECT"));
    deps.composerSubject = [subject]() -> std::optional<QString> { return subject; };
    auto drainer = std::make_shared<ReportOutboxDrainer>(std::move(deps));
    auto filing = drainer->file(sampleReport(env.value(QStringLiteral("VO_REPORT_CHILD_ID"))));
    // Until it is killed; the parent fails the test should it ever get here.
    processUntil([] { return false; }, 120000);
}

TEST(ReportOutboxAcrossProcesses, AKilledSendIsFiledOnceByTheNextStart)
{
    OutboxRig rig;
    rig.signIn(kKillUser);
    // The stand-in files the report at once and holds its answer back.
    rig.fault("POST /me/reports delay_ms=600000 count=1");
    const QString id = newReportId();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VO_REPORT_CHILD_BASE"), rig.sim.server().baseUrl().toString());
    env.insert(QStringLiteral("VO_REPORT_CHILD_TOKEN"), QString::fromLatin1(rig.idToken));
    env.insert(QStringLiteral("VO_REPORT_CHILD_OUTBOX"), rig.store->path());
    env.insert(QStringLiteral("VO_REPORT_CHILD_SUBJECT"), rig.subject.value());
    env.insert(QStringLiteral("VO_REPORT_CHILD_ID"), id);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ReportOutboxAcrossProcesses.ChildFilesAReport")});
    ASSERT_TRUE(child.waitForStarted());
    const QString userId = rig.subject.value();
    ASSERT_TRUE(processUntil([&] { return rig.sim.backend().reports().countOf(userId, id) == 1; }, 30000))
        << child.readAllStandardOutput().toStdString();
    // Mid-send: the report is on the backend, its answer not yet with the child, and in the file.
    ASSERT_EQ(rig.store->pending().size(), 1u);
    EXPECT_EQ(rig.store->pending()[0].reportId, id);
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // The next start: a drainer of its own over the same file.
    rig.sim.server().faults().clear();
    ReportOutboxDrainer::Deps deps;
    deps.store = std::make_shared<ReportOutboxStore>(rig.store->path());
    deps.client = [&rig] { return rig.client; };
    deps.composerSubject = [userId]() -> std::optional<QString> { return userId; };
    auto next = std::make_shared<ReportOutboxDrainer>(std::move(deps));
    EXPECT_EQ(runTask(next->drain()), (DrainResult{1, 0, 0}));
    EXPECT_EQ(rig.sim.backend().reports().countOf(userId, id), 1);
    EXPECT_TRUE(rig.store->pending().empty());
    EXPECT_EQ(rig.sent(QStringLiteral("POST /me/reports 200")), 1); // answered as a duplicate
}

} // namespace
} // namespace vo::test

// The vorantis-sim program: prints its address first, then one log line per
// request that carries no secrets.

#include "tests/support/event_loop.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The path is fixed at build time. Each test here skips itself when no program exists there.
const QString kProgram = QStringLiteral(VO_BINARY_DIR "/bin/vorantis-sim");

TEST(SimProgram, PrintsItsUrlThenLogsRequestsWithoutSecrets)
{
    if (!QFileInfo::exists(kProgram))
        GTEST_SKIP() << "vorantis-sim is not built";
    QProcess sim;
    // Even with every debug line on.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
    // Must come before start, since the child gets its environment when it is launched.
    sim.setProcessEnvironment(env);
    // Port 0 lets the system pick a free port, so the real address is known only from the first
    // output line.
    sim.start(kProgram, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--seed"),
                         QStringLiteral("3")});
    QByteArray out;
    ASSERT_TRUE(vo::test::processUntil([&] {
        // Output can arrive in pieces, so it is gathered across calls until the line is complete.
        out += sim.readAllStandardOutput();
        return out.contains('\n');
    }));
    const QUrl base(QString::fromUtf8(out.left(out.indexOf('\n'))));
    ASSERT_EQ(base.scheme(), QStringLiteral("http"));
    EXPECT_EQ(base.host(), QStringLiteral("127.0.0.1"));

    QNetworkAccessManager nam;
    // One secret travels in the query and another in a header, so both ways into a log line are
    // covered.
    QNetworkRequest req(QUrl(base.toString() + QStringLiteral("/me?password=hunter2")));
    req.setRawHeader("Authorization", "Bearer secret-token-value");
    QNetworkReply *reply = nam.get(req);
    ASSERT_TRUE(vo::test::processUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    // The log comes through a pipe and the reply through a socket, so the line may arrive after
    // the reply has finished.
    ASSERT_TRUE(vo::test::processUntil([&] {
        out += sim.readAllStandardOutput();
        return out.count('\n') >= 2;
    }));
    const QByteArray logLine = out.split('\n').at(1);
    EXPECT_TRUE(logLine.endsWith("GET /me 401")) << logLine.toStdString();
    EXPECT_FALSE(out.contains("hunter2"));
    EXPECT_FALSE(out.contains("secret-token-value"));
    const QByteArray err = sim.readAllStandardError();
    EXPECT_FALSE(err.contains("hunter2"));
    EXPECT_FALSE(err.contains("secret-token-value")) << err.toStdString();
    delete reply;
    // The program serves until it is stopped. Waiting afterwards keeps the QProcess from being
    // destroyed while its child still runs.
    sim.kill();
    sim.waitForFinished();
}

TEST(SimProgram, RefusesABadListenAddress)
{
    if (!QFileInfo::exists(kProgram))
        GTEST_SKIP() << "vorantis-sim is not built";
    QProcess sim;
    sim.start(kProgram, {QStringLiteral("--listen"), QStringLiteral("nowhere")});
    // start leaves NotRunning at once, so this waits for the exit and does not pass on the initial
    // state.
    ASSERT_TRUE(vo::test::processUntil([&] { return sim.state() == QProcess::NotRunning; }));
    EXPECT_EQ(sim.exitCode(), 64);
}

TEST(SimProgram, TakesFaultRulesOnItsCommandLine)
{
    if (!QFileInfo::exists(kProgram))
        GTEST_SKIP() << "vorantis-sim is not built";
    QProcess bad;
    // A rule that cannot be parsed ends the program with the same exit code as a bad address, and
    // names the offending word.
    bad.start(kProgram, {QStringLiteral("--fault"), QStringLiteral("GET /health sometimes")});
    ASSERT_TRUE(vo::test::processUntil([&] { return bad.state() == QProcess::NotRunning; }));
    EXPECT_EQ(bad.exitCode(), 64);
    EXPECT_TRUE(bad.readAllStandardError().contains("unknown key \"sometimes\""));

    QProcess sim;
    // count=1 spends the first rule on one request: /health gives 503, then 200. The drop on /me
    // closes without an answer, which reads as status 0.
    sim.start(kProgram, {QStringLiteral("--fault"), QStringLiteral("GET /health status=503 count=1"),
                         QStringLiteral("--fault"), QStringLiteral("GET /me drop")});
    QByteArray out;
    ASSERT_TRUE(vo::test::processUntil([&] {
        out += sim.readAllStandardOutput();
        return out.contains('\n');
    }));
    const QString base = QString::fromUtf8(out.left(out.indexOf('\n')));
    QNetworkAccessManager nam;
    QList<int> statuses;
    // Each request is finished before the next is sent, so the one-shot rule is sure to meet the
    // first /health.
    for (const char *path : {"/health", "/health", "/me"}) {
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(base + QLatin1String(path))));
        ASSERT_TRUE(vo::test::processUntil([&] { return reply->isFinished(); }));
        statuses << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
    }
    EXPECT_EQ(statuses, (QList<int>{503, 200, 0}));
    // Waits for the line of the last request; those for the earlier /health requests are then
    // checked in the same output.
    ASSERT_TRUE(vo::test::processUntil([&] {
        out += sim.readAllStandardOutput();
        return out.contains("GET /me dropped");
    }));
    EXPECT_TRUE(out.contains("GET /health 503\n"));
    EXPECT_TRUE(out.contains("GET /health 200\n"));
    sim.kill();
    sim.waitForFinished();
}

} // namespace

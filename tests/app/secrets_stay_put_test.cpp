// A whole session against the stand-in (password sign-in, a token refresh, the
// dashboards, a field report kept in the outbox, sign-out) with every log on
// and crash reporting sending to a collector here, then a search of
// everything the client wrote for the password and the tokens.

#include "app/app.h"
#include "tests/app/composed_app.h"
#include "app/bootstrap.h"
#include "app/feature_bindings.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/token_store.h"
#include "app/routing/app_router_provider.h"
#include "app/core/config/config_providers.h"
#include "app/core/error/report_error.h"
#include "app/core/observability/crash_reporting.h"
#include "app/core/observability/logger_providers.h"
#include "app/core/platform/appearance_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/local/solvane_database_provider.h"
#include "app/core/observability/diagnostic_providers.h"
#include "app/features/field_report/app_frame_capture.h"
#include "app/features/field_report/report_capture.h"
#include "app/features/field_report/report_outbox.h"
#include "app/features/whats_new/whats_new.h"
#include "lib/async/spawn.h"
#include "lib/json/reader.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/faults/fault_rule.h"
#include "sim/server/http_server.h"
#include "sim/server/json_io.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/test_server.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vo;

namespace {

const QString kEmail = QStringLiteral("operator@demo.vorantis.test");
const QString kPassword = QStringLiteral("Operator-demo-1");

// Every Qt message of the run, debug included, as a console would have shown it.
QStringList &qtMessages()
{
    static QStringList messages;
    return messages;
}

void keepMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    // The stand-in's own server runs in this process; what it says is not the client's.
    if (category.startsWith(QLatin1String("qt.httpserver")))
        return;
    qtMessages() << category + QLatin1Char(' ') + message;
}

// Secure storage that remembers every token written to it: the ID, access and
// refresh tokens the session held at any time.
class RecordingKeychain final : public SecureStorage {
public:
    QStringList tokens;

    QCoro::Task<std::optional<QString>> read(QString key) override { return m_inner.read(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) override
    {
        // The session is one item holding the whole token set.
        if (key == QLatin1String(SecureTokenStore::kSession)) {
            const QJsonObject set = QJsonDocument::fromJson(value.toUtf8()).object();
            for (const char *name : {"idToken", "accessToken", "refreshToken"})
                tokens << set.value(QLatin1String(name)).toString();
        }
        return m_inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override { return m_inner.remove(std::move(key)); }

private:
    InMemorySecureStorage m_inner;
};

struct SecretsStayPut : ::testing::Test {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    vo::test::TestServer collector; // the crash-reporting server
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<RecordingKeychain> keychain = std::make_shared<RecordingKeychain>();
    std::shared_ptr<CrashReporter> crash = std::make_shared<CrashReporter>();
    std::shared_ptr<AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<ErrorReporter> previousReporter = errorReporter();
    std::unique_ptr<reactive::Container> container;
    std::optional<FieldReport> fieldReport;

    QStringList bearerTokens;  // as the stand-in received them
    QStringList refreshTokens; // sent back for new tokens
    QStringList standInLog;

    SecretsStayPut()
    {
        server.onRequest([this](const QHttpServerRequest &r) {
            const QByteArray auth = r.value("authorization");
            if (auth.startsWith("Bearer "))
                bearerTokens << QString::fromLatin1(auth.mid(7));
            const sim::Call call{r, {}};
            if (r.url().path() == QLatin1String("/cognito/")) {
                const auto body = sim::jsonObjectBody(call);
                const auto *params = body ? body->if_contains("AuthParameters") : nullptr;
                if (params && params->is_object() && params->as_object().contains("REFRESH_TOKEN"))
                    refreshTokens << sim::stringAt(params->as_object(), "REFRESH_TOKEN");
            }
        });
        server.onReply([this](const QByteArray &method, const QString &path, int status) {
            standInLog << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(method), path).arg(status);
        });
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        collector.route("POST", QStringLiteral("/api/42/envelope/"),
                        [](const sim::Call &) { return sim::Reply::json(200, "{}"); });
        prefs->set(kWhatsNewLastSeenSeq, 86);

        // Logging at its most verbose, wired as at start-up, crash reports to the collector.
        qtMessages().clear();
        qInstallMessageHandler(keepMessage);
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\n*.info=true"));
        qputenv(kCrashDsnVariable, QStringLiteral("http://0123456789abcdef0123456789abcdef@127.0.0.1:%1/42")
                                       .arg(collector.baseUrl().port())
                                       .toLatin1());
        logger->addObserver(std::make_shared<CrashReportingObserver>(crash));
        setErrorReporter(std::make_shared<LoggerErrorReporter>(logger));
        async::setErrorReporter(
            [](std::exception_ptr error, const QString &label) { reportError(error, label); });
        EXPECT_TRUE(crash->start(configuredCrashDsn(), QStringLiteral("production"), logger.get()));

        auto o = test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"), keychain);
        o.push_back(loggerProvider.overrideWithValue(logger));
        container = std::make_unique<reactive::Container>(std::move(o));
    }

    ~SecretsStayPut() override
    {
        container.reset();
        async::setErrorReporter({});
        setErrorReporter(previousReporter);
        qunsetenv(kCrashDsnVariable);
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(nullptr);
    }

    SessionStatus status() { return container->read(appSessionStatusProvider); }

    // Everything the client wrote where it stays or leaves the machine, with where it was.
    QList<QPair<QString, QByteArray>> everythingWritten()
    {
        QList<QPair<QString, QByteArray>> out;
        out.append({"Qt messages", qtMessages().join('\n').toUtf8()});
        for (const LogRecord &r : logger->history())
            out.append({"log", (r.text() + '\n' + r.context + '\n' + r.stackTrace).toUtf8()});
        if (crash->client())
            for (const crash::Breadcrumb &b : crash->client()->breadcrumbs().items())
                out.append({"breadcrumb", (b.category + ' ' + b.message).toUtf8()});
        for (const auto &r : collector.requests())
            out.append({"crash event", r.body});
        for (const RecentFailure &f : container->read(failureLogProvider)->entries())
            out.append(
                {"failure log", (f.method + ' ' + f.url + ' ' + f.message.value_or(QString())).toUtf8()});
        out.append({"stand-in log", standInLog.join('\n').toUtf8()});
        if (fieldReport)
            out.append({"field report", json::serialize(fieldReport->toJson())});
        QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            if (f.open(QIODevice::ReadOnly))
                out.append({f.fileName(), f.readAll()});
        }
        return out;
    }
};

TEST_F(SecretsStayPut, NoPasswordOrTokenInAnythingWritten)
{
    SolvaneApp app(*container);
    app.resize(1100, 700);
    app.show();
    ASSERT_TRUE(vo::test::processUntil([&] { return app.router().location() == QStringLiteral("/login"); }));

    // The password sign-in as a person types it.
    auto *email = vo::test::findByKey<QLineEdit>(&app, QStringLiteral("solvane-login-email"));
    ASSERT_TRUE(email);
    email->setFocus();
    QTest::keyClicks(email, kEmail);
    QTest::keyClick(email, Qt::Key_Return);
    QLineEdit *password = nullptr;
    ASSERT_TRUE(vo::test::processUntil([&] {
        password = vo::test::findByKey<QLineEdit>(&app, QStringLiteral("solvane-login-password"));
        return password && password->isVisible();
    }));
    password->setFocus();
    QTest::keyClicks(password, kPassword);
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(vo::test::processUntil([&] { return status() == SessionStatus::signedIn; }));
    // Landed, then the dashboards as they load after sign-in.
    ASSERT_TRUE(vo::test::processUntil([&] { return app.router().location() == QStringLiteral("/"); }));
    app.router().go(QStringLiteral("/dashboards"));
    ASSERT_TRUE(vo::test::processUntil([&] {
        return app.router().location() == QStringLiteral("/dashboards") &&
               standInLog.contains("GET /dashboards/north-works 200");
    })) << app.router().location().toStdString() << '\n' << standInLog.join('\n').toStdString();

    // Loaded again, they meet an expired token: refresh, then replay.
    sim::FaultRuleParse expired =
        sim::parseFaultRule(QStringLiteral("GET /dashboards/north-works status=401 count=1"));
    server.faults().add(std::move(*expired.rule));
    container->invalidate(siteDashboardsProvider);
    ASSERT_TRUE(vo::test::processUntil([&] { return !refreshTokens.isEmpty(); }))
        << "no token refresh\n" << standInLog.join('\n').toStdString();
    ASSERT_TRUE(vo::test::processUntil([&] {
        return standInLog.count("GET /dashboards/north-works 200") == 2;
    })) << standInLog.join('\n').toStdString();
    EXPECT_EQ(server.faults().rules()[0].hits, 1);

    // A field report filed now, while the backend drops it: it stays in the outbox file.
    const std::optional<QByteArray> picture =
        vo::test::runTask(container->read(appFrameCaptureProvider)->capture());
    fieldReport = vo::test::runTask(container->read(reportCaptureProvider)
                                        ->capture(ReportMediaFacts{QSizeF(app.size()), 1, 1}, picture, std::nullopt));
    EXPECT_TRUE(fieldReport->screenshot.has_value());
    sim::FaultRuleParse dropped = sim::parseFaultRule(QStringLiteral("POST /me/reports drop count=1"));
    server.faults().add(std::move(*dropped.rule));
    EXPECT_EQ(vo::test::runTask(container->read(reportOutboxDrainerProvider)->file(*fieldReport)).kind,
              ReportFiling::Kind::queued);
    EXPECT_EQ(container->read(reportOutboxStoreProvider)->pending().size(), 1u);

    // An unexpected error makes an event that carries the trail of everything logged so far.
    reportError(std::make_exception_ptr(std::runtime_error("end of the visit")), QStringLiteral("test"));

    // Settings › Account › Sign out.
    app.router().go(QStringLiteral("/settings/account"));
    vo::test::drainEvents();
    QWidget *signOut = vo::test::findByAccessibleName(&app, QStringLiteral("Sign out"));
    ASSERT_TRUE(signOut);
    QTest::mouseClick(signOut, Qt::LeftButton);
    ASSERT_TRUE(vo::test::processUntil([&] { return app.router().location() == QStringLiteral("/login"); }));
    ASSERT_TRUE(vo::test::processUntil([&] { return crash->client()->inFlight() == 0; }));
    EXPECT_GE(crash->client()->stats().sent, 1);

    QStringList secrets{kPassword};
    secrets << bearerTokens << refreshTokens << keychain->tokens;
    secrets.removeDuplicates();
    secrets.removeAll(QString());
    // The session really held its tokens: ID, access and refresh at sign-in, and again after the refresh.
    ASSERT_GE(keychain->tokens.size(), 6);
    ASSERT_FALSE(bearerTokens.isEmpty());

    // Logging really was on: the client's requests are in the log.
    const auto logged = [&](const QString &needle) {
        return std::any_of(logger->history().begin(), logger->history().end(), [&](const LogRecord &r) {
            return r.key == QLatin1String("http-request") && r.message.contains(needle);
        });
    };
    EXPECT_TRUE(logged(QStringLiteral("/dashboards")));

    const auto written = everythingWritten();
    ASSERT_TRUE(
        std::any_of(written.begin(), written.end(), [](const auto &w) { return w.first == "crash event"; }));
    // The preferences, the cache database and the report outbox are among the files searched.
    for (const QString &file :
         {dir.filePath("prefs.ini"), dir.filePath("cache"), dir.filePath("field_report_outbox_v1")})
        EXPECT_TRUE(std::any_of(written.begin(), written.end(), [&](const auto &w) {
            return w.first.startsWith(file) && !w.second.isEmpty();
        })) << file.toStdString();
    for (const auto &[where, bytes] : written) {
        for (const QString &secret : secrets) {
            // A JWT leaks as much by its payload or signature as whole; its header is no secret.
            QStringList pieces{secret};
            const QStringList parts = secret.split(QLatin1Char('.'));
            if (parts.size() == 3)
                pieces << parts[1] << parts[2];
            for (const QString &piece : pieces)
                EXPECT_FALSE(bytes.contains(piece.toUtf8()))
                    << where.toStdString() << " holds a secret: " << piece.left(12).toStdString() << "…";
        }
    }
}

} // namespace

/*
 * Runs the field-report tests' requests against the simulated backend and records what it saw. The
 * constructor puts the simulator and its fault timers on one fake clock, hooks the server to log
 * replies and view-as headers, and builds the HTTP chain and report client. That chain and the
 * drainer read the rig's fields at call time, so signIn() and viewAs() take effect by changing
 * fields, with nothing rebuilt. signIn() has to come before viewAs() and before any use of the
 * drainer, since it sets the token and creates the drainer.
 */
#include "tests/features/field_report/report_rig.h"

#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/core/error/app_exception.h"
#include "app/core/network/http_clients.h"
#include "app/core/network/jwt_interceptor.h"
#include "app/features/admin/acting_as_interceptor.h"
#include "lib/http/client.h"
#include "sim/faults/fault_rule.h"
#include "tests/support/event_loop.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHttpServerRequest>
#include <QPainter>

#include <gtest/gtest.h>

namespace vo::test {

namespace {

// The token of whoever the rig has signed in, as the session hands it out;
// none while nobody is.
class RigTokens final : public AuthTokenController {
public:
    RigTokens(const QByteArray *token, const std::optional<QString> *subject)
        : m_token(token), m_subject(subject)
    {}
    // The throw happens inside a coroutine, so the caller sees the exception when it awaits the
    // task, not at the call itself.
    QCoro::Task<QString> getIdToken() override
    {
        if (!*m_subject)
            throw AuthException(QStringLiteral("Not authenticated"), AuthFailureReason::unauthenticated);
        co_return QString::fromLatin1(*m_token);
    }
    // Gives back the token the rig already holds. A refresh therefore changes nothing until
    // signIn() has put another token in the field.
    QCoro::Task<QString> forceRefresh() override { co_return co_await getIdToken(); }
    QCoro::Task<> forceLogout() override { co_return; }

private:
    // Both pointers refer to fields of the rig, so a later sign-in shows through without making a
    // new controller. The rig must outlive any call made here.
    const QByteArray *m_token;
    const std::optional<QString> *m_subject;
};

} // namespace

// The ui member is constructed before this body runs, so the scoped context exists by the time the
// theme is set and animations are switched off.
ReportUi::ReportUi()
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().setAnimationsDisabled(true);
}

// Two opposite quarters are coloured over a dark ground. At 320 by 200, red covers x 0 to 159 and
// y 0 to 99, and green x 160 to 319 and y 100 to 199. Halves are integer divisions, so an odd size
// leaves a strip of ground at the right or bottom edge.
QByteArray samplePng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 40, 50));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, width / 2, height / 2), QColor(200, 60, 60));
    p.fillRect(QRect(width / 2, height / 2, width / 2, height / 2), QColor(60, 180, 90));
    // Painting has to be finished before the image is saved below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

FieldReport sampleReport(const QString &id)
{
    FieldReport r;
    r.reportId = id;
    r.capturedAt = QDateTime(QDate(2026, 12, 16), QTime(9, 59, 30, 125), Qt::UTC);
    r.slug = QStringLiteral("north-works");
    r.app.version = QStringLiteral("0.1.0");
    r.app.build = QStringLiteral("57");
    r.app.flavor = QStringLiteral("prod");
    r.app.platform = QStringLiteral("linux");
    r.app.deviceId = QStringLiteral("0123456789abcdef0123456789abcdef");
    r.app.locale = QStringLiteral("en-GB");
    r.app.appearance = QStringLiteral("dark");
    r.app.screenWidth = 1280;
    r.app.screenHeight = 800;
    r.app.devicePixelRatio = 1.25;
    r.app.uptimeSeconds = 420;
    r.session.role = QStringLiteral("operator");
    r.session.entitledSites = {QStringLiteral("north-works"), QStringLiteral("river-plant")};
    r.session.siteName = QStringLiteral("North Works Water Treatment");
    r.session.connection = QStringLiteral("online");
    r.session.dataAgeSeconds = 4;
    r.session.pushRegistration = QStringLiteral("unknown");
    r.session.notificationPermission = QStringLiteral("unknown");
    r.page.route = QStringLiteral("/dashboards/d/north-works-tanks");
    r.page.tab = QStringLiteral("dashboards");
    r.page.secondsOnPage = 12;
    r.page.dashboardUid = QStringLiteral("north-works-tanks");
    r.page.dashboardTitle = QStringLiteral("Tanks");
    r.page.dashboardVersion = 3;
    // The window is 86,400,000 ms, which is 24 hours. The panels reuse it, and their 1000 points
    // at an interval of 86,400 ms fill it exactly.
    r.page.fromMs = 1781517600000;
    r.page.toMs = 1781604000000;
    r.page.variables = {{QStringLiteral("tank"), QStringLiteral("2")}};
    ReportPanel ok;
    ok.panelId = 2;
    ok.title = QStringLiteral("Tank 2 level");
    ok.type = QStringLiteral("gauge");
    ok.onScreen = true;
    ok.state = ReportPanelState::ok;
    ok.fromMs = r.page.fromMs;
    ok.toMs = r.page.toMs;
    ok.intervalMs = 86400;
    ok.seriesCount = 1;
    ok.pointCount = 1000;
    // The texts are the values rounded to one decimal: 91.25 becomes "91.3%".
    ok.lastValue = 91.25;
    ok.minValue = 40;
    ok.maxValue = 92.5;
    ok.lastText = QStringLiteral("91.3%");
    ok.minText = QStringLiteral("40.0%");
    ok.maxText = QStringLiteral("92.5%");
    ok.unit = QStringLiteral("percent");
    ok.thresholdState = ReportThresholdState::critical;
    ok.queryMs = 84;
    // Starts as a copy, so type, unit, window, interval and query time stay those of the good
    // panel. Whatever describes data must be cleared below, or the failed panel would still carry
    // readings.
    ReportPanel failing = ok;
    failing.panelId = 3;
    failing.title = QStringLiteral("Tank 3 level");
    failing.state = ReportPanelState::error;
    failing.error = QStringLiteral("API error: 503");
    failing.seriesCount = 0;
    failing.pointCount = 0;
    failing.lastValue = failing.minValue = failing.maxValue = std::nullopt;
    failing.lastText = failing.minText = failing.maxText = std::nullopt;
    failing.thresholdState = std::nullopt;
    failing.servedFromCache = true;
    failing.cacheAgeSeconds = 90;
    r.page.panels = {ok, failing};
    r.trail = {{QStringLiteral("/"), 1781603900000},
               {QStringLiteral("/dashboards/d/north-works-tanks"), 1781603958000}};
    r.recentFailures = {RecentFailure{QStringLiteral("POST"), QStringLiteral("/grafana/north-works/ds/batch"),
                                      503, QStringLiteral("badResponse: Service Unavailable"), 3,
                                      1781603960000}};
    r.logTail = {QStringLiteral("2026-12-16T10:59:20.004 [info] signed in")};
    r.screenshot = samplePng();
    return r;
}

OutboxRig::OutboxRig()
{
    // The simulator starts at the fake clock's time, and fault delays run on that clock too, so a
    // test sets them off by advancing it.
    sim.now = clock.now();
    sim.server().faults().setTimers(clock);
    sim.server().onReply([this](const QByteArray &method, const QString &path, int status) {
        requests << QString::fromLatin1(method) + u' ' + path + u' ' + QString::number(status);
    });
    // Looks at the request rather than the reply, so the header is noted whatever status the
    // report ends up with. An empty header counts as none.
    sim.server().onRequest([this](const QHttpServerRequest &request) {
        if (request.method() == QHttpServerRequest::Method::Post && request.url().path() == "/me/reports") {
            const QByteArray as = request.value("X-Acting-As");
            reportsSentAs << (as.isEmpty() ? QStringLiteral("-") : QString::fromUtf8(as));
        }
    });
    store = std::make_shared<ReportOutboxStore>(dir.filePath(QStringLiteral("field_report_outbox_v1")));
    // One chain for every user, as the application's: the bearer token of
    // whoever is signed in, the view-as header after it, and each request
    // tied to the user signed in as it is sent.
    http::ClientOptions options;
    options.baseUrl = sim.server().baseUrl();
    http = http::Client::create(options);
    // With nobody signed in this yields an empty string, not nullopt. The drainer's
    // composerSubject, set in signIn(), passes the bare optional instead.
    const SessionSubject signedIn = [this]() -> std::optional<QString> {
        return subject.value_or(QString());
    };
    http->addInterceptor(std::make_shared<JwtInterceptor>(std::make_shared<RigTokens>(&idToken, &subject),
                                                          makeRefreshHttp(), signedIn));
    http->addInterceptor(actingAsInterceptor([this] { return acting; }, {}));
    http->addInterceptor(std::make_shared<SessionTieInterceptor>(signedIn));
    client = std::make_shared<OrbendReportClient>(http);
}

// The body runs while all members are still alive, so late replies find the client, server and
// clock in place. Objects waiting on deleteLater() are then destroyed explicitly, without relying
// on a return to an event loop, and the clock is retired last.
OutboxRig::~OutboxRig()
{
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clock.retire();
}

// May be called again to change user: the token and subject are replaced, while the first drainer
// stays and reads the new values through its callbacks. An unknown address fails the test and
// returns early, leaving the previous user in place.
void OutboxRig::signIn(const char *email)
{
    const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
    ASSERT_TRUE(user) << email;
    idToken = sim.backend().accounts().issueTokens(*user).idToken;
    subject = user->userId;
    ReportOutboxDrainer::Deps deps;
    deps.store = store;
    deps.client = [this] { return client; };
    deps.composerSubject = [this] { return subject; };
    deps.actingAs = [this] { return acting ? std::optional<QString>(acting->username) : std::nullopt; };
    deps.now = [this] { return clock.now(); };
    // Answers at once with whatever the test put in claimAnswer, and counts the question even when
    // that answer is none.
    deps.claimSignedOut = [this](int) -> QCoro::Task<std::optional<bool>> {
        ++claimAsked;
        co_return claimAnswer;
    };
    if (!drainer)
        drainer = std::make_shared<ReportOutboxDrainer>(std::move(deps));
}

// Needs a signed-in user, whose token authorises both requests. The address goes out as "username"
// and is pasted into the JSON unescaped, so it must hold no quotes or backslashes. If a step
// fails, the function returns and acting keeps its old value.
void OutboxRig::viewAs(const char *email)
{
    const QList<QPair<QByteArray, QByteArray>> auth{{"Authorization", "Bearer " + idToken}};
    const SimResponse started = sim.send("POST", QStringLiteral("/admin/impersonate"),
                                         QByteArray(R"({"username":")") + email + QByteArray(R"("})"), auth);
    ASSERT_EQ(started.status, 200) << started.body.toStdString();
    const SimResponse allowed =
        sim.send("PATCH", QStringLiteral("/admin/impersonate"), R"({"allow_actions":true})", auth);
    ASSERT_EQ(allowed.status, 200) << allowed.body.toStdString();
    // Taken from the second reply, so the state includes the permission to act that the PATCH just
    // asked for.
    acting = ActingAs::fromState(allowed.json());
    ASSERT_TRUE(acting);
}

// A rule that does not parse fails the test with the parser's message and adds nothing.
void OutboxRig::fault(const char *rule)
{
    sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
    ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
    sim.server().faults().add(std::move(*parsed.rule));
}

// Entries read "METHOD path status", so "POST /me/reports" counts the replies of every status,
// while "POST /me/reports 201" counts just the accepted ones.
int OutboxRig::sent(const QString &prefix) const
{
    int n = 0;
    for (const QString &r : requests)
        n += r.startsWith(prefix) ? 1 : 0;
    return n;
}

// An unknown address gives an empty list, just like a user without reports, so a test expecting
// none should be sure of its spelling.
QList<sim::FiledReport> OutboxRig::stored(const char *email)
{
    const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
    return user ? sim.backend().reports().reportsOf(user->userId) : QList<sim::FiledReport>{};
}

} // namespace vo::test

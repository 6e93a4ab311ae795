/*
 * Gathers the facts of a problem report in two stages. capture() fixes the start time and awaits
 * collectApp(), the one collector that waits for slow reads; assemble() then runs the remaining
 * collectors without suspending and fills in the FieldReport. An exception on the way turns into a
 * fallback value plus a note, and the notes join the log tail after the last collector has run.
 * The free functions do the text work: they split versions, read tabs and dashboards out of routes
 * and mask secrets, and the page collector uses them as well.
 */
#include "app/features/field_report/report_capture.h"

#include "app/core/config/app_config.h"
#include "app/core/config/config_providers.h"
#include "app/core/config/device_preferences.h"
#include "app/core/config/wall_mount.h"
#include "app/core/device/device_providers.h"
#include "app/core/observability/diagnostic_providers.h"
#include "app/core/observability/logger_providers.h"
#include "app/core/observability/panel_trace.h"
#include "app/core/observability/redaction.h"
#include "app/core/platform/appearance_mode.h"
#include "app/core/platform/appearance_providers.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/core/push/push_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/core/update/app_version.h"
#include "app/core/update/patch_updates.h"
#include "app/data/freshness/freshness.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/template_variables.h"
#include "app/data/grafana/time_range.h"
#include "app/features/auth/demo_session.h"
#include "app/features/field_report/panel_viewport.h"
#include "lib/async/spawn.h"
#include "lib/async/timeout.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>

namespace vo {

namespace {

using namespace std::chrono_literals;

// The limit holds for each read by itself. collectApp() makes three such reads in a row, so a
// report may wait about 6 s when none of them answers.
constexpr std::chrono::milliseconds kPlatformReadLimit = 2s;
constexpr int kLineLimit = 500;
// The operating system this build runs on.
const QString kPlatform = QStringLiteral("linux");

// The static sits in a function so that it exists by its first use, whatever the order in which
// other globals are built. Until markAppStart() fills it, it is a null QDateTime, which isValid()
// reports as not set.
QDateTime &startMark()
{
    static QDateTime at;
    return at;
}

template <typename T> QCoro::Task<T> awaitShared(async::SharedTask<T> task)
{
    co_return co_await task;
}

// The value of a future provider, waited for at most 2 s; the element is held
// while it is waited for.
template <typename T, typename P>
QCoro::Task<std::optional<T>> readWithin(reactive::Container *container, const P &provider,
                                         async::TimerSource *timers)
{
    std::optional<T> out;
    try {
        reactive::Subscription keep = container->listen(provider, [](const auto &) {});
        async::SharedTask<T> pending = container->read(provider.future());
        QCoro::Task<T> waited = awaitShared<T>(std::move(pending));
        out = co_await async::withTimeout(std::move(waited), kPlatformReadLimit,
                                          timers ? *timers : async::systemTimers());
    } catch (...) {
        out.reset(); // a slow or failing read leaves its field empty
    }
    co_return out;
}

QString localeTag()
{
    const QLocale locale = QLocale::system();
    // The C locale names no language or country, so a fixed tag stands in for it. Other names just
    // change their separator: de_DE becomes de-DE.
    if (locale.language() == QLocale::C)
        return QStringLiteral("en-US");
    QString tag = locale.name();
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    return tag;
}

// Taking the path through QUrl drops the query and fragment, and a trailing slash adds no segment.
// "/dashboards/d/abc/?from=1" gives dashboards, d, abc; "/" and the empty route give an empty
// list.
QStringList pathSegments(const QString &route)
{
    return QUrl(route).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

std::optional<QString> scrubbed(const std::optional<QString> &text)
{
    return text ? std::optional<QString>(scrubReportText(*text)) : std::nullopt;
}

QString localIso(const QDateTime &t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString errorTextOf(const std::exception_ptr &error)
{
    return async::describe(error);
}

} // namespace

QString scrubReportText(QString text)
{
    // Three base64url parts joined by dots. The leading eyJ is how a JSON object that opens with a
    // quoted name looks in base64, which keeps ordinary dotted names from matching.
    static const QRegularExpression jwt(
        QStringLiteral(R"(eyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]+)"));
    static const QRegularExpression bearer(QStringLiteral(R"((Bearer|bearer)\s+\S+)"));
    // The listed words may sit anywhere in the parameter name, and the value runs to the next & or
    // white space: "?reset_code=12&x=1" becomes "?reset_code=***&x=1". A name such as keyboard is
    // masked too, because it contains key.
    static const QRegularExpression query(
        QStringLiteral(
            R"(([?&][A-Za-z0-9_-]*(?:token|secret|password|key|sig|auth|code|jwt|assertion|credential|session)[A-Za-z0-9_-]*)=[^&\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(jwt, QStringLiteral("***"));
    text.replace(bearer, QStringLiteral("\\1 ***"));
    text.replace(query, QStringLiteral("\\1=***"));
    // And whatever else the application's own redaction knows of.
    return redactSecrets(text);
}

// Uptime counts from whichever call comes first. collectApp() calls this as well, so without an
// earlier call the first report shows an uptime of about 0.
QDateTime markAppStart()
{
    if (!startMark().isValid())
        startMark() = QDateTime::currentDateTimeUtc();
    return startMark();
}

const reactive::Provider<bool> reportingSuppressedProvider =
    reactive::Provider<bool>(QStringLiteral("reportingSuppressedProvider"), [](reactive::Ref &ref) {
        if (ref.watch(runningUnderTestHarnessProvider))
            return true;
        return ref.watch(demoSessionProvider);
    });

ReportApp fallbackReportApp()
{
    ReportApp a;
    a.platform = kPlatform;
    return a;
}

// Also the starting point of collectSession(). That collector replaces connection with offline or
// online, so an unknown connection in a report means that the session could not be collected.
ReportSession fallbackReportSession()
{
    ReportSession s;
    s.connection = QStringLiteral("unknown");
    s.pushRegistration = QStringLiteral("unknown");
    s.notificationPermission = QStringLiteral("unknown");
    return s;
}

ReportPage fallbackReportPage(qint64 startMs)
{
    ReportPage p;
    p.fromMs = startMs;
    p.toMs = startMs;
    return p;
}

FieldReport fallbackFieldReport(const QDateTime &start)
{
    FieldReport r;
    r.reportId = newReportId();
    r.capturedAt = start.toUTC();
    r.app = fallbackReportApp();
    r.session = fallbackReportSession();
    r.page = fallbackReportPage(start.toMSecsSinceEpoch());
    return r;
}

std::pair<QString, QString> splitVersionText(const QString &versionText)
{
    static const QRegularExpression shape(QStringLiteral(R"(^(\S+)(?:\s+\((.*)\))?$)"));
    const QRegularExpressionMatch m = shape.match(versionText);
    // Text of another shape, such as "2.3.0 beta", is kept whole as the version. The empty text
    // that collectApp() passes for a version it could not read also lands here and gives two empty
    // strings.
    if (!m.hasMatch())
        return {versionText, QString()};
    return {m.captured(1), m.captured(2)};
}

std::optional<QString> reportTabOf(const QString &route)
{
    const QStringList segments = pathSegments(route);
    if (segments.isEmpty())
        return QStringLiteral("overview");
    static const QStringList branches{QStringLiteral("dashboards"), QStringLiteral("alerts"),
                                      QStringLiteral("team"), QStringLiteral("settings")};
    if (branches.contains(segments.first()))
        return segments.first();
    return std::nullopt;
}

std::optional<QString> dashboardUidOfRoute(const QString &route)
{
    const QStringList segments = pathSegments(route);
    // The size test comes first and guards the indexing: "/dashboards/d" has two segments and
    // gives none, "/dashboards/d/abc/edit" gives abc.
    if (segments.size() >= 3 && segments[0] == QLatin1String("dashboards") &&
        segments[1] == QLatin1String("d"))
        return segments[2];
    return std::nullopt;
}

QString redactLogLine(const QString &line)
{
    // Masking comes before the cut. The other way round, a token cut at character 500 could lose
    // the dots its pattern needs and stay readable in part.
    QString out = scrubReportText(line);
    if (out.size() > kLineLimit)
        out = out.left(kLineLimit) + QChar(0x2026);
    return out;
}

QStringList reportLogTail(const std::deque<LogRecord> &history)
{
    QStringList lines;
    // The comparison keeps the unsigned subtraction from wrapping: 300 records start at index 180,
    // 80 records start at 0.
    const size_t first = history.size() > size_t(ReportCapture::kLogLines)
                             ? history.size() - size_t(ReportCapture::kLogLines)
                             : 0;
    for (size_t i = first; i < history.size(); ++i) {
        const LogRecord &r = history[i];
        QString line = localIso(r.time) + QStringLiteral(" [") +
                       (r.title.isEmpty() ? QStringLiteral("null") : r.title) + QStringLiteral("] ") +
                       (r.message.isEmpty() ? QStringLiteral("null") : r.message);
        if (r.error)
            line += QStringLiteral(" | ") + errorTextOf(r.error);
        lines << redactLogLine(line);
    }
    return lines;
}

// ---- collectors --------------------------------------------------------------

QCoro::Task<ReportApp> ReportCapture::collectApp(ReportMediaFacts media)
{
    reactive::Container *c = &m_container;
    async::TimerSource *timers = c->read(appTimersProvider);
    ReportApp a = fallbackReportApp();
    // One after another, each within its own 2 s.
    const std::optional<QString> versionText = co_await readWithin<QString>(c, appVersionProvider, timers);
    const auto [version, build] = splitVersionText(versionText.value_or(QString()));
    a.version = version;
    a.build = build;
    const std::optional<PatchStatus> patch = co_await readWithin<PatchStatus>(c, patchStatusProvider, timers);
    // There are two levels of absence: no PatchStatus means the read failed or ran out of time,
    // while a status without a patch number is a real answer. Both leave shorebirdPatch empty.
    if (patch) {
        a.shorebirdPatch = patch->patch ? std::optional<qint64>(*patch->patch) : std::nullopt;
        if (patch->available)
            a.shorebirdTrack = QStringLiteral("stable");
    }
    const std::optional<QString> deviceId = co_await readWithin<QString>(c, thisDeviceIdProvider, timers);
    a.deviceId = deviceId.value_or(QString());

    const std::shared_ptr<const AppConfig> config = c->read(appConfigProvider);
    a.flavor = config && appChannelOf(*config) == QLatin1String("stable") ? QStringLiteral("prod")
                                                                          : QStringLiteral("beta");
    a.platform = kPlatform;
    a.locale = localeTag();
    // Seconds to whole minutes: UTC+5:30 gives 19800 / 60 = 330, and zones west of Greenwich come
    // out negative.
    a.timeZoneOffsetMinutes = QDateTime::currentDateTime().offsetFromUtc() / 60;
    a.appearance = QString::fromLatin1(appearanceModeName(c->read(resolvedAppearanceProvider)));
    a.wallMount = c->read(wallMountActiveProvider);
    a.reduceMotion = c->read(reduceMotionProvider);
    a.screenWidth = media.size.width();
    a.screenHeight = media.size.height();
    a.devicePixelRatio = media.devicePixelRatio;
    a.textScale = media.textScale;
    // The start mark comes from the system time and now() from the injected clock, so the
    // difference can be negative; it is then reported as 0.
    a.uptimeSeconds = std::max<qint64>(0, markAppStart().secsTo(m_clock.now()));
    co_return a;
}

ReportSession ReportCapture::collectSession()
{
    ReportSession s = fallbackReportSession();
    const std::optional<VoClaims> claims = m_container.read(voClaimsProvider);
    const std::optional<Site> site = m_container.read(activeSiteProvider);
    // The role is the one held at the active site, so it stays unset without claims, without a
    // site, or when the claims give no role for that slug.
    if (claims && site)
        if (const std::optional<VoRole> role = claims->roleFor(site->slug))
            s.role = claimText(*role);
    s.superAdmin = claims && claims->superAdmin;
    if (claims)
        for (const auto &[slug, role] : claims->roles)
            s.entitledSites << slug;
    if (site && !site->name.isEmpty())
        s.siteName = site->name;
    const reactive::AsyncValue<bool> &online = m_container.read(onlineStatusProvider);
    // Offline needs a known false. While the status has no value yet, the session counts as
    // online.
    s.connection =
        online.valueOrNull() && !*online.valueOrNull() ? QStringLiteral("offline") : QStringLiteral("online");
    const Freshness freshness = m_container.read(freshnessProvider);
    if (freshness.lastUpdated)
        s.dataAgeSeconds = std::max<qint64>(0, freshness.lastUpdated->secsTo(m_clock.now()));
    s.pushRegistration = pushRegistrationName(m_container.read(pushRegistrationProvider));
    const reactive::AsyncValue<PushPermission> &permission = m_container.read(notificationPermissionProvider);
    s.notificationPermission = QStringLiteral("unknown");
    if (const PushPermission *p = permission.valueOrNull()) {
        if (*p == PushPermission::authorized)
            s.notificationPermission = QStringLiteral("granted");
        else if (*p == PushPermission::denied)
            s.notificationPermission = QStringLiteral("denied");
    }
    return s;
}

std::vector<TrailEntry> ReportCapture::collectTrail()
{
    std::vector<TrailEntry> entries = m_container.read(routeTrailProvider)->entries();
    for (TrailEntry &e : entries)
        e.route = redactRequestUrl(QUrl(e.route));
    return entries;
}

std::vector<RecentFailure> ReportCapture::collectFailures()
{
    std::vector<RecentFailure> entries = m_container.read(failureLogProvider)->entries();
    for (RecentFailure &f : entries)
        f.message = scrubbed(f.message);
    return entries;
}

QStringList ReportCapture::collectLogTail()
{
    return reportLogTail(m_container.read(loggerProvider)->history());
}

std::optional<QString> ReportCapture::collectSlug()
{
    const std::optional<Site> site = m_container.read(activeSiteProvider);
    if (!site || site->slug.isEmpty())
        return std::nullopt;
    return site->slug;
}

// ---- capture -----------------------------------------------------------------

QCoro::Task<FieldReport> ReportCapture::capture(ReportMediaFacts media, std::optional<QByteArray> screenshot,
                                                std::optional<qint64> suspectPanelId)
{
    // Taken before the first wait, so the report carries the moment it was asked for. The page,
    // trail and logs are read after the wait and show the state of that later time.
    const QDateTime start = m_clock.now().toLocalTime();
    ReportApp app;
    std::exception_ptr appFailure;
    try {
        QCoro::Task<ReportApp> collecting = collectApp(media);
        app = co_await std::move(collecting);
    } catch (...) {
        // Kept instead of handled here, so that assemble() writes the note and the fallback for
        // the app like those of the other collectors.
        appFailure = std::current_exception();
    }
    co_return assemble(std::move(app), appFailure, start, std::move(screenshot), suspectPanelId);
}

FieldReport ReportCapture::assemble(ReportApp app, std::exception_ptr appFailure, const QDateTime &start,
                                    std::optional<QByteArray> screenshot,
                                    std::optional<qint64> suspectPanelId)
{
    QStringList notes;
    const auto failed = [&notes](const QString &name, const std::exception_ptr &error) {
        // Exception text can quote a URL or a header, so a note is masked before it goes into the
        // report.
        notes << scrubReportText(name + QStringLiteral(" collector failed: ") + errorTextOf(error));
    };
    // Both branches must return the same type for the lambda's return type to be deduced, which is
    // why the calls below pass typed empty values. The fallback is built before the collector
    // runs.
    const auto guarded = [&](const QString &name, auto collect, auto fallback) {
        try {
            return collect();
        } catch (...) {
            failed(name, std::current_exception());
            return fallback;
        }
    };
    if (appFailure) {
        failed(QStringLiteral("app"), appFailure);
        app = fallbackReportApp();
    }
    ReportSession session = guarded(
        QStringLiteral("session"), [&] { return collectSession(); }, fallbackReportSession());
    ReportPage page = guarded(
        QStringLiteral("page"), [&] { return collectPage(start, suspectPanelId); },
        fallbackReportPage(start.toMSecsSinceEpoch()));
    std::vector<TrailEntry> trail = guarded(
        QStringLiteral("trail"), [&] { return collectTrail(); }, std::vector<TrailEntry>{});
    std::vector<RecentFailure> failures = guarded(
        QStringLiteral("recentFailures"), [&] { return collectFailures(); }, std::vector<RecentFailure>{});
    QStringList logTail = guarded(
        QStringLiteral("logTail"), [&] { return collectLogTail(); }, QStringList{});
    if (screenshot && screenshot->size() > kScreenshotLimit) {
        notes << QStringLiteral("screenshot dropped: %1 bytes exceeds the %2 byte contract limit")
                     .arg(screenshot->size())
                     .arg(kScreenshotLimit);
        screenshot.reset();
    }

    FieldReport report;
    report.reportId = newReportId();
    report.capturedAt = start.toUTC();
    // This guard may add a note too, so it has to run before the notes are copied into the log
    // tail below.
    report.slug = guarded(
        QStringLiteral("slug"), [&] { return collectSlug(); }, std::optional<QString>{});
    report.category = ReportCategory::other;
    report.app = std::move(app);
    report.session = std::move(session);
    report.page = std::move(page);
    report.trail = std::move(trail);
    report.recentFailures = std::move(failures);
    report.logTail = std::move(logTail);
    // The notes come on top of the records and are not cut to 500 characters. With 120 records,
    // six other collectors failing and the screenshot dropped, the tail has 127 lines.
    for (const QString &note : notes)
        report.logTail << QStringLiteral("[capture] ") + note;
    report.screenshot = std::move(screenshot);
    return report;
}

// Kept alive, so one ReportCapture serves the whole container. It holds the container by reference
// and must not be used after the container is gone.
const reactive::Provider<std::shared_ptr<ReportCapture>> reportCaptureProvider =
    reactive::Provider<std::shared_ptr<ReportCapture>>(
        QStringLiteral("reportCaptureProvider"),
        [](reactive::Ref &ref) { return std::make_shared<ReportCapture>(ref.container()); })
        .keepAlive();

} // namespace vo

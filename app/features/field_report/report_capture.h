#pragma once

// The diagnostic snapshot behind every report: app and device facts, the
// user's standing, the page and its panels, the route trail, recent failed
// requests, a redacted log tail, the active site and the screenshot. The
// capture never fails and never hangs on a broken part of the application:
// each collector is guarded, falls back to a fixed value and leaves a note in
// the log tail. Also the start mark the uptime counts from, and the gate that
// withdraws reporting under the test harness and in the shared demo account.

#include "app/core/observability/logger.h"
#include "app/features/field_report/field_report.h"
#include "lib/async/clock.h"
#include "lib/reactive/reactive.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vo {

// The window as it was when the report was started.
struct ReportMediaFacts {
    QSizeF size; // logical pixels
    double devicePixelRatio = 1;
    double textScale = 1;
    bool operator==(const ReportMediaFacts &) const = default;
};

// Records the time of its first call and gives that time on every call.
QDateTime markAppStart();

// True under the test harness and in the shared demo account: no report
// entry point is offered then.
extern const reactive::Provider<bool> reportingSuppressedProvider;

// What a collector gives when it fails.
ReportApp fallbackReportApp();
ReportSession fallbackReportSession();
ReportPage fallbackReportPage(qint64 startMs);
// A report made of the fallbacks alone, for when a whole capture is lost.
FieldReport fallbackFieldReport(const QDateTime &start);

// "2.3.0 (41)" gives 2.3.0 and 41; "2.3.0" gives 2.3.0 and no build.
std::pair<QString, QString> splitVersionText(const QString &versionText);
// The shell branch of a location: "overview" for "/" (and the empty
// location), "dashboards", "alerts", "team", "settings", else none.
std::optional<QString> reportTabOf(const QString &route);
// The dashboard a "/dashboards/d/<uid>/…" location shows.
std::optional<QString> dashboardUidOfRoute(const QString &route);
// Report text with its secrets masked: tokens shaped as JWTs, bearer values and
// query values under secret-looking names, then what the application's own
// redaction knows of.
QString scrubReportText(QString text);
// A log line as a report may carry it: tokens, bearer values and secret query
// values masked, then cut to 500 characters and "…".
QString redactLogLine(const QString &line);
// The last 120 records, oldest first, one redacted line each.
QStringList reportLogTail(const std::deque<LogRecord> &history);

class ReportCapture {
public:
    explicit ReportCapture(reactive::Container &container, const async::Clock &clock = async::systemClock())
        : m_container(container), m_clock(clock)
    {}
    virtual ~ReportCapture() = default;

    // Never throws. The screenshot is dropped (with a note) beyond 1,500,000 bytes.
    QCoro::Task<FieldReport> capture(ReportMediaFacts media, std::optional<QByteArray> screenshot,
                                     std::optional<qint64> suspectPanelId);

    static constexpr qsizetype kScreenshotLimit = 1500000;
    static constexpr int kLogLines = 120;

protected:
    // The collectors; each may throw, and the capture falls back for it.
    virtual QCoro::Task<ReportApp> collectApp(ReportMediaFacts media);
    virtual ReportSession collectSession();
    virtual ReportPage collectPage(const QDateTime &start, std::optional<qint64> suspectPanelId);
    virtual std::vector<TrailEntry> collectTrail();
    virtual std::vector<RecentFailure> collectFailures();
    virtual QStringList collectLogTail();
    virtual std::optional<QString> collectSlug();

    reactive::Container &container() const { return m_container; }

private:
    FieldReport assemble(ReportApp app, std::exception_ptr appFailure, const QDateTime &start,
                         std::optional<QByteArray> screenshot, std::optional<qint64> suspectPanelId);
    std::vector<ReportPanel> collectPanels(const QString &uid, const QDateTime &start);

    reactive::Container &m_container;
    const async::Clock &m_clock;
};

extern const reactive::Provider<std::shared_ptr<ReportCapture>> reportCaptureProvider;

} // namespace vo

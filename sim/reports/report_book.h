#pragma once

#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

#include <boost/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace sim {

// One field report as the backend keeps it, with what became of it in the
// makers' tracker.
struct FiledReport {
    QString reportId;
    QString humanId; // "FR-<task number>"
    int taskNumber = 0;
    QString category;
    QString message;
    QString statusName;
    QString statusCategory; // "new", "in_progress", "done", "cancelled"
    QDateTime createdAt;
    bool hasScreenshot = false;
    qsizetype bodyBytes = 0;

    boost::json::object receipt(bool duplicate) const;
    boost::json::object statusRow() const;
};

// The backend's field reports: POST /me/reports files one (once per report
// id and user: a repeat is answered as a duplicate), GET /me/reports lists
// the user's newest first. See sim/README.md.
class ReportBook {
public:
    // Bodies beyond this are refused with 413, as the backend's gateway does.
    static constexpr qsizetype kBodyLimit = 4 * 1024 * 1024;
    // A screenshot beyond this is refused with 413.
    static constexpr qsizetype kScreenshotLimit = 1500000;

    ReportBook(Accounts &accounts, std::function<QDateTime()> clock);
    void install(HttpServer &server);

    // The user's reports, newest first.
    QList<FiledReport> reportsOf(const QString &userId) const;
    int countOf(const QString &userId, const QString &reportId) const;
    void file(const QString &userId, FiledReport report);

private:
    Reply submit(const Call &call);
    Reply list(const Call &call);

    Accounts &m_accounts;
    std::function<QDateTime()> m_clock;
    QHash<QString, QList<FiledReport>> m_reports; // user id -> oldest first
    int m_nextTask = 1001;
};

// Reports in every status for the demo accounts, filed before the stand-in started.
void seedDemoReports(ReportBook &book, Accounts &accounts, const QDateTime &now);

} // namespace sim

/*
 * Keeps field reports in memory, one list per user in filing order, and answers the two
 * /me/reports routes from it. A POST is checked step by step, from the account through size, JSON
 * and fields to the screenshot; the first failed check decides the reply, and only a report that
 * passes is compared with those already held. Submitted and seeded reports go through the same
 * filing step, which assigns missing numbers. Reading turns the list round, so reports have to be
 * filed oldest first for the newest to lead.
 */
#include "sim/reports/report_book.h"

#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"
#include "sim/alerts/alert_http.h"
#include "sim/server/json_io.h"

#include <QUrlQuery>

#include <algorithm>

namespace sim {

namespace {

constexpr int kDefaultLimit = 20;
constexpr int kMaxLimit = 100;
// Both text limits are compared with QString sizes, which count UTF-16 units: a character outside
// the basic plane, such as most emoji, counts as two.
constexpr qsizetype kIdLimit = 64;
constexpr qsizetype kMessageLimit = 2000;

const QStringList &categories()
{
    static const QStringList c{QStringLiteral("wrong_reading"), QStringLiteral("wont_load"),
                               QStringLiteral("other")};
    return c;
}

bool isPng(const QByteArray &bytes)
{
    // Compares the leading signature only; the image behind it is not decoded.
    return bytes.startsWith(QByteArray::fromHex("89504e470d0a1a0a"));
}

Reply refusal(int status, const char *code, const QString &detail)
{
    // Boost.JSON makes an object of a list of pairs that start with a string, so the code and the
    // text end up nested under an outer "detail".
    return jsonReply(status, boost::json::object{{"detail", {{"code", code}, {"detail", toJson(detail)}}}});
}

} // namespace

boost::json::object FiledReport::receipt(bool duplicate) const
{
    return {{"reportId", toJson(reportId)},
            {"taskNumber", taskNumber},
            {"humanId", toJson(humanId)},
            {"slackPosted", true},
            {"duplicate", duplicate}};
}

boost::json::object FiledReport::statusRow() const
{
    // An empty status name or category goes out as null, so a client can tell "no status" from a
    // text.
    return {{"reportId", toJson(reportId)},
            {"humanId", toJson(humanId)},
            {"taskNumber", taskNumber},
            {"category", toJson(category)},
            {"message", toJson(message)},
            {"statusName",
             statusName.isEmpty() ? boost::json::value(nullptr) : boost::json::value(toJson(statusName))},
            {"statusCategory", statusCategory.isEmpty() ? boost::json::value(nullptr)
                                                        : boost::json::value(toJson(statusCategory))},
            {"createdAt", toJson(wiretime::isoMillisUtc(createdAt))}};
}

ReportBook::ReportBook(Accounts &accounts, std::function<QDateTime()> clock)
    : m_accounts(accounts), m_clock(std::move(clock))
{}

void ReportBook::install(HttpServer &server)
{
    // The handlers capture this, so the book must outlive the server's routes and stay at its
    // address.
    server.route("POST", QStringLiteral("/me/reports"), [this](const Call &call) { return submit(call); });
    server.route("GET", QStringLiteral("/me/reports"), [this](const Call &call) { return list(call); });
}

QList<FiledReport> ReportBook::reportsOf(const QString &userId) const
{
    // value() hands out a copy, empty for an unknown user, so reversing it leaves the stored order
    // alone.
    QList<FiledReport> out = m_reports.value(userId);
    std::reverse(out.begin(), out.end());
    return out;
}

int ReportBook::countOf(const QString &userId, const QString &reportId) const
{
    // On a const hash, operator[] returns a copy and adds no entry for an unknown user; the
    // reference keeps that copy alive until the count is done.
    const QList<FiledReport> &mine = m_reports[userId];
    return int(std::count_if(mine.begin(), mine.end(),
                             [&](const FiledReport &r) { return r.reportId == reportId; }));
}

// Zero and an empty humanId mean "not assigned yet": the first such report gets 1001 and FR-1001.
// Values already set are kept, and a preset number does not advance the counter. Duplicates are
// not looked for here; submit does that before it calls.
void ReportBook::file(const QString &userId, FiledReport report)
{
    if (report.taskNumber == 0)
        report.taskNumber = m_nextTask++;
    if (report.humanId.isEmpty())
        report.humanId = QStringLiteral("FR-%1").arg(report.taskNumber);
    m_reports[userId].append(std::move(report));
}

Reply ReportBook::submit(const Call &call)
{
    const auto who = alerts::effectiveUser(m_accounts, call);
    // The variant holds a user or a finished reply; get_if gives null for the reply, which is then
    // returned unchanged.
    User *const *user = std::get_if<User *>(&who);
    if (!user)
        return std::get<Reply>(who);
    const QByteArray body = call.request.body();
    // Measured before parsing, so an oversized body costs no JSON work.
    if (body.size() > kBodyLimit)
        return refusal(413, "payload_too_large",
                       QStringLiteral("The report is larger than %1 bytes").arg(kBodyLimit));
    const std::optional<boost::json::object> report = jsonObjectBody(call);
    if (!report)
        return refusal(400, "invalid_request", QStringLiteral("The body is not a JSON object"));
    const boost::json::value document(std::move(*report));
    const json::Reader r(document);
    const std::optional<QString> id = r["reportId"].textOrNone();
    // Trimming serves the emptiness test only: the id is measured, stored and compared as it was
    // sent.
    if (!id || id->trimmed().isEmpty() || id->size() > kIdLimit)
        return refusal(422, "invalid_report",
                       QStringLiteral("reportId must be a text of 1 to 64 characters"));
    const QString category = r["category"].text();
    if (!categories().contains(category))
        return refusal(422, "invalid_report", QStringLiteral("Unknown category"));
    const std::optional<QString> message = r["message"].textOrNone();
    if (!message || message->size() > kMessageLimit)
        return refusal(422, "invalid_report",
                       QStringLiteral("message must be a text of at most 2000 characters"));
    // Checked for form only; createdAt comes from the book's clock, not from this instant.
    if (!wiretime::parseIsoInstant(r["capturedAt"].text()))
        return refusal(422, "invalid_report", QStringLiteral("capturedAt is no instant"));
    for (const char *part : {"app", "session", "page"})
        if (!r[part].isObject())
            return refusal(422, "invalid_report",
                           QStringLiteral("%1 must be an object").arg(QLatin1String(part)));
    bool screenshot = false;
    if (const json::Reader png = r["screenshotPng"]; !png.isNull()) {
        // Without the abort flag Qt would skip illegal characters and decode the rest, so damaged
        // text could pass for data.
        const auto decoded =
            QByteArray::fromBase64Encoding(png.text().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!png.isString() || !decoded || !isPng(decoded.decoded))
            return refusal(422, "invalid_report", QStringLiteral("screenshotPng is no Base64 PNG"));
        // The limit counts decoded bytes: 1,500,000 of them take 2,000,000 Base64 characters,
        // which still fit a body of 4,194,304 bytes.
        if (decoded.decoded.size() > kScreenshotLimit)
            return refusal(413, "screenshot_too_large",
                           QStringLiteral("The screenshot is larger than %1 bytes").arg(kScreenshotLimit));
        screenshot = true;
    }

    const QString userId = (*user)->userId;
    // A repeat gets the receipt of the report already held, and its other fields are ignored.
    // Since this follows the checks, a malformed repeat is still refused.
    for (const FiledReport &held : m_reports.value(userId))
        if (held.reportId == *id)
            return jsonReply(200, held.receipt(true));
    FiledReport filed;
    filed.reportId = *id;
    filed.category = category;
    filed.message = *message;
    filed.statusName = QStringLiteral("To do");
    filed.statusCategory = QStringLiteral("new");
    filed.createdAt = m_clock().toUTC();
    filed.hasScreenshot = screenshot;
    filed.bodyBytes = body.size();
    file(userId, filed);
    // file() numbers its own copy, so the receipt is read from the stored entry; the local one
    // still has task number 0.
    return jsonReply(201, m_reports[userId].last().receipt(false));
}

Reply ReportBook::list(const Call &call)
{
    const auto who = alerts::effectiveUser(m_accounts, call);
    User *const *user = std::get_if<User *>(&who);
    if (!user)
        return std::get<Reply>(who);
    int limit = kDefaultLimit;
    const QUrlQuery query(call.request.url());
    if (query.hasQueryItem(QStringLiteral("limit"))) {
        bool ok = false;
        limit = query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        // Out-of-range values are refused, not clamped: 0 and 101 both answer 400.
        if (!ok || limit < 1 || limit > kMaxLimit)
            return refusal(400, "invalid_request", QStringLiteral("limit must be 1 to 100"));
    }
    boost::json::array rows;
    const QList<FiledReport> mine = reportsOf((*user)->userId);
    for (qsizetype i = 0; i < mine.size() && i < limit; ++i)
        rows.push_back(mine[i].statusRow());
    return jsonReply(200, rows);
}

void seedDemoReports(ReportBook &book, Accounts &accounts, const QDateTime &now)
{
    struct Seed {
        const char *category;
        const char *message;
        const char *statusName;
        const char *statusCategory;
        qint64 minutesAgo;
    };
    // Listed oldest first, from 4320 minutes ago down to 40, because filing appends and does not
    // sort by createdAt.
    static const Seed seeds[] = {
        {"wrong_reading", "Tank 2 level shows 91% but the sight glass reads about 80%.", "Done", "done",
         3 * 24 * 60},
        {"wont_load", "The boilers dashboard stays on loading after the night shift change.", "Won't do",
         "cancelled", 2 * 24 * 60},
        {"other", "", "", "", 26 * 60},
        {"wont_load", "Pump 3 trend is blank for the last hour.", "In progress", "in_progress", 5 * 60},
        {"other", "Could the overview show the flow in litres per second as well?", "To do", "new", 40},
    };
    for (const char *email :
         {"operator@demo.vorantis.test", "manager@demo.vorantis.test", "demo@vorantis.test"}) {
        const User *user = accounts.findByEmail(QString::fromLatin1(email));
        if (!user)
            continue;
        int n = 0;
        for (const Seed &s : seeds) {
            // The count restarts for each account, so the accounts share the same five ids; an id
            // is unique only within one user.
            FiledReport r;
            r.reportId = QStringLiteral("5eed0000-0000-4000-8000-%1")
                             .arg(QString::number(++n).rightJustified(12, u'0'));
            r.category = QString::fromLatin1(s.category);
            r.message = QString::fromUtf8(s.message);
            r.statusName = QString::fromUtf8(s.statusName);
            r.statusCategory = QString::fromLatin1(s.statusCategory);
            r.createdAt = now.toUTC().addSecs(-60 * s.minutesAgo);
            book.file(user->userId, std::move(r));
        }
    }
}

} // namespace sim

/*
 * Sends field reports to the backend, lists the user's own, and sorts failures by whether sending
 * again can help. `submit` and `listMine` build a request, await it and parse the JSON answer. A
 * transport error becomes a `ReportSubmitFailure` whose `terminal` flag says that the report
 * itself was refused. The exception is a submission held back because the identity changed: that
 * error passes through unwrapped. Both requests turn automatic retries off.
 */
#include "app/features/field_report/orbend_report_client.h"

#include "app/core/error/send_mapped.h"
#include "app/core/network/network_providers.h"
#include "app/core/network/request_options.h"
#include "lib/http/client.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"

namespace vo {

namespace {

constexpr int kListLimit = 20;

// The body's text under key, at top level or inside an object under "detail".
std::optional<QString> errorField(const boost::json::value *body, std::string_view key)
{
    if (!body || !body->is_object())
        return std::nullopt;
    const boost::json::object &top = body->get_object();
    // The object under "detail" is searched first, so its text wins: with "error" set to "a" at
    // top level and "b" inside "detail", the result is "b". A value that is not a string is passed
    // over and the search goes on.
    for (const boost::json::object *o :
         {top.if_contains("detail") && top.at("detail").is_object() ? &top.at("detail").get_object()
                                                                    : nullptr,
          &top}) {
        if (!o)
            continue;
        if (const boost::json::value *v = o->if_contains(key); v && v->is_string())
            return json::toQString(v->get_string());
    }
    return std::nullopt;
}

// A 403 that refuses this moment, not the report: a view-as session without
// the right to act, or a beta build the user may not use yet.
bool refusesOnlyForNow(int status, const boost::json::value *body)
{
    if (status != 403)
        return false;
    // The two codes are looked up by different helpers, and either one is enough. A 403 with
    // neither counts as a refusal of the report.
    return orbendErrorCode(body) == QStringLiteral("impersonating_read_only") ||
           errorField(body, "error") == QStringLiteral("beta_access_required");
}

http::Request submission(const FieldReport &report, const std::optional<QString> &actingAs,
                         const QString &composerSub)
{
    // The report is serialized here, so the request carries a fixed copy of it.
    http::Request request =
        http::Request::post(http::relativeUrl({QStringLiteral("me"), QStringLiteral("reports")}),
                            json::serialize(report.toJson()));
    request.extra.insert(sentAsOptions(actingAs));
    // Filed by someone: only their token may carry it.
    if (!composerSub.isEmpty())
        request.extra.insert(sentByOptions(composerSub));
    // A report is filed once; the outbox decides about sending it again.
    request.extra.insert(QStringLiteral("ro_disable_retry"), true);
    return request;
}

http::Request listing()
{
    http::Request request =
        http::Request::get(http::relativeUrl({QStringLiteral("me"), QStringLiteral("reports")},
                                             {{QStringLiteral("limit"), QString::number(kListLimit)}}));
    // No identity options are added here, unlike in `submission`.
    request.extra.insert(QStringLiteral("ro_disable_retry"), true);
    return request;
}

// Not sent: the identity it is tied to is not the current one. Gives the
// exception to rethrow, none for any other failure.
std::exception_ptr heldForAnotherIdentity(const http::TransportError &error)
{
    if (!error.inner)
        return nullptr;
    // Rethrown only to learn its type. The original pointer is returned, so the caller can rethrow
    // the same exception.
    try {
        std::rethrow_exception(error.inner);
    } catch (const ActingIdentityChanged &) {
        return error.inner;
    } catch (const SessionIdentityChanged &) {
        return error.inner;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

ReportSubmitFailure::ReportSubmitFailure(AppExceptionPtr cause_, std::optional<int> status_, bool terminal_,
                                         std::optional<QString> detail_)
    : cause(std::move(cause_)), status(status_), terminal(terminal_), detail(std::move(detail_))
{
    // `text` reads the other members, so it can only be called once the initializer list has set
    // them.
    m_what = text().toStdString();
}

QString ReportSubmitFailure::text() const
{
    // The backend's own words come first, then the mapped cause's message, then nothing. The three
    // values go into one `arg` call, so a "%1" inside the detail is not taken for a placeholder.
    const QString why = detail ? *detail : cause ? cause->message() : QString();
    return QStringLiteral("ReportSubmitFailure(%1, terminal: %2, %3)")
        .arg(status ? QString::number(*status) : QStringLiteral("null"),
             terminal ? QStringLiteral("true") : QStringLiteral("false"), why);
}

ReportSubmitFailure reportSubmitFailureFor(const http::TransportError &error)
{
    const std::optional<int> status = error.status();
    const boost::json::value *body =
        error.response && error.response->json && error.response->json->is_object() ? &*error.response->json
                                                                                    : nullptr;
    // An explicit true in the body decides at once, whatever the status. Otherwise the status
    // does: 422 is terminal, while 401, 408, 429, a 5xx or no status at all is not. A 403 depends
    // on `refusesOnlyForNow`.
    bool terminal = false;
    if (body && body->get_object().if_contains("terminal") && body->get_object().at("terminal").is_bool() &&
        body->get_object().at("terminal").get_bool())
        terminal = true;
    else if (status && *status >= 400 && *status <= 499 && *status != 401 && *status != 408 && *status != 429)
        terminal = !refusesOnlyForNow(*status, body);
    // Copied into a `QString`, since `body` points into the error and is valid only as long as it.
    // A "detail" that is an object is left out.
    std::optional<QString> detail;
    if (body)
        if (const boost::json::value *d = body->get_object().if_contains("detail"); d && d->is_string())
            detail = json::toQString(d->get_string());
    return ReportSubmitFailure(mapHttpException(error), status, terminal, std::move(detail));
}

QCoro::Task<ReportReceipt> OrbendReportClient::submit(FieldReport report, std::optional<QString> actingAs,
                                                      QString composerSub)
{
    // A local copy keeps the HTTP client alive while the coroutine is suspended, and no member is
    // used after that point. The parameters are taken by value for the same reason.
    std::shared_ptr<http::Client> http = m_http;
    http::Request request = submission(report, actingAs, composerSub);
    std::optional<http::Response> answer;
    std::exception_ptr held;
    try {
        answer = co_await http->send(std::move(request));
    } catch (const http::TransportError &e) {
        // Not sent at all: the backend said nothing of the report.
        held = heldForAnotherIdentity(e);
        if (!held)
            throw reportSubmitFailureFor(e);
    }
    // Leaves as `ActingIdentityChanged` or `SessionIdentityChanged`, so a caller can tell a report
    // that was never sent from one that failed.
    if (held)
        std::rethrow_exception(held);
    // Stands in for an answer without JSON, so a successful send still yields a receipt.
    static const boost::json::value kEmpty = boost::json::object();
    co_return ReportReceipt::fromJson(answer->json ? *answer->json : kEmpty);
}

QCoro::Task<std::vector<ReportStatus>> OrbendReportClient::listMine()
{
    std::shared_ptr<http::Client> http = m_http;
    http::Request request = listing();
    std::optional<http::Response> answer;
    try {
        answer = co_await http->send(std::move(request));
    } catch (const http::TransportError &e) {
        // No check for a held request is needed, as the listing is tied to no identity.
        throw reportSubmitFailureFor(e);
    }
    // An answer that is no list says nothing of the user's reports.
    const boost::json::value &rows = jsonAnswer(*answer);
    if (!rows.is_array())
        throw json::JsonError("$", "expected a list");
    std::vector<ReportStatus> out;
    // Entries that are not objects are skipped instead of failing the whole list: an array of two
    // objects and a number gives two reports.
    for (const boost::json::value &row : rows.get_array())
        if (row.is_object())
            out.push_back(ReportStatus::fromJson(row));
    co_return out;
}

const reactive::Provider<std::shared_ptr<OrbendReportClient>> orbendReportClientProvider =
    reactive::Provider<std::shared_ptr<OrbendReportClient>>(
        QStringLiteral("orbendReportClientProvider"), [](reactive::Ref &ref) {
            // Watching the HTTP provider means a new HTTP client brings a new report client, and
            // with it a fresh run of the providers that watch this one.
            return std::make_shared<OrbendReportClient>(ref.watch(orbendHttpProvider));
        });

} // namespace vo

// Field reports: a report as the outbox keeps it and as the backend is sent
// it, a row of the outbox file, and the backend's answers to filing a report
// and to listing the user's reports. Input: a status line and a body line;
// the body is also read as a report, a receipt, a status row and an outbox row.
//
// Nothing throws but the client's own failure; what is written reads back
// equal; a failure is final exactly for a 4xx that is not a passing refusal
// (401, 408, 429, a read-only view-as session, a beta build refused) or when
// the body says so.

#include "app/features/field_report/orbend_report_client.h"
#include "app/features/field_report/report_outbox.h"
#include "fuzz/fuzz_async.h"
#include "lib/json/reader.h"

namespace {

using vo::fuzz::require;

template <typename T> void requireReadsBack(const T &model, const char *what)
{
    const QByteArray written = json::serialize(model.toJson());
    const auto again = json::tryParse(std::string_view(written.constData(), size_t(written.size())));
    require(again.has_value(), what, QString::fromUtf8(written));
    require(T::fromJson(*again) == model, what, QString::fromUtf8(written));
}

void checkAsDocuments(const boost::json::value &body)
{
    const vo::FieldReport report = vo::FieldReport::fromJson(body);
    requireReadsBack(report, "a report reads back equal");
    require(vo::FieldReport::fromJson(report.toJson(false)) == report.withScreenshot(std::nullopt),
            "the outbox payload is the report without its picture");
    requireReadsBack(vo::ReportReceipt::fromJson(body), "a receipt reads back equal");
    requireReadsBack(vo::ReportStatus::fromJson(body), "a status row reads back equal");
    if (const std::optional<vo::OutboxEntry> entry = vo::OutboxEntry::fromJson(body)) {
        require(!entry->reportId.isNull() && entry->createdAt.isValid(), "an outbox row has an id and a time");
        const QByteArray written = json::serialize(entry->toJson());
        const auto again = vo::OutboxEntry::fromJson(json::parse(written));
        require(again.has_value() && again->reportId == entry->reportId && again->payload == entry->payload &&
                    again->attempts == entry->attempts && again->screenshot == entry->screenshot,
                "an outbox row reads back", QString::fromUtf8(written));
    }
}

bool passesForNow(int status, const boost::json::value *body)
{
    if (status == 401 || status == 408 || status == 429)
        return true;
    if (status != 403 || !body)
        return false;
    return vo::orbendErrorCode(body) == QStringLiteral("impersonating_read_only") ||
           json::Reader(*body)["error"].text() == QStringLiteral("beta_access_required") ||
           json::Reader(*body)["detail"]["error"].text() == QStringLiteral("beta_access_required");
}

void checkFailure(const vo::ReportSubmitFailure &f, const vo::fuzz::Answer &answer,
                  const std::optional<boost::json::value> &body)
{
    require(f.cause != nullptr, "a failure keeps its cause");
    require(f.status == std::optional<int>(answer.status), "a failure keeps the status", QString::number(answer.status));
    const boost::json::value *object = body && body->is_object() ? &*body : nullptr;
    const bool saysFinal = object && json::Reader(*object)["terminal"].exactlyTrue();
    const bool final4xx = answer.status >= 400 && answer.status <= 499 && !passesForNow(answer.status, object);
    require(f.terminal == (saysFinal || final4xx), "a failure is final for a 4xx refusal or when it says so",
            QString::number(answer.status));
    require(!f.text().isEmpty(), "a failure says what it was");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::ensureApp();
    static const auto canned = std::make_shared<vo::fuzz::CannedAnswers>();
    static const auto http = vo::fuzz::clientOver(canned);
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    const std::vector<vo::fuzz::Answer> answers = vo::fuzz::readAnswers(lines, 1);
    if (answers.empty())
        return 0;
    const vo::fuzz::Answer &answer = answers.front();
    const auto body = json::tryParse(std::string_view(answer.body.constData(), size_t(answer.body.size())));
    if (body)
        checkAsDocuments(*body);

    vo::OrbendReportClient client(http);
    vo::FieldReport report;
    report.reportId = QStringLiteral("5eed0000-0000-4000-8000-000000000001");
    canned->reset(answers);
    try {
        const vo::ReportReceipt receipt = vo::fuzz::runNow(client.submit(report, std::nullopt, QString()));
        require(answer.status >= 200 && answer.status <= 299, "only a 2xx files a report");
        requireReadsBack(receipt, "the receipt reads back equal");
    } catch (const vo::ReportSubmitFailure &f) {
        checkFailure(f, answer, body);
    }
    canned->reset(answers);
    try {
        const std::vector<vo::ReportStatus> rows = vo::fuzz::runNow(client.listMine());
        require(answer.status >= 200 && answer.status <= 299, "only a 2xx lists reports");
        require(body && body->is_array(), "rows come from an array");
    } catch (const vo::ReportSubmitFailure &f) {
        checkFailure(f, answer, body);
    } catch (const json::JsonError &) {
        require(answer.status >= 200 && answer.status <= 299 && body && !body->is_array(),
                "only an answer that is no list fails the listing as such");
    } catch (const vo::AppException &) {
        require(answer.status >= 200 && answer.status <= 299 && !body,
                "only an answer that is no JSON is an unexpected one");
    }
    return 0;
}

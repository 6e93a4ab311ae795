#pragma once

// The field-report endpoints of the backend: submitting a report and listing
// the user's own. Both go through the shared backend client and are never
// repeated by the transport; every HTTP failure becomes a ReportSubmitFailure
// that says whether sending the report again could ever help.

#include "app/core/error/app_exception.h"
#include "app/features/field_report/field_report.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace http {
class Client;
class TransportError;
} // namespace http

namespace vo {

class ReportSubmitFailure : public std::exception {
public:
    ReportSubmitFailure(AppExceptionPtr cause, std::optional<int> status, bool terminal,
                        std::optional<QString> detail);

    AppExceptionPtr cause; // the mapped application exception
    std::optional<int> status;
    bool terminal = false;
    std::optional<QString> detail; // the backend's "detail" text

    // "ReportSubmitFailure(413, terminal: true, <detail or the cause's message>)".
    QString text() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// The failure an HTTP error stands for. Terminal when the body says
// "terminal": true, or for a 4xx answer other than 401, 408 and 429 that does
// not only tell of this moment: a read-only view-as session and a refused
// beta build pass, and the report may go once they do.
ReportSubmitFailure reportSubmitFailureFor(const http::TransportError &error);

class OrbendReportClient {
public:
    explicit OrbendReportClient(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}
    virtual ~OrbendReportClient() = default;

    // POST "/me/reports" with the report and its screenshot, as the identity
    // it was composed under: with the token of the user of that subject
    // (empty: whoever is signed in), as the viewed user of that name during
    // view-as, or, with none, as oneself without "X-Acting-As". Throws
    // ActingIdentityChanged or SessionIdentityChanged, with nothing sent,
    // when that identity is not the current one.
    virtual QCoro::Task<ReportReceipt> submit(FieldReport report, std::optional<QString> actingAs,
                                              QString composerSub);
    // GET "/me/reports?limit=20", in the backend's order.
    virtual QCoro::Task<std::vector<ReportStatus>> listMine();

private:
    std::shared_ptr<http::Client> m_http;
};

// Rebuilt with the backend HTTP client.
extern const reactive::Provider<std::shared_ptr<OrbendReportClient>> orbendReportClientProvider;

} // namespace vo

/*
 * Holds the process's one error reporter and routes reports to it. Reports go through current(),
 * which starts out with a reporter that writes a warning line and is replaced through
 * setErrorReporter.
 */
#include "app/core/error/report_error.h"

#include "app/core/observability/logger.h"
#include "app/core/observability/redaction.h"

#include <QtGlobal>

namespace vo {

namespace {

// Until start-up installs the logger: one warning line, the message redacted.
class DefaultReporter final : public ErrorReporter {
public:
    void report(const std::exception_ptr &error, const QString &context, const QString &) override
    {
        // This text stays for a null pointer and for a thrown value not derived from
        // std::exception.
        QString text = QStringLiteral("unknown error");
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const std::exception &e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
        }
        qWarning("error (%s): %s", qPrintable(context), qPrintable(redactSecrets(text)));
    }
};

std::shared_ptr<ErrorReporter> &current()
{
    // Built on first use, so a report made before start-up has installed anything still finds a
    // reporter.
    static std::shared_ptr<ErrorReporter> reporter = std::make_shared<DefaultReporter>();
    return reporter;
}

} // namespace

void LoggerErrorReporter::report(const std::exception_ptr &error, const QString &context, const QString &stackTrace)
{
    m_logger->handle(error, context, stackTrace);
}

void setErrorReporter(std::shared_ptr<ErrorReporter> reporter)
{
    // Null puts the default back, so the held pointer is never null and reportError can call
    // through it unchecked.
    current() = reporter ? std::move(reporter) : std::make_shared<DefaultReporter>();
}

std::shared_ptr<ErrorReporter> errorReporter() { return current(); }

void reportError(const std::exception_ptr &error, const QString &context, const QString &stackTrace)
{
    try {
        current()->report(error, context, stackTrace);
    } catch (...) {
        // Reporting must never become a failure of its own.
    }
}

// Outside a catch block current_exception gives null, which the default reporter logs as "unknown
// error".
void reportCurrentError(const QString &context) { reportError(std::current_exception(), context); }

} // namespace vo

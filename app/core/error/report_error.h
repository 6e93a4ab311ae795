#pragma once

#include <QString>

#include <exception>
#include <memory>

namespace vo {

class AppLogger;

// Where unexpected errors go. One process-wide reporter, replaced once at start-up.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    virtual void report(const std::exception_ptr &error, const QString &context, const QString &stackTrace) = 0;
};

// Hands reports to the logger's error handling.
class LoggerErrorReporter final : public ErrorReporter {
public:
    explicit LoggerErrorReporter(std::shared_ptr<AppLogger> logger) : m_logger(std::move(logger)) {}
    void report(const std::exception_ptr &error, const QString &context, const QString &stackTrace) override;

private:
    std::shared_ptr<AppLogger> m_logger;
};

void setErrorReporter(std::shared_ptr<ErrorReporter> reporter);
std::shared_ptr<ErrorReporter> errorReporter();

// The one entry for unexpected errors. Never throws.
void reportError(const std::exception_ptr &error, const QString &context, const QString &stackTrace = {});
// Reports the exception being handled (call inside a catch block).
void reportCurrentError(const QString &context);

} // namespace vo

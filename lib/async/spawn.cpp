/*
 * Holds the process-wide error reporter and passes it every exception that reportUnhandled()
 * receives; when the installed reporter throws, the default one logs the error instead.
 */
#include "lib/async/spawn.h"

#include "lib/async/shared_task.h"

#include <QCoreApplication>
#include <QDebug>

namespace async {

namespace {

void defaultReporter(std::exception_ptr error, const QString &context)
{
    qWarning().noquote() << "unhandled error in" << context << ":" << describe(error);
}

ErrorReporter &reporter()
{
    // Created on first use, so a report made during static initialisation already finds a
    // reporter.
    static ErrorReporter r = defaultReporter;
    return r;
}

} // namespace

void setErrorReporter(ErrorReporter r) { reporter() = r ? std::move(r) : ErrorReporter(defaultReporter); }

void reportUnhandled(std::exception_ptr error, const QString &context)
{
    // A failing reporter must not take the caller down with it.
    try {
        reporter()(error, context);
    } catch (...) {
        defaultReporter(error, context);
    }
}

bool detail::mayResumeAbandoned()
{
    return QCoreApplication::instance() != nullptr;
}

QString describe(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("no error");
    // Rethrowing is how the object behind an exception_ptr is reached, to look for a what() text.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace async

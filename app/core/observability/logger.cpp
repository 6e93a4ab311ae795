/*
 * Turns log lines and thrown errors into LogRecords, keeps the latest of them and hands each to
 * the registered observers. log, logKeyed and handle fill in a record, and all end in emitRecord,
 * which redacts the message, stamps the time, trims the history and picks the callback by record
 * kind. CrashReportingObserver is one such observer: it passes lines to its CrashSink as
 * breadcrumbs, and errors and exceptions as captured exceptions.
 */
#include "app/core/observability/logger.h"

#include "app/core/observability/redaction.h"

#include <stdexcept>
#include <typeinfo>

namespace vo {

BreadcrumbLevel breadcrumbLevelOf(std::optional<LogLevel> level)
{
    if (!level)
        return BreadcrumbLevel::info;
    switch (*level) {
    case LogLevel::critical: return BreadcrumbLevel::fatal;
    case LogLevel::error: return BreadcrumbLevel::error;
    case LogLevel::warning: return BreadcrumbLevel::warning;
    case LogLevel::info: return BreadcrumbLevel::info;
    // Breadcrumbs have no verbose level, so verbose shares debug.
    case LogLevel::debug:
    case LogLevel::verbose: return BreadcrumbLevel::debug;
    }
    return BreadcrumbLevel::info;
}

QString logLevelName(std::optional<LogLevel> level)
{
    if (!level)
        return QStringLiteral("info");
    switch (*level) {
    case LogLevel::critical: return QStringLiteral("critical");
    case LogLevel::error: return QStringLiteral("error");
    case LogLevel::warning: return QStringLiteral("warning");
    case LogLevel::info: return QStringLiteral("info");
    case LogLevel::debug: return QStringLiteral("debug");
    case LogLevel::verbose: return QStringLiteral("verbose");
    }
    return QStringLiteral("info");
}

QString LogRecord::text() const
{
    // With title "error" and message "timeout" this gives "[error] timeout"; an empty title leaves
    // no brackets.
    const QString head = title.isEmpty() ? QString() : QLatin1Char('[') + title + QStringLiteral("] ");
    return head + message;
}

void CrashReportingObserver::onLog(const LogRecord &record)
{
    // A null sink is allowed and makes the observer do nothing.
    if (!m_sink)
        return;
    m_sink->addBreadcrumb({record.text(), QStringLiteral("talker"), m_clock.now().toUTC(), breadcrumbLevelOf(record.level)});
}

void CrashReportingObserver::onError(const LogRecord &record)
{
    if (m_sink)
        m_sink->captureException(record.error, record.stackTrace);
}

void CrashReportingObserver::onException(const LogRecord &record)
{
    if (m_sink)
        m_sink->captureException(record.error, record.stackTrace);
}

AppLogger::AppLogger(const async::Clock &clock, size_t historyLimit) : m_clock(clock), m_historyLimit(historyLimit) {}

void AppLogger::addObserver(std::shared_ptr<LogObserver> observer) { m_observers.push_back(std::move(observer)); }

void AppLogger::removeObserver(const std::shared_ptr<LogObserver> &observer)
{
    // Removes every entry equal to this pointer, so an observer added twice is gone after one
    // call.
    std::erase(m_observers, observer);
}

void AppLogger::clearHistory()
{
    m_history.clear();
    // A copy: an observer may add or remove observers while it is told.
    const auto observers = m_observers;
    for (const auto &o : observers)
        o->onHistoryCleared();
}

void AppLogger::registerKey(const QString &key, const QString &title) { m_titles.insert(key, title); }

QString AppLogger::titleFor(const QString &key) const { return m_titles.value(key, key); }

void AppLogger::log(const QString &message, std::optional<LogLevel> level)
{
    LogRecord r;
    r.level = level;
    // Without a level the title reads "info" while the record's level stays empty;
    // breadcrumbLevelOf maps that to info as well.
    r.title = logLevelName(level);
    r.message = message;
    emitRecord(std::move(r));
}

void AppLogger::logKeyed(const QString &key, LogLevel level, const QString &message)
{
    LogRecord r;
    r.key = key;
    r.title = titleFor(key);
    r.level = level;
    r.message = message;
    emitRecord(std::move(r));
}

void AppLogger::handle(const std::exception_ptr &error, const QString &context, const QString &stackTrace)
{
    if (!error)
        return;
    LogRecord r;
    r.error = error;
    r.stackTrace = stackTrace;
    r.context = context;
    r.level = LogLevel::error;
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr; the handlers below sort
        // it.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Program errors (broken assumptions, bad casts, exhausted memory) are
        // error records; every other exception an exception record.
        const bool programError = dynamic_cast<const std::logic_error *>(&e) || dynamic_cast<const std::bad_alloc *>(&e)
                                  || dynamic_cast<const std::bad_cast *>(&e);
        // For example, std::invalid_argument derives from logic_error and gives an error record,
        // while std::runtime_error gives an exception record.
        r.kind = programError ? LogRecordKind::error : LogRecordKind::exception;
        r.message = QString::fromUtf8(e.what());
    } catch (const QString &s) {
        // A thrown value that is no std::exception goes out as a keyed line. Its record kind stays
        // line, so observers get onLog and no crash event is made; the half-filled r is dropped.
        handleValue(s, context);
        return;
    } catch (const char *s) {
        handleValue(QString::fromUtf8(s), context);
        return;
    } catch (const std::string &s) {
        handleValue(QString::fromStdString(s), context);
        return;
    } catch (...) {
        handleValue(QStringLiteral("unknown error"), context);
        return;
    }
    r.key = r.kind == LogRecordKind::error ? QStringLiteral("error") : QStringLiteral("exception");
    r.title = titleFor(r.key);
    // The context is joined on before emitRecord, so the redaction there covers it too: "sync" and
    // "timeout" become "sync: timeout".
    if (!context.isEmpty())
        r.message = context + QStringLiteral(": ") + r.message;
    emitRecord(std::move(r));
}

void AppLogger::handleValue(const QString &value, const QString &context)
{
    Q_UNUSED(context);
    logKeyed(QStringLiteral("error"), LogLevel::error, value);
}

void AppLogger::emitRecord(LogRecord record)
{
    // This must come before the push and the loop below, since the history and the observers both
    // get this same record.
    record.message = redactSecrets(record.message);
    record.time = m_clock.now().toUTC();
    // Stored before the observers run, so one that reads history() during its callback finds this
    // record, unless the limit is 0.
    m_history.push_back(record);
    while (m_history.size() > m_historyLimit)
        m_history.pop_front();
    // A copy: an observer may add or remove observers while it is told.
    const auto observers = m_observers;
    for (const auto &o : observers) {
        switch (record.kind) {
        case LogRecordKind::line: o->onLog(record); break;
        case LogRecordKind::error: o->onError(record); break;
        case LogRecordKind::exception: o->onException(record); break;
        }
    }
}

} // namespace vo

#pragma once

#include "lib/async/clock.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace vo {

enum class LogLevel { critical, error, warning, info, debug, verbose };

enum class BreadcrumbLevel { fatal, error, warning, info, debug };

// The crash-reporting level of a log line; a line without a level counts as info.
BreadcrumbLevel breadcrumbLevelOf(std::optional<LogLevel> level);
QString logLevelName(std::optional<LogLevel> level);

enum class LogRecordKind { line, error, exception };

struct LogRecord {
    LogRecordKind kind = LogRecordKind::line;
    QString key; // "http-request", "error", … ; empty for a plain line
    QString title;
    std::optional<LogLevel> level;
    QString message; // already redacted
    QDateTime time;
    // For error and exception records.
    std::exception_ptr error;
    QString stackTrace;
    QString context;

    // The line's full text form: "[title] message".
    QString text() const;
};

class LogObserver {
public:
    virtual ~LogObserver() = default;
    virtual void onLog(const LogRecord &record) = 0;
    virtual void onError(const LogRecord &record) = 0;
    virtual void onException(const LogRecord &record) = 0;
    // The history was emptied (`AppLogger::clearHistory`).
    virtual void onHistoryCleared() {}
};

struct Breadcrumb {
    QString message;
    QString category;
    QDateTime timestamp;
    BreadcrumbLevel level = BreadcrumbLevel::info;
};

// The seam to the crash-reporting client: breadcrumbs and events.
class CrashSink {
public:
    virtual ~CrashSink() = default;
    virtual void addBreadcrumb(const Breadcrumb &crumb) = 0;
    virtual void captureException(const std::exception_ptr &error, const QString &stackTrace) = 0;
};

// Turns every log line into a "talker" breadcrumb and every error or exception into an event.
class CrashReportingObserver final : public LogObserver {
public:
    CrashReportingObserver(std::shared_ptr<CrashSink> sink, const async::Clock &clock = async::systemClock())
        : m_sink(std::move(sink)), m_clock(clock)
    {
    }
    void onLog(const LogRecord &record) override;
    void onError(const LogRecord &record) override;
    void onException(const LogRecord &record) override;

private:
    std::shared_ptr<CrashSink> m_sink;
    const async::Clock &m_clock;
};

// The application logger. Every message is redacted before it is kept or
// handed to an observer, so no observer ever sees a secret.
class AppLogger {
public:
    explicit AppLogger(const async::Clock &clock = async::systemClock(), size_t historyLimit = 500);

    void addObserver(std::shared_ptr<LogObserver> observer);
    void removeObserver(const std::shared_ptr<LogObserver> &observer);
    // The title under which records of a key are shown (the key itself by default).
    void registerKey(const QString &key, const QString &title);
    QString titleFor(const QString &key) const;

    void log(const QString &message, std::optional<LogLevel> level = std::nullopt);
    void logKeyed(const QString &key, LogLevel level, const QString &message);
    void debug(const QString &message) { log(message, LogLevel::debug); }
    void info(const QString &message) { log(message, LogLevel::info); }
    void warning(const QString &message) { log(message, LogLevel::warning); }
    void error(const QString &message) { log(message, LogLevel::error); }

    // Reported errors: a program error becomes an error record, any other
    // exception an exception record (both become crash events); any other
    // thrown value an error-level line under "error".
    void handle(const std::exception_ptr &error, const QString &context, const QString &stackTrace = {});
    void handleValue(const QString &value, const QString &context);

    const std::deque<LogRecord> &history() const { return m_history; }
    // Forgets every kept record (a field report filed afterwards has none of
    // them) and tells the observers.
    void clearHistory();

private:
    void emitRecord(LogRecord record);

    const async::Clock &m_clock;
    size_t m_historyLimit;
    std::vector<std::shared_ptr<LogObserver>> m_observers;
    QHash<QString, QString> m_titles;
    std::deque<LogRecord> m_history;
};

} // namespace vo

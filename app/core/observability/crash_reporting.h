#pragma once

// Crash reporting: the logger's breadcrumbs and events, sent to the
// crash-reporting server named by the deployment's DSN. Without a usable DSN
// it stays off and nothing leaves the machine.

#include "app/core/observability/logger.h"
#include "lib/async/clock.h"
#include "lib/crash/client.h"

#include <QString>

#include <exception>
#include <memory>
#include <vector>

namespace vo {

class AppLogger;

// The environment variable that carries the DSN; unset or empty: off.
inline constexpr auto kCrashDsnVariable = "VORANTIS_CRASH_DSN";

// The DSN this deployment reports to (empty when none is configured).
QString configuredCrashDsn();

crash::Level crashLevelOf(BreadcrumbLevel level);

// Text as it may leave the machine: the logger's redaction, and no query value at all.
QString redactForCrashReport(const QString &text);

// The exception chain of an error, the innermost cause first and the error
// itself last, with the stack trace's frames on the last one.
std::vector<crash::ExceptionValue> exceptionValuesOf(const std::exception_ptr &error,
                                                     const QString &stackTrace);

// The crash sink over the crash-reporting client. Until start() it only keeps
// the breadcrumb trail; started without a usable DSN it is a no-op.
class CrashReporter final : public CrashSink {
public:
    explicit CrashReporter(const async::Clock &clock = async::systemClock(),
                           async::TimerSource *timers = nullptr);
    ~CrashReporter() override;

    // Starts reporting to the server the DSN names, for that environment. A
    // missing or unusable DSN leaves reporting off; either way one line on the
    // logger (when given) says which. Never throws.
    bool start(const QString &dsn, const QString &environment, AppLogger *logger = nullptr);

    bool isEnabled() const { return m_client != nullptr; }
    // The running client, for its counters; null while off.
    const crash::Client *client() const { return m_client.get(); }

    void addBreadcrumb(const Breadcrumb &crumb) override;
    void captureException(const std::exception_ptr &error, const QString &stackTrace) override;

private:
    const async::Clock &m_clock;
    async::TimerSource *m_timers;
    bool m_started = false;
    crash::BreadcrumbRing m_early; // the trail before start()
    std::unique_ptr<crash::Client> m_client;
};

} // namespace vo

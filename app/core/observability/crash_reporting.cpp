/*
 * Turns exceptions and breadcrumbs into crash reports, masking and shortening messages and stack
 * frames before the crash client gets them. The start method settles the state: before it runs,
 * breadcrumbs wait in m_early; after it succeeds they go to the client; after it fails they are
 * dropped. Exceptions are unrolled with their causes by collect and sent only while a client
 * exists. What is thrown inside start, addBreadcrumb or captureException is caught there, so
 * reporting doesn't add a failure of its own to the caller's.
 */
#include "app/core/observability/crash_reporting.h"

#include "app/core/observability/redaction.h"
#include "lib/http/transport_error.h"
#include "lib/json/reader.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace vo {

namespace {

// The server truncates longer texts anyway; a log line with a whole response
// body would only make every envelope heavy.
constexpr qsizetype kMaxTextLength = 8192;
// Depths 0 to 4 are collected: the exception itself and up to four causes. The limit also ends a
// chain whose causes lead back to themselves.
constexpr int kMaxChainDepth = 5;
constexpr qsizetype kMaxFrames = 100;

QString demangle(const char *name)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free below, which also accepts
    // the null returned on failure. In that case the raw name is used.
    char *readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString out = status == 0 && readable ? QString::fromUtf8(readable) : QString::fromUtf8(name);
    std::free(readable);
    return out;
}

// The type a reader knows: std::throw_with_nested wraps it in a library type.
QString exceptionTypeName(const std::type_info &type)
{
    const QString name = demangle(type.name());
    static const QLatin1String wrapper("std::_Nested_exception<");
    // The length leaves out the wrapper and the closing bracket. For
    // std::_Nested_exception<vo::SessionIdentityChanged>, 50 characters long, it takes 50 - 23 - 1
    // = 26 characters from position 23, giving vo::SessionIdentityChanged.
    if (name.startsWith(wrapper) && name.endsWith(QLatin1Char('>')))
        return name.mid(wrapper.size(), name.size() - wrapper.size() - 1);
    return name;
}

QString bounded(const QString &text)
{
    return text.size() > kMaxTextLength ? text.left(kMaxTextLength) : text;
}

// Recurses into the cause before adding the exception itself, so the deepest cause comes first and
// the outermost exception last: A caused by B gives [B, A]. exceptionValuesOf relies on this
// order.
void collect(const std::exception_ptr &error, std::vector<crash::ExceptionValue> &chain, int depth)
{
    if (!error || depth >= kMaxChainDepth)
        return;
    crash::ExceptionValue value;
    std::exception_ptr cause;
    try {
        // Rethrowing gives access to the object behind the pointer, and the handlers then sort it
        // by type. The cause is copied out so that it can be followed after the handler has ended.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        value.type = exceptionTypeName(typeid(e));
        value.value = QString::fromUtf8(e.what());
        if (const auto *nested = dynamic_cast<const std::nested_exception *>(&e))
            cause = nested->nested_ptr();
        // The inner error of a transport failure is followed only if no nested exception was
        // found, so each exception leads to at most one cause.
        if (const auto *transport = dynamic_cast<const http::TransportError *>(&e); transport && !cause)
            cause = transport->inner;
    } catch (const QString &text) {
        value.type = QStringLiteral("QString");
        value.value = text;
    } catch (const char *text) {
        value.type = QStringLiteral("const char*");
        value.value = QString::fromUtf8(text);
    } catch (const std::string &text) {
        value.type = QStringLiteral("std::string");
        value.value = QString::fromStdString(text);
    } catch (...) {
        // Nothing can be read from an object of an unlisted type, so only its type name is
        // reported and the value stays empty.
        const std::type_info *type = abi::__cxa_current_exception_type();
        value.type = type ? demangle(type->name()) : QStringLiteral("unknown");
    }
    // Masking comes before the cut: cutting first could leave part of a secret that the patterns
    // no longer recognise.
    value.value = bounded(redactForCrashReport(value.value));
    collect(cause, chain, depth + 1);
    chain.push_back(std::move(value));
}

boost::json::object deviceContexts()
{
    boost::json::object os;
    os["name"] = json::fromQString(QSysInfo::kernelType() == QLatin1String("linux") ? QStringLiteral("Linux")
                                                                                    : QSysInfo::kernelType());
    os["kernel_version"] = json::fromQString(QSysInfo::kernelVersion());
    os["distribution_name"] = json::fromQString(QSysInfo::productType());
    os["distribution_version"] = json::fromQString(QSysInfo::productVersion());
    os["distribution_pretty_name"] = json::fromQString(QSysInfo::prettyProductName());

    boost::json::object app;
    const QString name = QCoreApplication::applicationName();
    app["app_name"] = json::fromQString(name.isEmpty() ? QStringLiteral("Vorantis") : name);
    // An unset version is left out of the context and not sent as an empty text.
    if (!QCoreApplication::applicationVersion().isEmpty())
        app["app_version"] = json::fromQString(QCoreApplication::applicationVersion());

    boost::json::object device;
    device["arch"] = json::fromQString(QSysInfo::currentCpuArchitecture());

    boost::json::object runtime;
    runtime["name"] = "Qt";
    runtime["version"] = qVersion();

    return {{"os", std::move(os)},
            {"app", std::move(app)},
            {"device", std::move(device)},
            {"runtime", std::move(runtime)}};
}

} // namespace

QString configuredCrashDsn()
{
    // Trimming makes a variable that holds only spaces equal to an unset one; both give an empty
    // DSN, which start reports as not configured.
    return qEnvironmentVariable(kCrashDsnVariable).trimmed();
}

crash::Level crashLevelOf(BreadcrumbLevel level)
{
    switch (level) {
    case BreadcrumbLevel::fatal:
        return crash::Level::fatal;
    case BreadcrumbLevel::error:
        return crash::Level::error;
    case BreadcrumbLevel::warning:
        return crash::Level::warning;
    case BreadcrumbLevel::info:
        return crash::Level::info;
    case BreadcrumbLevel::debug:
        return crash::Level::debug;
    }
    // The switch has no default, which lets the compiler warn when a new level isn't mapped. A
    // value outside the enumerators ends up here as info.
    return crash::Level::info;
}

QString redactForCrashReport(const QString &text)
{
    // Whatever follows "?name=" or "&name=" is a query value: none leaves.
    static const QRegularExpression queryValue(QStringLiteral(R"(([?&][^=&?#\s"'<>]+=)[^&#\s"'<>]+)"));
    QString out = redactSecrets(text);
    // The first group keeps the separator, name and equals sign, so "/x?site=abc&n=5" becomes
    // "/x?site=***&n=***". A value ends at &, #, white space, a quote or an angle bracket, so the
    // text after it survives.
    out.replace(queryValue, QStringLiteral("\\1***"));
    return out;
}

std::vector<crash::ExceptionValue> exceptionValuesOf(const std::exception_ptr &error,
                                                     const QString &stackTrace)
{
    std::vector<crash::ExceptionValue> chain;
    collect(error, chain, 0);
    if (chain.empty())
        return chain;
    // A trace lists the innermost call first; the server wants the outermost caller first.
    QStringList frames;
    for (const QString &line : stackTrace.split(QLatin1Char('\n'))) {
        const QString frame = line.trimmed();
        // Prepending reverses the order: lines a, b, c become c, b, a. Since the innermost calls
        // are read first, a trace over the limit loses its outermost callers.
        if (!frame.isEmpty() && frames.size() < kMaxFrames)
            frames.prepend(bounded(redactForCrashReport(frame)));
    }
    // The trace goes to the outermost exception, which collect put last; its causes are sent
    // without frames.
    chain.back().frames = frames;
    return chain;
}

CrashReporter::CrashReporter(const async::Clock &clock, async::TimerSource *timers)
    : m_clock(clock), m_timers(timers)
{}

CrashReporter::~CrashReporter() = default;

bool CrashReporter::start(const QString &dsn, const QString &environment, AppLogger *logger)
{
    try {
        // Set before the DSN is parsed, so that a failed start also stops addBreadcrumb from
        // filling the early buffer.
        m_started = true;
        const crash::DsnParse parsed = crash::parseDsn(dsn);
        if (!parsed.dsn) {
            m_early.clear();
            // A blank DSN is an ordinary way to run and is logged as info; one that is present but
            // can't be parsed gets a warning with the reason.
            if (logger && dsn.trimmed().isEmpty())
                logger->info(QStringLiteral("Crash reporting is off: no DSN is configured (%1).")
                                 .arg(QLatin1String(kCrashDsnVariable)));
            else if (logger)
                logger->warning(QStringLiteral("Crash reporting is off: %1.").arg(parsed.error));
            return false;
        }
        crash::ClientOptions options;
        options.dsn = *parsed.dsn;
        options.environment = environment;
        const QString version = QCoreApplication::applicationVersion();
        if (!version.isEmpty())
            options.release = QStringLiteral("vorantis@") + version;
        options.contexts = deviceContexts();
        options.sdk = {QStringLiteral("vorantis.crash"), QStringLiteral("1.0.0")};
        options.clock = &m_clock;
        options.timers = m_timers;
        m_client = std::make_unique<crash::Client>(std::move(options));
        // These breadcrumbs were masked and shortened when they were added, so they move to the
        // client as they are, in the buffer's order.
        for (crash::Breadcrumb &crumb : m_early.items())
            m_client->addBreadcrumb(std::move(crumb));
        m_early.clear();
        if (logger)
            logger->info(QStringLiteral("Crash reporting is on (server %1, project %2).")
                             .arg(parsed.dsn->host, parsed.dsn->projectId));
        return true;
    } catch (...) {
        // Drops a client that was already created, for example when the logger throws after it. As
        // m_started stays set, later breadcrumbs are ignored.
        m_client.reset();
        return false;
    }
}

void CrashReporter::addBreadcrumb(const Breadcrumb &crumb)
{
    // Started without a client means reporting is off. Before start this check lets the breadcrumb
    // through to the early buffer.
    if (m_started && !m_client)
        return;
    try {
        // A breadcrumb without a valid time gets the current one, and both cases are converted to
        // UTC.
        crash::Breadcrumb out{crumb.timestamp.isValid() ? crumb.timestamp.toUTC() : m_clock.now().toUTC(),
                              crashLevelOf(crumb.level), crumb.category,
                              bounded(redactForCrashReport(crumb.message))};
        if (m_client)
            m_client->addBreadcrumb(std::move(out));
        else
            m_early.add(std::move(out));
    } catch (...) {
    }
}

void CrashReporter::captureException(const std::exception_ptr &error, const QString &stackTrace)
{
    // Unlike breadcrumbs, exceptions aren't buffered: one captured before a successful start is
    // not reported.
    if (!m_client || !error)
        return;
    try {
        crash::Event event;
        event.level = crash::Level::error;
        event.exceptions = exceptionValuesOf(error, stackTrace);
        m_client->capture(std::move(event));
    } catch (...) {
    }
}

} // namespace vo

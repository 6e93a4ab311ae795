/*
 * Turns the command line into a running local server. The option values are checked before the
 * server is made, so a bad one ends the run with a message on standard error and the exit code 64.
 * After that the server gets its log, seed and fault rules, the backend is built on it, and it
 * starts to listen; a failure there returns 1. The base URL that comes of it goes to the backend
 * before it is printed, and then the event loop takes over.
 */
#include "sim/sim_app.h"

#include "sim/backend.h"
#include "sim/server/http_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cstdio>
#include <memory>
#include <vector>

namespace sim {

namespace {

// Qt holds a single category filter, so the one replaced is kept here for keepServerDebugOff() to
// call.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// QtHttpServer's debug lines show whole requests, their Authorization headers
// included: they stay off whatever the logging rules say.
void keepServerDebugOff(QLoggingCategory *category)
{
    // Runs first, so that the logging rules are applied and then overridden below; the other way
    // round they could turn the debug lines on again.
    if (g_previousFilter)
        g_previousFilter(category);
    // The prefix takes in the subcategories too. Warnings and worse are left as the rules set
    // them.
    if (QLatin1String(category->categoryName()).startsWith(QLatin1String("qt.httpserver"))) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

} // namespace

int runSim(QCoreApplication &app)
{
    g_previousFilter = QLoggingCategory::installFilter(keepServerDebugOff);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local backend stand-in for the Vorantis client"));
    parser.addHelpOption();
    QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address and port to listen on."),
                              QStringLiteral("host:port"), QStringLiteral("127.0.0.1:0"));
    QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the generated plant data."),
                            QStringLiteral("n"), QStringLiteral("1"));
    QCommandLineOption fault(QStringLiteral("fault"),
                             QStringLiteral("A fault rule, e.g. \"GET /me status=503 count=1\" (repeatable; "
                                            "see sim/README.md)."),
                             QStringLiteral("rule"));
    QCommandLineOption updateVersion(
        QStringLiteral("update-version"),
        QStringLiteral("Offer this version on the Linux update feed "
                       "(/linux/production/appcast.xml); without it the feed answers 404."),
        QStringLiteral("version"));
    QCommandLineOption impersonationMinutes(QStringLiteral("impersonation-minutes"),
                                            QStringLiteral("How long a view-as session lasts (default 60)."),
                                            QStringLiteral("n"), QStringLiteral("60"));
    parser.addOption(listen);
    parser.addOption(updateVersion);
    parser.addOption(impersonationMinutes);
    parser.addOption(seed);
    parser.addOption(fault);
    parser.process(app);

    const QString hostPort = parser.value(listen);
    // The last colon, so that an IPv6 address keeps its own: "::1:8080" gives "::1" and 8080.
    // Without a colon the whole text is the address and the port is 0; ":8080" is taken as an
    // address and refused.
    const int colon = hostPort.lastIndexOf(QLatin1Char(':'));
    QHostAddress address(colon > 0 ? hostPort.left(colon) : hostPort);
    bool portOk = true;
    // toUShort() clears portOk for an empty port, for other text and for a number above 65535.
    const quint16 port = colon > 0 ? hostPort.mid(colon + 1).toUShort(&portOk) : 0;
    if (address.isNull() || !portOk) {
        std::fprintf(stderr, "vorantis-sim: --listen takes HOST:PORT, got %s\n", qPrintable(hostPort));
        return 64;
    }
    bool seedOk = false;
    const quint64 seedValue = parser.value(seed).toULongLong(&seedOk);
    if (!seedOk) {
        std::fprintf(stderr, "vorantis-sim: --seed takes a whole number, got %s\n",
                     qPrintable(parser.value(seed)));
        return 64;
    }

    bool minutesOk = false;
    const int minutes = parser.value(impersonationMinutes).toInt(&minutesOk);
    if (!minutesOk || minutes < 1 || minutes > 24 * 60) {
        std::fprintf(stderr, "vorantis-sim: --impersonation-minutes takes 1 to 1440, got %s\n",
                     qPrintable(parser.value(impersonationMinutes)));
        return 64;
    }

    const QString offered = parser.value(updateVersion).trimmed();
    // One to four groups of up to nine digits: "7" and "0.2.0" pass, "v1.0" and "1.2.3.4.5" do
    // not.
    static const QRegularExpression dotted(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    // Only a given option is checked, so an explicit empty version is an error, while leaving the
    // option out passes an empty string to offerUpdate().
    if (parser.isSet(updateVersion) && !dotted.match(offered).hasMatch()) {
        std::fprintf(stderr, "vorantis-sim: --update-version takes a dotted version such as 0.2.0, got %s\n",
                     qPrintable(offered));
        return 64;
    }

    std::vector<FaultRule> rules;
    for (const QString &text : parser.values(fault)) {
        FaultRuleParse parsed = parseFaultRule(text);
        if (!parsed.rule) {
            std::fprintf(stderr, "vorantis-sim: --fault \"%s\": %s\n", qPrintable(text),
                         qPrintable(parsed.error));
            return 64;
        }
        rules.push_back(std::move(*parsed.rule));
    }

    // The application owns the server, so it outlives the backend, which holds on to no more than
    // this function's scope and goes when runSim() returns.
    auto *server = new HttpServer(&app);
    // One line per request; paths only, so no token or password reaches the log.
    server->onReply([](const QByteArray &method, const QString &path, int status) {
        const QByteArray outcome = status == 0 ? QByteArray("dropped") : QByteArray::number(status);
        std::fprintf(stdout, "%s %s %s %s\n",
                     qPrintable(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)),
                     method.constData(), qPrintable(path), outcome.constData());
        // Standard output into a pipe or a file is buffered in blocks; without the flush a reader
        // would get the lines late.
        std::fflush(stdout);
    });
    // The one --seed value serves both the faults and the backend's data.
    server->faults().setSeed(seedValue);
    for (auto &rule : rules)
        server->faults().add(std::move(rule));
    // Built before the server listens, so that it exists when the first request comes. The mailbox
    // is there only on a loopback address.
    auto backend = std::make_unique<Backend>(
        *server, Backend::Options{.seed = seedValue, .withMailbox = address.isLoopback(), .impersonationMinutes = minutes});
    const QUrl base = server->listenLoopback(port, address);
    if (base.isEmpty()) {
        std::fprintf(stderr, "vorantis-sim: cannot listen on %s\n", qPrintable(hostPort));
        return 1;
    }
    // Only listening yields the base URL, so this cannot be done earlier.
    backend->setBaseUrl(base);
    backend->offerUpdate(offered);
    // Printed once the backend has its URL and its update, so a program waiting for this line
    // finds both set.
    std::fprintf(stdout, "%s\n", qPrintable(base.toString()));
    std::fflush(stdout);
    return app.exec();
}

} // namespace sim

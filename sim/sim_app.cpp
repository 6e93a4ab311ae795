#include "sim/sim_app.h"

#include "sim/backend.h"
#include "sim/server/http_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <memory>

namespace sim {

int runSim(QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local backend stand-in for the Vorantis client"));
    parser.addHelpOption();
    QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address and port to listen on."),
                              QStringLiteral("host:port"), QStringLiteral("127.0.0.1:0"));
    QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the generated plant data."),
                            QStringLiteral("n"), QStringLiteral("1"));
    parser.addOption(listen);
    parser.addOption(seed);
    parser.process(app);

    const QString hostPort = parser.value(listen);
    const int colon = hostPort.lastIndexOf(QLatin1Char(':'));
    QHostAddress address(colon > 0 ? hostPort.left(colon) : hostPort);
    bool portOk = true;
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

    auto *server = new HttpServer(&app);
    // One line per request; paths only, so no token or password reaches the log.
    server->onReply([](const QByteArray &method, const QString &path, int status) {
        std::fprintf(stdout, "%s %s %s %d\n",
                     qPrintable(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)),
                     method.constData(), qPrintable(path), status);
        std::fflush(stdout);
    });
    auto backend = std::make_unique<Backend>(
        *server, Backend::Options{.seed = seedValue, .withMailbox = address.isLoopback()});
    const QUrl base = server->listenLoopback(port, address);
    if (base.isEmpty()) {
        std::fprintf(stderr, "vorantis-sim: cannot listen on %s\n", qPrintable(hostPort));
        return 1;
    }
    backend->setBaseUrl(base);
    std::fprintf(stdout, "%s\n", qPrintable(base.toString()));
    std::fflush(stdout);
    return app.exec();
}

} // namespace sim

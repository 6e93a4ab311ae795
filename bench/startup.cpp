// Start to the sign-in form painted: the host program is started against an
// in-process stand-in with a fresh home (no stored session), with
// VO_STARTUP_MARK set, and timed from just before the start to the mark it
// prints when the form is first painted. On the display the benchmark runs
// under (DISPLAY, e.g. Xvfb), else offscreen.

#include "bench/bench_main.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

double monotonicSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_StartToSignInPainted(benchmark::State &state)
{
    sim::HttpServer server;
    server.listenLoopback();
    sim::Backend backend(server, sim::Backend::Options{});
    const QString host = QCoreApplication::applicationDirPath() + QStringLiteral("/vorantis");
    static const QRegularExpression kMark(QStringLiteral("sign-in form painted .* \\(monotonic ([0-9.]+)\\)"));
    for (auto _ : state) {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("VO_MULTI_INSTANCE"), QStringLiteral("1"));
        env.insert(QStringLiteral("VO_STARTUP_MARK"), QStringLiteral("1"));
        env.insert(QStringLiteral("VORANTIS_UPDATE_HOST"), server.baseUrl().toString());
        if (!env.contains(QStringLiteral("DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess client;
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::SeparateChannels);
        const double started = monotonicSeconds();
        client.start(host, {QStringLiteral("--backend"), server.baseUrl().toString()});
        QByteArray err;
        double painted = 0;
        QElapsedTimer wait;
        wait.start();
        // The stand-in answers on this event loop while the client starts.
        while (painted == 0 && wait.elapsed() < 10000 && client.state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            client.waitForReadyRead(1);
            err += client.readAllStandardError();
            if (const auto m = kMark.match(QString::fromUtf8(err)); m.hasMatch())
                painted = m.captured(1).toDouble();
        }
        client.terminate();
        client.waitForFinished(5000);
        if (painted == 0) {
            state.SkipWithError("the sign-in form was not painted");
            return;
        }
        state.SetIterationTime(painted - started);
    }
}
BENCHMARK(BM_StartToSignInPainted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(vo::bench::iterations(10));

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QCoreApplication>(argc, argv); }

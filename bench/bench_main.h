#pragma once

// The main function of a benchmark that needs a Qt application object:
//
//   int main(int argc, char **argv) { return vo::bench::runWithApplication<QApplication>(argc, argv); }
//
// GUI applications run on the offscreen platform.
//
// The tests run every benchmark once as a smoke run (VO_BENCH_SMOKE set): one
// short iteration each, to show that it still builds and measures. A fixed
// iteration count is then one, `iterations(10)`, and a benchmark that waits
// for pages to settle waits `smokeOr(normal, brief)`.

#include <QCoreApplication>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <type_traits>

namespace vo::bench {

inline bool smokeRun()
{
    static const bool on = qEnvironmentVariableIsSet("VO_BENCH_SMOKE");
    return on;
}

inline int iterations(int n)
{
    return smokeRun() ? 1 : n;
}

template <typename T> T smokeOr(T normal, T brief)
{
    return smokeRun() ? brief : normal;
}

template <typename App> int runWithApplication(int argc, char **argv)
{
    if constexpr (!std::is_same_v<App, QCoreApplication>)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const size_t ran = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A filter that matches nothing measured nothing.
    return ran > 0 ? 0 : 1;
}

} // namespace vo::bench

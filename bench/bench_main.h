#pragma once

// The main function of a benchmark that needs a Qt application object:
//
//   int main(int argc, char **argv) { return vo::bench::runWithApplication<QApplication>(argc, argv); }
//
// GUI applications run on the offscreen platform.

#include <QCoreApplication>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <type_traits>

namespace vo::bench {

template <typename App>
int runWithApplication(int argc, char **argv)
{
    if constexpr (!std::is_same_v<App, QCoreApplication>)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace vo::bench

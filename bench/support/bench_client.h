#pragma once

// The whole client against a stand-in in this process, as a user starts it:
// its own preferences (the release notes already seen) and cache, the demo
// operator signed in, and the window shown at `window` on the overview. A
// benchmark's own client builds on it and waits for what it measures from.

#include "lib/reactive/reactive.h"

#include <QImage>
#include <QSize>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace sim {
class Backend;
class HttpServer;
} // namespace sim

class QWidget;

namespace vo {
class Preferences;
class SolvaneApp;
} // namespace vo

namespace vo::bench {

struct BenchClient {
    // `extra` overrides go after the composed client's own.
    explicit BenchClient(QSize window, std::vector<reactive::Override> extra = {});
    ~BenchClient();
    BenchClient(const BenchClient &) = delete;
    BenchClient &operator=(const BenchClient &) = delete;

    std::unique_ptr<sim::HttpServer> server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs;
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<SolvaneApp> app;
};

// Paints `page` once into `image`, sized to it, as the screen would show it.
void paintOnce(QWidget *page, QImage &image);

} // namespace vo::bench

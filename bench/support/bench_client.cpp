/*
 * Builds a signed-in client against an in-process server and holds the constructor until the
 * overview is reached, so a benchmark starts from a settled window. Each step feeds the next: the
 * listening server gives its address to the overrides, the overrides make the container, and the
 * container carries the sign-in and then the window. A separate helper paints a widget into an
 * image that the caller keeps between paints.
 */
#include "bench/support/bench_client.h"

#include "app/app.h"
#include "app/core/config/preferences.h"
#include "app/core/platform/secure_storage.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"

#include <QPainter>
#include <QWidget>

namespace vo::bench {

BenchClient::BenchClient(QSize window, std::vector<reactive::Override> extra)
    : server(std::make_unique<sim::HttpServer>())
{
    // Comes before baseUrl() is read for the overrides below.
    server->listenLoopback();
    backend = std::make_unique<sim::Backend>(*server, sim::Backend::Options{});
    prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
    prefs->set(kWhatsNewLastSeenSeq, 86);
    auto overrides = vo::test::composedAppOverrides(server->baseUrl(), prefs, dir.filePath(QStringLiteral("cache")),
                                                    std::make_shared<InMemorySecureStorage>());
    for (auto &o : extra)
        overrides.push_back(std::move(o));
    container = std::make_unique<reactive::Container>(std::move(overrides));
    vo::test::signInDemoOperator(*container);
    // Made after the sign-in, so the window starts with a session in its container.
    app = std::make_unique<SolvaneApp>(*container);
    app->resize(window);
    app->show();
    vo::test::processUntil([&] { return app->router().location() == QStringLiteral("/"); });
}

// Members go in reverse: the window before the client it shows, the client
// before its stand-in.
BenchClient::~BenchClient() = default;

void paintOnce(QWidget *page, QImage &image)
{
    // The buffer is allocated again only when the page changes size, so repeated paints of one
    // page do not time an allocation.
    if (image.size() != page->size())
        image = QImage(page->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    page->render(&p);
}

} // namespace vo::bench

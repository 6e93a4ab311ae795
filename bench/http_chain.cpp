// The interceptor chain's overhead per request: the same loopback GET through
// the bare transport and through the backend client's full chain; and how
// fast the transport takes in a large answer (a 40 MB query batch's size)
// through its bounded read buffer, in bytes a second.

#include "app/core/config/app_config.h"
#include "app/core/network/http_clients.h"
#include "app/features/admin/acting_as_interceptor.h"
#include "app/features/beta_access/beta_access_interceptor.h"
#include "bench/bench_main.h"
#include "lib/http/client.h"
#include "app/core/observability/logger.h"
#include "app/core/observability/failure_log.h"
#include "sim/server/http_server.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace {

// Both token calls return a fixed literal without awaiting anything, so the chained figure holds
// the cost of passing through the chain and not of fetching or renewing a token.
class StaticSession : public vo::AuthTokenController {
public:
    QCoro::Task<QString> getIdToken() override { co_return QStringLiteral("bench-token"); }
    QCoro::Task<QString> forceRefresh() override { co_return QStringLiteral("bench-token"); }
    QCoro::Task<> forceLogout() override { co_return; }
};

// 41,943,040 bytes; the product still fits an int, in which it is worked out before it widens to
// qsizetype.
constexpr qsizetype kLargeAnswerBytes = 40 * 1024 * 1024;

// Both clients point at the same server, so the difference between their timings comes from the
// client side. The server is declared first and is therefore destroyed last, after the clients
// that use its address.
struct Fixture {
    sim::HttpServer server;
    QUrl base;
    std::shared_ptr<http::Client> bare;
    std::shared_ptr<http::Client> chained;

    Fixture()
    {
        server.route("GET", QStringLiteral("/me"),
                     [](const sim::Call &) { return sim::Reply::json(200, "{\"ok\":true}"); });
        server.route("GET", QStringLiteral("/large"), [](const sim::Call &) {
            // The body is filled once, on the first call of this route, so later iterations don't
            // pay for writing 40 MB of 'x'.
            static const QByteArray body(kLargeAnswerBytes, 'x');
            return sim::Reply::text(200, body);
        });
        // Listening has to come before either client is set up, since the base URL they take is
        // its result.
        base = server.listenLoopback();
        http::ClientOptions o;
        o.baseUrl = base;
        bare = http::Client::create(o);

        vo::HttpClientDeps d;
        d.config = std::make_shared<vo::ProdConfig>(base);
        d.tokens = std::make_shared<StaticSession>();
        d.refreshHttp = vo::makeRefreshHttp();
        d.logger = std::make_shared<vo::AppLogger>();
        d.failureLog = std::make_shared<vo::FailureLog>();
        // Reads d.config, so it must stay below the line that sets it. The acting-as callback
        // returns no value, so requests run as the plain user.
        d.sessionInterceptors = {vo::actingAsInterceptor([] { return std::optional<vo::ActingAs>(); }, [] {}),
                                 std::make_shared<vo::BetaAccessInterceptor>(d.config, [](const vo::BetaAccessDenial &) {})};
        d.deviceId = []() -> QCoro::Task<QString> {
            co_return QStringLiteral("0123456789abcdef0123456789abcdef");
        };
        chained = vo::makeOrbendHttp(d);
    }

    static Fixture &get()
    {
        // Built on the first call rather than during static initialisation, then shared. The
        // benchmarks call get() ahead of their loops, which keeps this setup out of the timings.
        static Fixture f;
        return f;
    }
};

void runOne(http::Client &client, benchmark::State &state, const QString &path = QStringLiteral("/me"),
            qint64 maxBodyBytes = 0)
{
    bool done = false;
    bool ok = false;
    // The lambda captures nothing and takes its state as parameters: the closure dies at the end
    // of this statement, while the coroutine frame keeps its parameters. The references stay valid
    // because runOne doesn't return until done is set.
    [](http::Client &c, bool &d, bool &o, QString p, qint64 most) -> QCoro::Task<> {
        try {
            auto request = http::Request::get(QUrl(p));
            request.responseType = http::ResponseType::Bytes;
            if (most > 0)
                request.maxBodyBytes = most;
            auto r = co_await c.send(std::move(request));
            o = r.status == 200;
        } catch (...) {
        }
        // Set outside the try, so a request that throws still ends the wait below, with ok left
        // false.
        d = true;
    }(client, done, ok, path, maxBodyBytes);
    // Sleeps until an event arrives instead of spinning; a request that finished without
    // suspending skips the loop.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!ok)
        state.SkipWithError("request failed");
}

void BM_BareTransport(benchmark::State &state)
{
    auto &f = Fixture::get();
    for (auto _ : state)
        runOne(*f.bare, state);
}
BENCHMARK(BM_BareTransport)->Unit(benchmark::kMicrosecond);

void BM_FullChain(benchmark::State &state)
{
    auto &f = Fixture::get();
    for (auto _ : state)
        runOne(*f.chained, state);
}
BENCHMARK(BM_FullChain)->Unit(benchmark::kMicrosecond);

void BM_LargeAnswer(benchmark::State &state)
{
    auto &f = Fixture::get();
    // The cap is twice the body, 80 MB against 40 MB, so the answer fits within the request's
    // limit.
    for (auto _ : state)
        runOne(*f.bare, state, QStringLiteral("/large"), 2 * kLargeAnswerBytes);
    state.SetBytesProcessed(state.iterations() * kLargeAnswerBytes);
}
BENCHMARK(BM_LargeAnswer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QCoreApplication>(argc, argv); }

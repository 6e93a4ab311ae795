// The client's own HTTP clients against the stand-in with faults switched on:
// what retries, what does not, and what a caller is told.

#include "app/core/config/app_config.h"
#include "app/core/error/app_exception.h"
#include "app/core/network/http_clients.h"
#include "app/data/grafana/grafana_data_source.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_outcome.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using http::TransportError;

namespace vo::test {
namespace {

// A signed-in session as the clients see it: the stand-in's real ID token.
class StandInSession final : public AuthTokenController {
public:
    explicit StandInSession(QByteArray token) : m_token(QString::fromLatin1(token)) {}
    QCoro::Task<QString> getIdToken() override { co_return QString(m_token); }
    QCoro::Task<QString> forceRefresh() override { co_return QString(m_token); }
    QCoro::Task<> forceLogout() override { co_return; }

private:
    QString m_token;
};

class ClientUnderFaults : public ::testing::Test {
protected:
    SimHarness sim;
    FakeClock backoff; // the transport retry's waits
    FakeClock time;    // request time-outs and the stand-in's delays
    QStringList seen;  // "METHOD /path" of every request the stand-in received

    ClientUnderFaults()
    {
        sim.server().faults().setTimers(time);
        sim.server().onRequest([this](const QHttpServerRequest &r) {
            seen << QString::fromLatin1(sim::Call{r, {}}.method()) + QLatin1Char(' ') + r.url().path();
        });
    }

    HttpClientDeps deps(const QByteArray &token)
    {
        HttpClientDeps d;
        d.config = std::make_shared<ProdConfig>(sim.server().baseUrl());
        d.tokens = std::make_shared<StandInSession>(token);
        d.refreshHttp = makeRefreshHttp(&time);
        d.deviceId = []() -> QCoro::Task<QString> {
            co_return QStringLiteral("0123456789abcdef0123456789abcdef");
        };
        d.timers = &backoff;
        d.timeoutTimers = &time;
        return d;
    }

    QByteArray signIn()
    {
        return sim.signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1"))
            .idToken;
    }

    void fault(const char *text)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromUtf8(text));
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        sim.server().faults().add(std::move(*p.rule));
    }
};

TEST_F(ClientUnderFaults, AGetAnsweredBusyOnceIsRetriedAndSucceeds)
{
    auto http = makeOrbendHttp(deps(signIn()));
    seen.clear();
    fault("GET /me status=503 count=1");

    auto out = startTask(http->send(http::Request::get(QUrl(QStringLiteral("/me")))));
    ASSERT_TRUE(processUntil([&] { return backoff.pendingTimers() == 1; }));
    EXPECT_FALSE(out->done) << "the busy answer waits for its retry";
    backoff.advance(999ms);
    drainEvents();
    EXPECT_EQ(seen, QStringList{"GET /me"});
    backoff.advance(1ms);
    ASSERT_TRUE(processUntil([&] { return out->done; }));
    ASSERT_TRUE(out->value) << "failed";
    EXPECT_EQ(out->value->status, 200);
    EXPECT_EQ(str(out->value->json->at("email")), "operator@demo.vorantis.test");
    EXPECT_EQ(seen, (QStringList{"GET /me", "GET /me"}));
}

TEST_F(ClientUnderFaults, ADroppedQueryBatchIsNotSentAgain)
{
    auto data = std::make_shared<GrafanaDataSourceProvider>(
        makeSiteApiHttp(deps(signIn()), QStringLiteral("north-works")));
    seen.clear();
    fault("POST /grafana/*/ds/batch drop count=1");

    const qint64 to = sim.now.toMSecsSinceEpoch();
    boost::json::object query{
        {"datasource", {{"uid", "north-works-tsdb"}, {"type", "grafana-postgresql-datasource"}}},
        {"refId", "A"},
        {"rawSql", "SELECT value FROM latest WHERE tag = 'boiler1_temp'"},
        {"format", "table"}};
    const boost::json::object body{{"from", std::to_string(to - 3600 * 1000)},
                                   {"to", std::to_string(to)},
                                   {"queries", boost::json::array{query}}};
    auto out = startTask(data->enqueue(body));
    ASSERT_TRUE(processUntil([&] { return out->done; }));
    EXPECT_TRUE(out->failedWith<TransportError>([](const TransportError &e) {
        EXPECT_EQ(e.kind, TransportError::Kind::Connection);
        EXPECT_EQ(mapHttpException(e)->message(), QStringLiteral("No network connection"));
    }));
    EXPECT_EQ(backoff.pendingTimers(), 0) << "no retry is waiting";
    backoff.advance(10s);
    drainEvents();
    EXPECT_EQ(seen, QStringList{"POST /grafana/north-works/ds/batch"});

    // The rule is used up: the same query now answers.
    auto again = startTask(data->enqueue(body));
    ASSERT_TRUE(processUntil([&] { return again->done; }));
    EXPECT_TRUE(again->value) << "failed";
}

TEST_F(ClientUnderFaults, AnAnswerSlowerThanTheReceiveTimeOutIsATimeOut)
{
    auto http = makeOrbendHttp(deps(signIn()));
    seen.clear();
    fault("GET /me delay_ms=3600000");

    // The connect time-out is put out of reach so that stepping the clock can
    // only ever meet the client's own 30 s receive time-out.
    auto request = http::Request::get(QUrl(QStringLiteral("/me")));
    request.connectTimeout = 48h;
    auto out = startTask(http->send(request));
    // Each attempt reaches the stand-in and has its receive time-out running
    // before the clock moves past that time-out, and no further than that. The
    // transport reports the sent request from its own thread, so the stand-in
    // can see the request before the client arms the time-out.
    const auto receiveTimeOutRunning = [&] {
        const auto next = time.untilNextDue();
        return next && *next <= 30s;
    };
    for (qsizetype attempt = 1; attempt <= 4 && !out->done; ++attempt) {
        ASSERT_TRUE(processUntil([&] { return seen.size() >= attempt && receiveTimeOutRunning(); }))
            << "attempt " << attempt;
        time.advance(31s);
        ASSERT_TRUE(processUntil([&] { return out->done || backoff.pendingTimers() > 0; }));
        backoff.advance(4s);
    }
    ASSERT_TRUE(processUntil([&] { return out->done; }));
    EXPECT_TRUE(out->failedWith<TransportError>([](const TransportError &e) {
        EXPECT_EQ(e.kind, TransportError::Kind::ReceiveTimeout) << e.what();
        EXPECT_EQ(mapHttpException(e)->message(), QStringLiteral("Connection timed out"));
    }));
    EXPECT_EQ(seen.size(), 4) << "a time-out is retried three times: " << seen.join(", ").toStdString();
    EXPECT_EQ(sim.server().faults().rules()[0].hits, 4);
}

} // namespace
} // namespace vo::test

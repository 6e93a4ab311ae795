// The timeline built from what the stand-in serves, read through the client's
// own sources: an alert's earlier episodes (the alert manager gives every
// episode of the same labels the same fingerprint) never read as the one
// standing now, and a resolve is timed from its own episode's fire.

#include "app/core/config/app_config.h"
#include "app/core/network/http_clients.h"
#include "app/features/alerts/alert_history.h"
#include "app/features/alerts/alert_timeline.h"
#include "app/features/alerts/grafana_goalert_source.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::alerts {
namespace {

// The site clients, the history query and the alert book calls below share this one id. A rule
// fired for another site would not be in what the sources are asked for.
const QString kStandInSite = QStringLiteral("north-works");

// Hands out the token of one sign-in for the whole test. A forced refresh returns that same token
// and a forced logout does nothing, so the session never changes under the clients.
class TimelineStandInSession final : public AuthTokenController {
public:
    explicit TimelineStandInSession(QByteArray token) : m_token(QString::fromLatin1(token)) {}
    QCoro::Task<QString> getIdToken() override { co_return QString(m_token); }
    QCoro::Task<QString> forceRefresh() override { co_return QString(m_token); }
    QCoro::Task<> forceLogout() override { co_return; }

private:
    QString m_token;
};

class TimelineAgainstTheStandIn : public ::testing::Test {
protected:
    test::SimHarness sim;
    // The clients' requests may outlive the test (see lastingClock).
    test::FakeClock &time = test::lastingClock();
    std::unique_ptr<GrafanaGoAlertSource> source;
    std::unique_ptr<OrbendAlertHistorySource> history;

    // Order matters here: the sources go first, then the clock is retired, because the alert
    // source and the HTTP clients were built on that clock. The clock is only a reference to an
    // object that outlives the fixture, so it has to be retired by hand.
    ~TimelineAgainstTheStandIn() override
    {
        source.reset();
        history.reset();
        time.retire();
    }

    void SetUp() override
    {
        time.set(sim.now);
        const QByteArray token =
            sim.signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1"))
                .idToken;
        // A fatal failure in SetUp makes gtest skip the test body, so the tests never run with
        // source and history still null.
        ASSERT_FALSE(token.isEmpty());
        HttpClientDeps d;
        d.config = std::make_shared<ProdConfig>(sim.server().baseUrl());
        d.tokens = std::make_shared<TimelineStandInSession>(token);
        d.refreshHttp = makeRefreshHttp(&time);
        d.deviceId = []() -> QCoro::Task<QString> {
            co_return QStringLiteral("0123456789abcdef0123456789abcdef");
        };
        d.timers = &time;
        d.timeoutTimers = &time;
        auto orbend = makeOrbendHttp(d);
        source = std::make_unique<GrafanaGoAlertSource>(makeSiteApiHttp(d, kStandInSite),
                                                        goAlertClientFor(orbend, kStandInSite), orbend, kStandInSite, time);
        history = std::make_unique<OrbendAlertHistorySource>(orbend, 10);
    }

    // The alerts stay beside the timeline built from them, so that an event can be traced back to
    // its alert. alertOf() returns pointers into this object, which must outlive them.
    struct Read {
        std::vector<Alert> alerts;
        AlertTimeline timeline;
    };
    // Reads the current alerts, then the history from now minus range up to now, and joins them
    // over that same range. No last resolve and no viewer are given, so the result rests on those
    // two reads alone.
    Read timeline(std::chrono::seconds range)
    {
        Read out;
        out.alerts = test::runTask(source->activeAlerts());
        const AlertTimeline events =
            test::runTask(history->history(kStandInSite, sim.now.addSecs(-range.count()), sim.now));
        out.timeline = buildAlertTimeline(out.alerts, events, std::nullopt, std::nullopt, sim.now, range);
        return out;
    }
    // Finds the first alert of this read with the given fingerprint. The result is null for an
    // event without an id and for an alert that is not standing now.
    static const Alert *alertOf(const Read &read, const std::optional<QString> &id)
    {
        for (const Alert &a : read.alerts)
            if (id && a.fingerprint == *id)
                return &a;
        return nullptr;
    }
};

TEST_F(TimelineAgainstTheStandIn, AnEarlierEpisodeNeverReadsAsTheOneStandingNow)
{
    for (const std::chrono::seconds range : {24h * 1, 24h * 7}) {
        SCOPED_TRACE(range.count());
        const Read read = timeline(range);
        int standing = 0;
        for (const AlertTimelineEvent &e : read.timeline) {
            // The comparison asks for exactly true, so a fire without a match is passed over.
            if (e.kind == AlertTimelineKind::fired && e.matched == true) {
                const Alert *a = alertOf(read, e.alertId);
                // A matched fire must name an alert from the same read. The assertion also guards
                // the use of the pointer below.
                ASSERT_TRUE(a);
                // "Still standing" belongs to the fire that began what stands.
                EXPECT_LE(std::abs(e.at.secsTo(a->startsAt)), 120)
                    << a->alertname.toStdString() << " fired " << e.at.toString(Qt::ISODate).toStdString()
                    << ", standing since " << a->startsAt.toString(Qt::ISODate).toStdString();
                ++standing;
            }
            // The demo's incidents each cleared within four hours of their fire.
            if (e.kind == AlertTimelineKind::resolved && e.clearedAfter) {
                // A resolve timed from an earlier episode's fire would exceed this bound: a fire
                // 24 hours before the resolve gives 1440 minutes against the 241 allowed.
                EXPECT_LE(*e.clearedAfter, std::chrono::milliseconds(4h + 1min))
                    << e.name.value_or(QString()).toStdString() << " at "
                    << e.at.toString(Qt::ISODate).toStdString();
            }
        }
        // Without a minimum count the loop would also pass on an empty timeline or one where
        // nothing is matched.
        EXPECT_GE(standing, 3) << "the standing alerts' own fires";
    }
}

// A warning that fires, clears and fires again while the client watches: the
// first episode is over, with its own clearing time, and only the second stands.
TEST_F(TimelineAgainstTheStandIn, AWarningThatFiresAgainLeavesItsFirstEpisodeBehind)
{
    sim::AlertBook &book = sim.backend().alerts().book();
    const QString rule = QStringLiteral("Site power demand high");
    const QDateTime first = sim.now;
    ASSERT_EQ(book.fire(kStandInSite, rule), sim::AlertBook::Outcome::done);
    sim.now = sim.now.addSecs(10 * 60);
    ASSERT_EQ(book.resolve(kStandInSite, rule), sim::AlertBook::Outcome::done);
    sim.now = sim.now.addSecs(20 * 60);
    // With T as the first fire, the rule clears at T+10 min, fires again at T+30 min and is read
    // at T+31 min, all well inside the 24 hour range.
    const QDateTime second = sim.now;
    ASSERT_EQ(book.fire(kStandInSite, rule), sim::AlertBook::Outcome::done);
    sim.now = sim.now.addSecs(60);

    const Read read = timeline(24h);
    std::vector<const AlertTimelineEvent *> fires, resolves;
    // The collected pointers refer to elements of read.timeline, which stays unchanged to the end
    // of the test.
    for (const AlertTimelineEvent &e : read.timeline) {
        if (e.name != rule)
            continue;
        if (e.kind == AlertTimelineKind::fired && (e.at == first || e.at == second))
            fires.push_back(&e);
        if (e.kind == AlertTimelineKind::resolved && e.at == first.addSecs(10 * 60))
            resolves.push_back(&e);
    }
    // The second fire is known both to the history and to the current alert. Listed from both it
    // would make three here. The assertion is fatal because the next lines index the vector.
    ASSERT_EQ(fires.size(), 2u) << "one fire per episode, none twice";
    EXPECT_EQ(fires[0]->at, second) << "newest first";
    EXPECT_EQ(fires[0]->matched, true);
    EXPECT_NE(fires[1]->matched, true) << "the first episode no longer stands";
    ASSERT_EQ(resolves.size(), 1u);
    // Ten minutes is T to T+10 min, the first episode's own fire to its resolve.
    EXPECT_EQ(resolves[0]->clearedAfter, std::chrono::milliseconds(10min));
}

} // namespace
} // namespace vo::alerts

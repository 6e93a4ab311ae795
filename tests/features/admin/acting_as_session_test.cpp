/*
 * Runs the view-as session's notifier against a fake backend and a fake clock. A request goes from
 * the notifier to the backend, waits there for a latency on the clock, and its answer changes the
 * session that the container's providers publish. The same clock drives the expiry timer, so
 * nothing moves until a test advances it. The fixture counts identity resets, which lets the tests
 * tell a change of person from a mere change of flags.
 */
#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/error/app_exception.h"
#include "app/core/error/report_error.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/admin/read_only_gate.h"
#include "lib/async/delay.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_outcome.h"

#include <gtest/gtest.h>

namespace acting_as_session_test {

using namespace vo;
using vo::test::FakeClock;
using vo::test::processUntil;
using vo::test::startTask;

ActingAs target(const QString &username, const QDateTime &expiresAt, bool allow = false)
{
    ActingAs a;
    a.username = username;
    a.email = username + QStringLiteral("@site.test");
    a.expiresAt = expiresAt;
    a.allowActions = allow;
    return a;
}

// Keeps only the context of each report, which is enough to tell which operation failed without
// being thrown.
class Contexts final : public ErrorReporter {
public:
    void report(const std::exception_ptr &, const QString &context, const QString &) override { seen << context; }
    QStringList seen;
};

// The backend's side, answering after a latency on the fake clock.
class FakeBackend final : public ActingAsBackend {
public:
    explicit FakeBackend(FakeClock &clock) : m_clock(clock) {}
    QCoro::Task<std::optional<ActingAs>> current() override
    {
        co_await async::delay(m_clock, latency);
        // Counted after the delay, so a call still waiting for its answer does not show up yet.
        ++currents;
        co_return held;
    }
    QCoro::Task<ActingAs> start(QString username, std::optional<QString>) override
    {
        co_await async::delay(m_clock, latency);
        // The hour runs from the moment of the answer, not from the call.
        held = target(username, m_clock.now().addSecs(3600));
        co_return *held;
    }
    QCoro::Task<ActingAs> setAllowActions(bool allow) override
    {
        co_await async::delay(m_clock, latency);
        if (failPatch)
            throw ApiException(QStringLiteral("Internal Server Error"), std::nullopt, 500);
        // Needs a held session: a test that adopts one directly has to set held as well, or this
        // dereferences an empty optional.
        held->allowActions = allow;
        co_return *held;
    }
    QCoro::Task<void> stop() override
    {
        co_await async::delay(m_clock, latency);
        // Counted before the refusal, so a failed stop counts too; held then stays set, as if the
        // backend still had the session.
        ++stops;
        if (failStop)
            throw ApiException(QStringLiteral("Internal Server Error"), std::nullopt, 500);
        held.reset();
    }

    std::chrono::milliseconds latency{100};
    std::optional<ActingAs> held;
    bool failPatch = false;
    bool failStop = false;
    int stops = 0;
    int currents = 0;

private:
    FakeClock &m_clock;
};

class ActingAsSession : public ::testing::Test {
protected:
    // Both the timers and the notion of "now" come from the one fake clock, so an expiry computed
    // from the time and the timer armed for it cannot drift apart. The reset override only counts.
    ActingAsSession()
        : backend(std::make_shared<FakeBackend>(clock)),
          container({appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)),
                     freshnessClockProvider.overrideWithValue(FreshnessClock([this] { return clock.now(); })),
                     actingAsBackendProvider.overrideWithValue(std::shared_ptr<ActingAsBackend>(backend)),
                     identityResetProvider.overrideWithValue(IdentityReset([this](reactive::Container &) { ++resets; }))})
    {
        m_sub = container.listen(actingAsProvider, [](const auto &) {});
    }
    ActingAsNotifier &notifier() { return container.notifier(actingAsProvider); }
    const std::optional<ActingAs> &session() { return container.read(actingAsProvider); }
    // Moves the clock by one latency, which releases the requests waiting since the last advance,
    // then runs the event loop until this one is done. The assertion is fatal only to this
    // function; the calling test carries on after a timeout.
    template <typename T> void settle(const std::shared_ptr<vo::test::TaskOutcome<T>> &outcome)
    {
        clock.advance(backend->latency);
        ASSERT_TRUE(processUntil([&] { return outcome->done; }));
    }
    // Turns a task without a result into one that yields true, so the outcome has a value to hold.
    // The overload below passes the stop outcome through, which lets the tests wrap either kind
    // alike.
    static QCoro::Task<bool> ended(QCoro::Task<void> task)
    {
        co_await std::move(task);
        co_return true;
    }
    static QCoro::Task<ActingStopOutcome> ended(QCoro::Task<ActingStopOutcome> task)
    {
        co_return co_await std::move(task);
    }

    // The order of these members matters: the backend is built from the clock, and the container's
    // overrides refer to the clock, the backend and the counter.
    FakeClock clock;
    std::shared_ptr<FakeBackend> backend;
    int resets = 0;
    reactive::Container container;
    // Declared last and so destroyed first, while the container it listens to still exists.
    reactive::Subscription m_sub;
};

TEST_F(ActingAsSession, StartArmsTheExpiryAndEachChangeOfIdentityResetsOnce)
{
    auto started = startTask(ended(notifier().start(QStringLiteral("jo"), QStringLiteral("audit"))));
    settle(started);
    ASSERT_TRUE(session());
    EXPECT_EQ(session()->username, QStringLiteral("jo"));
    EXPECT_EQ(resets, 1);

    // Switching cancels the old timer: only the new one can end the session.
    clock.advance(std::chrono::minutes(30));
    auto switched = startTask(ended(notifier().start(QStringLiteral("kim"), std::nullopt)));
    settle(switched);
    EXPECT_EQ(session()->username, QStringLiteral("kim"));
    EXPECT_EQ(resets, 2);
    clock.advance(std::chrono::minutes(31));
    ASSERT_TRUE(session()) << "the first session's timer was cancelled";
    clock.advance(std::chrono::minutes(30));
    EXPECT_FALSE(session());
    EXPECT_EQ(notifier().lastStopCause(), ActingStopCause::expired);
    // Start, switch and expiry are three changes of identity, with one reset for each.
    EXPECT_EQ(resets, 3);
}

TEST_F(ActingAsSession, ASessionWithHalfASecondLeftEndsWithinIt)
{
    notifier().adopt(target(QStringLiteral("jo"), clock.now().addMSecs(500)));
    // The display already says 0 minutes while the session is still alive: the timer works in
    // milliseconds, not in the rounded figure.
    EXPECT_EQ(session()->minutesLeft(clock.now()), 0);
    clock.advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(session());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(session());
    EXPECT_EQ(notifier().lastStopCause(), ActingStopCause::expired);

    // Already past its expiry: it ends on the next turn.
    notifier().adopt(target(QStringLiteral("kim"), clock.now().addSecs(-5)));
    EXPECT_TRUE(session());
    // Advancing by nothing still fires a timer that is due now. Adopting does not end the session
    // within the call itself.
    clock.advance(std::chrono::milliseconds(0));
    EXPECT_FALSE(session());
}

TEST_F(ActingAsSession, AllowingActionsNeitherResetsNorRearms)
{
    notifier().adopt(target(QStringLiteral("jo"), clock.now().addSecs(600)));
    backend->held = session();
    // Both counts are taken after the adoption, so its own reset and expiry timer are left out of
    // the comparison.
    const int resetsBefore = resets;
    const quint64 timersBefore = clock.timersStarted();
    auto allowed = startTask(ended(notifier().setAllowActions(true)));
    settle(allowed);
    EXPECT_TRUE(session()->allowActions);
    EXPECT_EQ(resets, resetsBefore);
    EXPECT_EQ(clock.timersStarted(), timersBefore + 1) << "only the request's own latency";
    // The clock already moved by the latency, so this passes the original 600 s. An expiry armed
    // anew at the answer would still be 100 ms of latency away from ending here.
    clock.advance(std::chrono::seconds(600));
    EXPECT_FALSE(session()) << "the original expiry still holds";

    // A refusal reaches the caller and leaves the flags.
    notifier().adopt(target(QStringLiteral("kim"), clock.now().addSecs(600)));
    backend->held = session();
    backend->failPatch = true;
    auto failed = startTask(ended(notifier().setAllowActions(true)));
    settle(failed);
    // The callback is empty because only the type of the exception matters.
    EXPECT_TRUE(failed->failedWith<ApiException>([](const ApiException &) {}));
    EXPECT_FALSE(session()->allowActions);
}

TEST_F(ActingAsSession, ControlsReadTheGatesRuleUpFrontAndFollowEveryChange)
{
    std::vector<std::optional<QString>> seen;
    const reactive::Subscription watch = container.listen(
        actionsOffReasonProvider, [&](const std::optional<QString> &why) { seen.push_back(why); });
    EXPECT_EQ(container.read(actionsOffReasonProvider), std::nullopt) << "no session: every control acts";

    // The reason is the gate's own refusal, so what a control says and what
    // the write would be told cannot differ.
    ActingAs jo = target(QStringLiteral("jo"), clock.now().addSecs(600));
    // The blanks around the name must not reach the message, which is compared below with one
    // built from the trimmed name.
    jo.name = QStringLiteral(" Jo Smith ");
    notifier().adopt(jo);
    backend->held = jo;
    // Flushing after each change hands it to the listener separately; without it, several changes
    // could reach the listener as one.
    container.flush();
    const std::optional<QString> off = container.read(actionsOffReasonProvider);
    ASSERT_TRUE(off);
    try {
        requireActionsAllowed(jo);
        FAIL() << "the gate lets the write through while controls say it is off";
    } catch (const ActingReadOnlyException &e) {
        EXPECT_EQ(*off, e.message());
    }
    EXPECT_EQ(*off, actingReadOnlyMessage(QStringLiteral("Jo Smith")));

    auto allowed = startTask(ended(notifier().setAllowActions(true)));
    settle(allowed);
    container.flush();
    EXPECT_EQ(container.read(actionsOffReasonProvider), std::nullopt);
    EXPECT_NO_THROW(requireActionsAllowed(std::optional<ActingAs>(session())));

    backend->held = jo; // the fake's answer leaves it moved from
    auto disallowed = startTask(ended(notifier().setAllowActions(false)));
    settle(disallowed);
    container.flush();
    EXPECT_EQ(container.read(actionsOffReasonProvider), off);
    notifier().end();
    container.flush();
    // Adopting turns actions off, allowing them clears the reason, disallowing brings it back and
    // ending clears it again. The initial empty reason is read directly and is not among the
    // reports.
    EXPECT_EQ(seen, (std::vector<std::optional<QString>>{off, std::nullopt, off, std::nullopt}))
        << "each change is told once, as it happens";
}

TEST_F(ActingAsSession, AnAnswerAfterAStopIsDroppedAndStopEndsAtOnce)
{
    notifier().adopt(target(QStringLiteral("jo"), clock.now().addSecs(600)));
    backend->held = session();
    // Started before the stop on purpose: both answers fall due at the same advance, and the
    // fake's stop empties held, which setAllowActions still has to read.
    auto allowed = startTask(ended(notifier().setAllowActions(true)));
    auto stopped = startTask(ended(notifier().stop()));
    EXPECT_FALSE(session()) << "the session ends here before the backend answers";
    EXPECT_EQ(notifier().lastStopCause(), ActingStopCause::stopped);
    settle(allowed);
    settle(stopped);
    EXPECT_FALSE(session()) << "the late allow-actions answer is dropped";
    EXPECT_EQ(backend->stops, 1);

    // A refused DELETE is reported, not thrown; the session stays ended here.
    auto reported = std::make_shared<Contexts>();
    // The reporter is global to the process, so the previous one is kept and put back at the end;
    // otherwise later tests would report into this one's list.
    const auto previous = errorReporter();
    setErrorReporter(reported);
    notifier().adopt(target(QStringLiteral("kim"), clock.now().addSecs(600)));
    backend->failStop = true;
    auto quiet = startTask(ended(notifier().stop()));
    settle(quiet);
    EXPECT_FALSE(quiet->error);
    EXPECT_EQ(quiet->value, ActingStopOutcome::quiet);
    EXPECT_EQ(reported->seen, QStringList{QStringLiteral("acting-as stop")});
    setErrorReporter(previous);
}

TEST_F(ActingAsSession, SignOutEndsItAsSignedOutAndNoResumeIsOfferedAfterAnEnd)
{
    // Set before anyone listens, so the offer's first question to the backend finds a session.
    backend->held = target(QStringLiteral("jo"), clock.now().addSecs(600));
    auto offerSub = container.listen(resumableActingProvider, [](const auto &) {});
    clock.advance(backend->latency);
    ASSERT_TRUE(processUntil([&] { return container.read(resumableActingProvider).hasValue(); }));
    // Two layers are checked: the answer has arrived, and the optional inside it holds a session.
    ASSERT_TRUE(*container.read(resumableActingProvider).valueOrNull());

    auto resumed = startTask(notifier().resume());
    settle(resumed);
    EXPECT_EQ(resumed->value, true);
    EXPECT_TRUE(session());
    EXPECT_TRUE(notifier().end(ActingStopCause::signedOut));
    EXPECT_EQ(notifier().lastStopCause(), ActingStopCause::signedOut);
    // The return value says whether there was anything to end. A second end must also leave the
    // recorded cause alone, so the sign-out is not relabelled as a stop.
    EXPECT_FALSE(notifier().end(ActingStopCause::stopped)) << "nothing left to end";
    EXPECT_EQ(notifier().lastStopCause(), ActingStopCause::signedOut);

    // The backend still holds it, but this run ended a session: no offer.
    container.invalidate(resumableActingProvider);
    // Had the provider asked the backend, the advance below would complete that call and raise the
    // count.
    const int before = backend->currents;
    clock.advance(backend->latency);
    ASSERT_TRUE(processUntil([&] { return container.read(resumableActingProvider).hasValue(); }));
    EXPECT_FALSE(*container.read(resumableActingProvider).valueOrNull());
    EXPECT_EQ(backend->currents, before) << "the backend is not even asked";
}

} // namespace acting_as_session_test

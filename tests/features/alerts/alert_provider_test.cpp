// The active-alert provider and the write notifiers over a fake source: the
// loading rule, one fetch per site at a time, refreshes that never join an
// older fetch, acknowledgements that no older read undoes on screen, the
// read-only gate and what a failed write refreshes.

#include "app/core/session/acting_as_providers.h"
#include "app/features/alerts/alert_history.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/alerts/alert_source.h"
#include "tests/support/run_task.h"
#include "tests/support/site_fixture.h"
#include "tests/support/task_outcome.h"

#include <gtest/gtest.h>

namespace vo::alerts {
namespace {

using test::processUntil;
using test::runTask;

// Hands out one unanswered read per call, so a test decides when, in what order and with what each
// read ends. The writes finish at once and are counted before any failure is thrown, so a failed
// write still shows in its counter.
class FakeSource final : public AlertSource {
public:
    int fetches = 0;
    int acks = 0;
    std::exception_ptr ackFailure; // after GoAlert took it
    // One entry per read in starting order: index i belongs to fetch i + 1. Entries stay after
    // they are answered, which keeps earlier indexes valid for the rest of a test.
    std::vector<async::Completer<std::vector<Alert>>> pending;
    bool unsilenceFails = false;
    int unsilences = 0;

    QCoro::Task<std::vector<Alert>> activeAlerts() override
    {
        ++fetches;
        pending.emplace_back();
        // The task is taken into a local before suspending, because a later read appends to the
        // vector and may move its elements while this one is still waiting.
        auto task = pending.back().task();
        co_return co_await task;
    }
    QCoro::Task<> acknowledge(const Alert &) override
    {
        ++acks;
        if (ackFailure)
            std::rethrow_exception(ackFailure);
        co_return;
    }
    QCoro::Task<> silence(const Alert &, std::optional<QString>, QDateTime) override { co_return; }
    QCoro::Task<> unsilence(const Alert &) override
    {
        ++unsilences;
        if (unsilenceFails)
            throw ApiException(QStringLiteral("gone"));
        co_return;
    }
};

// Answers each history read with an empty timeline; the tests look at the count alone, to see
// whether a write refreshed the history too.
class NoHistory final : public AlertHistorySource {
public:
    int reads = 0;
    QCoro::Task<AlertTimeline> history(QString, QDateTime, QDateTime) override
    {
        ++reads;
        co_return AlertTimeline{};
    }
};

// Builds an alert whose fingerprint is the given id. Every alert gets the same goAlertId of 1, so
// a test that must tell two alerts apart by it sets its own.
Alert alertOf(const char *id, AlertSeverity s, bool acked = false)
{
    Alert a;
    a.fingerprint = id;
    a.severity = s;
    a.acknowledged = acked;
    a.goAlertId = 1;
    return a;
}

// A loaded site "north" with the active-alert provider already being listened to, so the first
// fetch starts without the test asking for it. The member order matters: the fakes come before the
// fixture whose overrides use them, and the subscription comes last so that it is released before
// its container.
struct ProviderRig {
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    std::shared_ptr<NoHistory> history = std::make_shared<NoHistory>();
    test::SiteFixture f{QJsonObject{{"north", "operator"}}, true, false,
                        {alertSourceProvider.overrideWithValue(std::shared_ptr<AlertSource>(source)),
                         alertHistorySourceProvider.overrideWithValue(std::shared_ptr<AlertHistorySource>(history))}};
    reactive::Subscription watching;

    ProviderRig()
    {
        f.serveClients(R"({"clients":[{"slug":"north","name":"North"}]})");
        f.settledSites();
        // The callback does nothing; the subscription is what makes the provider build now and
        // rebuild after an invalidation. Without it, waiting for fetches to reach 1 or 2 would
        // depend on somebody reading the provider.
        watching = f.container->listen(activeAlertsProvider, [](const auto &) {});
    }
    // Fetches still unanswered end now: their waits hold the source that holds them.
    ~ProviderRig()
    {
        // Done in the destructor's body, while the source, the fixture and its container still
        // exist, so whatever the ended waits resume finds them alive when the events are drained.
        source->pending.clear();
        test::drainEvents();
    }
    reactive::AsyncValue<std::vector<Alert>> value() { return f.container->read(activeAlertsProvider); }
    // Uses at(), so answering a fetch that has not started throws out_of_range instead of touching
    // memory outside the vector. A test therefore waits for the fetch count first.
    void answer(size_t i, std::vector<Alert> alerts) { source->pending.at(i).complete(std::move(alerts)); }
};

// Covers two states that both come without a fetch but must not look alike: sites not known yet
// means loading, while sites known to be none means a settled, empty list.
TEST(ActiveAlertsProvider, StaysLoadingWhileTheSitesLoadAndIsEmptyWithoutASite)
{
    auto source = std::make_shared<FakeSource>();
    test::SiteFixture f({}, true, false, {alertSourceProvider.overrideWithValue(std::shared_ptr<AlertSource>(source))});
    f.server.routeDeferred("GET", "/clients", [](const sim::Call &, sim::Deferred) {}); // never answers
    auto sub = f.container->listen(activeAlertsProvider, [](const auto &) {});
    test::drainEvents();
    EXPECT_TRUE(f.container->read(activeAlertsProvider).isLoading());

    test::SiteFixture empty({}, true, false, {alertSourceProvider.overrideWithValue(std::shared_ptr<AlertSource>(source))});
    empty.serveClients(R"({"clients":[]})");
    empty.settledSites();
    auto sub2 = empty.container->listen(activeAlertsProvider, [](const auto &) {});
    ASSERT_TRUE(processUntil([&] { return empty.container->read(activeAlertsProvider).hasValue(); }));
    EXPECT_TRUE(empty.container->read(activeAlertsProvider).value().empty());
    // Both fixtures share this source, so the zero covers both halves: neither unknown sites nor
    // an empty site list may reach the backend.
    EXPECT_EQ(source->fetches, 0);
}

// Acknowledgement outranks severity in the order. The acknowledged critical alert arrives first
// and ends up last, behind even the info one; among the unacknowledged, critical comes before
// info.
TEST(ActiveAlertsProvider, SortsTheSourcesAlerts)
{
    ProviderRig rig;
    ASSERT_TRUE(processUntil([&] { return rig.source->fetches == 1; }));
    rig.answer(0, {alertOf("acked", AlertSeverity::critical, true), alertOf("info", AlertSeverity::info),
                   alertOf("crit", AlertSeverity::critical)});
    ASSERT_TRUE(processUntil([&] { return rig.value().hasValue(); }));
    QStringList order;
    // rig.value() returns a temporary, so it is kept in a local. Looping straight over its list
    // could leave the loop reading from an object that has already been destroyed.
    const auto value = rig.value();
    for (const auto &a : value.value())
        order << a.fingerprint;
    EXPECT_EQ(order, (QStringList{"crit", "info", "acked"}));
}

TEST(ActiveAlertsProvider, ARebuildJoinsTheFetchButARefreshStartsANewOne)
{
    ProviderRig rig;
    ASSERT_TRUE(processUntil([&] { return rig.source->fetches == 1; }));
    // A plain rebuild during the fetch shares it.
    rig.f.container->invalidate(activeAlertsProvider);
    test::drainEvents();
    // The events are drained before counting, so a second fetch that was merely queued by the
    // rebuild would already have shown up here.
    EXPECT_EQ(rig.source->fetches, 1);
    // A refresh (a write or a live event) must see what happened after the first fetch began.
    refreshAlertLists(*rig.f.container);
    ASSERT_TRUE(processUntil([&] { return rig.source->fetches == 2; }));
    // The superseded fetch is answered first and the newer one right after, so showing "old" at
    // the end would mean that the refresh had joined the first fetch or let it win.
    rig.answer(0, {alertOf("old", AlertSeverity::info)});
    rig.answer(1, {alertOf("new", AlertSeverity::info)});
    // hasValue() alone is not enough to wait for: a value can be shown while a newer read is still
    // out, so the list counts as settled once loading has ended as well.
    ASSERT_TRUE(processUntil([&] { return rig.value().hasValue() && !rig.value().isLoading(); }));
    ASSERT_EQ(rig.value().value().size(), 1u);
    EXPECT_EQ(rig.value().value()[0].fingerprint, "new");
    // Settled fetches leave the coalescer: the next build fetches again.
    EXPECT_EQ(rig.f.container->read(alertFetchCoalescerProvider)->flight.size(), 0u);
}

// Whether the write's answer came or was lost and the alerts read back said
// it was done, the acknowledgement shows the moment it is known: neither the
// list shown before it nor a read that began before it undoes it, and only a
// read that began after it has the last word.
TEST(AlertWrites, AConfirmedAcknowledgementIsNeverUndoneByAnOlderRead)
{
    Alert tank = alertOf("7", AlertSeverity::critical);
    tank.goAlertId = 7;
    Alert pump = alertOf("8", AlertSeverity::warning);
    pump.goAlertId = 8;
    Alert tankAcked = tank;
    tankAcked.acknowledged = true;
    Alert tankAttributed = tankAcked;
    tankAttributed.ackBy = QStringLiteral("dana@north.example");
    // Renders a list as fingerprints with a "+" for acknowledged, so one comparison checks order
    // and state together. With 7 critical and 8 warning, {"7", "8"} is the firing order, and {"8",
    // "7+"} is the order once 7 is acknowledged and sinks below the warning.
    const auto order = [](const std::vector<Alert> &list) {
        QStringList out;
        for (const Alert &a : list)
            out << a.fingerprint + (a.acknowledged ? QStringLiteral("+") : QString());
        return out;
    };

    for (const bool answerLost : {false, true}) {
        SCOPED_TRACE(answerLost ? "the answer lost, read back" : "answered");
        ProviderRig rig;
        ASSERT_TRUE(processUntil([&] { return rig.source->fetches == 1; }));
        rig.answer(0, {tank, pump});
        ASSERT_TRUE(processUntil([&] { return rig.value().hasValue() && !rig.value().isLoading(); }));
        // A refresh that began before the write (a live event, the header's reload).
        refreshAlertLists(*rig.f.container);
        ASSERT_TRUE(processUntil([&] { return rig.source->fetches == 2; }));
        // Index of the refresh that was started before the write and is deliberately left
        // unanswered until after it; index 0 was the first load.
        const size_t older = 1;

        if (answerLost)
            rig.source->ackFailure =
                std::make_exception_ptr(NetworkException(QStringLiteral("Connection closed")));
        // Started rather than run to its end, because with a lost answer the acknowledgement waits
        // for a read back that this test has to answer itself a few lines below.
        auto acking = test::startTask(rig.f.container->notifier(alertAckProvider).acknowledge(tank));
        if (answerLost) {
            ASSERT_TRUE(processUntil([&] { return rig.source->fetches == 3; }));
            rig.answer(2, {tankAcked, pump}); // the read back
        }
        ASSERT_TRUE(processUntil([&] { return acking->done; }));
        ASSERT_FALSE(acking->error);
        test::drainEvents();
        // Computed rather than fixed, because the two passes differ: with a lost answer index 2
        // has already been used by the read back, so the read that follows the write has a later
        // index than in the answered pass.
        const size_t newer = rig.source->pending.size() - 1;
        ASSERT_GT(newer, older) << "the write reads the list again";

        // Shown at once, while the reads are still out, and sorted as acknowledged.
        EXPECT_FALSE(rig.value().isLoading());
        ASSERT_TRUE(rig.value().hasValue());
        EXPECT_EQ(order(rig.value().value()), (QStringList{"8", "7+"}));

        // The read that began before the write comes last and still says firing.
        rig.answer(older, {tank, pump});
        // Draining is needed here, since the expected list is already on screen and a wait for it
        // would succeed before the stale answer had been handled at all.
        test::drainEvents();
        EXPECT_EQ(order(rig.value().value()), (QStringList{"8", "7+"}));

        // The read that began after it: its word, with who acknowledged.
        rig.answer(newer, {tankAttributed, pump});
        // Waits for ackBy because the order string is "8", "7+" both before and after this answer.
        // The name is present in the newer read alone, so it proves that the backend's list has
        // replaced the locally marked one.
        ASSERT_TRUE(
            processUntil([&] { return !rig.value().isLoading() && rig.value().value().back().ackBy; }));
        EXPECT_EQ(order(rig.value().value()), (QStringList{"8", "7+"}));

        // From then on the backend's word stands, even one that takes it back.
        refreshAlertLists(*rig.f.container);
        // The list held newer + 1 entries before this refresh, so newer + 2 means exactly one more
        // fetch has started, and its index is newer + 1.
        ASSERT_TRUE(processUntil([&] { return rig.source->pending.size() == newer + 2; }));
        rig.answer(newer + 1, {tank, pump});
        ASSERT_TRUE(processUntil([&] { return !rig.value().isLoading(); }));
        // Back to the firing order: the local mark has been dropped once a later read answered. If
        // it were kept, an alert that fires again would go on looking acknowledged.
        EXPECT_EQ(order(rig.value().value()), (QStringList{"7", "8"}));
    }
}

// A read that fails while the acknowledgement is shown keeps it shown under the error.
TEST(AlertWrites, AFailedReadAfterAnAcknowledgementKeepsItShown)
{
    ProviderRig rig;
    Alert tank = alertOf("7", AlertSeverity::critical);
    tank.goAlertId = 7;
    ASSERT_TRUE(processUntil([&] { return rig.source->fetches == 1; }));
    rig.answer(0, {tank});
    ASSERT_TRUE(processUntil([&] { return rig.value().hasValue() && !rig.value().isLoading(); }));
    // This returns although the read that follows the write has not been answered, so the
    // acknowledgement does not wait for the list to reload. The failure is then injected into that
    // read, at index 1.
    runTask(rig.f.container->notifier(alertAckProvider).acknowledge(tank));
    ASSERT_TRUE(processUntil([&] { return rig.source->fetches == 2; }));
    rig.source->pending.at(1).fail(std::make_exception_ptr(NetworkException(QStringLiteral("No network"))));
    ASSERT_TRUE(processUntil([&] { return rig.value().hasError(); }));
    // Error and value are expected together: the failed reload is reported, but the list with the
    // acknowledged alert stays readable beneath it.
    ASSERT_TRUE(rig.value().hasValue());
    EXPECT_TRUE(rig.value().value().at(0).acknowledged);
}

// Runs an allowed write first and then blocked ones on the same rig, so the unchanged counters at
// the end show the gate at work and not a rig in which writes never reach the source.
TEST(AlertWrites, AcknowledgeRefreshesAndTheGateStopsEverythingFirst)
{
    ProviderRig rig;
    ASSERT_TRUE(processUntil([&] { return rig.source->fetches == 1; }));
    rig.answer(0, {});
    // The history has to be listened to as well, so that refreshing it leads to a read that can be
    // counted. The first read is awaited to make the later count of 2 attributable to the write.
    auto historySub = rig.f.container->listen(alertHistoryProvider(QStringLiteral("24h")), [](const auto &) {});
    ASSERT_TRUE(processUntil([&] { return rig.history->reads == 1; }));

    runTask(rig.f.container->notifier(alertAckProvider).acknowledge(alertOf("7", AlertSeverity::critical)));
    EXPECT_EQ(rig.source->acks, 1);
    ASSERT_TRUE(processUntil([&] { return rig.source->fetches == 2 && rig.history->reads == 2; }));

    ActingAs acting;
    acting.username = QStringLiteral("jo");
    acting.allowActions = false;
    rig.f.container->notifier(actingAsProvider).adopt(acting);
    test::drainEvents();
    // Taken after the switch has been adopted and drained, because acting as somebody else may
    // itself reload the list. The final comparison then covers the two blocked writes and nothing
    // else.
    const int fetches = rig.source->fetches;
    EXPECT_THROW(runTask(rig.f.container->notifier(alertAckProvider).acknowledge(alertOf("7", AlertSeverity::critical))),
                 ActingReadOnlyException);
    EXPECT_THROW(runTask(rig.f.container->notifier(alertSilenceProvider).unshelve(alertOf("7", AlertSeverity::info))),
                 ActingReadOnlyException);
    // Without this drain a refresh queued by a blocked write would run after the checks and go
    // unnoticed.
    test::drainEvents();
    EXPECT_EQ(rig.source->acks, 1);
    EXPECT_EQ(rig.source->unsilences, 0);
    EXPECT_EQ(rig.source->fetches, fetches);
}

// The caller gets the source's exception, and the list is nevertheless fetched a second time,
// because after a failure the shown state may no longer match the backend.
TEST(AlertWrites, AFailedUnshelveStillRefreshes)
{
    ProviderRig rig;
    ASSERT_TRUE(processUntil([&] { return rig.source->fetches == 1; }));
    rig.answer(0, {});
    rig.source->unsilenceFails = true;
    EXPECT_THROW(runTask(rig.f.container->notifier(alertSilenceProvider).unshelve(alertOf("7", AlertSeverity::info))),
                 ApiException);
    EXPECT_TRUE(processUntil([&] { return rig.source->fetches == 2; }));
}

// A source whose writes fail as told and whose alerts read back are given.
class ReadBackSource final : public AlertSource {
public:
    // Null lets the writes succeed. When set, the same exception object is thrown by each write,
    // which lets the test recognise it again by identity.
    std::exception_ptr failure;
    std::optional<std::vector<Alert>> readBack; // none: the read fails
    int writes = 0;
    int reads = 0;

    QCoro::Task<std::vector<Alert>> activeAlerts() override
    {
        ++reads;
        if (!readBack)
            throw NetworkException(QStringLiteral("No network connection"));
        co_return *readBack;
    }
    QCoro::Task<> acknowledge(const Alert &) override { co_await write(); }
    QCoro::Task<> silence(const Alert &, std::optional<QString>, QDateTime) override { co_await write(); }
    QCoro::Task<> unsilence(const Alert &) override { co_await write(); }

private:
    // Shared by the three kinds of write, so they count and fail alike and a case differs just in
    // which notifier method it goes through. The count is raised before throwing, so a failed
    // attempt counts as sent.
    QCoro::Task<> write()
    {
        ++writes;
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
};

// A write whose failure leaves its outcome open (no answer, a gateway's 502
// or 504) is judged from the alerts read back; any other failure, a 503
// included, is a refusal and is not.
TEST(AlertWrites, AnOpenOutcomeIsJudgedFromTheAlertsReadBack)
{
    // Op picks the notifier call and Told what the caller learns: done completes with an outcome,
    // notDone and mayHave throw AlertWriteUnsettled with mayHaveLanded false or true, and rethrown
    // passes on the source's own exception.
    enum class Op { acknowledge, shelve, unshelve };
    enum class Told { done, notDone, mayHave, rethrown };
    const auto lost = std::make_exception_ptr(NetworkException(QStringLiteral("Connection timed out")));
    const auto gateway = std::make_exception_ptr(ApiException(QStringLiteral("API error: 504"), {}, 504));
    const auto refused = std::make_exception_ptr(ApiException(QStringLiteral("API error: 500"), {}, 500));
    const auto unavailable = std::make_exception_ptr(ApiException(QStringLiteral("API error: 503"), {}, 503));

    Alert firing = alertOf("7", AlertSeverity::critical);
    firing.labels = {{"alertname", "Tank 2 level high"}};
    firing.goAlertId = 7;
    Alert acked = firing;
    acked.acknowledged = true;
    // The shelve cases start from an alert that already has silence s-1, so being silenced in the
    // read back proves nothing; it takes a silence that was not there before, here s-2.
    Alert shelved = firing;
    shelved.silencedBy = {QStringLiteral("s-1")};
    Alert shelvedMore = shelved;
    shelvedMore.silencedBy << QStringLiteral("s-2");
    // The same alert under its Grafana fingerprint, as while GoAlert cannot be read.
    Alert grafanaOnly = shelvedMore;
    grafanaOnly.fingerprint = QStringLiteral("a1b2");
    grafanaOnly.goAlertId.reset();

    struct Case {
        const char *what;
        Op op;
        Alert target;
        std::exception_ptr failure;
        std::optional<std::vector<Alert>> readBack;
        Told told;
        // True for the cases where a gateway answered with 502 or 504, false where no answer came.
        // It selects between the two "done despite" outcomes and is checked on the exception too;
        // rethrown cases do not look at it.
        bool serverError = false;
    };
    // Unshelving is done once no silence is left: going from s-1 and s-2 to s-1 alone is still
    // notDone. For an acknowledgement, an alert missing from the read back is mayHave, since its
    // absence shows neither success nor failure. The refused cases carry a read back that would
    // look like success, so judging them from it by mistake would be caught.
    const std::vector<Case> cases{
        {"ack lost, acknowledged", Op::acknowledge, firing, lost, std::vector<Alert>{acked}, Told::done},
        {"ack 504, acknowledged", Op::acknowledge, firing, gateway, std::vector<Alert>{acked}, Told::done, true},
        {"ack lost, still firing", Op::acknowledge, firing, lost, std::vector<Alert>{firing}, Told::notDone},
        {"ack lost, the alert gone", Op::acknowledge, firing, lost, std::vector<Alert>{}, Told::mayHave},
        {"ack lost, unreadable", Op::acknowledge, firing, lost, std::nullopt, Told::mayHave},
        {"ack refused by the server", Op::acknowledge, firing, refused, std::vector<Alert>{acked}, Told::rethrown},
        {"ack answered 503", Op::acknowledge, firing, unavailable, std::vector<Alert>{acked}, Told::rethrown},
        {"shelve answered 503", Op::shelve, shelved, unavailable, std::vector<Alert>{shelvedMore}, Told::rethrown},
        {"shelve lost, a new silence", Op::shelve, shelved, lost, std::vector<Alert>{shelvedMore}, Told::done},
        {"shelve lost, found by its labels", Op::shelve, shelved, lost, std::vector<Alert>{grafanaOnly},
         Told::done},
        {"shelve lost, no new silence", Op::shelve, shelved, lost, std::vector<Alert>{shelved}, Told::notDone},
        {"unshelve 502, still shelved", Op::unshelve, shelvedMore,
         std::make_exception_ptr(ApiException(QStringLiteral("API error: 502"), {}, 502)),
         std::vector<Alert>{shelved}, Told::notDone, true},
        {"unshelve lost, no silence left", Op::unshelve, shelvedMore, lost, std::vector<Alert>{firing},
         Told::done},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_shared<ReadBackSource>();
        source->failure = c.failure;
        source->readBack = c.readBack;
        test::SiteFixture f{QJsonObject{{"north", "manager"}}, true, false,
                            {alertSourceProvider.overrideWithValue(std::shared_ptr<AlertSource>(source))}};
        f.serveClients(R"({"clients":[{"slug":"north","name":"North"}]})");
        f.settledSites();
        // A plain function that passes on the notifier's task, not a coroutine itself. It must be
        // called inside the try below, so that a failure is caught whether it comes from the call
        // or from running the task.
        auto write = [&]() -> QCoro::Task<AlertWriteOutcome> {
            switch (c.op) {
            case Op::acknowledge: return f.container->notifier(alertAckProvider).acknowledge(c.target);
            case Op::shelve:
                return f.container->notifier(alertSilenceProvider).shelve(c.target, QDateTime::currentDateTimeUtc());
            case Op::unshelve: return f.container->notifier(alertSilenceProvider).unshelve(c.target);
            }
            // Each enumerator returns above, so this is reached for no case in the table; it gives
            // the lambda a return value on the path after the switch.
            return f.container->notifier(alertAckProvider).acknowledge(c.target);
        };
        std::optional<AlertWriteOutcome> outcome;
        std::exception_ptr thrown;
        try {
            outcome = runTask(write());
        } catch (...) {
            thrown = std::current_exception();
        }
        EXPECT_EQ(source->writes, 1) << "sent once";
        // Nothing listens to activeAlertsProvider in this fixture, unlike in ProviderRig, so the
        // one read expected is the read back that judges the write. Refusals must not cause even
        // that.
        EXPECT_EQ(source->reads, c.told == Told::rethrown ? 0 : 1);
        switch (c.told) {
        case Told::done:
            ASSERT_TRUE(outcome);
            EXPECT_EQ(*outcome, c.serverError ? AlertWriteOutcome::doneDespiteServerError
                                              : AlertWriteOutcome::doneDespiteLostAnswer);
            break;
        case Told::notDone:
        case Told::mayHave:
            // A write that completed leaves thrown empty and is reported by FAIL. An exception of
            // another type is not caught here and leaves the test body, which also fails the test.
            try {
                if (thrown)
                    std::rethrow_exception(thrown);
                FAIL() << "completed";
            } catch (const AlertWriteUnsettled &e) {
                EXPECT_EQ(e.mayHaveLanded, c.told == Told::mayHave);
                EXPECT_EQ(e.serverError, c.serverError);
            }
            break;
        case Told::rethrown:
            // Comparing exception_ptr values asks for the same exception object, not just the same
            // type, so wrapping or rebuilding the refusal would fail here.
            EXPECT_EQ(thrown, c.failure);
            break;
        }
    }
}

// A bare container without overrides makes the read itself throw, and the message has to name the
// provider, so that a missing override can be found from the error alone.
TEST(AlertSources, ReadWithoutAnOverrideNamesTheProvider)
{
    reactive::Container c;
    try {
        c.read(alertMuteSourceProvider);
        FAIL() << "read without override";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "alertMuteSourceProvider must be overridden (Orbend /me/alert-mutes / fake)");
    }
}

} // namespace
} // namespace vo::alerts

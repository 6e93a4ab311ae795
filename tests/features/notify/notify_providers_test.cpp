// The routing state of one site against the stand-in: the read-only gate
// before anything is sent, the read again after every write (unknown when it
// fails after a change went through; the document kept when the write failed
// too), a change that landed although its answer was lost, reloads that never
// pass through loading, and the newest read winning.

#include "app/core/session/acting_as_providers.h"
#include "app/features/notify/notify_providers.h"
#include "tests/features/notify/notify_rig.h"
#include "tests/support/run_task.h"
#include "tests/support/task_outcome.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace notify_providers {

using Value = reactive::AsyncValue<NotifySelf>;

// Members are destroyed in reverse order, so watch goes first, while kinds, which its callback
// writes to, and the container inside rig still exist. Keep watch declared last.
struct RoutingState : ::testing::Test {
    NotifyRig rig;
    std::vector<Value::Kind> kinds; // every state the routing passed through
    reactive::Subscription watch;

    // Waits until the first read has ended either way, with a document or an error, so a test that
    // makes that read fail can start here too. The states of that read are then dropped from
    // kinds. A failed ASSERT leaves only this function, not the calling test.
    void start(const char *email = kManager)
    {
        rig.start(email, {kNorthWorks, kRiverPlant}, kNorthWorks);
        watch = rig.container->listen(selfNotifyProvider(kNorthWorks.slug),
                                      [this](const Value &v) { kinds.push_back(v.kind()); });
        ASSERT_TRUE(rig.runUntil([&] { return state().hasValue() || state().hasError(); }));
        kinds.clear();
    }
    const Value &state() { return rig.container->read(selfNotifyProvider(kNorthWorks.slug)); }
    SelfNotify &notifier() { return rig.container->notifier(selfNotifyProvider(kNorthWorks.slug)); }
    // Finds a method by its present label. Null when there is no document or no such label, as
    // with the old label after a rename. The pointer leads into the document now held, so copy the
    // id before a write replaces that document.
    const NotifyMethod *method(const char *label)
    {
        const NotifySelf *doc = state().valueOrNull();
        if (doc)
            for (const NotifyMethod &m : doc->methods)
                if (m.label == QLatin1String(label))
                    return &m;
        return nullptr;
    }
    // Drives the rig until the task has ended. ASSERT cannot be used in a function that returns a
    // value, so a task that does not end in time is handed back with done still false.
    template <typename T> std::shared_ptr<TaskOutcome<T>> settled(QCoro::Task<T> task)
    {
        auto outcome = startTask(std::move(task));
        EXPECT_TRUE(rig.runUntil([&] { return outcome->done; }));
        return outcome;
    }
    std::shared_ptr<TaskOutcome<bool>> settledVoid(QCoro::Task<void> task)
    {
        // The task is a parameter so that it lives in the coroutine's own frame; a capture would
        // belong to the temporary lambda object, which ends with this statement even if the
        // coroutine has not. The true at the end is reached only when nothing was thrown.
        return settled([](QCoro::Task<void> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(std::move(task)));
    }
};

TEST_F(RoutingState, WhileViewingReadOnlyEveryWriteIsRefusedBeforeAnythingIsSent)
{
    start();
    const QString cell = method("Cell")->id;
    ActingAs acting;
    acting.username = QStringLiteral("operator");
    acting.email = QStringLiteral("operator@demo.vorantis.test");
    acting.allowActions = false;
    rig.container->notifier(actingAsProvider).adopt(acting);
    rig.requests.clear();
    std::vector<std::shared_ptr<TaskOutcome<bool>>> outcomes{
        settledVoid(notifier().setPush(false)),
        settledVoid(notifier().rename(cell, QStringLiteral("Mobile"))),
        settledVoid(notifier().setStatusUpdates(cell, false)),
    };
    auto rules = settled(notifier().setRules(cell, {}, true));
    auto add = settled(notifier().addMethod(QStringLiteral("email"), QStringLiteral("Mail"),
                                            QStringLiteral("max@example.com")));
    for (const auto &o : outcomes)
        EXPECT_TRUE(o->failedWith<ActingReadOnlyException>([](const auto &) {}));
    EXPECT_TRUE(rules->failedWith<ActingReadOnlyException>(
        [](const auto &e) { EXPECT_TRUE(e.message().startsWith(QStringLiteral("You're viewing as "))); }));
    EXPECT_TRUE(add->failedWith<ActingReadOnlyException>([](const auto &) {}));
    EXPECT_TRUE(rig.requests.isEmpty()) << rig.requests.join(", ").toStdString();
}

TEST_F(RoutingState, AChangeIsReadBackAndAFailedReadAfterItShowsTheUnknownDocument)
{
    start();
    const QString cell = method("Cell")->id;
    rig.requests.clear();
    auto done = settled(notifier().setRules(cell, {0, 5, 15}, false));
    ASSERT_TRUE(done->value);
    EXPECT_EQ(done->value->firesAfterMinutes, (std::vector<qint64>{0, 5, 15}));
    EXPECT_EQ(method("Cell")->firesAfterMinutes, (std::vector<qint64>{0, 5, 15}));
    EXPECT_EQ(rig.requests.size(), 2) << "the write, then the read";

    rig.fault("GET /me/notify/* status=503 count=1");
    settledVoid(notifier().rename(cell, QStringLiteral("Mobile")));
    EXPECT_FALSE(state().hasError()) << "a write never leaves an error";
    EXPECT_EQ(*state().valueOrNull(), NotifySelf::unknownDocument());
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Value::Kind::Loading), 0);
}

TEST_F(RoutingState, AFailedWriteIsReadBackTooSoAChangeThatLandedShowsOnce)
{
    start();
    rig.fault("POST /me/notify/*/methods commit_then_drop count=1");
    auto add = settled(notifier().addMethod(QStringLiteral("email"), QStringLiteral("Personal"),
                                            QStringLiteral("max@example.com")));
    ASSERT_TRUE(add->value) << "the answer was lost, and the document read again shows the method made";
    // Counted by hand, since method() stops at the first match and would hide a duplicate.
    int personal = 0;
    for (const NotifyMethod &m : state().valueOrNull()->methods)
        if (m.label == QLatin1String("Personal")) {
            ++personal;
            EXPECT_EQ(add->value->id, m.id);
            EXPECT_EQ(add->value->cooldownEndsAt, m.cooldownEndsAt);
        }
    EXPECT_EQ(personal, 1) << "the method the backend made is shown, once";
    EXPECT_TRUE(add->value->verificationSent) << "its code went out with it";
    // A single POST shows that the lost answer did not lead to a second try, which could have made
    // a second method.
    EXPECT_EQ(rig.sent(QStringLiteral("POST /me/notify/north-works/methods")), 1);

    // A gateway's error in place of the answer, with the read after it
    // failing as well, leaves the document as it was and says the change may
    // have been saved.
    const NotifySelf before = *state().valueOrNull();
    // Each rule applies once and to its own verb: the PUT takes the 502, the read that follows
    // takes the 503. The exception carries the status of the write, not of the read.
    rig.fault("PUT /me/notify/*/methods/*/rules status=502 count=1");
    rig.fault("GET /me/notify/* status=503 count=1");
    auto put = settled(notifier().setRules(method("Cell")->id, {5}, false));
    EXPECT_TRUE(put->failedWith<NotifyException>([](const NotifyException &e) {
        EXPECT_EQ(e.status, 502);
        EXPECT_EQ(e.text(),
                  QStringLiteral("Your change to Cell may have been saved, but no answer came back and "
                                 "the list could not be read again. Reload this screen before trying "
                                 "again."));
    }));
    EXPECT_EQ(*state().valueOrNull(), before);
}

// The cases run in order on one rig and build on each other: the name case turns Cell into Mobile,
// and the status updates case then looks for Mobile. The ids are taken beforehand and still work
// after the rename.
TEST_F(RoutingState, EveryWriteWhoseAnswerWasLostEndsAsTheDocumentReadAgainShowsIt)
{
    start();
    const QString cell = method("Cell")->id;
    const QString work = method("Work email")->id;
    const QString code = rig.mailedCode(QStringLiteral("max.manager@northworks.example"));
    ASSERT_FALSE(code.isEmpty());
    struct Case {
        const char *name;
        const char *fault;
        QString request; // sent once
        std::function<std::shared_ptr<TaskOutcome<bool>>()> write;
        std::function<bool()> shown; // what the document shows after it
    };
    // Takes a task of any result type, drops the result and gives true for having ended without
    // throwing. setRules yields a method and rename nothing, yet both must fit the one return type
    // of write.
    const auto ok = [this](auto task) {
        return settled([](auto t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(std::move(task)));
    };
    const QString methodPath = QStringLiteral("/me/notify/north-works/methods/");
    const std::vector<Case> cases{
        {"timing", "PUT /me/notify/*/methods/*/rules commit_then_drop count=1",
         QStringLiteral("PUT ") + methodPath + cell + QStringLiteral("/rules"),
         [&] {
             return ok(notifier().setRules(cell, {0, 10}, false));
         },
         [&] {
             return method("Cell")->firesAfterMinutes == std::vector<qint64>{0, 10};
         }},
        {"name", "PATCH /me/notify/*/methods/* commit_then_drop count=1",
         QStringLiteral("PATCH ") + methodPath + cell,
         [&] { return ok(notifier().rename(cell, QStringLiteral("Mobile"))); },
         [&] { return method("Mobile") != nullptr; }},
        {"status updates", "PATCH /me/notify/*/methods/* commit_then_drop count=1",
         QStringLiteral("PATCH ") + methodPath + cell,
         [&] { return ok(notifier().setStatusUpdates(cell, false)); },
         [&] { return !method("Mobile")->statusUpdates; }},
        {"push", "DELETE /me/notify/*/push commit_then_drop count=1",
         QStringLiteral("DELETE /me/notify/north-works/push"), [&] { return ok(notifier().setPush(false)); },
         [&] { return state().valueOrNull()->pushEnabled == false; }},
        {"a code", "POST /me/notify/*/methods/*/verify commit_then_drop count=1",
         QStringLiteral("POST ") + methodPath + work + QStringLiteral("/verify"),
         [&] { return ok(notifier().verify(work, code.toLongLong())); },
         [&] { return method("Work email")->state != NotifyMethodState::unverified; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rig.sim.server().faults().clear();
        rig.fault(c.fault);
        rig.requests.clear();
        auto out = c.write();
        EXPECT_TRUE(out->value) << "ends as if answered";
        // Entries read method, path, status, so the added space marks the end of the path. Without
        // it the PATCH prefix would also match a longer path below the same method id.
        EXPECT_EQ(rig.sent(c.request + u' '), 1) << rig.requests.join(", ").toStdString();
        EXPECT_TRUE(c.shown());
    }
}

TEST_F(RoutingState, AReloadReplacesAFailedFirstReadWithoutLoadingAndTheNewestReadWins)
{
    rig.fault("GET /me/notify/* status=503 count=1");
    start();
    ASSERT_TRUE(state().hasError());
    settledVoid(notifier().reload());
    EXPECT_FALSE(state().hasError());
    EXPECT_TRUE(state().hasValue());
    EXPECT_EQ(kinds, std::vector<Value::Kind>{Value::Kind::Data});

    // A slow read started first, then a change made elsewhere and a quick read.
    rig.fault("GET /me/notify/* delay_ms=3000 count=1");
    // The count of 1 gives the delay to this read alone, not to the quick one later. The wait
    // below uses processUntil because runUntil moves the fake clock on while its condition does
    // not hold, which would use up part of the 3000 ms.
    auto slow = startTask([](SelfNotify &n) -> QCoro::Task<bool> {
        co_await n.reload();
        co_return true;
    }(notifier()));
    // The stand-in holds its answer on the fake clock.
    ASSERT_TRUE(processUntil([&] { return rig.clock.pendingTimers() > 0; }));
    const QString cell = method("Cell")->id;
    const SimResponse renamed =
        rig.sim.send("PATCH", QStringLiteral("/me/notify/north-works/methods/") + cell,
                     R"({"label":"Renamed"})", {{"Authorization", "Bearer " + rig.idToken}});
    ASSERT_EQ(renamed.status, 200);
    settledVoid(notifier().reload());
    ASSERT_TRUE(method("Renamed"));
    // Confirms the order the test rests on. Waiting for the quick read may itself advance the
    // clock by 250 ms a step, and 12 such steps would release the slow answer as well. The
    // runUntil after this covers what is left of the 3000 ms.
    ASSERT_FALSE(slow->done);
    ASSERT_TRUE(rig.runUntil([&] { return slow->done; }));
    EXPECT_TRUE(method("Renamed")) << "the older read's answer came last and was dropped";
}

} // namespace notify_providers
} // namespace vo::test

// The test push row's phases on the fake timers: sending, waiting for the
// receipt, asking, and the ways back to idle.

#include "app/core/device/device_providers.h"
#include "app/core/push/push_state.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/settings/sections/test_push_row.h"
#include "tests/features/settings/notify_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"

#include <QLabel>

#include <stdexcept>

namespace vo::test {
namespace {

class TestPush : public NotifyTest {
protected:
    TestPushRow *row = nullptr;
    QString deviceId;

    TestPush()
    {
        row = new TestPushRow(*container);
        show(row);
        // Read from the same container the row uses, so the receipts sent by the tests can match
        // or miss this device on purpose.
        deviceId = runTask(stableDeviceIdOf(container->read(deviceIdentityProvider)));
    }
    // The tests use the result without checking it, so the key must name a row that is on show in
    // the current phase.
    SolvaneSettingRow *part(const char *key) const
    {
        return findByKey<SolvaneSettingRow>(row, QString::fromLatin1(key));
    }
    QString subtitle() const { return part("test-push-send")->subtitle(); }
    // A label that is not there reads as an empty text, which lets a test check that an error has
    // gone.
    QString errorText() const
    {
        auto *label = findByKey<QLabel>(row, QStringLiteral("test-push-error-text"));
        return label ? label->text() : QString();
    }
    void tapSend()
    {
        part("test-push-send")->activate();
        settle();
    }
    void receipt(const QString &id)
    {
        container->notifier(pushTestReceiptProvider).record(id);
        settle();
    }
    // Moves the fake clock and then settles, so the effects of a timer that fired are in place
    // before the next check.
    void wait(int seconds)
    {
        clock.advance(std::chrono::seconds(seconds));
        settle();
    }
};

TEST_F(TestPush, AReceiptForThisDeviceLeadsToTheQuestionAndAYesIsRemembered)
{
    EXPECT_EQ(subtitle(), QStringLiteral("Proves a push reaches and shows on this device"));
    receipt(deviceId); // an old receipt: before the send
    tapSend();
    ASSERT_EQ(devices->sentTo, QStringList{deviceId});
    EXPECT_EQ(row->phase(), TestPushPhase::waiting);
    EXPECT_EQ(subtitle(), QStringLiteral("Sent — waiting for it to arrive on this device…"));

    // A receipt with another id leaves the row waiting, while the matching one that follows moves
    // it on.
    receipt(QStringLiteral("another-device"));
    EXPECT_EQ(row->phase(), TestPushPhase::waiting) << "another device's receipt never counts";
    receipt(deviceId);
    EXPECT_EQ(row->phase(), TestPushPhase::asking);
    EXPECT_FALSE(part("test-push-send")->isTappable()) << "while asking only the answers act";

    // 25 s is beyond the 20 s limit for a receipt, so a timer still running would have turned the
    // question into notReceived.
    wait(25);
    EXPECT_EQ(row->phase(), TestPushPhase::asking) << "the wait timer was cancelled";
    part("test-push-yes")->activate();
    settle();
    EXPECT_TRUE(container->read(pushConfirmedProvider));
    EXPECT_EQ(subtitle(), QStringLiteral("Confirmed: push shows on this device."));
    // The confirmed phase lasts 30 s, checked on both sides as 29 and then 1 more. The idle text
    // afterwards differs from the first one because the yes is remembered.
    wait(29);
    EXPECT_EQ(row->phase(), TestPushPhase::confirmed);
    wait(1);
    EXPECT_EQ(row->phase(), TestPushPhase::idle);
    EXPECT_EQ(subtitle(), QStringLiteral("Confirmed on this device · send another"));
}

TEST_F(TestPush, NoReceiptWithinTwentySecondsWithdrawsTheConfirmation)
{
    // Confirmed beforehand, so the test can see the missing receipt take the confirmation back.
    container->notifier(pushConfirmedProvider).confirm();
    tapSend();
    tapSend(); // ignored while waiting
    EXPECT_EQ(devices->sentTo.size(), 1);
    wait(19);
    EXPECT_EQ(row->phase(), TestPushPhase::waiting);
    wait(1);
    EXPECT_EQ(row->phase(), TestPushPhase::notReceived);
    EXPECT_FALSE(container->read(pushConfirmedProvider));
    EXPECT_TRUE(errorText().startsWith(QStringLiteral("The push service accepted it, but it never reached")));
    // 60 s is twice the time after which a confirmed or refused row returns to idle, so this phase
    // has no such return.
    wait(60);
    EXPECT_EQ(row->phase(), TestPushPhase::notReceived) << "stays until the next send";
}

TEST_F(TestPush, AReceiptWithoutADeviceIdCountsAndOneBeforeTheWaitSkipsIt)
{
    // The gate holds the backend's answer, which keeps the row in the sending phase long enough to
    // look at it.
    devices->gate.emplace();
    tapSend();
    EXPECT_EQ(row->phase(), TestPushPhase::sending);
    EXPECT_EQ(subtitle(), QStringLiteral("Sending…"));
    receipt(QString()); // arrives between the backend's answer and the wait
    // Lets the send finish. The receipt recorded meanwhile has to count, or the row would sit
    // waiting for one that had already come.
    devices->gate->complete();
    settle();
    EXPECT_EQ(row->phase(), TestPushPhase::asking);

    part("test-push-no")->activate();
    settle();
    EXPECT_EQ(row->phase(), TestPushPhase::notSeen);
    EXPECT_FALSE(container->read(pushConfirmedProvider));
    EXPECT_NE(findByKey(row, QStringLiteral("test-push-guidance")), nullptr);
    auto *title = findByKey<QLabel>(row, QStringLiteral("test-push-guidance-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Your Mac is not showing Vorantis notifications."));
    wait(60);
    EXPECT_EQ(row->phase(), TestPushPhase::notSeen) << "no idle timer after a no";

    // With the gate gone the second send is answered at once, and the row goes on to waiting.
    devices->gate.reset();
    part("test-push-again")->activate();
    settle();
    EXPECT_EQ(row->phase(), TestPushPhase::waiting);
    EXPECT_EQ(devices->sentTo.size(), 2);
}

TEST_F(TestPush, RefusalsSayWhyAndReturnToIdle)
{
    struct Case {
        const char *name;
        std::function<TestPushResult()> answer;
        QString text;
    };
    // A refusal can come as a result with its own message, as an exception with a retry time, or
    // as an unrelated exception. The 12 passed to the exception is the 12 s in the text.
    const std::vector<Case> cases{
        {"another outcome",
         [] {
             return TestPushResult{TestPushOutcome::unregistered,
                                   QStringLiteral("Register this device first.")};
         },
         QStringLiteral("Register this device first.")},
        {"too soon",
         []() -> TestPushResult {
             throw TestPushException(std::make_shared<ApiException>(QStringLiteral("API error: 429")), 429,
                                     QStringLiteral("too_soon"), std::nullopt, 12);
         },
         QStringLiteral("A test was just sent to this device. Try again in 12 s.")},
        {"something else", []() -> TestPushResult { throw std::runtime_error("socket"); },
         QStringLiteral("Couldn't send a test from this device. Try again.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devices->answer = c.answer;
        tapSend();
        EXPECT_EQ(row->phase(), TestPushPhase::refused);
        EXPECT_EQ(errorText(), c.text);
        // The refusal clears itself after 30 s, which also brings the row back to idle for the
        // next case.
        wait(30);
        EXPECT_EQ(row->phase(), TestPushPhase::idle);
        EXPECT_EQ(errorText(), QString());
    }
}

TEST_F(TestPush, AWaitTimerFiringAfterTheUserMovedOnChangesNothing)
{
    tapSend();
    receipt(deviceId);
    ASSERT_EQ(row->phase(), TestPushPhase::asking);
    part("test-push-no")->activate();
    settle();
    // The second send is refused, so it starts no wait of its own and the first send's timer is
    // the one in question.
    devices->answer = [] {
        return TestPushResult{TestPushOutcome::failed, QStringLiteral("Push service down.")};
    };
    part("test-push-again")->activate();
    settle();
    ASSERT_EQ(row->phase(), TestPushPhase::refused);
    // Set after the refusal, so that a leftover timer running its notReceived step would be seen
    // to withdraw it.
    container->notifier(pushConfirmedProvider).confirm();
    // 20 s covers the full wait of the first send but stays short of the 30 s after which a
    // refusal returns to idle.
    wait(20);
    EXPECT_EQ(row->phase(), TestPushPhase::refused);
    EXPECT_TRUE(container->read(pushConfirmedProvider));
}

} // namespace
} // namespace vo::test

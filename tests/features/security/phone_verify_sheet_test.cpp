// The mobile-number check against the stand-in: the code texted to the
// number verifies it; a send that fails or that the backend says did not go
// out stays on the sending view with its error and "Send the code again";
// "Not now" leaves the number unverified.

#include "app/core/config/config_providers.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/security/phone_verify_sheet.h"
#include "app/features/security/security_providers.h"
#include "tests/features/security/security_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/snapshot.h"
#include "tests/support/task_probe.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

using namespace std::chrono_literals;

const QString kOperatorNumber = QStringLiteral("+447700900456");
const QString kOperatorMasked = QStringLiteral("+44 •••• ••0456");

// GoogleTest builds a new fixture for each test, so each starts with its own rig. The probe in
// result is done when the sheet closes, with true for a verified number and false for a sheet that
// was left.
struct PhoneSheet : ::testing::Test {
    SecurityRig rig;
    std::shared_ptr<TaskProbe<bool>> result;

    // Shows the sheet and returns once it is on screen, which can be before the send is answered.
    // It returns void because ASSERT_TRUE needs that; a failed assertion leaves open(), not the
    // test that called it.
    void open()
    {
        result = probe(showPhoneVerifySheet(&rig.window, *rig.container, kOperatorMasked));
        ASSERT_TRUE(processUntil([&] { return rig.part(QStringLiteral("phone-verify-sheet")) != nullptr; }));
    }
    bool settled()
    {
        return processUntil([&] { return result->done; });
    }
    void shot(const QString &name)
    {
        drainEvents(); // the dialog follows its content's new height
        snapshot(&rig.window, name);
    }
    // Waits for the code field, which appears only after a send that went out.
    bool showsCodeEntry()
    {
        return processUntil([&] { return rig.part(QStringLiteral("code-entry-field")) != nullptr; });
    }
    // An empty result means that the overview has no phone at all, which is not the same as false,
    // a phone not yet verified. The qualified call goes past any override in the rig's client.
    std::optional<bool> verifiedOnTheStandIn()
    {
        const SecurityOverview overview = runTaskOf(rig.client->OrbendSecurityClient::get());
        return overview.phone ? std::optional(overview.phone->verified) : std::nullopt;
    }
    // Runs a task to its end on the event loop and hands back its value. An error is thrown again
    // here, before the value is dereferenced, so it surfaces in the test as itself.
    template <typename T> T runTaskOf(QCoro::Task<T> task)
    {
        auto p = probe(std::move(task));
        EXPECT_TRUE(processUntil([&] { return p->done; }));
        if (p->error)
            std::rethrow_exception(p->error);
        return *p->value;
    }
};

TEST_F(PhoneSheet, TheTextedCodeVerifiesTheNumber)
{
    rig.start("operator@demo.vorantis.test");
    // The mobile-number card watches the overview while the sheet is open.
    reactive::Subscription card = rig.container->listen(securityOverviewProvider, [](const auto &) {});
    open();
    // At once: the sending view, with nothing to press but a disabled "Not now".
    EXPECT_EQ(rig.text(QStringLiteral("phone-verify-lead")), "Sending a code to " + kOperatorMasked + "…");
    EXPECT_EQ(rig.part(QStringLiteral("phone-verify-resend")), nullptr);
    EXPECT_FALSE(rig.enabled(QStringLiteral("phone-verify-not-now")));
    // Calls snapshot directly, since shot() drains events first and could let the answer in, which
    // would replace this view.
    snapshot(&rig.window, QStringLiteral("phone-verify-sending")); // before the answer arrives

    ASSERT_TRUE(showsCodeEntry());
    // Opening the sheet sends the code by itself; nothing has been tapped yet.
    EXPECT_EQ(rig.client->sends, 1);
    EXPECT_EQ(rig.text(QStringLiteral("code-entry-lead")),
              "Type the 6-digit code we sent to " + kOperatorMasked + ".");
    EXPECT_EQ(rig.text(QStringLiteral("code-entry-cooldown")), "You can send a new code in 30s.");
    const QString code = rig.textedCode(kOperatorNumber);
    ASSERT_EQ(code.size(), 6);
    shot(QStringLiteral("phone-verify-code"));

    // A wrong code is shown by the code entry; the sheet stays.
    const QString wrong =
        code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    rig.typeInto(QStringLiteral("code-entry-field"), wrong);
    rig.tap(QStringLiteral("code-entry-verify"));
    // The check is answered through the event loop, so the test waits for the error text and does
    // not read it right after the tap.
    ASSERT_TRUE(processUntil([&] { return !rig.text(QStringLiteral("code-entry-error")).isEmpty(); }));
    EXPECT_EQ(rig.text(QStringLiteral("code-entry-error")), "That code isn't right. 4 tries left.");
    // The sheet's task must still be open, or the right code typed next would have nowhere to go.
    EXPECT_FALSE(result->done);
    shot(QStringLiteral("phone-verify-wrong-code"));

    rig.typeInto(QStringLiteral("code-entry-field"), code);
    rig.tap(QStringLiteral("code-entry-verify"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(result->value, std::optional(true));
    EXPECT_EQ(verifiedOnTheStandIn(), std::optional(true));
    // The overview the screens show was reloaded with it.
    const SecurityOverview *shown = rig.container->read(securityOverviewProvider).valueOrNull();
    // This value comes from the container and not from a new read like the one above, so it shows
    // that the sheet refreshed what the screens use. The pointer is null while the provider has no
    // value.
    ASSERT_TRUE(shown && shown->phone);
    EXPECT_TRUE(shown->phone->verified);
}

TEST_F(PhoneSheet, AFailedSendStaysOnTheSendingViewAndSendsAgain)
{
    struct Case {
        const char *name;
        // Runs after the rig has started and before the sheet opens. It is handed the fixture
        // because the lambdas in the table capture nothing.
        std::function<void(PhoneSheet &)> arrange;
        QString error;
    };
    const std::vector<Case> cases = {
        {"the backend refuses: a code went out a moment ago",
         [](PhoneSheet &t) {
             const sim::User *op =
                 t.rig.sim.backend().accounts().findByEmail(QStringLiteral("operator@demo.vorantis.test"));
             const QByteArray token = t.rig.sim.backend().accounts().issueTokens(*op).idToken;
             // Sends a code past the sheet, with a token issued for the same user, so that the
             // sheet's own send falls into the cool-down. The status must be 200: without a first
             // code there would be nothing to refuse.
             ASSERT_EQ(
                 t.rig.sim
                     .postJson(QStringLiteral("/me/security/phone/verify/send"), boost::json::object{}, token)
                     .status,
                 200);
         },
         QStringLiteral("You can send a new code in 30s.")},
        {"the backend says no code went out",
         [](PhoneSheet &t) {
             // Shared, because a std::function may be copied and each copy has to see the same
             // flag.
             auto first = std::make_shared<bool>(true);
             t.rig.client->onSend = [first]() -> std::optional<StepUpCodeSent> {
                 if (!std::exchange(*first, false))
                     return std::nullopt; // the next send is the stand-in's
                 return StepUpCodeSent{false, kOperatorMasked, 30s};
             };
         },
         QStringLiteral("We could not send the code. Try again in a moment.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use one rig and one number. Counting from the start, the first case sends at
        // 60 and again at 90 seconds, and the second begins at 150, well past the 30 second wait.
        rig.sim.now = rig.sim.now.addSecs(60); // no cool-down left from the case before
        rig.start("operator@demo.vorantis.test");
        c.arrange(*this);
        open();
        ASSERT_TRUE(processUntil([&] { return rig.part(QStringLiteral("phone-verify-resend")) != nullptr; }));
        EXPECT_EQ(rig.text(QStringLiteral("phone-verify-lead")), "A code goes to " + kOperatorMasked + ".");
        EXPECT_EQ(rig.text(QStringLiteral("phone-verify-error")), c.error);
        // The phase after a failed send must not offer a field for a code the user never got.
        EXPECT_EQ(rig.part(QStringLiteral("code-entry-field")), nullptr) << "no code entry without a code";
        EXPECT_TRUE(rig.enabled(QStringLiteral("phone-verify-not-now")));
        shot(c.error.startsWith(QStringLiteral("We could")) ? QStringLiteral("phone-verify-not-sent")
                                                            : QStringLiteral("phone-verify-refused"));

        // Exactly the length of the wait: the first case shows that a new send is accepted at 30
        // seconds, not just after them.
        rig.sim.now = rig.sim.now.addSecs(30);
        ASSERT_TRUE(rig.tap(QStringLiteral("phone-verify-resend")));
        ASSERT_TRUE(showsCodeEntry());
        EXPECT_EQ(rig.part(QStringLiteral("phone-verify-error")), nullptr);
        EXPECT_EQ(rig.textedCode(kOperatorNumber).size(), 6);
        // Closes the sheet from outside, with no button pressed. The task must still end, and with
        // false, although a code had gone out.
        closeModal(rig.part(QStringLiteral("phone-verify-sheet")));
        ASSERT_TRUE(settled());
        EXPECT_EQ(result->value, std::optional(false)) << "dismissed";
    }
}

TEST_F(PhoneSheet, NotNowLeavesTheNumberUnverified)
{
    rig.start("operator@demo.vorantis.test");
    open();
    ASSERT_TRUE(showsCodeEntry());
    // At this stage the way out is the code entry's own cancel button, not the one on the sending
    // view.
    ASSERT_TRUE(rig.tap(QStringLiteral("code-entry-cancel")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(result->value, std::optional(false));
    // False and not empty: the number is still on the account, and a texted code alone does not
    // verify it.
    EXPECT_EQ(verifiedOnTheStandIn(), std::optional(false));
}

TEST_F(PhoneSheet, ASendWithoutAWaitStartsTheCodeEntryWithoutOne)
{
    rig.start("operator@demo.vorantis.test");
    rig.client->onSend = []() -> std::optional<StepUpCodeSent> {
        // The send counts as gone out, but with a wait of 0s, so the code entry opens with its
        // resend button ready at once.
        return StepUpCodeSent{true, kOperatorMasked, 0s};
    };
    open();
    ASSERT_TRUE(showsCodeEntry());
    // Here the part stays in place and is hidden, so it is asked for its visibility, where other
    // checks in these tests expect no part at all.
    EXPECT_FALSE(rig.part(QStringLiteral("code-entry-cooldown"))->isVisible());
    EXPECT_TRUE(rig.enabled(QStringLiteral("code-entry-resend")));

    // A resend the backend says did not go out is an error, not "a new code is on its way".
    rig.client->onSend = []() -> std::optional<StepUpCodeSent> {
        // Replaces the answer for the next send only after the sheet is open, so the first code
        // went out and the resend does not.
        return StepUpCodeSent{false, kOperatorMasked, 0s};
    };
    ASSERT_TRUE(rig.tap(QStringLiteral("code-entry-resend")));
    ASSERT_TRUE(processUntil([&] { return !rig.text(QStringLiteral("code-entry-error")).isEmpty(); }));
    EXPECT_EQ(rig.text(QStringLiteral("code-entry-error")),
              "We could not send the code. Try again in a moment.");
    EXPECT_FALSE(rig.part(QStringLiteral("code-entry-notice"))->isVisible());
}

TEST_F(PhoneSheet, ViewingAsSomeoneElseShowsTheGateAndSendsNothing)
{
    rig.start("operator@demo.vorantis.test");
    rig.viewAs(false);
    open();
    ASSERT_TRUE(processUntil([&] { return rig.part(QStringLiteral("phone-verify-resend")) != nullptr; }));
    // Only the beginning is compared, so the rest of the sentence may change; the whole text is
    // printed if the check fails.
    EXPECT_TRUE(rig.text(QStringLiteral("phone-verify-error"))
                    .startsWith(QStringLiteral("You're viewing as Olga Operator")))
        << rig.text(QStringLiteral("phone-verify-error")).toStdString();
    EXPECT_EQ(rig.client->sends, 0);
    EXPECT_TRUE(rig.textedCode(kOperatorNumber).isEmpty());
}

} // namespace
} // namespace vo::test

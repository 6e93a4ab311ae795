// The enrolment flow with a software authenticator behind the passkey
// bridge: the steps and where each action leads, the name seeded from the
// device description, a blank name, a closed passkey prompt, the backup
// step's four states of the number, and what the flow answers.

#include "app/core/device/device_providers.h"
#include "app/core/error/app_exception.h"
#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/security/enrollment_flow.h"
#include "app/features/security/security_providers.h"
#include "app/features/stepup/stepup_challenge.h"
#include "tests/features/security/security_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"
#include "tests/support/task_probe.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

using namespace std::chrono_literals;

// The tests tell the flow's steps apart by these titles, which have to match the dialog word for
// word. A changed title shows up as a step that is never reached.
const QString kWhyTitle = QStringLiteral("Two-step verification");
const QString kPasskeyTitle = QStringLiteral("Create a passkey");
const QString kBackupTitle = QStringLiteral("A backup, in case");
const QString kDoneTitle = QStringLiteral("You're set");

// Opens the flow on the rig's window and keeps its answer in result. The answer stays pending
// while the dialog is open, so a test taps its way through the steps and calls settled() once
// something should have closed the flow.
struct Enrolment : ::testing::Test {
    SecurityRig rig;
    std::shared_ptr<TaskProbe<bool>> result;

    void open(bool startAtPasskey)
    {
        // The probe starts the flow without waiting for its end; waiting here would block, since
        // the answer comes after the taps that follow.
        result = probe(showEnrollmentFlow(&rig.window, *rig.container, startAtPasskey));
        ASSERT_TRUE(processUntil([&] { return rig.part(QStringLiteral("enrollment-flow")) != nullptr; }));
        drainEvents(); // the device description and the authenticator answer
    }
    // Empty while there is no dialog body or title, so reaches() can go on asking while a step is
    // being replaced.
    QString title()
    {
        auto *body = findByKey<SolvaneModalBody>(&rig.window, QStringLiteral("enrollment-body"));
        return body && body->titleLabel() ? body->titleLabel()->text() : QString();
    }
    // Looked up on each call, because the field exists on the passkey step alone. On other steps
    // it is null, and name() turns that into an empty string.
    QLineEdit *nameField()
    {
        return qobject_cast<QLineEdit *>(rig.part(QStringLiteral("enrollment-passkey-name")));
    }
    QString name() { return nameField() ? nameField()->text() : QString(); }
    bool settled()
    {
        return processUntil([&] { return result->done; });
    }
    // Runs the event loop until the step's title appears and returns false if it doesn't, which
    // leaves it to the caller to fail with a message of its own.
    bool reaches(const QString &wanted)
    {
        return processUntil([&] { return title() == wanted; });
    }
    void shot(const char *name)
    {
        auto *flow = rig.part(QStringLiteral("enrollment-flow"));
        ASSERT_TRUE(flow);
        drainEvents(); // the dialog follows its content's new height
        snapshot(&rig.window, QString::fromLatin1(name));
    }
};

TEST(DefaultPasskeyName, TheLabelTrimmedElseANameForThisKindOfClient)
{
    struct Case {
        std::optional<QString> label;
        bool web;
        QString name;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("  Olga's ThinkPad "), false, QStringLiteral("Olga's ThinkPad")},
        {QStringLiteral("Olga's ThinkPad"), true, QStringLiteral("Olga's ThinkPad")},
        {QStringLiteral(" \t "), false, QStringLiteral("Device")},
        {std::nullopt, false, QStringLiteral("Device")},
        {QString(), true, QStringLiteral("This browser")},
        {std::nullopt, true, QStringLiteral("This browser")},
    };
    // A label with something left after trimming wins for both kinds of client. A missing, empty
    // or blank one falls back to "This browser" on the web and "Device" elsewhere.
    for (const Case &c : cases)
        EXPECT_EQ(defaultPasskeyName(c.label, c.web), c.name)
            << c.label.value_or(QStringLiteral("(none)")).toStdString() << (c.web ? " web" : "");
}

TEST_F(Enrolment, WalksFromWhyToDoneAndCreatesOnePasskey)
{
    // The full walk in one test, because the later checks build on the earlier steps: the name
    // typed before going back is the one kept, and the blank attempt must have left no trace when
    // the prompt is counted.
    rig.start("admin@demo.vorantis.test");
    open(false);
    ASSERT_EQ(title(), kWhyTitle);
    EXPECT_EQ(
        rig.texts(QStringLiteral("enrollment-text")),
        (QStringList{"Running a command sends a real change to equipment at your plant, so every run is "
                     "verified twice: by you, and by something only you have.",
                     "A passkey on this device does that in one step — a passkey — and it signs you in the "
                     "same way, with no password to type. A mobile number backs it up with a texted code."}));
    shot("enrollment-why");

    // Continue, Back, Continue: the name is seeded once, from the description.
    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-continue")));
    ASSERT_EQ(title(), kPasskeyTitle);
    EXPECT_EQ(name(), "Olga's ThinkPad");
    EXPECT_EQ(
        rig.text(QStringLiteral("enrollment-text")),
        "You'll confirm with a passkey. The passkey stays on this device (or in its keychain) and is never "
        "sent to Vorantis.");
    // Coming from the first step there is a way back and so no Cancel; started at this step it is
    // the other way round.
    EXPECT_TRUE(rig.part(QStringLiteral("enrollment-back")));
    EXPECT_FALSE(rig.part(QStringLiteral("enrollment-cancel")));
    shot("enrollment-passkey");
    rig.typeInto(QStringLiteral("enrollment-passkey-name"), QStringLiteral("Desk PC"));
    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-back")));
    EXPECT_EQ(title(), kWhyTitle);
    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-continue")));
    EXPECT_EQ(name(), "Desk PC") << "seeded once: what was typed stays";

    // A blank name sends nothing.
    rig.typeInto(QStringLiteral("enrollment-passkey-name"), QStringLiteral("   "));
    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-create")));
    EXPECT_EQ(rig.text(QStringLiteral("enrollment-error")), "Give this passkey a name.");
    // The blank name is stopped before the passkey prompt opens and before anything is sent.
    EXPECT_TRUE(rig.bridge->prompted.empty());
    EXPECT_TRUE(rig.client->added.empty());
    shot("enrollment-passkey-blank-name");

    // While the prompt is up: busy, nothing to press.
    rig.bridge->prompt.emplace();
    rig.typeInto(QStringLiteral("enrollment-passkey-name"), QStringLiteral("  Desk PC "));
    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-create")));
    // Exactly one prompt, so the blank attempt before it opened none.
    ASSERT_TRUE(processUntil([&] { return rig.bridge->prompted.size() == 1; }));
    EXPECT_FALSE(nameField()->isEnabled());
    EXPECT_FALSE(rig.enabled(QStringLiteral("enrollment-create")));
    EXPECT_FALSE(rig.enabled(QStringLiteral("enrollment-back")));
    // The message about the blank name goes away as the new attempt starts, not after it succeeds.
    EXPECT_EQ(rig.part(QStringLiteral("enrollment-error")), nullptr);
    rig.bridge->prompt->complete(true);

    // The admin's number replaced an earlier one a moment ago: verified, usable tomorrow.
    ASSERT_TRUE(reaches(kBackupTitle));
    // The name typed as "  Desk PC " is sent without the spaces around it.
    EXPECT_EQ(rig.client->added, std::vector<QString>{"Desk PC"});
    // One write in all, so the preference for signing in with a passkey is set once and not
    // repeated.
    EXPECT_EQ(rig.preference->writes, std::vector<bool>{true}) << "the first passkey signs in";
    // Picks the second paragraph. value(1) gives an empty string if there is none, so the test
    // fails instead of reading past the end.
    EXPECT_EQ(rig.texts(QStringLiteral("enrollment-text")).value(1),
              "+44 •••• ••0789 is verified and becomes usable for codes shortly.");
    EXPECT_FALSE(rig.part(QStringLiteral("enrollment-verify-now")));
    shot("enrollment-backup");

    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-continue")));
    ASSERT_EQ(title(), kDoneTitle);
    EXPECT_EQ(rig.text(QStringLiteral("enrollment-text")),
              "You can now run commands and sign in with a passkey.");
    shot("enrollment-done");
    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-done")));
    ASSERT_TRUE(settled());
    // The flow answers true when it is left through Done; closing it earlier gives false, even
    // after a passkey was created.
    EXPECT_EQ(result->value, std::optional(true));
}

TEST_F(Enrolment, ThePasskeyIsRegisteredAtTheStandIn)
{
    rig.start("admin@demo.vorantis.test");
    rig.client->standInRegistration = true;
    open(true);
    // Can be tapped at once, since open() has waited for the device description to fill in the
    // name.
    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-create")));
    ASSERT_TRUE(reaches(kBackupTitle)) << rig.text(QStringLiteral("enrollment-error")).toStdString();
    // The overview the app itself holds, not a separate read, so this also shows that it was
    // brought up to date after the creation. It is null if no value has arrived, hence the check
    // before it is used.
    const SecurityOverview *shown = rig.container->read(securityOverviewProvider).valueOrNull();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->passkeys.size(), 1u);
    EXPECT_EQ(shown->passkeys[0].name, "Olga's ThinkPad");
    EXPECT_EQ(rig.preference->writes, std::vector<bool>{true});
    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-continue")));
    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-done")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(result->value, std::optional(true));
}

TEST_F(Enrolment, TheBackupStepFollowsTheNumber)
{
    // The times below are relative to the rig's clock, so the cases don't depend on when the test
    // runs.
    const QDateTime now = rig.clock.now();
    const auto overview = [](std::optional<PhoneFactor> phone, QString email) {
        SecurityOverview o;
        o.phone = std::move(phone);
        o.emailMasked = std::move(email);
        return o;
    };
    // A verified number is usable once activeFrom has passed: 60 seconds ahead is still cooling
    // off, one second ago is ready for codes.
    const auto phone = [](bool verified, std::optional<QDateTime> activeFrom) {
        PhoneFactor p;
        p.masked = QStringLiteral("+44 •••• ••0123");
        p.verified = verified;
        p.activeFrom = activeFrom;
        return p;
    };
    // The overview is made by a function because one case has to throw instead of returning one.
    // The field second is the paragraph that depends on the number, and verifyNow says whether the
    // button belongs under it.
    struct Case {
        const char *name;
        std::function<SecurityOverview()> get;
        QString second;
        bool verifyNow;
    };
    // Common start of three cases. The masked address follows it, or "your email." when the
    // address is empty or the overview couldn't be read, so a failed read is no dead end for the
    // user.
    const QString noNumber = QStringLiteral(
        "No mobile number yet. A text number you add under Notifications for any site is used here "
        "automatically, or your manager can add one from the Team page. Until then, codes can only be "
        "emailed to ");
    const std::vector<Case> cases = {
        {"no number", [=] { return overview(std::nullopt, QStringLiteral("o•••@demo.vorantis.test")); },
         noNumber + "o•••@demo.vorantis.test.", false},
        {"no number, no address", [=] { return overview(std::nullopt, QString()); }, noNumber + "your email.",
         false},
        {"no overview at hand", []() -> SecurityOverview { throw StepUpException::unexpectedAnswer(); },
         noNumber + "your email.", false},
        {"added by the manager, not verified",
         [=] { return overview(phone(false, std::nullopt), QString()); },
         "Your manager added +44 •••• ••0123. Verify it now so a texted code can back up your passkey.",
         true},
        {"verified, cooling off", [=] { return overview(phone(true, now.addSecs(60)), QString()); },
         "+44 •••• ••0123 is verified and becomes usable for codes shortly.", false},
        {"verified, usable", [=] { return overview(phone(true, now.addSecs(-1)), QString()); },
         "+44 •••• ••0123 is verified and ready for codes.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rig is started again for each case. The count of one added passkey at the end of the
        // loop depends on nothing being left over from the case before.
        rig.start("admin@demo.vorantis.test");
        // Put in place before the flow opens, so that the overview it reads is already the one of
        // this case.
        rig.client->onGet = c.get;
        open(true);
        ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-create")));
        ASSERT_TRUE(reaches(kBackupTitle));
        drainEvents(); // the reload after the creation
        EXPECT_EQ(
            rig.texts(QStringLiteral("enrollment-text")),
            (QStringList{"If this device isn't to hand, a code texted to your mobile number verifies you "
                         "instead.",
                         c.second}));
        // The button is there just for a number that still needs verifying; without a number, or
        // with one that is verified, there is nothing to press.
        EXPECT_EQ(rig.part(QStringLiteral("enrollment-verify-now")) != nullptr, c.verifyNow);
        if (c.verifyNow)
            shot("enrollment-backup-verify-now");

        // Dismissed here, the flow answers false although a passkey was made.
        closeModal(rig.part(QStringLiteral("enrollment-flow")));
        ASSERT_TRUE(settled());
        EXPECT_EQ(result->value, std::optional(false));
        EXPECT_EQ(rig.client->added.size(), 1u);
    }
}

TEST_F(Enrolment, VerifyNowChecksTheNumberAndTheStepShowsIt)
{
    rig.start("operator@demo.vorantis.test");
    open(true);
    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-create")));
    ASSERT_TRUE(reaches(kBackupTitle));
    // The title may appear before the overview has arrived, so the button needs a wait of its own.
    ASSERT_TRUE(processUntil([&] { return rig.part(QStringLiteral("enrollment-verify-now")) != nullptr; }));
    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-verify-now")));
    ASSERT_TRUE(processUntil([&] { return rig.part(QStringLiteral("code-entry-field")) != nullptr; }));
    // The code is fetched after the entry field has appeared, by which time the text has been
    // sent.
    rig.typeInto(QStringLiteral("code-entry-field"), rig.textedCode(QStringLiteral("+447700900456")));
    ASSERT_TRUE(rig.tap(QStringLiteral("code-entry-verify")));
    ASSERT_TRUE(processUntil([&] { return rig.part(QStringLiteral("phone-verify-sheet")) == nullptr; }));
    // The sheet closes first and the paragraph follows once the number is known to be verified, so
    // the two are waited for separately.
    ASSERT_TRUE(processUntil([&] {
        return rig.texts(QStringLiteral("enrollment-text")).value(1) ==
               QStringLiteral("+44 •••• ••0456 is verified and ready for codes.");
    }));
    EXPECT_FALSE(rig.part(QStringLiteral("enrollment-verify-now")));
    // Verifying the number ends the sheet and not the flow, which still waits at the backup step.
    EXPECT_FALSE(result->done);
}

// Started at the passkey step there is no earlier step to return to, so Cancel stands where Back
// would be. It ends the flow with false and creates nothing.
TEST_F(Enrolment, FromTheOfferItStartsAtThePasskeyAndCancelLeaves)
{
    rig.start("admin@demo.vorantis.test");
    open(true);
    ASSERT_EQ(title(), kPasskeyTitle);
    EXPECT_TRUE(rig.part(QStringLiteral("enrollment-cancel")));
    EXPECT_FALSE(rig.part(QStringLiteral("enrollment-back")));
    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-cancel")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(result->value, std::optional(false));
    EXPECT_TRUE(rig.client->added.empty());
}

TEST_F(Enrolment, APromptClosedOrRefusedLeavesTheStepToTryAgain)
{
    // The function arrange sets up the trouble after the rig has started and before the flow
    // opens. An empty error means that no message is shown, except in the last case, whose message
    // is checked separately.
    struct Case {
        const char *name;
        std::function<void(SecurityRig &)> arrange;
        std::optional<QString> error;
    };
    const std::vector<Case> cases = {
        {"the user closes the prompt", [](SecurityRig &r) { r.bridge->dismiss = true; }, std::nullopt},
        {"the backend asks for a step-up",
         [](SecurityRig &r) {
             // A 403 with the code "stepup_required" gets its own wording, which tells the user
             // what to do first, instead of the plain refusal.
             r.client->refuseOptions = std::make_exception_ptr(
                 StepUpException(std::make_shared<ApiException>(QStringLiteral("refused")), 403,
                                 QStringLiteral("stepup_required"), std::nullopt));
         },
         QStringLiteral("Verify it is you first, then try again.")},
        {"viewing as someone else", [](SecurityRig &r) { r.viewAs(false); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rig.start("admin@demo.vorantis.test");
        c.arrange(rig);
        open(true);
        ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-create")));
        // There is no new step to wait for, so the loop is run until the attempt has come to its
        // end.
        drainEvents();
        EXPECT_EQ(title(), kPasskeyTitle);
        const QString error = rig.text(QStringLiteral("enrollment-error"));
        // This message goes on after the name of the person viewed, so its beginning is compared
        // and the table's error is not used.
        if (std::string(c.name) == "viewing as someone else")
            EXPECT_TRUE(error.startsWith(QStringLiteral("You're viewing as Olga Operator")))
                << error.toStdString();
        else
            EXPECT_EQ(rig.part(QStringLiteral("enrollment-error")) ? std::optional(error) : std::nullopt,
                      c.error);
        // Everything that was locked during the attempt must be usable again, or the user would be
        // stuck on this step.
        EXPECT_TRUE(nameField()->isEnabled());
        EXPECT_TRUE(rig.enabled(QStringLiteral("enrollment-create")));
        EXPECT_TRUE(rig.enabled(QStringLiteral("enrollment-cancel")));
        EXPECT_TRUE(rig.client->added.empty());
        if (c.error)
            shot("enrollment-passkey-error");

        // The user may try again; the flow goes on.
        rig.bridge->dismiss = false;
        rig.client->refuseOptions = nullptr;
        rig.container->notifier(actingAsProvider).end();
        // Tried again without typing: the name in the field has survived the failure.
        ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-create")));
        ASSERT_TRUE(reaches(kBackupTitle));
        closeModal(rig.part(QStringLiteral("enrollment-flow")));
        // The flow has to be over before the next case starts the rig again and opens another one.
        ASSERT_TRUE(settled());
    }
}

TEST_F(Enrolment, TheNameFollowsTheDescriptionThatArrivesLate)
{
    // A description still loading leaves the field alone; when it comes it
    // replaces what was typed. A blank label gives the general name.
    auto description = std::make_shared<async::Completer<DeviceDescriptor>>();
    // The override has to be given at the start, before the flow reads the description.
    rig.start("admin@demo.vorantis.test",
              {deviceDescriptorProvider.overrideWith(
                  [description](reactive::Ref &) -> QCoro::Task<DeviceDescriptor> {
                      // The task is kept in a local because locals live in the coroutine's frame,
                      // while the captured pointer belongs to the lambda. Once suspended, the wait
                      // no longer needs the capture.
                      const async::SharedTask<DeviceDescriptor> answer = description->task();
                      co_return co_await answer;
                  })});
    open(true);
    // Empty because nothing has been seeded yet: the general name is not used while the
    // description may still come.
    EXPECT_EQ(name(), QString());
    rig.typeInto(QStringLiteral("enrollment-passkey-name"), QStringLiteral("typed"));
    // A blank label counts as none, so "  " leads to "Device". The typed text is replaced because
    // this is the first and only seeding; after it, typed text stays, as the full walk shows.
    description->complete(DeviceDescriptor{QStringLiteral("  "), std::nullopt});
    ASSERT_TRUE(processUntil([&] { return name() == QStringLiteral("Device"); }));
}

TEST_F(Enrolment, ADeviceThatCannotCreatePasskeysSaysSoAndCloses)
{
    // Set before the start, so the flow finds a device without an authenticator from its first
    // question on.
    rig.bridge->available = false;
    rig.start("admin@demo.vorantis.test");
    // The first step is shown as usual. What differs is the passkey step, which offers Close in
    // place of the name and Create.
    open(false);
    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-continue")));
    // Whether the device can create passkeys is answered asynchronously, so Close may appear a
    // little after the step does.
    ASSERT_TRUE(processUntil([&] { return rig.part(QStringLiteral("enrollment-close")) != nullptr; }));
    EXPECT_EQ(
        rig.text(QStringLiteral("enrollment-text")),
        "This device can't create passkeys. Use your phone, or a computer with Face ID, Touch ID or Windows "
        "Hello, and come back here.");
    EXPECT_FALSE(nameField());
    EXPECT_FALSE(rig.part(QStringLiteral("enrollment-create")));
    shot("enrollment-no-authenticator");
    ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-close")));
    ASSERT_TRUE(settled());
    // Closing from here counts as not enrolled, the same answer as Cancel gives.
    EXPECT_EQ(result->value, std::optional(false));
}

TEST_F(Enrolment, CreateWaitsUntilItIsKnownWhetherThisDeviceCan)
{
    auto answer = std::make_shared<async::Completer<bool>>();
    // The override leaves the answer open until the test completes it, which holds the flow in the
    // state where it isn't known yet.
    rig.start("admin@demo.vorantis.test",
              {passkeyAvailableProvider.overrideWith([answer](reactive::Ref &) -> QCoro::Task<bool> {
                  const async::SharedTask<bool> known = answer->task();
                  co_return co_await known;
              })});
    open(true);
    // While the answer is out, the step shows its name field and doesn't claim that the device
    // can't create passkeys; just the Create button waits.
    EXPECT_TRUE(nameField());
    EXPECT_FALSE(rig.enabled(QStringLiteral("enrollment-create")));
    answer->complete(true);
    // The answer alone enables the button, without another tap or a new step.
    ASSERT_TRUE(processUntil([&] { return rig.enabled(QStringLiteral("enrollment-create")); }));
}

} // namespace
} // namespace vo::test

// The step-up sheet and the approval screen on the whole client against the
// stand-in, signed in as the manager: codes from the mailbox, pushes approved
// and denied by the other device, expiry, and the fault switch on the
// submissions and the poll.

#include "app/core/network/network_providers.h"
#include "app/app.h"
#include "app/core/config/config_providers.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/stepup/approval_screen.h"
#include "app/features/stepup/stepup_sheet.h"
#include "app/routing/app_router_provider.h"
#include "sim/faults/fault_rule.h"
#include "sim/stepup/stepup_store.h"
#include "tests/app/composed_app.h"
#include "tests/sim/sim_harness.h"
#include "tests/features/stepup/stepup_fakes.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/snapshot.h"
#include "tests/support/task_probe.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vo;
using namespace std::chrono_literals;

namespace {

// The account the constructor logs in with, that issue() puts on each challenge and whose mailbox
// mailedCode() reads. The three have to name the same person, or a code would be looked for in the
// wrong mailbox.
constexpr const char *kManagerEmail = "manager@demo.vorantis.test";

// The fixture holds this as its first member, and members are built in declaration order, so the
// fonts, the theme and the animation switch are set before the window and anything opened in it
// exist.
struct StandInUi {
    ScopedUiContext ui;
    StandInUi()
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        // With animations off, a sheet does not need extra waiting time to open or close, and the
        // waits below are spent on requests and timers.
        UiContext::current().setAnimationsDisabled(true);
    }
};

struct StepUpStandIn : ::testing::Test {
    StandInUi ui;
    test::SimHarness sim;
    // Lasting: a request still in flight when the client ends may start its
    // retry wait in the next test.
    test::FakeClock &clock = test::lastingClock();
    // Holds the preferences file and the cache directory. It is declared before the container, so
    // it is still there when the container is destroyed.
    QTemporaryDir dir;
    // Shared with the client through the overrides, so a credential id that a test writes into it
    // later is the one the client signs with.
    std::shared_ptr<test::SoftwarePasskeyBridge> bridge = std::make_shared<test::SoftwarePasskeyBridge>();
    std::unique_ptr<reactive::Container> container;
    // Keeps authProvider listened to for as long as the fixture lives; the destructor drops it
    // before the container goes.
    reactive::Subscription session;
    QStringList requests; // "POST /stepup/<id>/push 200"
    QWidget window;
    QWidget *host = &window; // where the sheet opens and parts are looked for
    // Replaced by each open(). Its value is set when the sheet's task ends and is itself optional:
    // it holds the challenge and run after a passed step-up, and is empty when the sheet closed
    // without one. That is why the tests dereference it twice.
    std::shared_ptr<test::TaskProbe<std::optional<StepUpResult>>> result;
    // Becomes null by itself once the sheet widget is deleted, so it is good for asking about the
    // stage while the sheet is open, not after closed().
    QPointer<StepUpSheet> sheet;

    // realPlatform: this platform's passkey facility (none on Linux) and the
    // application's own clock, as the composed client has them.
    explicit StepUpStandIn(bool realPlatform = false) : clock(test::lastingClock(QDateTime::currentDateTimeUtc()))
    {
        // The stand-in's tokens and challenges live in the client's time.
        sim.now = clock.now();
        // Called with the status the server replied with, so an entry stands for a handled request
        // and not for one still under way. The status comes last in the text so that sent() can
        // match with or without it.
        sim.server().onReply([this](const QByteArray &method, const QString &path, int status) {
            requests << QString::fromLatin1(method) + QLatin1Char(' ') + path + QLatin1Char(' ') +
                            QString::number(status);
        });
        auto overrides = test::composedAppOverrides(
            sim.url(QString()), std::make_shared<Preferences>(dir.filePath("prefs.ini")),
            dir.filePath("cache"), std::make_shared<InMemorySecureStorage>());
        // With realPlatform just the timers are replaced and the passkey bridge stays out of the
        // client. Otherwise the step-up overrides put in the software bridge and the fake clock.
        if (realPlatform)
            overrides.push_back(
                appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)));
        else
            overrides = test::stepUpOverrides(nullptr, bridge, clock, std::move(overrides));
        // Retry waits of the HTTP layer run on the fake clock too. They pass when a test advances
        // it, so a request that is being retried stands still until then.
        overrides.push_back(
            httpRetryTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)));
        container = std::make_unique<reactive::Container>(std::move(overrides));
        session = container->listen(authProvider, [](const auto &) {});
        // The stored session is looked up first; the login starts once the status has left
        // loading, so the two do not overlap.
        test::processUntil(
            [&] { return container->read(appSessionStatusProvider) != SessionStatus::loading; });
        // The outcome is not checked here. The tests begin with ASSERT_TRUE(signedIn()), which
        // stops them at once if the login failed.
        test::runTask(
            container->notifier(authProvider)
                .loginWithPassword(QString::fromLatin1(kManagerEmail), QStringLiteral("Manager-demo-1")));
        window.resize(1280, 800);
        window.show();
    }
    // The order matters: the window is hidden and the subscription dropped while the container
    // still exists, then the client ends, and the clock is retired last because the client's
    // timers use it up to that point. The clock is a reference that outlives the fixture, so it is
    // retired and not destroyed.
    ~StepUpStandIn() override
    {
        window.hide();
        session = {};
        test::endClient(container);
        clock.retire();
    }

    bool signedIn() { return container->read(appSessionStatusProvider) == SessionStatus::signedIn; }

    // A challenge for the manager, as an owner issues it.
    StepUpChallenge issue(boost::json::object body = {})
    {
        // The address is set whatever the caller passed, while the purpose is filled in just when
        // it is missing: issue() gives a "command" challenge, and a body with "passkey_add" keeps
        // that.
        body["email"] = kManagerEmail;
        if (!body.contains("purpose"))
            body["purpose"] = "command";
        const test::SimResponse r = sim.postJson(QStringLiteral("/sim/stepup/challenges"), body);
        // EXPECT and not ASSERT, since an ASSERT macro returns without a value and cannot be used
        // in a function that returns one. For the same reason an answer that is no object is read
        // as an empty one below, so that the failure is reported here and not as an exception.
        EXPECT_EQ(r.status, 201) << r.body.toStdString();
        return StepUpChallenge::fromJson(r.json().is_object() ? r.json().as_object() : boost::json::object{});
    }
    // A challenge for a one-step command tied to runId. The same run id has to come back in the
    // sheet's result, which shows that the result belongs to this command.
    StepUpChallenge issueCommand(const char *runId)
    {
        return issue({{"purpose", "command"},
                      {"client", "north-works"},
                      {"run_id", runId},
                      {"command",
                       {{"label", "Open vent"},
                        {"description", "Vents boiler 2"},
                        {"steps", boost::json::array{boost::json::object{
                                      {"label", "Open vent"}, {"device_name", "PLC-2"}, {"mode", "on"}}}}}}});
    }
    // Adds a rule written as a method, a path in which * stands for the challenge id, and what to
    // do: answer with a status, or commit_then_drop, which carries the request out and loses the
    // answer. count says how many requests the rule hits. A rule that does not parse ends this
    // helper with a failure, not the test that called it.
    void fault(const char *rule)
    {
        sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
        ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
        sim.server().faults().add(std::move(*parsed.rule));
    }
    // Counts logged requests by prefix, so the caller chooses how narrow it is. After a verify
    // refused with 409 and one accepted with 200, the path alone gives 2 and the path followed by
    // " 200" gives 1.
    int sent(const QString &prefix) const
    {
        int n = 0;
        for (const QString &r : requests)
            n += r.startsWith(prefix) ? 1 : 0;
        return n;
    }

    // Starts the sheet and returns while it is still open: its task runs on in result, and the
    // sheet is found by its key once it is on screen.
    void open(const StepUpChallenge &challenge)
    {
        result = test::probe(showStepUpSheet(host, *container, challenge, QStringLiteral("Run Open vent")));
        test::processUntil([&] { return test::findByKey(host, QStringLiteral("stepup-sheet")); });
        sheet = test::findByKey<StepUpSheet>(host, QStringLiteral("stepup-sheet"));
        test::drainEvents();
    }
    // Looks below host, so the same helpers work for the bare window and for the whole application
    // once a test has pointed host at it.
    QWidget *part(const char *key) { return test::findByKey(host, QString::fromUtf8(key)); }
    // Gives an empty string both for a label that is missing and for one without text, which lets
    // a wait poll for an error that has not been created yet.
    QString text(const char *key)
    {
        auto *label = qobject_cast<QLabel *>(part(key));
        return label ? label->text() : QString();
    }
    // Taps and lets the request it starts come back.
    void tap(const char *key, const std::function<bool()> &until = {})
    {
        QWidget *w = part(key);
        ASSERT_TRUE(w) << key;
        QTest::mouseClick(w, Qt::LeftButton);
        // Without a condition the tap returns after one round of events, and the caller has to
        // wait for the outcome itself. With one, up to 5 seconds of real time are allowed, but the
        // fake clock does not move, so the condition must not depend on a timer.
        if (until) {
            ASSERT_TRUE(test::processUntil(until, 5000)) << key;
        }
        test::drainEvents();
    }
    // One poll period, and the poll's request answered.
    void pollOnce()
    {
        // Counted before the clock moves, so that the poll's own reply is what raises the number.
        // It takes in status reads of any challenge, not just the open one.
        const int before = sent(QStringLiteral("GET /stepup/"));
        clock.advance(2s);
        test::processUntil([&] { return sent(QStringLiteral("GET /stepup/")) > before; }, 5000);
        // The log grows when the server replies; the client still has to receive the answer and
        // act on it, which is what the draining is for.
        test::drainEvents();
        test::drainEvents();
    }
    // Lets requests come back and fake time pass, half a second at a time,
    // until pred holds (waits such as a busy refusal's run on the fake clock).
    bool runUntil(const std::function<bool()> &pred, int steps = 20)
    {
        // Each round gives requests up to 200 ms of real time and then moves the fake clock by 500
        // ms. The default of 20 rounds covers 10 seconds of fake time, 40 rounds cover 20. pred is
        // asked again before the clock moves, so that no timer fires after the awaited state is
        // reached.
        for (int i = 0; i < steps && !pred(); ++i) {
            test::processUntil(pred, 200);
            if (!pred())
                clock.advance(500ms);
        }
        return pred();
    }
    // Waits for both ends of a sheet: the task has its result and the widget is gone. A test that
    // opens a second sheet needs the latter, or the lookup by key could still find the first one.
    bool closed()
    {
        return test::processUntil(
            [&] {
                // The closed route goes by deleteLater.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return result && result->done && !test::findByKey(host, QStringLiteral("stepup-sheet"));
            },
            5000);
    }
    void typeCode(const QString &code)
    {
        auto *field = qobject_cast<QLineEdit *>(part("code-entry-field"));
        ASSERT_TRUE(field);
        // Cleared first, so that a second code does not end up behind the first. The digits then
        // go in as key events, through the field's own input handling.
        field->clear();
        QTest::keyClicks(field, code);
    }
    QString mailedCode()
    {
        const auto mail = sim.backend().accounts().mailbox(QString::fromLatin1(kManagerEmail));
        // The last mail belongs to the code asked for most recently, which matters in tests that
        // answer several challenges in a row. An empty mailbox gives an empty string.
        return mail.isEmpty() ? QString() : mail.last().code;
    }
};

// The first verify is refused as busy with a wait of 1 second, and the sheet has to sit that out,
// read the status and submit the same code again without showing an error. The log then holds two
// verifies, one of them answered 200, and a single request for a code.
TEST_F(StepUpStandIn, ByEmailedCodeRidingABusyChallengeOnce)
{
    ASSERT_TRUE(signedIn());
    const StepUpChallenge challenge = issueCommand("run-42");
    open(challenge);
    ASSERT_TRUE(part("stepup-row-email"));
    tap("stepup-row-email", [&] { return sheet->stage() == StepUpSheet::Stage::code; });
    const QString code = mailedCode();
    ASSERT_EQ(code.size(), 6);

    // Added after the code was mailed and limited to one hit, so the second submission reaches the
    // challenge itself.
    fault("POST /stepup/*/code/verify status=409 count=1 "
          "body={\"detail\":{\"code\":\"challenge_busy\",\"retry_after_s\":1}}");
    typeCode(code);
    const QString verify =
        QStringLiteral("POST /stepup/") + challenge.challengeId + QStringLiteral("/code/verify");
    tap("code-entry-verify", [&] { return sent(verify) == 1; });
    test::drainEvents();
    EXPECT_FALSE(result->done) << "the busy refusal is ridden out, not shown";
    // The wait it asked for, then the status, then once more.
    ASSERT_TRUE(runUntil([&] { return result->done; }));
    ASSERT_TRUE(closed());
    ASSERT_TRUE(*result->value);
    EXPECT_EQ(**result->value, (StepUpResult{challenge.challengeId, QStringLiteral("run-42")}));
    EXPECT_EQ(sent(verify), 2);
    EXPECT_EQ(sent(verify + QStringLiteral(" 200")), 1);
    // One code was sent for two checks: the retry uses the code already typed and does not ask for
    // a new mail.
    EXPECT_EQ(sent(QStringLiteral("POST /stepup/") + challenge.challengeId + QStringLiteral("/code/send")),
              1);
}

// A check whose answer never comes back is read back from the challenge: one
// that went through goes on as after its answer (the run it started is
// followed), one that did not lets the user check the code again, and one
// that cannot be read says that it may have gone through.
TEST_F(StepUpStandIn, ACheckWhoseAnswerIsLostIsReadBack)
{
    ASSERT_TRUE(signedIn());
    // withRun chooses between a command, whose result must carry its run, and a settings change,
    // whose result must have none.
    struct Case {
        const char *name;
        bool withRun;
        std::vector<const char *> faults;
        QString text; // what the code entry then says; empty: the sheet closes verified at once
    };
    const std::vector<Case> cases = {
        {"taken, for a command", true, {"POST /stepup/*/code/verify commit_then_drop count=1"}, {}},
        {"taken, for a settings change", false, {"POST /stepup/*/code/verify commit_then_drop count=1"}, {}},
        {"a gateway's 502: not taken",
         true,
         {"POST /stepup/*/code/verify status=502 count=1 body={}"},
         QStringLiteral("The server had a problem and your code was not accepted. Check the code again.")},
        {"taken, but the challenge cannot be read",
         true,
         {"POST /stepup/*/code/verify commit_then_drop count=1", "GET /stepup/*/status status=503 count=4"},
         QStringLiteral("Your code may have been accepted: its answer was lost and we couldn't check. Check "
                        "the code again to find out; nothing is done twice.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rules left from the case before would hit this challenge too, since their paths match
        // any id.
        sim.server().faults().clear();
        const StepUpChallenge challenge =
            c.withRun ? issueCommand("run-77") : issue({{"purpose", "passkey_add"}});
        const QString verify =
            QStringLiteral("POST /stepup/") + challenge.challengeId + QStringLiteral("/code/verify");
        open(challenge);
        tap("stepup-row-email", [&] { return sheet->stage() == StepUpSheet::Stage::code; });
        // The faults go in after the sheet has opened and the code has been mailed, so that they
        // meet the check and the read that follows it, not the requests leading up to them.
        for (const char *rule : c.faults)
            fault(rule);
        typeCode(mailedCode());
        tap("code-entry-verify", [&] { return sent(verify) == 1; });
        // Ends at whichever comes first, a finished sheet or an error in the code entry. The 40
        // rounds, 20 seconds of fake time, leave room for the retry waits of a status read that
        // fails four times.
        ASSERT_TRUE(runUntil([&] { return result->done || !text("code-entry-error").isEmpty(); }, 40));
        EXPECT_EQ(sent(verify), 1) << "a submission is never sent again by the transport";
        // By now the faults are used up: four 503 answers are the tries of one status read. The
        // second check therefore gets a true answer, and the code below expects the same result
        // for each case.
        if (!c.text.isEmpty()) {
            EXPECT_FALSE(result->done);
            EXPECT_EQ(text("code-entry-error"), c.text);
            // Checking again is safe either way: a verified challenge answers
            // "already used", and the sheet reads the run from it.
            tap("code-entry-verify", [&] { return sent(verify) == 2; });
        }
        ASSERT_TRUE(runUntil([&] { return result->done; }, 40));
        ASSERT_TRUE(closed());
        ASSERT_TRUE(*result->value);
        EXPECT_EQ((*result->value)->challengeId, challenge.challengeId);
        EXPECT_EQ((*result->value)->runId,
                  c.withRun ? std::optional<QString>(QStringLiteral("run-77")) : std::nullopt);
        EXPECT_EQ(sim.backend().stepUp().find(challenge.challengeId)->state, sim::StepUpState::verified);
    }
}

// The other rungs' submissions, and the approval screen's, losing their answer.
TEST_F(StepUpStandIn, APasskeyPushOrApprovalWhoseAnswerIsLostIsReadBack)
{
    ASSERT_TRUE(signedIn());
    const test::SimResponse key = sim.postJson(
        QStringLiteral("/sim/passkeys"),
        {{"email", kManagerEmail},
         {"public_key", test::SoftwareAuthenticator::b64(bridge->key.publicKeyDer()).toStdString()}});
    ASSERT_EQ(key.status, 201) << key.body.toStdString();
    bridge->key.credentialId = QString::fromStdString(test::str(key.json().at("credential_id")));

    {
        SCOPED_TRACE("passkey");
        const StepUpChallenge challenge = issueCommand("run-31");
        open(challenge);
        fault("POST /stepup/*/passkey commit_then_drop count=1");
        // No condition is given, because the passkey step needs no further input; the wait for the
        // result follows.
        tap("stepup-row-passkey");
        ASSERT_TRUE(runUntil([&] { return result->done; }));
        ASSERT_TRUE(closed());
        ASSERT_TRUE(*result->value);
        EXPECT_EQ(**result->value, (StepUpResult{challenge.challengeId, QStringLiteral("run-31")}));
        // One submission: the lost answer was settled by reading the challenge, not by signing and
        // sending again.
        EXPECT_EQ(sent(QStringLiteral("POST /stepup/") + challenge.challengeId + QStringLiteral("/passkey")), 1);
    }
    {
        SCOPED_TRACE("push");
        const StepUpChallenge challenge = issueCommand("run-32");
        open(challenge);
        fault("POST /stepup/*/push commit_then_drop count=1");
        tap("stepup-row-push", [&] { return sheet->stage() == StepUpSheet::Stage::push; });
        // It may have gone out: the sheet waits for it, and says why.
        EXPECT_EQ(text("stepup-lead"),
                  QStringLiteral("We may have asked your other devices to approve this: the answer was lost on "
                                 "the way. If a notification arrives on one of them, approve it there."));
        EXPECT_FALSE(part("stepup-error"));
        ASSERT_EQ(
            sim.postJson(QStringLiteral("/sim/stepup/%1/approve").arg(challenge.challengeId), nullptr).status,
            200);
        ASSERT_TRUE(runUntil([&] { return result->done; }));
        ASSERT_TRUE(closed());
        ASSERT_TRUE(*result->value);
        EXPECT_EQ(**result->value, (StepUpResult{challenge.challengeId, QStringLiteral("run-32")}));
        EXPECT_EQ(sent(QStringLiteral("POST /stepup/") + challenge.challengeId + QStringLiteral("/push")), 1);
    }
    for (const char *action : {"approve", "deny"}) {
        SCOPED_TRACE(action);
        const StepUpChallenge asked = issueCommand("run-33");
        // The screen stands on its own and not below host, so its parts are looked up with
        // findByKey on the screen instead of part().
        ApprovalScreen screen(*container, asked.challengeId);
        screen.resize(1280, 800);
        screen.show();
        ASSERT_TRUE(
            test::processUntil([&] { return test::findByKey(&screen, QStringLiteral("approval-approve")); }));
        // Approving submits a passkey answer and denying has its own endpoint, so the rule must
        // sit on a different path for each action.
        fault(QLatin1String(action) == QLatin1String("approve") ? "POST /stepup/*/passkey commit_then_drop count=1"
                                                                : "POST /stepup/*/deny commit_then_drop count=1");
        QTest::mouseClick(test::findByKey(&screen, QStringLiteral("approval-") + QString::fromLatin1(action)),
                          Qt::LeftButton);
        ASSERT_TRUE(
            test::processUntil([&] { return test::findByKey(&screen, QStringLiteral("approval-done")); }));
        const QString lead =
            qobject_cast<QLabel *>(test::findByKey(&screen, QStringLiteral("approval-lead")))->text();
        EXPECT_EQ(lead, QLatin1String(action) == QLatin1String("approve")
                            ? QStringLiteral("Approved. The command is being sent to the equipment now; the "
                                             "device that asked shows its progress.")
                            : QStringLiteral("Denied. Nothing was sent to the equipment."));
        EXPECT_FALSE(test::findByKey(&screen, QStringLiteral("approval-error")));
        EXPECT_EQ(sent(QStringLiteral("POST /stepup/") + asked.challengeId +
                       (QLatin1String(action) == QLatin1String("approve") ? QStringLiteral("/passkey")
                                                                          : QStringLiteral("/deny"))),
                  1);
    }
}

// A poll that fails is not the end of the wait. Four 503 answers use up one status read with its
// retries; the sheet must stay on the push stage without an error and still notice the approval
// given afterwards.
TEST_F(StepUpStandIn, PushApprovedOnTheOtherDeviceThroughAFailingPoll)
{
    ASSERT_TRUE(signedIn());
    const StepUpChallenge challenge = issueCommand("run-5");
    open(challenge);
    tap("stepup-row-push", [&] { return sheet->stage() == StepUpSheet::Stage::push; });
    EXPECT_EQ(text("stepup-lead"), QStringLiteral("We asked your other devices (2) to approve this. Open the "
                                                  "notification on one of them and approve it."));
    // The status read fails on every transport try: the wait goes on.
    fault("GET /stepup/*/status status=503 count=4");
    const QString status = QStringLiteral("GET /stepup/") + challenge.challengeId + QStringLiteral("/status");
    clock.advance(2s);
    // The first try follows the 2-second poll period; the others wait on the fake clock. Each
    // round handles events for 50 ms and moves the clock by 1 second, at most 8 times, and stops
    // at the fourth 503 so that the rule is just used up.
    for (int i = 0; i < 8 && sent(status + QStringLiteral(" 503")) < 4; ++i) {
        test::processUntil([&] { return false; }, 50);
        clock.advance(1s);
    }
    test::drainEvents();
    EXPECT_EQ(sent(status + QStringLiteral(" 503")), 4);
    EXPECT_EQ(sheet->stage(), StepUpSheet::Stage::push);
    EXPECT_FALSE(part("stepup-error"));

    ASSERT_EQ(
        sim.postJson(QStringLiteral("/sim/stepup/%1/approve").arg(challenge.challengeId), nullptr).status,
        200);
    ASSERT_TRUE(runUntil([&] { return result->done; }));
    ASSERT_TRUE(closed());
    ASSERT_TRUE(*result->value);
    EXPECT_EQ(**result->value, (StepUpResult{challenge.challengeId, QStringLiteral("run-5")}));
    EXPECT_EQ(sent(QStringLiteral("POST /stepup/") + challenge.challengeId + QStringLiteral("/push")), 1);
    // A push that led to a result must not be withdrawn when the sheet closes.
    EXPECT_EQ(sent(QStringLiteral("POST /stepup/") + challenge.challengeId + QStringLiteral("/deny")), 0);
}

// Two ways a waiting push can fail. A denial leads back to the choice, where the other ways are
// still offered; an expiry spends the challenge and leaves nothing to choose.
TEST_F(StepUpStandIn, PushDeniedThenExpired)
{
    ASSERT_TRUE(signedIn());
    const StepUpChallenge challenge = issueCommand("run-6");
    open(challenge);
    tap("stepup-row-push", [&] { return sheet->stage() == StepUpSheet::Stage::push; });
    ASSERT_EQ(sim.postJson(QStringLiteral("/sim/stepup/%1/deny").arg(challenge.challengeId), nullptr).status,
              200);
    ASSERT_TRUE(runUntil([&] { return sheet->stage() == StepUpSheet::Stage::choose; }));
    EXPECT_EQ(sheet->stage(), StepUpSheet::Stage::choose);
    EXPECT_EQ(text("stepup-error"), QStringLiteral("Denied on your other device."));
    EXPECT_TRUE(part("stepup-row-email"));
    tap("stepup-close");
    ASSERT_TRUE(closed());

    const StepUpChallenge later = issueCommand("run-8");
    open(later);
    tap("stepup-row-push", [&] { return sheet->stage() == StepUpSheet::Stage::push; });
    // Moves the server's time by 6 minutes and leaves the client's clock alone. The client
    // therefore learns of the expiry from the answer to a poll, not from its own reckoning.
    sim.now = sim.now.addSecs(6 * 60);
    ASSERT_TRUE(runUntil([&] { return sheet->isSpent(); }));
    EXPECT_TRUE(sheet->isSpent());
    EXPECT_EQ(text("stepup-error"), QStringLiteral("This verification expired. Start again."));
    EXPECT_FALSE(part("stepup-row-email"));
    auto *close = part("stepup-close");
    ASSERT_TRUE(close);
    tap("stepup-close");
    ASSERT_TRUE(closed());
    EXPECT_FALSE(*result->value);
    // An expired challenge has nothing left to withdraw, so closing the sheet sends no deny.
    EXPECT_EQ(sent(QStringLiteral("POST /stepup/") + later.challengeId + QStringLiteral("/deny")), 0);
}

// Closing the sheet while an approval is open elsewhere must do two things: stop the poll, and
// tell the server once that the approval is no longer wanted.
TEST_F(StepUpStandIn, DismissedWhilePollingWithdrawsTheApprovalOnce)
{
    ASSERT_TRUE(signedIn());
    const StepUpChallenge challenge = issueCommand("run-9");
    open(challenge);
    tap("stepup-row-push", [&] { return sheet->stage() == StepUpSheet::Stage::push; });
    pollOnce();
    const QString status = QStringLiteral("GET /stepup/") + challenge.challengeId + QStringLiteral("/status");
    const int polls = sent(status);
    ASSERT_GE(polls, 1);
    ASSERT_TRUE(sheet);
    // Closes the modal directly and not through the sheet's close button, so the withdrawal is
    // shown not to hang on that button.
    EXPECT_TRUE(closeModal(sheet));
    ASSERT_TRUE(test::processUntil([&] { return result->done; }, 5000));
    ASSERT_TRUE(closed());
    EXPECT_FALSE(*result->value);
    const QString deny = QStringLiteral("POST /stepup/") + challenge.challengeId + QStringLiteral("/deny");
    // The sheet's task may end before the deny has been answered, so this is waited for
    // separately.
    ASSERT_TRUE(test::processUntil([&] { return sent(deny) == 1; }, 5000));
    // Ten poll periods of 2 seconds. A poll that outlived the sheet would raise the count, and a
    // second withdrawal would show as well.
    clock.advance(20s);
    test::drainEvents();
    EXPECT_EQ(sent(status), polls) << "the poll ended with the sheet";
    EXPECT_EQ(sent(deny), 1);
    // The other device now reads it as denied, and offers no approval.
    const sim::StepUpChallenge *left = sim.backend().stepUp().find(challenge.challengeId);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->state, sim::StepUpState::denied);
}

// The same passkey passes a sheet on this device and then approves another device's request on the
// approval screen. The key is registered before the challenges are issued, and the check on the
// offered rungs makes sure that the passkey row can appear.
TEST_F(StepUpStandIn, ByPasskeyAndOnTheApprovalScreen)
{
    ASSERT_TRUE(signedIn());
    const test::SimResponse key = sim.postJson(
        QStringLiteral("/sim/passkeys"),
        {{"email", kManagerEmail},
         {"public_key", test::SoftwareAuthenticator::b64(bridge->key.publicKeyDer()).toStdString()}});
    ASSERT_EQ(key.status, 201) << key.body.toStdString();
    bridge->key.credentialId = QString::fromStdString(test::str(key.json().at("credential_id")));

    const StepUpChallenge challenge = issue({{"purpose", "passkey_add"}});
    ASSERT_TRUE(challenge.rungs.passkeyOffered());
    open(challenge);
    tap("stepup-row-passkey");
    ASSERT_TRUE(closed());
    ASSERT_TRUE(*result->value);
    EXPECT_EQ((*result->value)->challengeId, challenge.challengeId);

    // Another device's request, approved here with this device's passkey,
    // and one denied here.
    for (const char *action : {"approval-approve", "approval-deny"}) {
        SCOPED_TRACE(action);
        const StepUpChallenge asked = issueCommand("run-11");
        ApprovalScreen screen(*container, asked.challengeId);
        screen.resize(1280, 800);
        screen.show();
        // Both buttons' cases wait for the approve button, which shows that the request has loaded
        // and that this device could approve it, even where it goes on to deny.
        ASSERT_TRUE(
            test::processUntil([&] { return test::findByKey(&screen, QStringLiteral("approval-approve")); }));
        QTest::mouseClick(test::findByKey(&screen, QString::fromLatin1(action)), Qt::LeftButton);
        ASSERT_TRUE(
            test::processUntil([&] { return test::findByKey(&screen, QStringLiteral("approval-done")); }));
        const QString lead =
            qobject_cast<QLabel *>(test::findByKey(&screen, QStringLiteral("approval-lead")))->text();
        if (QLatin1String(action) == QLatin1String("approval-approve")) {
            EXPECT_EQ(lead,
                      QStringLiteral("Approved. The command is being sent to the equipment now; the device "
                                     "that asked shows its progress."));
        } else {
            EXPECT_EQ(lead, QStringLiteral("Denied. Nothing was sent to the equipment."));
        }
    }
}

// The whole client at 1280 px: a sheet passed by an e-mailed code and by a
// push approved on the other device, then a request denied at its route.
struct ComposedStepUp : StepUpStandIn {
    // Leaves the software bridge out of the client, so the passkey row is absent from the sheet
    // and the approval screen cannot approve.
    ComposedStepUp() : StepUpStandIn(true) {}
};

TEST_F(ComposedStepUp, SheetByCodeAndPushThenDenyAtTheApprovalRoute)
{
    ASSERT_TRUE(signedIn());
    // Built on the fixture's container, so the application starts with the session the constructor
    // signed in.
    SolvaneApp app(*container);
    app.resize(1280, 800);
    app.show();
    // Has to come before open() and part(): the sheet now opens over the application, and the
    // lookups search it.
    host = &app;
    ASSERT_TRUE(test::processUntil([&] { return app.router().location() == QStringLiteral("/"); }));

    const StepUpChallenge byCode = issue({{"purpose", "passkey_add"}});
    open(byCode);
    EXPECT_FALSE(part("stepup-row-passkey")) << "no platform authenticator here";
    tap("stepup-row-email", [&] { return sheet->stage() == StepUpSheet::Stage::code; });
    typeCode(mailedCode());
    tap("code-entry-verify");
    ASSERT_TRUE(closed());
    ASSERT_TRUE(*result->value);
    EXPECT_EQ((*result->value)->challengeId, byCode.challengeId);

    const StepUpChallenge byPush = issueCommand("run-21");
    open(byPush);
    tap("stepup-row-push", [&] { return sheet->stage() == StepUpSheet::Stage::push; });
    test::snapshot(&app, QStringLiteral("stepup-composed-push"));
    ASSERT_EQ(sim.postJson(QStringLiteral("/sim/stepup/%1/approve").arg(byPush.challengeId), nullptr).status,
              200);
    ASSERT_TRUE(runUntil([&] { return result->done; }));
    ASSERT_TRUE(closed());
    ASSERT_TRUE(*result->value);
    EXPECT_EQ(**result->value, (StepUpResult{byPush.challengeId, QStringLiteral("run-21")}));

    const StepUpChallenge asked = issueCommand("run-22");
    // Goes by the router, as following a link to the request would, so the route and its challenge
    // id are tested along with the screen.
    app.router().go(QStringLiteral("/approve/") + asked.challengeId);
    ASSERT_TRUE(test::processUntil([&] { return part("approval-deny"); }));
    test::drainEvents();
    EXPECT_EQ(text("approval-lead"),
              QStringLiteral(
                  "This device has no passkey, so it cannot approve. Approve from a device that has one, "
                  "or use a texted or emailed code on the device that asked."));
    test::snapshot(&app, QStringLiteral("approval-composed"));
    // Waits for the deny button to go as well as for the done button to come, so that the lead is
    // read from the finished screen.
    tap("approval-deny", [&] { return part("approval-done") && !part("approval-deny"); });
    EXPECT_EQ(text("approval-lead"), QStringLiteral("Denied. Nothing was sent to the equipment."));
    EXPECT_EQ(sim.backend().stepUp().find(asked.challengeId)->state, sim::StepUpState::denied);
    tap("approval-done", [&] { return app.router().location() == QStringLiteral("/"); });
}

} // namespace

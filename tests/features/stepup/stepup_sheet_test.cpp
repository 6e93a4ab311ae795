// The step-up sheet against a scripted client: which ways it offers, the
// push wait and its poll, the failure and end rules, and what happens to an
// approval still open on another device when the sheet ends.

#include "app/core/error/report_error.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/stepup/stepup_sheet.h"
#include "tests/features/stepup/stepup_fakes.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"
#include "tests/support/task_probe.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vo;
using namespace std::chrono_literals;

namespace {

// Drives the step-up sheet in a shown window with mouse clicks, typed keys and a fake clock, while
// scripted fakes stand in for the backend client and the passkey bridge. A test scripts the fakes
// through their callbacks, opens a sheet through the fixture, acts on widgets found by key, and
// then reads the sheet's stage, its texts and the client's log of calls. The fakes, the clock and
// the window last for a whole test, so a loop over cases has to see one sheet closed before it
// opens the next, and clears the log wherever it counts calls.
struct SheetReports final : ErrorReporter {
    QStringList contexts;
    void report(const std::exception_ptr &, const QString &context, const QString &) override
    {
        // Keeps the context and drops the exception and the last text, so a test can check how
        // often something was reported and from where, but not what was thrown.
        contexts << context;
    }
};

// The allow list is present either way: false gives an empty array, not a missing key, which is
// the shape the "empty allow list" case needs.
boost::json::object passkeyOptions(bool withCredential = true)
{
    boost::json::object o{{"challenge", "Y2hhbGxlbmdl"}, {"rpId", "app.vorantis.test"}};
    if (withCredential)
        o["allowCredentials"] =
            boost::json::array{boost::json::object{{"id", "cred-1"}, {"type", "public-key"}}};
    else
        o["allowCredentials"] = boost::json::array{};
    return o;
}

// The id is fixed at "ch-1", which the tests compare results against. The run given here is the
// challenge's own; a status or a verify answer may carry another, and several cases check which of
// them ends up in the result.
StepUpChallenge challengeWith(StepUpRungs rungs, std::optional<QString> runId = std::nullopt)
{
    StepUpChallenge c;
    c.challengeId = QStringLiteral("ch-1");
    c.runId = std::move(runId);
    c.rungs = std::move(rungs);
    return c;
}

// Offers every way at once. Device names count up from 7, so one device is "Pixel 7" and three are
// "Pixel 7", "Pixel 8" and "Pixel 9"; the push row's subtitle is checked against this.
StepUpRungs allRungs(int devices = 1)
{
    StepUpRungs r;
    r.passkeyOptions = passkeyOptions();
    r.pushOffered = true;
    for (int i = 0; i < devices; ++i)
        r.pushDevices.push_back({QStringLiteral("dev-%1").arg(i), QStringLiteral("Pixel %1").arg(i + 7),
                                 QStringLiteral("android")});
    r.smsOffered = true;
    r.smsMasked = QStringLiteral("+44 •••• ••• 123");
    r.emailOffered = true;
    r.emailMasked = QStringLiteral("m•••@demo.vorantis.test");
    return r;
}

// The run here is the one the status read reports, separate from the challenge's. Leaving it out
// lets a test see whether the sheet falls back to the challenge's run.
StepUpStatus statusOf(const char *status, std::optional<QString> runId = std::nullopt)
{
    return StepUpStatus{QString::fromUtf8(status), std::nullopt, std::move(runId)};
}

// A UI context of the test's own, outliving every widget of it: the dark
// theme, the bundled fonts, and no motion, so a closed modal goes at once.
struct SheetThemeReset {
    // As a member it is built before the constructor body runs, so the theme and animation
    // settings made there apply to this context.
    ScopedUiContext ui;
    SheetThemeReset()
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        UiContext::current().setAnimationsDisabled(true);
    }
};

// The order of the members matters, because C++ destroys them in reverse. The window goes before
// the container that its sheet was given by reference, the container goes before the client,
// bridge and clock it was built from, and the theme goes last of all.
struct StepUpSheetFlow : ::testing::Test {
    SheetThemeReset theme;
    // The sheet's time moves only when a test calls advance(), so a 2 s poll interval costs no
    // real waiting and poll counts come out exact.
    test::FakeClock clock;
    std::shared_ptr<test::ScriptedStepUpClient> client = std::make_shared<test::ScriptedStepUpClient>();
    std::shared_ptr<test::SoftwarePasskeyBridge> bridge = std::make_shared<test::SoftwarePasskeyBridge>();
    std::shared_ptr<SheetReports> reports = std::make_shared<SheetReports>();
    std::unique_ptr<reactive::Container> container;
    QWidget window;
    // Two optionals are nested here. The probe's `value` is set once the sheet's task has
    // delivered, and the optional inside it is empty when the sheet ended without a verification.
    // So `*result->value` being false means "closed with nothing", not "still open".
    std::shared_ptr<test::TaskProbe<std::optional<StepUpResult>>> result;
    // Turns null by itself when the sheet is deleted, so a wait can test `!sheet` after a close
    // instead of reading a dead pointer.
    QPointer<StepUpSheet> sheet;

    StepUpSheetFlow()
    {
        // The reporter is global. It is set before any sheet exists, and the destructor takes it
        // away again so that later tests do not report into this one.
        setErrorReporter(reports);
        // The overrides receive the very client, bridge and clock held by the fixture, so changing
        // a callback or moving the clock in a test reaches the sheet that is already open.
        container = std::make_unique<reactive::Container>(test::stepUpOverrides(client, bridge, clock));
        window.resize(1000, 700);
        setTheme(&window, vorantisTheme(AppearanceMode::dark));
        window.show();
    }
    // Events are drained while the client, container and reporter still exist, so work left queued
    // by a sheet that a test did not close can still finish. The reporter is cleared last for the
    // same reason.
    ~StepUpSheetFlow() override
    {
        window.hide();
        test::drainEvents();
        setErrorReporter(nullptr);
    }

    // Starts the sheet, waits for its widget to appear and points `result` and `sheet` at the new
    // one. The earlier sheet must be gone by then, since the lookup is by key and could otherwise
    // find the old widget.
    void open(StepUpChallenge challenge)
    {
        result = test::probe(
            showStepUpSheet(&window, *container, std::move(challenge), QStringLiteral("Run Open vent")));
        test::processUntil([&] { return test::findByKey(&window, QStringLiteral("stepup-sheet")); });
        sheet = test::findByKey<StepUpSheet>(&window, QStringLiteral("stepup-sheet"));
        test::drainEvents(); // the authenticator answers
    }
    QWidget *part(const char *key) { return test::findByKey(&window, QString::fromUtf8(key)); }
    // Gives an empty string for a missing widget, for one that is not a label and for a label
    // without text. Where the difference matters, the tests ask part() whether the widget exists.
    QString text(const char *key)
    {
        auto *label = qobject_cast<QLabel *>(part(key));
        return label ? label->text() : QString();
    }
    // Walks a fixed list of keys, so the result shows which rows exist but not where they stand on
    // screen. A comparison with it therefore says nothing about layout.
    QStringList rowKeys()
    {
        QStringList keys;
        for (const char *k : {"stepup-row-passkey", "stepup-row-push", "stepup-row-sms", "stepup-row-email"})
            if (part(k))
                keys << QString::fromUtf8(k);
        return keys;
    }
    SolvaneSettingRow *row(const char *key) { return qobject_cast<SolvaneSettingRow *>(part(key)); }
    QString closeLabel()
    {
        auto *b = qobject_cast<SolvaneButton *>(part("stepup-close"));
        return b ? b->label() : QString();
    }
    // The assertion is fatal for this helper only: when the widget is missing, tap() returns and
    // the calling test carries on to its next line.
    void tap(const char *key)
    {
        QWidget *w = part(key);
        ASSERT_TRUE(w) << key;
        QTest::mouseClick(w, Qt::LeftButton);
        test::drainEvents();
    }
    // Draining after the clock moves lets a poll that has come due run and its answer reach the
    // sheet before the caller checks anything.
    void advance(std::chrono::milliseconds span)
    {
        clock.advance(span);
        test::drainEvents();
    }
    // Waits up to 5 s for two things: the task being done and the widget being gone. The task
    // alone would not be enough, because the next open() could still find the old sheet by its
    // key.
    bool closed()
    {
        return test::processUntil(
            [&] {
                // The closed route goes by deleteLater.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return result && result->done && !test::findByKey(&window, QStringLiteral("stepup-sheet"));
            },
            5000);
    }
};

// A way needs both the challenge's offer and the means to use it: a passkey needs a listed
// credential and an authenticator on this device, and a push needs at least one device to ask.
// Each case opens a fresh sheet and cancels it.
TEST_F(StepUpSheetFlow, OffersTheWaysThisDeviceCanUse)
{
    struct Case {
        const char *name;
        StepUpRungs rungs;
        bool authenticator;
        QStringList rows;
        QString pushSubtitle;
        QString lead;
    };
    StepUpRungs passkeyOnly;
    passkeyOnly.passkeyOptions = passkeyOptions();
    StepUpRungs emptyAllowList;
    // Email is offered too, so the sheet still has a row and the usual lead. That shows the
    // passkey row being left out on its own, apart from the case where nothing is left.
    emptyAllowList.passkeyOptions = passkeyOptions(false);
    emptyAllowList.emailOffered = true;
    // The push is offered but the device list stays empty, so there is nobody to ask and no row is
    // expected.
    StepUpRungs pushWithoutDevices;
    pushWithoutDevices.pushOffered = true;
    const QString choose = QStringLiteral("Choose how to verify this is you.");
    const QString none =
        QStringLiteral("There is no way to verify you on this device right now. Set up a passkey or "
                       "a mobile number in Settings › Sign-in & verification.");
    // The push subtitle names a single device, "Pixel 7", but gives only a number for several, "3
    // devices". When no row remains, the lead changes from the choice to the advice on setting up
    // a way.
    const std::vector<Case> cases = {
        {"everything, with an authenticator",
         allRungs(1),
         true,
         {"stepup-row-passkey", "stepup-row-push", "stepup-row-sms", "stepup-row-email"},
         "Pixel 7",
         choose},
        {"everything, no authenticator",
         allRungs(3),
         false,
         {"stepup-row-push", "stepup-row-sms", "stepup-row-email"},
         "3 devices",
         choose},
        {"a passkey only, no authenticator", passkeyOnly, false, {}, {}, none},
        {"an empty allow list is no passkey", emptyAllowList, true, {"stepup-row-email"}, {}, choose},
        {"push with no device to ask", pushWithoutDevices, true, {}, {}, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before open(), because the sheet asks the bridge while it is opening and the rows
        // depend on the answer.
        bridge->available = c.authenticator;
        open(challengeWith(c.rungs));
        EXPECT_EQ(rowKeys(), c.rows);
        EXPECT_EQ(text("stepup-lead"), c.lead);
        EXPECT_EQ(closeLabel(), QStringLiteral("Cancel"));
        // Skipping here is harmless: the comparison of rowKeys() above has already failed if a row
        // that should be present is not.
        if (SolvaneSettingRow *push = row("stepup-row-push")) {
            EXPECT_EQ(push->subtitle(), c.pushSubtitle);
            EXPECT_EQ(push->kind(), SolvaneRowKind::action);
        }
        if (SolvaneSettingRow *passkey = row("stepup-row-passkey")) {
            EXPECT_EQ(passkey->label(), QStringLiteral("Use a passkey on this device"));
            EXPECT_EQ(passkey->subtitle(), QStringLiteral("The quickest way"));
        }
        if (SolvaneSettingRow *sms = row("stepup-row-sms")) {
            EXPECT_EQ(sms->subtitle(), QStringLiteral("+44 •••• ••• 123"));
        }
        tap("stepup-close");
        ASSERT_TRUE(closed());
        // The first check is that the task delivered at all, the second that what it delivered is
        // empty, which is how a cancelled sheet answers its caller.
        ASSERT_TRUE(result->value);
        EXPECT_FALSE(*result->value);
    }
    // Checked after every case: showing the ways and cancelling makes no request of the backend,
    // not even a withdrawal, since no push was started.
    EXPECT_TRUE(client->calls.isEmpty()) << client->calls.join(',').toStdString();
}

// One sheet goes through three denied pushes and then an expired one. A denial leaves the
// challenge usable and returns to the choice; an expiry spends it.
TEST_F(StepUpSheetFlow, PushWaitsThenDeniedThenExpired)
{
    struct Count {
        int sent;
        QString lead;
    };
    // The lead follows the number in the push answer, not the two devices on the challenge. One
    // gets the singular wording, while two and zero get the plural with the number in brackets.
    const std::vector<Count> counts = {
        {2, "We asked your other devices (2) to approve this. Open the notification on one of them and "
            "approve it."},
        {1, "We asked your other device to approve this. Open the notification there and approve it."},
        {0, "We asked your other devices (0) to approve this. Open the notification on one of them and "
            "approve it."},
    };
    open(challengeWith(allRungs(2)));
    for (const Count &c : counts) {
        // The callback from the last pass stays in place, so it also answers the push made after
        // the loop, with a count of 0.
        client->onPush = [&] { return StepUpPushSent{c.sent}; };
        client->onStatus = [] { return statusOf("pending"); };
        tap("stepup-row-push");
        ASSERT_EQ(sheet->stage(), StepUpSheet::Stage::push);
        EXPECT_EQ(text("stepup-lead"), c.lead);
        EXPECT_EQ(text("stepup-waiting"), QStringLiteral("Waiting for approval…"));
        EXPECT_EQ(client->count("status"), 0) << "the first poll comes 2 s after the answer";
        advance(2s);
        EXPECT_EQ(client->count("status"), 1);
        advance(2s);
        EXPECT_EQ(client->count("status"), 2);
        // The other device denies: back to the choice, every way still offered.
        client->onStatus = [] { return statusOf("denied"); };
        // The third tick, 6 s after the push was answered, is the one that reads the denial.
        advance(2s);
        EXPECT_EQ(sheet->stage(), StepUpSheet::Stage::choose);
        EXPECT_EQ(text("stepup-error"), QStringLiteral("Denied on your other device."));
        EXPECT_EQ(rowKeys().size(), 4);
        EXPECT_FALSE(sheet->isPolling());
        advance(10s);
        // Ten seconds would have held five more polls. The count stays at 3: two that read
        // "pending" and the one that read "denied".
        EXPECT_EQ(client->count("status"), 3) << "no poll after the denial";
        // Starts the next pass from zero. After the last pass it also means that the final check
        // for withdrawals covers only the push that expires.
        client->calls.clear();
    }
    client->onStatus = [] { return statusOf("expired"); };
    tap("stepup-row-push");
    // Asks for the widget itself, because text() would give an empty string for a label that is
    // still there but blank.
    EXPECT_FALSE(part("stepup-error")) << "a new attempt clears the last error";
    advance(2s);
    // A spent sheet offers no rows, and its button reads "Close" instead of "Cancel", as nothing
    // is left to cancel.
    EXPECT_TRUE(sheet->isSpent());
    EXPECT_EQ(rowKeys(), QStringList());
    EXPECT_EQ(text("stepup-error"), QStringLiteral("This verification expired. Start again."));
    EXPECT_EQ(text("stepup-lead"),
              QStringLiteral("This verification can't be used any more. Close this and start again."));
    EXPECT_EQ(closeLabel(), QStringLiteral("Close"));
    tap("stepup-close");
    ASSERT_TRUE(closed());
    EXPECT_FALSE(*result->value);
    EXPECT_EQ(client->count("deny"), 0) << "a settled challenge has nothing to withdraw";
}

// Both words count as success when the status carries a run. A "consumed" status without any run
// is another matter, which the end rule cases cover.
TEST_F(StepUpSheetFlow, APollThatSeesItVerifiedCloses)
{
    for (const char *status : {"verified", "consumed"}) {
        SCOPED_TRACE(status);
        client->onStatus = [status] { return statusOf(status, QStringLiteral("run-7")); };
        open(challengeWith(allRungs(1), QStringLiteral("run-challenge")));
        tap("stepup-row-push");
        advance(2s);
        ASSERT_TRUE(closed());
        ASSERT_TRUE(*result->value);
        // The status reports "run-7" while the challenge was opened with "run-challenge"; the run
        // from the status wins.
        EXPECT_EQ(**result->value, (StepUpResult{QStringLiteral("ch-1"), QStringLiteral("run-7")}));
        EXPECT_EQ(client->count("deny"), 0);
        client->calls.clear();
    }
}

TEST_F(StepUpSheetFlow, OnePollInFlightAndFaultsReportedOnce)
{
    open(challengeWith(allRungs(1)));
    tap("stepup-row-push");
    // A slow status read: the ticks meanwhile are skipped.
    client->statusGate.emplace();
    // The first 2 s start a read that the gate holds open. The next 6 s would bring three more
    // ticks, yet the count stays at 1 because a read is still in flight.
    advance(2s);
    advance(6s);
    EXPECT_EQ(client->count("status"), 1);
    // The gate is completed first, to release the read waiting on it, and then removed so that
    // later reads answer at once. Draining lets that answer land before the next tick, which would
    // otherwise be skipped too.
    client->statusGate->complete(true);
    client->statusGate.reset();
    test::drainEvents();
    advance(2s);
    EXPECT_EQ(client->count("status"), 2);

    // A fault of the client's own (no answer of the backend's) is reported
    // once, and the wait goes on.
    client->onStatus = []() -> StepUpStatus { throw std::runtime_error("malformed status"); };
    advance(2s);
    advance(2s);
    advance(2s);
    // Two reads before the fault and three that throw make 5. Polling went on through each
    // failure, while the reporter heard of it once.
    EXPECT_EQ(client->count("status"), 5);
    EXPECT_EQ(reports->contexts, QStringList{QStringLiteral("step-up poll")});
    EXPECT_EQ(sheet->stage(), StepUpSheet::Stage::push);

    // The backend failing in other ways is ridden out too.
    client->onStatus = []() -> StepUpStatus {
        throw test::stepUpRefusal(503, QStringLiteral("stepup_unavailable"));
    };
    advance(2s);
    EXPECT_EQ(sheet->stage(), StepUpSheet::Stage::push);
    EXPECT_TRUE(sheet->isPolling());

    // A challenge the backend calls expired ends it.
    client->onStatus = []() -> StepUpStatus {
        throw test::stepUpRefusal(410, QStringLiteral("challenge_expired"));
    };
    // A refusal with this code has the same effect as a status that reads "expired": the poll
    // stops, the sheet is spent and the wording is the same.
    advance(2s);
    EXPECT_FALSE(sheet->isPolling());
    EXPECT_TRUE(sheet->isSpent());
    EXPECT_EQ(text("stepup-error"), QStringLiteral("This verification expired. Start again."));
    // Still the one report from the malformed status, so neither the 503 nor the 410 was passed to
    // the reporter.
    EXPECT_EQ(reports->contexts.size(), 1);
}

// A push that is still pending is withdrawn when the sheet ends, whichever way it ends, and the
// withdrawal is tried once even if it fails.
TEST_F(StepUpSheetFlow, AnOpenApprovalIsWithdrawnOnceWhenTheSheetEndsWithoutAResult)
{
    struct Case {
        const char *name;
        std::function<void(StepUpSheetFlow &)> end;
        int denials;
    };
    const std::vector<Case> cases = {
        {"dismissed while polling", [](StepUpSheetFlow &f) { closeModal(f.sheet); }, 1},
        {"cancelled to the choice, then closed",
         [](StepUpSheetFlow &f) {
             // Cancel leaves the push stage without ending the sheet. The approval stays open on
             // the other device, and the withdrawal is sent only once the sheet itself closes.
             f.tap("stepup-push-cancel");
             EXPECT_EQ(f.sheet->stage(), StepUpSheet::Stage::choose);
             EXPECT_FALSE(f.part("stepup-error"));
             EXPECT_EQ(f.client->count("deny"), 0) << "Cancel leaves the other device's request open";
             f.tap("stepup-close");
         },
         1},
        {"the withdrawal fails: it is logged, not repeated",
         [](StepUpSheetFlow &f) {
             // The call is still counted although it throws, so the expected count of 1 shows that
             // the failed withdrawal was not tried again.
             f.client->onDeny = [] { throw test::stepUpRefusal(503, QStringLiteral("stepup_unavailable")); };
             closeModal(f.sheet);
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        client->calls.clear();
        // Takes away a failing withdrawal set by another case, so the cases do not depend on their
        // order.
        client->onDeny = nullptr;
        client->onStatus = [] { return statusOf("pending"); };
        open(challengeWith(allRungs(1)));
        tap("stepup-row-push");
        advance(2s);
        // One poll has been made before the sheet ends. This is the baseline for the later check
        // that the count has not moved.
        ASSERT_EQ(client->count("status"), 1);
        c.end(*this);
        ASSERT_TRUE(closed());
        EXPECT_FALSE(*result->value);
        // The withdrawal may be sent after the sheet has already gone, so it is awaited before it
        // is counted. The 20 s that follow give a second withdrawal or a stray poll the time to
        // show up.
        test::processUntil([&] { return client->count("deny") > 0; }, 2000);
        advance(20s);
        EXPECT_EQ(client->count("status"), 1) << "the poll stopped with the sheet";
        EXPECT_EQ(client->count("deny"), c.denials);
        // Holds for the failing withdrawal as well: it does not reach the error reporter.
        EXPECT_TRUE(reports->contexts.isEmpty());
    }
}

TEST_F(StepUpSheetFlow, PasskeyOutcomes)
{
    struct Case {
        const char *name;
        bool dismiss;
        std::function<StepUpVerified(boost::json::object)> answer;
        std::optional<QString> error; // none: closes with a result
        // Tells apart the two cases that have no error text: an accepted passkey closes the sheet
        // with "run-3", while a dismissed prompt stays on the choice without a message.
        bool closes;
    };
    const std::vector<Case> cases = {
        {"accepted",
         false,
         [](boost::json::object) {
             return StepUpVerified{QStringLiteral("verified"), QStringLiteral("run-3")};
         },
         {},
         true},
        {"prompt dismissed", false, nullptr, {}, false},
        {"refused", false,
         [](boost::json::object) -> StepUpVerified {
             throw test::stepUpRefusal(401, QStringLiteral("passkey_invalid"));
         },
         QStringLiteral("This device's passkey wasn't accepted. Try another way."), false},
        {"an answer that is not verified", false,
         [](boost::json::object) {
             // An answer that arrives normally but does not say "verified" must not close the
             // sheet; it is shown as a failure.
             return StepUpVerified{QStringLiteral("pending"), std::nullopt};
         },
         QStringLiteral("Couldn't verify. Try again."), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        client->calls.clear();
        // An empty answer marks the dismissed case. The bridge then ends the prompt itself, so the
        // client needs no callback for it.
        bridge->dismiss = c.answer == nullptr;
        client->onPasskey = c.answer;
        open(challengeWith(allRungs(1)));
        tap("stepup-row-passkey");
        if (c.closes) {
            ASSERT_TRUE(closed());
            ASSERT_TRUE(*result->value);
            EXPECT_EQ((*result->value)->runId, QStringLiteral("run-3"));
            continue;
        }
        EXPECT_EQ(sheet->stage(), StepUpSheet::Stage::choose);
        EXPECT_FALSE(sheet->isBusy());
        // Turns a missing label into an empty optional, so "no message shown" and "a message
        // without words" do not compare as equal.
        EXPECT_EQ(part("stepup-error") ? std::optional<QString>(text("stepup-error")) : std::nullopt,
                  c.error);
        // A failed or dismissed passkey removes nothing: all four ways can still be tried, the
        // passkey included.
        EXPECT_EQ(rowKeys().size(), 4);
        tap("stepup-close");
        ASSERT_TRUE(closed());
    }
}

// The backend can answer without having sent a code. That closes off neither the challenge nor the
// other ways, so the same sheet goes on to an email code.
TEST_F(StepUpSheetFlow, CodeDispatchThatSendsNothingStaysOnTheChoice)
{
    client->onCodeSend = [](StepUpRung) { return StepUpCodeSent{false, QString(), {}}; };
    open(challengeWith(allRungs(1)));
    tap("stepup-row-sms");
    EXPECT_EQ(sheet->stage(), StepUpSheet::Stage::choose);
    EXPECT_EQ(text("stepup-error"),
              QStringLiteral("That way of verifying isn't available right now. Try another."));
    EXPECT_FALSE(sheet->isSpent());

    client->onCodeSend = [](StepUpRung rung) {
        // Checks from inside the callback that the tapped row reaches the client as the matching
        // way.
        EXPECT_EQ(rung, StepUpRung::email);
        return StepUpCodeSent{true, QStringLiteral("m•••@demo.vorantis.test"), 30s};
    };
    tap("stepup-row-email");
    EXPECT_EQ(sheet->stage(), StepUpSheet::Stage::code);
    EXPECT_TRUE(part("stepup-code"));
    // The code entry takes the place of the rows, so they have to be gone and not just covered.
    EXPECT_FALSE(part("stepup-row-sms"));
}

// Types a code, submits it once and checks where the sheet ends up: on the code for another try,
// on the choice with the challenge spent, or closed with a result.
TEST_F(StepUpSheetFlow, CodeCheckAndTheEndRule)
{
    struct Case {
        const char *name;
        // The run known when the sheet opens. It is the fallback when the backend's answers name
        // none.
        std::optional<QString> challengeRun;
        std::function<StepUpVerified(QString)> verify;
        std::function<StepUpStatus()> status;
        std::optional<QString> closesWithRun; // none: the sheet stays; empty: closes without a run
        QString error;                        // where it stays: the sheet's or the code entry's
        StepUpSheet::Stage stage;
        bool spent;
    };
    // Builds a verify callback that throws the given refusal. It captures by value because the
    // parameters are gone by the time the callback runs. The attempts become part of the message:
    // 2 gives "2 tries left."
    auto refusal = [](int status, const char *code, std::optional<int> attempts = std::nullopt) {
        return [=](QString) -> StepUpVerified {
            throw test::stepUpRefusal(status, QString::fromUtf8(code), attempts);
        };
    };
    // For "challenge_consumed" the status decides. A run on it wins, then the challenge's run, and
    // "verified" without any run still closes with an empty one. "consumed" without a run,
    // "denied" and an unreadable status all spend the sheet. For the other refusals,
    // "dispatch_unknown" closes with the known run, whereas "challenge_expired" spends the sheet
    // even when there is a run.
    const std::vector<Case> cases = {
        {"accepted",
         QStringLiteral("run-1"),
         [](QString code) {
             EXPECT_EQ(code, QStringLiteral("123456"));
             return StepUpVerified{QStringLiteral("verified"), QStringLiteral("run-9")};
         },
         nullptr,
         QStringLiteral("run-9"),
         {},
         StepUpSheet::Stage::code,
         false},
        {"a wrong code stays on the code", std::nullopt, refusal(400, "code_invalid", 2), nullptr,
         std::nullopt, QStringLiteral("That code isn't right. 2 tries left."), StepUpSheet::Stage::code,
         false},
        {"already used, and verified with a run",
         QStringLiteral("run-challenge"),
         refusal(409, "challenge_consumed"),
         [] { return statusOf("verified", QStringLiteral("run-status")); },
         QStringLiteral("run-status"),
         {},
         StepUpSheet::Stage::code,
         false},
        {"already used, verified, the run only on the challenge",
         QStringLiteral("run-challenge"),
         refusal(409, "challenge_consumed"),
         [] { return statusOf("consumed"); },
         QStringLiteral("run-challenge"),
         {},
         StepUpSheet::Stage::code,
         false},
        // Its answer was lost, but the challenge is verified and unspent: the caller can use it.
        {"already used, verified, no run anywhere",
         std::nullopt,
         refusal(409, "challenge_consumed"),
         [] { return statusOf("verified"); },
         QString(),
         {},
         StepUpSheet::Stage::code,
         false},
        {"already used and spent, no run", std::nullopt, refusal(409, "challenge_consumed"),
         [] { return statusOf("consumed"); }, std::nullopt,
         QStringLiteral("This verification was already used. Start again."), StepUpSheet::Stage::choose,
         true},
        {"already used, then denied", QStringLiteral("run-challenge"), refusal(409, "challenge_consumed"),
         [] { return statusOf("denied"); }, std::nullopt, QStringLiteral("Denied on your other device."),
         StepUpSheet::Stage::choose, true},
        {"already used, status unreadable", QStringLiteral("run-challenge"),
         refusal(409, "challenge_consumed"),
         []() -> StepUpStatus { throw test::stepUpRefusal(503, QStringLiteral("stepup_unavailable")); },
         std::nullopt, QStringLiteral("This verification was already used. Start again."),
         StepUpSheet::Stage::choose, true},
        {"not sent to the site, no run", std::nullopt, refusal(502, "dispatch_failed"), nullptr, std::nullopt,
         QStringLiteral(
             "The command was not sent to the site, so nothing changed. Start again to try once more."),
         StepUpSheet::Stage::choose, true},
        {"hand-over unknown: the run is followed",
         QStringLiteral("run-5"),
         refusal(504, "dispatch_unknown"),
         nullptr,
         QStringLiteral("run-5"),
         {},
         StepUpSheet::Stage::code,
         false},
        {"expired, even with a run", QStringLiteral("run-5"), refusal(410, "challenge_expired"), nullptr,
         std::nullopt, QStringLiteral("This verification expired. Start again."), StepUpSheet::Stage::choose,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        client->calls.clear();
        client->onCodeVerify = c.verify;
        client->onStatus = c.status;
        open(challengeWith(allRungs(1), c.challengeRun));
        tap("stepup-row-email");
        ASSERT_EQ(sheet->stage(), StepUpSheet::Stage::code);
        auto *field = qobject_cast<QLineEdit *>(part("code-entry-field"));
        ASSERT_TRUE(field);
        QTest::keyClicks(field, QStringLiteral("123456"));
        tap("code-entry-verify");
        // Stops at whichever outcome comes first. `!sheet` stands before the stage is read,
        // because a closed sheet may already be deleted and the pointer null.
        test::processUntil(
            [&] {
                return result->done || !sheet || sheet->stage() != StepUpSheet::Stage::code ||
                       part("code-entry-error");
            },
            2000);
        EXPECT_EQ(client->count("codeVerify"), 1) << "a refusal is never sent again";
        if (c.closesWithRun) {
            ASSERT_TRUE(closed());
            ASSERT_TRUE(*result->value);
            EXPECT_EQ((*result->value)->challengeId, QStringLiteral("ch-1"));
            // A missing run is turned into an empty string, which is how the table marks "closes
            // without a run".
            EXPECT_EQ((*result->value)->runId.value_or(QString()), *c.closesWithRun);
            continue;
        }
        EXPECT_EQ(sheet->stage(), c.stage);
        EXPECT_EQ(sheet->isSpent(), c.spent);
        // The message stands where the user is: in the code entry while the code can be tried
        // again, and on the sheet once it has gone back to the choice.
        EXPECT_EQ(text(c.stage == StepUpSheet::Stage::code ? "code-entry-error" : "stepup-error"), c.error);
        if (c.spent) {
            EXPECT_EQ(rowKeys(), QStringList());
            EXPECT_EQ(closeLabel(), QStringLiteral("Close"));
        } else {
            tap("code-entry-cancel"); // "Back"
            EXPECT_EQ(sheet->stage(), StepUpSheet::Stage::choose);
            // A wrong code's message belongs to the code entry, so going back must not carry it
            // over to the choice.
            EXPECT_FALSE(part("stepup-error"));
        }
        tap("stepup-close");
        ASSERT_TRUE(closed());
        EXPECT_FALSE(*result->value);
    }
}

// A submission whose answer was lost (no connection, a gateway's 502 or 504)
// is settled by the challenge's status, never worded as a connection problem.
TEST_F(StepUpSheetFlow, ALostAnswerIsSettledByTheChallengesStatus)
{
    // No connection at all: the exception wraps a network error and carries no status, so nothing
    // in it tells whether the backend took the submission.
    const auto lost = [] {
        return StepUpException(std::make_shared<NetworkException>(QStringLiteral("No network connection")),
                               std::nullopt, std::nullopt, std::nullopt);
    };
    // Carries the status 504 but no code from the backend. That separates it from the
    // "dispatch_unknown" refusal with the same status, which closes with the run without a status
    // read.
    const auto gateway = [] {
        return StepUpException(std::make_shared<ApiException>(QStringLiteral("API error: 504"), std::nullopt, 504),
                               504, std::nullopt, std::nullopt);
    };
    enum class Rung { code, passkey };
    struct Case {
        const char *name;
        Rung rung;
        // A function and not a ready exception, so each throw builds a new one.
        std::function<StepUpException()> failure;
        std::function<StepUpStatus()> status;
        std::optional<QString> closesWithRun; // none: the sheet stays; empty: closes without a run
        QString error;                        // the code entry's (code) or the sheet's (passkey, spent)
        bool spent = false;
    };
    // The two wordings keep apart what is known. A status that could be read and is not verified
    // allows a flat "not accepted"; one that could not be read allows only "may have been
    // accepted".
    const QString codeNotTaken =
        QStringLiteral("The answer was lost on the way and your code was not accepted. Check the code again.");
    const QString codeMaybe = QStringLiteral("Your code may have been accepted: its answer was lost and we "
                                             "couldn't check. Check the code again to find out; nothing is "
                                             "done twice.");
    // Throws a plain runtime error, not a refusal, to show that any failure to read the status
    // counts as not knowing.
    const auto unreadable = []() -> StepUpStatus { throw std::runtime_error("no answer"); };
    // The first half of a message follows the failure: a lost connection says the answer was lost
    // on the way, a gateway says the server had a problem. "denied" leaves the code open for
    // another try here, although the same status after "challenge_consumed" spends the sheet.
    const std::vector<Case> cases = {
        {"code: verified, the run on the status", Rung::code, lost,
         [] { return statusOf("consumed", QStringLiteral("run-status")); }, QStringLiteral("run-status"), {}},
        {"code: verified, the run only on the challenge", Rung::code, gateway, [] { return statusOf("verified"); },
         QStringLiteral("run-challenge"), {}},
        {"code: still open", Rung::code, lost, [] { return statusOf("pending"); }, std::nullopt, codeNotTaken},
        {"code: denied meanwhile is not taken either", Rung::code, gateway, [] { return statusOf("denied"); },
         std::nullopt,
         QStringLiteral("The server had a problem and your code was not accepted. Check the code again.")},
        {"code: unreadable", Rung::code, lost, unreadable, std::nullopt, codeMaybe},
        {"code: expired", Rung::code, lost, [] { return statusOf("expired"); }, std::nullopt,
         QStringLiteral("This verification expired. Start again."), true},
        {"passkey: verified", Rung::passkey, lost, [] { return statusOf("verified"); },
         QStringLiteral("run-challenge"), {}},
        {"passkey: still open", Rung::passkey, gateway, [] { return statusOf("pending"); }, std::nullopt,
         QStringLiteral("The server had a problem and your passkey was not accepted. Try again.")},
        {"passkey: lost, still open", Rung::passkey, lost, [] { return statusOf("pending"); }, std::nullopt,
         QStringLiteral("The answer was lost on the way and your passkey was not accepted. Try again.")},
        {"passkey: unreadable", Rung::passkey, lost, unreadable, std::nullopt,
         QStringLiteral("Your passkey may have been accepted: its answer was lost and we couldn't check. Try "
                        "again to find out; nothing is done twice.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        client->calls.clear();
        // A copy that the callbacks capture by value, so they do not depend on the table once they
        // are stored on the client.
        const auto failure = c.failure;
        client->onCodeVerify = [failure](QString) -> StepUpVerified { throw failure(); };
        client->onPasskey = [failure](boost::json::object) -> StepUpVerified { throw failure(); };
        client->onStatus = c.status;
        open(challengeWith(allRungs(1), QStringLiteral("run-challenge")));
        if (c.rung == Rung::code) {
            tap("stepup-row-email");
            ASSERT_EQ(sheet->stage(), StepUpSheet::Stage::code);
            QTest::keyClicks(qobject_cast<QLineEdit *>(part("code-entry-field")), QStringLiteral("123456"));
            tap("code-entry-verify");
        } else {
            tap("stepup-row-passkey");
        }
        // Waits on isBusy() and not on the stage, since several outcomes leave the stage as it
        // was.
        test::processUntil([&] { return result->done || (sheet && !sheet->isBusy()); }, 2000);
        EXPECT_EQ(client->count(c.rung == Rung::code ? "codeVerify" : "passkey"), 1);
        // This one read settles the submission. It is not a poll, and it is not repeated when it
        // throws.
        EXPECT_EQ(client->count("status"), 1) << "the challenge is read back once";
        if (c.closesWithRun) {
            ASSERT_TRUE(closed());
            ASSERT_TRUE(*result->value);
            EXPECT_EQ((*result->value)->runId.value_or(QString()), *c.closesWithRun);
            continue;
        }
        // An expired challenge sends even a code submission back to the choice, so its stage and
        // message are looked for there, as for a passkey.
        const bool onCode = c.rung == Rung::code && !c.spent;
        EXPECT_EQ(sheet->stage(), onCode ? StepUpSheet::Stage::code : StepUpSheet::Stage::choose);
        EXPECT_EQ(sheet->isSpent(), c.spent);
        EXPECT_EQ(text(onCode ? "code-entry-error" : "stepup-error"), c.error);
        if (onCode)
            tap("code-entry-cancel");
        tap("stepup-close");
        ASSERT_TRUE(closed());
        EXPECT_FALSE(*result->value);
    }
}

// A push or a code dispatch whose answer was lost may have gone out: the
// sheet waits for the approval, or offers the field for the code.
TEST_F(StepUpSheetFlow, APushOrCodeThatMayHaveGoneOut)
{
    const auto lost = [] {
        return StepUpException(std::make_shared<NetworkException>(QStringLiteral("Connection timed out")),
                               std::nullopt, std::nullopt, std::nullopt);
    };
    // The push call fails without an answer, yet the sheet is expected to enter the push stage and
    // poll as if the request had gone out.
    client->onPush = [lost]() -> StepUpPushSent { throw lost(); };
    client->onStatus = [] { return statusOf("pending"); };
    open(challengeWith(allRungs(2)));
    tap("stepup-row-push");
    EXPECT_EQ(sheet->stage(), StepUpSheet::Stage::push);
    EXPECT_TRUE(sheet->isPolling());
    EXPECT_EQ(text("stepup-lead"),
              QStringLiteral("We may have asked your other devices to approve this: the answer was lost on the "
                             "way. If a notification arrives on one of them, approve it there."));
    // Takes effect at the next poll. The challenge has no run of its own here, so "run-2" can only
    // come from the status.
    client->onStatus = [] { return statusOf("verified", QStringLiteral("run-2")); };
    advance(2s);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(*result->value);
    EXPECT_EQ((*result->value)->runId, QStringLiteral("run-2"));
    // The log is not cleared in this test, so this zero is also the starting point for the single
    // withdrawal expected from the next sheet.
    EXPECT_EQ(client->count("deny"), 0);

    // Abandoned while it may be out there: withdrawn.
    open(challengeWith(allRungs(2)));
    client->onStatus = [] { return statusOf("pending"); };
    tap("stepup-row-push");
    tap("stepup-push-cancel");
    tap("stepup-close");
    ASSERT_TRUE(closed());
    EXPECT_TRUE(test::processUntil([&] { return client->count("deny") == 1; }));

    // Stays in place for the resend further down, so both the first code and the new one lose
    // their answers.
    client->onCodeSend = [lost](StepUpRung) -> StepUpCodeSent { throw lost(); };
    open(challengeWith(allRungs(1)));
    tap("stepup-row-sms");
    EXPECT_EQ(sheet->stage(), StepUpSheet::Stage::code);
    EXPECT_TRUE(part("code-entry-field"));
    EXPECT_EQ(text("code-entry-lead"), QStringLiteral("A code may be on its way to +44 •••• ••• 123: the "
                                                      "answer was lost on the way. Type it when it arrives, "
                                                      "or send a new one."));
    // A new code whose answer is lost says it may be coming, not to check the connection.
    tap("code-entry-resend");
    // text() is empty both before the label exists and while it is blank, so this waits until
    // there are words to compare.
    test::processUntil([&] { return !text("code-entry-error").isEmpty(); }, 2000);
    EXPECT_EQ(text("code-entry-error"),
              QStringLiteral("A new code may be on its way: the answer was lost on the way. If none arrives, "
                             "send another."));
    // The first dispatch and the tapped resend make 2; a lost answer does not make the sheet send
    // another code by itself.
    EXPECT_EQ(client->count("codeSend"), 2);
    tap("code-entry-cancel");
    tap("stepup-close");
    ASSERT_TRUE(closed());
}

// Pictures of every stage, dark and light, for people to look at.
TEST_F(StepUpSheetFlow, Snapshots)
{
    // One sheet per theme is walked through all the stages in turn, so each step has to leave it
    // in a state from which the next can be reached.
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        const QString suffix =
            mode == AppearanceMode::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        // The fixture set both the application and the window to dark, so both are switched for
        // each pass.
        setApplicationTheme(vorantisTheme(mode));
        setTheme(&window, vorantisTheme(mode));
        client->onStatus = [] { return statusOf("pending"); };
        client->onPush = [] { return StepUpPushSent{2}; };
        open(challengeWith(allRungs(2)));
        test::snapshot(&window, QStringLiteral("stepup-choose") + suffix);
        // The gate holds the passkey prompt open, so the picture shows the sheet waiting for it.
        bridge->prompt.emplace();
        tap("stepup-row-passkey");
        test::snapshot(&window, QStringLiteral("stepup-passkey") + suffix);
        // Set before the gate is completed, so the prompt ends as dismissed. Were it accepted, the
        // sheet could close here and the later stages would never be drawn.
        bridge->dismiss = true;
        bridge->prompt->complete(true);
        bridge->prompt.reset();
        test::drainEvents();
        bridge->dismiss = false;
        tap("stepup-row-push");
        test::snapshot(&window, QStringLiteral("stepup-push") + suffix);
        // A denial ends the push but leaves the challenge usable, which is what lets the same
        // sheet go on to the text message code.
        client->onStatus = [] { return statusOf("denied"); };
        advance(2s);
        test::snapshot(&window, QStringLiteral("stepup-denied") + suffix);
        tap("stepup-row-sms");
        test::snapshot(&window, QStringLiteral("stepup-code") + suffix);
        // An expired challenge is the refusal that brings the sheet from the code stage to the
        // spent one for the last picture.
        client->onCodeVerify = [](QString) -> StepUpVerified {
            throw test::stepUpRefusal(410, QStringLiteral("challenge_expired"));
        };
        QTest::keyClicks(qobject_cast<QLineEdit *>(part("code-entry-field")), QStringLiteral("123456"));
        tap("code-entry-verify");
        test::processUntil([&] { return sheet->isSpent(); }, 2000);
        test::snapshot(&window, QStringLiteral("stepup-spent") + suffix);
        tap("stepup-close");
        ASSERT_TRUE(closed());
        client->onCodeVerify = nullptr;
    }
}

} // namespace

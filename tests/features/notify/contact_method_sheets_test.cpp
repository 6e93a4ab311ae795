// The contact-method sheets: what the method sheet offers for each state and
// what each row closes with, the timing sheet's rows, the add and rename
// forms' checks, and the verification sheet on a fake clock against the
// stand-in (the count-down, tries left, the standing code sent again, the
// three starts, a malformed code, and routing a checked method at once).

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_field.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/features/notify/contact_method_modals.h"
#include "app/features/notify/notify_providers.h"
#include "tests/features/notify/notify_rig.h"
#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"
#include "tests/support/snapshot.h"
#include "tests/support/task_outcome.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::test {
namespace contact_method_sheets {

// Builds a text-message method that differs between cases only in its state, its timing and the
// status-updates lock. An empty `fires` list stands for a method no alarm is routed to, which the
// silent case below relies on; the default {0, 5} counts as routed.
NotifyMethod sheetMethod(NotifyMethodState state, std::vector<qint64> fires = {0, 5}, bool locked = false)
{
    NotifyMethod m;
    m.id = QStringLiteral("m1");
    m.channel = QStringLiteral("sms");
    m.label = QStringLiteral("Cell");
    m.display = QStringLiteral("+44 7700 900123");
    m.state = state;
    m.firesAfterMinutes = std::move(fires);
    m.statusUpdatesLocked = locked;
    return m;
}

// Supplies a prefix, a hint and a disclaimer so that the add form has something to show in each of
// those places. The test checks these strings word for word, so a change here has to be made there
// as well.
NotifyChannel smsOffer()
{
    NotifyChannel c;
    c.channel = QStringLiteral("sms");
    c.available = true;
    c.fieldId = QStringLiteral("phone_number");
    c.prefix = QStringLiteral("+1");
    c.hint = QStringLiteral("US mobile numbers only.");
    c.disclaimer = QStringLiteral("Standard rates apply.");
    return c;
}

// Base fixture for the sheets. The sheets open over one real, shown window, and the helpers find
// their parts by key inside it, so two sheets that use the same keys must not be open at the same
// time.
struct Sheets : ::testing::Test {
    NotifyRig rig;
    Sheets()
    {
        // A fixed size keeps the layout and the snapshots alike from run to run, and the window
        // has to be shown before the sheets on it can take taps and focus.
        rig.window.resize(720, 1000);
        rig.window.show();
    }
    QWidget *part(const QString &key) { return rig.part(key); }
    SolvaneSettingRow *row(const QString &key) { return findByKey<SolvaneSettingRow>(&rig.window, key); }
    // Gives an empty string when the body or its title label is not there, so a missing sheet
    // shows up as a failed comparison with the expected title and not as a crash.
    QString title(const char *bodyKey)
    {
        auto *body = findByKey<SolvaneModalBody>(&rig.window, QString::fromLatin1(bodyKey));
        return body && body->titleLabel() ? body->titleLabel()->text() : QString();
    }
    // The text field itself carries the form key with "-field" added: "rename-name" is found as
    // "rename-name-field". Typing through the rig uses the plain key.
    SolvaneTextField *field(const QString &key)
    {
        return findByKey<SolvaneTextField>(&rig.window, key + "-field");
    }
    // Waits until the keyed part is gone from the window. Tests call it before they open the next
    // sheet, because a closing sheet that is still in the tree would satisfy the next wait for the
    // same key.
    bool closed(const QString &key)
    {
        return processUntil([&] {
            // Qt does not deliver deferred deletions while events are merely pumped without a
            // running event loop, so a widget released with deleteLater would stay findable.
            // Sending them by hand lets the wait end.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            rig.settle();
            return !part(key);
        });
    }
};

// Runs one sheet per case: open it, compare its rows with the method's state, tap one row and
// check the action the task ends with. Between them the cases tap five different rows, so each
// also covers one way out of the sheet.
TEST_F(Sheets, TheMethodSheetOffersWhatTheStateAllowsAndClosesWithTheRowsAction)
{
    NotifySelf doc;
    doc.reachable = true;
    struct Case {
        const char *name;
        NotifyMethod method;
        QString codeRow; // empty: none
        bool statusSwitch;
        // Key of the row to tap; `action` is what the sheet must then close with.
        QString tapped;
        MethodSheetAction action;
    };
    const std::vector<Case> cases{
        {"live",
         sheetMethod(NotifyMethodState::live),
         {},
         true,
         "method-sheet-timing",
         MethodSheetAction::setTiming},
        {"unverified", sheetMethod(NotifyMethodState::unverified), "Enter the code", true,
         "method-sheet-code", MethodSheetAction::verify},
        {"stopped, status updates locked", sheetMethod(NotifyMethodState::stopped, {5}, true),
         "Send a new code", false, "method-sheet-rename", MethodSheetAction::rename},
        {"silent",
         sheetMethod(NotifyMethodState::silent, {}),
         {},
         true,
         "method-sheet-status-updates",
         MethodSheetAction::toggleStatusUpdates},
        {"remove",
         sheetMethod(NotifyMethodState::live),
         {},
         true,
         "method-sheet-remove",
         MethodSheetAction::remove},
    };
    // All cases share the method id and the sheet's keys, so each pass has to end with the sheet
    // gone. Otherwise the next pass could read the rows of the previous one.
    for (const Case &c : cases) {
        auto chosen = startTask(showMethodSheet(&rig.window, c.method, doc, QStringLiteral("North Works")));
        ASSERT_TRUE(processUntil([&] { return part("method-sheet-state"); })) << c.name;
        EXPECT_EQ(title("method-sheet"), QStringLiteral("Cell")) << c.name;
        // A missing code row is read as an empty string, which equals the empty `codeRow` of the
        // live, silent and remove cases. One comparison thus covers both the wording of the row
        // and its absence.
        EXPECT_EQ(row("method-sheet-code") ? row("method-sheet-code")->label() : QString(), c.codeRow)
            << c.name;
        EXPECT_EQ(part("method-sheet-status-updates") != nullptr, c.statusSwitch) << c.name;
        // The timing row asks for attention exactly when nothing is routed to the method. Only the
        // silent case has an empty list; the stopped case still has {5} and must stay quiet here.
        EXPECT_EQ(row("method-sheet-timing")->attention(), c.method.firesAfterMinutes.empty()) << c.name;
        if (c.method.firesAfterMinutes.empty()) {
            EXPECT_EQ(row("method-sheet-timing")->value(), QStringLiteral("Nothing is routed to it"));
        }
        if (c.method.state == NotifyMethodState::stopped) {
            EXPECT_EQ(
                row("method-sheet-code")->subtitle(),
                QStringLiteral("Send a new 6-digit code and enter it to start using +44 7700 900123 again."));
        }
        EXPECT_EQ(row("method-sheet-remove")->subtitle(),
                  QStringLiteral("Alarms at North Works will stop using +44 7700 900123."));
        ASSERT_TRUE(rig.tap(c.tapped)) << c.name;
        ASSERT_TRUE(processUntil([&] { return chosen->done; })) << c.name;
        // The outcome has two layers: whether the task produced a result, and whether that result
        // holds a choice. The comparison passes only when both are filled and the action matches.
        EXPECT_EQ(chosen->value, std::optional(std::optional(c.action))) << c.name;
        ASSERT_TRUE(closed("method-sheet"));
    }
    EXPECT_EQ(methodSheetActionName(MethodSheetAction::toggleStatusUpdates),
              QStringLiteral("MethodSheetAction.toggleStatusUpdates"));
    EXPECT_EQ(verifyStartName(VerifyStart::needsNewCode), QStringLiteral("VerifyStart.needsNewCode"));
}

// Covers both ways a timing can relate to the presets. {0, 10} matches none of the five, so it
// gets a row of its own, selected, and comes back unchanged when tapped. The empty list matches
// the last preset, so that one is selected and no extra row appears.
TEST_F(Sheets, TheTimingSheetKeepsATimingSetOutsideTheAppAndSelectsAPreset)
{
    auto kept = startTask(showFiresSheet(&rig.window, {0, 10}, QStringLiteral("Cell")));
    ASSERT_TRUE(processUntil([&] { return part("fires-sheet-current"); }));
    EXPECT_EQ(title("fires-sheet"), QStringLiteral("When should Cell reach you?"));
    EXPECT_EQ(row("fires-sheet-current")->label(),
              QStringLiteral("Alerts you straight away, then after 10 minutes"));
    EXPECT_TRUE(row("fires-sheet-current")->isSelected());
    // With the extra row selected, none of the presets 0 to 4 may be, or the sheet would show two
    // timings as current.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(row(QStringLiteral("fires-sheet-preset-%1").arg(i))->isSelected()) << i;
    snapshot(&rig.window, QStringLiteral("notify-fires-sheet"));
    ASSERT_TRUE(rig.tap(QStringLiteral("fires-sheet-current")));
    ASSERT_TRUE(processUntil([&] { return kept->done; }));
    EXPECT_EQ(kept->value, std::optional(std::optional(std::vector<qint64>{0, 10})));
    ASSERT_TRUE(closed("fires-sheet"));

    auto never = startTask(showFiresSheet(&rig.window, {}, QStringLiteral("Cell")));
    ASSERT_TRUE(processUntil([&] { return part("fires-sheet-preset-4"); }));
    EXPECT_FALSE(part("fires-sheet-current"));
    EXPECT_TRUE(row("fires-sheet-preset-4")->isSelected());
    ASSERT_TRUE(rig.tap(QStringLiteral("fires-sheet-preset-1")));
    ASSERT_TRUE(processUntil([&] { return never->done; }));
    // Preset 1 stands for {0, 5}: straight away and again after five minutes. The result is the
    // list of minutes, not the index of the row.
    EXPECT_EQ(never->value, std::optional(std::optional(std::vector<qint64>{0, 5})));
}

// The timings are one group of choices: the arrow keys move through them,
// Home and End to the ends, and moving picks nothing.
TEST_F(Sheets, TheArrowKeysMoveThroughTheTimings)
{
    // Qt reports a focus widget only for the active window, and a test window is not sure to be
    // activated by the platform. Without this the focus checks below could see null.
    QApplication::setActiveWindow(&rig.window);
    // {0, 10} is used again because it adds the row for the current timing, giving six stops: that
    // row first, then presets 0 to 4.
    auto picked = startTask(showFiresSheet(&rig.window, {0, 10}, QStringLiteral("Cell")));
    ASSERT_TRUE(processUntil([&] { return part("fires-sheet-preset-4"); }));
    QWidget *current = part("fires-sheet-current");
    current->setFocus(Qt::TabFocusReason);
    // The focus goes from the current row down to preset 0, with End to preset 4, up to preset 3,
    // with Home back to the current row and down to preset 0 once more. Every key goes to the
    // widget that holds the focus by then, so one wrong step upsets those after it.
    QTest::keyClick(current, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), part("fires-sheet-preset-0"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(QApplication::focusWidget(), part("fires-sheet-preset-4"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), part("fires-sheet-preset-3"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(QApplication::focusWidget(), current);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Lets pending work run first, so that a choice wrongly made by an arrow key would have had
    // the chance to finish the task before it is checked.
    rig.settle();
    EXPECT_FALSE(picked->done) << "moving picks nothing";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(processUntil([&] { return picked->done; }));
    // Return picks the row the focus stopped on, preset 0. The expected minutes come from the
    // preset table itself, so this check holds when that timing is changed.
    EXPECT_EQ(picked->value, std::optional(std::optional(notify_copy::timingPresets()[0].minutes)));
}

// Walks both forms through a refused and an accepted submission. A refused one puts its errors on
// the fields and leaves the task open; an accepted one closes the sheet with trimmed text.
TEST_F(Sheets, TheAddAndRenameFormsCheckOnlyWhenSent)
{
    NotifySelf doc;
    auto added = startTask(showAddMethodSheet(&rig.window, smsOffer(), doc, QStringLiteral("North Works")));
    ASSERT_TRUE(processUntil([&] { return part("add-method-destination"); }));
    EXPECT_EQ(title("add-method-sheet"), QStringLiteral("Add a text message"));
    EXPECT_EQ(field("add-method-destination")->prefix(), QStringLiteral("+1"));
    EXPECT_EQ(rig.text("add-method-destination-hint"), QStringLiteral("US mobile numbers only."));
    EXPECT_EQ(rig.text("add-method-disclaimer"), QStringLiteral("Standard rates apply."));
    EXPECT_EQ(field("add-method-name")->text(), QStringLiteral("Cell"));
    EXPECT_EQ(field("add-method-destination")->errorText(), QString()) << "nothing is checked before sending";
    // The name starts out filled with "Cell", so it has to be overwritten to provoke its error.
    // Three spaces count as no name, and the destination was not touched, so one tap must bring up
    // both errors.
    rig.type(QStringLiteral("add-method-name"), QStringLiteral("   "));
    ASSERT_TRUE(rig.tap(QStringLiteral("add-method-submit")));
    EXPECT_EQ(field("add-method-destination")->errorText(), QStringLiteral("Enter phone number"));
    EXPECT_EQ(field("add-method-name")->errorText(), QStringLiteral("Give it a name"));
    EXPECT_FALSE(added->done);
    // The outer spaces are there to be trimmed while the inner one must survive: " 555 0100 "
    // becomes "555 0100".
    rig.type(QStringLiteral("add-method-destination"), QStringLiteral(" 555 0100 "));
    rig.type(QStringLiteral("add-method-name"), QStringLiteral(" Work cell "));
    ASSERT_TRUE(rig.tap(QStringLiteral("add-method-submit")));
    ASSERT_TRUE(processUntil([&] { return added->done; }));
    // The prefix is shown only: the value is what was typed.
    EXPECT_EQ(added->value, std::optional(std::optional(
                                AddMethodResult{QStringLiteral("Work cell"), QStringLiteral("555 0100")})));
    ASSERT_TRUE(closed("add-method-sheet"));

    auto renamed =
        startTask(showRenameMethodSheet(&rig.window, QStringLiteral("Cell"), QStringLiteral("+1 555 0100")));
    ASSERT_TRUE(processUntil([&] { return part("rename-name"); }));
    EXPECT_EQ(rig.text("rename-note"),
              QStringLiteral(
                  "Only the name changes. +1 555 0100 stays as it is — a destination cannot be edited, only "
                  "replaced."));
    rig.type(QStringLiteral("rename-name"), QStringLiteral("   "));
    ASSERT_TRUE(rig.tap(QStringLiteral("rename-save")));
    EXPECT_EQ(field("rename-name")->errorText(), QStringLiteral("Give it a name"));
    rig.type(QStringLiteral("rename-name"), QStringLiteral("  Mobile "));
    ASSERT_TRUE(rig.tap(QStringLiteral("rename-save")));
    ASSERT_TRUE(processUntil([&] { return renamed->done; }));
    EXPECT_EQ(renamed->value, std::optional(std::optional(QStringLiteral("Mobile"))));
}

struct VerifySheet : Sheets {
    QString workEmail; // the manager's unverified method at North Works
    // Outcome of the sheet opened last. Another `open` replaces it, so a test has to check the
    // result of one sheet before opening the next.
    std::shared_ptr<TaskOutcome<std::optional<bool>>> sheet;

    void SetUp() override
    {
        rig.start(kManager, {kNorthWorks}, kNorthWorks);
        // Listens while the document loads, then the wait below holds until it has a value; the
        // loop after it reads that value without a check.
        auto routing = rig.container->listen(selfNotifyProvider(kNorthWorks.slug), [](const auto &) {});
        ASSERT_TRUE(rig.runUntil(
            [&] { return rig.container->read(selfNotifyProvider(kNorthWorks.slug)).hasValue(); }));
        for (const NotifyMethod &m :
             rig.container->read(selfNotifyProvider(kNorthWorks.slug)).valueOrNull()->methods)
            if (m.label == QLatin1String("Work email"))
                workEmail = m.id;
        // `open` falls back to this id when none is passed, so an empty one would send the later
        // requests to no method. The set-up fails here instead.
        ASSERT_FALSE(workEmail.isEmpty());
    }
    // `channel` and `display` shape what the sheet says, while the method id decides which method
    // the requests reach. A test can therefore show a phone number and still act on the manager's
    // email method. Returns once the code field or the result page is there.
    void open(VerifyStart start, std::optional<QDateTime> cooldown = std::nullopt, QString id = {},
              QString channel = QStringLiteral("email"),
              QString display = QStringLiteral("max.manager@northworks.example"))
    {
        VerifySheetArgs args;
        args.channel = std::move(channel);
        args.site = kNorthWorks.slug;
        args.cooldownEndsAt = cooldown;
        args.display = std::move(display);
        args.methodId = id.isEmpty() ? workEmail : id;
        args.siteName = kNorthWorks.name;
        args.start = start;
        sheet = startTask(showVerifyCodeSheet(&rig.window, *rig.container, std::move(args)));
        ASSERT_TRUE(processUntil([&] { return part("verify-code") || part("verify-result"); }));
    }
    SolvaneButton *button(const char *key)
    {
        return findByKey<SolvaneButton>(&rig.window, QString::fromLatin1(key));
    }
    // Tells a part that is visible from one that exists but is hidden, which `part` alone cannot
    // do. The count-down, info and error lines are checked this way.
    bool shown(const char *key)
    {
        QWidget *w = part(QString::fromLatin1(key));
        return w && w->isVisibleTo(&rig.window);
    }
    // Waits until the check button has stopped loading or is gone. A wrong code leaves the button
    // in place, while an accepted one replaces the form with the result page.
    void enter(const QString &code)
    {
        rig.type(QStringLiteral("verify-code"), code);
        ASSERT_TRUE(rig.tap(QStringLiteral("verify-check")));
        ASSERT_TRUE(
            rig.runUntil([&] { return !button("verify-check") || !button("verify-check")->isLoading(); }));
    }
    // Derives a code that cannot match from the one mailed: 482913 gives 482914. 999999 would grow
    // to seven digits and be refused for its length, so it becomes 100000.
    QString wrongCode()
    {
        const QString code = rig.mailedCode(QStringLiteral("max.manager@northworks.example"));
        return QString::number(code.toInt() == 999999 ? 100000 : code.toInt() + 1);
    }
};

TEST_F(VerifySheet, TheCountDownTicksOnceASecondAndTheNewCodeWaitsForIt)
{
    // Taken before the sheet opens, so the comparison after the count-down sees only timers the
    // sheet has added and left behind.
    const int baseline = rig.clock.pendingTimers(); // the stand-in's own
    open(VerifyStart::codeSent, rig.clock.now().addSecs(42));
    EXPECT_EQ(title("verify-body"), QStringLiteral("Check your email"));
    EXPECT_EQ(rig.text("verify-intro"),
              QStringLiteral("We sent a 6-digit code to max.manager@northworks.example. Until "
                             "you enter it, alarms will not use this contact method."));
    EXPECT_EQ(rig.text("verify-cooldown"), QStringLiteral("You can send a new code in 42s."));
    EXPECT_FALSE(rig.enabled(QStringLiteral("verify-resend")));
    rig.clock.advance(1s);
    rig.settle();
    EXPECT_EQ(rig.text("verify-cooldown"), QStringLiteral("You can send a new code in 41s."));
    // Starting from 42 seconds, 1 and then 40 have passed, which leaves 1. Stopping one second
    // short shows that the button stays disabled right up to the end.
    rig.clock.advance(40s);
    rig.settle();
    EXPECT_EQ(rig.text("verify-cooldown"), QStringLiteral("You can send a new code in 1s."));
    EXPECT_FALSE(rig.enabled(QStringLiteral("verify-resend")));
    rig.clock.advance(1s);
    rig.sim.now = rig.clock.now();
    rig.settle();
    EXPECT_FALSE(shown("verify-cooldown"));
    EXPECT_TRUE(rig.enabled(QStringLiteral("verify-resend")));
    EXPECT_EQ(rig.clock.pendingTimers(), baseline) << "the ticker stops with the cool-down";

    // The code sent two minutes before the start is still standing: the same one again.
    rig.requests.clear();
    ASSERT_TRUE(rig.tap(QStringLiteral("verify-resend")));
    ASSERT_TRUE(rig.runUntil([&] { return shown("verify-info"); }));
    EXPECT_EQ(
        rig.text("verify-info"),
        QStringLiteral("That's the same code as before — if the first message turns up, it still works."));
    EXPECT_EQ(rig.text("verify-intro"),
              QStringLiteral("Type the 6-digit code we sent to max.manager@northworks.example."));
    // The accepted request starts a fresh wait of 60 seconds, although the code it sent is the
    // same one.
    EXPECT_EQ(rig.text("verify-cooldown"), QStringLiteral("You can send a new code in 60s."));
    EXPECT_FALSE(rig.enabled(QStringLiteral("verify-resend")));
}

TEST_F(VerifySheet, WrongCodesSayHowManyTriesAreLeftUntilNone)
{
    // Lowered to three so that the loop below can use up the tries: the answers go from 2 left to
    // 1 left to none, and a fourth attempt gets the same refusal as the third.
    rig.sim.backend().notify().site(kNorthWorks.slug).verifyAttempts = 3;
    open(VerifyStart::codeSent);
    rig.requests.clear();
    // A code of the wrong length is turned down by the sheet itself and costs no try, which is why
    // the first full wrong code below still reports 2 left.
    rig.type(QStringLiteral("verify-code"), QStringLiteral("12345"));
    ASSERT_TRUE(rig.tap(QStringLiteral("verify-check")));
    EXPECT_EQ(rig.text("verify-error"), QStringLiteral("Enter the 6-digit code from your message."));
    EXPECT_TRUE(rig.requests.isEmpty()) << "five digits are not sent";

    for (const QString &expected : {QStringLiteral("That code doesn't match. 2 tries left."),
                                    QStringLiteral("That code doesn't match. 1 try left."),
                                    QStringLiteral("Too many tries. Send a new code to start again."),
                                    QStringLiteral("Too many tries. Send a new code to start again.")}) {
        enter(wrongCode());
        EXPECT_EQ(rig.text("verify-error"), expected);
    }
    // Past the cool-down a new code replaces the spent one.
    rig.clock.advance(61s);
    rig.sim.now = rig.clock.now();
    rig.settle();
    ASSERT_TRUE(rig.tap(QStringLiteral("verify-resend")));
    ASSERT_TRUE(rig.runUntil([&] { return shown("verify-info"); }));
    EXPECT_EQ(rig.text("verify-info"), QStringLiteral("A new code is on its way."));
    EXPECT_FALSE(shown("verify-error")) << "a new request clears the old error";
    // The code is read from the mail again after the resend, because the one mailed before is
    // spent.
    enter(rig.mailedCode(QStringLiteral("max.manager@northworks.example")));
    ASSERT_TRUE(rig.runUntil([&] { return part("verify-result"); }));
    EXPECT_EQ(title("verify-body"), QStringLiteral("Done"));
}

TEST_F(VerifySheet, EachStartHasItsOpeningAndARefusedNewCodeMovesTheCountDown)
{
    open(VerifyStart::sendFailed, std::nullopt, {}, QStringLiteral("sms"), QStringLiteral("+44 7700 900999"));
    EXPECT_EQ(title("verify-body"), QStringLiteral("Send a new code"));
    EXPECT_EQ(rig.text("verify-intro"),
              QStringLiteral(
                  "+44 7700 900999 is saved, but nothing has been sent to it yet. Send a new code, then type "
                  "it in here."));
    EXPECT_EQ(rig.text("verify-error"),
              QStringLiteral("We could not send the code. Tap \"Send a new code\" to try again."));
    // With no code sent yet, asking for one is the main step, so the resend button takes the
    // primary look and the check button steps back.
    EXPECT_EQ(button("verify-resend")->variant(), SolvaneButtonVariant::primary);
    EXPECT_EQ(button("verify-check")->variant(), SolvaneButtonVariant::secondary);
    snapshot(&rig.window, QStringLiteral("notify-verify-send-failed"));

    // Refused for a cool-down the backend names: the count-down follows it.
    const std::string rule =
        "POST /me/notify/*/methods/*/resend status=429 body={\"detail\":{\"code\":\"resend_cooldown\","
        "\"message\":\"Wait a moment.\",\"cooldownEndsAt\":\"" +
        rig.clock.now().addSecs(30).toString(Qt::ISODate).toStdString() + "\"}}";
    // Makes the next resend fail with a 429 that carries an end time 30 seconds from the fake
    // clock's now. As the clock stands still, the count-down must read exactly 30s.
    rig.fault(rule.c_str());
    ASSERT_TRUE(rig.tap(QStringLiteral("verify-resend")));
    ASSERT_TRUE(rig.runUntil([&] { return shown("verify-cooldown"); }));
    EXPECT_EQ(rig.text("verify-error"), QStringLiteral("Wait a moment."));
    EXPECT_EQ(rig.text("verify-cooldown"), QStringLiteral("You can send a new code in 30s."));
    EXPECT_EQ(title("verify-body"), QStringLiteral("Send a new code")) << "no code went out";
    ASSERT_TRUE(rig.tap(QStringLiteral("verify-not-now")));
    ASSERT_TRUE(processUntil([&] { return sheet->done; }));
    // Leaving with "Not now" gives false, a real answer that differs from no answer at all.
    // Closing after a successful check gives true, as the last test shows.
    EXPECT_EQ(sheet->value, std::optional(std::optional(false)));
    // The sheet must be gone before the next `open`, whose wait for the code field would otherwise
    // be met by the old one.
    ASSERT_TRUE(closed("verify-sheet"));

    open(VerifyStart::needsNewCode, std::nullopt, {}, QStringLiteral("sms"),
         QStringLiteral("+44 1632 960100"));
    EXPECT_EQ(rig.text("verify-intro"),
              QStringLiteral(
                  "+44 1632 960100 is switched off. If you texted STOP, text START to the same number first. "
                  "Then send a new code and type it in here."));
}

TEST_F(VerifySheet, ACheckedMethodWithNoTimingIsOfferedAlarmsAtOnce)
{
    // A new method with its first rule taken away: checked, it is silent.
    const SimResponse added =
        rig.sim.send("POST", QStringLiteral("/me/notify/north-works/methods"),
                     R"({"channel":"email","label":"Spare","value":"spare@example.com"})",
                     {{"Authorization", "Bearer " + rig.idToken}});
    ASSERT_EQ(added.status, 201);
    const QString id = QString::fromStdString(str(added.json().at("id")));
    ASSERT_EQ(rig.sim
                  .send("PUT", QStringLiteral("/me/notify/north-works/methods/") + id + "/rules",
                        R"({"afterMinutes":[],"acknowledgeSilent":true})",
                        {{"Authorization", "Bearer " + rig.idToken}})
                  .status,
              200);
    open(VerifyStart::codeSent, std::nullopt, id, QStringLiteral("email"),
         QStringLiteral("spare@example.com"));
    enter(rig.mailedCode(QStringLiteral("spare@example.com")));
    ASSERT_TRUE(rig.runUntil([&] { return part("verify-route"); }));
    EXPECT_EQ(title("verify-body"), QStringLiteral("Checked, but not in use"));
    EXPECT_EQ(button("verify-route")->variant(), SolvaneButtonVariant::primary);
    EXPECT_EQ(button("verify-close")->variant(), SolvaneButtonVariant::secondary);
    // Drops the requests made so far, so the count below covers only what the tap on the route
    // button sends.
    rig.requests.clear();
    ASSERT_TRUE(rig.tap(QStringLiteral("verify-route")));
    // The title changes only after the routing has gone through, so waiting for it also waits for
    // the request that is counted next.
    ASSERT_TRUE(rig.runUntil([&] { return title("verify-body") == QStringLiteral("Done"); }));
    EXPECT_EQ(rig.sent(QStringLiteral("PUT /me/notify/north-works/methods/") + id + "/rules"), 1);
    EXPECT_FALSE(part("verify-route"));
    ASSERT_TRUE(rig.tap(QStringLiteral("verify-close")));
    ASSERT_TRUE(processUntil([&] { return sheet->done; }));
    EXPECT_EQ(sheet->value, std::optional(std::optional(true)));
}

} // namespace contact_method_sheets
} // namespace vo::test

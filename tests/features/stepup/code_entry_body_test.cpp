// The code entry body, offscreen and by key: what the field lets in, the
// check of a short code, the cool-down line counting down on a fake clock,
// and how resend and check failures are shown.

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/error/app_exception.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/stepup/code_entry_body.h"
#include "app/features/stepup/stepup_challenge.h"
#include "lib/reactive/container.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace vo {
namespace {

using namespace std::chrono_literals;
using test::findByKey;

// Drives the code entry body by typing, clicking and advancing a fake clock, and checks its lines,
// its buttons and what it sends. The fixture's open() gives the body callbacks that record each
// call and then throw whatever exception the test has stored, or succeed if there is none. Its
// container hands the body the fake clock both as the time and as the source of timers, so a
// cool-down moves only when a test advances it. refusal() builds the step-up failures, where the
// number of tries left and the wait before a resend are optional.
StepUpException refusal(const char *code, std::optional<int> attemptsLeft = std::nullopt,
                        std::optional<std::chrono::seconds> retryAfter = std::nullopt)
{
    return StepUpException(std::make_shared<ApiException>(QStringLiteral("refused")), 429,
                           QString::fromLatin1(code), std::nullopt, attemptsLeft, retryAfter);
}

class CodeEntryBodyTest : public ::testing::Test {
protected:
    ScopedUiContext ui;
    test::FakeClock clock;
    // Both overrides point at the clock member, which is declared earlier and so outlives the
    // container. Time and timers must come from the same clock, or a tick would fire without the
    // remaining seconds having changed.
    reactive::Container container{{
        freshnessClockProvider.overrideWith(
            [this](reactive::Ref &) -> FreshnessClock { return [this] { return clock.now(); }; }),
        appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)),
    }};
    // Owns the bodies put into its layout, as Qt parents do with their children.
    std::unique_ptr<QWidget> window;

    QStringList verified;
    // Read when the callback runs, so it may be set after open(). It stays in force until changed;
    // null means the code is accepted.
    std::exception_ptr verifyFailure;
    int resends = 0;
    std::exception_ptr resendFailure;
    std::chrono::seconds resendWait{45};
    int cancels = 0;

    void SetUp() override
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        window = std::make_unique<QWidget>();
        window->resize(520, 420);
        setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
        // A layout built with a widget as its parent installs itself on it and is owned by it, so
        // the pointer need not be kept.
        new QVBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
    }
    void TearDown() override
    {
        // Bodies are destroyed here, while the container and the clock they use still exist;
        // events they left behind then run before the fixture goes.
        window.reset();
        test::drainEvents();
    }

    // Adds a body to the window and shows it. A second call doesn't replace the first body, so a
    // test that opens again must delete the old one, or lookups by key may find the wrong one.
    CodeEntryBody *open(std::chrono::seconds initialCooldown = 0s)
    {
        CodeEntryOptions options;
        options.title = QStringLiteral("Enter the code");
        options.lead = QStringLiteral("We sent a code to m•••@plant.example.");
        // The code is recorded before any failure is thrown, so refused attempts count too. The
        // coroutine doesn't suspend, so its result is there as soon as the call returns, and tests
        // can check right after pressing.
        options.onVerify = [this](QString code) -> QCoro::Task<void> {
            verified.push_back(code);
            if (verifyFailure)
                std::rethrow_exception(verifyFailure);
            co_return;
        };
        options.onResend = [this]() -> QCoro::Task<std::chrono::seconds> {
            ++resends;
            if (resendFailure)
                std::rethrow_exception(resendFailure);
            // The wait returned here becomes the body's next cool-down.
            co_return resendWait;
        };
        options.onCancel = [this] { ++cancels; };
        options.initialCooldown = initialCooldown;
        options.cancelLabel = QStringLiteral("Back");
        auto *body = new CodeEntryBody(container, std::move(options));
        window->layout()->addWidget(body);
        window->show();
        QApplication::processEvents();
        return body;
    }

    QLineEdit *field() { return findByKey<QLineEdit>(window.get(), QStringLiteral("code-entry-field")); }
    SolvaneButton *button(const char *key)
    {
        return findByKey<SolvaneButton>(window.get(), QString::fromLatin1(key));
    }
    void press(const char *key)
    {
        SolvaneButton *b = button(key);
        // Ends only this helper when the button is missing; the calling test goes on.
        ASSERT_TRUE(b) << key;
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    // The line's text, or none while it is hidden.
    std::optional<QString> line(const char *key)
    {
        auto *label = findByKey<QLabel>(window.get(), QString::fromLatin1(key));
        if (!label || label->isHidden())
            return std::nullopt;
        return label->text();
    }
    void type(const QString &text)
    {
        // A refused code stays in the field, so without clearing it the new digits would be cut
        // off at six. The keys are then sent one by one, through the same filter as real typing.
        field()->clear();
        QTest::keyClicks(field(), text);
    }
};

TEST_F(CodeEntryBodyTest, FieldKeepsOnlyDigitsAtMostSix)
{
    open();
    QLineEdit *edit = field();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->hasFocus()) << "focused when shown";

    // Typed: letters and blanks are refused, a seventh digit is cut off.
    QTest::keyClicks(edit, QStringLiteral("1a2 3-4567"));
    EXPECT_EQ(edit->text(), QStringLiteral("123456"));

    // Pasted from the clipboard, and inserted as autofill does.
    edit->clear();
    // The digits are 12345678 once hyphen and blanks are dropped, and the first six are kept.
    QGuiApplication::clipboard()->setText(QStringLiteral("12-34 56 78"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("123456"));
    edit->clear();
    // The text's first six characters hold no digit, so the filter must pick out the digits before
    // it cuts to six. A plain length limit applied first would leave nothing.
    edit->insert(QStringLiteral("Your code: 987 654."));
    EXPECT_EQ(edit->text(), QStringLiteral("987654"));
}

TEST_F(CodeEntryBodyTest, ShortOrEmptyCodeIsRefusedWithoutARequest)
{
    open();
    const QString message = QStringLiteral("Enter the 6-digit code from your message.");
    // Five digits is the longest code that is still too short, and the empty string covers a press
    // without any typing.
    for (const QString &code : {QStringLiteral("12345"), QString()}) {
        SCOPED_TRACE(code.toStdString());
        type(code);
        press("code-entry-verify");
        EXPECT_EQ(line("code-entry-error"), message);
        // The keyboard's submit goes the same way.
        QTest::keyClick(field(), Qt::Key_Return);
        EXPECT_EQ(line("code-entry-error"), message);
    }
    // Four submissions, two by button and two by key, must not have reached the callback. The
    // button stays enabled so that the user can complete the code and go on.
    EXPECT_TRUE(verified.isEmpty());
    EXPECT_TRUE(button("code-entry-verify")->isEnabledButton());
}

TEST_F(CodeEntryBodyTest, WrongCodeKeepsTheCodeAndShowsTheRefusal)
{
    open();
    // One try left also checks the singular: "1 try", not "1 tries".
    verifyFailure = std::make_exception_ptr(refusal("code_invalid", 1));
    type(QStringLiteral("123456"));
    press("code-entry-verify");
    EXPECT_EQ(verified, QStringList{QStringLiteral("123456")});
    EXPECT_EQ(field()->text(), QStringLiteral("123456"));
    EXPECT_EQ(line("code-entry-error"), QStringLiteral("That code isn't right. 1 try left."));
    // After a refusal the busy state must be taken back in full, or the user could neither correct
    // the code nor cancel.
    EXPECT_FALSE(button("code-entry-verify")->isLoading());
    EXPECT_TRUE(button("code-entry-verify")->isEnabledButton());
    EXPECT_TRUE(button("code-entry-cancel")->isEnabledButton());

    // Any other failure takes the step-up wording too.
    verifyFailure = std::make_exception_ptr(std::runtime_error("boom"));
    QTest::keyClick(field(), Qt::Key_Return);
    // Return sends the unchanged code again, so a refusal doesn't block a repeated attempt.
    EXPECT_EQ(verified.size(), 2);
    EXPECT_EQ(line("code-entry-error"), QStringLiteral("Couldn't verify. Try again."));
}

// On success the body doesn't release itself: the owner is expected to take it away, and until
// then the buttons stay blocked so that an accepted code can't be sent twice.
TEST_F(CodeEntryBodyTest, CheckedCodeStaysBusyForTheOwner)
{
    open();
    type(QStringLiteral("654321"));
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(verified, QStringList{QStringLiteral("654321")});
    EXPECT_TRUE(button("code-entry-verify")->isLoading());
    EXPECT_TRUE(button("code-entry-cancel")->isDisabledButton());
    EXPECT_TRUE(button("code-entry-resend")->isDisabledButton());
    EXPECT_EQ(line("code-entry-error"), std::nullopt);

    // Nothing more is sent while it waits for its owner.
    QTest::keyClick(field(), Qt::Key_Return);
    press("code-entry-verify");
    press("code-entry-cancel");
    // Still one after Return and a click on the button, so both ways of submitting are blocked.
    EXPECT_EQ(verified.size(), 1);
    EXPECT_EQ(cancels, 0);
}

TEST_F(CodeEntryBodyTest, InitialCooldownCountsDownThenTheTickerStops)
{
    open(30s);
    EXPECT_EQ(line("code-entry-cooldown"), QStringLiteral("You can send a new code in 30s."));
    EXPECT_TRUE(button("code-entry-resend")->isDisabledButton());
    // One repeating ticker serves the whole countdown, and it is already running when the body is
    // shown.
    EXPECT_EQ(clock.pendingTimers(), 1);

    // Single-second steps make sure the line changes on each tick. From 30 s the loop takes 29
    // steps down to 1, and the advance after it brings the 30th.
    for (int left = 29; left >= 1; --left) {
        clock.advance(1s);
        ASSERT_EQ(line("code-entry-cooldown"), QStringLiteral("You can send a new code in %1s.").arg(left));
        ASSERT_TRUE(button("code-entry-resend")->isDisabledButton()) << left;
        ASSERT_EQ(clock.pendingTimers(), 1) << "one ticker";
    }
    clock.advance(1s);
    EXPECT_EQ(line("code-entry-cooldown"), std::nullopt);
    EXPECT_TRUE(button("code-entry-resend")->isEnabledButton());
    EXPECT_EQ(clock.pendingTimers(), 0) << "the ticker stops at 0";

    press("code-entry-cancel");
    EXPECT_EQ(cancels, 1);
}

TEST_F(CodeEntryBodyTest, NoCooldownStartsNoTicker)
{
    open(0s);
    EXPECT_EQ(line("code-entry-cooldown"), std::nullopt);
    EXPECT_TRUE(button("code-entry-resend")->isEnabledButton());
    // Counts timers ever started, so it would also catch a ticker that starts and stops at once,
    // which a count of pending timers would miss.
    EXPECT_EQ(clock.timersStarted(), 0u);
}

TEST_F(CodeEntryBodyTest, ResendShowsNoticeAndNewCooldown)
{
    open();
    resendWait = 45s;
    press("code-entry-resend");
    EXPECT_EQ(resends, 1);
    EXPECT_EQ(line("code-entry-notice"), QStringLiteral("A new code is on its way."));
    // The 45 s come from the callback's answer, as this body was opened without a cool-down of its
    // own.
    EXPECT_EQ(line("code-entry-cooldown"), QStringLiteral("You can send a new code in 45s."));
    EXPECT_EQ(line("code-entry-error"), std::nullopt);
    EXPECT_TRUE(button("code-entry-resend")->isDisabledButton());
    // The whole wait passes in one jump, and the body must still end with the line hidden, the
    // button enabled and the ticker stopped.
    clock.advance(45s);
    EXPECT_EQ(line("code-entry-cooldown"), std::nullopt);
    EXPECT_TRUE(button("code-entry-resend")->isEnabledButton());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(CodeEntryBodyTest, ResendRefusedWithAWaitShowsOnlyTheCooldown)
{
    open();
    // A refusal that carries a wait tells the user when to try again, so the countdown stands in
    // for an error text.
    resendFailure = std::make_exception_ptr(refusal("resend_cooldown", std::nullopt, 20s));
    press("code-entry-resend");
    EXPECT_EQ(line("code-entry-error"), std::nullopt);
    EXPECT_EQ(line("code-entry-notice"), std::nullopt);
    EXPECT_EQ(line("code-entry-cooldown"), QStringLiteral("You can send a new code in 20s."));
    EXPECT_TRUE(button("code-entry-resend")->isDisabledButton());
    // 20 s less 19 s leaves 1 s, so the button is still blocked here and opens one second later.
    clock.advance(19s);
    EXPECT_EQ(line("code-entry-cooldown"), QStringLiteral("You can send a new code in 1s."));
    clock.advance(1s);
    EXPECT_TRUE(button("code-entry-resend")->isEnabledButton());
}

// With no wait to count down, the failure must be shown as text and the button left usable. A wait
// of zero belongs here too, since it would give a countdown that is over at once.
TEST_F(CodeEntryBodyTest, ResendRefusedWithoutAWaitShowsItsText)
{
    struct Case {
        const char *name;
        std::exception_ptr failure;
        QString text;
    };
    const Case cases[] = {
        {"cool-down without a wait", std::make_exception_ptr(refusal("resend_cooldown")),
         QStringLiteral("Wait a moment before sending another code.")},
        {"a wait of zero", std::make_exception_ptr(refusal("send_failed", std::nullopt, 0s)),
         QStringLiteral("We couldn't send the code. Try again, or choose another way.")},
        {"no step-up failure", std::make_exception_ptr(std::runtime_error("boom")),
         QStringLiteral("Couldn't verify. Try again.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the body of the previous round, including its error line, so that the lookups by
        // key find the new one. In the first round there is nothing yet, and deleting null does
        // nothing.
        delete findByKey(window.get(), QStringLiteral("code-entry-body"));
        open();
        resendFailure = c.failure;
        press("code-entry-resend");
        EXPECT_EQ(line("code-entry-error"), c.text);
        EXPECT_EQ(line("code-entry-cooldown"), std::nullopt);
        EXPECT_TRUE(button("code-entry-resend")->isEnabledButton());
    }
}

TEST_F(CodeEntryBodyTest, ClosedBodyIgnoresLateAnswersAndStopsTicking)
{
    // A resend that answers only after the body is gone.
    // A gate on a public signal: awaiting a private one (QPrivateSignal)
    // binds a null reference inside the coroutine's slot.
    auto gate = std::make_shared<QBuffer>();
    // Must be open for writing, because the write further down is what releases the waiting
    // resend.
    gate->open(QIODevice::ReadWrite);
    bool answered = false;
    CodeEntryOptions options;
    options.onResend = [gate, &answered]() -> QCoro::Task<std::chrono::seconds> {
        co_await qCoro(gate.get(), &QIODevice::readyRead);
        answered = true;
        co_return 10s;
    };
    options.initialCooldown = 5s;
    // The options are copied, not moved, because the second body below is built from them too.
    QPointer<CodeEntryBody> body = new CodeEntryBody(container, options);
    window->layout()->addWidget(body);
    window->show();
    EXPECT_EQ(clock.pendingTimers(), 1);
    // Runs out the initial cool-down, since resend can't be pressed before that.
    clock.advance(5s);
    press("code-entry-resend");
    EXPECT_TRUE(button("code-entry-resend")->isDisabledButton()) << "busy while it sends";

    // Closed while a cool-down runs and the resend is out.
    options.initialCooldown = 30s;
    // The first body goes while its resend is still waiting at the gate.
    delete body;
    body = new CodeEntryBody(container, options);
    // This timer belongs to the second body: the first one's ticker stopped when its 5 s were
    // over.
    EXPECT_EQ(clock.pendingTimers(), 1);
    delete body;
    EXPECT_EQ(clock.pendingTimers(), 0) << "disposal cancels the ticker";

    gate->write("answer");
    // QBuffer emits readyRead through the event loop, so the resend resumes only while events run.
    test::drainEvents();
    // Proves that the resend did finish after its body was gone. Without it, the last check would
    // also pass if the answer had never come.
    EXPECT_TRUE(answered);
    EXPECT_EQ(clock.pendingTimers(), 0) << "no cool-down for a body that is gone";
}

TEST_F(CodeEntryBodyTest, Snapshots)
{
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        // Set for the application and for the window before the body is built, because SetUp left
        // both on the dark theme.
        setApplicationTheme(vorantisTheme(mode));
        setTheme(window.get(), vorantisTheme(mode));
        open(30s);
        verifyFailure = std::make_exception_ptr(refusal("code_invalid", 1));
        type(QStringLiteral("12345"));
        // Completes the five digits to 123457, so the code passes the length check, is sent, and
        // comes back with the refusal shown in the picture.
        QTest::keyClick(field(), Qt::Key_7);
        press("code-entry-verify");
        // Takes the cool-down from 30 s to 27 s, so the picture shows a running countdown together
        // with the error.
        clock.advance(3s);
        // Measured after the error line has appeared, so that the window is tall enough for it.
        window->resize(520, findByKey(window.get(), QStringLiteral("code-entry-body"))->heightForWidth(520));
        QApplication::processEvents();
        const QImage image =
            test::snapshot(window.get(), QStringLiteral("code-entry-body-%1")
                                             .arg(mode == AppearanceMode::dark ? QStringLiteral("dark")
                                                                               : QStringLiteral("light")));
        EXPECT_FALSE(image.isNull());
        // The next appearance opens its own body in the same window, and the lookups must not find
        // this one.
        delete findByKey(window.get(), QStringLiteral("code-entry-body"));
    }
}

} // namespace
} // namespace vo

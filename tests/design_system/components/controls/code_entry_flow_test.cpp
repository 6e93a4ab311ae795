// The code entry without a form: what reaches its owner's check, how a check
// and a request for a new code end, the cool-down's count, and the digits the
// field keeps.

#include "app/design_system/components/controls/code_entry_flow.h"
#include "lib/async/shared_task.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vo::test {
namespace {

using namespace std::chrono_literals;
using Running = CodeEntryState::Running;

struct Entering {
    FakeClock clock;
    QStringList checked;
    int resends = 0;
    std::function<void(const QString &)> onCheck;    // throws to fail the check
    std::function<CodeResent()> onResend;            // throws to fail the request
    std::optional<async::Completer<bool>> checkGate; // while set, the check waits for it
    int changes = 0;
    std::unique_ptr<CodeEntryFlow> flow;

    explicit Entering(std::optional<std::chrono::seconds> cooldown = std::nullopt)
    {
        CodeEntryCalls calls;
        calls.check = [this](QString code) -> QCoro::Task<void> {
            checked << code;
            if (checkGate) {
                const async::SharedTask<bool> gate = checkGate->task();
                co_await gate;
            }
            if (onCheck)
                onCheck(code);
        };
        calls.resend = [this]() -> QCoro::Task<CodeResent> {
            ++resends;
            co_return onResend ? onResend()
                               : CodeResent{clock.now().addSecs(30), QStringLiteral("On its way.")};
        };
        calls.describe = [](const std::exception_ptr &failure, Running what) -> CodeEntryFailure {
            try {
                std::rethrow_exception(failure);
            } catch (const std::invalid_argument &e) {
                // A refusal that names its wait moves the count-down.
                return CodeEntryFailure{QString::fromUtf8(e.what()) +
                                            (what == Running::resend ? "/resend" : "/check"),
                                        std::nullopt};
            } catch (const std::out_of_range &) {
                return CodeEntryFailure{std::nullopt, QDateTime(QDate(2026, 3, 14), QTime(9, 31), Qt::UTC)};
            }
        };
        calls.now = [this] { return clock.now(); };
        calls.timers = &clock;
        flow = std::make_unique<CodeEntryFlow>(
            std::move(calls),
            cooldown ? std::optional(clock.now().addSecs(cooldown->count())) : std::nullopt);
        flow->onChanged = [this] { ++changes; };
    }
    const CodeEntryState &state() const { return flow->state(); }
    void advance(std::chrono::milliseconds span)
    {
        clock.advance(span);
        drainEvents();
    }
};

TEST(CodeEntryFlow, OnlyAWholeCodeReachesTheCheck)
{
    struct Case {
        const char *typed;
        std::optional<QString> sent;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {"12345", std::nullopt},
        {"12345a", std::nullopt},
        {"1234567", std::nullopt},
        {"123456", QStringLiteral("123456")},
        {"  654321 ", QStringLiteral("654321")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        Entering e;
        e.flow->submit(QString::fromUtf8(c.typed));
        drainEvents();
        EXPECT_EQ(e.checked, c.sent ? QStringList{*c.sent} : QStringList{});
        EXPECT_EQ(e.state().error,
                  c.sent ? std::nullopt
                         : std::optional(QStringLiteral("Enter the 6-digit code from your message.")));
        EXPECT_EQ(e.changes, 1);
    }
}

TEST(CodeEntryFlow, ACheckEndsAsItsOwnerSays)
{
    // Passed: still busy, for the owner moves on; nothing else is sent meanwhile.
    {
        Entering e;
        e.flow->submit(QStringLiteral("123456"));
        drainEvents();
        EXPECT_EQ(e.state().running, Running::check);
        e.flow->submit(QStringLiteral("123456"));
        e.flow->resend();
        drainEvents();
        EXPECT_EQ(e.checked.size(), 1);
        EXPECT_EQ(e.resends, 0);
    }
    // Refused: the owner's words, and the next code may be checked.
    {
        Entering e;
        e.onCheck = [](const QString &) { throw std::invalid_argument("wrong"); };
        e.flow->submit(QStringLiteral("123456"));
        drainEvents();
        EXPECT_FALSE(e.state().busy());
        EXPECT_EQ(e.state().error, QStringLiteral("wrong/check"));
        e.onCheck = nullptr;
        e.flow->submit(QStringLiteral("111111"));
        drainEvents();
        EXPECT_EQ(e.checked, (QStringList{QStringLiteral("123456"), QStringLiteral("111111")}));
        EXPECT_EQ(e.state().error, std::nullopt);
    }
    // A failure the owner cannot word leaves the form usable, with no words of its own.
    {
        Entering e;
        e.onCheck = [](const QString &) { throw std::runtime_error("fault"); };
        e.flow->submit(QStringLiteral("123456"));
        drainEvents();
        EXPECT_FALSE(e.state().busy());
        EXPECT_EQ(e.state().error, std::nullopt);
    }
    // An answer that comes after the flow went changes nothing.
    {
        Entering e;
        e.checkGate.emplace();
        e.onCheck = [](const QString &) { throw std::invalid_argument("late"); };
        e.flow->submit(QStringLiteral("123456"));
        drainEvents();
        const int changes = e.changes;
        e.flow.reset();
        e.checkGate->complete(true);
        drainEvents();
        EXPECT_EQ(e.changes, changes);
    }
}

TEST(CodeEntryFlow, ANewCodeWaitsForItsCoolDownAndSetsTheNext)
{
    Entering e(3s);
    EXPECT_EQ(e.state().cooldown, 3);
    EXPECT_FALSE(e.state().canResend());
    e.flow->resend();
    drainEvents();
    EXPECT_EQ(e.resends, 0);

    e.advance(1s);
    EXPECT_EQ(e.state().cooldown, 2);
    e.advance(2s);
    EXPECT_EQ(e.state().cooldown, 0);
    EXPECT_EQ(e.clock.pendingTimers(), 0); // the ticker stops with the count-down
    const int afterCountDown = e.changes;
    e.advance(5s);
    EXPECT_EQ(e.changes, afterCountDown);

    e.flow->resend();
    drainEvents();
    EXPECT_EQ(e.resends, 1);
    EXPECT_EQ(e.state().notice, QStringLiteral("On its way."));
    EXPECT_EQ(e.state().cooldown, 30);
    EXPECT_EQ(e.clock.pendingTimers(), 1);

    // Refused with a wait of its own: the count-down moves, no words.
    e.advance(30s);
    e.onResend = []() -> CodeResent { throw std::out_of_range("wait"); };
    e.flow->resend();
    drainEvents();
    EXPECT_EQ(e.state().error, std::nullopt);
    EXPECT_EQ(e.state().notice, std::nullopt);
    EXPECT_EQ(e.state().cooldownEnd, QDateTime(QDate(2026, 3, 14), QTime(9, 31), Qt::UTC));
    EXPECT_GT(e.state().cooldown, 0);

    // Refused without one: its words, and the count-down stays as it was.
    e.advance(60s);
    e.onResend = []() -> CodeResent { throw std::invalid_argument("no"); };
    e.flow->resend();
    drainEvents();
    EXPECT_EQ(e.state().error, QStringLiteral("no/resend"));
    EXPECT_EQ(e.state().cooldown, 0);
    EXPECT_TRUE(e.state().canResend());

    // Sent with no wait: none is counted.
    e.onResend = [] { return CodeResent{std::nullopt, QStringLiteral("Sent.")}; };
    e.flow->resend();
    drainEvents();
    EXPECT_EQ(e.state().cooldown, 0);
    EXPECT_EQ(e.state().cooldownEnd, std::nullopt);
    EXPECT_EQ(e.clock.pendingTimers(), 0);
}

TEST(CodeEntryFlow, TheFieldKeepsOnlyACodesWorthOfAsciiDigits)
{
    struct Case {
        const char *input;
        int pos;
        const char *kept;
        int keptPos;
    };
    const std::vector<Case> cases = {
        {"12-34 56 78", 11, "123456", 6},
        {"ab1c2", 3, "12", 1},
        {"\xd9\xa1\xd9\xa2\xd9\xa3", 3, "", 0}, // Arabic-Indic digits are not ASCII digits
        {"98 76", 2, "9876", 2},
    };
    CodeDigitsValidator validator(6);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        QString input = QString::fromUtf8(c.input);
        int pos = c.pos;
        EXPECT_EQ(validator.validate(input, pos), QValidator::Acceptable);
        EXPECT_EQ(input, QString::fromUtf8(c.kept));
        EXPECT_EQ(pos, c.keptPos);
    }
    EXPECT_TRUE(isWholeCode(QStringLiteral("000000"), 6));
    EXPECT_FALSE(isWholeCode(QStringLiteral("00000"), 6));
    EXPECT_TRUE(isWholeCode(QStringLiteral("0000"), 4));
}

} // namespace
} // namespace vo::test

/*
 * Builds the set of callbacks with which a code entry checks a code, asks for another one and
 * words its failures. Each backend call goes to the site's SelfNotify, and what it throws is later
 * handed to `describe`, which turns known refusals into text through verifyErrorText(). The
 * callbacks keep the container's address, so the container must outlive them.
 */
#include "app/features/notify/verify_code_calls.h"

#include "app/core/config/config_providers.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/notify/notify_providers.h"
#include "app/features/notify/orbend_notify_client.h"
#include "lib/reactive/reactive.h"

namespace vo {

namespace {

const QString kTooManyTries = QStringLiteral("Too many tries. Send a new code to start again.");

} // namespace

QString verifyErrorText(const NotifyException &e)
{
    const QString text = e.text();
    if (e.code == QLatin1String("too_many_attempts"))
        return kTooManyTries;
    // The count is used only when the backend sent one: 3 adds " 3 tries left.", 1 adds " 1 try
    // left.", and 0 or less replaces the text, since another try with this code is pointless.
    if (e.code == QLatin1String("code_invalid") && e.attemptsRemaining) {
        const qint64 left = *e.attemptsRemaining;
        if (left <= 0)
            return kTooManyTries;
        if (left == 1)
            return text + QStringLiteral(" 1 try left.");
        return text + QLatin1Char(' ') + QString::number(left) + QStringLiteral(" tries left.");
    }
    return text;
}

CodeEntryCalls verifyCodeCalls(reactive::Container &container, QString site, QString methodId,
                               std::function<void(const NotifyMethod &)> onVerified,
                               std::function<void(bool sameCode)> onResent)
{
    reactive::Container *c = &container;
    CodeEntryCalls calls;
    // The site's SelfNotify is looked up at each call: it is the one alive then.
    calls.check = [c, site, methodId, onVerified](QString code) -> QCoro::Task<void> {
        SelfNotify &notifier = c->notifier(selfNotifyProvider(site));
        // The code is passed as a number, so "421" becomes 421. A refusal throws out of here, and
        // onVerified is then not called.
        const NotifyMethod method = co_await notifier.verify(methodId, code.toLongLong());
        if (onVerified)
            onVerified(method);
    };
    calls.resend = [c, site, methodId, onResent]() -> QCoro::Task<CodeResent> {
        SelfNotify &notifier = c->notifier(selfNotifyProvider(site));
        const NotifyResendReceipt receipt = co_await notifier.resend(methodId);
        if (onResent)
            onResent(receipt.sameCode);
        co_return CodeResent{receipt.cooldownEndsAt,
                             receipt.sameCode
                                 ? QStringLiteral("That's the same code as before — if the first "
                                                  "message turns up, it still works.")
                                 : QStringLiteral("A new code is on its way.")};
    };
    // A read-only refusal is shown as the error line; anything else the
    // sheet cannot word goes on to the error reporter.
    calls.describe = [](const std::exception_ptr &failure, CodeEntryState::Running what) -> CodeEntryFailure {
        // Rethrown only to sort it by type. There is no catch-all, so an unknown exception leaves
        // `describe` and reaches its caller.
        try {
            std::rethrow_exception(failure);
        } catch (const NotifyException &e) {
            // Tries are counted for a check only; a refused resend carries a wait instead.
            if (what == CodeEntryState::Running::check)
                return CodeEntryFailure{verifyErrorText(e), std::nullopt};
            // The backend's cool-down moves the count-down; without one it stays.
            return CodeEntryFailure{e.text(), e.cooldownEndsAt};
        } catch (const ActingReadOnlyException &e) {
            return CodeEntryFailure{e.message(), std::nullopt};
        }
    };
    // The clock is looked up at each call, whereas the timers below are read once, when the calls
    // are built.
    calls.now = [c] { return c->read(notifyClockProvider)(); };
    calls.timers = container.read(appTimersProvider);
    return calls;
}

} // namespace vo

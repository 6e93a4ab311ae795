/*
 * Runs one approver change at a time and reports how it ended. The device id in running_ is both
 * the busy flag and what the card draws. The work is a static coroutine that may outlive the
 * object, so it touches the object only through a QPointer that it checks after each point where
 * it could have gone.
 */
#include "app/features/settings/sections/approver_changes.h"

#include "app/features/security/security_providers.h"
#include "app/features/settings/sections/security_copy.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

namespace vo {

// Only the address is kept, so the container must outlive this object and any change still under
// way.
ApproverChanges::ApproverChanges(reactive::Container &container) : container_(&container) {}

void ApproverChanges::run(Change change, QString deviceId, QString failureText, QString doneText)
{
    if (running_)
        return;
    // Set before the callback, so that a listener reading running() sees the device. It is a copy,
    // as the id itself is moved into the coroutine below.
    running_ = deviceId;
    if (onChanged)
        onChanged();
    async::spawn(runChange(QPointer<ApproverChanges>(this), container_, change, std::move(deviceId),
                           std::move(failureText), std::move(doneText)),
                 change == Change::remove ? QStringLiteral("approver remove")
                                          : QStringLiteral("approver allow"));
}

QCoro::Task<> ApproverChanges::runChange(QPointer<ApproverChanges> self, reactive::Container *container,
                                         Change change, QString deviceId, QString failureText,
                                         QString doneText)
{
    std::exception_ptr failure;
    SecurityChangeEnd end = SecurityChangeEnd::answered;
    try {
        SecurityOverviewNotifier &notifier = container->notifier(securityOverviewProvider);
        if (change == Change::remove)
            end = co_await notifier.removeApprover(deviceId);
        else
            end = co_await notifier.allowApprover(deviceId);
    } catch (...) {
        // The exception is kept for later, because the handling below is shared with the path that
        // did not throw.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    std::optional<QString> told;
    // The most specific text wins: first the one for security changes, then the read-only refusal,
    // then the caller's own. A plain answered change leaves this empty and says nothing.
    if (failure) {
        told = securityChangeText(failure);
        if (!told)
            told = readOnlyRefusalText(failure);
        if (!told)
            told = failureText;
    } else if (end == SecurityChangeEnd::readBack) {
        // The wait ended without an answer: say what the overview showed.
        told = doneText;
    }
    if (told && self->onTold)
        self->onTold(*told);
    // The callback is foreign code and may have destroyed the object, so the pointer is checked
    // again.
    if (!self)
        co_return;
    // On success the notifier has reloaded: the device shows in its new list.
    self->running_.reset();
    if (self->onChanged)
        self->onChanged();
}

} // namespace vo

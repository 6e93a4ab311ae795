/*
 * Removes a device through the devices list and turns the way it ended into a snack bar message.
 * remove() marks the device and starts run() without waiting for it; run() awaits the list, picks
 * the message and clears the mark. run() is static and holds the object weakly, so the request
 * goes on when the DeviceRemovals is destroyed meanwhile.
 */
#include "app/features/settings/sections/device_removals.h"

#include "app/core/error/app_exception.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/devices/devices_providers.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

namespace vo {

namespace {

QString removalFailure(const QString &label)
{
    return QStringLiteral("Couldn't remove ") + label + QStringLiteral(". Please try again.");
}

// A removal whose answer was lost, as the list read again tells it.
QString unsettledRemoval(const QString &label, DeviceRemovalUnsettled::Known known)
{
    // Only a list that still shows the device proves that nothing changed; otherwise the text
    // leaves the outcome open.
    if (known == DeviceRemovalUnsettled::Known::stillListed)
        return label +
               QStringLiteral(" was not removed: no answer came back, and nothing changed. Try again.");
    return label +
           QStringLiteral(" may have been removed, but no answer came back and your devices could not be "
                          "listed again. Reload the list before trying again.");
}

} // namespace

DeviceRemovals::DeviceRemovals(reactive::Container &container) : container_(&container) {}

void DeviceRemovals::remove(DeviceRow row, QPointer<SolvaneSnackHost> snack)
{
    // Set before the listeners are told, so they already see this device as going. A later call
    // replaces it without stopping the earlier removal.
    removing_ = row.deviceId;
    if (onChanged)
        onChanged();
    async::spawn(run(QPointer<DeviceRemovals>(this), container_, std::move(row), std::move(snack)),
                 QStringLiteral("device remove"));
}

QCoro::Task<> DeviceRemovals::run(QPointer<DeviceRemovals> self, reactive::Container *container,
                                  DeviceRow row, QPointer<SolvaneSnackHost> snack)
{
    // Stays empty when the removal succeeded; each handler below fills it with the text to show.
    std::optional<QString> failure;
    try {
        // The container is a plain pointer, so it has to live at least until this line has run.
        DevicesList &list = container->notifier(devicesProvider);
        co_await list.remove(row.deviceId);
    } catch (const ActingReadOnlyException &e) {
        failure = e.message();
    } catch (const DeviceRemovalUnsettled &e) {
        failure = unsettledRemoval(row.label, e.known);
    } catch (const AuthException &e) {
        failure = e.reason == AuthFailureReason::actingReadOnly ? e.message() : removalFailure(row.label);
    } catch (...) {
        failure = removalFailure(row.label);
    }
    if (failure) {
        if (snack)
            snack->show(*failure);
    } else if (self && snack) {
        snack->show(row.label + QStringLiteral(" removed"));
    }
    // Clears the mark only if it is still this row's. When A and then B are removed, A finishing
    // first leaves B marked.
    if (self && self->removing_ == row.deviceId) {
        self->removing_.reset();
        if (self->onChanged)
            self->onChanged();
    }
}

} // namespace vo

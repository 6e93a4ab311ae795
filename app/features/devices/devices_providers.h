#pragma once

// The devices registered on the user's account, as the screens hold them, and
// what other screens read of them: the settings summary, how many devices
// alerts reach, and the clock of the device texts.

#include "app/core/config/freshness_clock.h"
#include "app/core/error/app_exception.h"
#include "app/domain/entities/settings_summary.h"
#include "app/features/devices/device_summary.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace vo {

// A removal whose answer was lost (a dropped connection, a time-out, a
// gateway's 502 or 504) and that the list read again does not show done.
class DeviceRemovalUnsettled final : public std::exception {
public:
    enum class Known {
        stillListed, // the list read again still has it: nothing changed
        listUnread,  // the list could not be read again: it may have gone
    };
    DeviceRemovalUnsettled(Known known, AppExceptionPtr cause) : known(known), cause(std::move(cause)) {}
    Known known;
    AppExceptionPtr cause; // what the lost answer mapped to
    const char *what() const noexcept override { return "device removal unsettled"; }
};

class DevicesList final : public reactive::AsyncNotifier<QList<DeviceSummary>> {
public:
    QCoro::Task<QList<DeviceSummary>> build() override;
    // Loading, then the fresh list or the error of reading it.
    QCoro::Task<void> reload();
    // The read-only gate, the removal, then the fresh list. Any of them failing
    // reaches the caller and leaves the state as it was. The removal is sent
    // once: when its answer was lost, or it found no such device (404), the
    // list read again decides. Gone from it, the removal is done; still
    // listed, a lost answer ends in DeviceRemovalUnsettled (a 404 in its own
    // failure); a list that cannot be read becomes the error state, and a lost
    // answer then ends in DeviceRemovalUnsettled too.
    QCoro::Task<void> remove(QString deviceId);

private:
    // Only the newest read publishes: an older one that ends later is dropped.
    int m_generation = 0;
};

// Invalidated with the other identity-keyed providers when a view-as session
// starts or ends.
extern const reactive::AsyncNotifierProvider<DevicesList> devicesProvider;

// The devices section's line on the settings hub.
extern const reactive::Provider<SettingsSummary> devicesSummaryProvider;

// Devices alerts reach (this one included); none while it cannot be told.
extern const reactive::Provider<std::optional<int>> receivingPushDeviceCountProvider;

extern const reactive::Provider<FreshnessClock> devicesClockProvider;

// The rules behind the two counts, over values read elsewhere.
SettingsSummary devicesSummaryFor(const reactive::AsyncValue<QList<DeviceSummary>> &devices,
                                  const std::optional<QString> &thisDeviceId);
// devices: none while loading or failed; thisDeviceReceives: none while the
// push permission is unknown.
std::optional<int> receivingPushDeviceCount(const std::optional<QList<DeviceSummary>> &devices,
                                            const std::optional<QString> &thisDeviceId,
                                            std::optional<bool> thisDeviceReceives);

} // namespace vo

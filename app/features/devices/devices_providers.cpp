/*
 * Keeps the account's device list as reactive state and derives from it the settings line and the
 * number of devices that alerts reach. DevicesList reads through the client; build, reload and
 * remove share a generation counter, so a slow older reload or re-read cannot overwrite a newer
 * one. The derived providers watch the list and this device's id, then hand plain values to two
 * free functions that do the counting. This device is counted from local knowledge, and its own
 * entry in the list is skipped so it is not counted twice.
 */
#include "app/features/devices/devices_providers.h"

#include "app/core/device/device_providers.h"
#include "app/core/push/push_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/devices/device_copy.h"
#include "app/features/devices/orbend_devices_client.h"

#include <algorithm>

namespace vo {

namespace {

using DevicesValue = reactive::AsyncValue<QList<DeviceSummary>>;

// This device's id once known; the device texts count it without it.
std::optional<QString> knownDeviceId(const reactive::AsyncValue<QString> &id)
{
    // Tested first, so a failed lookup gives none whatever valueOrNull() would return.
    if (id.kind() == reactive::AsyncValue<QString>::Kind::Error)
        return std::nullopt;
    const QString *value = id.valueOrNull();
    // An empty id counts as not known yet; passed on, it would match no real entry and add a
    // device to the count.
    if (!value || value->isEmpty())
        return std::nullopt;
    return *value;
}

} // namespace

QCoro::Task<QList<DeviceSummary>> DevicesList::build()
{
    // Watched, not just read, so a new client makes the list build again.
    std::shared_ptr<OrbendDevicesClient> client = ref().watch(orbendDevicesClientProvider);
    // Makes any reload or re-read still in flight stale, so its late result is dropped.
    ++m_generation;
    co_return co_await client->list();
}

QCoro::Task<void> DevicesList::reload()
{
    auto hold = this->hold();
    std::shared_ptr<OrbendDevicesClient> client = ref().read(orbendDevicesClientProvider);
    // Say one reload takes 4 and a second takes 5: when the first ends last, 4 no longer equals
    // m_generation and its list is discarded.
    const int generation = ++m_generation;
    setLoading();
    try {
        QList<DeviceSummary> devices = co_await client->list();
        if (mounted() && generation == m_generation)
            setData(std::move(devices));
    } catch (...) {
        // The error becomes state and is not rethrown, so a caller awaiting reload() does not see
        // it fail. A stale error is dropped like a stale list.
        if (mounted() && generation == m_generation)
            setError(std::current_exception());
    }
}

QCoro::Task<void> DevicesList::remove(QString deviceId)
{
    auto hold = this->hold();
    // Stands before the request, so a refusal reaches the caller with nothing sent and the state
    // untouched.
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendDevicesClient> client = ref().read(orbendDevicesClientProvider);
    // C++ forbids co_await inside a catch block, so the exception is kept here and the list is
    // read again after the handler has ended.
    std::exception_ptr failure;
    try {
        co_await client->remove(deviceId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Raised only once the removal has ended: a read begun earlier may still contain the
        // device and must not be published over this one.
        const int generation = ++m_generation;
        QList<DeviceSummary> devices = co_await client->list();
        if (mounted() && generation == m_generation)
            setData(std::move(devices));
        co_return;
    }

    const AppExceptionPtr cause = appExceptionOf(failure);
    const bool lost = cause && writeOutcomeUnknown(*cause);
    const auto *api = dynamic_cast<const ApiException *>(cause.get());
    // Nothing left to remove is what the removal was for.
    const bool goneAlready = api && api->status == 404;
    // A definite refusal goes back to the caller as it came, without reading the list again. Only
    // a lost answer or a 404 needs the list to settle it.
    if (!lost && !goneAlready)
        std::rethrow_exception(failure);
    const int generation = ++m_generation;
    std::optional<QList<DeviceSummary>> devices;
    std::exception_ptr unread;
    try {
        // Unlike the read after a clean removal, a failure here is caught, because the outcome
        // still has to be worked out from it.
        devices = co_await client->list();
    } catch (...) {
        unread = std::current_exception();
    }
    // The generation guards only what is published. The decision below uses the local list, so it
    // is reached even when a newer read has taken over.
    if (mounted() && generation == m_generation) {
        if (devices)
            setData(*devices);
        else
            setError(unread);
    }
    if (!devices) {
        // With a 404 the removal counts as done even though the list could not be read; the caller
        // sees success while the state shows the read error.
        if (goneAlready)
            co_return;
        throw DeviceRemovalUnsettled(DeviceRemovalUnsettled::Known::listUnread, cause);
    }
    const bool listed = std::any_of(devices->begin(), devices->end(),
                                    [&](const DeviceSummary &d) { return d.deviceId == deviceId; });
    if (!listed)
        co_return;
    // The 404 and the list contradict each other, so the caller gets the original 404 exception.
    if (goneAlready)
        std::rethrow_exception(failure);
    throw DeviceRemovalUnsettled(DeviceRemovalUnsettled::Known::stillListed, cause);
}

SettingsSummary devicesSummaryFor(const DevicesValue &devices, const std::optional<QString> &thisDeviceId)
{
    if (devices.kind() == DevicesValue::Kind::Error)
        return {QStringLiteral("Unknown"), true};
    const QList<DeviceSummary> *list = devices.valueOrNull();
    if (!list)
        return {};
    // Without an id it cannot be told whether this device is among the entries, so the list's size
    // is used as it stands.
    if (!thisDeviceId)
        return {deviceCountLabel(int(list->size())), false};
    // The backend lists this device only once it registered for push; it counts anyway.
    int count = 1;
    // With A, B and C listed and B being this device, the count is 1 + 2 = 3; were B not listed, A
    // and C would still give 3.
    for (const DeviceSummary &d : *list)
        if (d.deviceId != *thisDeviceId)
            ++count;
    return {deviceCountLabel(count), false};
}

std::optional<int> receivingPushDeviceCount(const std::optional<QList<DeviceSummary>> &devices,
                                            const std::optional<QString> &thisDeviceId,
                                            std::optional<bool> thisDeviceReceives)
{
    // One missing input makes the whole count unknown; zero would wrongly say that alerts reach no
    // device.
    if (!devices || !thisDeviceId || !thisDeviceReceives)
        return std::nullopt;
    // This device is judged by the caller's flag, not by its listed receivingPush. With the flag
    // false, this device listed as receiving and one other receiving, the result is 0 + 1 = 1.
    int count = *thisDeviceReceives ? 1 : 0;
    for (const DeviceSummary &d : *devices)
        if (d.deviceId != *thisDeviceId && d.receivingPush)
            ++count;
    return count;
}

const reactive::AsyncNotifierProvider<DevicesList> devicesProvider =
    reactive::AsyncNotifierProvider<DevicesList>(QStringLiteral("devicesProvider"));

const reactive::Provider<SettingsSummary> devicesSummaryProvider =
    reactive::Provider<SettingsSummary>(QStringLiteral("devicesSummaryProvider"), [](reactive::Ref &ref) {
        return devicesSummaryFor(ref.watch(devicesProvider), knownDeviceId(ref.watch(thisDeviceIdProvider)));
    });

const reactive::Provider<std::optional<int>> receivingPushDeviceCountProvider =
    reactive::Provider<std::optional<int>>(
        QStringLiteral("receivingPushDeviceCountProvider"), [](reactive::Ref &ref) {
            const DevicesValue &devices = ref.watch(devicesProvider);
            std::optional<QList<DeviceSummary>> listed;
            // Only settled data counts here, whereas the summary above takes whatever
            // valueOrNull() offers outside an error.
            if (devices.kind() == DevicesValue::Kind::Data)
                listed = devices.value();
            const std::optional<QString> thisDeviceId = knownDeviceId(ref.watch(thisDeviceIdProvider));
            const reactive::AsyncValue<PushPermission> &permission =
                ref.watch(notificationPermissionProvider);
            std::optional<bool> thisDeviceReceives;
            // Stays none until the permission is known; a known refusal gives false. Because &&
            // stops early, the registration is watched only while the permission is authorized.
            if (permission.kind() == reactive::AsyncValue<PushPermission>::Kind::Data)
                thisDeviceReceives = permission.value() == PushPermission::authorized &&
                                     ref.watch(pushRegistrationProvider) == PushRegistration::registered;
            return receivingPushDeviceCount(listed, thisDeviceId, thisDeviceReceives);
        });

const reactive::Provider<FreshnessClock> devicesClockProvider =
    reactive::Provider<FreshnessClock>(QStringLiteral("devicesClockProvider"),
                                       [](reactive::Ref &ref) { return ref.watch(freshnessClockProvider); });

} // namespace vo

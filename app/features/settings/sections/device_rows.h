#pragma once

// The lines of the devices settings section, worked out from the backend's
// list, this device's identity and the notification settings' summary: one
// row for this device first, then the other devices, newest first. Pure: the
// time and the zone are given.

#include "app/domain/entities/settings_summary.h"
#include "app/features/devices/device_summary.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace vo {

// One line of the section and the content of its sheet.
struct DeviceRow {
    QString deviceId;
    bool isThisDevice = false;
    QString label;
    DevicePlatform platform = DevicePlatform::unknown;
    QString appChannel = QStringLiteral("stable");
    std::optional<QString> appVersion;
    std::optional<QString> osVersion;
    std::optional<QDateTime> lastSeen;
    QString status; // empty: nothing at the row's end
    bool attention = false;
    QString subtitle;
    QString spokenLabel;
    std::optional<QString> explanation; // none for this device
    bool operator==(const DeviceRow &) const = default;
};

// How another device receives alerts: the row's end, and a sentence for its sheet.
struct DevicePushReading {
    QString status;
    bool attention = false;
    QString explanation;
    bool operator==(const DevicePushReading &) const = default;
};

DevicePushReading devicePushReading(const DeviceSummary &device, const QDateTime &now, const QTimeZone &zone);

// "5m ago": how long before `now` the device was last seen.
QString lastSeenLabel(const QDateTime &lastSeen, const QDateTime &now);

// "Vorantis Beta 4.12.0 · Ubuntu 24.04" for this device, "Vorantis 4.12.0 ·
// Last seen 5m ago" for another.
QString deviceRowSubtitle(const DeviceRow &row, const QDateTime &now);

// The first 8 characters, lower-cased.
QString deviceIdShort(const QString &deviceId);

// The sheet's line under "Push alerts": the row's own explanation, else one
// that follows this device's status; none for a status it cannot explain.
std::optional<QString> alertsExplanation(const DeviceRow &row);

// "Vorantis Beta 4.12.0" or "Vorantis": the app line of a device.
QString deviceAppName(const QString &appChannel, const std::optional<QString> &appVersion);

struct DeviceRowInputs {
    QString thisDeviceId;
    QList<DeviceSummary> devices;  // the backend's order
    SettingsSummary notifications; // this device's status
    // What this machine says about itself.
    std::optional<QString> descriptorLabel;
    std::optional<QString> descriptorOsVersion;
    QString appChannel;                // the running app's
    std::optional<QString> appVersion; // the running app's, once known
    QDateTime now;
};

// This device's row (whether or not the backend lists it; the first entry
// with its id when it is listed more than once), then every other entry by
// last seen, newest first.
QList<DeviceRow> mergeDeviceRows(const DeviceRowInputs &in, const QTimeZone &zone);

} // namespace vo

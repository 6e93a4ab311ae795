/*
 * Works out the rows of the devices section from values handed in, without reading a clock or any
 * provider. mergeDeviceRows splits the backend's list into this device and the others, sorts the
 * others, and fills each row's texts. Other devices get their status from devicePushReading, while
 * this device's comes from the notification summary. The subtitle and the spoken label are made
 * last, as they are put together from fields set before them.
 */
#include "app/features/settings/sections/device_rows.h"

#include "app/design_system/formats/solvane_formats.h"
#include "app/features/devices/device_copy.h"
#include "app/features/settings/sections/device_mute.h"

#include <algorithm>

namespace vo {

namespace {

// The read gives the epoch to an entry without "updatedAt": that is no sighting.
std::optional<QDateTime> sightingOf(const DeviceSummary &device)
{
    if (!device.updatedAt.isValid() || device.updatedAt.toMSecsSinceEpoch() == 0)
        return std::nullopt;
    return device.updatedAt;
}

// Turns empty or whitespace-only text into no value, so that the callers' fallbacks apply. Other
// text comes back as it was, untrimmed.
std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (text && !text->trimmed().isEmpty())
        return text;
    return std::nullopt;
}

DeviceRow otherRow(const DeviceSummary &device, const QDateTime &now, const QTimeZone &zone)
{
    DeviceRow row;
    row.deviceId = device.deviceId;
    row.label = deviceLabel(device);
    row.platform = device.platform;
    row.appChannel = device.appChannel;
    row.appVersion = nonBlank(device.appVersion);
    row.osVersion = nonBlank(device.osVersion);
    row.lastSeen = sightingOf(device);
    const DevicePushReading reading = devicePushReading(device, now, zone);
    row.status = reading.status;
    row.attention = reading.attention;
    row.explanation = reading.explanation;
    // Needs the platform, app and last-seen fields above, and the spoken label in turn needs the
    // subtitle. isThisDevice keeps its default of false, which selects the "Last seen" wording.
    row.subtitle = deviceRowSubtitle(row, now);
    row.spokenLabel = row.label + QStringLiteral(". ") + row.subtitle;
    return row;
}

} // namespace

// The first matching case wins, so the order decides what is reported: a muted device without a
// push token reads "Muted until …", not "Not receiving".
DevicePushReading devicePushReading(const DeviceSummary &device, const QDateTime &now, const QTimeZone &zone)
{
    // Switched off wins over a mute: a mute that runs out would not turn alerts back on.
    if (!device.alertsEnabled)
        return {QStringLiteral("Off"), false, QStringLiteral("Alerts are switched off on this device.")};
    // The end is dereferenced here, so muted() must be true only for a device that has one.
    if (device.muted(now))
        return {QStringLiteral("Muted until ") + muteUntilLabel(*device.mutedUntil, zone), false,
                QStringLiteral("Alerts resume automatically.")};
    if (!device.hasPushToken)
        return {QStringLiteral("Not receiving"), true,
                QStringLiteral("The server has no working push address for it.")};
    // Unreported and refused are different answers, so the optional is tested for a value before
    // its content is read.
    if (!device.notificationsEnabled)
        return {QStringLiteral("Not confirmed"), true,
                QStringLiteral("That device has not reported whether notifications are allowed. Update "
                               "Vorantis on it.")};
    if (!*device.notificationsEnabled)
        return {QStringLiteral("Not receiving"), true,
                QStringLiteral("Notifications are turned off on that device.")};
    return {QStringLiteral("On"), false, QStringLiteral("Critical alarms and warnings are sent here.")};
}

QString lastSeenLabel(const QDateTime &lastSeen, const QDateTime &now)
{
    // Positive when the sighting lies before now: five minutes earlier gives 300,000 ms.
    return SolvaneFormats::relativeAgo(SolvaneFormats::Duration(lastSeen.msecsTo(now)));
}

QString deviceAppName(const QString &appChannel, const std::optional<QString> &appVersion)
{
    QString name =
        appChannel == QLatin1String("beta") ? QStringLiteral("Vorantis Beta") : QStringLiteral("Vorantis");
    if (appVersion)
        name += QLatin1Char(' ') + *appVersion;
    // Removes the space left behind by an empty version, and any blanks at the end of one.
    return name.trimmed();
}

QString deviceRowSubtitle(const DeviceRow &row, const QDateTime &now)
{
    const QString app = deviceAppName(row.appChannel, row.appVersion);
    QString second;
    // This device names its system, or a default for its platform; another names its last
    // sighting. With neither, the app name stands alone, without a separator.
    if (row.isThisDevice)
        second = row.osVersion.value_or(deviceDefaultLabel(row.platform));
    else if (row.lastSeen)
        second = QStringLiteral("Last seen ") + lastSeenLabel(*row.lastSeen, now);
    if (second.isEmpty())
        return app;
    return app + SolvaneFormats::separator() + second;
}

QString deviceIdShort(const QString &deviceId)
{
    // An id shorter than 8 characters is kept whole; "A1B2C3D4-E5F6" becomes "a1b2c3d4".
    return deviceId.left(8).toLower();
}

std::optional<QString> alertsExplanation(const DeviceRow &row)
{
    // Rows of other devices carry their own sentence. This device's row has none, so the sentence
    // is chosen by the wording of its status; these literals must stay in step with the texts the
    // notification summary uses.
    if (row.explanation)
        return row.explanation;
    if (row.status.startsWith(QLatin1String("Muted until")))
        return QStringLiteral("Alerts resume automatically.");
    if (row.status == QLatin1String("On"))
        return QStringLiteral("Critical alarms and warnings are sent here.");
    if (row.status == QLatin1String("Off"))
        return QStringLiteral("Alerts are switched off on this device.");
    if (row.status == QLatin1String("Not receiving"))
        return QStringLiteral("Open Notifications to fix this.");
    return std::nullopt;
}

QList<DeviceRow> mergeDeviceRows(const DeviceRowInputs &in, const QTimeZone &zone)
{
    const DeviceSummary *own = nullptr;
    QList<DeviceSummary> others;
    for (const DeviceSummary &device : in.devices) {
        // Only the first entry with this id is taken as this device. The pointer refers into
        // in.devices, which stays unchanged for the whole call.
        if (!own && device.deviceId == in.thisDeviceId)
            own = &device;
        else
            others.append(device);
    }
    // Newest first; an entry never seen goes last.
    std::stable_sort(others.begin(), others.end(), [](const DeviceSummary &a, const DeviceSummary &b) {
        const std::optional<QDateTime> sa = sightingOf(a), sb = sightingOf(b);
        // True only when a was seen and b was not. Two unseen entries compare as equal, and the
        // stable sort leaves them in the backend's order.
        if (!sa || !sb)
            return sa.has_value() && !sb.has_value();
        return *sa > *sb;
    });

    DeviceRow me;
    me.deviceId = in.thisDeviceId;
    me.isThisDevice = true;
    // The desktop build does not register for push, so the backend usually
    // holds no entry (and no platform) for this device: it stays a "Device".
    me.platform = own ? own->platform : DevicePlatform::unknown;
    // The backend's label comes first, then the machine's own, then a default for the platform; a
    // blank one counts as missing. The versions below fall back in the same way.
    if (own && nonBlank(own->label))
        me.label = *own->label;
    else if (const std::optional<QString> label = nonBlank(in.descriptorLabel))
        me.label = *label;
    else
        me.label = deviceDefaultLabel(me.platform);
    me.appChannel = own ? own->appChannel : in.appChannel;
    me.appVersion = own && nonBlank(own->appVersion) ? own->appVersion : nonBlank(in.appVersion);
    me.osVersion = own && nonBlank(own->osVersion) ? own->osVersion : nonBlank(in.descriptorOsVersion);
    me.lastSeen = own ? sightingOf(*own) : std::nullopt;
    // No summary text gives an empty status, which shows nothing at the row's end. The explanation
    // is left unset for alertsExplanation to work out.
    me.status = in.notifications.text.value_or(QString());
    me.attention = in.notifications.attention;
    me.subtitle = deviceRowSubtitle(me, in.now);
    me.spokenLabel = me.label + QStringLiteral(", this device. ") + me.subtitle;

    QList<DeviceRow> rows{me};
    for (const DeviceSummary &device : others)
        rows.append(otherRow(device, in.now, zone));
    return rows;
}

} // namespace vo

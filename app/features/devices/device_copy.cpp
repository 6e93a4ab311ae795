/*
 * Turns a device's platform, label and count into the words and icon glyph that a screen shows.
 * Each function is pure and depends on its arguments alone; deviceLabel falls back on
 * deviceDefaultLabel when the device carries no usable label.
 */
#include "app/features/devices/device_copy.h"

namespace vo {

QString deviceDefaultLabel(DevicePlatform platform)
{
    switch (platform) {
    case DevicePlatform::ios:
        return QStringLiteral("iPhone or iPad");
    case DevicePlatform::android:
        return QStringLiteral("Android device");
    case DevicePlatform::web:
        return QStringLiteral("Web browser");
    case DevicePlatform::windows:
        return QStringLiteral("Windows PC");
    case DevicePlatform::macos:
        return QStringLiteral("Mac");
    case DevicePlatform::unknown:
        // Leaves the switch for the general text below. With no default label, a compiler that
        // warns about switches can point at a newly added platform.
        break;
    }
    return QStringLiteral("Device");
}

char16_t platformIcon(DevicePlatform platform)
{
    switch (platform) {
    case DevicePlatform::ios:
    case DevicePlatform::android:
        return 0xE163;
    case DevicePlatform::web:
        return 0xE0E8;
    case DevicePlatform::windows:
        return 0xE4E4;
    case DevicePlatform::macos:
        return 0xE1CD;
    case DevicePlatform::unknown:
        break;
    }
    return 0xE3A2;
}

// Trimming only decides whether the label is blank; a label such as " Work " is returned with its
// spaces.
QString deviceLabel(const DeviceSummary &device)
{
    // A blank label names nothing: the platform's name says more.
    if (device.label && !device.label->trimmed().isEmpty())
        return *device.label;
    return deviceDefaultLabel(device.platform);
}

QString deviceCountLabel(int count)
{
    if (count == 0)
        return QStringLiteral("None yet");
    if (count == 1)
        return QStringLiteral("1 device");
    return QString::number(count) + QStringLiteral(" devices");
}

} // namespace vo

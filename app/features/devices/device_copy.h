#pragma once

// The texts and glyphs the device screens show for a device.

#include "app/features/devices/device_summary.h"

#include <QString>

namespace vo {

// "iPhone or iPad", "Android device", …: the name of a device without a label.
QString deviceDefaultLabel(DevicePlatform platform);

// The icon font's glyph for the platform (phones share one).
char16_t platformIcon(DevicePlatform platform);

// The device's own label, else its platform's default.
QString deviceLabel(const DeviceSummary &device);

// "None yet", "1 device", "3 devices".
QString deviceCountLabel(int count);

} // namespace vo

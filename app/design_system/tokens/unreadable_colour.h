#pragma once

// The one colour a panel shows where a colour text from a dashboard cannot be
// read (the gauge's value colour, a bar gauge's or a pie slice's colour): a
// neutral grey, the same in every appearance.

#include <QRgb>

namespace vo {

inline constexpr QRgb kUnreadableColourFallback = 0xFF8E8E93;

} // namespace vo

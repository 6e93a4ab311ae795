/*
 * Keeps each palette's pens in a function-local static, built on the first call, so the returned
 * references stay valid.
 */
#include "app/design_system/tokens/recorder_pens.h"

namespace vo {

const std::array<QColor, 4> &RecorderPenColors::dark()
{
    static const std::array<QColor, 4> pens{QColor(0x00CFF4), QColor(0x3FB6A8), QColor(0x7C93A6),
                                            QColor(0x9B8CFF)};
    return pens;
}

const std::array<QColor, 4> &RecorderPenColors::light()
{
    // The first pen equals signalTint in the light effects, but they are separate literals:
    // changing one leaves the other behind.
    static const std::array<QColor, 4> pens{QColor(0x0E7490), QColor(0x0E8A7E), QColor(0x4E6472),
                                            QColor(0x6B54C9)};
    return pens;
}

const std::array<QColor, 4> &RecorderPenColors::highContrast()
{
    static const std::array<QColor, 4> pens{QColor(0x0A1E26), QColor(0x0A6E63), QColor(0x3A4C58),
                                            QColor(0x4B2FA8)};
    return pens;
}

} // namespace vo

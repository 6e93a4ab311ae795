#pragma once

// The recorder's four pen colours per palette. The first is the palette's
// signal cyan; the others stay apart from it and from the status colours.

#include <QColor>

#include <array>

namespace vo {

struct RecorderPenColors {
    static const std::array<QColor, 4> &dark();
    static const std::array<QColor, 4> &light();
    static const std::array<QColor, 4> &highContrast();
};

} // namespace vo

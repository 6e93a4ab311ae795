#pragma once

// A field's scale: where a number lies in the field's range and which colour
// its colour mode gives it.

#include "app/grafana_compat/color_name_resolver.h"
#include "app/data/models/data_frame.h"

#include <QString>

#include <functional>

namespace vo {

struct ColorScaleValue {
    QString color;  // colour text
    double percent; // (value - min) / (max - min), not clamped
    bool operator==(const ColorScaleValue &) const = default;
};

using ScaleCalculator = std::function<ColorScaleValue(double value)>;

// Everything that does not depend on the value is fixed here, once.
ScaleCalculator getScaleCalculator(const Field &field, const ColorNameResolver &theme);

// The continuous green-yellow-red scheme at t (clamped to 0..1), as "rgb(r, g, b)".
QString continuousGrYlRd(double t);

} // namespace vo

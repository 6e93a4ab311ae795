#pragma once

// Durations and the easing curve of every animation. One set for all appearances.

#include <QEasingCurve>

#include <chrono>
#include <memory>

namespace vo {

struct VorantisMotion {
    using ms = std::chrono::milliseconds;
    ms standard{200}; // state changes of rows, buttons, navigation items; one-off fades
    ms breath{2000};  // one breathing or pulsing cycle
    ms emphasis{400};
    ms sweep{1000}; // plant-health trace sweep
    ms beat{2000};
    ms settle{250}; // value changes of gauges, bands, ribbons
    ms flash{100};  // alarm-entry flash step
    ms entrance{300};
    ms reorder{400}; // re-sorting, releasing held rows, revealing lists
    ms update{300};  // reaction of cards and the hero to changed input
    ms fast{150};    // hover, press and selection changes
    ms fade{200};
    ms reveal{250};
    int repeatCount = 2;

    bool operator==(const VorantisMotion &) const = default;

    // Ease-out cubic: the cubic curve through (0.215, 0.61) and (0.355, 1.0).
    QEasingCurve curve() const;

    // Motion does not interpolate: the receiver before the midpoint, the other from it.
    const VorantisMotion &lerp(const VorantisMotion &other, double t) const
    {
        return t < 0.5 ? *this : other;
    }

    static const VorantisMotion &standardSet();
    static std::shared_ptr<const VorantisMotion> shared();
};

} // namespace vo

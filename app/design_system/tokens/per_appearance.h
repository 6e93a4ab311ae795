#pragma once

// The three constant instances of a token family and the rule that picks one:
// light, high contrast, and dark (which also serves `system`).

#include "app/design_system/tokens/appearance.h"

#include <memory>

namespace vo::tokens {

template <class T> struct PerAppearance {
    std::shared_ptr<const T> dark;
    std::shared_ptr<const T> light;
    std::shared_ptr<const T> highContrast;

    PerAppearance(T darkValue, T lightValue, T highContrastValue)
        : dark(std::make_shared<const T>(std::move(darkValue))),
          light(std::make_shared<const T>(std::move(lightValue))),
          highContrast(std::make_shared<const T>(std::move(highContrastValue)))
    {}

    const std::shared_ptr<const T> &pick(AppearanceMode mode) const
    {
        switch (mode) {
        case AppearanceMode::light:
            return light;
        case AppearanceMode::highContrast:
            return highContrast;
        case AppearanceMode::dark:
        case AppearanceMode::system:
            break;
        }
        return dark;
    }
};

} // namespace vo::tokens

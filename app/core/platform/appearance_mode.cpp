/*
 * Converts between an appearance mode and its text. The names are spelled in one switch, and the
 * reverse lookup compares against it, so the two directions cannot drift apart.
 */
#include "app/core/platform/appearance_mode.h"

namespace vo {

const char *appearanceModeName(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::system:
        return "system";
    case AppearanceMode::light:
        return "light";
    case AppearanceMode::dark:
        return "dark";
    case AppearanceMode::highContrast:
        return "highContrast";
    }
    return "system";
}

std::optional<AppearanceMode> appearanceModeNamed(QStringView name)
{
    // A mode left out of this list would still get a name but never be found by it.
    for (const AppearanceMode mode : {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark,
                                      AppearanceMode::highContrast}) {
        if (name == QLatin1String(appearanceModeName(mode)))
            return mode;
    }
    return std::nullopt;
}

} // namespace vo

#pragma once

#include <QString>

#include <optional>

namespace vo {

// The short text a settings section shows beside its title, and whether it
// asks for the user's attention. No text: nothing is shown.
struct SettingsSummary {
    std::optional<QString> text;
    bool attention = false;
    bool operator==(const SettingsSummary &) const = default;
};

} // namespace vo

#pragma once

#include <QString>

#include <optional>

class QWidget;
namespace reactive {
class Container;
}

namespace vo {

// The settings page for a section (and child) of the settings routes, or
// nullptr for a page that is not built.
QWidget *settingsScreen(reactive::Container &container, const std::optional<QString> &section,
                        const std::optional<QString> &child);

} // namespace vo

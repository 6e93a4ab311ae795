#pragma once

// What the display rules need of a colour theme: a colour name to colour text.
// The application theme implements it with its own colours first; the plain
// palette resolver serves tools and tests.

#include "app/grafana_compat/named_colors.h"

#include <QString>

#include <optional>

namespace vo {

class ColorNameResolver {
public:
    virtual ~ColorNameResolver() = default;
    // Never empty; "#808080" for an absent name.
    virtual QString getColorByName(const std::optional<QString> &name) const = 0;
};

class PaletteColorResolver : public ColorNameResolver {
public:
    explicit PaletteColorResolver(bool darkMode) : m_dark(darkMode) {}
    QString getColorByName(const std::optional<QString> &name) const override { return grafanaColorByName(name, m_dark); }

private:
    bool m_dark;
};

} // namespace vo

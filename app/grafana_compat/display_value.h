#pragma once

// The formatted form of one value, as the display rules produce it and the panels draw it.

#include <QString>

#include <cmath>
#include <limits>
#include <optional>

namespace vo {

struct DisplayValue {
    QString text;                                              // without prefix and suffix
    double numeric = std::numeric_limits<double>::quiet_NaN(); // NaN when the value has no number
    std::optional<QString> prefix;
    std::optional<QString> suffix;
    std::optional<QString> color;  // colour text
    std::optional<double> percent; // position in the field's range, not clamped
    std::optional<QString> title;

    // Equal in every field but the title; NaN equals NaN.
    bool operator==(const DisplayValue &o) const
    {
        const bool sameNumeric = numeric == o.numeric || (std::isnan(numeric) && std::isnan(o.numeric));
        const bool samePercent = percent.has_value() == o.percent.has_value() &&
                                 (!percent || *percent == *o.percent || (std::isnan(*percent) && std::isnan(*o.percent)));
        return text == o.text && sameNumeric && prefix == o.prefix && suffix == o.suffix && color == o.color &&
               samePercent;
    }
    QString toString() const;
};

size_t qHash(const DisplayValue &v, size_t seed = 0) noexcept;

} // namespace vo

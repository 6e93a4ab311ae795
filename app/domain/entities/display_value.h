#pragma once

#include <QString>

#include <cmath>
#include <optional>

namespace vo {

// A formatted value as the Grafana display rules produce it. Equality and hash
// leave out the title; NaN equals NaN.
struct DisplayValue {
    QString text;
    double numeric = std::nan("");
    std::optional<QString> prefix;
    std::optional<QString> suffix;
    std::optional<QString> color;
    std::optional<double> percent;
    std::optional<QString> title;

    bool operator==(const DisplayValue &o) const;
    QString toString() const;
};

size_t qHash(const DisplayValue &v, size_t seed = 0);

} // namespace vo

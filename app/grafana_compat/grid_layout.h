#pragma once

// Places dashboard panels on Grafana's 24-column grid and compacts it upwards,
// so that panels land where Grafana would show them even when stored positions
// leave gaps, overlap or stick out of the grid.

#include <QHash>
#include <QString>

#include <vector>

namespace vo {

struct GridItem {
    QString i; // identity (the panel id as text)
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool operator==(const GridItem &) const = default;
    QString toString() const;
};

size_t qHash(const GridItem &item, size_t seed = 0) noexcept;

class GridLayout {
public:
    static constexpr int kColumns = 24;

    // Same length and order as the input; the input is not changed.
    static std::vector<GridItem> synchronize(const std::vector<GridItem> &items);
};

} // namespace vo

#pragma once

// The evidence strip of a threshold breach: a short trend of recent values
// over a soft area fill, a dashed line at the limit that was crossed, an
// optional faint column grid, and a ringed point where the breach happened.

#include "app/design_system/theme/themed_widget.h"

#include <QColor>
#include <QSizeF>

#include <limits>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace vo {

struct BreachSparklinePainter {
    std::vector<double> values; // evenly spaced left to right; a non-finite one breaks the line
    double limit = std::numeric_limits<double>::quiet_NaN(); // non-finite: none
    QColor color; // limit line, breach point, and the trend without a line colour
    std::optional<int> breachIndex;
    std::optional<QColor> lineColor;
    std::optional<QColor> gridColor; // none: no grid
    int gridColumns = 5;

    // The values (finite ones only) and the limit, padded by 5 % of the span
    // (1 when the span is 0).
    std::pair<double, double> verticalRange() const;
    void paint(QPainter &p, const QSizeF &size) const;
    bool shouldRepaint(const BreachSparklinePainter &old) const;
};

struct BreachSparklineProps {
    std::vector<double> values;
    double limit = std::numeric_limits<double>::quiet_NaN();
    QColor color;
    std::optional<int> breachIndex;
    double height = 32; // the width is all the width it is given
    std::optional<QColor> lineColor;
    std::optional<QColor> gridColor;
    int gridColumns = 5;
};

class BreachSparkline : public ThemedWidget {
    Q_OBJECT
public:
    explicit BreachSparkline(BreachSparklineProps props, QWidget *parent = nullptr);

    void setProps(BreachSparklineProps props);
    const BreachSparklineProps &props() const { return m_props; }
    BreachSparklinePainter painter() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    BreachSparklineProps m_props;
};

} // namespace vo

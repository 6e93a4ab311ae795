#pragma once

// A flat pill showing a value against its threshold bands on one horizontal
// scale: the band holding the value at full strength, a slim marker with a dot
// at the value, and optional edge labels under the strip. The scale stretches
// to take in the bands, the recent samples and the value, so the value is
// never off the scale.

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/instruments/band_math.h"
#include "app/design_system/theme/themed_widget.h"

#include <QColor>
#include <QSizeF>
#include <QString>

#include <limits>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace vo {

struct RibbonLabel {
    double value = 0; // position on the scale
    QString text;     // shown as is
    std::optional<QColor> color;
    bool operator==(const RibbonLabel &) const = default;
};

struct ThresholdRibbonPainter {
    std::vector<GaugeBand> bands;
    double value = std::numeric_limits<double>::quiet_NaN();     // the scale and the active band follow it
    double displayed = std::numeric_limits<double>::quiet_NaN(); // the marker follows it (it animates)
    QColor markerColor;
    QColor trackColor;
    double inactiveFactor = 1; // opacity factor of the bands not holding the value
    std::vector<double> samples;

    std::pair<double, double> domain() const;
    std::optional<int> activeBandIndex() const;
    void paint(QPainter &p, const QSizeF &size) const;
    bool shouldRepaint(const ThresholdRibbonPainter &old) const;
};

// The left edge of a label of width `labelWidth` centred on `value` in a
// layer `width` wide, pushed inside the ends; none for a non-finite value.
std::optional<double> ribbonLabelLeft(double value, double labelWidth, double width,
                                      std::pair<double, double> domain);

struct ThresholdRibbonProps {
    double value = std::numeric_limits<double>::quiet_NaN(); // non-finite: none
    std::vector<GaugeBand> bands;
    QColor color; // the marker and its dot
    std::vector<double> samples;
    std::vector<RibbonLabel> labels;
    QString semanticLabel;
};

class ThresholdRibbon : public ThemedWidget {
    Q_OBJECT
public:
    explicit ThresholdRibbon(ThresholdRibbonProps props, QWidget *parent = nullptr);
    ~ThresholdRibbon() override;

    // A new finite value slides the marker from where it stands; to or from
    // no value it jumps.
    void setProps(ThresholdRibbonProps props);
    const ThresholdRibbonProps &props() const { return m_props; }
    // The painter of the strip as it would paint now.
    ThresholdRibbonPainter painter() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr double kStripHeight = 12;

protected:
    void paintEvent(QPaintEvent *) override;
    void appearanceChanged() override;

private:
    double labelLayerHeight() const;
    int contentHeight() const;

    ThresholdRibbonProps m_props;
    ControlAnimation m_display;
};

} // namespace vo

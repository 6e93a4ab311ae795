#pragma once

// The picture of a piece of plant equipment, chosen from a panel's or a
// dashboard's name, and the ornament that stands behind it on dark cards.

#include "app/design_system/theme/themed_widget.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

namespace vo {

enum class EquipmentType {
    boiler,
    deaerator,
    gasWaterHeater,
    airCompressor,
    airDryer,
    chiller,
    coolingTower,
    pump,
    tankVessel,
    conveyorPalletizer,
    genericIndustrial,
};

inline constexpr EquipmentType kAllEquipmentTypes[] = {
    EquipmentType::boiler,
    EquipmentType::deaerator,
    EquipmentType::gasWaterHeater,
    EquipmentType::airCompressor,
    EquipmentType::airDryer,
    EquipmentType::chiller,
    EquipmentType::coolingTower,
    EquipmentType::pump,
    EquipmentType::tankVessel,
    EquipmentType::conveyorPalletizer,
    EquipmentType::genericIndustrial,
};

// "boiler", "gasWaterHeater", ...
QString equipmentTypeName(EquipmentType type);

class EquipmentArtWidget;

class EquipmentArt {
public:
    // The type for a free-text name. An override naming a type (ignoring case)
    // wins; otherwise keyword groups are tried in a fixed order, so that
    // "Boiler Feedwater Pump" is a pump and "DA Tank" a deaerator.
    static EquipmentType resolve(const QString &name,
                                 const std::optional<QString> &overrideKey = std::nullopt);

    static QString assetPath(EquipmentType type);

    // A widget showing the picture in one colour, fitted and centred, at an
    // optional height (its width follows the picture's aspect).
    static EquipmentArtWidget *of(EquipmentType type, const QColor &color,
                                  std::optional<double> height = std::nullopt, QWidget *parent = nullptr);

    static void paint(QPainter &painter, const QRectF &box, EquipmentType type, const QColor &color);
};

class EquipmentOrnaments {
public:
    // "gas_water_heater", ...
    static QString fileName(EquipmentType type);
    static QString assetPath(EquipmentType type);
    // The ornament in its own colours, fitted into `size` logical pixels.
    static QImage of(EquipmentType type, const QSizeF &size, qreal dpr = 1.0);
};

class EquipmentArtWidget : public ThemedWidget {
    Q_OBJECT
public:
    EquipmentArtWidget(EquipmentType type, const QColor &color, std::optional<double> height,
                       QWidget *parent = nullptr);

    EquipmentType type() const { return m_type; }
    QColor color() const { return m_color; }
    void setType(EquipmentType type);
    void setColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    EquipmentType m_type;
    QColor m_color;
    std::optional<double> m_height;
};

} // namespace vo

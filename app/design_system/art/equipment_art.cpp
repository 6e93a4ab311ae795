#include "app/design_system/art/equipment_art.h"

#include "app/design_system/art/accessible_image.h"
#include "app/design_system/art/svg_art.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace vo {

namespace {

struct Rule {
    std::initializer_list<const char *> keywords;
    EquipmentType type;
};

// Order matters: the first group whose keyword the name contains wins.
const Rule kRules[] = {
    {{"deaerator", "da tank", "da skid", "da-tank"}, EquipmentType::deaerator},
    {{"water heater", "gwh"}, EquipmentType::gasWaterHeater},
    {{"dryer"}, EquipmentType::airDryer},
    {{"compressor", "compressed air"}, EquipmentType::airCompressor},
    {{"cooling tower"}, EquipmentType::coolingTower},
    {{"palletizer", "conveyor"}, EquipmentType::conveyorPalletizer},
    {{"pump"}, EquipmentType::pump},
    {{"chiller", "chilled water", "chill water", "chw", "ice loop"}, EquipmentType::chiller},
    {{"boiler", "steam", "feedwater"}, EquipmentType::boiler},
    {{"tank", "vessel", "receiver", "hotwell"}, EquipmentType::tankVessel},
};

constexpr QSizeF kArtAspect(64, 48);

} // namespace

QString equipmentTypeName(EquipmentType type)
{
    switch (type) {
    case EquipmentType::boiler:
        return QStringLiteral("boiler");
    case EquipmentType::deaerator:
        return QStringLiteral("deaerator");
    case EquipmentType::gasWaterHeater:
        return QStringLiteral("gasWaterHeater");
    case EquipmentType::airCompressor:
        return QStringLiteral("airCompressor");
    case EquipmentType::airDryer:
        return QStringLiteral("airDryer");
    case EquipmentType::chiller:
        return QStringLiteral("chiller");
    case EquipmentType::coolingTower:
        return QStringLiteral("coolingTower");
    case EquipmentType::pump:
        return QStringLiteral("pump");
    case EquipmentType::tankVessel:
        return QStringLiteral("tankVessel");
    case EquipmentType::conveyorPalletizer:
        return QStringLiteral("conveyorPalletizer");
    case EquipmentType::genericIndustrial:
        break;
    }
    return QStringLiteral("genericIndustrial");
}

EquipmentType EquipmentArt::resolve(const QString &name, const std::optional<QString> &overrideKey)
{
    if (overrideKey) {
        for (EquipmentType t : kAllEquipmentTypes) {
            if (overrideKey->compare(equipmentTypeName(t), Qt::CaseInsensitive) == 0)
                return t;
        }
    }
    const QString lower = name.toLower();
    for (const Rule &rule : kRules) {
        for (const char *keyword : rule.keywords) {
            if (lower.contains(QLatin1String(keyword)))
                return rule.type;
        }
    }
    return EquipmentType::genericIndustrial;
}

QString EquipmentArt::assetPath(EquipmentType type)
{
    return QStringLiteral(":/art/equipment/") + equipmentTypeName(type) + QStringLiteral(".svg");
}

EquipmentArtWidget *EquipmentArt::of(EquipmentType type, const QColor &color, std::optional<double> height,
                                     QWidget *parent)
{
    return new EquipmentArtWidget(type, color, height, parent);
}

void EquipmentArt::paint(QPainter &painter, const QRectF &box, EquipmentType type, const QColor &color)
{
    art::paint(painter, box, assetPath(type), color);
}

QString EquipmentOrnaments::fileName(EquipmentType type)
{
    switch (type) {
    case EquipmentType::boiler:
        return QStringLiteral("boiler");
    case EquipmentType::deaerator:
        return QStringLiteral("deaerator");
    case EquipmentType::gasWaterHeater:
        return QStringLiteral("gas_water_heater");
    case EquipmentType::airCompressor:
        return QStringLiteral("air_compressor");
    case EquipmentType::airDryer:
        return QStringLiteral("air_dryer");
    case EquipmentType::chiller:
        return QStringLiteral("chiller");
    case EquipmentType::coolingTower:
        return QStringLiteral("cooling_tower");
    case EquipmentType::pump:
        return QStringLiteral("pump");
    case EquipmentType::tankVessel:
        return QStringLiteral("tank_vessel");
    case EquipmentType::conveyorPalletizer:
        return QStringLiteral("conveyor_palletizer");
    case EquipmentType::genericIndustrial:
        break;
    }
    return QStringLiteral("generic_industrial");
}

QString EquipmentOrnaments::assetPath(EquipmentType type)
{
    return QStringLiteral(":/art/ornaments/") + fileName(type) + QStringLiteral(".svg");
}

QImage EquipmentOrnaments::of(EquipmentType type, const QSizeF &size, qreal dpr)
{
    return art::render(assetPath(type), size, dpr, std::nullopt);
}

EquipmentArtWidget::EquipmentArtWidget(EquipmentType type, const QColor &color, std::optional<double> height,
                                       QWidget *parent)
    : ThemedWidget(parent), m_type(type), m_color(color), m_height(height)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Decorative beside the equipment's name, which carries the meaning.
    art::markAsImage(this, QString());
}

void EquipmentArtWidget::setType(EquipmentType type)
{
    m_type = type;
    update();
}

void EquipmentArtWidget::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize EquipmentArtWidget::sizeHint() const
{
    const double h = m_height.value_or(kArtAspect.height());
    return {int(std::ceil(h * kArtAspect.width() / kArtAspect.height())), int(std::ceil(h))};
}

void EquipmentArtWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QRectF box = rect();
    if (m_height && *m_height < box.height())
        box = QRectF(box.x(), box.center().y() - *m_height / 2, box.width(), *m_height);
    EquipmentArt::paint(p, box, m_type, m_color);
}

} // namespace vo

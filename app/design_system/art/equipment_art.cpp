/*
 * Finds and draws the pictures that stand for equipment. A free-form name is resolved to an
 * EquipmentType, the type gives a resource path, and the art helpers paint or render what lies
 * there. The kNames table serves both families of pictures, with one spelling for the equipment
 * art and for override keys, and another for the ornaments. EquipmentArtWidget keeps a type, a
 * colour and an optional height, and paints through EquipmentArt.
 */
#include "app/design_system/art/equipment_art.h"

#include "app/design_system/art/accessible_image.h"
#include "app/design_system/art/svg_art.h"

#include <QPainter>

#include <cmath>

namespace vo {

namespace {

// Keywords are matched anywhere in the lowercased name, so they must be written in lower case
// themselves.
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

// Both the default size of the widget and the ratio that turns a given height into a width.
constexpr QSizeF kArtAspect(64, 48);

} // namespace

namespace {

struct Names {
    EquipmentType type;
    const char *name;     // the type's own name, also the art's key
    const char *fileName; // the ornament's file name
};

// A new type needs a row here, or it takes the names of the last one.
const Names kNames[] = {
    {EquipmentType::boiler, "boiler", "boiler"},
    {EquipmentType::deaerator, "deaerator", "deaerator"},
    {EquipmentType::gasWaterHeater, "gasWaterHeater", "gas_water_heater"},
    {EquipmentType::airCompressor, "airCompressor", "air_compressor"},
    {EquipmentType::airDryer, "airDryer", "air_dryer"},
    {EquipmentType::chiller, "chiller", "chiller"},
    {EquipmentType::coolingTower, "coolingTower", "cooling_tower"},
    {EquipmentType::pump, "pump", "pump"},
    {EquipmentType::tankVessel, "tankVessel", "tank_vessel"},
    {EquipmentType::conveyorPalletizer, "conveyorPalletizer", "conveyor_palletizer"},
    {EquipmentType::genericIndustrial, "genericIndustrial", "generic_industrial"},
};

const Names &namesOf(EquipmentType type)
{
    for (const Names &n : kNames) {
        if (n.type == type)
            return n;
    }
    // The fallback is the last row, so genericIndustrial has to stay at the end.
    return kNames[std::size(kNames) - 1];
}

} // namespace

QString equipmentTypeName(EquipmentType type)
{
    return QString::fromLatin1(namesOf(type).name);
}

EquipmentType EquipmentArt::resolve(const QString &name, const std::optional<QString> &overrideKey)
{
    // The override is compared with the type's own name, not the ornament's: "AIRDRYER" matches,
    // "air_dryer" does not. A key that matches nothing is passed over and the name decides.
    if (overrideKey) {
        for (EquipmentType t : kAllEquipmentTypes) {
            if (overrideKey->compare(equipmentTypeName(t), Qt::CaseInsensitive) == 0)
                return t;
        }
    }
    const QString lower = name.toLower();
    // "Chilled Water Pump" is a pump, as that rule stands before the chiller's, while "Cooling
    // Tower Pump" is a cooling tower.
    for (const Rule &rule : kRules) {
        for (const char *keyword : rule.keywords) {
            if (lower.contains(QLatin1String(keyword)))
                return rule.type;
        }
    }
    return EquipmentType::genericIndustrial;
}

// The type's name is part of the path, as in ":/art/equipment/airDryer.svg", so renaming it in the
// table means renaming the file, and it changes the override key too.
QString EquipmentArt::assetPath(EquipmentType type)
{
    return QStringLiteral(":/art/equipment/") + equipmentTypeName(type) + QStringLiteral(".svg");
}

EquipmentArtWidget *EquipmentArt::of(EquipmentType type, const QColor &color, std::optional<double> height,
                                     QWidget *parent)
{
    // A parent, when given, owns the widget and deletes it; without one that falls to the caller.
    return new EquipmentArtWidget(type, color, height, parent);
}

void EquipmentArt::paint(QPainter &painter, const QRectF &box, EquipmentType type, const QColor &color)
{
    art::paint(painter, box, assetPath(type), color);
}

QString EquipmentOrnaments::fileName(EquipmentType type)
{
    return QString::fromLatin1(namesOf(type).fileName);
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
    // The size hint depends only on the height, so a new type needs a repaint but no new layout.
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
    // Rounded up so that the art is not cut short: a height of 25 gives 34 by 25, and no height
    // gives 64 by 48.
    const double h = m_height.value_or(kArtAspect.height());
    return {int(std::ceil(h * kArtAspect.width() / kArtAspect.height())), int(std::ceil(h))};
}

void EquipmentArtWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QRectF box = rect();
    // A layout may make the widget taller than the wanted height; the art then sits in a centred
    // band. In a widget 50 high, a height of 30 starts at 10. A height larger than the widget
    // leaves the whole rectangle in use.
    if (m_height && *m_height < box.height())
        box = QRectF(box.x(), box.center().y() - *m_height / 2, box.width(), *m_height);
    EquipmentArt::paint(p, box, m_type, m_color);
}

} // namespace vo

#include "moc_equipment_art.cpp"

#pragma once

// One piece of plant equipment that several panels describe together: its art,
// name and roll-up mark in the header, the leading member's reading large and
// the other members' readings in a wrap below. It draws what it is given.

#include "app/design_system/art/equipment_art.h"
#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/theme/themed_widget.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace vo {

class StatusTile;
class StatusPill;
class StatusDot;
class KeyedPart;

// Another reading of the equipment behind an equipment alarm card.
struct SupportingMetric {
    QString label;
    QString value;
    QColor color;
    bool inAlarm = false;
    bool operator==(const SupportingMetric &) const = default;
};

// One member panel of a composite piece of equipment.
struct CompositeReading {
    QString label;
    QString value; // "—" without a reading
    QColor color;  // transparent without a reading
    bool isStatus = false;
    bool stale = false;
    bool hasData = false;
    bool operator==(const CompositeReading &) const = default;
};

// Equipment art in the colour its caller chose.
struct TintedEquipmentArt {
    EquipmentType type = EquipmentType::genericIndustrial;
    QColor color;
    bool operator==(const TintedEquipmentArt &) const = default;
};

struct CompositeEquipmentCardContent {
    QString name;
    CompositeReading headline;
    std::vector<CompositeReading> supporting;
    QColor statusColor;
    std::optional<SafetySeverity> severity;
    QString statusLabel;
    TintedEquipmentArt art;
    std::optional<QImage> ornament;
    // Some reading no longer arrives (an outage): the time of the oldest, shown
    // under the readings, which are drawn in the stale colour.
    std::optional<QString> staleText;
};

// "Chiller 1, WARNING, Supply temp: 9.8 °C, Compressor: RUNNING, Flow: no data".
QString compositeEquipmentLabel(const CompositeEquipmentCardContent &content);

class CompositeEquipmentCard : public ThemedWidget {
    Q_OBJECT
public:
    using Content = CompositeEquipmentCardContent;
    explicit CompositeEquipmentCard(Content content, QWidget *parent = nullptr);
    ~CompositeEquipmentCard() override;

    void setContent(Content content);
    const Content &content() const { return m_content; }
    // Whether the ornament is drawn (given, and the appearance has an ambient gradient).
    bool showsOrnament() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The spoken label changed; assistive technology was told.
    void semanticLabelChanged(const QString &label);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    struct Layout;
    void sync();
    void relayout();
    std::shared_ptr<const Layout> layoutFor(double width) const;

    Content m_content;
    mutable std::shared_ptr<const Layout> m_layout;
    StatusTile *m_headlineTile = nullptr;
    StatusDot *m_dot = nullptr;
    std::vector<StatusPill *> m_pills;
    std::vector<KeyedPart *> m_parts;
    QImage m_ornamentCache;
};

} // namespace vo

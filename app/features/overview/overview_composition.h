#pragma once

// The overview dashboard as system groups: each row opens a group, each panel
// becomes a slot of the kind that decides how the overview draws it, and the
// panels of one piece of equipment within a group fold into one composite.
// Composition is a pure function of the dashboard, cached per dashboard
// object in each container so that every reader of one dashboard gets the
// very same groups.

#include "app/data/models/dashboard.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace reactive {
class Container;
class Ref;
} // namespace reactive

namespace vo::overview {

// The equipment tag of a panel: "id" (never empty), then the optional
// "type", "name" and "role", each present only when not empty.
struct EquipmentRef {
    QString id;
    std::optional<QString> type = std::nullopt;
    std::optional<QString> name = std::nullopt;
    std::optional<QString> role = std::nullopt;
    bool operator==(const EquipmentRef &) const = default;
};

enum class CcSlotKind { gauge, status, value, chart, passthrough, composite };

class CcSlot {
public:
    explicit CcSlot(Panel panel) : panel(std::move(panel)) {}
    virtual ~CcSlot() = default;
    virtual CcSlotKind kind() const = 0;

    const Panel panel;
};
using CcSlotPtr = std::shared_ptr<const CcSlot>;

template <CcSlotKind K> class CcPlainSlot final : public CcSlot {
public:
    using CcSlot::CcSlot;
    CcSlotKind kind() const override { return K; }
};
// "gauge" and "bargauge".
using CcGaugeSlot = CcPlainSlot<CcSlotKind::gauge>;
// "stat" with at least one value mapping.
using CcStatusSlot = CcPlainSlot<CcSlotKind::status>;
// Any other "stat".
using CcValueSlot = CcPlainSlot<CcSlotKind::value>;
// "timeseries"; never part of a composite.
using CcChartSlot = CcPlainSlot<CcSlotKind::chart>;
// Every other panel type.
using CcPassthroughSlot = CcPlainSlot<CcSlotKind::passthrough>;

// The panels of one piece of equipment within one group; its panel is the
// representative member's (the first tagged "primary", else the first).
class CcCompositeSlot final : public CcSlot {
public:
    CcCompositeSlot(EquipmentRef equipment, std::vector<CcSlotPtr> members, QString rowTitle);
    CcSlotKind kind() const override { return CcSlotKind::composite; }

    // The equipment's name, else the row title, else the panel's title.
    QString displayName() const;
    std::shared_ptr<const CcCompositeSlot> withMember(CcSlotPtr slot) const;

    const EquipmentRef equipment;
    const std::vector<CcSlotPtr> members;
    const QString rowTitle;
};

struct CcGroup {
    QString title;                   // "" for the panels above the first row
    std::vector<CcSlotPtr> slotList; // never empty (plain "slots" is a Qt keyword)

    // The slots that are not charts, in order.
    std::vector<CcSlotPtr> tileSlots() const;
};
using CcGroupPtr = std::shared_ptr<const CcGroup>;
using CcGroups = std::vector<CcGroupPtr>;

std::optional<EquipmentRef> equipmentOf(const Panel &panel);
// A composite's member panels in member order, else the slot's own panel.
std::vector<const Panel *> panelsOf(const CcSlot &slot);
// The other panels of the group's tiles tagged with the same equipment as the
// given one, in tile order. A panel without a tag belongs to no equipment
// and has no peers: a bar gauge with one bar per tank speaks for none of them.
std::vector<const Panel *> equipmentPeersOf(const CcGroup &group, const Panel &panel);

CcGroups composeOverview(const Dashboard &dashboard);
// The same list object for the same dashboard object, as long as it lives; a
// new dashboard object (even at a freed one's address) is composed afresh.
// The compositions are the container's: another container composes its own,
// and they end with it.
std::shared_ptr<const CcGroups> composeOverviewCached(reactive::Container &container,
                                                      const std::shared_ptr<const Dashboard> &dashboard);
// The same, from a provider's build.
std::shared_ptr<const CcGroups> composeOverviewCached(reactive::Ref &ref,
                                                      const std::shared_ptr<const Dashboard> &dashboard);

} // namespace vo::overview

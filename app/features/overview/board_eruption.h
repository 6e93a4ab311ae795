#pragma once

// The board's eruption: when a charted reading breaches its alarm limit, the
// card of the group that shows it gives way to a board-scale equipment alarm
// card for the breach, followed by compact rows for every other critical
// condition of the plant.

#include "app/design_system/components/alarm_cards/alarm_row_compact.h"
#include "app/design_system/components/alarm_cards/breach_row.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/overview_composition.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>

namespace reactive {
class Container;
}

namespace vo::overview {

// The breach that erupts: the first critical panel breach, in panel order.
std::optional<AlarmConditionRow> eruptionRowOf(const AlarmConditions &conditions);
// The first group one of whose tiles shows the row's panel (a composite
// through its members); none when only a chart shows it.
CcGroupPtr eruptionGroupOf(const CcGroups &groups, const AlarmConditionRow &row);

// What the board body shows, from the promoted groups and the conditions.
struct BoardBodyPlan {
    CcGroups cardGroups;               // the groups with at least one tile, in order
    std::vector<CcSlotPtr> chartSlots; // every chart slot, in group order
    std::optional<AlarmConditionRow> eruptionRow;
    CcGroupPtr eruptionGroup; // none when no tile shows the erupting panel
    bool alarmBand = false;   // critical alerts on no charted panel, no eruption
    bool trendBand = false;   // charts, and nothing critical to show instead
};
// A critical panel breach takes precedence over everything: with one, neither
// the alarm band nor the trend band is shown, even when no card erupts.
BoardBodyPlan boardBodyPlanFor(const CcGroups &promotedGroups, const AlarmConditions *conditions);

// Remembers each panel's health level at the previous build, so the card
// erupts exactly once: on the build at which the panel turned to alarm after
// having been seen at another level.
class EruptionMemory {
public:
    bool eruptingNow(qint64 panelId) const;
    void record(const OverviewSnapshot *snapshot);

private:
    std::unordered_map<qint64, HealthLevel> m_previous;
};

// The board's equipment alarm card for the erupting breach.
EquipmentAlarmCardContent eruptionCardContent(const AlarmConditionRow &row, const CcGroup &group,
                                              const OverviewSnapshot *snapshot, const QDateTime &now,
                                              bool erupt, std::function<void()> onDrill,
                                              const QColor &textPrimary, const KnownPeople &people = {});

// The compact row of another critical breach: a breach row when no alert
// rule watches the panel, else a compact alarm row.
using BoardCompactRow = std::variant<BreachRowContent, AlarmRowCompactProps>;
// Who acknowledged is named as everywhere else, by the people the client knows.
// With the snapshot, a reading that no longer arrives says how old it is.
BoardCompactRow compactRow(const AlarmConditionRow &row, const QDateTime &now, std::function<void()> onDrill,
                           const KnownPeople &people = {}, const OverviewSnapshot *snapshot = nullptr);
// The compact row of a critical alert that joined no charted panel.
AlarmRowCompactProps unmatchedCriticalRow(const alerts::Alert &alert, const QDateTime &now,
                                          std::function<void()> onDrill, const KnownPeople &people = {});

// The cell that takes the erupting group's place on the board.
class EruptionCell final : public QWidget {
    Q_OBJECT
public:
    EruptionCell(reactive::Container &container, AlarmConditionRow row, CcGroupPtr group,
                 AlarmConditionsPtr conditions, OverviewSnapshotPtr snapshot, std::function<void()> onDrill,
                 QWidget *parent = nullptr);
    ~EruptionCell() override;

    // Builds again with new inputs, keeping what was seen before.
    void setInputs(AlarmConditionRow row, CcGroupPtr group, AlarmConditionsPtr conditions,
                   OverviewSnapshotPtr snapshot);
    const CcGroupPtr &group() const;

    EquipmentAlarmCard *card() const;
    // The rows below the card, in order (BreachRow or AlarmRowCompact).
    QList<QWidget *> rows() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void rebuild();

    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace vo::overview

#pragma once

// The band of readings outside their limits that no alert rule watches:
// inside a dashed outline with a short explainer, the worst one promoted to
// a card while nothing else on the screen is critical, long lists of
// warnings kept short behind a disclosure, and every entry opening the
// breach inspector.

#include "app/design_system/components/alarm_cards/breach_row.h"
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/tokens/appearance.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/dashed_outline_painter.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace reactive {
class Container;
}

namespace vo::overview {

// At most this many warnings show while the disclosure is collapsed.
inline constexpr int kCollapsedWarningRows = 3;
// Series drawn in the rows and the card are cut to their last samples.
inline constexpr std::size_t kBandSeriesSamples = 60;

// Warnings hidden behind the disclosure.
int hiddenWarningCount(int warnings, bool expanded);
// "SHOW 2 MORE", "SHOW FEWER", or none when no disclosure stands.
std::optional<QString> breachDisclosureText(int warnings, bool expanded);

// What the band shows, decided from the alarm conditions alone.
struct BreachBandPlan {
    struct Entry {
        QString key; // "breach-<panelId>"
        qint64 panelId = 0;
        bool card = false; // the promoted breach
        AlarmConditionRow row;
    };
    std::vector<Entry> entries; // critical first, then the visible warnings
    QStringList hiddenKeys;
    int unwatched = 0; // all unwatched breaches, hidden ones included
    int warnings = 0;
    int hidden = 0;
    std::optional<QString> disclosure;
};
BreachBandPlan breachBandPlanFor(const AlarmConditions &conditions, bool expanded);

QString breachKey(qint64 panelId);

// The row and the card of one breach, without their tap actions.
BreachRowContent breachRowContentFor(const AlarmConditionRow &row);
EquipmentAlarmCardContent promotedCardContentFor(const AlarmConditionRow &row);

class BreachBandItem;
struct OverviewSnapshot;

class ThresholdBreachBand : public ThemedWidget {
    Q_OBJECT
public:
    // `go` replaces the current location (the inspector's "Open panel").
    ThresholdBreachBand(reactive::Container &container, SolvaneFormFactor formFactor,
                        std::function<void(const QString &)> go = {}, QWidget *parent = nullptr);
    ~ThresholdBreachBand() override;

    void setFormFactor(SolvaneFormFactor formFactor);
    SolvaneFormFactor formFactor() const { return m_formFactor; }
    bool isExpanded() const { return m_expanded; }
    // The keys shown now, leaving entries included ("leaving-breach-…").
    QStringList displayKeys() const;
    // The entry widget of a key (a BreachRow or an EquipmentAlarmCard).
    QWidget *entry(const QString &key) const;
    DashedOutlinePainter outlinePainter() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void appearanceChanged() override;

private:
    struct State;
    void rebuild();
    BreachBandItem *entryFor(const BreachBandPlan::Entry &e, const OverviewSnapshot *snapshot);
    // Entries that went leave with an animation, unless the disclosure hid them.
    void noteLeaving(const BreachBandPlan &plan, bool animate);
    void showEntries(const BreachBandPlan &plan);
    void arrange();
    void toggleDisclosure();
    void openInspector(qint64 panelId);

    reactive::Container &m_container;
    SolvaneFormFactor m_formFactor;
    std::function<void(const QString &)> m_go;
    bool m_expanded = false;
    std::unique_ptr<State> m_state;
};

} // namespace vo::overview

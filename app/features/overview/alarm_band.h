#pragma once

// The alarm band of the plant overview: every active alarm of the active site,
// the worst critical panel alarm (alerts::worseAlarm, the alarm the hero
// names) as a large equipment card and the rest as compact rows, ordered for
// triage (unacknowledged first, oldest first),
// re-sorted in place and faded out when they clear. Two layouts: `ledger` (the
// overview screen: header with a count pill, statuses, notices, card beside
// the rows on large screens) and `stack` (the wall board: a caption and one
// column).
//
// What the band shows is worked out by pure functions (alarmBandBodyFor and
// its helpers) over the overview models; the widget keeps the memory between
// builds (last levels, leaving entries), wires the actions and draws.

#include "app/design_system/components/alarm_cards/alarm_row_compact.h"
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/design_system/tokens/appearance.h"
#include "app/features/overview/drill_location.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/design_system/components/alarm_cards/section_header.h"
#include "lib/reactive/reactive.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vo::overview {

enum class AlarmBandLayout { stack, ledger };

// The tier of an alert row in the ledger layout.
enum class LedgerTier { critical, warning, info };

struct AlarmBandProps {
    QString dashboardUid; // empty: none
    AlarmBandLayout layout = AlarmBandLayout::ledger;
    SolvaneFormFactor formFactor = SolvaneFormFactor::compact; // read by the ledger layout only
    // General drill, used when no panel drill is possible; may be absent.
    std::function<void()> onDrill;
    // Opens a dashboard focused on a panel (no panel: the dashboard itself).
    std::function<void(const QString &uid, std::optional<qint64> panelId)> onDrillPanel;
    // Replaces the current location ("All alerts" goes to "/alerts").
    std::function<void(const QString &)> go;
};


// ---- pure pieces

// The triage order of a list: the input positions, unacknowledged before
// acknowledged, then oldest onset first, then input order.
struct TriageKey {
    bool acknowledged = false;
    QDateTime onset;
};
std::vector<int> triageOrder(const std::vector<TriageKey> &keys);

// The info alerts that joined no panel, in list order, then sorted by `sort`.
std::vector<alerts::Alert>
ledgerInfoAlerts(const std::vector<alerts::Alert> &active, const AlarmConditions &conditions,
                 const std::function<std::vector<alerts::Alert>(std::vector<alerts::Alert>)> &sort);

// The ledger header's caption: "2 unacknowledged · 1 notice", "all acknowledged".
QString ledgerNote(int unacknowledged, int notices);
// Critical when any critical entry is there, else warning.
CountTone ledgerTone(int criticalCount);

// Whether the card of a panel plays its erupt: it was seen before at a level
// other than alarm.
bool cardErupts(const std::unordered_map<qint64, HealthLevel> &lastLevels, qint64 panelId);

// Where a drill goes: the panel drill, the general drill or nowhere.
struct BandDrill {
    enum class Kind { none, general, panel } kind = Kind::none;
    QString uid;
    std::optional<qint64> panelId;
    bool operator==(const BandDrill &) const = default;
};

struct AlarmBandEntry {
    QString key; // "p:<panel id>" or "a:<fingerprint>"
    bool card = false;
    bool critical = false; // counts toward the critical tally
    bool warning = false;  // counts toward the warning tally
    bool acknowledged = false;
    std::optional<alerts::Alert> alert; // the joined alert or the alert itself
    // Filled for the card, resp. for a row; actions are left empty here and
    // wired by the widget from `drill` and `ackable`.
    EquipmentAlarmCardContent cardContent;
    AlarmRowCompactProps rowProps;
    BandDrill drill;
    bool ackable = false;
};

struct AlarmBandInputs {
    AlarmBandLayout layout = AlarmBandLayout::ledger;
    QString dashboardUid;
    bool hasDrill = false;
    bool hasDrillPanel = false;
    const OverviewSnapshot *snapshot = nullptr;
    // The container's composition of the snapshot's dashboard; null: composed for this build.
    std::shared_ptr<const CcGroups> groups;
    const std::vector<alerts::Alert> *activeAlerts = nullptr; // null: no value yet
    AlarmConditionsPtr conditions;                            // null: none
    QDateTime now;
    QTimeZone zone = QTimeZone::systemTimeZone();
    std::optional<QString> viewerEmail; // their own acknowledgements and shelves read "you"
    KnownPeople people;                 // whom the client can name by their address
    QSet<QString> muteKeys;             // the viewer's: the card is chosen by them, the rows show them
    QHash<QString, QDateTime> muteEnds; // when each of those ends
    QColor textPrimary;                 // a supporting metric's colour when its own is unreadable
    // Last known health level per panel; empty on the first build.
    std::unordered_map<qint64, HealthLevel> lastLevels;
    bool firstBuild = true;
};

struct AlarmBandBody {
    bool hidden = false; // nothing to show and nothing known yet
    std::vector<AlarmBandEntry> entries;
    int criticalCount = 0;
    int warningCount = 0;
    int noticeCount = 0;
    bool alertsUnavailable = false;
};

AlarmBandBody alarmBandBodyFor(const AlarmBandInputs &inputs);

// One place of the display list: a current entry or a leaving one.
struct BandPlace {
    QString key;
    bool leaving = false;
    bool operator==(const BandPlace &) const = default;
};
struct LeavingPlace {
    QString key;
    int index = 0; // its index among the entries when it was last current
};
// The current keys in order, with the leaving ones inserted by ascending
// former index, each clamped to the list's length at its turn.
std::vector<BandPlace> bandDisplayList(const QStringList &current, std::vector<LeavingPlace> leaving);

// ---- the widget

class AlarmBand : public QWidget {
    Q_OBJECT
public:
    AlarmBand(reactive::Container &container, AlarmBandProps props, QWidget *parent = nullptr);
    ~AlarmBand() override;

    void setFormFactor(SolvaneFormFactor formFactor);
    const AlarmBandProps &props() const { return m_props; }

    // The keys on show, in display order ("p:4", "leaving-a:17", …); each
    // item's objectName is "band-" and its key.
    QStringList displayKeys() const;
    // Widgets created for entries since construction (kept across rebuilds).
    int widgetsCreated() const;
    // Runs the build now (normally driven by the watched providers).
    void rebuild();

private:
    class State;
    reactive::Container &m_container;
    AlarmBandProps m_props;
    std::unique_ptr<State> m_state;
};

} // namespace vo::overview

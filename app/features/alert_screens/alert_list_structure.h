#pragma once

// What the alerts list shows and when it changes. Alerts arrive, change and
// clear all the time, and a list that reorders itself under the user's finger
// is unusable during an alarm flood: the list shows a structure (the order of
// fingerprints and breach rows) it last adopted, and adopts the one its
// inputs call for only while the user leaves it alone. Meanwhile it is only
// thinned out, and a new critical alarm that arrives while the user is
// scrolled down is held back behind a chip instead of being inserted out of
// sight. Pure decisions and one timer; the body widget feeds them.

#include "app/design_system/components/alarm_cards/alert_card.h"
#include "app/features/alerts/alert.h"
#include "app/features/overview/alarm_conditions.h"
#include "lib/async/clock.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vo::alert_screens {

// A threshold breach: a reading outside its limits on a panel no alert rule
// watches (critical, the joined alert if any, the panel and its reading).
using BreachRecord = overview::AlarmConditionRow;

// A breach is known by its panel id as decimal text, an alert by its fingerprint.
QString breachIdOf(const BreachRecord &breach);
QStringList breachIdsOf(const std::vector<BreachRecord> &breaches);

// The displayed order.
struct ListStructure {
    QStringList active;       // unacknowledged fingerprints
    QStringList acknowledged; // acknowledged fingerprints
    bool hasBreaches = false;
    QStringList breachIds; // empty while the breach rows are folded
    bool sameAs(const ListStructure &other) const { return *this == other; }
    bool operator==(const ListStructure &) const = default;
};

// The structure the inputs call for: alerts of the filtered severities (all
// when the filter is empty) by acknowledgement in the given order; breaches
// whatever the filter.
ListStructure targetStructure(const std::vector<alerts::Alert> &alerts, const QStringList &breachIds,
                              bool breachRowsOpen, const QSet<alerts::AlertSeverity> &filter);

// Further than this from the top, a new critical alarm is held back.
inline constexpr double kScrolledAwayOffset = 240;
bool scrolledAway(std::optional<double> offset);

// The body's memory of what it showed and held.
class HeldList {
public:
    std::optional<ListStructure> shown;
    QSet<QString> seen;               // every fingerprint listed at any adoption
    QSet<QString> lastFiringCritical; // unacknowledged criticals at the last adoption
    QSet<QString> held;               // new criticals kept out of the list
    QSet<QString> erupting;           // cards that enter with the eruption

    // Adopts the target: criticals that are new while the list is scrolled
    // away are held, new and re-firing ones erupt (never on the first
    // adoption); gives the structure to show.
    ListStructure adopt(const ListStructure &target, const std::vector<alerts::Alert> &alerts, bool firstTime,
                        bool isScrolledAway);
    // The shown structure thinned to what still exists; nothing is added or moved.
    static ListStructure pruned(const ListStructure &shown, const ListStructure &target,
                                const QStringList &currentBreachIds);

    enum class Step { firstAdoption, adopted, held };
    // One rebuild: adopt when nothing is shown yet, when the target is what is
    // shown, when an input other than the lists changed or when the list is
    // idle; otherwise prune.
    Step decide(const ListStructure &target, const std::vector<alerts::Alert> &alerts,
                const QStringList &currentBreachIds, bool inputsChanged, bool idle, bool isScrolledAway);

    // Every held fingerprint joins the eruptions; the chip goes.
    void release();
};

// Pointers and scrolls on the list, and the settle second after a scroll.
class ListInteraction {
public:
    static constexpr std::chrono::milliseconds kSettle{1000};

    // `rebuild` asks the body to rebuild (adopting, when idle); `afterScrollEnd`
    // runs right after each scroll end (the body releases held alarms then).
    ListInteraction(async::TimerSource *timers, std::function<void()> rebuild,
                    std::function<void()> afterScrollEnd);
    ~ListInteraction();

    void pointerDown();
    void pointerUp();
    void scrollStart();
    void scrollEnd();

    bool idle() const { return m_pointers < 1 && !m_scrolling && m_settled; }
    int pointersDown() const { return m_pointers; }
    bool scrolling() const { return m_scrolling; }
    bool settled() const { return m_settled; }
    void setTimers(async::TimerSource *timers) { m_timers = timers; }

private:
    async::TimerSource *m_timers;
    std::function<void()> m_rebuild;
    std::function<void()> m_afterScrollEnd;
    int m_pointers = 0;
    bool m_scrolling = false;
    bool m_settled = true;
    std::shared_ptr<async::TimerHandle> m_settle;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Breach rows folding away (closing) or clearing (leaving) while they animate.
class BreachRowsBook {
public:
    QStringList closing;            // ids, in the order they began to close
    std::map<QString, int> leaving; // id -> its index in the structure it left
    QSet<QString> built;            // ids whose row was built at the last rebuild

    // Step 1 and 2 of a rebuild; true when rows shown anew open with their animation.
    bool step(const std::optional<ListStructure> &previous, const ListStructure &shown,
              const QStringList &currentIds, bool animations);
    // Leaving rows in ascending former index, each inserted at that index
    // (clamped) among the shown ones: the display order of breach keys.
    QStringList displayOrder(const QStringList &shownIds) const;
};

// ---- zones

enum class ZoneChildKind {
    focusCard,
    zoneHeader,
    filteredEmpty,
    groupHeader,
    alertRow,
    nothingElse,
    breachHeader,
    breachExplainer,
    breachRow,
    leavingBreach,
    closingBreach,
};

struct ZoneChild {
    QString key;
    ZoneChildKind kind = ZoneChildKind::alertRow;
    QString id; // fingerprint or panel id
    bool focus = false;
    bool blooms = false;
    AlertEntrance entrance = AlertEntrance::none;
    bool arrival = false; // carries the arrival key
    bool animate = false; // a breach row that opens with its animation
    // Headers.
    QString label;
    int count = 0;
    QString caption;
    bool critical = false; // the breach header's colour
    bool expanded = false;
    bool hasFocus = false; // the NOW header
    bool operator==(const ZoneChild &) const = default;
};

struct ZoneInputs {
    const ListStructure *shown = nullptr;
    const std::vector<alerts::Alert> *alerts = nullptr;
    const std::vector<BreachRecord> *breaches = nullptr;
    std::optional<QString> arrivalId;
    QSet<QString> erupting;
    QSet<QString> muteKeys;  // the viewer's: the top card is the worst alarm by them
    bool filterEmpty = true; // no severity filter
    bool breachRowsOpen = false;
    bool animateNewRows = false;
    const BreachRowsBook *breachBook = nullptr;
};

struct ZonePlan {
    std::vector<ZoneChild> children; // the focus card first, when there is one
    std::optional<QString> focusAlert; // the worst shown alarm (alerts::worseAlarm)
    std::optional<QString> focusCritical; // the one card that may bloom
    bool filteredEmpty = false;
    bool breachZone = false;
};

ZonePlan zonePlanFor(const ZoneInputs &in);

} // namespace vo::alert_screens

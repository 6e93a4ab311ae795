#pragma once

// The active alerts of the active site as every screen reads them, and the
// two notifiers through which screens acknowledge and shelve.

#include "app/features/alerts/alert.h"
#include "app/features/alerts/alert_ack_state.h"
#include "lib/async/single_flight.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QSet>

#include <exception>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vo::alerts {

// What one fetch of alert lists is shared under. The generation moves on
// with every refresh, so a refresh never joins a fetch begun before it (which
// could miss the very change that asked for the refresh).
struct AlertFetchKey {
    QString slug;
    const void *source = nullptr;
    quint64 generation = 0;
    bool operator==(const AlertFetchKey &) const = default;
};

struct AlertFetchKeyHash {
    std::size_t operator()(const AlertFetchKey &k) const;
};

class AlertFetchCoalescer {
public:
    async::SingleFlight<AlertFetchKey, AlertRead, AlertFetchKeyHash> flight;
    quint64 generation() const { return m_generation; }
    void advance() { ++m_generation; }

    // The read the list was last built from, as it came.
    struct Shown {
        AlertFetchKey key;
        AlertRead read;
    };
    std::optional<Shown> shown;
    // A read that ended while the list showed what was confirmed after the
    // read before it: the next build takes it instead of reading again.
    struct Landed {
        AlertFetchKey key;
        std::variant<AlertRead, std::exception_ptr> outcome;
    };
    std::optional<Landed> landed;

private:
    quint64 m_generation = 0;
};

// Kept alive.
extern const reactive::Provider<std::shared_ptr<AlertFetchCoalescer>> alertFetchCoalescerProvider;

// The order of every active-alert list: unacknowledged first, then by
// severity, then newest start first (unknown starts last).
bool alertPriorityLess(const Alert &a, const Alert &b);
void sortByPriority(std::vector<Alert> &alerts);

// Which alarm is the worst, by one rule wherever a screen names or features
// one (the overview's headline and large card, the alerts screen's top card
// and verdict): an alarm nobody has answered comes first, then an
// acknowledged one, and last one set aside (a shelve, or the viewer's own
// mute), which is never the worst while any other stands; then the higher
// severity; then the newest start. `muteKeys` are the viewer's mutes (empty
// where none are known).
bool worseAlarm(const Alert &a, const Alert &b, const QSet<QString> &muteKeys);
// Shelved, or muted for the viewer: set aside, never the worst.
bool isSetAside(const Alert &alert, const QSet<QString> &muteKeys);
// A stable sort by that rule, the worst first.
void sortWorstFirst(std::vector<Alert> &alerts, const QSet<QString> &muteKeys);

// The sorted active alerts of the active site; empty without one (loading
// while the site list loads). Disposed when unwatched.
extern const reactive::FutureProvider<std::vector<Alert>> activeAlertsProvider;

// When the active site's list last read whole came: what a screen that keeps
// showing that list after a failed read gives as its age. None before the
// site's first good read.
std::optional<QDateTime> alertListReadAt(reactive::Container &container);

// Makes the alert list and every history range read afresh, without joining
// a fetch already under way. What writes and live events call.
void refreshAlertLists(reactive::Container &container);

// How a write that completed came to be known as done.
enum class AlertWriteOutcome {
    answered,               // its answer said so
    doneDespiteLostAnswer,  // no answer came; the alerts read back show it done
    doneDespiteServerError, // a 502 or 504 came; the alerts read back show it done
};

// Each write is sent once. When its failure leaves its outcome open
// (writeOutcomeUnknown) the alerts are read back: done completes as one of
// the "despite" outcomes, anything else throws AlertWriteUnsettled; the lists
// are refreshed either way, so that screens show what was read.
class AlertAck final : public reactive::Notifier<std::monostate> {
public:
    std::monostate build() override { return {}; }
    // Acknowledges in GoAlert, then refreshes the lists. Refused up front
    // during a read-only view-as session and for alerts GoAlert does not know.
    QCoro::Task<AlertWriteOutcome> acknowledge(Alert alert);
};

class AlertSilence final : public reactive::Notifier<std::monostate> {
public:
    std::monostate build() override { return {}; }
    // Shelves the alert until `until` (an alert-manager silence created by
    // the signed-in user), then refreshes the lists.
    QCoro::Task<AlertWriteOutcome> shelve(Alert alert, QDateTime until);
    // Removes every silence that shelves the alert. The lists are refreshed
    // even when a deletion fails, since those before it took effect.
    QCoro::Task<AlertWriteOutcome> unshelve(Alert alert);
};

// An acknowledgement of the alert (of the active site) was sent and is not
// answered yet, from whichever screen: its control shows the wait.
bool acknowledgeUnderWay(reactive::Container &container, const Alert &alert);

extern const reactive::NotifierProvider<AlertAck> alertAckProvider;
extern const reactive::NotifierProvider<AlertSilence> alertSilenceProvider;

} // namespace vo::alerts

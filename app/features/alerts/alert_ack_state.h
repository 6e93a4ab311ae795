#pragma once

// Acknowledgements the backend has confirmed (a write's answer, a write read
// back, the alert socket's word), held until a read of the alert list that
// began after them. GoAlert's status only rises, so a list read before the
// confirmation that still shows such an alert unacknowledged is only older:
// it never undoes the acknowledgement on screen.
//
// And acknowledgements sent and not yet answered: until its answer comes an
// alert shows as being acknowledged, not as acknowledged, whatever a read
// meanwhile says (the socket's word and the read it brings can come first).

#include "app/features/alerts/alert.h"
#include "lib/reactive/providers.h"

#include <QString>

#include <memory>
#include <vector>

namespace vo::alerts {

// One read of a site's alert list and when it began.
struct AlertRead {
    std::vector<Alert> alerts;
    quint64 ticket = 0;
    QDateTime readAt; // when the answer came, by the application's clock
};

class AlertAckState {
public:
    // Orders reads and confirmations: whatever took the higher ticket came later.
    quint64 ticket() { return ++m_tickets; }
    // The alert acknowledged as of now; `alertId` is its id as the list keys
    // it (GoAlert's id for an alert GoAlert knows).
    void confirm(const QString &slug, const QString &alertId);
    // Sets acknowledged every alert of the read that was confirmed after the
    // read began; true when that changed any.
    bool overlay(const QString &slug, AlertRead &read) const;
    // A read that began after a confirmation saw the backend's own word on
    // it: from then on that word stands.
    void settle(const QString &slug, quint64 readTicket);

    // An acknowledgement of the alert sent; end() when its answer (or its failure) came.
    void begin(const QString &slug, const Alert &alert);
    void end(const QString &slug, const Alert &alert);
    bool acknowledging(const QString &slug, const Alert &alert) const;
    // Shows every alert of the read with an acknowledgement under way as not
    // yet acknowledged; true when that changed any.
    bool holdPending(const QString &slug, AlertRead &read) const;

private:
    struct Confirmed {
        QString slug;
        QString alertId;
        quint64 ticket = 0;
    };
    std::vector<Confirmed> m_confirmed;
    struct Pending {
        QString slug;
        QString alertId;
        int count = 0;
    };
    std::vector<Pending> m_pending;
    quint64 m_tickets = 0;
};

// Kept alive: confirmations outlive the screens that made them.
extern const reactive::Provider<std::shared_ptr<AlertAckState>> alertAckStateProvider;

} // namespace vo::alerts

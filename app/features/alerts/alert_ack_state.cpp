/*
 * Corrects freshly read alert lists with what the client knows about acknowledgements.
 * Confirmations and reads are ordered by tickets from one counter: overlay() raises alerts
 * confirmed after a read began, and settle() drops confirmations that a later read has superseded.
 * Sends under way are counted apart, and holdPending() lowers their alerts again, so it has to run
 * after overlay() where both apply to a read.
 */
#include "app/features/alerts/alert_ack_state.h"

#include <algorithm>

namespace vo::alerts {

namespace {

bool isAlert(const Alert &alert, const QString &alertId)
{
    return alert.fingerprint == alertId || (alert.goAlertId && QString::number(*alert.goAlertId) == alertId);
}

// The id an acknowledgement goes by: GoAlert's, else the list's key.
QString ackIdOf(const Alert &alert)
{
    return alert.goAlertId ? QString::number(*alert.goAlertId) : alert.fingerprint;
}

} // namespace

void AlertAckState::confirm(const QString &slug, const QString &alertId)
{
    // An empty id would match every alert that has no fingerprint.
    if (slug.isEmpty() || alertId.isEmpty())
        return;
    // One entry per alert, holding the newest ticket, so repeated confirmations do not pile up.
    std::erase_if(m_confirmed, [&](const Confirmed &c) { return c.slug == slug && c.alertId == alertId; });
    m_confirmed.push_back(Confirmed{slug, alertId, ticket()});
}

bool AlertAckState::overlay(const QString &slug, AlertRead &read) const
{
    bool changed = false;
    for (const Confirmed &c : m_confirmed) {
        // A read with ticket 4 takes a confirmation with ticket 5; a read with ticket 6 ignores
        // it.
        if (c.slug != slug || c.ticket < read.ticket)
            continue;
        for (Alert &a : read.alerts)
            if (!a.acknowledged && isAlert(a, c.alertId)) {
                a.acknowledged = true;
                changed = true;
            }
    }
    return changed;
}

void AlertAckState::settle(const QString &slug, quint64 readTicket)
{
    std::erase_if(m_confirmed, [&](const Confirmed &c) { return c.slug == slug && c.ticket < readTicket; });
}

void AlertAckState::begin(const QString &slug, const Alert &alert)
{
    const QString id = ackIdOf(alert);
    for (Pending &p : m_pending)
        if (p.slug == slug && p.alertId == id) {
            // Overlapping sends of one alert are counted, so it stays pending until each has
            // ended.
            ++p.count;
            return;
        }
    m_pending.push_back(Pending{slug, id, 1});
}

void AlertAckState::end(const QString &slug, const Alert &alert)
{
    // The id is worked out anew, so the alert passed here must give the same one as at begin().
    // Without a match nothing happens.
    const QString id = ackIdOf(alert);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        if (it->slug == slug && it->alertId == id) {
            if (--it->count <= 0)
                m_pending.erase(it);
            // The erase invalidates the iterator, so the loop must stop here.
            return;
        }
}

bool AlertAckState::acknowledging(const QString &slug, const Alert &alert) const
{
    for (const Pending &p : m_pending)
        if (p.slug == slug && isAlert(alert, p.alertId))
            return true;
    return false;
}

bool AlertAckState::holdPending(const QString &slug, AlertRead &read) const
{
    bool changed = false;
    for (Alert &a : read.alerts)
        if (a.acknowledged && acknowledging(slug, a)) {
            a.acknowledged = false;
            changed = true;
        }
    return changed;
}

const reactive::Provider<std::shared_ptr<AlertAckState>> alertAckStateProvider =
    reactive::Provider<std::shared_ptr<AlertAckState>>(
        QStringLiteral("alertAckStateProvider"),
        [](reactive::Ref &) { return std::make_shared<AlertAckState>(); })
        .keepAlive();

} // namespace vo::alerts

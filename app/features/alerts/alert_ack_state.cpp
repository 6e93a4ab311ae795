#include "app/features/alerts/alert_ack_state.h"

#include <algorithm>

namespace vo::alerts {

namespace {

bool isAlert(const Alert &alert, const QString &alertId)
{
    return alert.fingerprint == alertId || (alert.goAlertId && QString::number(*alert.goAlertId) == alertId);
}

} // namespace

void AlertAckState::confirm(const QString &slug, const QString &alertId)
{
    if (slug.isEmpty() || alertId.isEmpty())
        return;
    std::erase_if(m_confirmed, [&](const Confirmed &c) { return c.slug == slug && c.alertId == alertId; });
    m_confirmed.push_back(Confirmed{slug, alertId, ticket()});
}

bool AlertAckState::overlay(const QString &slug, AlertRead &read) const
{
    bool changed = false;
    for (const Confirmed &c : m_confirmed) {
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

const reactive::Provider<std::shared_ptr<AlertAckState>> alertAckStateProvider =
    reactive::Provider<std::shared_ptr<AlertAckState>>(
        QStringLiteral("alertAckStateProvider"),
        [](reactive::Ref &) { return std::make_shared<AlertAckState>(); })
        .keepAlive();

} // namespace vo::alerts

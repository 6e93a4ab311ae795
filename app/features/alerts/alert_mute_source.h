#pragma once

// Personal mutes: an alert muted for one user, by rule or by equipment,
// until a chosen time, kept by the backend.

#include "app/features/alerts/alert_source.h"
#include "lib/http/client.h"

#include <boost/json/value.hpp>

namespace vo::alerts {

// "<scope>:<target>", as the backend lists active mutes ("equipment:Boiler 2").
QString alertMuteKey(AlertMuteScope scope, const QString &target);

// The keys of a "/me/alert-mutes" answer; elements that are not mutes are
// skipped. Throws json::JsonError when the answer holds no list of mutes.
QSet<QString> parseMuteKeys(const boost::json::value &body);

// The alert's mute keys, in this order: its rule's ("alertname") and its
// equipment's, each only when that label is there and not empty.
QStringList alertMuteKeys(const Alert &alert);
// True when any of the alert's mute keys is among the user's mutes.
bool isMutedForMe(const Alert &alert, const QSet<QString> &muteKeys);
// A mute for oneself names the rule, so the alert needs its "alertname".
bool canMuteForMe(const Alert &alert);

class OrbendAlertMuteSource final : public AlertMuteSource {
public:
    explicit OrbendAlertMuteSource(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}
    QCoro::Task<QSet<QString>> activeMutes() override;
    QCoro::Task<> mute(AlertMuteScope scope, QString target, QDateTime until) override;
    QCoro::Task<> unmute(AlertMuteScope scope, QString target) override;

private:
    std::shared_ptr<http::Client> m_http;
};

// The user's active mute keys; empty on any failure. Kept alive; read again
// when invalidated, when the source changes or when the effective user does.
extern const reactive::FutureProvider<QSet<QString>> myAlertMutesProvider;

} // namespace vo::alerts

#pragma once

// Personal mutes: an alert muted for one user, by rule or by equipment,
// until a chosen time, kept by the backend.

#include "app/features/alerts/alert_source.h"
#include "lib/http/client.h"

#include <boost/json/value.hpp>

#include <QHash>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace vo::alerts {

// "<scope>:<target>", as the backend lists active mutes ("equipment:Boiler 2").
QString alertMuteKey(AlertMuteScope scope, const QString &target);

// The mutes of a "/me/alert-mutes" answer; elements that are not mutes are
// skipped. Throws json::JsonError when the answer holds no list of mutes.
std::vector<AlertMute> parseMutes(const boost::json::value &body);
// The keys of the mutes that hold at a site: its own and those of every site.
QSet<QString> muteKeysAt(const std::vector<AlertMute> &mutes, const QString &site);
// When each of those keys ends (the latest of its mutes that says).
QHash<QString, QDateTime> muteEndsAt(const std::vector<AlertMute> &mutes, const QString &site);

// The alert's mute keys, in this order: its rule's ("alertname") and its
// equipment's, each only when that label is there and not empty.
QStringList alertMuteKeys(const Alert &alert);
// True when any of the alert's mute keys is among the user's mutes.
bool isMutedForMe(const Alert &alert, const QSet<QString> &muteKeys);
// A mute for oneself names the rule, so the alert needs its "alertname".
bool canMuteForMe(const Alert &alert);
// When the alert's mute for the viewer ends: the latest end of its keys that are muted.
std::optional<QDateTime> mutedUntil(const Alert &alert, const QHash<QString, QDateTime> &muteEnds);
// "Muted for you until 6:00 PM" ("… until tomorrow 6:00 PM", "… until Mon
// 9:00 AM" for later days); "Muted for you" when the end is not known.
QString mutedForMeText(const std::optional<QDateTime> &until, const QDateTime &now, const QTimeZone &zone);
QString mutedForMeText(const std::optional<QDateTime> &until, const QDateTime &now); // in local time

class OrbendAlertMuteSource final : public AlertMuteSource {
public:
    explicit OrbendAlertMuteSource(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}
    QCoro::Task<std::vector<AlertMute>> activeMutes() override;
    QCoro::Task<> mute(AlertMuteScope scope, QString target, QDateTime until, QString site) override;
    QCoro::Task<> unmute(AlertMuteScope scope, QString target, QString site) override;

private:
    std::shared_ptr<http::Client> m_http;
};

// The keys of the user's active mutes that hold at the active site; empty on
// any failure. Kept alive; read again when invalidated, when the source
// changes, when the effective user does or when the active site does.
extern const reactive::FutureProvider<QSet<QString>> myAlertMutesProvider;
// When each of those mutes ends, as the same read said.
extern const reactive::Provider<QHash<QString, QDateTime>> myAlertMuteEndsProvider;

} // namespace vo::alerts

/*
 * Defines the three app-wide providers that hand the alert feature its sources, and the text form
 * of a mute scope. Each provider is declared required and kept alive, with its own name and a
 * message that says what has to override it.
 */
#include "app/features/alerts/alert_source.h"

#include "lib/http/client.h"

namespace vo::alerts {

QString alertMuteScopeName(AlertMuteScope scope)
{
    // Whatever is not rule reads as "equipment", so a scope added to the enum needs its own case
    // here.
    return scope == AlertMuteScope::rule ? QStringLiteral("rule") : QStringLiteral("equipment");
}

const reactive::Provider<std::shared_ptr<AlertSource>> alertSourceProvider =
    reactive::Provider<std::shared_ptr<AlertSource>>::required(
        QStringLiteral("alertSourceProvider"),
        QStringLiteral("alertSourceProvider must be overridden (Grafana Alerting + GoAlert / fake)"))
        .keepAlive();

const reactive::Provider<std::shared_ptr<AlertHistorySource>> alertHistorySourceProvider =
    reactive::Provider<std::shared_ptr<AlertHistorySource>>::required(
        QStringLiteral("alertHistorySourceProvider"),
        QStringLiteral("alertHistorySourceProvider must be overridden (Orbend /me/alerts/history / fake)"))
        .keepAlive();

const reactive::Provider<std::shared_ptr<AlertMuteSource>> alertMuteSourceProvider =
    reactive::Provider<std::shared_ptr<AlertMuteSource>>::required(
        QStringLiteral("alertMuteSourceProvider"),
        QStringLiteral("alertMuteSourceProvider must be overridden (Orbend /me/alert-mutes / fake)"))
        .keepAlive();

} // namespace vo::alerts

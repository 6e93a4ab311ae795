#include "app/feature_bindings.h"

#include "app/core/network/network_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/features/admin/acting_as_interceptor.h"
#include "app/features/admin/orbend_admin_client.h"
#include "app/features/admin/view_as_start.h"
#include "app/features/beta_access/beta_access_interceptor.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/shell/shell_alert_badge.h"
#include "app/features/shell/shell_freshness.h"
#include "app/features/sites/site_switcher.h"
#include "app/features/team/team_providers.h"
#include "app/features/team/team_write_flows.h"
#include "app/identity_reset.h"
#include "app/features/settings/registry/settings_registry.h"
#include "app/routing/app_router_provider.h"
#include "app/vorantis_screens.h"

namespace vo {

std::vector<reactive::Override> featureBindings()
{
    std::vector<reactive::Override> overrides;
    // After the bearer token: the view-as header, then the beta-access check.
    overrides.push_back(sessionInterceptorsProvider.overrideWith([](reactive::Ref &ref) {
        return std::vector<std::shared_ptr<http::Interceptor>>{actingAsInterceptorFor(ref),
                                                               betaAccessInterceptorFor(ref)};
    }));
    // A view-as session runs over the administration client and, at each
    // change of identity, drops what the last identity read.
    overrides.push_back(actingAsBackendProvider.overrideWith(
        [](reactive::Ref &ref) -> std::shared_ptr<ActingAsBackend> { return ref.watch(orbendAdminClientProvider); }));
    overrides.push_back(identityResetProvider.overrideWithValue(IdentityReset(&resetIdentityKeyedProviders)));
    // The team hub's and partner roster's "View as this person" start the
    // session through the administration tools' one start flow.
    overrides.push_back(teamViewAsStarterProvider.overrideWithValue(
        TeamViewAsStarter([](QWidget *page, reactive::Container &container, QString shownName, BusySetter busy,
                             QString username) -> QCoro::Task<void> {
            return startViewingAs(QPointer<QWidget>(page), &container, std::move(shownName), std::move(busy),
                                  std::move(username));
        })));
    overrides.push_back(
        appScreensProvider.overrideWith([](reactive::Ref &ref) -> std::shared_ptr<AppScreens> {
            return std::make_shared<VorantisScreens>(&ref.container());
        }));
    // The settings routes follow the registry and its visibility rules.
    overrides.push_back(settingsSectionRoutesProvider.overrideWith(
        [](reactive::Ref &ref) { return settingsSectionRoutesFrom(ref, settingsSections()); }));
    // The navigation's alert badge counts the overview's alarm conditions.
    overrides.push_back(shellAlertBadgeProvider.overrideWith([](reactive::Ref &ref) {
        return std::optional<AlertBadgeSummary>(ref.watch(overview::unackedAlertBadgeProvider));
    }));
    // Alerts and runs name people as the team does, where the effective user
    // may read the active site's team; otherwise nobody is known by name.
    overrides.push_back(sitePeopleNamesProvider.overrideWith([](reactive::Ref &ref) {
        QHash<QString, QString> names;
        const std::optional<Site> site = ref.watch(activeSiteProvider);
        if (!canManageTeamAt(site, ref.watch(voClaimsProvider)))
            return names;
        if (const QList<TeamMember> *team = ref.watch(teamListProvider(site->slug)).valueOrNull()) {
            KnownPeople people;
            for (const TeamMember &m : *team)
                people.add(m.email, m.name);
            names = std::move(people.namesByEmail);
        }
        return names;
    }));
    // The site switcher counts the active site's alarms as the overview does.
    overrides.push_back(activeSiteAlarmCountProvider.overrideWith([](reactive::Ref &ref) -> std::optional<qint64> {
        const overview::AlarmConditionsPtr conditions = ref.watch(overview::alarmConditionsProvider);
        const auto &listed = ref.watch(alerts::activeAlertsProvider);
        if (!listed.hasValue())
            return std::nullopt;
        return conditions->activeAlarmCount();
    }));
    // The header's freshness counts the alert lists that arrive.
    overrides.push_back(alertDeliveriesProvider.overrideWithValue(shellAlertDeliveries()));
    return overrides;
}

} // namespace vo

#include "app/identity_reset.h"

#include "app/core/config/config_providers.h"
#include "app/core/sites/site.h"
#include "app/core/sites/site_providers.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/devices/devices_providers.h"
#include "app/features/field_report/my_reports.h"
#include "app/features/notify/notify_providers.h"
#include "app/features/scenarios/scenario_providers.h"
#include "app/features/team/oncall_board_providers.h"
#include "app/features/team/oncall_providers.h"
#include "app/features/team/team_providers.h"

namespace vo {

void resetIdentityKeyedProviders(reactive::Container &container)
{
    container.invalidate(alerts::myAlertMutesProvider);
    alerts::refreshAlertLists(container);
    container.invalidate(teamListProvider);
    container.invalidate(partnersProvider);
    container.invalidate(partnerTeamListProvider);
    container.invalidate(siteOnCallProvider);
    container.invalidate(onCallBoardDataProvider);
    container.invalidate(devicesProvider);
    container.invalidate(selfNotifyProvider);
    container.invalidate(myReportsProvider);
    container.invalidate(demoScenariosProvider);
    // The kept list is the last user's sites: shown to the next one while the
    // backend cannot be reached, it would name sites that are not theirs.
    container.read(sharedPreferencesProvider)->remove(kCachedClients);
    container.notifier(currentClientIdProvider).set(std::nullopt);
}

} // namespace vo

#pragma once

// What the settings hub says about notifications in one line, and when the
// quiet-time card shows.

#include "app/core/push/push_service.h"
#include "app/core/sites/site.h"
#include "app/features/settings/settings_summary.h"
#include "lib/reactive/reactive.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>

namespace vo {

struct NotificationsSummaryInputs {
    bool demo = false;
    bool unsupported = false;                 // the push service gave a reason it cannot work
    bool permissionFailed = false;            // the permission could not be read
    std::optional<PushPermission> permission; // none while it loads
    PushRegistration registration = PushRegistration::unknown;
    std::optional<QDateTime> activeMute; // the end of the mute in force
    bool confirmed = false;              // a test push was seen on this device
    std::optional<Site> singleAlertingSite;
    // Whether the user's routing at that site sends push; none when unknown,
    // still loading or unreadable.
    std::optional<bool> sitePushEnabled;
};

// The first rule that applies, from the demo session down to the one alerting site's routing.
SettingsSummary notificationsSummaryFor(const NotificationsSummaryInputs &in, const QTimeZone &zone);

extern const reactive::Provider<SettingsSummary> notificationsSummaryProvider;

// Push works here and the session is not the shared demo account.
extern const reactive::Provider<bool> quietTimeVisibleProvider;

} // namespace vo

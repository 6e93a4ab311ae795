/*
 * Boils the notification state of the device down to one settings line, and decides when the
 * quiet-time card may show. A provider gathers the demo, push, mute and site state into a plain
 * struct, and a function without side effects turns that struct into a text and a flag. Both
 * follow the same rule order, so the gathering can stop as soon as the fields filled so far settle
 * the answer.
 */
#include "app/features/settings/sections/notifications_summary.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/push/push_providers.h"
#include "app/core/push/push_state.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/auth/demo_session.h"
#include "app/features/notify/notify_providers.h"
#include "app/features/settings/sections/device_mute.h"

namespace vo {

// The order of the checks is the rule to keep, since an earlier state hides a later one. An
// authorized, registered device with a running mute gives "Muted until" even when confirmed is
// false, because the mute is tested first. The flag is true for Unknown, Not receiving, Not
// confirmed and "Off at", and false for the other texts.
SettingsSummary notificationsSummaryFor(const NotificationsSummaryInputs &in, const QTimeZone &zone)
{
    if (in.demo)
        return {QStringLiteral("Off"), false};
    if (in.unsupported)
        return {QStringLiteral("Unavailable"), false};
    if (in.permissionFailed)
        return {QStringLiteral("Unknown"), true};
    // Still loading, so the summary stays empty. The failure check must come before this one: a
    // failed read leaves permission empty too and would pass for loading.
    if (!in.permission)
        return {};
    if (*in.permission != PushPermission::authorized)
        return {QStringLiteral("Off"), false};
    if (in.registration != PushRegistration::registered)
        return {QStringLiteral("Not receiving"), true};
    if (in.activeMute)
        return {QStringLiteral("Muted until ") + muteUntilLabel(*in.activeMute, zone), false};
    if (!in.confirmed)
        return {QStringLiteral("Not confirmed"), true};
    if (!in.singleAlertingSite)
        return {QStringLiteral("On"), false};
    // Only an explicit false gets past this line; an empty value counts as on.
    if (in.sitePushEnabled.value_or(true))
        return {QStringLiteral("On"), false};
    return {QStringLiteral("Off at ") + in.singleAlertingSite->name, true};
}

const reactive::Provider<SettingsSummary> notificationsSummaryProvider = reactive::Provider<SettingsSummary>(
    QStringLiteral("notificationsSummaryProvider"), [](reactive::Ref &ref) {
        NotificationsSummaryInputs in;
        // Read in rule order, so that nothing is started that the answer does not need.
        in.demo = ref.watch(demoSessionProvider);
        // The fields left at their defaults do not matter here, because the function returns on
        // demo before it looks at them.
        if (in.demo)
            return notificationsSummaryFor(in, SolvaneFormats::localZone());
        in.unsupported = ref.watch(pushServiceProvider)->unsupportedReason().has_value();
        if (in.unsupported)
            return notificationsSummaryFor(in, SolvaneFormats::localZone());
        const reactive::AsyncValue<PushPermission> &permission = ref.watch(notificationPermissionProvider);
        // A re-read (on resume) keeps showing the permission read before.
        in.permissionFailed = permission.kind() == reactive::AsyncValue<PushPermission>::Kind::Error;
        if (const PushPermission *p = permission.valueOrNull(); p && !in.permissionFailed)
            in.permission = *p;
        in.registration = ref.watch(pushRegistrationProvider);
        // The clock is read once per evaluation; the notifications card invalidates
        // this summary when a mute runs out while it shows.
        in.activeMute = activeMuteExpiry(ref.watch(deviceMuteProvider), ref.watch(freshnessClockProvider)());
        in.confirmed = ref.watch(pushConfirmedProvider);
        in.singleAlertingSite = ref.watch(singleAlertingSiteProvider);
        // The routing is looked up by the site's slug, so without a single site there is nothing
        // to ask for.
        if (!in.singleAlertingSite)
            return notificationsSummaryFor(in, SolvaneFormats::localZone());
        // A routing that failed, is loading or could not say counts as push on.
        const reactive::AsyncValue<NotifySelf> &routing =
            ref.watch(selfNotifyProvider(in.singleAlertingSite->slug));
        if (const NotifySelf *document = routing.valueOrNull(); document && !routing.hasError())
            in.sitePushEnabled = document->pushEnabled;
        return notificationsSummaryFor(in, SolvaneFormats::localZone());
    });

const reactive::Provider<bool> quietTimeVisibleProvider =
    reactive::Provider<bool>(QStringLiteral("quietTimeVisibleProvider"), [](reactive::Ref &ref) {
        // The demo session is watched only while push is supported, as the second operand is
        // skipped otherwise.
        return ref.watch(pushSupportedProvider) && !ref.watch(demoSessionProvider);
    }).keepAlive();

} // namespace vo

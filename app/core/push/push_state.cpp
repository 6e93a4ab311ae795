/*
 * Decides whether the notification permission is still worth offering, and words the steps shown
 * when a test push does not appear. The priming card's visibility is computed from push support,
 * the demo session, the current permission and two stored flags. Because the provider watches what
 * it reads, setting the asked or dismissed flag recomputes the card without any further call.
 */
#include "app/core/push/push_state.h"

namespace vo {

bool pushPermissionAskable(const PushService &push, PushPermission permission, bool asked)
{
    switch (permission) {
    case PushPermission::notDetermined:
        return true;
    case PushPermission::denied:
        // A denial leaves the offer open where the service does not treat it as final, and then
        // until the asked flag is set. With deniedIsFinal() false, asked = false gives true and
        // asked = true gives false.
        return !push.deniedIsFinal() && !asked;
    case PushPermission::authorized:
        break;
    }
    return false;
}

DisplayGuidance nativeDisplayGuidance(bool beta)
{
    const QString app = beta ? QStringLiteral("Vorantis Beta") : QStringLiteral("Vorantis");
    return {QStringLiteral("Your Mac is not showing ") + app + QStringLiteral(" notifications."),
            {QStringLiteral("Open System Settings, then Notifications, then ") + app + QLatin1Char('.'),
             QStringLiteral("Turn on Allow notifications and choose Banners."),
             QStringLiteral("If a Focus is on (the moon in the menu bar), turn it off."),
             QStringLiteral("Come back here and tap Send again.")}};
}

DisplayGuidance webDisplayGuidance()
{
    return {QStringLiteral("Your computer is not showing your browser notifications."),
            {QStringLiteral("Open your system's notification settings."),
             QStringLiteral("Allow your browser to show notifications."),
             QStringLiteral("Turn off any Do Not Disturb or Focus mode."),
             QStringLiteral("Come back here and tap Send again.")}};
}

} // namespace vo

namespace vo {

// The function names providers defined further down. That works because it runs when the provider
// is read, so nothing may read this one during static initialisation.
const reactive::Provider<bool>
    pushPrimingVisibleProvider(QStringLiteral("pushPrimingVisibleProvider"), [](reactive::Ref &ref) {
        // Tested in this order so that nothing is read that the answer does not need.
        if (!ref.watch(pushSupportedProvider) || ref.watch(pushDemoSessionProvider))
            return false;
        const reactive::AsyncValue<PushPermission> &permission = ref.watch(notificationPermissionProvider);
        if (permission.kind() != reactive::AsyncValue<PushPermission>::Kind::Data)
            return false;
        const PushPermission current = permission.value();
        std::shared_ptr<PushService> push = ref.watch(pushServiceProvider);
        // The dismissed flag is watched after the permission proves askable; until then a change
        // to it does not recompute this provider.
        return pushPermissionAskable(*push, current, ref.watch(pushPermissionAskedProvider)) &&
               !ref.watch(pushPrimingDismissedProvider);
    });

const reactive::NotifierProvider<PushPrimingDismissed> pushPrimingDismissedProvider =
    reactive::NotifierProvider<PushPrimingDismissed>("pushPrimingDismissedProvider");

const reactive::NotifierProvider<PushPermissionAsked> pushPermissionAskedProvider =
    reactive::NotifierProvider<PushPermissionAsked>("pushPermissionAskedProvider");

const reactive::NotifierProvider<PushConfirmed> pushConfirmedProvider =
    reactive::NotifierProvider<PushConfirmed>("pushConfirmedProvider");

const reactive::NotifierProvider<PushTestReceipt> pushTestReceiptProvider =
    reactive::NotifierProvider<PushTestReceipt>("pushTestReceiptProvider");

const reactive::Provider<bool> pushDemoSessionProvider = reactive::Provider<bool>(
    QStringLiteral("pushDemoSessionProvider"), [](reactive::Ref &) { return false; });

} // namespace vo

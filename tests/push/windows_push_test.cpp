/*
 * Feeds plain values to the functions that decide whether Windows push is available, which
 * permission a notification setting means and whether a refreshed channel is worth handing out.
 * The last test covers the service that reports push as not configured, and the text of the token
 * error.
 */
#include "app/core/push/windows_push.h"

#include <gtest/gtest.h>

namespace vo {
namespace {

TEST(WindowsPush, CapabilitiesGiveTheFirstUnavailability)
{
    using U = WindowsPushUnavailable;
    using R = PushUnsupportedReason;
    struct Case {
        const char *name;
        WindowsPushCapabilities caps;
        std::optional<U> unavailable;
        // Coarser than the unavailability: runtimeMissing and unsupported both give
        // windowsRuntimeMissing.
        std::optional<R> reason;
    };
    // Rows with several causes fix the order of the checks. The second row carries a runtime error
    // and the flags of the third, and the error wins. The third differs from the fourth only in
    // its first flag, so a missing identity is reported before elevation. Of the two channel error
    // codes, only kWrongServerIdentity makes push unavailable.
    const std::vector<Case> cases{
        {"available", {}, std::nullopt, std::nullopt},
        {"runtime error wins over no identity", {QStringLiteral("dll"), true, false, std::nullopt, true}, U::runtimeMissing, R::windowsRuntimeMissing},
        {"no identity", {std::nullopt, true, false, std::nullopt, false}, U::noIdentity, R::windowsNoIdentity},
        {"elevated", {std::nullopt, false, false, std::nullopt, false}, U::elevated, R::windowsElevated},
        {"wrong server identity while unelevated", {std::nullopt, false, true, kWrongServerIdentity, false}, U::elevated, R::windowsElevated},
        {"another channel error", {std::nullopt, false, true, 0x80070005, false}, std::nullopt, std::nullopt},
        {"unsupported version", {std::nullopt, false, true, std::nullopt, true}, U::unsupported, R::windowsRuntimeMissing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windowsPushUnavailable(c.caps), c.unavailable);
        EXPECT_EQ(windowsUnsupportedReason(c.caps), c.reason);
    }
}

TEST(WindowsPush, NotificationSettingMapsToPermission)
{
    EXPECT_EQ(windowsPermissionFromSetting(QStringLiteral("enabled")), PushPermission::authorized);
    for (const char *s : {"disabledForApplication", "disabledForUser", "disabledByGroupPolicy", "disabledByManifest"})
        EXPECT_EQ(windowsPermissionFromSetting(QString::fromLatin1(s)), PushPermission::denied) << s;
    EXPECT_EQ(windowsPermissionFromSetting(std::nullopt), PushPermission::notDetermined);
    // Matching is case-sensitive: an unknown spelling counts like a missing setting and grants
    // nothing.
    EXPECT_EQ(windowsPermissionFromSetting(QStringLiteral("Enabled")), PushPermission::notDetermined);
}

TEST(WindowsPush, RefreshHandsOutOnlyAChangedChannel)
{
    // The previous channel comes first, then the current one. An empty result means there is
    // nothing new to hand out, as when both are the same.
    EXPECT_EQ(windowsRefreshedChannel(std::nullopt, QStringLiteral("https://wns/1")), QStringLiteral("https://wns/1"));
    EXPECT_EQ(windowsRefreshedChannel(QStringLiteral("https://wns/1"), QStringLiteral("https://wns/1")), std::nullopt);
    EXPECT_EQ(windowsRefreshedChannel(QStringLiteral("https://wns/1"), QStringLiteral("https://wns/2")), QStringLiteral("https://wns/2"));
}

TEST(NoopPushService, AnswersUnsupportedNotConfigured)
{
    NoopPushService noop;
    EXPECT_FALSE(noop.isSupported());
    EXPECT_EQ(noop.unsupportedReason(), PushUnsupportedReason::notConfigured);
    EXPECT_EQ(PushTokenUnavailable(PushRegistration::elevated).toString(), "PushTokenUnavailable(elevated)");
}

} // namespace
} // namespace vo

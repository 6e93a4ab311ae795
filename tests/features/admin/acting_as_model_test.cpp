/*
 * Checks how a view-as session is read from the backend's JSON and what is then worked out from
 * it. Parsing decides first whether there is a session at all, then fills in fallbacks for fields
 * that are missing or of the wrong type. The remaining tests build a session by hand and check the
 * minutes left and the role label. The current time is passed in as an argument, so no clock has
 * to be faked.
 */
#include "app/core/session/acting_as.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace acting_as_model_test {

using vo::ActingAs;

// Text that is not JSON makes parse throw before fromState sees it, so the cases have to be well
// formed even where their shape is wrong.
std::optional<ActingAs> state(const char *json)
{
    return ActingAs::fromState(boost::json::parse(json));
}

TEST(ActingAsState, AdoptsOnlyAnActiveStateThatNamesSomeone)
{
    struct Case {
        const char *what;
        const char *json;
        bool session;
    };
    // Only the boolean true makes a state active; the text "true" does not. A user name may be a
    // number, which is accepted, but it must not be missing or blank.
    const Case cases[] = {
        {"active", R"({"active":true,"target":{"username":"u1"}})", true},
        {"active as a text", R"({"active":"true","target":{"username":"u1"}})", false},
        {"inactive", R"({"active":false,"target":{"username":"u1"}})", false},
        {"no target", R"({"active":true})", false},
        {"target not an object", R"({"active":true,"target":"u1"})", false},
        // An empty "X-Acting-As" would go out while every screen says "viewing as".
        {"no user name", R"({"active":true,"target":{"email":"a@b.test"}})", false},
        {"blank user name", R"({"active":true,"target":{"username":"  "}})", false},
        {"numeric user name", R"({"active":true,"target":{"username":42}})", true},
        {"not an object", R"([1,2])", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(state(c.json).has_value(), c.session) << c.what;
}

TEST(ActingAsState, ReadsEveryFieldWithItsFallbacks)
{
    const auto full = state(R"({"active":true,"allow_actions":true,"reason":"x","started_at":"2026-03-14T09:00:00Z",
        "expires_at":"2026-03-14T11:00:00+01:00",
        "target":{"username":"u1","email":"jo@site.test","name":"  Jo Smith ","enabled":false,
                  "claims":{"vo_roles":{"north":"manager"},"vo_super_admin":false},
                  "sites":[{"slug":"north","name":"North"},{"slug":"","name":"x"},{"slug":"river","name":""}]}})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->username, QStringLiteral("u1"));
    EXPECT_EQ(full->name, QStringLiteral("Jo Smith"));
    EXPECT_EQ(full->displayName(), QStringLiteral("Jo Smith"));
    EXPECT_FALSE(full->enabled);
    EXPECT_TRUE(full->allowActions);
    EXPECT_EQ(full->claims.roleFor(QStringLiteral("north")), vo::VoRole::manager);
    // Three sites go in and two come out: the one with an empty slug is dropped, while "river" has
    // an empty name and takes its slug instead.
    ASSERT_EQ(full->sites.size(), 2);
    EXPECT_EQ(full->sites.at(1).name, QStringLiteral("river"));
    // 11:00 at offset +01:00 is 10:00 UTC; ignoring the offset would keep the session alive an
    // hour too long.
    EXPECT_EQ(full->expiresAt, QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC));

    const auto bare = state(R"({"active":true,"allow_actions":1,"expires_at":"soon",
        "target":{"username":"u2","email":"kim@site.test","name":"   ","claims":"x","sites":{}}})");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->enabled) << "only exactly false disables";
    // A name of blanks counts as none, so displayName falls back to the email address.
    EXPECT_FALSE(bare->name);
    EXPECT_EQ(bare->displayName(), QStringLiteral("kim@site.test"));
    // The number 1 is not true: permission to act needs the exact boolean, so an unexpected type
    // leaves the session read-only.
    EXPECT_FALSE(bare->allowActions);
    EXPECT_TRUE(bare->sites.isEmpty());
    EXPECT_EQ(bare->claims, vo::VoClaims{});
    EXPECT_EQ(bare->expiresAt.toMSecsSinceEpoch(), 0) << "an unreadable expiry ends the session at once";
    // The expiry lies decades back, yet the time left is zero and not negative.
    EXPECT_EQ(bare->timeLeft(QDateTime::currentDateTimeUtc()).count(), 0);
}

TEST(ActingAsState, MinutesLeftRoundUpWholeSeconds)
{
    const QDateTime now(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);
    struct Case {
        qint64 leftMs;
        int minutes;
    };
    // Milliseconds are cut to whole seconds first, then seconds are rounded up to minutes. So
    // 61'000 is 61 s and shows 2, 59'900 is 59 s and shows 1, but 500 is 0 s and shows 0. Rounding
    // up straight from milliseconds would show 1 there. A time already past gives 0.
    const Case cases[] = {{3'599'000, 60}, {3'600'000, 60}, {90'000, 2}, {61'000, 2}, {60'000, 1},
                          {59'900, 1},     {1'000, 1},      {500, 0},    {0, 0},      {-5'000, 0}};
    for (const Case &c : cases) {
        ActingAs a;
        a.expiresAt = now.addMSecs(c.leftMs);
        EXPECT_EQ(a.minutesLeft(now), c.minutes) << c.leftMs << " ms left";
    }
}

TEST(ActingAsState, RoleLabelAtASite)
{
    ActingAs a;
    a.claims.roles = {{QStringLiteral("north"), vo::VoRole::clientAdmin},
                      {QStringLiteral("river"), vo::VoRole::operatorRole},
                      {QStringLiteral("harbour"), vo::VoRole::manager}};
    struct Case {
        std::optional<QString> slug;
        const char *label;
    };
    // No site and a site without a role read the same.
    const Case cases[] = {{QStringLiteral("north"), "Client admin"},
                          {QStringLiteral("river"), "Operator"},
                          {QStringLiteral("harbour"), "Manager"},
                          {QStringLiteral("demo"), "No role here"},
                          {std::nullopt, "No role here"}};
    for (const Case &c : cases)
        EXPECT_EQ(a.roleLabelAt(c.slug), QString::fromLatin1(c.label)) << c.slug.value_or("(none)").toStdString();
    // Set only after the loop, because it outranks the site roles, even the operator role held at
    // "river", and applies with no site at all.
    a.claims.superAdmin = true;
    EXPECT_EQ(a.roleLabelAt(std::nullopt), QStringLiteral("Super admin"));
    EXPECT_EQ(a.roleLabelAt(QStringLiteral("river")), QStringLiteral("Super admin"));
}

} // namespace acting_as_model_test

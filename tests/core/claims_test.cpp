/*
 * Tests how token claims become roles and rights. Claims are parsed from JSON into site roles,
 * partner roles and a super admin flag, and the rights methods answer from those. Unknown role
 * names get the lowest role, while unknown command floors get the highest, so unclear input grants
 * the least on either side.
 */
#include "app/domain/entities/vo_claims.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace {

vo::VoClaims claims(const char *json) { return vo::parseVoClaims(boost::json::parse(json)); }

TEST(VoClaims, ParsesRoleMapsFromObjectsOrTheirJsonText)
{
    // The site roles arrive as JSON text inside a string, the partner roles as an object. "viewer"
    // is not a known role and becomes operator, while the number 3 is dropped, which leaves two
    // sites.
    const auto c = claims(R"({"vo_roles":"{\"north\":\"manager\",\"south\":\"viewer\",\"east\":3}",
                             "vo_super_admin":"true","vo_partner_roles":{"acme":"client_admin"}})");
    ASSERT_EQ(c.roles.size(), 2);
    EXPECT_EQ(c.entitledSites(), (QStringList{"north", "south"}));
    EXPECT_EQ(c.roleFor(QStringLiteral("north")), vo::VoRole::manager);
    EXPECT_EQ(c.roleFor(QStringLiteral("south")), vo::VoRole::operatorRole);
    EXPECT_EQ(c.roleFor(QStringLiteral("east")), std::nullopt);
    // The flag was sent as the text "true"; only a JSON boolean sets it.
    EXPECT_FALSE(c.superAdmin);
    EXPECT_EQ(c.partnerRoleFor(QStringLiteral("acme")), vo::VoRole::clientAdmin);

    // Broken text, wrong shapes and missing claims give an empty map instead of throwing.
    for (const char *bad : {R"({"vo_roles":"{not json"})", R"({"vo_roles":"[1]"})", R"({"vo_roles":["a"]})",
                            R"({"vo_roles":""})", R"({})", R"([])"}) {
        EXPECT_TRUE(claims(bad).roles.isEmpty()) << bad;
    }
    EXPECT_TRUE(claims(R"({"vo_super_admin":true})").superAdmin);
    // Matching is case-sensitive, so "Manager" counts as unknown.
    EXPECT_EQ(vo::voRoleFromClaim(QStringLiteral("Manager")), vo::VoRole::operatorRole);
}

TEST(VoClaims, DerivesRights)
{
    const auto manager = claims(R"({"vo_roles":{"north":"manager"},"vo_partner_roles":{"acme":"manager"}})");
    const auto op = claims(R"({"vo_roles":{"north":"operator"}})");
    const auto admin = claims(R"({"vo_roles":{"north":"client_admin"}})");
    const auto super = claims(R"({"vo_super_admin":true})");

    EXPECT_TRUE(manager.canManageTeam(QStringLiteral("north")));
    EXPECT_FALSE(op.canManageTeam(QStringLiteral("north")));
    EXPECT_FALSE(manager.canManageTeam(QStringLiteral("south")));
    EXPECT_TRUE(super.canManageTeam(QStringLiteral("anywhere")));
    // Being manager is enough for a site's team but not for a partner's.
    EXPECT_FALSE(manager.canManagePartnerTeam(QStringLiteral("acme")));
    EXPECT_TRUE(super.canManagePartnerTeam(QStringLiteral("acme")));

    EXPECT_FALSE(op.canRunCommand(QStringLiteral("north"), vo::VoRole::manager));
    EXPECT_TRUE(manager.canRunCommand(QStringLiteral("north"), vo::VoRole::manager));
    EXPECT_TRUE(admin.canRunCommand(QStringLiteral("north"), vo::VoRole::manager));
    // Without a role at the site even the lowest floor is refused; only a super admin passes
    // there.
    EXPECT_FALSE(admin.canRunCommand(QStringLiteral("south"), vo::VoRole::operatorRole));
    EXPECT_TRUE(super.canRunCommand(QStringLiteral("south"), vo::VoRole::clientAdmin));
}

TEST(VoClaims, CommandFloorsDefaultLowAndUnknownsHigh)
{
    const auto floor = [](const char *json) {
        const auto v = boost::json::parse(json);
        return vo::parseCommandFloor(&v);
    };
    // A missing floor, a JSON null and blank text all mean the lowest one.
    EXPECT_EQ(vo::parseCommandFloor(nullptr), vo::VoRole::operatorRole);
    EXPECT_EQ(floor("null"), vo::VoRole::operatorRole);
    EXPECT_EQ(floor(R"("  ")"), vo::VoRole::operatorRole);
    EXPECT_EQ(floor(R"(" manager ")"), vo::VoRole::manager);
    // A value that is present but not understood, by name or type, demands client admin.
    EXPECT_EQ(floor(R"("viewer")"), vo::VoRole::clientAdmin);
    EXPECT_EQ(floor("2"), vo::VoRole::clientAdmin);
}

} // namespace

/*
 * Checks the sentence a user gets when their sites or roles turn out different after being read
 * again. Each table row gives the state before and after, as site list, active site and claims;
 * siteAccessChangeOf reduces the two to an optional change, and siteAccessChangeText words it. An
 * empty expected text stands for news the user is not told.
 */
#include "app/core/sites/site_access.h"

#include <gtest/gtest.h>

namespace vo {
namespace {

// Site is filled as name first, then slug. The texts use the name, while roles are looked up by
// slug.
const Site kNorth{QStringLiteral("North Works"), QStringLiteral("north-works")};
const Site kRiver{QStringLiteral("River Plant"), QStringLiteral("river-plant")};
const Site kHarbour{QStringLiteral("Harbour Depot"), QStringLiteral("harbour-depot")};

VoClaims rolesOf(QList<QPair<QString, VoRole>> roles, bool superAdmin = false)
{
    VoClaims c;
    c.roles = std::move(roles);
    c.superAdmin = superAdmin;
    return c;
}

// What the user is told after their access was read again.
TEST(SiteAccessChange, WhatTheUserIsToldOfEachChange)
{
    // The usual claims before a change. River Plant has no role in them, so rows can list or drop
    // it without a role change mixed in.
    const VoClaims adminAtNorth =
        rolesOf({{kNorth.slug, VoRole::clientAdmin}, {kHarbour.slug, VoRole::manager}});
    // The six state fields stand in the order in which siteAccessChangeOf takes them.
    struct Case {
        const char *name;
        SiteList before;
        std::optional<Site> active;
        std::optional<VoClaims> claimsBefore;
        SiteList after;
        std::optional<Site> activeAfter;
        std::optional<VoClaims> claimsAfter;
        QString text; // empty: nothing to tell
    };
    // Lost sites are found by comparing the lists, not the claims: "another site is gone" has
    // equal claims on both sides. A site without a name appears by its slug, as "demo" does. A
    // role is mentioned only for the site shown, so Harbour Depot going from manager to operator
    // gives no text. A super admin who loses a role is told nothing.
    const Case cases[] = {
        {"the site shown is gone",
         {kNorth, kHarbour},
         kNorth,
         adminAtNorth,
         {kHarbour},
         kHarbour,
         rolesOf({{kHarbour.slug, VoRole::manager}}),
         QStringLiteral("You no longer have access to North Works. Now showing Harbour Depot.")},
        {"the last site is gone",
         {kNorth},
         kNorth,
         adminAtNorth,
         {},
         std::nullopt,
         rolesOf({}),
         QStringLiteral("You no longer have access to North Works.")},
        {"another site is gone",
         {kNorth, kRiver, kHarbour},
         kNorth,
         adminAtNorth,
         {kNorth},
         kNorth,
         adminAtNorth,
         QStringLiteral("You no longer have access to River Plant and Harbour Depot.")},
        {"three are gone",
         {kNorth, kRiver, kHarbour, {QString(), QStringLiteral("demo")}},
         std::nullopt,
         std::nullopt,
         {},
         std::nullopt,
         std::nullopt,
         QStringLiteral("You no longer have access to North Works, River Plant, Harbour Depot and demo.")},
        {"a lower role at the site shown",
         {kNorth, kHarbour},
         kNorth,
         adminAtNorth,
         {kNorth, kHarbour},
         kNorth,
         rolesOf({{kNorth.slug, VoRole::operatorRole}, {kHarbour.slug, VoRole::manager}}),
         QStringLiteral("Your role at North Works is now Operator.")},
        {"a site gone and a new role",
         {kNorth, kHarbour},
         kNorth,
         adminAtNorth,
         {kNorth},
         kNorth,
         rolesOf({{kNorth.slug, VoRole::manager}}),
         QStringLiteral(
             "You no longer have access to Harbour Depot. Your role at North Works is now Manager.")},
        {"a role at another site",
         {kNorth, kHarbour},
         kNorth,
         adminAtNorth,
         {kNorth, kHarbour},
         kNorth,
         rolesOf({{kNorth.slug, VoRole::clientAdmin}, {kHarbour.slug, VoRole::operatorRole}}),
         QString()},
        {"a new site", {kNorth}, kNorth, adminAtNorth, {kNorth, kRiver}, kNorth, adminAtNorth, QString()},
        {"nothing changed",
         {kNorth, kHarbour},
         kNorth,
         adminAtNorth,
         {kNorth, kHarbour},
         kNorth,
         adminAtNorth,
         QString()},
        {"a super admin's role that went, every site still listed",
         {kNorth},
         kNorth,
         rolesOf({{kNorth.slug, VoRole::clientAdmin}}, true),
         {kNorth},
         kNorth,
         rolesOf({}, true),
         QString()},
    };
    for (const Case &c : cases) {
        const std::optional<SiteAccessChange> change =
            siteAccessChangeOf(c.before, c.active, c.claimsBefore, c.after, c.activeAfter, c.claimsAfter);
        // No change and a change with nothing to say both compare as the empty string, so a row
        // with an empty text accepts either.
        EXPECT_EQ(change ? siteAccessChangeText(*change) : QString(), c.text) << c.name;
    }
}

} // namespace
} // namespace vo

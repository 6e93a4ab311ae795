/*
 * Checks the plain functions behind the site list: parsing the backend's answer, caching it in the
 * preferences, choosing the list and the active site, and deriving rights from claims. A fetched
 * list is taken first and written to the cache, then the cache is used, and last the slugs named
 * in the claims. Many results are optional, and nullopt (nothing usable, go on to the next source)
 * is kept apart from an empty list (a valid answer with no sites). The fleet parser at the end is
 * stricter and throws on some wrong shapes.
 */
#include "app/core/sites/site.h"

#include "lib/json/reader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace vo {
namespace {

// The directory is declared before the preferences because their path comes from it; being
// destroyed in reverse order, the preferences go before their directory is removed.
class SiteListTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs = std::make_unique<Preferences>(dir.filePath("prefs.ini"));
};

const SiteList kAbc{{"Alpha", "a"}, {"Bravo", "b"}, {"Charlie", "c"}};

TEST(SiteParse, ClientsAnswerSkipsBadElementsAndDefaultsNames)
{
    // Three of the seven elements survive. An empty name is replaced by the slug, and the numeric
    // slug 12 is read as "12"; elements with a missing or empty slug, or that are no objects, are
    // dropped without failing the rest.
    const auto v = json::parse(QByteArray(R"({"clients":[{"slug":"a","name":"Alpha"},{"slug":"b","name":""},
        {"name":"no slug"},{"slug":""},7,"x",{"slug":12,"name":"Twelve"}]})"));
    EXPECT_EQ(parseClients(v), (SiteList{{"Alpha", "a"}, {"b", "b"}, {"Twelve", "12"}}));
    EXPECT_TRUE(parseClients(json::parse(QByteArray(R"({"clients":{}})"))).isEmpty());
    EXPECT_TRUE(parseClients(json::parse(QByteArray(R"([1])"))).isEmpty());
}

TEST(SiteParse, OnlyA200WithAnObjectYieldsAList)
{
    EXPECT_EQ(sitesFromClientsResponse(200, R"({"clients":[{"slug":"a"}]})"), (SiteList{{"a", "a"}}));
    // An object without "clients" is an answer with no sites. The nullopt cases below are no
    // answer at all, which sends resolveSiteList on to the cache.
    EXPECT_EQ(sitesFromClientsResponse(200, R"({})"), SiteList{});
    EXPECT_EQ(sitesFromClientsResponse(500, R"({"clients":[{"slug":"a"}]})"), std::nullopt);
    EXPECT_EQ(sitesFromClientsResponse(200, R"([])"), std::nullopt);
    EXPECT_EQ(sitesFromClientsResponse(200, "not json"), std::nullopt);
}

TEST(SiteParse, CacheRoundTripsAndRejectsNonArrays)
{
    const QString text = encodeCachedClients(kAbc);
    // The exact text is compared, so the key order, slug before name, is part of the check,
    // although Site itself is filled with the name first.
    EXPECT_EQ(text,
              R"([{"slug":"a","name":"Alpha"},{"slug":"b","name":"Bravo"},{"slug":"c","name":"Charlie"}])");
    EXPECT_EQ(decodeCachedClients(text), kAbc);
    EXPECT_EQ(decodeCachedClients(R"({"slug":"a"})"), std::nullopt);
    EXPECT_EQ(decodeCachedClients("{broken"), std::nullopt);
    EXPECT_EQ(decodeCachedClients(""), std::nullopt);
    // A cached empty name stays empty; an empty array is a (empty) cache.
    EXPECT_EQ(decodeCachedClients(R"([{"slug":"a"},{"slug":""},3])"), (SiteList{{"", "a"}}));
    EXPECT_EQ(decodeCachedClients("[]"), SiteList{});
}

TEST_F(SiteListTest, FetchedListWinsAndIsCached)
{
    // "z" is the slug from the claims. It appears in neither result, which shows that both the
    // fetched list and the cache rank above it.
    EXPECT_EQ(resolveSiteList(kAbc, *prefs, {"z"}), kAbc);
    EXPECT_EQ(decodeCachedClients(prefs->get(kCachedClients)), kAbc);
    // Backend unreachable on the next run: the cache, not the claims.
    EXPECT_EQ(resolveSiteList(std::nullopt, *prefs, {"z"}), kAbc);
}

TEST_F(SiteListTest, WithoutFetchOrCacheTheClaimsNameTheSites)
{
    EXPECT_EQ(resolveSiteList(std::nullopt, *prefs, {"a", "b"}), (SiteList{{"a", "a"}, {"b", "b"}}));
    // An object instead of an array does not decode, so this cache counts as missing and the
    // claims are used.
    prefs->set(kCachedClients, QStringLiteral(R"({"slug":"a"})"));
    EXPECT_EQ(resolveSiteList(std::nullopt, *prefs, {"a", "b"}), (SiteList{{"a", "a"}, {"b", "b"}}));
    // This cache decodes, so it beats the claims, and its empty name is left as it is instead of
    // being replaced by the slug.
    prefs->set(kCachedClients, QStringLiteral(R"([{"slug":"x","name":""}])"));
    EXPECT_EQ(resolveSiteList(std::nullopt, *prefs, {"a", "b"}), (SiteList{{"", "x"}}));
}

TEST_F(SiteListTest, ActiveSiteChoiceOrder)
{
    // The slugs are tried in the order of the fields: current, then persisted. One that is
    // missing, empty or not in the list is passed over.
    struct Case {
        std::optional<QString> current, persisted;
        QString expected;
    };
    const Case cases[] = {
        {"c", "b", "c"},
        {"zz", "b", "b"},  // unknown current id falls back to the persisted slug
        {"zz", "yy", "a"}, // then to the first site
        {std::nullopt, std::nullopt, "a"},
        {"", "", "a"},
        {std::nullopt, "c", "c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pickActiveSite(kAbc, c.current, c.persisted)->slug, c.expected)
            << c.current.value_or("-").toStdString() << "/" << c.persisted.value_or("-").toStdString();
    // With no sites there is no first one to fall back to, so the result is nullopt even though
    // slugs are given.
    EXPECT_EQ(pickActiveSite({}, "a", "a"), std::nullopt);
}

TEST_F(SiteListTest, PersistedChoiceSurvivesARestart)
{
    EXPECT_EQ(readPersistedSiteSlug(*prefs), std::nullopt);
    writePersistedSiteSlug(*prefs, "b");
    // A second object on the same file plays the next run. It reads "b" while the first is still
    // open, so the choice is already in the file by then.
    Preferences reopened(prefs->fileName());
    EXPECT_EQ(readPersistedSiteSlug(reopened), QString("b"));
    EXPECT_EQ(pickActiveSite(kAbc, std::nullopt, readPersistedSiteSlug(reopened))->slug, "b");
    // Writing an empty slug amounts to clearing the choice: it reads back as none, not as an empty
    // string.
    writePersistedSiteSlug(*prefs, "");
    EXPECT_EQ(readPersistedSiteSlug(*prefs), std::nullopt);
}

TEST(SiteRights, SwitchingTeamAndDemo)
{
    EXPECT_FALSE(canSwitchSites({{"a", "a"}}));
    EXPECT_TRUE(canSwitchSites({{"a", "a"}, {"b", "b"}}));

    VoClaims admin;
    admin.superAdmin = true;
    VoClaims op;
    // Even the client admin role at the demo site does not allow control of its scenarios. That
    // takes a super admin and the demo site together, as the calls below show one by one.
    op.roles = {{"demo", VoRole::clientAdmin}};
    const Site demo{"Demo", "demo"};
    EXPECT_TRUE(canControlDemoScenarios(demo, admin));
    EXPECT_FALSE(canControlDemoScenarios(demo, op));
    EXPECT_FALSE(canControlDemoScenarios(Site{"A", "a"}, admin));
    EXPECT_FALSE(canControlDemoScenarios(demo, std::nullopt));
    EXPECT_FALSE(canManageTeamAt(std::nullopt, admin));
    EXPECT_FALSE(canManageTeamAt(demo, std::nullopt));
    EXPECT_EQ(canManageTeamAt(demo, op), op.canManageTeam("demo"));
}

TEST(SiteRights, AlertingSites)
{
    VoClaims admin;
    admin.superAdmin = true;
    VoClaims op;
    // "zz" is not in the site list, so its role adds nothing; what remains is the one listed site
    // with a role, Bravo.
    op.roles = {{"b", VoRole::operatorRole}, {"zz", VoRole::manager}};
    // A list that is not known stays nullopt, whereas a known list without claims gives an empty
    // one, as the last check shows.
    EXPECT_EQ(alertingSites(std::nullopt, admin), std::nullopt);
    EXPECT_EQ(alertingSites(kAbc, admin), kAbc);
    EXPECT_EQ(alertingSites(kAbc, op), (SiteList{{"Bravo", "b"}}));
    EXPECT_EQ(singleAlertingSite(alertingSites(kAbc, op)), (Site{"Bravo", "b"}));
    EXPECT_EQ(singleAlertingSite(alertingSites(kAbc, admin)), std::nullopt);
    EXPECT_EQ(alertingSites(kAbc, std::nullopt), SiteList{});
}

TEST(FleetParse, ReadsHealthAndRejectsBadShapes)
{
    const auto fleet = parseFleetStatus(json::parse(QByteArray(
        R"({"sites":[{"clientId":"a","activeAlarms":2.9,"lastResolvedAt":1700000000.7},
                     {"clientId":"b","activeAlarms":"3"},{"activeAlarms":1},5,
                     {"clientId":"a","activeAlarms":4}]})")));
    ASSERT_EQ(fleet.size(), 2);
    // The later entry replaces the whole earlier one, with no merging: lastResolvedAt is gone too.
    // For "b" the count is text, so it is dropped but the site is kept.
    EXPECT_EQ(fleet["a"], (SiteHealth{4, std::nullopt})); // a later entry replaces an earlier one
    EXPECT_EQ(fleet["b"], (SiteHealth{std::nullopt, std::nullopt}));

    const auto one = parseFleetStatus(json::parse(
        QByteArray(R"({"sites":[{"clientId":"a","activeAlarms":2.9,"lastResolvedAt":1700000000.7}]})")));
    // Fractions are cut off, not rounded: 2.9 alarms give 2, and 1700000000.7 s gives 1700000000.
    EXPECT_EQ(one["a"].activeAlarms, 2);
    EXPECT_EQ(one["a"].lastResolvedAt->toSecsSinceEpoch(), 1700000000);

    // Numbers no count or date can hold are read without undefined behaviour:
    // the count saturates, the instant is none.
    const auto far = parseFleetStatus(json::parse(QByteArray(
        R"({"sites":[{"clientId":"a","activeAlarms":1e300,"lastResolvedAt":1e300},
                     {"clientId":"b","activeAlarms":-1e300,"lastResolvedAt":-1e300},
                     {"clientId":"c","activeAlarms":18446744073709551615,"lastResolvedAt":9223372036854775807},
                     {"clientId":"d","activeAlarms":-1e19,"lastResolvedAt":-8.7e12}]})")));
    // Counts stop at the limits of qint64: 18446744073709551615 is above its maximum, about
    // 9.22e18, and -1e19 is below its minimum. The instant in "c" fits the integer type and is
    // still refused, so the limit for dates is narrower.
    EXPECT_EQ(far["a"], (SiteHealth{std::numeric_limits<qint64>::max(), std::nullopt}));
    EXPECT_EQ(far["b"], (SiteHealth{std::numeric_limits<qint64>::min(), std::nullopt}));
    EXPECT_EQ(far["c"], (SiteHealth{std::numeric_limits<qint64>::max(), std::nullopt}));
    EXPECT_EQ(far["d"], (SiteHealth{std::numeric_limits<qint64>::min(), std::nullopt}));

    // A missing "sites" is an empty fleet, but one of the wrong type throws. The same holds for
    // clientId: an entry without it is skipped above, while a number in its place throws.
    EXPECT_TRUE(parseFleetStatus(json::parse(QByteArray("{}"))).isEmpty());
    EXPECT_THROW(parseFleetStatus(json::parse(QByteArray(R"({"sites":{}})"))), json::JsonError);
    EXPECT_THROW(parseFleetStatus(json::parse(QByteArray(R"({"sites":[{"clientId":3}]})"))), json::JsonError);
    EXPECT_THROW(parseFleetStatus(json::parse(QByteArray("[]"))), json::JsonError);
}

} // namespace
} // namespace vo

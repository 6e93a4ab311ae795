// The change feed of the session's site: only for a signed-in user and one of
// the user's listed sites, on the organisation id the site's Grafana names.

#include "app/core/sites/site_providers.h"
#include "app/features/live_updates/grafana_live_change_feed.h"
#include "tests/support/run_task.h"
#include "tests/support/site_fixture.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

const QByteArray kSites =
    R"({"clients":[{"slug":"north-works","name":"North"},{"slug":"b","name":"Bravo"}]})";

std::shared_ptr<DashboardChangeFeed> feedOf(reactive::Container &container)
{
    return runTask(container.read(dashboardChangeFeedProvider.future()).toTask());
}

std::string failureOf(reactive::Container &container)
{
    try {
        feedOf(container);
    } catch (const std::exception &e) {
        return e.what();
    }
    return {};
}

TEST(DashboardChangeFeedProvider, NeedsASessionAListedSiteAndANumericOrgId)
{
    {
        SiteFixture signedOut({}, false);
        signedOut.serveClients(kSites);
        signedOut.container->notifier(currentClientIdProvider).set(QStringLiteral("b"));
        EXPECT_EQ(failureOf(*signedOut.container), "Not authenticated — live updates need a session");
    }

    // The site's Grafana client is the test server's, so "/api/org" is answered there.
    SiteFixture f(QJsonObject{{"b", "operator"}}, true, false,
                  {siteApiHttpProvider.overrideWith(
                      [](reactive::Ref &ref, const QString &) { return ref.watch(orbendHttpProvider); })});
    f.serveClients(kSites);
    auto org = std::make_shared<QByteArray>(R"({"id":3,"name":"Bravo"})");
    f.server.route("GET", "/api/org", [org](const sim::Call &) { return sim::Reply::json(200, *org); });
    auto keep = f.container->listen(activeSiteProvider, [](const auto &) {});
    f.settledSites();
    f.container->flush();
    makeSiteCurrent(*f.container, QStringLiteral("b"));
    auto feed = std::dynamic_pointer_cast<GrafanaLiveChangeFeed>(feedOf(*f.container));
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->channel(), QStringLiteral("3/plugin/vorantis-app/dashboard-changes"));
    // The site's own Grafana server, over TLS.
    EXPECT_EQ(feed->url().scheme(), QStringLiteral("wss"));
    EXPECT_TRUE(feed->url().host().startsWith(QStringLiteral("b."))) << feed->url().toString().toStdString();
    EXPECT_EQ(feed->url().path(), QStringLiteral("/api/live/ws"));

    *org = R"({"id":"3","name":"Bravo"})";
    f.container->invalidate(dashboardChangeFeedProvider);
    EXPECT_EQ(failureOf(*f.container), "GET /api/org did not return a numeric \"id\"");

    // A slug a link set that is none of the user's sites picks no server: the
    // feed stays on the active site's.
    *org = R"({"id":3,"name":"Bravo"})";
    f.container->notifier(currentClientIdProvider).set(QStringLiteral("elsewhere"));
    f.container->invalidate(dashboardChangeFeedProvider);
    feed = std::dynamic_pointer_cast<GrafanaLiveChangeFeed>(feedOf(*f.container));
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->url().host().startsWith(QStringLiteral("b."))) << feed->url().toString().toStdString();

    // Signed in without a site: no feed.
    SiteFixture none(QJsonObject{}, true);
    none.serveClients(R"({"clients":[]})");
    none.settledSites();
    EXPECT_EQ(failureOf(*none.container), "No site selected — live updates need an active site");
}

} // namespace
} // namespace vo::test

// The data socket of the session's site: only for a signed-in user, only for
// one of the user's listed sites.

#include "app/core/sites/site_providers.h"
#include "app/features/live_updates/data_socket.h"
#include "tests/support/site_fixture.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace data_socket_provider_test {

const QByteArray kSites =
    R"({"clients":[{"slug":"north works","name":"North"},{"slug":"b","name":"Bravo"}]})";

std::string failureOf(reactive::Container &container)
{
    try {
        container.read(dataSocketProvider);
    } catch (const std::exception &e) {
        return e.what();
    }
    return {};
}

TEST(DataSocketProvider, NeedsASessionAndAListedSite)
{
    {
        SiteFixture signedOut({}, false);
        signedOut.serveClients(kSites);
        EXPECT_EQ(failureOf(*signedOut.container), "Not authenticated — the data socket needs a session");
    }

    SiteFixture f(QJsonObject{{"b", "operator"}});
    f.serveClients(kSites);
    auto keep = f.container->listen(activeSiteProvider, [](const auto &) {});
    f.settledSites();
    f.container->flush();
    makeSiteCurrent(*f.container, QStringLiteral("north works"));
    auto socket = std::dynamic_pointer_cast<OrbendDataSocket>(f.container->read(dataSocketProvider));
    ASSERT_TRUE(socket);
    EXPECT_TRUE(socket->url().scheme().startsWith(QLatin1String("ws")))
        << socket->url().toString().toStdString();
    EXPECT_TRUE(socket->url().toString(QUrl::FullyEncoded).endsWith(QStringLiteral("/ws/data/north%20works")))
        << socket->url().toString().toStdString();

    // A slug a link set that is none of the user's sites picks no endpoint:
    // the socket stays the active site's.
    f.container->notifier(currentClientIdProvider).set(QStringLiteral("elsewhere"));
    socket = std::dynamic_pointer_cast<OrbendDataSocket>(f.container->read(dataSocketProvider));
    ASSERT_TRUE(socket);
    EXPECT_TRUE(socket->url().toString(QUrl::FullyEncoded).endsWith(QStringLiteral("/ws/data/north%20works")))
        << socket->url().toString().toStdString();

    // Signed in without a site: no socket.
    SiteFixture none(QJsonObject{}, true);
    none.serveClients(R"({"clients":[]})");
    none.settledSites();
    EXPECT_EQ(failureOf(*none.container), "No site selected — live data needs an active site");
}

} // namespace data_socket_provider_test
} // namespace vo::test

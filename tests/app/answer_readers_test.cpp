// The backend's answers as each reader of them takes them: a page of HTML
// behind a 200, no body, null, the wrong type or a body cut short fails the
// read, and the screen says it could not be read; none reads as an empty
// team, report list, device list, scenario board or list of people.

#include "app/features/admin/orbend_admin_client.h"
#include "app/features/devices/orbend_devices_client.h"
#include "app/features/field_report/orbend_report_client.h"
#include "app/features/scenarios/orbend_scenario_client.h"
#include "app/features/team/team_client.h"
#include "lib/http/client.h"
#include "tests/support/bad_bodies.h"
#include "tests/support/run_task.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <functional>

namespace vo::test {
namespace {

using Read = std::function<QCoro::Task<>(std::shared_ptr<http::Client>)>;

TEST(AnswerReaders, ABodyThatIsNotWhatWasAskedForFailsTheRead)
{
    struct Reader {
        const char *name;
        AskedFor asked;
        Read read;
        // Bodies the format itself gives a meaning: the state of no view-as
        // session, a board with no scenarios.
        QStringList meaningful;
    };
    const Reader readers[] = {
        {"a site's team",
         AskedFor::list,
         [](std::shared_ptr<http::Client> http) -> QCoro::Task<> {
             OrbendTeamClient client(http);
             co_await client.listTeam(QStringLiteral("north-works"));
         },
         {}},
        {"a partner's team",
         AskedFor::list,
         [](std::shared_ptr<http::Client> http) -> QCoro::Task<> {
             OrbendTeamClient client(http);
             co_await client.listPartnerTeam(QStringLiteral("fieldcrew"));
         },
         {}},
        {"the partners",
         AskedFor::list,
         [](std::shared_ptr<http::Client> http) -> QCoro::Task<> {
             OrbendTeamClient client(http);
             co_await client.listPartners();
         },
         {}},
        {"the user's reports",
         AskedFor::list,
         [](std::shared_ptr<http::Client> http) -> QCoro::Task<> {
             OrbendReportClient client(http);
             co_await client.listMine();
         },
         {}},
        {"the registered devices",
         AskedFor::object,
         [](std::shared_ptr<http::Client> http) -> QCoro::Task<> {
             OrbendDevicesClient client(http);
             co_await client.list();
         },
         {}},
        {"the demo scenarios",
         AskedFor::object,
         [](std::shared_ptr<http::Client> http) -> QCoro::Task<> {
             OrbendScenarioClient client(http);
             co_await client.list(QStringLiteral("north-works"), {});
         },
         {QStringLiteral("an empty object")}},
        {"the people to view as",
         AskedFor::object,
         [](std::shared_ptr<http::Client> http) -> QCoro::Task<> {
             OrbendAdminClient client(http);
             co_await client.listUsers();
         },
         {}},
        {"the people viewed lately",
         AskedFor::object,
         [](std::shared_ptr<http::Client> http) -> QCoro::Task<> {
             OrbendAdminClient client(http);
             co_await client.recent();
         },
         {}},
        {"the view-as state",
         AskedFor::object,
         [](std::shared_ptr<http::Client> http) -> QCoro::Task<> {
             OrbendAdminClient client(http);
             co_await client.current();
         },
         {QStringLiteral("null"), QStringLiteral("an empty object"), QStringLiteral("the wrong type")}},
    };
    for (const Reader &reader : readers) {
        for (const BadBody &bad : badBodies(reader.asked)) {
            SCOPED_TRACE(std::string(reader.name) + ": " + bad.name);
            TestServer server;
            server.route("GET", QStringLiteral("/.*"), [&bad](const sim::Call &) { return bad.reply; });
            http::ClientOptions options;
            options.baseUrl = server.url();
            const auto http = http::Client::create(options);
            if (reader.meaningful.contains(QString::fromLatin1(bad.name)))
                EXPECT_NO_THROW(runTask(reader.read(http)));
            else
                EXPECT_ANY_THROW(runTask(reader.read(http)));
        }
    }
}

} // namespace
} // namespace vo::test

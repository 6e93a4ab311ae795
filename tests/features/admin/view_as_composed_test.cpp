// Viewing as someone on the whole client against the stand-in, as a super
// admin meets it: the people picker tells when each person was last active
// as the team page does, and a person who signs in while the admin is
// elsewhere reads as active when the admin opens the picker again; viewing
// as an operator from the team page asks nothing the operator may not read.

#include "app/app.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/team/team_providers.h"
#include "tests/support/run_task.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "lib/router/router.h"
#include "tests/app/composed_app.h"
#include "tests/app/composed_client.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vo::test {
namespace view_as_composed {

using namespace std::chrono_literals;

struct ComposedViewAs : ::testing::Test, ComposedClient {
    ComposedViewAs()
        : ComposedClient({freshnessClockProvider.overrideWithValue(FreshnessClock([this] { return clock.now(); }))})
    {}
    // The picker's row of a person, by their user name.
    SolvaneSettingRow *personRow(const char *email)
    {
        const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
        return findByKey<SolvaneSettingRow>(app.get(), QStringLiteral("view-as-user:") + user->userId);
    }
    QString subtitleOf(const char *email)
    {
        SolvaneSettingRow *row = personRow(email);
        return row ? row->subtitle() : QString();
    }
    // A person signing in on their own device and opening a screen.
    void signsInElsewhere(const char *email)
    {
        sim::Accounts &accounts = sim.backend().accounts();
        const QByteArray token = accounts.issueTokens(*accounts.findByEmail(QString::fromLatin1(email))).idToken;
        ASSERT_EQ(sim.send("GET", QStringLiteral("/clients"), {}, {{"Authorization", "Bearer " + token}}).status, 200);
    }
};

TEST_F(ComposedViewAs, ThePickerTellsWhenPeopleWereLastActiveAsItStandsWhenOpened)
{
    ASSERT_TRUE(openSignedIn("super@vorantis.test", "Super-demo-1"));
    ASSERT_NO_FATAL_FAILURE(signsInElsewhere("manager@demo.vorantis.test"));
    app->router().go(QStringLiteral("/settings/view-as"));
    ASSERT_TRUE(processUntil([&] { return personRow("manager@demo.vorantis.test") != nullptr; }));
    EXPECT_TRUE(subtitleOf("manager@demo.vorantis.test").endsWith(QStringLiteral(" \u00b7 Active just now")))
        << subtitleOf("manager@demo.vorantis.test").toStdString();
    drainEvents();
    snapshot(app.get(), QStringLiteral("view-as-composed-picker"));

    // Later the admin is on the team page while Sam signs in; opened again,
    // the picker has read everyone afresh.
    app->router().go(QStringLiteral("/team"));
    processUntil([&] { return app->router().location() == QStringLiteral("/team"); });
    clock.advance(1min);
    sim.now = clock.now();
    ASSERT_NO_FATAL_FAILURE(signsInElsewhere("sam.night@north-works.example"));
    clock.advance(3min);
    sim.now = clock.now();
    const qsizetype reads = requests.filter(QStringLiteral("GET /admin/users 200")).size();
    app->router().go(QStringLiteral("/settings/view-as"));
    EXPECT_TRUE(processUntil([&] { return requests.filter(QStringLiteral("GET /admin/users 200")).size() > reads; }))
        << "everyone read again";
    EXPECT_TRUE(processUntil([&] {
        return subtitleOf("sam.night@north-works.example").endsWith(QStringLiteral(" \u00b7 Active 3m ago"));
    })) << subtitleOf("sam.night@north-works.example").toStdString();
    EXPECT_TRUE(subtitleOf("manager@demo.vorantis.test").endsWith(QStringLiteral(" \u00b7 Active 4m ago")))
        << subtitleOf("manager@demo.vorantis.test").toStdString();
    drainEvents();
    snapshot(app.get(), QStringLiteral("view-as-composed-picker-again"));
}

TEST_F(ComposedViewAs, ViewingAsAnOperatorFromTheTeamPageAsksNothingTheyMayNotRead)
{
    ASSERT_TRUE(openSignedIn("super@vorantis.test", "Super-demo-1"));
    app->router().go(QStringLiteral("/team"));
    ASSERT_TRUE(processUntil([&] {
        return container->read(teamListProvider(QStringLiteral("north-works"))).hasValue() &&
               requests.filter(QStringLiteral("/oncall/board 200")).size() > 0;
    }));
    requests.clear();
    const sim::User *olivia =
        sim.backend().accounts().findByEmail(QStringLiteral("operator@demo.vorantis.test"));
    runTask(container->notifier(actingAsProvider).start(olivia->userId, std::nullopt));
    // The team page is not the operator's: the app leaves it.
    ASSERT_TRUE(processUntil([&] { return app->router().location() != QStringLiteral("/team"); }));
    for (int i = 0; i < 10; ++i)
        drainEvents();
    EXPECT_TRUE(requests.filter(QStringLiteral(" 403")).isEmpty()) << requests.join('\n').toStdString();
    EXPECT_TRUE(requests.filter(QStringLiteral("/team")).isEmpty()) << requests.join('\n').toStdString();
    EXPECT_TRUE(requests.filter(QStringLiteral("/oncall")).isEmpty()) << requests.join('\n').toStdString();
    container->notifier(actingAsProvider).end();
}

} // namespace view_as_composed
} // namespace vo::test

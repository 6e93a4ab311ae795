// The team hub on the whole client against the stand-in, as a manager meets
// it: North Works' roster, stats and tabs, one board view kept across the
// on-call tabs, a member's sheet, and the write flows: the shared demo
// account and a read-only view-as session send nothing, a failed reload adds
// the roster note, a refused change keeps the list, and a busy row ignores taps.

#include "app/app.h"
#include "app/core/config/config_providers.h"
#include "app/core/network/network_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/demo_session.h"
#include "app/features/team/manage_team_screen.h"
#include "app/features/team/oncall_board_view.h"
#include "app/features/team/partner_team_screen.h"
#include "app/features/team/team_providers.h"
#include "app/features/team/team_tab_bar.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "sim/faults/fault_rule.h"
#include "tests/app/composed_app.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/snapshot.h"

#include <QHttpServerRequest>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace team_hub_composed {

using namespace std::chrono_literals;

// The context member is built before the constructor body runs, and the body then sets fonts,
// theme and animations. With animations off, a test need not wait for a transition to finish.
struct HubUi {
    ScopedUiContext ui;
    HubUi()
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        UiContext::current().setAnimationsDisabled(true);
    }
};

// One signed-in client against a simulated backend, sharing a fake clock. Members are declared in
// the order they depend on each other: the simulator takes the clock, the container's overrides
// take the simulator's address, and the app takes the container.
struct ComposedTeamHub : ::testing::Test {
    HubUi ui;
    // Lasting: a request still in flight when the client ends may start its
    // retry wait in the next test.
    FakeClock &clock = lastingClock(QDateTime::currentDateTimeUtc());
    SimHarness sim{7, &clock};
    QTemporaryDir dir;
    // A pointer, because its overrides need the simulator's address and the temporary directory
    // and are put together in the constructor body.
    std::unique_ptr<reactive::Container> container;
    reactive::Subscription session;
    std::unique_ptr<SolvaneApp> app;
    QStringList sent; // "METHOD /path"

    ComposedTeamHub()
    {
        // The simulator keeps its own time next to the clock, so it is copied here and again after
        // each advance in runUntil. Otherwise the two sides would drift apart.
        sim.now = clock.now();
        // Delays set by a fault rule run on the fake clock, so a delayed reply comes when a test
        // advances the clock, not after real waiting.
        sim.server().faults().setTimers(clock);
        // Entries are added when the server replies and end with the status, as in "GET
        // /clients/north-works/team 200". The space after the path lets a test match that path
        // without also matching longer ones.
        sim.server().onReply([this](const QByteArray &method, const QString &path, int status) {
            sent << QString::fromLatin1(method) + u' ' + path + u' ' + QString::number(status);
        });
        // Settings, cache and secure storage are made anew for each test, so a sign-in or a cached
        // roster does not carry over into the next.
        auto overrides =
            composedAppOverrides(sim.url(QString()), std::make_shared<Preferences>(dir.filePath("prefs.ini")),
                                 dir.filePath("cache"), std::make_shared<InMemorySecureStorage>());
        // App timers and network retries both use the fake clock, so runUntil can carry the client
        // through a retry wait in little real time.
        overrides.push_back(appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)));
        overrides.push_back(httpRetryTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)));
        container = std::make_unique<reactive::Container>(std::move(overrides));
        session = container->listen(authProvider, [](const auto &) {});
    }
    // The order matters. The app was built on the container and goes first, then the subscription,
    // then the client itself. The clock is retired last, since it outlives the test and the
    // client's timers run on it.
    ~ComposedTeamHub() override
    {
        app.reset();
        session = {};
        endClient(container);
        clock.retire();
    }
    // Waits for the stored session to settle, logs in, and only then builds the window, which must
    // arrive at "/". A failed ASSERT returns from this method alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void signIn(const char *email, const char *password)
    {
        processUntil([&] { return container->read(appSessionStatusProvider) != SessionStatus::loading; });
        runTask(container->notifier(authProvider).loginWithPassword(QString::fromLatin1(email),
                                                                     QString::fromLatin1(password)));
        app = std::make_unique<SolvaneApp>(*container);
        app->resize(1280, 800);
        app->show();
        ASSERT_TRUE(processUntil([&] { return app->router().location() == QStringLiteral("/"); }));
    }
    // Looks the widget up anew on each call and gives null when there is none, which the tests use
    // to check absence. Ask again after a rebuild instead of keeping the pointer.
    QWidget *part(const QString &key) { return findByKey(app.get(), key); }
    // Alternates between handling events and advancing the fake clock by 250 ms, until the
    // condition holds or the steps run out. The default of 200 steps covers up to 50 seconds of
    // fake time, 400 steps cover 100. The condition is called several times per step, so it must
    // have no side effects.
    bool runUntil(const std::function<bool()> &pred, int steps = 200)
    {
        for (int i = 0; i < steps && !pred(); ++i) {
            processUntil(pred, 100);
            // Qt's processEvents does not deliver deferred deletions, so they are sent by hand.
            // Without this a closed sheet could still be found by its key.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!pred()) {
                clock.advance(250ms);
                sim.now = clock.now();
            }
        }
        return pred();
    }
    // Parses a rule and adds it to the simulator. Rules add up and stay until they are cleared,
    // unless the rule carries a count.
    void fault(const char *rule)
    {
        sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
        ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
        sim.server().faults().add(std::move(*parsed.rule));
    }
    // Clicks the middle of the widget with this key through real mouse events, so the widget's own
    // handling of the press is tested too. It does not wait for the outcome; each caller follows
    // with its own wait.
    void click(const QString &key)
    {
        QWidget *w = part(key);
        ASSERT_TRUE(w) << key.toStdString();
        // Clicks land where the pointer is: bring the part into its scroll area's view first.
        for (QWidget *up = w->parentWidget(); up; up = up->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(up)) {
                area->ensureWidgetVisible(w);
                break;
            }
        // Lets the scroll and any pending layout take effect before the click point is worked out.
        QCoreApplication::processEvents();
        w = part(key); // a rebuild may have made it anew meanwhile
        ASSERT_TRUE(w) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    // Gives an empty string both when there is no host and when nothing is shown. Waiting for a
    // non-empty text therefore also accepts an earlier message that is still up.
    QString snack()
    {
        SolvaneSnackHost *host = SolvaneSnackHost::of(app.get());
        return host ? host->text() : QString();
    }
    // Turns an email into the user id that the row keys end with. The account must exist in the
    // simulator, as the result is used without a null check.
    QString usernameOf(const char *email)
    {
        return sim.backend().accounts().findByEmail(QString::fromLatin1(email))->userId;
    }
    SolvaneMemberRow *row(const char *email) { return findByKey<SolvaneMemberRow>(app.get(), QStringLiteral("team-member-") + usernameOf(email)); }
    void openTeam()
    {
        app->router().go(QStringLiteral("/team"));
        // The client admins' group stands for a loaded roster; before it appears there are no
        // member rows to click.
        ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("team-group-client-admins")) != nullptr; }));
    }
    // Counts replies to requests other than GET whose path contains "/team". Nothing clears the
    // list, so the count covers the whole test so far, and reads and the sign-in stay out of it.
    int writes() const
    {
        return int(std::count_if(sent.begin(), sent.end(), [](const QString &s) {
            return !s.startsWith(QLatin1String("GET")) && s.contains(QLatin1String("/team"));
        }));
    }
};

TEST_F(ComposedTeamHub, TheManagerSeesNorthWorksTeamWithStatsAndTabs)
{
    ASSERT_NO_FATAL_FAILURE(signIn("manager@demo.vorantis.test", "Manager-demo-1"));
    ASSERT_NO_FATAL_FAILURE(openTeam());
    auto *screen = findByKey<ManageTeamScreen>(app.get(), QStringLiteral("team-screen"));
    ASSERT_TRUE(screen);
    // The tile can exist before its number does, so this waits for the value and not merely for
    // the widget.
    ASSERT_TRUE(runUntil([&] {
        auto *tile = findByKey<TeamStatTile>(app.get(), QStringLiteral("team-stat-on-call-tile"));
        return tile && tile->model().value;
    }));
    EXPECT_EQ(findByKey<TeamStatTile>(app.get(), QStringLiteral("team-stat-members-tile"))->model().value,
              std::optional<QString>("15"));
    EXPECT_TRUE(part(QStringLiteral("team-group-ostrel-controls")));
    EXPECT_TRUE(part(QStringLiteral("team-group-acme-service")));
    EXPECT_TRUE(part(QStringLiteral("team-header-invite")));
    EXPECT_EQ(qobject_cast<QLabel *>(part(QStringLiteral("team-site-line")))->text(),
              "North Works Water Treatment · managed with Acme Service");
    snapshot(app.get(), QStringLiteral("team-hub-manager"));

    // The member sheet of an operator the manager may manage.
    click(QStringLiteral("team-member-") + usernameOf("operator@demo.vorantis.test"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("member-sheet")) != nullptr; }));
    EXPECT_TRUE(part(QStringLiteral("member-sheet-change-role")));
    EXPECT_FALSE(part(QStringLiteral("member-sheet-sign-in"))); // credentials are for client admins
    EXPECT_TRUE(part(QStringLiteral("member-sheet-phone")));
    snapshot(app.get(), QStringLiteral("team-member-sheet"));
    QTest::keyClick(part(QStringLiteral("member-sheet")), Qt::Key_Escape);
    // The sheet must be gone before the tabs are clicked, or it could still lie over them.
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("member-sheet")) == nullptr; }));

    // The on-call tabs show one board view, kept across a switch; the page stays.
    click(TeamTabBar::tabKey(TeamTab::onCall));
    // The board view may be null until an on-call tab is opened, hence the null check before
    // asking whether it is visible.
    ASSERT_TRUE(runUntil([&] { return screen->boardView() && screen->boardView()->isVisible(); }));
    OnCallBoardView *view = screen->boardView();
    // Comparing pointers shows that the page was kept, which equal contents would not prove. The
    // check after the switch to escalation does the same for the board view.
    EXPECT_EQ(findByKey<ManageTeamScreen>(app.get(), QStringLiteral("team-screen")), screen);
    app->router().go(QStringLiteral("/team?tab=escalation"));
    ASSERT_TRUE(runUntil([&] { return view->section() == OnCallSection::escalation; }));
    EXPECT_EQ(screen->boardView(), view);
    EXPECT_FALSE(part(QStringLiteral("team-people")));
}

TEST_F(ComposedTeamHub, TheSharedDemoAccountAndAReadOnlyViewSendNothing)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    ASSERT_NO_FATAL_FAILURE(openTeam());
    // Set once the roster is loaded, so the sheet still opens as usual and the refusal comes from
    // the action itself.
    container->notifier(demoSessionProvider).set(true);
    click(QStringLiteral("team-member-") + usernameOf("operator@demo.vorantis.test"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("member-sheet-remove")) != nullptr; }));
    click(QStringLiteral("member-sheet-remove"));
    ASSERT_TRUE(runUntil([&] { return snack().startsWith(QStringLiteral("This is a shared demo account")); }));
    EXPECT_FALSE(part(QStringLiteral("solvane-confirm"))) << "refused before any question";
    click(QStringLiteral("team-header-invite"));
    // The condition is never true, so this runs all 4 steps, one second of fake time, and gives an
    // invite sheet the chance to appear before its absence is checked.
    runUntil([] { return false; }, 4);
    EXPECT_FALSE(part(QStringLiteral("invite-sheet")));
    EXPECT_EQ(writes(), 0);
    // Cleared so that the second half tests the view-as session alone; otherwise the demo refusal
    // would come first and hide it.
    container->notifier(demoSessionProvider).set(false);

    // Viewing as the manager without the right to act: the gate refuses, nothing is sent.
    const sim::User *max = sim.backend().accounts().findByEmail(QStringLiteral("manager@demo.vorantis.test"));
    ActingAs acting;
    acting.username = max->userId;
    acting.email = max->email;
    acting.claims = VoClaims{{{QStringLiteral("north-works"), VoRole::manager}}, false, {}};
    acting.sites = {{QStringLiteral("North Works Water Treatment"), QStringLiteral("north-works")}};
    // Counted from the fake clock. An hour is far more than the 50 seconds one wait can advance
    // it, so the session does not run out midway.
    acting.expiresAt = clock.now().addSecs(3600);
    // The session and the chosen client are both in place before the route changes, so the team
    // page is opened as the manager of North Works.
    container->notifier(actingAsProvider).adopt(acting);
    container->notifier(currentClientIdProvider).set(QStringLiteral("north-works"));
    app->router().go(QStringLiteral("/team"));
    ASSERT_TRUE(runUntil([&] { return row("operator@demo.vorantis.test") != nullptr; }));
    click(QStringLiteral("team-member-") + usernameOf("operator@demo.vorantis.test"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("member-sheet-remove")) != nullptr; }));
    click(QStringLiteral("member-sheet-remove"));
    // Unlike the demo account, this session does get the question. Its refusal comes after the
    // answer, which is why the test has to accept.
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("solvane-confirm-accept")) != nullptr; }));
    click(QStringLiteral("solvane-confirm-accept"));
    ASSERT_TRUE(runUntil([&] { return !snack().isEmpty(); }));
    // Checks only that the message is not the one for a successful removal, leaving the wording of
    // the refusal open.
    EXPECT_FALSE(snack().startsWith(QStringLiteral("operator@demo.vorantis.test removed"))) << snack().toStdString();
    EXPECT_EQ(writes(), 0);
}

TEST_F(ComposedTeamHub, AFailedReloadAddsTheRosterNoteAndARefusedChangeKeepsTheList)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    ASSERT_NO_FATAL_FAILURE(openTeam());
    // Added after the first load, so there is a roster to fall back on. It has no count, so
    // retries of the read fail as well, while the reset request, which is not a GET, still goes
    // through.
    fault("GET /clients/*/team status=503");
    click(QStringLiteral("team-member-") + usernameOf("operator@demo.vorantis.test"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("member-sheet-credential")) != nullptr; }));
    click(QStringLiteral("member-sheet-credential"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("solvane-confirm-accept")) != nullptr; }));
    click(QStringLiteral("solvane-confirm-accept"));
    // Twice the usual steps, because the message waits for the failing reload and its retries,
    // whose pauses run on the fake clock.
    ASSERT_TRUE(runUntil([&] { return !snack().isEmpty(); }, 400));
    // One message carries both results: the reset went out, and only the refresh after it failed.
    EXPECT_EQ(snack(), "Password reset sent to operator@demo.vorantis.test. The roster could not be refreshed — pull "
                       "to refresh.");
    EXPECT_TRUE(runUntil([&] { return part(QStringLiteral("team-stale-row")) != nullptr; }));
    EXPECT_TRUE(row("operator@demo.vorantis.test")) << "the last known list stays";
    // With reads working again, an unchanged read count in the second half means that no reload
    // was tried, not that one failed.
    sim.server().faults().clear();

    // A role that changed meanwhile: the backend's words, no reload, the list as it was.
    const auto before = container->read(teamListProvider(QStringLiteral("north-works")));
    // The trailing space limits the count to reads of the list itself, leaving out paths that go
    // on after "/team".
    const int readsBefore = int(std::count_if(sent.begin(), sent.end(), [](const QString &s) {
        return s.startsWith(QLatin1String("GET /clients/north-works/team "));
    }));
    click(QStringLiteral("team-member-") + usernameOf("operator@demo.vorantis.test"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("member-sheet-change-role")) != nullptr; }));
    click(QStringLiteral("member-sheet-change-role"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("role-picker-manager")) != nullptr; }));
    click(QStringLiteral("role-picker-manager"));
    click(QStringLiteral("role-picker-confirm"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("solvane-confirm-accept")) != nullptr; }));
    // Blanks the earlier message, so that the wait after accepting can end only on a new one. The
    // role is then changed directly in the backend, after the client has settled what it will
    // send.
    SolvaneSnackHost::of(app.get())->show(QString());
    // Someone else made her a manager meanwhile: the stated current role is stale.
    for (auto &grant : sim.backend().accounts().findByEmail(QStringLiteral("operator@demo.vorantis.test"))->roles)
        if (grant.first == QLatin1String("north-works"))
            grant.second = QStringLiteral("manager");
    click(QStringLiteral("solvane-confirm-accept"));
    ASSERT_TRUE(runUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "operator@demo.vorantis.test's role changed meanwhile. Look at the list again.");
    const int readsAfter = int(std::count_if(sent.begin(), sent.end(), [](const QString &s) {
        return s.startsWith(QLatin1String("GET /clients/north-works/team "));
    }));
    // The refusal asks the user to look at the list again and does not fetch it for them, so no
    // further read may have been answered.
    EXPECT_EQ(readsAfter, readsBefore);
    const auto after = container->read(teamListProvider(QStringLiteral("north-works")));
    ASSERT_TRUE(after.hasValue());
    // Covers a reload that has begun but not been answered, which the count of replies above would
    // miss.
    EXPECT_FALSE(after.isLoading());
    EXPECT_EQ(*after.valueOrNull(), *before.valueOrNull());
}

TEST_F(ComposedTeamHub, ABusyRowIgnoresTapsUntilItsWriteEnds)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    ASSERT_NO_FATAL_FAILURE(openTeam());
    // Holds back one role change for 3000 ms of fake time. That keeps the row busy for as long as
    // the test does not advance the clock.
    fault("PUT /clients/*/team/*/role delay_ms=3000 count=1");
    click(QStringLiteral("team-member-") + usernameOf("operator@demo.vorantis.test"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("member-sheet-change-role")) != nullptr; }));
    click(QStringLiteral("member-sheet-change-role"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("role-picker-manager")) != nullptr; }));
    click(QStringLiteral("role-picker-manager"));
    click(QStringLiteral("role-picker-confirm"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("solvane-confirm-accept")) != nullptr; }));
    click(QStringLiteral("solvane-confirm-accept"));
    auto *screen = findByKey<ManageTeamScreen>(app.get(), QStringLiteral("team-screen"));
    // Uses processUntil and not runUntil, since runUntil advances the clock by 250 ms a step and
    // would use up the delay that keeps the write open.
    ASSERT_TRUE(processUntil([&] { return screen->busyUsername().has_value(); }));
    // A condition that is never true lets pending events run, so the row has time to take on its
    // busy state before it is checked.
    processUntil([] { return false; }, 50);
    ASSERT_TRUE(row("operator@demo.vorantis.test"));
    // A busy row takes no keyboard focus either, so it cannot be opened from the keyboard.
    EXPECT_EQ(row("operator@demo.vorantis.test")->focusPolicy(), Qt::NoFocus);
    click(QStringLiteral("team-member-") + usernameOf("operator@demo.vorantis.test"));
    processUntil([] { return false; }, 50);
    EXPECT_FALSE(part(QStringLiteral("member-sheet"))) << "a busy row does not open";
    // Now the clock may move: 12 steps of 250 ms make up the 3000 ms delay, after which the reply
    // arrives and the message appears.
    ASSERT_TRUE(runUntil([&] { return snack().endsWith(QStringLiteral(" is now Manager")); }));
    // Waits for the row as well as the cleared busy state, because the roster may be rebuilt after
    // the write and the row be missing for a moment.
    ASSERT_TRUE(runUntil([&] { return !screen->busyUsername() && row("operator@demo.vorantis.test"); }));
    EXPECT_NE(row("operator@demo.vorantis.test")->focusPolicy(), Qt::NoFocus);
}

TEST_F(ComposedTeamHub, TheClientAdminChangesARoleOnThePartnerPage)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    // Goes straight to the partner's page without opening the team tab first, so the page has to
    // load what it needs by itself.
    app->router().go(QStringLiteral("/team/partners/acme-service"));
    // Rows on this page have a key prefix of their own, so the fixture's row helper, which looks
    // for "team-member-", does not find them.
    const QString una = QStringLiteral("partner-member-") + usernameOf("una.berg@acme-service.example");
    ASSERT_TRUE(runUntil([&] { return part(una) != nullptr; }));
    snapshot(app.get(), QStringLiteral("team-partner-page"));
    click(una);
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("member-sheet-change-role")) != nullptr; }));
    // The sheet is the same one as on the team page, but for a partner's member it leaves out the
    // on-call and managed-by entries.
    EXPECT_FALSE(part(QStringLiteral("member-sheet-on-call")));
    EXPECT_FALSE(part(QStringLiteral("member-sheet-managed-by")));
    click(QStringLiteral("member-sheet-change-role"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("role-picker-manager")) != nullptr; }));
    EXPECT_FALSE(part(QStringLiteral("role-picker-client_admin"))) << "only roles below the viewer's own";
    click(QStringLiteral("role-picker-manager"));
    click(QStringLiteral("role-picker-confirm"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("solvane-confirm-accept")) != nullptr; }));
    click(QStringLiteral("solvane-confirm-accept"));
    ASSERT_TRUE(runUntil([&] { return snack() == QStringLiteral("una.berg@acme-service.example is now Manager"); }));
    bool changed = false;
    // Partner roles are stored apart from client roles, as pairs of partner and role. Reading them
    // in the backend proves that the change was saved there and not merely announced in the
    // message.
    for (const auto &grant : sim.backend().accounts().findByEmail(QStringLiteral("una.berg@acme-service.example"))->partnerRoles)
        changed = changed || (grant.first == QLatin1String("acme-service") && grant.second == QLatin1String("manager"));
    EXPECT_TRUE(changed);
}

} // namespace team_hub_composed
} // namespace vo::test

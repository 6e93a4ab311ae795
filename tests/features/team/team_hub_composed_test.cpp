// The team hub on the whole client against the stand-in, as a manager meets
// it: North Works' roster, stats and tabs, one board view kept across the
// on-call tabs, a member's sheet, and the write flows: the shared demo
// account and a read-only view-as session send nothing, a failed reload adds
// the roster note, a refused change reads the list again, a busy row ignores taps,
// and a write whose answer was lost is told by the list read again.

#include "app/app.h"
#include "app/core/config/config_providers.h"
#include "app/core/network/network_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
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
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace team_hub_composed {

using namespace std::chrono_literals;

// Drives the whole client through its widgets against a simulated backend, and compares what the
// page shows, which requests went out and what the backend now holds. One fake clock feeds the
// app's timers, the HTTP retries and the fault delays, and the backend's time is set from it, so
// waiting means stepping that clock while events run. A test signs in, opens a page, may add a
// fault rule, then acts on parts found by key. Replies are logged with their status, and requests
// are counted from that log. A failed assertion ends only the helper it is in, so callers that
// must stop wrap the call.
struct HubUi {
    // A member, so that it is constructed before the constructor body changes
    // UiContext::current().
    ScopedUiContext ui;
    HubUi()
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        // Sheets and snacks then appear and go without a transition that the waits would have to
        // sit through.
        UiContext::current().setAnimationsDisabled(true);
    }
};

struct ComposedTeamHub : ::testing::Test {
    // Declared first, so it is destroyed after the members below, the widgets among them.
    HubUi ui;
    // Lasting: a request still in flight when the client ends may start its
    // retry wait in the next test.
    FakeClock &clock = lastingClock(QDateTime::currentDateTimeUtc());
    SimHarness sim{7, &clock};
    QTemporaryDir dir;
    std::unique_ptr<reactive::Container> container;
    reactive::Subscription session;
    std::unique_ptr<SolvaneApp> app;
    // Each entry also ends with the reply's status, as in "GET /clients/north-works/team 200". The
    // counts below match on the start of such a line.
    QStringList sent; // "METHOD /path"

    // Wires the client and the simulated backend to the same clock. If one of them kept its own
    // time, stepping the clock would not bring its retries or delayed replies due.
    ComposedTeamHub()
    {
        sim.now = clock.now();
        // A rule's delay_ms then runs on the fake clock: a delayed reply stays held until a test
        // advances the time.
        sim.server().faults().setTimers(clock);
        sim.server().onReply([this](const QByteArray &method, const QString &path, int status) {
            sent << QString::fromLatin1(method) + u' ' + path + u' ' + QString::number(status);
        });
        // Preferences and cache live in this test's temporary directory and the secure storage is
        // in memory, so no sign-in or setting carries over from one test to the next.
        auto overrides =
            composedAppOverrides(sim.url(QString()), std::make_shared<Preferences>(dir.filePath("prefs.ini")),
                                 dir.filePath("cache"), std::make_shared<InMemorySecureStorage>());
        // The cast gives the override the pointer type of the interface, not that of FakeClock.
        // The retry timers below need the same.
        overrides.push_back(appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)));
        overrides.push_back(
            httpRetryTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)));
        container = std::make_unique<reactive::Container>(std::move(overrides));
        // The callback is empty because the subscription itself is wanted: it keeps a listener on
        // the sign-in state for as long as the fixture holds it.
        session = container->listen(authProvider, [](const auto &) {});
    }
    // The order matters. The app refers to the container, so it goes first; the subscription is
    // dropped before the container ends; the clock is retired last because requests still in
    // flight may use it while the client shuts down.
    ~ComposedTeamHub() override
    {
        app.reset();
        session = {};
        endClient(container);
        clock.retire();
    }
    // Signs in on the container before the app exists, so the window is built for a signed-in
    // user. It ends once the router stands at "/", from where tests navigate on.
    void signIn(const char *email, const char *password)
    {
        // The stored session is still being looked up at first; signing in waits until that has
        // settled.
        processUntil([&] { return container->read(appSessionStatusProvider) != SessionStatus::loading; });
        runTask(container->notifier(authProvider)
                    .loginWithPassword(QString::fromLatin1(email), QString::fromLatin1(password)));
        app = std::make_unique<SolvaneApp>(*container);
        // The width decides the row layout: the test of the columned rows relies on these 1280
        // pixels.
        app->resize(1280, 800);
        app->show();
        ASSERT_TRUE(processUntil([&] { return app->router().location() == QStringLiteral("/"); }));
    }
    // Null when no such part exists at the moment. A rebuild can replace a widget, so look it up
    // again after events have run and do not keep the pointer.
    QWidget *part(const QString &key) { return findByKey(app.get(), key); }
    // Alternates between running events and moving the fake clock on by 250 ms, until the
    // predicate holds or the steps run out. The default 200 steps cover 50 seconds of fake time.
    // The predicate is called several times in a step, so it must not have side effects that add
    // up. Passing one that stays false lets a set time go by: 4 steps are one second.
    bool runUntil(const std::function<bool()> &pred, int steps = 200)
    {
        for (int i = 0; i < steps && !pred(); ++i) {
            processUntil(pred, 100);
            // Qt holds back deleteLater() while events are pumped from a test body like this one.
            // Without this call a closed sheet would still be found by its key, and waits for it
            // to vanish would fail.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Asked again, so that the clock does not move on once the condition has been met.
            if (!pred()) {
                clock.advance(250ms);
                // The backend's time follows the client's clock; otherwise the two would drift
                // apart with each step.
                sim.now = clock.now();
            }
        }
        return pred();
    }
    // Adds a rule in the text form the simulated backend parses. A rule without a count goes on
    // applying until the faults are cleared, so tests that need normal replies afterwards clear
    // them.
    void fault(const char *rule)
    {
        sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
        ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
        sim.server().faults().add(std::move(*parsed.rule));
    }
    // A part of the page is found where it is, else by scrolling the page
    // down to it, as a user does: a member row is made only once it comes
    // near the part of the list in view.
    QWidget *scrolledTo(const QString &key)
    {
        QWidget *w = part(key);
        auto *scroll = findByKey<QScrollArea>(app.get(), QStringLiteral("team-scroll"));
        // Returns what was found, possibly null, when there is nothing to scroll: the part exists
        // already, or the team page's scroll area is missing or hidden.
        if (w || !scroll || !scroll->isVisible())
            return w;
        QScrollBar *bar = scroll->verticalScrollBar();
        // Moves by half a viewport, so that no stretch of the list is skipped. The maximum is read
        // again on each pass because it can grow as rows are made. With a viewport of 600 and a
        // maximum of 1000, y runs 0, 300, 600, 900, 1200, 1500; the scroll bar holds the last two
        // at 1000, which gives the rows at the end further passes to appear.
        for (int y = 0; !w && y <= bar->maximum() + scroll->viewport()->height(); y += scroll->viewport()->height() / 2) {
            bar->setValue(y);
            QCoreApplication::processEvents(); // the rows the scroll brought near are laid out
            w = part(key);
        }
        return w;
    }
    // Brings the part into view and clicks its centre. A missing part fails the test here, but the
    // caller goes on unless it checks for that.
    void click(const QString &key)
    {
        QWidget *w = scrolledTo(key);
        ASSERT_TRUE(w) << key.toStdString();
        // Clicks land where the pointer is: bring the part into its scroll area's view first.
        for (QWidget *up = w->parentWidget(); up; up = up->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(up)) {
                // Scrolls the nearest enclosing scroll area and leaves outer ones alone.
                area->ensureWidgetVisible(w);
                break;
            }
        // Lets the scroll and any layout take effect before the size and position are used for the
        // click.
        QCoreApplication::processEvents();
        w = part(key); // a rebuild may have made it anew meanwhile
        ASSERT_TRUE(w) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    // Empty both when no message is shown and when there is no snack host, so waits for a message
    // test for text that is not empty.
    QString snack()
    {
        SolvaneSnackHost *host = SolvaneSnackHost::of(app.get());
        return host ? host->text() : QString();
    }
    // Rows are keyed by the account's user id, not by e-mail. The account has to exist on the
    // backend, as the result of the lookup is dereferenced.
    QString usernameOf(const char *email)
    {
        return sim.backend().accounts().findByEmail(QString::fromLatin1(email))->userId;
    }
    // Finds a row that has been made already and does not scroll for it, unlike click(). Null can
    // therefore also mean that the row is still out of view.
    SolvaneMemberRow *row(const char *email)
    {
        return findByKey<SolvaneMemberRow>(app.get(), QStringLiteral("team-member-") + usernameOf(email));
    }
    void openTeam()
    {
        app->router().go(QStringLiteral("/team"));
        // The group heading appears with the loaded list, so from here on the roster is there to
        // act on.
        ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("team-group-client-admins")) != nullptr; }));
    }
    // Counts requests that could change a team, on the site and on the partner alike. Signing in
    // is not a GET either, but its path has no "/team" and so it is left out.
    int writes() const
    {
        return int(std::count_if(sent.begin(), sent.end(), [](const QString &s) {
            return !s.startsWith(QLatin1String("GET")) && s.contains(QLatin1String("/team"));
        }));
    }
    // Counts by the start of the logged line. With the status in the prefix it counts one outcome;
    // without it, longer paths under the same address match too.
    int answered(const QString &prefix) const
    {
        return int(
            std::count_if(sent.begin(), sent.end(), [&](const QString &s) { return s.startsWith(prefix); }));
    }
    // Opens a member's sheet from their row and taps one of its actions.
    void memberAction(const QString &rowKey, const char *action)
    {
        click(rowKey);
        const QString key = QString::fromLatin1(action);
        ASSERT_TRUE(runUntil([&] { return part(key) != nullptr; })) << action;
        click(key);
    }
    void tapWhenShown(const char *key)
    {
        const QString k = QString::fromLatin1(key);
        ASSERT_TRUE(runUntil([&] { return part(k) != nullptr; })) << key;
        click(k);
    }
    // Replaces the field's text in one go. QLineEdit::setText emits textChanged but not
    // textEdited, so a field that listens for the latter would not notice.
    void type(const char *fieldKey, const QString &text)
    {
        const QString k = QString::fromLatin1(fieldKey);
        ASSERT_TRUE(runUntil([&] { return part(k) != nullptr; })) << fieldKey;
        auto *edit = findByKey<QLineEdit>(app.get(), k);
        ASSERT_TRUE(edit) << fieldKey;
        edit->setText(text);
    }
    // Signed in as the client admin with the keys leading: the row reached
    // with the keyboard, its sheet opened with Space.
    void openTheSheetByKeyboard(const QString &rowKey)
    {
        // Without the wrapper a failed sign-in would return from signIn alone, and the steps below
        // would run on an app that may not exist.
        ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
        ASSERT_NO_FATAL_FAILURE(openTeam());
        ASSERT_TRUE(runUntil([&] { return part(rowKey) != nullptr; }));
        UiContext::current().setKeyboardFocusMode(true);
        // QApplication::focusWidget() answers for the active window, so the window has to be
        // active before focus can be checked.
        app->activateWindow();
        QCoreApplication::processEvents();
        part(rowKey)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), part(rowKey));
        QTest::keyClick(part(rowKey), Qt::Key_Space);
    }
    // Once the list has been built again, the focus is on the row or inside it.
    void expectTheFocusOn(const QString &rowKey)
    {
        // The predicate never holds, so this spends its 8 steps, two seconds of fake time, on
        // letting a reload and rebuild finish. Checking at once could pass on the old row.
        runUntil([] { return false; }, 8);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        QWidget *row = part(rowKey);
        ASSERT_TRUE(row);
        // A row may hand the focus to a control inside it, which counts as being on that person.
        EXPECT_TRUE(focused == row || row->isAncestorOf(focused))
            << "the focus is on " << focused->objectName().toStdString();
    }
    // Waits up to 400 steps, 100 seconds of fake time, as retries with back-off can come before
    // the message. A message already on screen is returned at once, so clear the old one first
    // when a new one is expected.
    QString nextSnack()
    {
        runUntil([&] { return !snack().isEmpty(); }, 400);
        return snack();
    }
    void clearSnack() { SolvaneSnackHost::of(app.get())->hideMessage(); }
    // The list as the client holds it, not as the backend does; grantOf() is the counterpart for
    // the backend. Null while there is no value.
    const QList<TeamMember> *shownTeam(bool partner)
    {
        return partner
                   ? container->read(partnerTeamListProvider(QStringLiteral("acme-service"))).valueOrNull()
                   : container->read(teamListProvider(QStringLiteral("north-works"))).valueOrNull();
    }
    // Points into the given list, so the result is good for as long as that list. It is null both
    // when nobody has the e-mail and when there is no list.
    static const TeamMember *listed(const QList<TeamMember> *team, const QString &email)
    {
        if (team)
            for (const TeamMember &m : *team)
                if (m.email == email)
                    return &m;
        return nullptr;
    }
    // Reads the role straight from the backend's accounts, past the client and its requests. Empty
    // when the account does not exist or holds no role there, which is how a removal is
    // recognised.
    QString grantOf(const char *email, bool partner)
    {
        const sim::User *u = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
        if (!u)
            return QString();
        for (const auto &grant : partner ? u->partnerRoles : u->roles)
            if (grant.first == QLatin1String(partner ? "acme-service" : "north-works"))
                return grant.second;
        return QString();
    }
};

TEST_F(ComposedTeamHub, TheManagerSeesNorthWorksTeamWithStatsAndTabs)
{
    ASSERT_NO_FATAL_FAILURE(signIn("manager@demo.vorantis.test", "Manager-demo-1"));
    ASSERT_NO_FATAL_FAILURE(openTeam());
    auto *screen = findByKey<ManageTeamScreen>(app.get(), QStringLiteral("team-screen"));
    ASSERT_TRUE(screen);
    // The on-call figure comes with the board, which is read apart from the roster, so the page
    // can be up before this tile has a value.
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
    // Escape closes the sheet, and its widget has to be gone before the next click, which would
    // otherwise meet the old sheet.
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("member-sheet")) == nullptr; }));

    // The on-call tabs show one board view, kept across a switch; the page stays.
    click(TeamTabBar::tabKey(TeamTab::onCall));
    ASSERT_TRUE(runUntil([&] { return screen->boardView() && screen->boardView()->isVisible(); }));
    // The pointer is kept on purpose: comparing it after the switch shows that the same view was
    // moved to another section and not built anew.
    OnCallBoardView *view = screen->boardView();
    EXPECT_EQ(findByKey<ManageTeamScreen>(app.get(), QStringLiteral("team-screen")), screen);
    app->router().go(QStringLiteral("/team?tab=escalation"));
    ASSERT_TRUE(runUntil([&] { return view->section() == OnCallSection::escalation; }));
    EXPECT_EQ(screen->boardView(), view);
    EXPECT_FALSE(part(QStringLiteral("team-people")));
}

// At 1280 px the rows stand in columns. Each part of a second line (the
// e-mail, "Dec 19", "Active 41m ago") stays whole on one line, and no column
// stands empty in every row of the list while the names beside it wrap.
TEST_F(ComposedTeamHub, ColumnedRowsAt1280KeepDatesWholeAndNoEmptyColumn)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    // The same checks run on the site's own list and on the partner's, whose rows have different
    // key prefixes.
    for (const QString &page : {QStringLiteral("/team"), QStringLiteral("/team/partners/acme-service")}) {
        app->router().go(page);
        ASSERT_TRUE(runUntil([&] {
            auto *screen = findByKey<ManageTeamScreen>(app.get(), QStringLiteral("team-screen"));
            const QString prefix = page == QLatin1String("/team") ? QStringLiteral("team-member-")
                                                                  : QStringLiteral("partner-member-");
            // A leftover row of the previous page does not end the wait, because the name has to
            // start with the prefix of the page just opened.
            const auto rows = app->findChildren<SolvaneMemberRow *>();
            return std::any_of(rows.begin(), rows.end(),
                               [&](SolvaneMemberRow *r) { return r->objectName().startsWith(prefix); }) &&
                   (page != QLatin1String("/team") || (screen && screen->isVisible()));
        })) << page.toStdString();
        if (page == QLatin1String("/team")) { // the on-call pills come with the board
            ASSERT_TRUE(runUntil([&] {
                auto *tile = findByKey<TeamStatTile>(app.get(), QStringLiteral("team-stat-on-call-tile"));
                return tile && tile->model().value;
            }));
        }
        processUntil([] { return false; }, 50);
        QList<SolvaneMemberRow *> rows;
        for (SolvaneMemberRow *r : app->findChildren<SolvaneMemberRow *>())
            if (r->isVisible() && r->density() == TeamRowDensity::columned)
                rows << r;
        // Without a row the loops below would pass having checked nothing.
        ASSERT_FALSE(rows.isEmpty()) << page.toStdString() << ": no columned rows at 1280 px";
        QHash<QString, int> filled; // track key: rows with a pill in it
        // Tracks that are visible in at least one row. One that is hidden throughout takes no
        // space and need not hold a pill.
        QSet<QString> shown;
        for (SolvaneMemberRow *r : rows) {
            QStringList lines = r->secondaryLines();
            for (QString &l : lines)
                l.replace(QChar(0x00A0), u' ');
            const QString painted = lines.join(QStringLiteral(" / "));
            // Joins the lines and splits at the middle dot, which restores each part however it
            // was wrapped. If the lines are "Dec 19 · Active 41m" and "ago", the parts are "Dec
            // 19" and "Active 41m ago". The second is in neither line, so the check fails.
            for (const QString &part : lines.join(u' ').split(QChar(0x00B7))) {
                const QString whole = part.simplified();
                // A separator at the start or end of the text leaves an empty part, which has
                // nothing to check.
                if (whole.isEmpty())
                    continue;
                const bool onOneLine = std::any_of(lines.begin(), lines.end(),
                                                   [&](const QString &l) { return l.contains(whole); });
                EXPECT_TRUE(onOneLine) << page.toStdString() << ": \"" << whole.toStdString()
                                       << "\" broken over lines in " << painted.toStdString();
            }
            for (const char *key : {"solvane-member-row-role-track", "solvane-member-row-state-track",
                                    "solvane-member-row-origin-track", "solvane-member-row-alert-track"}) {
                QWidget *track = findByKey(r, QString::fromLatin1(key));
                if (!track || !track->isVisible())
                    continue;
                shown << QString::fromLatin1(key);
                // A pill belongs to a track when its centre lies inside the track. Both geometries
                // are relative to the parent, hence the search among the row's direct children.
                // The keyed parts, such as the tracks themselves, and the avatar are not pills.
                for (QWidget *pill : r->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                    if (pill->isVisible() && !qobject_cast<KeyedPart *>(pill) &&
                        !qobject_cast<SolvaneAvatar *>(pill) &&
                        track->geometry().contains(pill->geometry().center()))
                        ++filled[QString::fromLatin1(key)];
            }
        }
        // One filled row is enough for a column to keep its place. A track missing from the hash
        // counts as 0 and fails.
        for (const QString &key : shown)
            EXPECT_GT(filled.value(key), 0)
                << page.toStdString() << ": " << key.toStdString() << " is empty in every row";
        snapshot(app.get(),
                 QStringLiteral("team-rows-1280-%1").arg(page == QLatin1String("/team") ? "hub" : "partner"));
    }
}

TEST_F(ComposedTeamHub, TheSharedDemoAccountAndAReadOnlyViewSendNothing)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    ASSERT_NO_FATAL_FAILURE(openTeam());
    // Switched on after the page is open, so what is tested is the refusal of an action, not a
    // different page.
    container->notifier(demoSessionProvider).set(true);
    click(QStringLiteral("team-member-") + usernameOf("operator@demo.vorantis.test"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("member-sheet-remove")) != nullptr; }));
    click(QStringLiteral("member-sheet-remove"));
    ASSERT_TRUE(
        runUntil([&] { return snack().startsWith(QStringLiteral("This is a shared demo account")); }));
    EXPECT_FALSE(part(QStringLiteral("solvane-confirm"))) << "refused before any question";
    click(QStringLiteral("team-header-invite"));
    // Gives a sheet one second of fake time to appear; checking right after the click could pass
    // too early.
    runUntil([] { return false; }, 4);
    EXPECT_FALSE(part(QStringLiteral("invite-sheet")));
    EXPECT_EQ(writes(), 0);
    container->notifier(demoSessionProvider).set(false);

    // Viewing as the manager without the right to act: the page says so before
    // anything is filled in, and nothing is sent.
    const sim::User *max = sim.backend().accounts().findByEmail(QStringLiteral("manager@demo.vorantis.test"));
    ActingAs acting;
    acting.username = max->userId;
    acting.email = max->email;
    acting.claims = VoClaims{{{QStringLiteral("north-works"), VoRole::manager}}, false, {}};
    acting.sites = {{QStringLiteral("North Works Water Treatment"), QStringLiteral("north-works")}};
    // An hour on the fake clock, far beyond what the waits in this test add up to, so the view
    // does not expire halfway.
    acting.expiresAt = clock.now().addSecs(3600);
    const QString why = actingReadOnlyMessage(max->email);
    // Adopts the view again with the given right, selects the site and opens its team page. It
    // captures by reference, so it works on the same acting record that is changed further down.
    const auto viewAs = [&](bool allowActions) {
        acting.allowActions = allowActions;
        container->notifier(actingAsProvider).adopt(acting);
        container->notifier(currentClientIdProvider).set(QStringLiteral("north-works"));
        app->router().go(QStringLiteral("/team"));
    };
    viewAs(false);
    ASSERT_TRUE(runUntil([&] { return row("operator@demo.vorantis.test") != nullptr; }));
    SolvaneButton *invite = nullptr;
    // The button is looked up anew on each try, because adopting the view may rebuild the header.
    // The last one found is used below.
    EXPECT_TRUE(runUntil([&] {
        invite = qobject_cast<SolvaneButton *>(part(QStringLiteral("team-header-invite")));
        return invite && invite->isDisabledButton();
    }));
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->accessibleDescription(), why);
    // The button is disabled, so this click should do nothing; the check for the invite sheet
    // further down covers it.
    click(QStringLiteral("team-header-invite"));
    click(QStringLiteral("team-member-") + usernameOf("operator@demo.vorantis.test"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("member-sheet-remove")) != nullptr; }));
    auto *note = qobject_cast<SolvaneSettingRow *>(part(QStringLiteral("member-sheet-actions-off-row")));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->subtitle(), why);
    for (const char *key : {"member-sheet-change-role", "member-sheet-remove", "member-sheet-phone"}) {
        auto *r = qobject_cast<SolvaneSettingRow *>(part(QString::fromLatin1(key)));
        ASSERT_TRUE(r) << key;
        EXPECT_FALSE(r->isTappable()) << key;
    }
    click(QStringLiteral("member-sheet-remove"));
    runUntil([] { return false; }, 4);
    EXPECT_FALSE(part(QStringLiteral("solvane-confirm"))) << "no question the view could not act on";
    EXPECT_FALSE(part(QStringLiteral("invite-sheet")));

    // Actions turned on: the same rows act; turned off again before the removal
    // is confirmed, the gate refuses it with the same words and nothing is sent.
    viewAs(true);
    // The sheet was left open, so this waits for the row inside it to follow the new right.
    ASSERT_TRUE(runUntil([&] {
        auto *r = qobject_cast<SolvaneSettingRow *>(part(QStringLiteral("member-sheet-remove")));
        return r && r->isTappable();
    }));
    EXPECT_FALSE(part(QStringLiteral("member-sheet-actions-off")));
    click(QStringLiteral("member-sheet-remove"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("solvane-confirm-accept")) != nullptr; }));
    // The right is withdrawn while the question is on screen. This time there is no navigation, as
    // that could take the question away.
    acting.allowActions = false;
    container->notifier(actingAsProvider).adopt(acting);
    click(QStringLiteral("solvane-confirm-accept"));
    EXPECT_TRUE(runUntil([&] { return snack() == why; })) << snack().toStdString();
    // Covers the whole test: the demo account, the read-only view and the withdrawn right together
    // sent no write.
    EXPECT_EQ(writes(), 0);
}

TEST_F(ComposedTeamHub, AFailedReloadAddsTheRosterNoteAndARefusedChangeKeepsTheList)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    ASSERT_NO_FATAL_FAILURE(openTeam());
    // Has no count, so each reload of the roster fails, retries included, until the faults are
    // cleared. The password reset itself goes to another path and succeeds.
    fault("GET /clients/*/team status=503");
    click(QStringLiteral("team-member-") + usernameOf("operator@demo.vorantis.test"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("member-sheet-credential")) != nullptr; }));
    click(QStringLiteral("member-sheet-credential"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("solvane-confirm-accept")) != nullptr; }));
    click(QStringLiteral("solvane-confirm-accept"));
    // The message waits for the failed reload and its retries, so it gets the longer limit.
    ASSERT_TRUE(runUntil([&] { return !snack().isEmpty(); }, 400));
    EXPECT_EQ(snack(),
              "Password reset sent to operator@demo.vorantis.test. The roster could not be refreshed — pull "
              "to refresh.");
    EXPECT_TRUE(runUntil([&] { return part(QStringLiteral("team-stale-row")) != nullptr; }));
    EXPECT_TRUE(row("operator@demo.vorantis.test")) << "the last known list stays";
    sim.server().faults().clear();

    // A role that changed meanwhile: the backend's words, and the list read again,
    // so that it shows the change the refusal speaks of.
    const auto before = container->read(teamListProvider(QStringLiteral("north-works")));
    // The space after "team" ends the path. Reads of the roster are counted whatever their status,
    // and requests deeper under it are not.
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
    // Empties the snack, so that the wait below ends on the refusal and not on an older message.
    SolvaneSnackHost::of(app.get())->show(QString());
    // Someone else made her a manager meanwhile: the stated current role is stale.
    for (auto &grant :
         sim.backend().accounts().findByEmail(QStringLiteral("operator@demo.vorantis.test"))->roles)
        if (grant.first == QLatin1String("north-works"))
            grant.second = QStringLiteral("manager");
    click(QStringLiteral("solvane-confirm-accept"));
    ASSERT_TRUE(runUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "operator@demo.vorantis.test's role changed meanwhile. Look at the list again.");
    const int readsAfter = int(std::count_if(sent.begin(), sent.end(), [](const QString &s) {
        return s.startsWith(QLatin1String("GET /clients/north-works/team "));
    }));
    EXPECT_EQ(readsAfter, readsBefore + 1);
    // The message can arrive while the list is still loading, and comparing then could meet the
    // old list.
    ASSERT_TRUE(runUntil(
        [&] { return !container->read(teamListProvider(QStringLiteral("north-works"))).isLoading(); }));
    const auto after = container->read(teamListProvider(QStringLiteral("north-works")));
    ASSERT_TRUE(after.hasValue());
    EXPECT_NE(*after.valueOrNull(), *before.valueOrNull()) << "she is shown as the manager she now is";
}

TEST_F(ComposedTeamHub, ABusyRowIgnoresTapsUntilItsWriteEnds)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    ASSERT_NO_FATAL_FAILURE(openTeam());
    // Holds the role change for three seconds on the fake clock. Until the clock is advanced the
    // write stays open, however long the test really takes.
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
    // Uses processUntil and not runUntil here and in the steps below: it runs events without
    // moving the clock, so the delayed reply cannot arrive while the busy row is checked.
    ASSERT_TRUE(processUntil([&] { return screen->busyUsername().has_value(); }));
    processUntil([] { return false; }, 50);
    ASSERT_TRUE(row("operator@demo.vorantis.test"));
    // A busy row also leaves the tab order, so the keyboard cannot open it either.
    EXPECT_EQ(row("operator@demo.vorantis.test")->focusPolicy(), Qt::NoFocus);
    click(QStringLiteral("team-member-") + usernameOf("operator@demo.vorantis.test"));
    processUntil([] { return false; }, 50);
    EXPECT_FALSE(part(QStringLiteral("member-sheet"))) << "a busy row does not open";
    // Now the clock moves: 12 steps of 250 ms make up the 3000 ms, and the held reply arrives.
    ASSERT_TRUE(runUntil([&] { return snack().endsWith(QStringLiteral(" is now Manager")); }));
    // The row is looked up again, because the reload after the write may have replaced it.
    ASSERT_TRUE(runUntil([&] { return !screen->busyUsername() && row("operator@demo.vorantis.test"); }));
    EXPECT_NE(row("operator@demo.vorantis.test")->focusPolicy(), Qt::NoFocus);
}

TEST_F(ComposedTeamHub, TheClientAdminChangesARoleOnThePartnerPage)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    app->router().go(QStringLiteral("/team/partners/acme-service"));
    const QString una = QStringLiteral("partner-member-") + usernameOf("una.berg@acme-service.example");
    ASSERT_TRUE(runUntil([&] { return part(una) != nullptr; }));
    snapshot(app.get(), QStringLiteral("team-partner-page"));
    click(una);
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("member-sheet-change-role")) != nullptr; }));
    // On the partner's page the sheet leaves out the on-call part and the managed-by part.
    EXPECT_FALSE(part(QStringLiteral("member-sheet-on-call")));
    EXPECT_FALSE(part(QStringLiteral("member-sheet-managed-by")));
    click(QStringLiteral("member-sheet-change-role"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("role-picker-manager")) != nullptr; }));
    EXPECT_FALSE(part(QStringLiteral("role-picker-client_admin"))) << "only roles below the viewer's own";
    click(QStringLiteral("role-picker-manager"));
    click(QStringLiteral("role-picker-confirm"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("solvane-confirm-accept")) != nullptr; }));
    click(QStringLiteral("solvane-confirm-accept"));
    ASSERT_TRUE(
        runUntil([&] { return snack() == QStringLiteral("una.berg@acme-service.example is now Manager"); }));
    // Looks at the partner role on the backend itself, so that the message alone is not taken as
    // proof.
    bool changed = false;
    for (const auto &grant :
         sim.backend().accounts().findByEmail(QStringLiteral("una.berg@acme-service.example"))->partnerRoles)
        changed = changed ||
                  (grant.first == QLatin1String("acme-service") && grant.second == QLatin1String("manager"));
    EXPECT_TRUE(changed);
}

// With the keyboard: in Change role the arrows choose as they move, from the
// role she has; the change made, the focus is back on her row.
TEST_F(ComposedTeamHub, TheKeyboardChoosesARoleAndComesBackToThePersonActedOn)
{
    const QString olivia = QStringLiteral("team-member-") + usernameOf("operator@demo.vorantis.test");
    ASSERT_NO_FATAL_FAILURE(openTheSheetByKeyboard(olivia));
    ASSERT_NO_FATAL_FAILURE(tapWhenShown("member-sheet-change-role"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("role-picker-operator")) != nullptr; }));
    auto *confirm = findByKey<SolvaneButton>(app.get(), QStringLiteral("role-picker-confirm"));
    ASSERT_TRUE(confirm);
    const auto chosen = [&](const char *role) {
        auto *row = findByKey<SolvaneSettingRow>(app.get(), QStringLiteral("role-picker-") + QLatin1String(role));
        return row && row->isSelected();
    };
    QWidget *current = part(QStringLiteral("role-picker-operator"));
    current->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), current) << "her own role is a stop too";
    struct Step {
        Qt::Key key;
        const char *role;
        // False when the chosen role is the one she already has, since there is then nothing to
        // confirm.
        bool canConfirm;
    };
    // A client admin gives the roles below her own: operator and manager.
    for (const Step &step : {Step{Qt::Key_Down, "manager", true}, Step{Qt::Key_Up, "operator", false},
                             Step{Qt::Key_End, "manager", true}, Step{Qt::Key_Home, "operator", false},
                             Step{Qt::Key_Down, "manager", true}}) {
        SCOPED_TRACE(step.role);
        // Sends the key to whatever has the focus, not to a fixed row, so a picker that loses the
        // focus fails at the next step. The steps run manager, operator, manager, operator,
        // manager; the last one leaves Manager chosen for the confirmation.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_TRUE(chosen(step.role)) << "the arrows choose as they move";
        EXPECT_EQ(QApplication::focusWidget(), part(QStringLiteral("role-picker-") + QLatin1String(step.role)));
        EXPECT_EQ(confirm->isEnabled(), step.canConfirm);
    }
    click(QStringLiteral("role-picker-confirm"));
    ASSERT_NO_FATAL_FAILURE(tapWhenShown("solvane-confirm-accept"));
    EXPECT_EQ(nextSnack(), QStringLiteral("operator@demo.vorantis.test is now Manager"));
    // The snack comes with the end of the write, while the focus can be lost in the rebuild that
    // follows, so the helper lets some time pass before it looks.
    ASSERT_NO_FATAL_FAILURE(expectTheFocusOn(olivia));
}

// With the keyboard: a password reset sent from her sheet, the confirmation
// answered with Tab and Enter (it opens on Cancel), the focus is back on her
// row when the list has been read again.
TEST_F(ComposedTeamHub, AfterAPasswordResetTheKeyboardIsBackOnThePersonActedOn)
{
    const QString olivia = QStringLiteral("team-member-") + usernameOf("operator@demo.vorantis.test");
    ASSERT_NO_FATAL_FAILURE(openTheSheetByKeyboard(olivia));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("member-sheet-credential")) != nullptr; }));
    QWidget *reset = part(QStringLiteral("member-sheet-credential"));
    reset->setFocus(Qt::TabFocusReason);
    QTest::keyClick(reset, Qt::Key_Space);
    // Waits for the focus and not just for the button, as the Tab below starts from wherever the
    // focus is.
    ASSERT_TRUE(runUntil([&] {
        auto *cancel = findByKey<SolvaneButton>(app.get(), QStringLiteral("solvane-confirm-cancel"));
        return cancel && cancel->hasFocus();
    })) << "the confirmation opens on Cancel";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // One Tab leads from Cancel to the accepting button. Return must not be sent before this is
    // certain, as on Cancel it would send nothing.
    ASSERT_EQ(QApplication::focusWidget(), part(QStringLiteral("solvane-confirm-accept")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(nextSnack(), QStringLiteral("Password reset sent to operator@demo.vorantis.test"));
    ASSERT_NO_FATAL_FAILURE(expectTheFocusOn(olivia));
}

// The stand-in makes each write and then drops the connection before its
// answer: the write is sent once, the list is read again, and the user reads
// what a plain success says, with the change on the list.
TEST_F(ComposedTeamHub, AWriteWhoseAnswerWasLostIsToldByTheListReadAgain)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    ASSERT_NO_FATAL_FAILURE(openTeam());
    const QString site = QStringLiteral("team-member-");
    const QString partner = QStringLiteral("partner-member-");
    const auto openPartnerPage = [&] {
        app->router().go(QStringLiteral("/team/partners/acme-service"));
        ASSERT_TRUE(
            runUntil([&] { return part(partner + usernameOf("una.berg@acme-service.example")) != nullptr; }));
    };

    struct Case {
        const char *name;
        const char *fault;
        // The cases run in order on one client and depend on it: the site's cases come first, then
        // the partner role change opens the partner page, and the two cases after it stay on that
        // page.
        std::function<void()> act;
        const char *write; // "METHOD /path" as the stand-in saw it, without the status
        bool onPartner;
        const char *email;
        QString told;
        // Says whether the write took effect. This guards the meaning of the case, as a dropped
        // request that changed nothing would be a different situation.
        std::function<bool()> landed;                  // on the stand-in
        // Receives null when the person is not on the list, which is what the removals expect; the
        // others therefore test the pointer first.
        std::function<bool(const TeamMember *)> shown; // on the list read again
    };
    const Case cases[] = {
        {"invitation", "POST /clients/*/team commit_then_drop count=1",
         [&] {
             click(QStringLiteral("team-header-invite"));
             type("invite-email", QStringLiteral("new.hire@north-works.example"));
             tapWhenShown("invite-send");
         },
         "POST /clients/north-works/team", false, "new.hire@north-works.example",
         QStringLiteral("Invitation sent to new.hire@north-works.example"),
         [&] {
             // Exactly one message shows that the invitation was made, and that it was not made a
             // second time after the lost answer.
             return sim.backend().accounts().mailbox(QStringLiteral("new.hire@north-works.example")).size() ==
                    1;
         },
         [](const TeamMember *m) { return m && m->state == AccountState::invited; }},
        {"role change", "PUT /clients/*/team/*/role commit_then_drop count=1",
         [&] {
             memberAction(site + usernameOf("operator@demo.vorantis.test"), "member-sheet-change-role");
             tapWhenShown("role-picker-manager");
             tapWhenShown("role-picker-confirm");
             tapWhenShown("solvane-confirm-accept");
         },
         "PUT /clients/north-works/team/", false, "operator@demo.vorantis.test",
         QStringLiteral("operator@demo.vorantis.test is now Manager"),
         [&] { return grantOf("operator@demo.vorantis.test", false) == QLatin1String("manager"); },
         [](const TeamMember *m) { return m && m->role == VoRole::manager; }},
        {"number for texted codes", "PUT /clients/*/team/*/phone commit_then_drop count=1",
         [&] {
             memberAction(site + usernameOf("lena.shift@north-works.example"), "member-sheet-phone");
             // Typed with spaces, and expected on the backend as "+15555550199".
             type("phone-sheet-field", QStringLiteral("+1 555 555 0199"));
             tapWhenShown("phone-sheet-save");
         },
         "PUT /clients/north-works/team/", false, "lena.shift@north-works.example",
         QStringLiteral("Mobile number saved. lena.shift@north-works.example will be asked to verify it."),
         [&] {
             return sim.backend()
                        .accounts()
                        .findByEmail(QStringLiteral("lena.shift@north-works.example"))
                        ->phoneE164 == QLatin1String("+15555550199");
         },
         [](const TeamMember *m) { return m && m->phone && !m->phone->verified; }},
        {"removal", "DELETE /clients/*/team/* commit_then_drop count=1",
         [&] {
             memberAction(site + usernameOf("sam.night@north-works.example"), "member-sheet-remove");
             tapWhenShown("solvane-confirm-accept");
         },
         "DELETE /clients/north-works/team/", false, "sam.night@north-works.example",
         QStringLiteral("sam.night@north-works.example removed"),
         [&] { return grantOf("sam.night@north-works.example", false).isEmpty(); },
         [](const TeamMember *m) { return m == nullptr; }},
        {"partner role change", "PUT /partners/*/team/*/role commit_then_drop count=1",
         [&] {
             openPartnerPage();
             memberAction(partner + usernameOf("una.berg@acme-service.example"), "member-sheet-change-role");
             tapWhenShown("role-picker-manager");
             tapWhenShown("role-picker-confirm");
             tapWhenShown("solvane-confirm-accept");
         },
         "PUT /partners/acme-service/team/", true, "una.berg@acme-service.example",
         QStringLiteral("una.berg@acme-service.example is now Manager"),
         [&] { return grantOf("una.berg@acme-service.example", true) == QLatin1String("manager"); },
         [](const TeamMember *m) { return m && m->role == VoRole::manager; }},
        {"partner removal", "DELETE /partners/*/team/* commit_then_drop count=1",
         [&] {
             memberAction(partner + usernameOf("vic.adler@acme-service.example"), "member-sheet-remove");
             tapWhenShown("solvane-confirm-accept");
         },
         "DELETE /partners/acme-service/team/", true, "vic.adler@acme-service.example",
         QStringLiteral("vic.adler@acme-service.example removed"),
         [&] { return grantOf("vic.adler@acme-service.example", true).isEmpty(); },
         [](const TeamMember *m) { return m == nullptr; }},
        {"partner invitation", "POST /partners/*/team commit_then_drop count=1",
         [&] {
             click(QStringLiteral("partner-team-invite"));
             type("invite-email", QStringLiteral("field.tech@acme-service.example"));
             tapWhenShown("invite-send");
         },
         "POST /partners/acme-service/team", true, "field.tech@acme-service.example",
         QStringLiteral("Invitation sent to field.tech@acme-service.example"),
         [&] { return !grantOf("field.tech@acme-service.example", true).isEmpty(); },
         [](const TeamMember *m) { return m && m->state == AccountState::invited; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearSnack();
        // Cleared for each case, so the counts below belong to one write and the reads after it.
        sent.clear();
        fault(c.fault);
        // An assertion inside the steps ends just the helper it is in; this wrapper ends the test.
        ASSERT_NO_FATAL_FAILURE(c.act());
        EXPECT_EQ(nextSnack(), c.told);
        // One write in all: a request whose answer was lost must not be retried by itself, because
        // it may have been carried out.
        EXPECT_EQ(writes(), 1) << sent.join(u'\n').toStdString();
        EXPECT_EQ(answered(QString::fromLatin1(c.write)), 1) << sent.join(u'\n').toStdString();
        EXPECT_TRUE(c.landed());
        const QString read = c.onPartner ? QStringLiteral("GET /partners/acme-service/team 200")
                                         : QStringLiteral("GET /clients/north-works/team 200");
        EXPECT_GE(answered(read), 1) << "the list is read again";
        EXPECT_TRUE(c.shown(listed(shownTeam(c.onPartner), QString::fromLatin1(c.email))));
        // Together with the check above, this shows that the list was really read, and is not an
        // older value kept beside an error.
        EXPECT_FALSE(c.onPartner
                         ? container->read(partnerTeamListProvider(QStringLiteral("acme-service"))).hasError()
                         : container->read(teamListProvider(QStringLiteral("north-works"))).hasError());
        // A rule that was not used up must not reach into the next case.
        sim.server().faults().clear();
    }
}

// A lost answer and a list that cannot be read again either: the change may
// have been saved, and the last list stays. Tried again from that list, the
// removal finds nobody, which is what it asked for.
TEST_F(ComposedTeamHub, WhenTheListCannotBeReadAgainTheChangeMayHaveBeenSaved)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    ASSERT_NO_FATAL_FAILURE(openTeam());
    // The key is built once and used for both attempts, as the row of the removed person stays on
    // the stale list.
    const QString sam = QStringLiteral("team-member-") + usernameOf("sam.night@north-works.example");
    // The removal is made and its answer lost once; the reads fail until the faults are cleared.
    // The client thus has neither an answer nor a list to judge by.
    fault("DELETE /clients/*/team/* commit_then_drop count=1");
    fault("GET /clients/*/team status=503");
    sent.clear();
    ASSERT_NO_FATAL_FAILURE(memberAction(sam, "member-sheet-remove"));
    ASSERT_NO_FATAL_FAILURE(tapWhenShown("solvane-confirm-accept"));
    EXPECT_EQ(nextSnack(),
              "This change may have been saved, but the roster could not be refreshed — pull to refresh "
              "before trying again.");
    EXPECT_EQ(writes(), 1);
    EXPECT_GE(answered(QStringLiteral("GET /clients/north-works/team 503")), 1) << "the list was read again";
    EXPECT_TRUE(grantOf("sam.night@north-works.example", false).isEmpty()) << "the removal was made";
    EXPECT_TRUE(runUntil([&] { return part(QStringLiteral("team-stale-row")) != nullptr; }));
    EXPECT_TRUE(row("sam.night@north-works.example")) << "the last known list stays";

    // The stale row's chevron, while the list still cannot be read: read once
    // more, and told so, as the page itself looks as it did.
    clearSnack();
    // Counted beforehand, because the failed reads after the removal are in the log already.
    const int reads = answered(QStringLiteral("GET /clients/north-works/team 503"));
    QWidget *stale = scrolledTo(QStringLiteral("team-stale-row-row"));
    ASSERT_TRUE(stale);
    // Clicks 12 pixels from the right edge, where the chevron is. The helper click() would hit the
    // middle of the row.
    QTest::mouseClick(stale, Qt::LeftButton, {}, QPoint(stale->width() - 12, stale->height() / 2));
    EXPECT_EQ(nextSnack(), "Still couldn't refresh \u2014 showing the last known list");
    // The number of new reads is left open, since a failing read may be retried.
    EXPECT_GT(answered(QStringLiteral("GET /clients/north-works/team 503")), reads);
    EXPECT_TRUE(part(QStringLiteral("team-stale-row")));

    // The user tries again from the list they see: the backend has nobody to remove.
    sim.server().faults().clear();
    clearSnack();
    // Starts the log afresh, so the removal counted below is the second attempt.
    sent.clear();
    ASSERT_NO_FATAL_FAILURE(memberAction(sam, "member-sheet-remove"));
    ASSERT_NO_FATAL_FAILURE(tapWhenShown("solvane-confirm-accept"));
    EXPECT_EQ(nextSnack(), "sam.night@north-works.example removed");
    // The 404 shows that the request did reach the backend and found nobody. The message above
    // still tells of a removal, since the person is gone as asked.
    EXPECT_EQ(answered(QStringLiteral("DELETE /clients/north-works/team/") +
                       usernameOf("sam.night@north-works.example") + QStringLiteral(" 404")),
              1);
    // With the faults cleared the list is read successfully, which takes away both the row and the
    // stale note.
    EXPECT_TRUE(runUntil([&] { return !row("sam.night@north-works.example"); }));
    EXPECT_FALSE(part(QStringLiteral("team-stale-row")));
}

// Failures told as what they are: a 500 is the server's, not a missing right,
// and is not followed by a read; a gateway's 503 may hide a write, so the list
// is read again, and as it shows nobody new the failure stands.
TEST_F(ComposedTeamHub, ServerFaultsAndRefusalsAreToldAsWhatTheyAre)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    ASSERT_NO_FATAL_FAILURE(openTeam());
    struct Case {
        const char *fault;
        const char *email;
        const char *told;
        int reads;
    };
    const Case cases[] = {
        {"POST /clients/*/team status=500 count=1", "five.hundred@north-works.example",
         "Something went wrong. Please try again.", 1},
        {"POST /clients/*/team status=503 count=1", "gateway@north-works.example",
         "Something went wrong. Please try again.", 1},
        {"POST /clients/*/team status=403 count=1", "refused@north-works.example",
         "You do not have permission to do that.", 1},
    };
    // Each case invites a different address, so the mailbox and list checks cannot be met by what
    // an earlier case left behind.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        clearSnack();
        sent.clear();
        fault(c.fault);
        click(QStringLiteral("team-header-invite"));
        ASSERT_NO_FATAL_FAILURE(type("invite-email", QString::fromLatin1(c.email)));
        ASSERT_NO_FATAL_FAILURE(tapWhenShown("invite-send"));
        EXPECT_EQ(nextSnack(), QString::fromLatin1(c.told));
        // One request: a failed invitation is not sent again, whichever status it got.
        EXPECT_EQ(writes(), 1);
        EXPECT_EQ(answered(QStringLiteral("GET /clients/north-works/team 200")), c.reads);
        // Unlike commit_then_drop, a rule with a status answers without carrying out the write. No
        // mail went out, so reporting a failure is right.
        EXPECT_TRUE(sim.backend().accounts().mailbox(QString::fromLatin1(c.email)).isEmpty());
        // The client's own list must not show the person either, for instance as an entry added
        // ahead of the answer.
        EXPECT_FALSE(listed(shownTeam(false), QString::fromLatin1(c.email)));
        sim.server().faults().clear();
    }
}

} // namespace team_hub_composed
} // namespace vo::test

// On call on the whole client against the stand-in, as a user meets it: the
// client admin opens "/team?tab=oncall" and finds North Works' board, the
// same view stays through a switch to the escalation tab, a board the
// backend cannot serve reads as unreadable until "Try again" finds it, a
// board it cannot serve again stays as the last known, an operator is sent away without the board ever being read, a
// step added behind one that reaches nobody changes what both tabs say of it, and a write or an
// opened list leaves the page scrolled where the user was.

#include "app/design_system/components/controls/pull_to_refresh.h"
#include "app/app.h"
#include "app/core/config/config_providers.h"
#include "app/core/network/network_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/team/escalation_step_card.h"
#include "app/features/team/oncall_board_providers.h"
#include "app/features/team/oncall_board_view.h"
#include "app/features/team/team_tab_bar.h"
#include "app/features/team/team_tap_target.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/spawn.h"
#include "lib/router/router.h"
#include "sim/faults/fault_rule.h"
#include "tests/app/composed_app.h"
#include "tests/app/composed_client.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/snapshot.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace oncall_composed {

using namespace std::chrono_literals;

struct ComposedOnCall : ::testing::Test, ComposedClient {
    // A weekday morning in London: who is on call goes by the shifts of the
    // hour, and these tests read the board of the day shift.
    ComposedOnCall() : ComposedClient({}, SimHarness::kDefaultStart) {}
    void signIn(const char *email, const char *password) { ASSERT_TRUE(openSignedIn(email, password)); }
    QWidget *part(const QString &key) { return findByKey(app.get(), key); }
    QString text(const QString &key)
    {
        auto *label = qobject_cast<QLabel *>(part(key));
        return label ? label->text() : QString();
    }
    bool runUntil(const std::function<bool()> &pred, int steps = 200)
    {
        for (int i = 0; i < steps && !pred(); ++i) {
            processUntil(pred, 100);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!pred()) {
                clock.advance(250ms);
                sim.now = clock.now();
            }
        }
        return pred();
    }
    // The client admin's On call tab in a 1920 × 1200 window, and the page's scroll area.
    void openBoardOnALargeWindow(QScrollArea *&area)
    {
        ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
        app->resize(1920, 1200);
        app->router().go(QStringLiteral("/team?tab=oncall"));
        ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("oncall-section")) != nullptr; }));
        area = findByKey<QScrollArea>(app.get(), QStringLiteral("team-scroll"));
        ASSERT_TRUE(area);
    }
    void fault(const char *rule)
    {
        sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
        ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
        sim.server().faults().add(std::move(*parsed.rule));
    }
};

TEST_F(ComposedOnCall, TheClientAdminFindsNorthWorksBoardOnBothTabs)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    app->router().go(QStringLiteral("/team?tab=oncall"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("oncall-section")) != nullptr; }));
    EXPECT_EQ(text(QStringLiteral("oncall-title")), QStringLiteral("On call at North Works Water Treatment"));
    EXPECT_TRUE(text(QStringLiteral("oncall-stamp")).endsWith(QStringLiteral(" \u00B7 next 14 days")));
    EXPECT_TRUE(part(QStringLiteral("oncall-read-dot")));
    EXPECT_TRUE(part(QStringLiteral("oncall-coverage")));
    EXPECT_TRUE(part(QStringLiteral("oncall-now-5ca1ab01-0000-4001-8000-000000000002"))) << "Max Manager";
    // Effluent pumps' only step pages Effluent standby, whose one person has
    // no days: its coverage row says the step reaches nobody, and that the
    // chain, which repeats, reaches nobody the second time either.
    QStringList silent;
    for (auto *row : app->findChildren<SolvaneSettingRow *>(QStringLiteral("oncall-verdict-step_reaches_nobody")))
        silent << row->label() + QStringLiteral(": ") + row->subtitle();
    EXPECT_TRUE(silent.contains(QStringLiteral("Step 1 reaches nobody: This leg of Effluent pumps has no destination "
                                               "that resolves to a person, so nobody is told, however often the "
                                               "chain starts again.")))
        << silent.join(u'\n').toStdString();
    snapshot(app.get(), QStringLiteral("oncall-composed-admin"));

    // The demo account stands in the list of who is on call, as one who isn't
    // paged; the figure of who is on call now counts only those a page reaches.
    EXPECT_TRUE(part(QStringLiteral("oncall-now-5ca1ab01-0000-4001-8000-000000000004"))) << "Demo account";
    ASSERT_TRUE(runUntil([&] {
        auto *tile = findByKey<TeamStatTile>(app.get(), QStringLiteral("team-stat-on-call-tile"));
        return tile && tile->model().value;
    }));
    const TeamStatTileModel onCall =
        findByKey<TeamStatTile>(app.get(), QStringLiteral("team-stat-on-call-tile"))->model();
    int listed = 0;
    for (QWidget *w : app->findChildren<QWidget *>())
        if (w->objectName().startsWith(QLatin1String("oncall-now-5ca1ab01")))
            ++listed;
    EXPECT_EQ(onCall.value, std::optional<QString>(QString::number(listed - 1)));
    EXPECT_FALSE(onCall.detail.value_or(QString()).contains(QStringLiteral("Demo account")));

    auto *view = findByKey<OnCallBoardView>(app.get(), QStringLiteral("oncall-board-view"));
    ASSERT_TRUE(view);
    app->router().go(QStringLiteral("/team?tab=escalation"));
    ASSERT_TRUE(processUntil([&] { return view->section() == OnCallSection::escalation; }));
    EXPECT_EQ(findByKey<OnCallBoardView>(app.get(), QStringLiteral("oncall-board-view")), view)
        << "one view for both tabs";
    app->router().go(QStringLiteral("/team?tab=oncall"));
    ASSERT_TRUE(processUntil([&] { return view->section() == OnCallSection::onCall; }));
}

TEST_F(ComposedOnCall, ABoardTheBackendCannotServeReadsAsUnreadableUntilTriedAgain)
{
    fault("GET /clients/*/oncall/board status=503");
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    app->router().go(QStringLiteral("/team?tab=oncall"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("oncall-unreadable-row")) != nullptr; }));
    EXPECT_EQ(findByKey<SolvaneSettingRow>(app.get(), QStringLiteral("oncall-unreadable-row"))->label(),
              QStringLiteral("We could not read the alerting system"));
    snapshot(app.get(), QStringLiteral("oncall-composed-unreadable"));
    sim.server().faults().clear();
    QTest::mouseClick(part(QStringLiteral("oncall-try-again")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("oncall-section")) != nullptr; }));
}

// The header's refresh shows its progress on itself: nothing floats over the
// page beside the title while the slow board is read again.
TEST_F(ComposedOnCall, TheHeaderRefreshTurnsWhileTheBoardIsReadAgain)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    app->router().go(QStringLiteral("/team?tab=oncall"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("oncall-section")) != nullptr; }));
    auto *pull = findByKey<PullToRefresh>(app.get(), QStringLiteral("pull-to-refresh"));
    ASSERT_TRUE(pull);

    fault("GET /clients/*/oncall/board delay_ms=3000");
    const auto refresh = [&] { return part(QStringLiteral("team-header-refresh")); };
    QTest::mouseClick(refresh(), Qt::LeftButton);
    processUntil([&] { return refresh() && refresh()->accessibleDescription() == QStringLiteral("Refreshing"); });
    EXPECT_TRUE(pull->isRefreshing());
    EXPECT_FALSE(pull->isVisible()) << "no indicator beside the title";
    EXPECT_EQ(refresh()->accessibleDescription(), QStringLiteral("Refreshing"));
    snapshot(app.get(), QStringLiteral("oncall-composed-refreshing"));
    // A second tap while it runs starts nothing.
    const auto boardReads = [&] {
        return std::count_if(requests.begin(), requests.end(), [](const QString &r) {
            return r.startsWith(QLatin1String("GET /clients/north-works/oncall/board"));
        });
    };
    const auto before = boardReads();
    QTest::mouseClick(refresh(), Qt::LeftButton);

    ASSERT_TRUE(runUntil([&] { return !pull->isRefreshing(); }));
    EXPECT_EQ(boardReads(), before + 1) << "only the read of the first tap, logged as it is answered";
    EXPECT_FALSE(pull->isVisible());
    EXPECT_TRUE(refresh()->accessibleDescription().isEmpty());
}

TEST_F(ComposedOnCall, ABoardThatCannotBeReadAgainStaysAsTheLastKnownOnBothTabs)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    app->router().go(QStringLiteral("/team?tab=oncall"));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("oncall-section")) != nullptr; }));
    const auto onCallTile = [&] {
        auto *tile = findByKey<TeamStatTile>(app.get(), QStringLiteral("team-stat-on-call-tile"));
        return tile ? tile->model().value : std::nullopt;
    };
    ASSERT_TRUE(runUntil([&] { return onCallTile().has_value(); }));
    const std::optional<QString> onCallNow = onCallTile();

    // The board fails on every retry; the light snapshot still answers.
    fault("GET /clients/*/oncall/board status=503");
    QTest::mouseClick(part(QStringLiteral("team-header-refresh")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("oncall-stale-row")) != nullptr; }));
    auto *stale = findByKey<SolvaneSettingRow>(app.get(), QStringLiteral("oncall-stale-row"));
    EXPECT_EQ(stale->label(), QStringLiteral("Showing the last known board"));
    EXPECT_EQ(stale->value(), std::optional<QString>(QStringLiteral("Couldn't refresh")));
    EXPECT_TRUE(part(QStringLiteral("oncall-section"))) << "the board stays";
    EXPECT_TRUE(part(QStringLiteral("oncall-now-5ca1ab01-0000-4001-8000-000000000002"))) << "Max Manager";
    EXPECT_FALSE(part(QStringLiteral("oncall-unreadable-row")));
    EXPECT_EQ(onCallTile(), onCallNow) << "the figures stay too, as the People tab's do";
    // The read it shows is recent, but the one after it failed: not fresh.
    const auto readDot = [&] { return findByKey<StatusDot>(app.get(), QStringLiteral("oncall-read-dot")); };
    ASSERT_TRUE(readDot());
    EXPECT_EQ(readDot()->color(), voColors(readDot()).inactive);
    EXPECT_EQ(readDot()->accessibleName(), QStringLiteral("Stale"));
    runUntil([] { return false; }, 8); // the stamp ages on its tick; the dot stays grey
    EXPECT_EQ(readDot()->color(), voColors(readDot()).inactive);
    EXPECT_TRUE(std::count_if(requests.begin(), requests.end(), [](const QString &r) {
        return r == QLatin1String("GET /clients/north-works/oncall 200");
    }) >= 2) << "the snapshot was read again";
    snapshot(app.get(), QStringLiteral("oncall-composed-last-known"));

    app->router().go(QStringLiteral("/team?tab=escalation"));
    ASSERT_TRUE(runUntil([&] {
        auto *view = findByKey<OnCallBoardView>(app.get(), QStringLiteral("oncall-board-view"));
        return view && view->section() == OnCallSection::escalation;
    }));
    EXPECT_TRUE(part(QStringLiteral("oncall-stale-row")));
    EXPECT_FALSE(part(QStringLiteral("oncall-unreadable-row")));
    ASSERT_TRUE(readDot());
    EXPECT_EQ(readDot()->color(), voColors(readDot()).inactive);

    // Its chevron tried while the backend still fails: the board is read once
    // more, and the user is told it failed again, since nothing else changes.
    const auto boardReads = [&] {
        return std::count_if(requests.begin(), requests.end(), [](const QString &r) {
            return r.startsWith(QLatin1String("GET /clients/north-works/oncall/board "));
        });
    };
    const auto readsBefore = boardReads();
    QWidget *note = part(QStringLiteral("oncall-stale-row"));
    QTest::mouseClick(note, Qt::LeftButton, {}, QPoint(note->width() - 12, note->height() / 2));
    SolvaneSnackHost *snack = SolvaneSnackHost::of(app.get());
    ASSERT_TRUE(runUntil([&] {
        return snack->text() == QStringLiteral("Still couldn't refresh \u2014 showing the last known board");
    }));
    EXPECT_GT(boardReads(), readsBefore);
    EXPECT_TRUE(part(QStringLiteral("oncall-stale-row")));
    snack->dismiss();

    // Read once more when the backend serves it again: the note goes, the read is fresh.
    sim.server().faults().clear();
    QTest::mouseClick(part(QStringLiteral("oncall-stale-row")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("oncall-stale-row")) == nullptr; }));
    EXPECT_TRUE(part(QStringLiteral("escalation-section")));
    ASSERT_TRUE(readDot());
    EXPECT_EQ(readDot()->color(), voColors(readDot()).ok);
    EXPECT_EQ(readDot()->accessibleName(), QStringLiteral("Fresh"));
}

TEST_F(ComposedOnCall, AnOperatorIsSentAwayAndTheBoardIsNeverRead)
{
    QStringList asked;
    sim.server().onReply([&](const QByteArray &method, const QString &path, int) {
        asked << QString::fromLatin1(method) + u' ' + path;
    });
    ASSERT_NO_FATAL_FAILURE(signIn("operator@demo.vorantis.test", "Operator-demo-1"));
    app->router().go(QStringLiteral("/team?tab=oncall"));
    ASSERT_TRUE(processUntil([&] { return app->router().location() == QStringLiteral("/"); }));
    runUntil([] { return false; }, 8);
    // The team branch may keep the page it built on the way; it says whom on call is for.
    if (part(QStringLiteral("oncall-board-view"))) {
        EXPECT_TRUE(part(QStringLiteral("oncall-no-access-row")));
    }
    for (const QString &a : asked)
        EXPECT_FALSE(a.contains(QStringLiteral("/oncall"))) << a.toStdString();
}


TEST_F(ComposedOnCall, AStepAddedBehindOneThatReachesNobodyChangesWhatBothTabsSayOfIt)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    app->router().go(QStringLiteral("/team?tab=oncall"));
    const auto verdictBody = [&] {
        auto *row = findByKey<SolvaneSettingRow>(app.get(), QStringLiteral("oncall-verdict-step_reaches_nobody"));
        return row ? row->subtitle() : QString();
    };
    ASSERT_TRUE(runUntil([&] { return !verdictBody().isEmpty(); }));
    // North Works main's third step (a Slack channel and the empty weekend
    // cover) is its last, and the chain runs again twice; the channel is told.
    EXPECT_TRUE(verdictBody().endsWith(
        QStringLiteral(", so only #nw-control-room is told, and nobody is paged until the chain starts again.")))
        << verdictBody().toStdString();

    // A step 4 that pages Max Manager, added as another admin would.
    const QString main = QStringLiteral("5ca1ab01-0000-4004-8000-000000000001");
    const OnCallBoard *read = container->read(onCallBoardDataProvider(QStringLiteral("north-works"))).valueOrNull();
    ASSERT_TRUE(read);
    const auto policy = std::find_if(read->policies.begin(), read->policies.end(),
                                     [&](const ChainPolicy &p) { return p.id == main; });
    ASSERT_NE(policy, read->policies.end());
    ASSERT_EQ(policy->steps.size(), 3u);
    bool added = false;
    auto add = [](reactive::Container *c, QString fingerprint, QString policyId, bool *done) -> QCoro::Task<> {
        OnCallWrite write = [fingerprint, policyId](std::shared_ptr<OrbendOnCallBoardClient> client,
                                                    QString clientId) -> QCoro::Task<void> {
            co_await client->addChainStep(clientId, policyId, 10, ChainTargetKind::person,
                                          QStringLiteral("5ca1ab01-0000-4001-8000-000000000002"), fingerprint);
        };
        OnCallBoardData &board = c->notifier(onCallBoardDataProvider(QStringLiteral("north-works")));
        QCoro::Task<void> applying = board.apply(std::move(write));
        co_await std::move(applying);
        *done = true;
    };
    async::spawn(add(container.get(), policy->fingerprint, main, &added), QStringLiteral("test add step"));
    ASSERT_TRUE(runUntil([&] { return added; }));
    ASSERT_TRUE(runUntil([&] {
        return verdictBody().endsWith(QStringLiteral(", so only #nw-control-room is told, and nobody is paged until step 4."));
    })) << verdictBody().toStdString();

    app->router().go(QStringLiteral("/team?tab=escalation"));
    const auto thirdStepSays = [&]() -> QString {
        QWidget *block = part(QStringLiteral("policy-") + main);
        if (!block)
            return {};
        const QList<EscalationStepCard *> cards = block->findChildren<EscalationStepCard *>(QStringLiteral("step-card"));
        if (cards.size() < 3)
            return {};
        for (const StepCardLine &l : cards.at(2)->content().lines)
            if (l.key == QLatin1String("step-nobody"))
                return l.text;
        return {};
    };
    ASSERT_TRUE(runUntil([&] { return !thirdStepSays().isEmpty(); })) << "the third step's box";
    EXPECT_EQ(thirdStepSays(), QStringLiteral("Reaches no person \u2014 Weekend cover has nobody on it, so only "
                                              "#nw-control-room is told, and nobody is paged until step 4."));
    if (auto *area = findByKey<QScrollArea>(app.get(), QStringLiteral("team-scroll"))) {
        QWidget *third = part(QStringLiteral("policy-") + main)->findChildren<EscalationStepCard *>().at(2);
        area->verticalScrollBar()->setValue(third->mapTo(area->widget(), QPoint(0, 0)).y() - 200);
        runUntil([] { return false; }, 2);
    }
    snapshot(app.get(), QStringLiteral("oncall-composed-step-after-silent"));
}

TEST_F(ComposedOnCall, AHandOverAndAnOpenedListLeaveThePageAndTheFocusWhereTheUserWas)
{
    QScrollArea *area = nullptr;
    ASSERT_NO_FATAL_FAILURE(openBoardOnALargeWindow(area));
    QScrollBar *bar = area->verticalScrollBar();
    // Down to the end, every card made on the way, as a user scrolling down finds it.
    for (int guard = 0; guard < 40 && (bar->value() == 0 || bar->value() < bar->maximum()); ++guard) {
        bar->setValue(bar->value() + 300);
        runUntil([] { return false; }, 1);
    }
    const int end = bar->value();
    ASSERT_GT(end, 0);
    ASSERT_EQ(end, bar->maximum());
    int lowest = end;
    QObject::connect(bar, &QScrollBar::valueChanged, [&](int v) { lowest = std::min(lowest, v); });

    // Ada's place in the Supervisor week rotation, reached with the keyboard:
    // the pager handed to her, the board read again and drawn anew.
    const auto adaInSupervisorWeek = [&]() -> QWidget * {
        for (QWidget *w : app->findChildren<QWidget *>(QStringLiteral("rota-card-1")))
            if (w->isVisible() && w->accessibleDescription().contains(QStringLiteral("Ada Admin")))
                for (QWidget *up = w; up; up = up->parentWidget())
                    if (qobject_cast<TeamTapTarget *>(up))
                        return up;
        return nullptr;
    };
    QWidget *tile = adaInSupervisorWeek();
    ASSERT_TRUE(tile);
    const int tileTop = tile->mapTo(area->viewport(), QPoint(0, 0)).y();
    const qsizetype onCallBefore =
        container->read(onCallBoardDataProvider(QStringLiteral("north-works"))).valueOrNull()->onCallNow().size();
    app->activateWindow();
    QCoreApplication::processEvents();
    tile->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), tile);
    QTest::keyClick(tile, Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("oncall-confirm-accept")) != nullptr; }));
    QWidget *accept = part(QStringLiteral("oncall-confirm-accept"));
    QTest::mouseClick(accept, Qt::LeftButton, {}, QPoint(accept->width() / 2, accept->height() / 2));
    auto *view = findByKey<OnCallBoardView>(app.get(), QStringLiteral("oncall-board-view"));
    ASSERT_TRUE(view);
    ASSERT_TRUE(runUntil([&] {
        return std::any_of(requests.begin(), requests.end(),
                           [](const QString &r) { return r.startsWith(QLatin1String("PUT /clients/north-works/oncall/rotations/")); });
    }));
    ASSERT_TRUE(runUntil([&] { return !view->busy(); }));
    runUntil([] { return false; }, 4);
    const OnCallBoard *board = container->read(onCallBoardDataProvider(QStringLiteral("north-works"))).valueOrNull();
    ASSERT_TRUE(board);
    EXPECT_TRUE(std::any_of(board->rotations.begin(), board->rotations.end(), [](const BoardRotation &r) {
        return r.name == QLatin1String("Supervisor week") && r.activeParticipant &&
               r.activeParticipant->label == QLatin1String("Ada Admin");
    })) << "the pager went to Ada";
    // Ada is on call now too: the list above grew by her row, and what the
    // user looked at stays where it stood all the same.
    EXPECT_EQ(board->onCallNow().size(), onCallBefore + 1);
    EXPECT_EQ(lowest, end) << "the page moved on the way";
    QWidget *now = adaInSupervisorWeek();
    ASSERT_TRUE(now);
    EXPECT_NE(now, tile) << "drawn anew";
    EXPECT_EQ(now->mapTo(area->viewport(), QPoint(0, 0)).y(), tileTop) << "the page jumped";
    EXPECT_GT(bar->value(), end);
    EXPECT_EQ(QApplication::focusWidget(), now) << "the focus is back on Ada's place";

    // Opening a schedule's list of shifts keeps its header where it was, and open.
    const QString effluent = QStringLiteral("oncall-schedule-5ca1ab01-0000-4002-8000-000000000004");
    ASSERT_TRUE(part(effluent));
    area->ensureWidgetVisible(part(effluent), 0, 200);
    runUntil([] { return false; }, 2);
    const int at = bar->value();
    QWidget *header = findByKey(part(effluent), QStringLiteral("schedule-shifts"));
    ASSERT_TRUE(header);
    const int top = header->mapTo(area->viewport(), QPoint(0, 0)).y();
    lowest = at;
    header->setFocus(Qt::TabFocusReason);
    QTest::keyClick(header, Qt::Key_Space);
    runUntil([] { return false; }, 4);
    EXPECT_TRUE(view->_rotaOpen(QStringLiteral("5ca1ab01-0000-4002-8000-000000000004")));
    EXPECT_EQ(bar->value(), at);
    EXPECT_EQ(lowest, at);
    header = findByKey(part(effluent), QStringLiteral("schedule-shifts"));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->mapTo(area->viewport(), QPoint(0, 0)).y(), top);
    EXPECT_EQ(QApplication::focusWidget(), header);
}

TEST_F(ComposedOnCall, ACoverBookedAndUndoneLeavesThePartActedOnWhereItStood)
{
    QScrollArea *area = nullptr;
    ASSERT_NO_FATAL_FAILURE(openBoardOnALargeWindow(area));
    auto *view = findByKey<OnCallBoardView>(app.get(), QStringLiteral("oncall-board-view"));
    ASSERT_TRUE(view);
    // The Day shift's "Cover a shift", as the board draws it now.
    const QString day = QStringLiteral("oncall-schedule-5ca1ab01-0000-4002-8000-000000000002");
    const auto coverButton = [&]() -> QWidget * {
        QWidget *card = part(day);
        return card ? findByKey(card, QStringLiteral("schedule-cover")) : nullptr;
    };
    ASSERT_TRUE(runUntil([&] { return coverButton() && coverButton()->isVisible(); }));
    // Scrolled so that the button stands halfway down the view, under the
    // top of the schedules: the shift the cover adds to its card comes in
    // above the button, below the first thing in view.
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(coverButton()->mapTo(area->widget(), QPoint(0, 0)).y() - 600);
    runUntil([] { return false; }, 2);
    ASSERT_GT(bar->value(), 0);
    const auto topInView = [&](QWidget *w) { return w->mapTo(area->viewport(), QPoint(0, 0)).y(); };
    const int top = topInView(coverButton());
    ASSERT_EQ(top, 600);
    const qsizetype onCallBefore = container->read(onCallBoardDataProvider(QStringLiteral("north-works")))
                                       .valueOrNull()
                                       ->onCallNow()
                                       .size();

    const auto activate = [&](QWidget *w) {
        auto *control = qobject_cast<SolvaneControl *>(w);
        ASSERT_TRUE(control) << (w ? w->objectName().toStdString() : std::string("none"));
        control->activate();
        runUntil([] { return false; }, 2);
    };
    const auto shown = [&](const char *key) {
        return runUntil([&] {
            QWidget *w = part(QString::fromLatin1(key));
            return w && w->isVisible();
        });
    };
    app->activateWindow();
    QCoreApplication::processEvents();
    QWidget *button = coverButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
    ASSERT_TRUE(shown("cover-sheet"));
    ASSERT_NO_FATAL_FAILURE(activate(part(QStringLiteral("cover-on"))));
    ASSERT_TRUE(shown("oncall-choice"));
    SolvaneSettingRow *lena = nullptr;
    for (auto *row : part(QStringLiteral("oncall-choice"))->findChildren<SolvaneSettingRow *>())
        if (row->isVisible() && row->label() == QLatin1String("Lena Shift"))
            lena = row;
    ASSERT_NO_FATAL_FAILURE(activate(lena));
    ASSERT_TRUE(runUntil([&] {
        auto *on = findByKey<SolvaneSettingRow>(app.get(), QStringLiteral("cover-on"));
        return on && on->value() == QLatin1String("Lena Shift");
    }));
    ASSERT_NO_FATAL_FAILURE(activate(part(QStringLiteral("cover-preset-1")))); // 8 hours from now
    ASSERT_NO_FATAL_FAILURE(activate(part(QStringLiteral("cover-book"))));
    ASSERT_TRUE(shown("oncall-confirm-accept"));
    ASSERT_NO_FATAL_FAILURE(activate(part(QStringLiteral("oncall-confirm-accept"))));
    SolvaneSnackHost *snack = SolvaneSnackHost::of(view);
    ASSERT_TRUE(snack);
    ASSERT_TRUE(runUntil([&] { return snack->text() == QLatin1String("Cover booked") && !view->busy(); }));
    runUntil([] { return false; }, 4);
    // Lena is on call now: the list above grew by her row, and the button
    // pressed stands where it stood.
    EXPECT_EQ(container->read(onCallBoardDataProvider(QStringLiteral("north-works")))
                  .valueOrNull()
                  ->onCallNow()
                  .size(),
              onCallBefore + 1);
    ASSERT_TRUE(coverButton());
    EXPECT_NE(coverButton(), button) << "drawn anew";
    EXPECT_EQ(topInView(coverButton()), top) << "the page jumped after the cover";

    // Undo, from the snack bar: Lena's row goes again, and the button stays.
    const int beforeUndo = topInView(coverButton());
    snack->triggerAction();
    ASSERT_TRUE(runUntil([&] { return snack->text() == QLatin1String("Cover cancelled"); }));
    runUntil([] { return false; }, 4);
    EXPECT_EQ(container->read(onCallBoardDataProvider(QStringLiteral("north-works")))
                  .valueOrNull()
                  ->onCallNow()
                  .size(),
              onCallBefore);
    ASSERT_TRUE(coverButton());
    EXPECT_EQ(topInView(coverButton()), beforeUndo) << "the page jumped after the undo";
}

} // namespace oncall_composed
} // namespace vo::test

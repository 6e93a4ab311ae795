// Field reports on the whole client against the stand-in, as a user meets
// them: the operator reports a problem from a dashboard with its title's
// "Report", long-presses a panel to name it, files while the backend drops
// the report and sees it arrive once it answers again, and finds it under
// "Your reports"; the shared demo account is offered no way to report.

#include "app/app.h"
#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/network/network_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/field_report/field_report_composer.h"
#include "app/features/field_report/my_reports.h"
#include "app/features/field_report/report_entry_points.h"
#include "app/features/field_report/report_outbox.h"
#include "app/routing/app_router_provider.h"
#include "lib/json/reader.h"
#include "lib/router/router.h"
#include "sim/faults/fault_rule.h"
#include "tests/app/composed_app.h"
#include "tests/app/composed_client.h"
#include "tests/features/field_report/report_rig.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/snapshot.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace field_report_composed {

using namespace std::chrono_literals;

// Runs the whole client against a simulated backend and plays the user's part by finding widgets
// by key, clicking them and waiting for the interface to settle. Each test signs in first, opens
// the composer through a visible action, a long press or a direct call, and then checks three
// places against each other: the widgets, the reports the simulation holds for an account, and the
// client's outbox. Faults are added to the running simulation, so they must be in place before the
// send they are meant to hit. The outbox tests that start with a waiting report write it to disk
// before signing in.
struct ComposedReports : ::testing::Test, ComposedClient {
    // The lambda reads the clock when it is called, not here, so advancing the test clock also
    // moves the time it gives.
    ComposedReports()
        : ComposedClient({freshnessClockProvider.overrideWithValue(
              FreshnessClock([this] { return clock.now(); }))})
    {}

    // A failed ASSERT only returns from this helper, not from the test that called it. Callers
    // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, so that a failed sign-in ends the test
    // instead of causing a row of misleading failures later.
    void signIn(const char *email, const char *password) { ASSERT_TRUE(openSignedIn(email, password)); }
    // Takes a rule as text, such as "POST /me/reports drop count=1". One that does not parse fails
    // the test with the parser's own message and adds nothing to the server.
    void fault(const char *rule)
    {
        sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
        ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
        sim.server().faults().add(std::move(*parsed.rule));
    }
    QWidget *part(const QString &key) { return findByKey(app.get(), key); }
    // Gives an empty string both when no widget has the key and when the widget is no label, so a
    // comparison with the expected words fails cleanly instead of crashing.
    QString text(const QString &key)
    {
        auto *label = qobject_cast<QLabel *>(part(key));
        return label ? label->text() : QString();
    }
    // True means that there was a widget to click, not that the click had an effect; tests wait
    // for the effect separately. A null widget gives false, which lets callers pass a lookup
    // straight in.
    bool tap(QWidget *w)
    {
        if (!w)
            return false;
        // Only the nearest enclosing scroll area is moved. The events are drained before the click
        // so that the widget has reached its new place when the mouse event is sent.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
                scroll->ensureWidgetVisible(w);
                break;
            }
        drainEvents();
        QTest::mouseClick(w, Qt::LeftButton);
        drainEvents();
        return true;
    }
    bool tap(const QString &key) { return tap(part(key)); }
    // Looked up afresh on each call and null while no composer is open, so no test holds a pointer
    // to one that has been closed and deleted.
    FieldReportComposer *composer()
    {
        return findByKey<FieldReportComposer>(app.get(), QStringLiteral("field-report-composer"));
    }
    bool composerReady()
    {
        return processUntil([&] { return composer() && composer()->stage() == ComposerStage::ready; });
    }
    bool composerSent()
    {
        return processUntil([&] { return composer() && composer()->stage() == ComposerStage::sent; });
    }
    bool composerGone()
    {
        // An object given to deleteLater() goes only when its deferred delete event is delivered,
        // which processing events from inside a test does not ensure. Sending those events here on
        // each poll keeps a closed composer from being found until the wait runs out.
        return processUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !composer();
        });
    }
    // The address must belong to an account of the simulation, because the lookup's result is used
    // directly. Tests read the first item as the report filed last.
    QList<sim::FiledReport> stored(const char *email)
    {
        const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
        return sim.backend().reports().reportsOf(user->userId);
    }
    // The tanks dashboard with its panels loaded.
    bool openTanks()
    {
        app->router().go(QStringLiteral("/dashboards/d/north-works-tanks"));
        // Tiles can exist before their data does, so this waits for two panel targets and also for
        // a batch request answered with 200. Without the second condition a report could be
        // captured while its panels were still loading.
        return processUntil([&] {
            const QList<PanelLongPressTarget *> targets = app->findChildren<PanelLongPressTarget *>();
            return targets.size() >= 2 && requests.filter(QStringLiteral("/ds/batch 200")).size() >= 1;
        });
    }
};

TEST_F(ComposedReports, TheOperatorReportsFromADashboardAndFindsTheReportUnderYourReports)
{
    ASSERT_NO_FATAL_FAILURE(signIn("operator@demo.vorantis.test", "Operator-demo-1"));
    ASSERT_TRUE(openTanks());
    drainEvents();

    // "Report" in the dashboard's title row.
    ReportAction *action = nullptr;
    // The widget tree may hold several of these actions, so the loop keeps the last visible one. A
    // hidden one could not be clicked as a user would.
    for (ReportAction *a : app->findChildren<ReportAction *>())
        if (a->isVisible())
            action = a;
    ASSERT_TRUE(action);
    EXPECT_FALSE(action->isCompact()); // a title row of 1280 less the rail
    ASSERT_TRUE(tap(action));
    ASSERT_TRUE(composerReady());
    const FieldReport captured = *composer()->report();
    EXPECT_EQ(captured.page.dashboardUid, QStringLiteral("north-works-tanks"));
    EXPECT_EQ(captured.page.dashboardTitle, QStringLiteral("Tanks"));
    // The title row speaks for the whole dashboard, so no panel is suspected. The long press
    // further down must fill in this same field.
    EXPECT_EQ(captured.page.suspectPanelId, std::nullopt);
    EXPECT_FALSE(captured.page.panels.empty());
    ASSERT_TRUE(captured.screenshot);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(*captured.screenshot, "PNG"));
    // At a screen ratio of 1 the picture is not reduced: the 1600 pixel limit only takes hold
    // above 1600 / 1280 = 1.25.
    EXPECT_EQ(picture.size(), QSize(1280, 800)); // the window at its own ratio
    EXPECT_TRUE(part(QStringLiteral("field-report-thumbnail")));
    EXPECT_TRUE(text(QStringLiteral("field-report-attached-summary")).contains(QStringLiteral("panels")));
    snapshot(app.get(), QStringLiteral("field-report-composed-composer"));

    ASSERT_TRUE(tap(QStringLiteral("field-report-category-wrong_reading")));
    ASSERT_TRUE(tap(QStringLiteral("field-report-send")));
    ASSERT_TRUE(composerSent());
    const QList<sim::FiledReport> filed = stored("operator@demo.vorantis.test");
    // The id already stood in the captured report before sending, so finding it first in the
    // backend's list shows that this very report was filed, not just some report.
    ASSERT_EQ(filed.first().reportId, captured.reportId);
    EXPECT_EQ(text(QStringLiteral("field-report-receipt-heading")), filed.first().humanId);
    EXPECT_TRUE(filed.first().hasScreenshot);
    snapshot(app.get(), QStringLiteral("field-report-composed-filed"));
    ASSERT_TRUE(tap(QStringLiteral("field-report-send"))); // "Done"
    ASSERT_TRUE(composerGone());

    // A long press on a panel names it; the backend drops the report.
    fault("POST /me/reports drop count=1");
    // Any panel will do, since the expected id is read from the tile around this target and not
    // written into the test.
    PanelLongPressTarget *target = app->findChildren<PanelLongPressTarget *>().first();
    ASSERT_TRUE(target && target->hasGesture());
    // A context menu event takes the place of holding the button down, so the test need not wait
    // out a press. It carries the same point in local and global coordinates and is delivered
    // before sendEvent returns.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), target->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(target, &menu);
    ASSERT_TRUE(composerReady());
    // A copy, because the id is compared again after the composer has been closed and deleted.
    const FieldReport second = *composer()->report();
    ASSERT_TRUE(second.page.suspectPanelId);
    DashboardPanelTile *tile = nullptr;
    // Climbs from the target to the first tile that encloses it. This gives the panel's id from
    // the dashboard itself, independently of what the report claims.
    for (QWidget *w = target; w && !tile; w = w->parentWidget())
        tile = qobject_cast<DashboardPanelTile *>(w);
    ASSERT_TRUE(tile);
    EXPECT_EQ(*second.page.suspectPanelId, tile->panel().id);
    ASSERT_TRUE(tap(QStringLiteral("field-report-send")));
    // The sent stage is also reached when the request was dropped and the report went to the
    // outbox. The stage alone therefore does not tell a filed report from a saved one; the heading
    // does.
    ASSERT_TRUE(composerSent());
    EXPECT_EQ(text(QStringLiteral("field-report-receipt-heading")), QStringLiteral("Saved on this device"));
    ASSERT_TRUE(tap(QStringLiteral("field-report-send")));
    ASSERT_TRUE(composerGone());
    const auto outbox = container->read(reportOutboxStoreProvider);
    ASSERT_EQ(outbox->pending().size(), 1u);

    // The backend answers again; the device comes online after its wait.
    clock.advance(6s);
    // The fault covered one request and the composer's attempt used it up, so this one gets
    // through. The clock has to be advanced first, or the entry would still be waiting for its
    // next try.
    runTask(container->read(reportOutboxDrainerProvider)->drain());
    EXPECT_TRUE(outbox->pending().empty());
    // The retry carries the id the report was captured with, so it can be matched to the one the
    // user sent.
    EXPECT_EQ(stored("operator@demo.vorantis.test").first().reportId, second.reportId);

    // Settings › Help & feedback › Your reports.
    app->router().go(QStringLiteral("/settings/help"));
    QWidget *yours = nullptr;
    ASSERT_TRUE(processUntil(
        [&] { return (yours = findByAccessibleName(app.get(), QStringLiteral("Your reports"))); }));
    ASSERT_TRUE(tap(yours));
    ASSERT_TRUE(processUntil([&] {
        // The list widget appears before its content, so the wait is for the body that shows rows
        // and not merely for the widget.
        auto *list = findByKey<MyReportsContent>(app.get(), QStringLiteral("my-reports"));
        return list && list->body() == MyReportsBody::rows;
    }));
    drainEvents();
    QStringList metas;
    for (QWidget *m : findAllByKey(app.get(), QStringLiteral("my-report-meta")))
        metas << qobject_cast<QLabel *>(m)->text();
    // Two of the seven rows were filed by this test and the other five come from the simulation's
    // own data. Changing that data, or filing another report above, changes this number.
    ASSERT_EQ(metas.size(), 7);
    EXPECT_TRUE(metas.first().startsWith(stored("operator@demo.vorantis.test").first().humanId))
        << metas.first().toStdString();
    snapshot(app.get(), QStringLiteral("field-report-composed-your-reports"));
}

TEST_F(ComposedReports, EveryFullPageScreenEndsItsTitleRowWithReport)
{
    // The manager: the team screen is theirs.
    ASSERT_NO_FATAL_FAILURE(signIn("manager@demo.vorantis.test", "Manager-demo-1"));
    // One client visits all the screens in turn, so the wait below must not accept what the
    // previous screen left behind.
    for (const char *location : {"/", "/alerts", "/dashboards", "/team", "/settings", "/settings/help"}) {
        SCOPED_TRACE(location);
        app->router().go(QString::fromLatin1(location));
        ReportAction *shown = nullptr;
        ASSERT_TRUE(processUntil([&] {
            drainEvents();
            // Until the router has arrived, a visible action may still belong to the screen
            // before. The width check below likewise skips one that has not been laid out yet.
            if (app->router().location() != QString::fromLatin1(location))
                return false;
            for (ReportAction *a : app->findChildren<ReportAction *>())
                if (a->isVisible() && a->width() > 0)
                    shown = a;
            return shown != nullptr;
        }));
        // At the top of the window, at the end of its row.
        const QRect at(shown->mapTo(app.get(), QPoint(0, 0)), shown->size());
        // The bounds are loose on purpose of layout: in a window 1280 wide the right edge must lie
        // beyond 1200, which leaves room for the row's padding.
        EXPECT_LT(at.top(), 120);
        EXPECT_GT(at.right(), app->width() - 80);
    }
}

TEST_F(ComposedReports, OnANarrowWindowTheComposerIsASheetWhoseWordsAllShow)
{
    ASSERT_NO_FATAL_FAILURE(signIn("operator@demo.vorantis.test", "Operator-demo-1"));
    // The window is narrowed only after signing in, so the open screen has to adapt while it is
    // running. The wait below gives it time to put up a visible action again.
    app->resize(420, 800);
    drainEvents();
    ReportAction *action = nullptr;
    ASSERT_TRUE(processUntil([&] {
        for (ReportAction *a : app->findChildren<ReportAction *>())
            if (a->isVisible())
                action = a;
        return action != nullptr;
    }));
    EXPECT_TRUE(action->isCompact());
    ASSERT_TRUE(tap(action));
    ASSERT_TRUE(composerReady());
    drainEvents();
    for (const char *key : {"field-report-safety-title", "field-report-safety-body", "field-report-subtitle"}) {
        SCOPED_TRACE(key);
        auto *label = qobject_cast<QLabel *>(part(QString::fromLatin1(key)));
        ASSERT_TRUE(label);
        // heightForWidth() is the height the wrapped text needs at the label's present width. A
        // smaller label would cut off its last lines, which is easy to miss in the safety text.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    }
    snapshot(app.get(), QStringLiteral("field-report-composed-sheet"));
}

// A report left in the outbox by someone who filed it while nobody was
// signed in, as the composer queues it, before the client starts.
void queueFiledSignedOutIn(const QTemporaryDir &dir, const FieldReport &report)
{
    // The parent of "cache" is the temporary directory itself, so the store lies beside the cache
    // as <dir>/field_report_outbox_v1. The path has to match the one the client opens, or the
    // client would start with an empty outbox.
    ReportOutboxStore store(QFileInfo(dir.filePath("cache")).absolutePath() +
                            QStringLiteral("/field_report_outbox_v1"));
    // No account is set on the entry. That is what makes it a report filed while signed out, and
    // what brings up the question after sign-in.
    OutboxEntry e;
    e.reportId = report.reportId;
    e.payload = QString::fromUtf8(json::serialize(report.toJson(false)));
    e.createdAt = report.capturedAt;
    store.enqueue(e);
}

TEST_F(ComposedReports, WhatWaitsInTheOutboxGoesWhenTheUserSignsIn)
{
    const FieldReport waiting = sampleReport();
    queueFiledSignedOutIn(dir, waiting);
    ASSERT_NO_FATAL_FAILURE(signIn("operator@demo.vorantis.test", "Operator-demo-1"));
    // Filed while nobody was signed in: whoever signs in is asked whether it
    // is theirs before it goes out as them.
    ASSERT_TRUE(
        processUntil([&] { return part(QStringLiteral("report-claim-signed-out-accept")) != nullptr; }));
    EXPECT_EQ(
        text(QStringLiteral("report-claim-signed-out-body")),
        QStringLiteral("A field report was written on this device while nobody was signed in. Send it as "
                       "operator@demo.vorantis.test only if you wrote it; otherwise it waits for the "
                       "person who did."));
    for (const sim::FiledReport &r : stored("operator@demo.vorantis.test"))
        EXPECT_NE(r.reportId, waiting.reportId) << "nothing goes before the answer";
    ASSERT_TRUE(tap(QStringLiteral("report-claim-signed-out-accept")));
    // Accepting only starts the sending, so the arrival is polled for. The empty check comes first
    // because first() needs a list with at least one item.
    ASSERT_TRUE(processUntil([&] {
        const auto filed = stored("operator@demo.vorantis.test");
        return !filed.isEmpty() && filed.first().reportId == waiting.reportId;
    }));
    // The backend holds the report before the client has dealt with the answer, so the emptied
    // outbox is waited for separately.
    ASSERT_TRUE(processUntil([&] { return container->read(reportOutboxStoreProvider)->pending().empty(); }));
}

// Declined, the report filed signed out stays for the person who wrote it:
// nothing goes out under the user who signed in.
TEST_F(ComposedReports, AReportFiledSignedOutThatTheUserSaysIsNotTheirsWaits)
{
    const FieldReport waiting = sampleReport();
    queueFiledSignedOutIn(dir, waiting);
    ASSERT_NO_FATAL_FAILURE(signIn("operator@demo.vorantis.test", "Operator-demo-1"));
    ASSERT_TRUE(
        processUntil([&] { return part(QStringLiteral("report-claim-signed-out-cancel")) != nullptr; }));
    ASSERT_TRUE(tap(QStringLiteral("report-claim-signed-out-cancel")));
    // Waiting for the question to close and then draining events gives a report sent by mistake
    // the chance to arrive. Checked straight after the click, its absence would prove little.
    ASSERT_TRUE(
        processUntil([&] { return part(QStringLiteral("report-claim-signed-out-cancel")) == nullptr; }));
    drainEvents();
    for (const sim::FiledReport &r : stored("operator@demo.vorantis.test"))
        EXPECT_NE(r.reportId, waiting.reportId);
    ASSERT_EQ(container->read(reportOutboxStoreProvider)->pending().size(), 1u)
        << "it waits, it is not dropped";
}

TEST_F(ComposedReports, AReportTheServiceCouldNotTakeIsSavedNotFiledAndSigningOutSaysItWaits)
{
    ASSERT_NO_FATAL_FAILURE(signIn("operator@demo.vorantis.test", "Operator-demo-1"));
    // A status of 503 differs from a dropped request in that the backend does answer. The report
    // is queued in both cases, but the words shown to the user must differ.
    fault("POST /me/reports status=503 count=1");
    app->router().go(QStringLiteral("/settings/help"));
    drainEvents();
    ReportAction *action = nullptr;
    for (ReportAction *a : app->findChildren<ReportAction *>())
        if (a->isVisible())
            action = a;
    ASSERT_TRUE(tap(action));
    ASSERT_TRUE(composerReady());
    ASSERT_TRUE(tap(QStringLiteral("field-report-send")));
    ASSERT_TRUE(composerSent());
    // The backend answered: there is a connection, and nothing is filed yet.
    EXPECT_EQ(text(QStringLiteral("field-report-title")), QStringLiteral("Report saved"));
    EXPECT_FALSE(text(QStringLiteral("field-report-receipt-body")).contains(QStringLiteral("no connection")))
        << text(QStringLiteral("field-report-receipt-body")).toStdString();
    ASSERT_TRUE(tap(QStringLiteral("field-report-send"))); // "Done"
    ASSERT_TRUE(composerGone());
    ASSERT_EQ(container->read(reportOutboxStoreProvider)->pending().size(), 1u);

    app->router().go(QStringLiteral("/settings/account"));
    drainEvents();
    ASSERT_TRUE(tap(findByAccessibleName(app.get(), QStringLiteral("Sign out"))));
    // Only the start of the location is compared, so anything the router adds after the login path
    // does not matter.
    ASSERT_TRUE(processUntil([&] { return app->router().location().startsWith(QStringLiteral("/login")); }));
    // The message is read after the move to the login screen, so it has to outlive the screen on
    // which the user signed out.
    SolvaneSnackHost *snack = SolvaneSnackHost::of(app.get());
    ASSERT_TRUE(snack);
    EXPECT_EQ(snack->text(),
              QStringLiteral("Your field report has not been sent yet. It stays on this device and "
                             "goes out when you sign in here again."));
    EXPECT_EQ(container->read(reportOutboxStoreProvider)->pending().size(), 1u)
        << "it waits, it is not dropped";
}
TEST_F(ComposedReports, TheSharedDemoAccountIsOfferedNoWayToReport)
{
    ASSERT_NO_FATAL_FAILURE(signIn("demo@vorantis.test", "Shared-demo-1"));
    drainEvents();
    // The actions may exist for this account as long as none is visible, so the check is on
    // visibility and not on an empty list.
    for (ReportAction *a : app->findChildren<ReportAction *>())
        EXPECT_FALSE(a->isVisible());
    app->router().go(QStringLiteral("/dashboards/d/demo-tanks"));
    // The long-press targets are built for this account too, only without their gesture. Waiting
    // for two of them keeps the loop below from passing over an empty list.
    ASSERT_TRUE(processUntil([&] { return app->findChildren<PanelLongPressTarget *>().size() >= 2; }));
    for (PanelLongPressTarget *t : app->findChildren<PanelLongPressTarget *>())
        EXPECT_FALSE(t->hasGesture());
    app->router().go(QStringLiteral("/settings/help"));
    ASSERT_TRUE(
        processUntil([&] { return findByAccessibleName(app.get(), QStringLiteral("Your reports")); }));
    // Its neighbour "Your reports" was waited for first, so the page is built and a missing entry
    // means that it is not offered.
    EXPECT_FALSE(findByAccessibleName(app.get(), QStringLiteral("Report a problem")));
    // And asked for one all the same, nothing opens.
    runTask(showFieldReport(app.get(), *container));
    // Hiding the entry points is not enough: the function that opens the composer must itself
    // refuse this account.
    EXPECT_FALSE(composer());
}

} // namespace field_report_composed
} // namespace vo::test

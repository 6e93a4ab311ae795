// Personal routing on the whole client against the stand-in, as the manager
// meets it: Settings › Notifications lists both sites with their status
// lines, a site's row opens its contact methods, an e-mail added there and
// checked with the mailed code turns live, and nothing the user typed or was
// sent (address, number, code) reaches the client's log.

#include "app/app.h"
#include "app/core/config/config_providers.h"
#include "app/core/network/network_providers.h"
#include "app/core/observability/logger.h"
#include "app/core/observability/logger_providers.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/notify/contact_methods_view.h"
#include "app/features/notify/notify_providers.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "tests/app/composed_app.h"
#include "tests/app/composed_client.h"
#include "sim/faults/fault_rule.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/snapshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace notify_composed {

using namespace std::chrono_literals;

// Runs the whole client as a user would, finding widgets by key, clicking and typing into them,
// and then compares the screen with the simulated backend's own state, the list of requests and
// the log. A test signs in first, moves by the router or by tapping rows, and waits with runUntil
// after each step that needs an answer. That helper alternates real event handling with small
// advances of the fake clock and keeps the backend's time equal to it. Rows are looked up afresh
// by key in the waits, because a page may rebuild or delete them.
struct ComposedNotify : ::testing::Test, ComposedClient {
    // ASSERT_TRUE leaves only this helper when it fails, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void signIn(const char *email, const char *password) { ASSERT_TRUE(openSignedIn(email, password)); }
    QWidget *part(const QString &key) { return findByKey(app.get(), key); }
    SolvaneSettingRow *row(const QString &key) { return findByKey<SolvaneSettingRow>(app.get(), key); }
    // Returns false when no widget has the key, so a missing control fails at the caller's
    // assertion instead of crashing in the click.
    bool tap(const QString &key)
    {
        QWidget *w = part(key);
        if (!w)
            return false;
        // Climbs to the nearest enclosing scroll area and brings the widget into view there, so
        // that a row below the fold is clicked where it is shown. Without such an area the click
        // goes ahead as it is.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
                scroll->ensureWidgetVisible(w);
                break;
            }
        // Scrolling may move the widget, so pending events are handled before the click.
        drainEvents();
        QTest::mouseClick(w, Qt::LeftButton);
        drainEvents();
        return true;
    }
    bool type(const QString &key, const QString &text)
    {
        auto *edit = qobject_cast<QLineEdit *>(part(key));
        if (!edit)
            return false;
        edit->setFocus();
        // Sends real key events, so the field's input handling runs as it does for a user. The
        // text is added to what the field already holds.
        QTest::keyClicks(edit, text);
        drainEvents();
        return true;
    }
    // Gives up after the stated steps: the default 200 steps of 250 ms make 50 seconds of fake
    // time. The condition is evaluated many times, so it must be cheap and may be repeated.
    bool runUntil(const std::function<bool()> &pred, int steps = 200)
    {
        for (int i = 0; i < steps && !pred(); ++i) {
            processUntil(pred, 100);
            // Qt does not run deferred deletions from plain nested event processing. Without this,
            // widgets of a page already left could linger and still be found by key.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!pred()) {
                // Time moves only while the condition is unmet, so a state just reached is not
                // overrun by later timers before the test looks at it.
                clock.advance(250ms);
                // The backend reads its own time from this value. Left behind, it would disagree
                // with the client about anything that expires.
                sim.now = clock.now();
            }
        }
        return pred();
    }
};

// Follows one e-mail address from the site list to a live method, then searches the log for it.
TEST_F(ComposedNotify, TheManagerAddsAnEmailAtNorthWorksAndChecksItWithTheMailedCode)
{
    ASSERT_NO_FATAL_FAILURE(signIn("manager@demo.vorantis.test", "Manager-demo-1"));
    app->router().go(QStringLiteral("/settings/notifications"));
    const QString north = QStringLiteral("site-hub-row-north-works");
    const QString river = QStringLiteral("site-hub-row-river-plant");
    // A row can be on screen before its site has been read, as the outage test shows, so the wait
    // also asks for a value in both.
    ASSERT_TRUE(
        runUntil([&] { return row(north) && row(north)->value() && row(river) && row(river)->value(); }));
    EXPECT_EQ(row(north)->subtitle(), QStringLiteral("Push · Text"));
    EXPECT_EQ(row(river)->subtitle(), QStringLiteral("Push · Text"));
    snapshot(app.get(), QStringLiteral("notify-composed-notifications"));

    ASSERT_TRUE(tap(north));
    // Tapping must lead to an address that names the site in its query, since that is what the
    // page picks its site from.
    ASSERT_TRUE(runUntil([&] {
        return app->router().location() ==
               QStringLiteral("/settings/notifications/contact-methods?site=north-works");
    }));
    // The add row is the sign that the page has finished loading; the view is fetched after it.
    ASSERT_TRUE(runUntil([&] { return row(QStringLiteral("add-row-email")) != nullptr; }));
    auto *view = findByKey<ContactMethodsView>(app.get(), QStringLiteral("contact-methods-view"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->shownSite()->slug, QStringLiteral("north-works"));
    // Linux has no push: the row says so and what the routing holds.
    EXPECT_EQ(row(QStringLiteral("site-push-row"))->subtitle(),
              QStringLiteral(
                  "Push alerts aren't available in this build. Alarms at North Works Water Treatment are "
                  "set up to reach it."));
    EXPECT_EQ(row(QStringLiteral("site-push-row"))->value(), QStringLiteral("On"));
    snapshot(app.get(), QStringLiteral("notify-composed-contact-methods"));

    // Distinct from anything seeded, so a hit in the mailbox, the backend or the log can only come
    // from this test's typing.
    const QString address = QStringLiteral("max.private@example.org");
    ASSERT_TRUE(tap(QStringLiteral("add-row-email")));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("add-method-destination")) != nullptr; }));
    ASSERT_TRUE(type(QStringLiteral("add-method-destination"), address));
    ASSERT_TRUE(tap(QStringLiteral("add-method-submit")));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("verify-code")) != nullptr; }));
    const auto mail = sim.backend().accounts().mailbox(address);
    // Adding the method must send exactly one mail; a second would mean that the form was
    // submitted or the code requested twice.
    ASSERT_EQ(mail.size(), 1);
    // Taken from the simulated mailbox, as the user would from the mail, so the test does not
    // depend on how codes are made.
    const QString code = mail.last().code;
    ASSERT_TRUE(type(QStringLiteral("verify-code"), code));
    ASSERT_TRUE(tap(QStringLiteral("verify-check")));
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("verify-result")) != nullptr; }));
    drainEvents();
    snapshot(app.get(), QStringLiteral("notify-composed-verified"));
    ASSERT_TRUE(tap(QStringLiteral("verify-close")));

    // The backend chose the id, so it is found through the stored address and then used to build
    // the row's key.
    QString id;
    for (const sim::GoAlertContactMethod *m : sim.backend().notify().methodsOf(
             QStringLiteral("north-works"), QStringLiteral("manager@demo.vorantis.test")))
        if (m->value == address)
            id = m->id;
    ASSERT_FALSE(id.isEmpty());
    // The list has to be read again after the check, so the row is looked up on every pass until
    // it shows the address.
    ASSERT_TRUE(runUntil([&] {
        SolvaneSettingRow *r = row(QStringLiteral("method-row-") + id);
        return r && r->value() == address;
    }));
    // This wording belongs to a live method; one still unverified would ask for the 6-digit code
    // instead.
    EXPECT_EQ(row(QStringLiteral("method-row-") + id)->subtitle(),
              QStringLiteral("Email · Alerts you straight away"));
    // The space at the end closes the path. Without it the filter would also count posts to longer
    // paths, such as the verify call.
    EXPECT_EQ(requests.filter(QStringLiteral("POST /me/notify/north-works/methods ")).size(), 1);

    // Neither the address, the code nor the numbers on the page are in the log.
    const std::shared_ptr<AppLogger> logger = container->read(loggerProvider);
    ASSERT_FALSE(logger->history().empty());
    // Guards the search below against passing for the wrong reason: a log that held no routing
    // requests would contain no secrets either.
    bool sawRouting = false;
    for (const LogRecord &record : logger->history()) {
        const QString line = record.text();
        sawRouting = sawRouting || line.contains(QStringLiteral("/me/notify/north-works"));
        // The phone number is looked for in its international and its spaced national form,
        // because the page may format what the backend sent.
        for (const QString &secret :
             {address, code, QStringLiteral("+447700900123"), QStringLiteral("7700 900123"),
              QStringLiteral("max.manager@northworks.example")})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
    EXPECT_TRUE(sawRouting) << "the requests were logged, without what they carried";

    // The page's own query picks the site, here one at its limit.
    app->router().go(QStringLiteral("/settings/notifications/contact-methods?site=river-plant"));
    // The page before it may still be leaving: the one shown is the river's.
    ASSERT_TRUE(runUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Reset on every pass, since the earlier page may have been deleted by the line above. The
        // pointer is then taken only from a view that is visible.
        view = nullptr;
        for (auto *v : app->findChildren<ContactMethodsView *>())
            if (v->isVisibleTo(app.get()))
                view = v;
        // The limit row is searched for inside this view, not in the whole app, so that a page on
        // its way out cannot satisfy the wait.
        return view && view->shownSite() && findByKey(view, QStringLiteral("add-limit"));
    }));
    EXPECT_EQ(view->shownSite()->slug, QStringLiteral("river-plant"));
    EXPECT_EQ(findByKey<SolvaneSettingRow>(view, QStringLiteral("add-limit"))->subtitle(),
              QStringLiteral("Remove one below before adding another (2 maximum)."));
}

// The manager's sites were read, then the backend fails every request. Back
// in Settings › Notifications each site's row says it is being checked, not
// nothing at all; then that it could not be checked, with one way to try
// again, which reads them once the backend answers.
TEST_F(ComposedNotify, InAnOutageEachSiteRowSaysItIsCheckedThenThatItCouldNotBeAndOffersToTryAgain)
{
    ASSERT_NO_FATAL_FAILURE(signIn("manager@demo.vorantis.test", "Manager-demo-1"));
    const QString north = QStringLiteral("site-hub-row-north-works");
    const QString river = QStringLiteral("site-hub-row-river-plant");
    // True only when both rows exist and read the same, so neither site can lag behind unnoticed.
    const auto reads = [&](const QString &subtitle) {
        return row(north) && row(river) && row(north)->subtitle() == subtitle &&
               row(river)->subtitle() == subtitle;
    };
    // The row may exist while hidden, so finding it by key is not enough.
    const auto retryShown = [&] {
        SolvaneSettingRow *retry = row(QStringLiteral("site-hub-retry"));
        return retry && retry->isVisibleTo(app.get());
    };
    app->router().go(QStringLiteral("/settings/notifications"));
    ASSERT_TRUE(runUntil([&] { return reads(QStringLiteral("Push · Text")); }));
    EXPECT_FALSE(retryShown());
    // Away from the section, what it read is let go: it is read afresh on the way back.
    app->router().go(QStringLiteral("/settings/appearance"));
    ASSERT_TRUE(runUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents();
        // Both the row and the two providers must be gone. With the old row still there the later
        // wait would pass at once, and with a provider alive the earlier reading could be shown
        // again.
        return !row(north) && !container->exists(selfNotifyProvider(QStringLiteral("north-works"))) &&
               !container->exists(selfNotifyProvider(QStringLiteral("river-plant")));
    }));

    // The rule has no count, so it answers any method on any path with 503 until the faults are
    // cleared.
    sim::FaultRuleParse outage = sim::parseFaultRule(QStringLiteral("* /** status=503"));
    ASSERT_TRUE(outage.rule);
    sim.server().faults().add(std::move(*outage.rule));
    app->router().go(QStringLiteral("/settings/notifications"));
    // Uses processUntil and not runUntil on purpose: the fake clock stands still, so the retries
    // cannot run out before the "Checking" text is examined.
    ASSERT_TRUE(processUntil([&] { return row(north) && row(river); }));
    EXPECT_TRUE(reads(QStringLiteral("Checking how alarms reach you\u2026")))
        << row(north)->subtitle().toStdString();
    EXPECT_FALSE(retryShown());

    // Here the clock does advance, which lets the waits between attempts pass until the client
    // gives up.
    ASSERT_TRUE(runUntil([&] { return reads(QStringLiteral("Couldn't check how alarms reach you here.")); }))
        << row(north)->subtitle().toStdString();
    EXPECT_EQ(row(north)->value(), QStringLiteral("Unknown"));
    ASSERT_TRUE(runUntil(retryShown));
    EXPECT_EQ(row(QStringLiteral("site-hub-retry"))->subtitle(),
              QStringLiteral("Check the 2 sites that couldn't be checked."));
    snapshot(app.get(), QStringLiteral("notify-composed-outage"));

    sim.server().faults().clear();
    // Counted after the outage, so the failed attempts are left out of the comparison below.
    const qsizetype before = requests.filter(QStringLiteral("GET /me/notify/north-works ")).size();
    ASSERT_TRUE(tap(QStringLiteral("site-hub-retry")));
    EXPECT_TRUE(runUntil([&] { return reads(QStringLiteral("Push · Text")) && !retryShown(); }))
        << row(north)->subtitle().toStdString();
    // One tap leads to a single further read of the site: no duplicate from the row and the retry
    // both asking.
    EXPECT_EQ(requests.filter(QStringLiteral("GET /me/notify/north-works ")).size(), before + 1);
}

} // namespace notify_composed
} // namespace vo::test

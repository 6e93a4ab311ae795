// Commands on the whole client against the stand-in, as a user meets them:
// the operator finds COMMANDS on the overview of North Works, runs a command
// through the confirmation, a code e-mailed for the second factor and the run
// sheet, and finds the run in its history; a push that leads to
// "/?commandRun=…" opens that run's sheet once; the client admin is asked to
// set up two-step verification.

#include "app/app.h"
#include "app/core/config/config_providers.h"
#include "app/core/network/network_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/commands/command_run_sheet.h"
#include "app/features/commands/commands_card.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "tests/app/composed_app.h"
#include "tests/app/composed_client.h"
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
namespace commands_composed {

using namespace std::chrono_literals;

struct ComposedCommands : ::testing::Test, ComposedClient {
    // An ASSERT returns from this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test when the sign-in fails.
    void signIn(const char *email, const char *password) { ASSERT_TRUE(openSignedIn(email, password)); }
    QWidget *part(const QString &key) { return findByKey(app.get(), key); }
    // Gives an empty string when the part is absent or not a label, so a wait can poll for a text
    // before its sheet exists.
    QString text(const QString &key)
    {
        auto *label = qobject_cast<QLabel *>(part(key));
        return label ? label->text() : QString();
    }
    // Clicks the part as a mouse would and returns false when it is not there. True means the
    // click was sent, not that it had an effect; callers check that themselves.
    bool tap(const QString &key)
    {
        QWidget *w = part(key);
        if (!w)
            return false;
        // The overview scrolls: bring the part into view first, as a user would.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
                // The walk upwards stops at the nearest scroll area. Events are drained before the
                // click, so that the scrolling takes effect first.
                scroll->ensureWidgetVisible(w);
                break;
            }
        drainEvents();
        QTest::mouseClick(w, Qt::LeftButton);
        drainEvents();
        return true;
    }
    // Alternates between letting real events run and moving the fake clock by 250 ms. With 200
    // steps that covers up to 50 s of fake time. The predicate is called several times per step,
    // so it must not change anything.
    bool runUntil(const std::function<bool()> &pred, int steps = 200)
    {
        for (int i = 0; i < steps && !pred(); ++i) {
            processUntil(pred, 100);
            // Widgets closed through `deleteLater` wait for this event; without it a closed sheet
            // could still be found by its key.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!pred()) {
                clock.advance(250ms);
                sim.now = clock.now();
            }
        }
        return pred();
    }
    bool gone(const QString &key)
    {
        return processUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !part(key);
        });
    }
};

TEST_F(ComposedCommands, TheOperatorRunsACommandFromTheOverview)
{
    ASSERT_NO_FATAL_FAILURE(signIn("operator@demo.vorantis.test", "Operator-demo-1"));
    ASSERT_TRUE(runUntil([&] {
        auto *card = findByKey<CommandsCard>(app.get(), QStringLiteral("commands-card"));
        return card && card->isVisible() && part(CommandsCard::runButtonKey("vent-boiler-2"));
    }));
    // The pointer is kept to the end of the test, where finding the same object again shows that
    // opening a run did not rebuild the overview.
    auto *card = findByKey<CommandsCard>(app.get(), QStringLiteral("commands-card"));
    EXPECT_EQ(card->site(), "north-works");
    snapshot(app.get(), QStringLiteral("commands-composed-overview"));

    ASSERT_TRUE(tap(CommandsCard::runButtonKey("vent-boiler-2")));
    ASSERT_TRUE(processUntil([&] { return part(QStringLiteral("commands-confirm-accept")); }));
    EXPECT_EQ(text(QStringLiteral("commands-confirm-body")), "Open the boiler 2 steam vent now.");
    ASSERT_TRUE(tap(QStringLiteral("commands-confirm-accept")));
    ASSERT_TRUE(processUntil([&] { return part(QStringLiteral("stepup-row-email")); }));
    drainEvents();
    ASSERT_TRUE(tap(QStringLiteral("stepup-row-email")));
    ASSERT_TRUE(processUntil([&] { return part(QStringLiteral("code-entry-field")); }));
    // Read after the code field has appeared, and the newest mail is used.
    const auto mail = sim.backend().accounts().mailbox(QStringLiteral("operator@demo.vorantis.test"));
    ASSERT_FALSE(mail.isEmpty());
    QTest::keyClicks(qobject_cast<QLineEdit *>(part(QStringLiteral("code-entry-field"))), mail.last().code);
    ASSERT_TRUE(tap(QStringLiteral("code-entry-verify")));

    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("command-run-sheet")) != nullptr; }));
    ASSERT_TRUE(runUntil([&] {
        return text(QStringLiteral("command-run-banner")) == QStringLiteral("Done. Every step succeeded.");
    }));
    snapshot(app.get(), QStringLiteral("commands-composed-run-done"));
    ASSERT_TRUE(tap(QStringLiteral("command-run-action")));
    ASSERT_TRUE(gone(QStringLiteral("command-run-sheet")));

    // Adds one for each matching request, as `startsWith` gives true or false. The full path
    // leaves out list reads and other commands.
    int challenges = 0;
    for (const QString &r : requests)
        challenges +=
            r.startsWith(QStringLiteral("POST /clients/north-works/commands/vent-boiler-2/challenge"));
    EXPECT_EQ(challenges, 1) << "one run per confirmed press";
    const QList<const sim::CommandRunRecord *> runs =
        sim.backend().commands().runs(QStringLiteral("north-works"), QStringLiteral("vent-boiler-2"));
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_EQ(runs.first()->status, "succeeded");
    EXPECT_EQ(runs.first()->authRung, "email");

    ASSERT_TRUE(tap(CommandsCard::historyKey("vent-boiler-2")));
    ASSERT_TRUE(
        processUntil([&] { return part(QStringLiteral("command-history-run-") + runs.first()->id); }));
    EXPECT_EQ(
        findByKey<SolvaneSettingRow>(app.get(), QStringLiteral("command-history-run-") + runs.first()->id)
            ->subtitle(),
        "by Olivia Operator");
    snapshot(app.get(), QStringLiteral("commands-composed-history"));
    ASSERT_TRUE(tap(QStringLiteral("command-history-close")));
    ASSERT_TRUE(gone(QStringLiteral("command-history-sheet")));

    // A command result opened from a push: the overview shows that run once.
    app->router().go(QStringLiteral("/?commandRun=") + runs.first()->id);
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("command-run-sheet")) != nullptr; }));
    EXPECT_EQ(findByKey<CommandsCard>(app.get(), QStringLiteral("commands-card")), card)
        << "the overview stays as it was";
    ASSERT_TRUE(runUntil(
        [&] { return text(QStringLiteral("command-run-banner")) == "Done. Every step succeeded."; }));
    ASSERT_TRUE(tap(QStringLiteral("command-run-action")));
    ASSERT_TRUE(gone(QStringLiteral("command-run-sheet")));
    // Closing the sheet must also drop the query from the location. Events are then drained, so a
    // sheet that wrongly reopened would have the chance to appear before the last check.
    ASSERT_TRUE(processUntil([&] { return app->router().location() == QStringLiteral("/"); }));
    drainEvents();
    EXPECT_FALSE(part(QStringLiteral("command-run-sheet")));
}

TEST_F(ComposedCommands, TheClientAdminIsAskedToSetUpTwoStepVerification)
{
    ASSERT_NO_FATAL_FAILURE(signIn("admin@demo.vorantis.test", "Admin-demo-1"));
    // Waiting for the setup row first matters: before the card has loaded, the command row would
    // be missing for the wrong reason and the next check would prove nothing.
    ASSERT_TRUE(runUntil([&] { return part(QStringLiteral("commands-setup-row")) != nullptr; }));
    EXPECT_FALSE(part(CommandsCard::rowKey("vent-boiler-2")));
    snapshot(app.get(), QStringLiteral("commands-composed-setup"));
}

} // namespace commands_composed
} // namespace vo::test

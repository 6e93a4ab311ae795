// The contact-methods page against the stand-in: which site it shows, the
// manager's North Works routing with its rows, quick actions and add card,
// an e-mail added and verified with the mailed code, refusals shown where
// the user is, the failure cards, the limit, demo mode, read-only viewing,
// and the writes of the method sheet, the timing sheet, rename and removal.

#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/features/auth/demo_session.h"
#include "app/features/notify/contact_methods_view.h"
#include "app/features/notify/notify_providers.h"
#include "app/features/notify/site_channel_rows.h"
#include "app/features/notify/site_notify_flows.h"
#include "tests/features/notify/notify_rig.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/snapshot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vo::test {
namespace contact_methods_view {

// Holds the state that the page tests share. A test calls open() first, because view is null until
// then and document() reads through it. The helpers look widgets up by key on every call and keep
// no pointers, so they still find a row after the page has built it again.
struct ContactMethodsPage : ::testing::Test {
    NotifyRig rig;
    ContactMethodsView *view = nullptr;

    // Starts the rig for one account, builds the page on the rig's container and waits for the
    // loading part to go. The wait also ends on an error card or a notice, so a test that needs
    // the method rows must check for them itself. A failed assertion here returns from open() and
    // not from the test that called it.
    void open(const char *email, SiteList alerting, std::optional<Site> active,
              std::optional<QString> query = std::nullopt, std::vector<reactive::Override> more = {})
    {
        // The rig has to be started before the next line, which takes the container the page is
        // built on.
        rig.start(email, std::move(alerting), std::move(active), std::move(more));
        view = new ContactMethodsView(*rig.container, std::move(query));
        rig.show(view);
        rig.window.resize(760, 1800);
        ASSERT_TRUE(rig.runUntil([&] { return !part("contact-methods-loading"); }));
    }
    QWidget *part(const char *key) { return rig.part(QString::fromLatin1(key)); }
    // Gives null when no such row exists, which the tests use to prove absence. Switch rows are
    // found through this as well, since SolvaneSwitchRow is a kind of SolvaneSettingRow.
    SolvaneSettingRow *row(const QString &key) { return findByKey<SolvaneSettingRow>(&rig.window, key); }
    // The routing shown, or the unknown document while there is none.
    NotifySelf document()
    {
        // Without a site there is no slug to read by, so the caller gets a document it can search
        // without a null check.
        if (!view->shownSite())
            return NotifySelf::unknownDocument();
        const NotifySelf *doc =
            rig.container->read(selfNotifyProvider(view->shownSite()->slug)).valueOrNull();
        return doc ? *doc : NotifySelf::unknownDocument();
    }
    // Turns a label from the seeded data into the id that the row keys are built from. The result
    // is empty when no method has the label, and the removal tests wait for exactly that. With two
    // methods of one label the first is returned.
    QString idOf(const char *label)
    {
        // The copy is kept in a local on purpose: document() returns by value, and looping
        // straight over document().methods would leave the loop on a destroyed temporary.
        const NotifySelf doc = document();
        for (const NotifyMethod &m : doc.methods)
            if (m.label == QLatin1String(label))
                return m.id;
        return {};
    }
    // Goes from label to id to key, so a method just added has no row here until the routing has
    // been read again and holds it. Wait for the row before using the pointer.
    SolvaneSettingRow *methodRow(const char *label)
    {
        return row(QStringLiteral("method-row-") + idOf(label));
    }
    bool gone(const char *key)
    {
        // Processing events by hand from a test body does not deliver deferred deletes, so a sheet
        // closed with deleteLater() would stay findable. They are sent explicitly before each
        // look. Tests that go on to open another sheet wait for this first, or they could find the
        // old one.
        return processUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !part(key);
        });
    }
    void accept(const char *confirmKey)
    {
        // The confirm dialog appears some time after the tap that asks for it, so its button is
        // waited for before it is tapped.
        ASSERT_TRUE(rig.runUntil([&] { return part(confirmKey); }));
        ASSERT_TRUE(rig.tap(QString::fromLatin1(confirmKey)));
    }
};

// Checks the choice of site without a page. The query comes first, then the active site, then the
// first in the list, and a query or active site counts only when it is among the alerting sites.
TEST(ContactMethodsSite, TheQueryThenTheActiveSiteThenTheFirstAlertingSite)
{
    // The order matters: North Works is first, so it is what the last fallback must give.
    const SiteList alerting{kNorthWorks, kRiverPlant};
    struct Case {
        const char *name;
        // None means the list has not arrived, which differs from an empty list. Both must give no
        // site, even with a query and an active site at hand.
        std::optional<SiteList> alerting;
        std::optional<QString> query;
        std::optional<Site> active;
        std::optional<Site> shown;
    };
    // The two Harbour cases show how far the fallback goes. With River Plant active, the unknown
    // query falls to River Plant. With Harbour active too, neither is in the list, so the first
    // entry, North Works, is shown.
    const std::vector<Case> cases{
        {"the list has not arrived", std::nullopt, QStringLiteral("north-works"), kNorthWorks, std::nullopt},
        {"no alerting site", SiteList{}, QStringLiteral("north-works"), kNorthWorks, std::nullopt},
        {"the query names one", alerting, QStringLiteral("river-plant"), kNorthWorks, kRiverPlant},
        {"a query outside the alerting sites", alerting, QStringLiteral("harbour-depot"), kRiverPlant,
         kRiverPlant},
        {"no query", alerting, std::nullopt, kRiverPlant, kRiverPlant},
        {"an active site with no role", alerting, QStringLiteral("harbour-depot"), kHarbour, kNorthWorks},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveContactMethodsSite(c.alerting, c.query, c.active), c.shown) << c.name;
}

TEST_F(ContactMethodsPage, TheManagersNorthWorksRoutingWithItsRowsAndWhatCanBeAdded)
{
    // The active site is River Plant while the query names North Works, so the next check passes
    // only if the page follows the query.
    open(kManager, {kNorthWorks, kRiverPlant}, kRiverPlant, QStringLiteral("north-works"));
    EXPECT_EQ(view->shownSite(), kNorthWorks);
    EXPECT_EQ(row("site-verdict-row")->value(), QStringLiteral("On"));
    EXPECT_EQ(
        row("site-verdict-row")->subtitle(),
        QStringLiteral("An alarm at North Works Water Treatment reaches you on this app and text message."));
    // Looking the row up as a switch row also proves its type: a plain setting row under this key
    // would give null and stop the test before the pointer is used.
    auto *push = findByKey<SolvaneSwitchRow>(&rig.window, QStringLiteral("site-push-row"));
    ASSERT_TRUE(push);
    EXPECT_TRUE(push->value());
    EXPECT_EQ(push->subtitle(),
              QStringLiteral("Alarms at North Works Water Treatment go to the 1 device receiving push."));
    auto *text = findByKey<SolvaneSwitchRow>(&rig.window, QStringLiteral("site-text-row"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->value());
    EXPECT_EQ(text->subtitle(),
              QStringLiteral("+44 7700 900123 · Straight away, then again after 5 minutes"));

    struct Expected {
        const char *label;
        QString value;
        QString action; // the quick action, empty: none
    };
    // One method for each state a row can show. The live number shows its destination and has no
    // quick action, while the other three show what is wrong and offer the step that mends it.
    const std::vector<Expected> methods{{"Cell", "+44 7700 900123", ""},
                                        {"Desk phone", "Stopped", "Send a new code"},
                                        {"Work email", "Needs the code", "Enter the code"},
                                        {"Home", "Not reachable", "Alert me on this"}};
    for (const Expected &m : methods) {
        SolvaneSettingRow *r = methodRow(m.label);
        ASSERT_TRUE(r) << m.label;
        EXPECT_EQ(r->value(), m.value) << m.label;
        EXPECT_EQ(r->kind(), SolvaneRowKind::navigate) << m.label;
        auto *action =
            findByKey<SolvaneButton>(&rig.window, QStringLiteral("method-action-") + idOf(m.label));
        // A missing button is read as an empty label. A null QString equals an empty one, so the
        // "Cell" entry passes only with no button, or with one that has no text.
        EXPECT_EQ(action ? action->label() : QString(), m.action) << m.label;
    }
    EXPECT_FALSE(row(QStringLiteral("method-row-") + idOf("Vorantis app")))
        << "the push route has its own row";
    EXPECT_EQ(row("add-row-sms")->label(), QStringLiteral("Add a text message"));
    EXPECT_EQ(row("add-row-sms")->subtitle(),
              QStringLiteral("A UK mobile number. Texts come from the site's alerting service."));
    EXPECT_EQ(row("add-row-voice")->label(), QStringLiteral("Add a phone call"));
    EXPECT_EQ(row("add-row-email")->label(), QStringLiteral("Add an email"));
    // Webhook gets no add row, while Slack, which this site has not switched on, gets a row with
    // the reason in its subtitle.
    EXPECT_FALSE(row("add-row-webhook"));
    EXPECT_EQ(row("unavailable-slack")->subtitle(),
              QStringLiteral("Slack alerts are not switched on at this site."));
    EXPECT_EQ(row("unavailable-slack")->value(), QStringLiteral("Not available"));
    snapshot(&rig.window, QStringLiteral("notify-contact-methods-manager"));
}

// Follows one method through the whole path: the add sheet posts it, the verify sheet opens on it,
// the mailed code is entered, and the row behind changes from needing a code to alerting straight
// away.
TEST_F(ContactMethodsPage, AnEmailAddedAndVerifiedWithTheMailedCodeTurnsLive)
{
    open(kManager, {kNorthWorks}, kNorthWorks);
    ASSERT_TRUE(rig.tap(QStringLiteral("add-row-email")));
    ASSERT_TRUE(rig.runUntil([&] { return part("add-method-destination"); }));
    EXPECT_EQ(rig.text(QStringLiteral("add-method-destination-field")), QStringLiteral("Email address"));
    // The spaces around the address are deliberate. The intro, the mail lookup and the finished
    // row further down all use the address without them, so it must have been trimmed on the way.
    rig.type(QStringLiteral("add-method-destination"), QStringLiteral(" max.home@example.com "));
    rig.type(QStringLiteral("add-method-name"), QStringLiteral("Home email"));
    snapshot(&rig.window, QStringLiteral("notify-add-email-sheet"));
    ASSERT_TRUE(rig.tap(QStringLiteral("add-method-submit")));
    ASSERT_TRUE(rig.runUntil([&] { return part("verify-code"); }));
    EXPECT_EQ(rig.text(QStringLiteral("verify-intro")),
              QStringLiteral("We sent a 6-digit code to max.home@example.com."));
    // Read as soon as the sheet is up, before the count has moved on from 60. While it runs, the
    // button for a new code stays disabled.
    EXPECT_EQ(rig.text(QStringLiteral("verify-cooldown")), QStringLiteral("You can send a new code in 60s."));
    EXPECT_FALSE(rig.enabled(QStringLiteral("verify-resend")));
    // The sheet opens without waiting for the page, so the row has to be waited for before its
    // value is read.
    ASSERT_TRUE(rig.runUntil([&] { return methodRow("Home email"); })) << "the page behind follows the re-read";
    EXPECT_EQ(methodRow("Home email")->value(), QStringLiteral("Needs the code"));
    snapshot(&rig.window, QStringLiteral("notify-verify-sheet"));

    const QString code = rig.mailedCode(QStringLiteral("max.home@example.com"));
    ASSERT_EQ(code.size(), 6);
    rig.type(QStringLiteral("verify-code"), code);
    ASSERT_TRUE(rig.tap(QStringLiteral("verify-check")));
    ASSERT_TRUE(rig.runUntil([&] { return part("verify-result"); }));
    EXPECT_EQ(rig.text(QStringLiteral("verify-result")),
              QStringLiteral("Alarms at North Works Water Treatment will now reach max.home@example.com."));
    // Verifying was enough to make the method live, as the subtitle "Alerts you straight away"
    // confirms below, and no verify-route part is shown.
    EXPECT_FALSE(part("verify-route"));
    snapshot(&rig.window, QStringLiteral("notify-verify-done"));
    ASSERT_TRUE(rig.tap(QStringLiteral("verify-close")));
    ASSERT_TRUE(gone("verify-sheet"));
    EXPECT_EQ(methodRow("Home email")->value(), QStringLiteral("max.home@example.com"));
    EXPECT_EQ(methodRow("Home email")->subtitle(), QStringLiteral("Email · Alerts you straight away"));
    // Six of six: nothing more fits.
    EXPECT_TRUE(row("add-limit"));
    // The manager starts with five methods: the four in the rows checked above and the Vorantis
    // app, which counts although it has its own row. The new address makes six, so the limit row
    // takes the place of the add rows.
    EXPECT_EQ(row("add-limit")->subtitle(),
              QStringLiteral("Remove one below before adding another (6 maximum)."));
    EXPECT_TRUE(row("unavailable-slack")) << "the unavailable channels still follow";
}

// Two ways an add can go wrong. A number that is refused leaves a line under the add rows and
// opens no verification. An add that was made but whose answer was lost must be recognised from
// the list and carried on as if it had been answered.
TEST_F(ContactMethodsPage, ARefusedAddShowsUnderTheAddRowsAndALostAnswerShowsTheMethodOnce)
{
    open(kManager, {kNorthWorks}, kNorthWorks);
    ASSERT_TRUE(rig.tap(QStringLiteral("add-row-sms")));
    ASSERT_TRUE(rig.runUntil([&] { return part("add-method-destination"); }));
    EXPECT_EQ(rig.text(QStringLiteral("add-method-destination-prefix")), QStringLiteral("+44"));
    // The sheet takes the text as typed and closes. The refusal then shows on the page, under the
    // add rows.
    rig.type(QStringLiteral("add-method-destination"), QStringLiteral("call me"));
    ASSERT_TRUE(rig.tap(QStringLiteral("add-method-submit")));
    ASSERT_TRUE(rig.runUntil([&] { return part("add-error"); }));
    EXPECT_EQ(findByKey<InlineError>(&rig.window, QStringLiteral("add-error"))->message(),
              QStringLiteral("Enter a valid phone number."));
    EXPECT_FALSE(part("verify-sheet"));

    rig.fault("POST /me/notify/*/methods commit_then_drop count=1");
    ASSERT_TRUE(rig.tap(QStringLiteral("add-row-sms")));
    ASSERT_TRUE(rig.runUntil([&] { return part("add-method-destination"); }));
    rig.type(QStringLiteral("add-method-destination"), QStringLiteral("07700 900999"));
    rig.type(QStringLiteral("add-method-name"), QStringLiteral("Spare"));
    // Cleared once the sheet is up, so that the count below starts with what the submit sends.
    rig.requests.clear();
    ASSERT_TRUE(rig.tap(QStringLiteral("add-method-submit")));
    // The list read again shows the method the backend made: the add is done
    // and goes on to its code, as an answered one would.
    ASSERT_TRUE(rig.runUntil([&] { return part("verify-sheet") && methodRow("Spare") != nullptr; }));
    // A second POST could make a second method, so a lost answer must not be followed by a resend.
    // The space at the end of the text closes the path, which keeps posts to addresses below
    // /methods out of the count.
    EXPECT_EQ(rig.sent(QStringLiteral("POST /me/notify/north-works/methods ")), 1);
    // The line left by the refused number must be gone as well, since the second add succeeded.
    EXPECT_FALSE(view->flows().errorFor(SiteNotifyFlows::kAddKey));
    EXPECT_EQ(rig.text(QStringLiteral("verify-intro")),
              QStringLiteral("We sent a 6-digit code to 07700 900999."));
    ASSERT_TRUE(rig.tap(QStringLiteral("verify-not-now")));
    ASSERT_TRUE(gone("verify-sheet"));
    // Counted by hand because idOf() stops at the first match and would hide a duplicate.
    int spare = 0;
    const NotifySelf doc = document();
    for (const NotifyMethod &m : doc.methods)
        spare += m.label == QLatin1String("Spare") ? 1 : 0;
    EXPECT_EQ(spare, 1);
    // The sixth of six: the limit row stands in for the add rows and their error.
    EXPECT_TRUE(row("add-limit"));
    EXPECT_EQ(methodRow("Spare")->value(), QStringLiteral("Needs the code"))
        << "its code went out; it can be entered";
}

// An answer can say that the method was saved and leave out its id. There is then nothing to
// verify against, so the page points to the list instead of opening the verify sheet.
TEST_F(ContactMethodsPage, AnAddAnsweredWithoutAnIdOpensNoVerificationAndSaysWhereTheMethodIs)
{
    open(kManager, {kNorthWorks}, kNorthWorks);
    // The status is a success and the body lacks an id, so the page cannot rely on the status
    // alone.
    rig.fault("POST /me/notify/*/methods status=201 body={\"verificationSent\":true}");
    ASSERT_TRUE(rig.tap(QStringLiteral("add-row-email")));
    ASSERT_TRUE(rig.runUntil([&] { return part("add-method-destination"); }));
    rig.type(QStringLiteral("add-method-destination"), QStringLiteral("max@example.com"));
    rig.requests.clear();
    ASSERT_TRUE(rig.tap(QStringLiteral("add-method-submit")));
    ASSERT_TRUE(rig.runUntil([&] { return part("add-error"); }));
    EXPECT_EQ(findByKey<InlineError>(&rig.window, QStringLiteral("add-error"))->message(),
              QStringLiteral("Your new contact method is saved. Open it below to enter its code."));
    EXPECT_FALSE(part("verify-sheet"));
    // An empty id put into a path would show as two slashes in a row, so this catches a
    // verification request built from the missing id.
    for (const QString &r : rig.requests)
        EXPECT_FALSE(r.contains(QStringLiteral("/methods//"))) << r.toStdString();
    // The log was cleared after the page had loaded, so this read was caused by the add. How many
    // reads there are is left open.
    EXPECT_GE(rig.sent(QStringLiteral("GET /me/notify/north-works ")), 1) << "read again";
}

TEST_F(ContactMethodsPage, FailureCardsSayWhatWentWrongAndOfferARetryWhereOneHelps)
{
    // The wait in open() ends on the error card here. The account has no profile at River Plant,
    // which asking again would not change, so the card has no retry.
    open(kOperator, {kNorthWorks, kRiverPlant, kHarbour}, kRiverPlant);
    EXPECT_EQ(row("contact-methods-error-row")->label(),
              QStringLiteral("We cannot set this up at River Plant Boiler House"));
    EXPECT_EQ(row("contact-methods-error-row")->subtitle(),
              QStringLiteral(
                  "River Plant Boiler House's alerting service has no profile for your account yet. Ask a "
                  "manager at the site to add you."));
    EXPECT_FALSE(part("contact-methods-retry"));

    // The old page goes first, since both pages use the same keys and a lookup could find the old
    // error row. Assigning view again keeps the helpers on the new page.
    delete view;
    view = new ContactMethodsView(*rig.container, QStringLiteral("harbour-depot"));
    rig.show(view);
    ASSERT_TRUE(rig.runUntil([&] { return part("contact-methods-error-row"); }));
    EXPECT_EQ(row("contact-methods-error-row")->label(),
              QStringLiteral("Couldn't check how alarms reach you"));
    EXPECT_EQ(
        row("contact-methods-error-row")->subtitle(),
        QStringLiteral("Harbour Fuel Depot's alerting service did not answer. Nothing here has changed."));
    // The retry needs both changes: the site has to answer, and the operator needs a user there.
    // With the first alone the operator would still be unknown to the site.
    rig.sim.backend().notify().site(QStringLiteral("harbour-depot")).answering = true;
    rig.sim.backend()
        .notify()
        .site(QStringLiteral("harbour-depot"))
        .users.insert(QString::fromLatin1(kOperator), QStringLiteral("harbour-operator"));
    ASSERT_TRUE(rig.tap(QStringLiteral("contact-methods-retry")));
    ASSERT_TRUE(rig.runUntil([&] { return row("add-row-sms"); })) << "the retry read the document";

    // The document is loaded by now, and one read is made to fail. The site does answer this time,
    // so the text differs from the one for a site that stays silent.
    rig.fault("GET /me/notify/* status=500 count=1");
    runTask(rig.container->notifier(selfNotifyProvider(kHarbour.slug)).reload());
    rig.settle();
    EXPECT_EQ(row("contact-methods-error-row")->subtitle(),
              QStringLiteral("Nothing here has changed. Try again in a moment."))
        << "a failed reload replaces the list";
}

TEST_F(ContactMethodsPage, NoSiteAndDemoMode)
{
    // The active site is set but the alerting list is empty, so the page shows the notice rather
    // than a site that cannot alert.
    open(kManager, {}, kNorthWorks);
    EXPECT_EQ(row("contact-methods-notice-row")->label(), QStringLiteral("No site selected"));

    NotifyRig &r = rig;
    // The page was built on the rig's container, so it is deleted before the rig is started again
    // for the demo account.
    delete view;
    r.start(kDemo, {kDemoPlant}, kDemoPlant);
    // Set before the page is built, so that its first build already happens in demo mode.
    r.container->notifier(demoSessionProvider).set(true);
    view = new ContactMethodsView(*r.container, std::nullopt);
    r.show(view);
    // Until the routing has loaded, idOf() is empty and the key matches no row, so this waits for
    // the document and the row together.
    ASSERT_TRUE(r.runUntil([&] { return row(QStringLiteral("method-row-") + idOf("Cell")); }));
    EXPECT_EQ(methodRow("Cell")->kind(), SolvaneRowKind::readOnly);
    EXPECT_FALSE(part("contact-methods-add-card"));
    EXPECT_FALSE(findByKey<SolvaneButton>(&rig.window, QStringLiteral("method-action-") + idOf("Cell")));
    EXPECT_EQ(row("site-verdict-row")->value(), QStringLiteral("Off"));
    EXPECT_EQ(row("site-push-row")->subtitle(), QStringLiteral("Fixed on the shared demo account."));
    // The row exists, as its subtitle was just read, but it is a plain row: the cast gives null,
    // so there is no switch to turn.
    EXPECT_FALSE(qobject_cast<SolvaneSwitchRow *>(row("site-push-row")));
    EXPECT_EQ(row("site-text-row")->subtitle(), QStringLiteral("Fixed on the shared demo account."));
    r.requests.clear();
    // The result of the tap is not asserted, since a read-only row need not take one. What counts
    // is that no sheet opens and no request goes out.
    r.tap(QStringLiteral("method-row-") + idOf("Cell"));
    EXPECT_FALSE(part("method-sheet"));
    EXPECT_TRUE(r.requests.isEmpty());
}

TEST_F(ContactMethodsPage, WhileViewingReadOnlyAQuickActionShowsTheRefusalAndSendsNothing)
{
    open(kManager, {kNorthWorks}, kNorthWorks);
    ActingAs acting;
    acting.username = QStringLiteral("manager");
    acting.email = QStringLiteral("manager@demo.vorantis.test");
    acting.name = QStringLiteral("Max Manager");
    // Adopted after the page has loaded, so the routing is on screen and the quick action is there
    // to be tapped.
    rig.container->notifier(actingAsProvider).adopt(acting);
    rig.requests.clear();
    const QString home = idOf("Home");
    // Home is not reachable, so its action would write a rule. The refusal has to come before any
    // request and show under this row.
    ASSERT_TRUE(rig.tap(QStringLiteral("method-action-") + home));
    ASSERT_TRUE(rig.runUntil([&] { return rig.part(QStringLiteral("method-error-") + home); }));
    EXPECT_EQ(findByKey<InlineError>(&rig.window, QStringLiteral("method-error-") + home)->message(),
              QStringLiteral(
                  "You're viewing as Max Manager — actions are off while viewing as someone. Turn them on "
                  "in Settings › Admin tools."));
    EXPECT_TRUE(rig.enabled(QStringLiteral("method-action-") + home)) << "usable again";
    // The log holds reads as well as writes, so the refusal does not cause a re-read either.
    EXPECT_TRUE(rig.requests.isEmpty()) << rig.requests.join(", ").toStdString();
}

// Home is made live first so that two numbers receive texts. Turning texts off then takes one
// write for each number, which lets the test see whether a failure on the first stops the second.
TEST_F(ContactMethodsPage, RoutingASilentNumberThenTurningTextOffStopsAtTheFirstFailedWrite)
{
    open(kManager, {kNorthWorks}, kNorthWorks);
    const QString home = idOf("Home");
    ASSERT_TRUE(rig.tap(QStringLiteral("method-action-") + home));
    // The row changes from "Not reachable" to the number once the new rule is in the document, so
    // the value is the sign that the write and the re-read are done.
    ASSERT_TRUE(
        rig.runUntil([&] { return methodRow("Home")->value() == QStringLiteral("+44 7700 900456"); }));
    EXPECT_EQ(rig.snackText(), QStringLiteral("Home will be used as soon as an alarm starts"));
    auto *text = findByKey<SolvaneSwitchRow>(&rig.window, QStringLiteral("site-text-row"));
    EXPECT_EQ(text->subtitle(), QStringLiteral("2 numbers"));

    // Only the first PUT fails. Had the page gone on after the failure, a second PUT would be in
    // the log.
    rig.fault("PUT /me/notify/*/methods/*/rules status=503 count=1");
    rig.requests.clear();
    ASSERT_TRUE(rig.tap(QStringLiteral("site-text-row")));
    accept("text-off-confirm-accept");
    ASSERT_TRUE(
        rig.runUntil([&] { return part("site-text-error") && part("site-text-error")->isVisible(); }));
    EXPECT_EQ(rig.sent(QStringLiteral("PUT ")), 1) << "the second number was not sent";
    EXPECT_TRUE(findByKey<SolvaneSwitchRow>(&rig.window, QStringLiteral("site-text-row"))->value())
        << "the switch shows the document, not the tap";

    // The fault is used up and the log cleared, so the same steps now run to the end, and the two
    // PUTs counted belong to this attempt.
    rig.requests.clear();
    ASSERT_TRUE(rig.tap(QStringLiteral("site-text-row")));
    accept("text-off-confirm-accept");
    ASSERT_TRUE(rig.runUntil(
        [&] { return !findByKey<SolvaneSwitchRow>(&rig.window, QStringLiteral("site-text-row"))->value(); }));
    EXPECT_EQ(rig.sent(QStringLiteral("PUT ")), 2) << "both live numbers, one after the other";
    EXPECT_EQ(rig.snackText(),
              QStringLiteral("Alarms at North Works Water Treatment will not be texted to you"));
    // Turning texts off takes the number out of use but leaves it in the list, in the state Home
    // had at the start.
    EXPECT_EQ(methodRow("Cell")->value(), QStringLiteral("Not reachable"));
}

// Opens the sheet once for each kind of write and checks what is sent. The log is cleared once,
// before the cancel, and must stay empty through the cancelled timing and the unchanged name, so
// the single PATCH later belongs to the status switch.
TEST_F(ContactMethodsPage, TheMethodSheetsWritesOnlyWhatWasChosen)
{
    open(kManager, {kNorthWorks}, kNorthWorks);
    const auto openSheet = [&](const char *label) {
        ASSERT_TRUE(rig.tap(QStringLiteral("method-row-") + idOf(label)));
        ASSERT_TRUE(rig.runUntil([&] { return part("method-sheet"); }));
    };
    // "Never use this for alarms" asks first; cancelling sends nothing.
    openSheet("Cell");
    ASSERT_TRUE(rig.tap(QStringLiteral("method-sheet-timing")));
    ASSERT_TRUE(rig.runUntil([&] { return part("fires-sheet-preset-4"); }));
    ASSERT_TRUE(rig.tap(QStringLiteral("fires-sheet-preset-4")));
    ASSERT_TRUE(rig.runUntil([&] { return part("timing-never-confirm-cancel"); }));
    EXPECT_EQ(rig.text(QStringLiteral("timing-never-confirm-title")),
              QStringLiteral("Stop using Cell for alarms?"));
    rig.requests.clear();
    ASSERT_TRUE(rig.tap(QStringLiteral("timing-never-confirm-cancel")));
    // Settling first gives a request that was wrongly queued the time to reach the log.
    rig.settle();
    EXPECT_TRUE(rig.requests.isEmpty());

    // Renaming to the same name, spaces around it, sends nothing.
    ASSERT_TRUE(gone("method-sheet"));
    openSheet("Cell");
    ASSERT_TRUE(rig.tap(QStringLiteral("method-sheet-rename")));
    ASSERT_TRUE(rig.runUntil([&] { return part("rename-name"); }));
    // Trimmed, this is "Cell", the name the method already has, so there is nothing to save.
    rig.type(QStringLiteral("rename-name"), QStringLiteral("  Cell "));
    ASSERT_TRUE(rig.tap(QStringLiteral("rename-save")));
    rig.settle();
    EXPECT_TRUE(rig.requests.isEmpty());

    // Status updates: the opposite of what is shown.
    ASSERT_TRUE(gone("rename-sheet"));
    openSheet("Cell");
    ASSERT_TRUE(rig.tap(QStringLiteral("method-sheet-status-updates")));
    // Gives true when the method is not found, so that a missing document is not mistaken for
    // updates switched off.
    const auto updates = [&] {
        const NotifySelf doc = document();
        for (const NotifyMethod &m : doc.methods)
            if (m.label == QLatin1String("Cell"))
                return m.statusUpdates;
        return true;
    };
    ASSERT_TRUE(rig.runUntil([&] { return !updates(); })) << "switched off, as it was on";
    EXPECT_EQ(rig.sent(QStringLiteral("PATCH /me/notify/north-works/methods/") + idOf("Cell")), 1);

    // Removing one of two live ways names what stops; the receipt's warning is not given.
    ASSERT_TRUE(gone("method-sheet"));
    openSheet("Home");
    ASSERT_TRUE(rig.tap(QStringLiteral("method-sheet-remove")));
    ASSERT_TRUE(rig.runUntil([&] { return part("remove-method-confirm-body"); }));
    // Cell and push still reach the manager, so the text names just the number that goes. The
    // stronger warning is covered by the next test.
    EXPECT_EQ(rig.text(QStringLiteral("remove-method-confirm-body")),
              QStringLiteral("Alarms at North Works Water Treatment will stop using +44 7700 900456."));
    ASSERT_TRUE(rig.tap(QStringLiteral("remove-method-confirm-accept")));
    ASSERT_TRUE(rig.runUntil([&] { return idOf("Home").isEmpty(); }));
    EXPECT_EQ(rig.snackText(), QStringLiteral("Removed Home"));
}

TEST_F(ContactMethodsPage, RemovingTheOnlyLiveWayWarnsThatAlarmsWillReachNobody)
{
    open(kOperator, {kNorthWorks}, kNorthWorks);
    // Push off first: the number is then the only live way.
    runTask(rig.container->notifier(selfNotifyProvider(kNorthWorks.slug)).setPush(false));
    // The page must have taken in the push change before the sheet opens, because the wording of
    // the confirm depends on how many live ways are left.
    rig.settle();
    ASSERT_TRUE(rig.tap(QStringLiteral("method-row-") + idOf("Cell")));
    ASSERT_TRUE(rig.runUntil([&] { return part("method-sheet-remove"); }));
    ASSERT_TRUE(rig.tap(QStringLiteral("method-sheet-remove")));
    ASSERT_TRUE(rig.runUntil([&] { return part("remove-method-confirm-body"); }));
    EXPECT_EQ(rig.text(QStringLiteral("remove-method-confirm-body")),
              QStringLiteral(
                  "This is the only way we can reach you at North Works Water Treatment. Remove it and an "
                  "alarm here will reach nobody on your account."));
    ASSERT_TRUE(rig.tap(QStringLiteral("remove-method-confirm-accept")));
    ASSERT_TRUE(rig.runUntil([&] { return idOf("Cell").isEmpty(); }));
    // The snack bar says more than "Removed Cell" here, because after this removal nothing at the
    // site can alert the user.
    EXPECT_EQ(rig.snackText(),
              QStringLiteral("Removed. Nothing at North Works Water Treatment can alert you now."));
    EXPECT_EQ(row("site-verdict-row")->value(), QStringLiteral("Not reachable"));
}

// A removal sent once whose answer never came: the page reads the list again
// and says what it shows, whatever became of the request.
TEST_F(ContactMethodsPage, ARemovalWhoseAnswerWasLostIsToldByTheListReadAgain)
{
    struct Case {
        const char *name;
        const char *label;
        std::vector<const char *> faults;
        bool gone;          // the stand-in no longer has it
        QString snack;      // the snack bar's text when it went
        QString inlineText; // the line under its row when it stays
    };
    // The cases share one page, so their order matters. Home survives the first three, since those
    // requests are never carried out, and is removed in the fourth. The fifth therefore needs
    // another method and takes the desk phone.
    const std::vector<Case> cases{
        {"dropped before it was made",
         "Home",
         {"DELETE /me/notify/*/methods/* drop count=1"},
         false,
         {},
         QStringLiteral("Home was not removed: no answer came back, and nothing changed. Try again.")},
        {"a gateway's time-out",
         "Home",
         {"DELETE /me/notify/*/methods/* status=504 count=1"},
         false,
         {},
         QStringLiteral("Home was not removed: no answer came back, and nothing changed. Try again.")},
        {"the server failed without a sentence",
         "Home",
         {"DELETE /me/notify/*/methods/* status=500 count=1 body={\"code\":\"boom\"}"},
         false,
         {},
         QStringLiteral("The server had a problem and could not do this. Try again in a moment.")},
        {"made, then the connection dropped",
         "Home",
         {"DELETE /me/notify/*/methods/* commit_then_drop count=1"},
         true,
         QStringLiteral("Removed Home"),
         {}},
        {"made, and the list could not be read again",
         "Desk phone",
         {"DELETE /me/notify/*/methods/* commit_then_drop count=1", "GET /me/notify/* status=503 count=1"},
         true,
         {},
         QStringLiteral("Desk phone may have been removed, but no answer came back and the list could not be "
                        "read again. Reload this screen before trying again.")},
    };
    open(kManager, {kNorthWorks}, kNorthWorks);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Faults left from the case before would otherwise hit this one's requests.
        rig.sim.server().faults().clear();
        // Taken before the removal, because afterwards the label may find nothing while the checks
        // still need the id.
        const QString id = idOf(c.label);
        ASSERT_FALSE(id.isEmpty());
        for (const char *f : c.faults)
            rig.fault(f);
        rig.requests.clear();
        ASSERT_TRUE(gone("method-sheet"));
        ASSERT_TRUE(rig.tap(QStringLiteral("method-row-") + id));
        ASSERT_TRUE(rig.runUntil([&] { return part("method-sheet-remove"); }));
        ASSERT_TRUE(rig.tap(QStringLiteral("method-sheet-remove")));
        accept("remove-method-confirm-accept");
        // The flow is busy for this id until the removal and the read after it have ended, so the
        // log is complete when it is counted.
        ASSERT_TRUE(rig.runUntil([&] { return !view->flows().isBusy(id); }));
        rig.settle();

        EXPECT_EQ(rig.sent(QStringLiteral("DELETE /me/notify/north-works/methods/") + id), 1)
            << "sent once: " << rig.requests.join(", ").toStdString();
        EXPECT_GE(rig.sent(QStringLiteral("GET /me/notify/north-works ")), 1) << "the list was read again";
        bool kept = false;
        for (const sim::GoAlertContactMethod *m :
             rig.sim.backend().notify().methodsOf(kNorthWorks.slug, QString::fromLatin1(kManager)))
            kept = kept || m->id == id;
        EXPECT_EQ(kept, !c.gone);
        if (!c.snack.isEmpty()) {
            EXPECT_EQ(rig.snackText(), c.snack);
            EXPECT_TRUE(idOf(c.label).isEmpty()) << "gone from the list";
            EXPECT_FALSE(view->flows().errorFor(id));
        }
        if (!c.inlineText.isEmpty()) {
            auto *error = findByKey<InlineError>(&rig.window, QStringLiteral("method-error-") + id);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), c.inlineText);
            // Also holds when the re-read failed: the old list stays on screen, unlike after the
            // plain reload in the failure-card test, so the line has a row to stand under.
            EXPECT_TRUE(methodRow(c.label)) << "the row the line is about is shown";
        }
    }
}

// The first removal is made but neither its answer nor the list comes back, so the row stays.
// Removing it again must end as a success, although the backend has nothing left to delete.
TEST_F(ContactMethodsPage, RemovingAgainWhatALostAnswerRemovedIsDone)
{
    open(kManager, {kNorthWorks}, kNorthWorks);
    const QString home = idOf("Home");
    rig.fault("DELETE /me/notify/*/methods/* commit_then_drop count=1");
    rig.fault("GET /me/notify/* status=503 count=1");
    // Uses the id taken at the start, so both rounds aim at the same method whatever the list
    // shows by then.
    const auto remove = [&] {
        ASSERT_TRUE(rig.tap(QStringLiteral("method-row-") + home));
        ASSERT_TRUE(rig.runUntil([&] { return part("method-sheet-remove"); }));
        ASSERT_TRUE(rig.tap(QStringLiteral("method-sheet-remove")));
        accept("remove-method-confirm-accept");
        ASSERT_TRUE(rig.runUntil([&] { return !view->flows().isBusy(home); }));
        rig.settle();
    };
    remove();
    ASSERT_TRUE(view->flows().errorFor(home)) << "it may have gone; the list still shows it";
    ASSERT_TRUE(gone("method-sheet"));

    // The second removal finds nothing to remove: that is what it was for.
    rig.requests.clear();
    remove();
    // Compares the whole log entry with its status, which proves that one DELETE went out and that
    // it was answered with 404. The page treats that as done and gives the usual message.
    EXPECT_EQ(rig.requests.filter(QStringLiteral("DELETE ")),
              QStringList{QStringLiteral("DELETE /me/notify/north-works/methods/") + home +
                          QStringLiteral(" 404")});
    EXPECT_EQ(rig.snackText(), QStringLiteral("Removed Home"));
    EXPECT_TRUE(idOf("Home").isEmpty());
}

} // namespace contact_methods_view
} // namespace vo::test

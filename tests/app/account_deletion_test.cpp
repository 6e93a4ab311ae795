// Deleting one's own account: the client against the stand-in, the wording,
// the sheet's states and what happens after the sheet closed.

#include "app/features/auth/auth_notifier.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/features/field_report/report_outbox.h"
#include "app/features/settings/account_deletion.h"
#include "app/features/settings/account_deletion_sheet.h"
#include "app/features/settings/sections/settings_sections.h"
#include "tests/support/find_by_key.h"
#include "tests/support/site_fixture.h"
#include "app/routing/app_router_provider.h"
#include "sim/backend.h"
#include "sim/faults/fault_rule.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"
#include "tests/support/task_probe.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vo;

namespace {

// Runs the composed application against the simulator's backend in one process, with preferences
// and cache in a temporary directory. Members are built in order and destroyed in reverse: the
// directory exists before the preferences that live in it, and the server outlives the container
// that talks to it.
struct AccountDeletion : ::testing::Test {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::unique_ptr<reactive::Container> container;
    int deletionRequests = 0;
    reactive::Subscription session; // the session lives while watched, as in the application

    AccountDeletion()
    {
        // Listening comes first, since the overrides below take the server's address.
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        // Counted at the server and not in the client, so a repeat sent by the transport would
        // show up too.
        server.onReply([this](const QByteArray &method, const QString &path, int) {
            if (method == "POST" && path == QLatin1String("/me/account-deletion"))
                ++deletionRequests;
        });
        container = std::make_unique<reactive::Container>(test::composedAppOverrides(
            server.baseUrl(), prefs, dir.filePath("cache"), std::make_shared<InMemorySecureStorage>()));
        session = container->listen(authProvider, [](const auto &) {});
    }
    // Lets go of the session before any member is destroyed, while the container is still whole.
    ~AccountDeletion() override { session = {}; }

    SessionStatus status() { return container->read(appSessionStatusProvider); }

    // Tells by the session status whether the account got in. False covers both a refused login
    // and a status still loading when the wait gives up.
    bool signIn(const QString &email, const QString &password)
    {
        // Lets the start-up restore settle first, so its result is not mistaken for that of the
        // login.
        test::processUntil([&] { return status() != SessionStatus::loading; });
        // A refused login may throw. The tests expect refusals as an ordinary outcome, so the
        // exception is dropped and the status decides.
        try {
            test::runTask(container->notifier(authProvider).loginWithPassword(email, password));
        } catch (...) {
        }
        return test::processUntil([&] { return status() != SessionStatus::loading; }) &&
               status() == SessionStatus::signedIn;
    }

    // Calls the client directly, past the sheet and its own checks, and returns the outcome
    // without acting on it. Signing out is left to finishAccountDeletion.
    AccountDeletionResult request()
    {
        return test::runTask(container->read(accountDeletionClientProvider)->request());
    }

    // Rules carry their own count, so one with count=1 is used up by the first request it matches.
    // A rule that does not parse fails the test and is not added.
    void fault(const char *rule)
    {
        sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
        ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
        server.faults().add(std::move(*parsed.rule));
    }
};

TEST_F(AccountDeletion, ScheduledTurnsTheAccountOff)
{
    ASSERT_TRUE(signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1")));
    const AccountDeletionResult result = request();
    const auto *scheduled = std::get_if<AccountDeletionScheduled>(&result);
    ASSERT_TRUE(scheduled);
    ASSERT_TRUE(scheduled->deleteBy);
    // Whole hours, rounded down. A deadline 14 days ahead is 336 hours, but a few seconds pass
    // before this line: 1209595 s / 3600 gives 335. Hence the range from 335 to 336.
    const qint64 days = QDateTime::currentDateTimeUtc().secsTo(*scheduled->deleteBy) / 3600;
    EXPECT_GE(days, 14 * 24 - 1);
    EXPECT_LE(days, 14 * 24);

    // Reports waiting in the outbox: this account's go with it, another user's stay.
    const std::optional<QString> self = reportComposerSubject(*container);
    // Read while still signed in, because the session that names the composer is gone after the
    // sign-out.
    ASSERT_TRUE(self);
    const auto outbox = container->read(reportOutboxStoreProvider);
    // Two entries that differ in ID and composer, so the check below can tell a selective wipe
    // from one that empties the whole outbox.
    for (const auto &[id, sub] : {std::pair{"mine", *self}, std::pair{"theirs", QStringLiteral("someone-else")}}) {
        OutboxEntry e;
        e.reportId = QString::fromLatin1(id);
        e.payload = QStringLiteral("{}");
        e.createdAt = QDateTime::currentDateTimeUtc();
        e.composerSub = sub;
        outbox->enqueue(e);
    }

    // Only this step acts on the result: it clears the account's local data and ends the session.
    test::runTask(finishAccountDeletion(*container, result));
    EXPECT_EQ(status(), SessionStatus::signedOut);
    ASSERT_EQ(outbox->pending().size(), 1u);
    EXPECT_EQ(outbox->pending().front().reportId, QStringLiteral("theirs"));
    // The account is off: signing in again is refused.
    EXPECT_FALSE(signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1")));
}

TEST_F(AccountDeletion, RefusalsAndFailures)
{
    ASSERT_TRUE(signIn(QStringLiteral("manager@demo.vorantis.test"), QStringLiteral("Manager-demo-1")));
    // `rule` fakes the server's answer, and `result` is what the client must make of it.
    struct Case {
        const char *rule;
        AccountDeletionResult result;
    };
    // A 200 counts as failed unless its body is an object saying "scheduled". A 409 is a demo
    // refusal only with the code demo_account, found under "detail" or at the top level. Its
    // message is trimmed, so "  Not this one.  " loses its spaces, and a blank or non-text message
    // gives way to the standard wording. Any other status is kept as the failure code, while a
    // dropped connection has none.
    const std::vector<Case> cases = {
        {"POST /me/account-deletion status=200 count=1 body={\"status\":\"pending\"}",
         AccountDeletionFailed{200}},
        {"POST /me/account-deletion status=200 count=1 body=[\"scheduled\"]", AccountDeletionFailed{200}},
        {"POST /me/account-deletion status=409 count=1 "
         "body={\"detail\":{\"error\":\"demo_account\",\"message\":\"  Not this one.  \"}}",
         AccountDeletionDemoRefused{QStringLiteral("Not this one.")}},
        {"POST /me/account-deletion status=409 count=1 body={\"error\":\"demo_account\",\"message\":\"Top "
         "level.\"}",
         AccountDeletionDemoRefused{QStringLiteral("Top level.")}},
        {"POST /me/account-deletion status=409 count=1 "
         "body={\"detail\":{\"error\":\"demo_account\",\"message\":\" \"}}",
         AccountDeletionDemoRefused{kDemoAccountRefusal}},
        {"POST /me/account-deletion status=409 count=1 "
         "body={\"detail\":{\"error\":\"demo_account\",\"message\":7}}",
         AccountDeletionDemoRefused{kDemoAccountRefusal}},
        {"POST /me/account-deletion status=409 count=1 body={\"detail\":\"Already asked.\"}",
         AccountDeletionFailed{409}},
        {"POST /me/account-deletion status=500 count=1", AccountDeletionFailed{500}},
        {"POST /me/account-deletion status=503 count=1", AccountDeletionFailed{503}},
        {"POST /me/account-deletion drop count=1", AccountDeletionFailed{std::nullopt}},
    };
    // One session serves all cases, since none of these answers lets the request reach the
    // account. Each rule is spent by its own case.
    for (const Case &c : cases) {
        deletionRequests = 0;
        fault(c.rule);
        EXPECT_EQ(request(), c.result) << c.rule;
        // Sent once: a failure is never retried behind the user's back.
        EXPECT_EQ(deletionRequests, 1) << c.rule;
    }
    // None of them touched the account.
    EXPECT_EQ(status(), SessionStatus::signedIn);
}

// A request whose answer is lost is sent once, then "/me" is read with the
// account's token: refused, the account was turned off; answered, it was not.
TEST_F(AccountDeletion, AnAnswerLostIsToldByWhetherTheAccountStillAnswers)
{
    int meReads = 0;
    // Takes the place of the constructor's handler, so deletions have to be counted here as well.
    // If both ran, one request would count as 2.
    server.onReply([&](const QByteArray &method, const QString &path, int) {
        if (method == "POST" && path == QLatin1String("/me/account-deletion"))
            ++deletionRequests;
        if (method == "GET" && path == QLatin1String("/me"))
            ++meReads;
    });
    // Several faults can be combined, so the request and the check that follows it can fail
    // independently.
    struct Case {
        const char *email, *password;
        std::vector<const char *> faults;
        AccountDeletionResult result;
        bool stillOn; // the account signs in afterwards
    };
    // Each case needs its own account, because the second and third are really turned off. With a
    // plain drop nothing was applied, "/me" answers, and the result is a failure. With
    // commit_then_drop "/me" is refused, which proves the deletion, but the deadline was lost with
    // the answer and stays empty. In the third case the 404 proves neither, so the failure carries
    // a second field, true, for an unknown outcome.
    const std::vector<Case> cases = {
        {"manager@demo.vorantis.test",
         "Manager-demo-1",
         {"POST /me/account-deletion drop count=1"},
         AccountDeletionFailed{},
         true},
        {"operator@demo.vorantis.test",
         "Operator-demo-1",
         {"POST /me/account-deletion commit_then_drop count=1"},
         AccountDeletionScheduled{},
         false},
        // A 404 is not sent again by the transport: the account cannot be checked.
        {"admin@demo.vorantis.test",
         "Admin-demo-1",
         {"POST /me/account-deletion commit_then_drop count=1", "GET /me status=404 count=1"},
         AccountDeletionFailed{std::nullopt, true},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        const QString email = QString::fromLatin1(c.email), password = QString::fromLatin1(c.password);
        ASSERT_TRUE(signIn(email, password));
        // Added after signing in, so that no request of the login can use up a rule meant for the
        // deletion.
        for (const char *rule : c.faults)
            fault(rule);
        // Reset after the login too, so that only the traffic of request() is counted.
        deletionRequests = 0;
        meReads = 0;
        EXPECT_EQ(request(), c.result);
        EXPECT_EQ(deletionRequests, 1) << "sent once";
        EXPECT_EQ(meReads, 1) << "read back once";
        EXPECT_EQ(status(), SessionStatus::signedIn) << "the read ends no session by itself";
        test::runTask(container->notifier(authProvider).logout());
        // Signing in afresh asks the backend itself whether the account is on, independent of what
        // the client concluded.
        EXPECT_EQ(signIn(email, password), c.stillOn);
        // Also runs after a refused login, so the next account starts from a signed-out state.
        test::runTask(container->notifier(authProvider).logout());
    }
}

TEST_F(AccountDeletion, TheDemoAccountIsRefusedByTheBackend)
{
    ASSERT_TRUE(signIn(QStringLiteral("demo@vorantis.test"), QStringLiteral("Shared-demo-1")));
    // The request really goes out here, so the refusal is the server's. The sheet refuses a demo
    // session earlier, without sending anything.
    const AccountDeletionResult result = request();
    EXPECT_EQ(result, AccountDeletionResult(AccountDeletionDemoRefused{kDemoAccountRefusal}));
    // Finishing with a refusal must neither wipe nor sign out, so the session survives.
    test::runTask(finishAccountDeletion(*container, result));
    EXPECT_EQ(status(), SessionStatus::signedIn);
}

// The account page's row opens the sheet; what it sends and what follows.
struct AccountDeletionSheetFlow : AccountDeletion {
    // Declared before the window, so the theme is still in place while the window is destroyed.
    test::ThemeScope theme{AppearanceMode::dark};
    QWidget window;

    // What the account page's "Delete account" row does when tapped.
    static const SettingsAction &deleteAction()
    {
        // Searches the settings as the application defines them, so the test follows the row's
        // real action. Blocks that are not cards are passed over, and a missing row throws, which
        // fails the test at once.
        for (const SettingsBlock &block : accountSection()->blocks)
            if (const SettingsCardBlock *card = block.card())
                for (const SettingsItem &item : card->items)
                    if (item.label == QLatin1String("Delete account"))
                        return std::get<SettingsAction>(item.kind);
        throw std::logic_error("no Delete account row");
    }

    // Opens the sheet by way of the row's action and returns null if none appears, so callers
    // assert on the result before using it.
    AccountDeletionSheet *openSheet()
    {
        // The width decides how the sheet is presented: at 1000 it is hosted as a dialog, which
        // one of the tests checks.
        window.resize(1000, 700);
        window.show();
        test::probe(deleteAction().onTap(SettingsContext{*container, &window}));
        // The sheet is created as the event loop runs, so it is looked for until it turns up.
        test::processUntil(
            [&] { return test::findByKey(&window, QStringLiteral("account-deletion-sheet")); });
        return test::findByKey<AccountDeletionSheet>(&window, QStringLiteral("account-deletion-sheet"));
    }

    // Clicks the button with this key. The assertion leaves only this helper, so after a missing
    // button the test goes on to its own checks, already marked as failed.
    void press(const char *key)
    {
        QWidget *button = test::findByKey(&window, QString::fromUtf8(key));
        ASSERT_TRUE(button) << key;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static QString title(AccountDeletionSheet *sheet) { return sheet->body()->titleLabel()->text(); }
    // Compares only the beginning, so a long paragraph can be recognised by its first words. The
    // title is left out, so a match always comes from the body.
    static bool shows(AccountDeletionSheet *sheet, const QString &start)
    {
        for (const QLabel *label : sheet->body()->findChildren<QLabel *>())
            if (label != sheet->body()->titleLabel() && label->text().startsWith(start))
                return true;
        return false;
    }
};

TEST_F(AccountDeletionSheetFlow, ScheduledThenOkWipesAndSignsOut)
{
    ASSERT_TRUE(signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1")));
    // A QPointer turns null when the sheet is deleted, so the waits below can test it before every
    // use and can also notice that it has gone.
    QPointer<AccountDeletionSheet> sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(SolvaneDialogScope::hosts(sheet)) << "a dialog on a wide window";
    EXPECT_EQ(title(sheet), QStringLiteral("Delete your account?"));

    press("account-deletion-send");
    // The sheet stays open with its result until the user closes it, which gives the test time to
    // look at the state in between.
    ASSERT_TRUE(test::processUntil([&] { return sheet && sheet->lastResult().has_value(); }));
    EXPECT_EQ(title(sheet), QStringLiteral("Account scheduled for deletion"));
    EXPECT_EQ(status(), SessionStatus::signedIn) << "nothing happens before the sheet is closed";

    // Closing is what triggers the wipe and the sign-out, and both run asynchronously, so the
    // status is waited for.
    press("account-deletion-close");
    EXPECT_TRUE(test::processUntil([&] { return status() == SessionStatus::signedOut; }));
    EXPECT_EQ(deletionRequests, 1);
}

TEST_F(AccountDeletionSheetFlow, TheDemoSessionIsRefusedWithoutAsking)
{
    ASSERT_TRUE(signIn(QStringLiteral("demo@vorantis.test"), QStringLiteral("Shared-demo-1")));
    QPointer<AccountDeletionSheet> sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(shows(sheet, QStringLiteral("This is the shared demo account")))
        << "the demo paragraph first";

    // The sheet recognises the demo session and fills in the refusal itself. The button still
    // works and leaves a result, as after a real request.
    press("account-deletion-send");
    ASSERT_TRUE(test::processUntil([&] { return sheet && sheet->lastResult().has_value(); }));
    // A refusal keeps the question as its title; only a scheduled deletion changes it.
    EXPECT_EQ(title(sheet), QStringLiteral("Delete your account?"));
    EXPECT_TRUE(shows(sheet, kDemoAccountRefusal));
    press("account-deletion-close");
    // Waits until the sheet is gone, so that a request or sign-out set off by closing it would
    // show in the checks below.
    test::processUntil([&] { return !sheet; });
    EXPECT_EQ(deletionRequests, 0);
    EXPECT_EQ(status(), SessionStatus::signedIn);
}

TEST(AccountDeletionClose, WipesBeforeSigningOutAndSignsOutWhateverTheWipeDoes)
{
    // `trace` lists the steps expected, in order. An empty list means that closing does nothing.
    struct Case {
        const char *what;
        std::optional<AccountDeletionResult> result;
        bool wipeFails;
        QStringList trace;
    };
    const QStringList both{QStringLiteral("wipe"), QStringLiteral("logout")};
    // Only a scheduled deletion acts. A wipe that fails must not keep the user signed in, so the
    // logout still follows it; a failure, a refusal or no result at all leaves data and session
    // alone.
    const std::vector<Case> cases = {
        {"scheduled", AccountDeletionScheduled{}, false, both},
        {"scheduled, the wipe fails", AccountDeletionScheduled{}, true, both},
        {"failed", AccountDeletionFailed{500}, false, {}},
        {"demo refusal", AccountDeletionDemoRefused{kDemoAccountRefusal}, false, {}},
        {"closed before any request", std::nullopt, false, {}},
    };
    for (const Case &c : cases) {
        QStringList trace;
        auto wipe = [&]() -> QCoro::Task<> {
            // Recorded before the throw, so a failing wipe still leaves its mark and the order can
            // be checked.
            trace << QStringLiteral("wipe");
            if (c.wipeFails)
                throw std::runtime_error("disk full");
            co_return;
        };
        auto logout = [&]() -> QCoro::Task<> {
            trace << QStringLiteral("logout");
            co_return;
        };
        // This overload takes the two steps as functions, so the order is tested without an
        // application. An error escaping from the wipe would come out of runTask and fail the
        // test.
        test::runTask(finishAccountDeletion(c.result, wipe, logout));
        EXPECT_EQ(trace, c.trace) << c.what;
    }
    // Without a cache database the wipe has nothing to do and does not fail.
    EXPECT_NO_THROW(test::runTask(wipeLocalAccountData(nullptr)));
}

TEST(AccountDeletionWording, DeadlinesAndLabels)
{
    // Offsets are in seconds east of UTC, so the western zone is negative.
    const QTimeZone east(3600), west(-5 * 3600), utc(0);
    // Half an hour before midnight, so the zone decides the date: one hour east it is 00:30 on the
    // 6th, five hours west 18:30 on the 5th.
    const QDateTime lateOnTheFifth(QDate(2027, 1, 5), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(deleteByLabel(lateOnTheFifth, east), QStringLiteral("6 Jan 2027"));
    EXPECT_EQ(deleteByLabel(lateOnTheFifth, utc), QStringLiteral("5 Jan 2027"));
    EXPECT_EQ(deleteByLabel(lateOnTheFifth, west), QStringLiteral("5 Jan 2027"));
    // A single-digit day is written without a leading zero.
    EXPECT_EQ(deleteByLabel(QDateTime(QDate(2027, 12, 1), QTime(9, 0), Qt::UTC), utc),
              QStringLiteral("1 Dec 2027"));

    struct Parse {
        boost::json::value value;
        std::optional<QDateTime> instant;
    };
    // Spaces around the text are ignored, milliseconds are kept and an offset is applied: 00:30 at
    // +01:00 is 23:30 UTC the day before. Text that is no date, a bare number and null give no
    // deadline instead of an error.
    const std::vector<Parse> parses = {
        {boost::json::string(" 2027-01-05T23:30:00Z "), lateOnTheFifth},
        {boost::json::string("2027-01-05T23:30:00.250Z"), lateOnTheFifth.addMSecs(250)},
        {boost::json::string("2027-01-06T00:30:00+01:00"), lateOnTheFifth},
        {boost::json::string("in two weeks"), std::nullopt},
        {boost::json::string(""), std::nullopt},
        {boost::json::value(1799000000), std::nullopt},
        {boost::json::value(nullptr), std::nullopt},
    };
    for (const Parse &p : parses) {
        const auto parsed = parseDeleteBy(p.value);
        EXPECT_EQ(parsed.has_value(), p.instant.has_value()) << boost::json::serialize(p.value);
        // A mismatch in presence has already been reported above, so the instants are compared
        // only where both exist.
        if (parsed && p.instant) {
            // Milliseconds since the epoch compare the instants themselves, whatever zone each
            // value is expressed in.
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), p.instant->toMSecsSinceEpoch());
        }
    }

    // A deadline written with an offset is an instant like any other: labelled in local time, not
    // on the day the offset names.
    const auto offset = parseDeleteBy(boost::json::string("2027-01-06T00:30:00+01:00"));
    ASSERT_TRUE(offset);
    // The text names the 6th, but the instant is 23:30 UTC on the 5th, which is 18:30 in the
    // western zone.
    EXPECT_EQ(deleteByLabel(*offset, west), QStringLiteral("5 Jan 2027"));
    EXPECT_EQ(deleteByLabel(*offset, east), QStringLiteral("6 Jan 2027"));

    EXPECT_EQ(accountDeletionScheduledMessage(lateOnTheFifth, east),
              QStringLiteral("Your account is turned off and will be permanently deleted by 6 Jan 2027. "
                             "You'll be signed out now."));
    // Without a deadline the message falls back to the period of 14 days, as after a lost answer.
    EXPECT_EQ(accountDeletionScheduledMessage(std::nullopt, east),
              QStringLiteral("Your account is turned off and will be permanently deleted within 14 days. "
                             "You'll be signed out now."));
}

TEST(AccountDeletionWording, FactsAndSheetStates)
{
    const QStringList facts = accountDeletionFacts(QStringLiteral("jo@example.com"), false);
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(facts.size(), 4);
    EXPECT_EQ(facts[0],
              QStringLiteral("Deleting turns your account (jo@example.com) off at once and signs you out "
                             "on every device."));
    // Without an address the brackets go too, and the sentence still reads properly.
    EXPECT_EQ(accountDeletionFacts(QString(), false)[0],
              QStringLiteral("Deleting turns your account off at once and signs you out on every device."));
    const QStringList demoFacts = accountDeletionFacts(QStringLiteral("demo@vorantis.test"), true);
    ASSERT_EQ(demoFacts.size(), 5);
    EXPECT_TRUE(demoFacts[0].startsWith(QStringLiteral("This is the shared demo account")));
    // A demo account gets its own paragraph in front of the same four facts, hence five in all.
    EXPECT_EQ(demoFacts.mid(1), accountDeletionFacts(QStringLiteral("demo@vorantis.test"), false));

    using K = AccountDeletionActionKind;
    const QString ask = QStringLiteral("Delete your account?");
    const QString warning = QStringLiteral(
        "We couldn't confirm your request with Vorantis. Check your connection and try again.");
    const QTimeZone utc(0);
    // `last` is the latest result, empty before the first request, and `busy` is set while one is
    // under way. Together they must determine the whole content of the sheet.
    struct Case {
        const char *what;
        std::optional<AccountDeletionResult> last;
        bool busy;
        AccountDeletionSheetContent content;
    };
    // While sending, both buttons have their fifth flag cleared and only the send button has its
    // sixth set. After a failure the facts stay and the button reads "Try again"; the text depends
    // on what is known: a status such as 503 means the account is unchanged, no status that the
    // request is unconfirmed, and the second field that the account may be off. A demo refusal and
    // a scheduled deletion replace the facts and leave one button, which closes the sheet.
    const std::vector<Case> cases = {
        {"first view",
         std::nullopt,
         false,
         {ask,
          facts,
          {},
          {{"Cancel", K::cancel, false, false, true, false},
           {"Delete account", K::send, true, true, true, false}}}},
        {"sending",
         std::nullopt,
         true,
         {ask,
          facts,
          {},
          {{"Cancel", K::cancel, false, false, false, false},
           {"Delete account", K::send, true, true, false, true}}}},
        {"refused",
         AccountDeletionFailed{503},
         false,
         {ask,
          facts,
          QStringLiteral(
              "Vorantis turned the request down, so your account is unchanged. Try again in a moment."),
          {{"Cancel", K::cancel, false, false, true, false},
           {"Try again", K::send, true, true, true, false}}}},
        {"failed without an answer",
         AccountDeletionFailed{},
         false,
         {ask,
          facts,
          warning,
          {{"Cancel", K::cancel, false, false, true, false},
           {"Try again", K::send, true, true, true, false}}}},
        {"lost, and the account could not be checked",
         AccountDeletionFailed{std::nullopt, true},
         false,
         {ask,
          facts,
          QStringLiteral(
              "Your account may have been turned off: no answer came back and Vorantis could not be "
              "asked again. If signing in fails from now on, it was."),
          {{"Cancel", K::cancel, false, false, true, false},
           {"Try again", K::send, true, true, true, false}}}},
        {"demo refusal",
         AccountDeletionDemoRefused{QStringLiteral("No.")},
         false,
         {ask, {QStringLiteral("No.")}, {}, {{"Close", K::close, true}}}},
        {"scheduled",
         AccountDeletionScheduled{std::nullopt},
         false,
         {QStringLiteral("Account scheduled for deletion"),
          {accountDeletionScheduledMessage(std::nullopt, utc)},
          {},
          {{"OK", K::close, true}}}},
    };
    // The content is compared as a whole, so a changed text, flag or button order fails the case
    // named in the message.
    for (const Case &c : cases)
        EXPECT_EQ(accountDeletionSheetFor(c.last, c.busy, QStringLiteral("jo@example.com"), false, utc),
                  c.content)
            << c.what;
}

} // namespace

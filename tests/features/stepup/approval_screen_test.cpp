// The approval screen against a scripted client: the time-left line, how the
// outcome is derived, what each outcome shows and offers, and what approving
// and denying record.

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/stepup/approval_screen.h"
#include "tests/features/stepup/stepup_fakes.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vo;
using namespace std::chrono_literals;

namespace {

// Puts a scripted client, a fake passkey bridge and a fake clock behind the approval screen and
// checks what it shows, offers and sends. The first two tests call the time-left and outcome
// functions directly, with a table of inputs. The rest go through ApprovalFlow: a test scripts the
// client's answers, calls open() to build a screen and wait for its load, then tap() to press a
// button and wait for the result. Parts are looked up by key, so the tests depend on those keys
// and on exact wording. Expiries are set relative to kNow, where the fake clock also starts, so
// results don't depend on the real time.
const QDateTime kNow = QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);

// Minutes are rounded down, so 299'000 ms (4 min 59 s) reads as 4 min and 90'000 ms as 1 min. The
// wording changes just below 60'000 ms, and an expiry equal to now already counts as expired.
TEST(StepUpExpiryLine, TimeLeftInWholeMinutes)
{
    struct Case {
        // Offset of the expiry from kNow in milliseconds; empty stands for a request without an
        // expiry, which must give no line at all rather than an empty one.
        std::optional<qint64> inMs;
        std::optional<QString> line;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {90'000, QStringLiteral("Expires in 1 min")},
        {30'000, QStringLiteral("Expires in less than a minute")},
        {60'000, QStringLiteral("Expires in 1 min")},
        {59'999, QStringLiteral("Expires in less than a minute")},
        {299'000, QStringLiteral("Expires in 4 min")},
        {0, QStringLiteral("Expired")},
        {-5'000, QStringLiteral("Expired")},
    };
    for (const Case &c : cases) {
        const std::optional<QDateTime> at =
            c.inMs ? std::optional<QDateTime>(kNow.addMSecs(*c.inMs)) : std::nullopt;
        // The -1 in the failure message marks the case without an expiry; no case uses -1 as its
        // offset, so the two can't be confused.
        EXPECT_EQ(stepUpExpiryLine(at, kNow), c.line) << (c.inMs ? *c.inMs : -1);
    }
}

// An outcome the screen has recorded wins over whatever the request says. Without one the status
// decides, and a pending request whose expiry has been reached counts as expired.
TEST(ApprovalOutcome, RecordedFirstThenTheRequest)
{
    using O = ApprovalScreen::Outcome;
    struct Case {
        const char *status;
        std::optional<qint64> expiresInS;
        // What the screen has already recorded from its own action; empty when the request alone
        // must decide.
        std::optional<O> recorded;
        O outcome;
    };
    // The last row has an expiry 30 s in the past and still gives approved, because the recorded
    // outcome is looked at first. "verified" and "consumed" both give consumed, since either way
    // the approval has been used.
    const std::vector<Case> cases = {
        {"pending", 120, std::nullopt, O::pending},   {"pending", std::nullopt, std::nullopt, O::pending},
        {"denied", 120, std::nullopt, O::denied},     {"verified", 120, std::nullopt, O::consumed},
        {"consumed", 120, std::nullopt, O::consumed}, {"expired", 120, std::nullopt, O::expired},
        {"pending", 0, std::nullopt, O::expired}, // an expiry not after now
        {"pending", -30, std::nullopt, O::expired},   {"consumed", 120, O::handedOff, O::handedOff},
        {"pending", -30, O::approved, O::approved},
    };
    for (const Case &c : cases) {
        StepUpInfo info;
        info.status = QString::fromUtf8(c.status);
        // Without an offset expiresAt stays unset, and such a pending request stays pending
        // instead of counting as expired.
        if (c.expiresInS)
            info.expiresAt = kNow.addSecs(*c.expiresInS);
        EXPECT_EQ(ApprovalScreen::outcomeOf(c.recorded, info, kNow), c.outcome) << c.status;
    }
}

// Passkey options that make a request approvable from this device. Resetting them on a request
// takes the Approve button away, as the "no passkey options" case shows.
boost::json::object approvalOptions()
{
    return {{"challenge", "Y2hhbGxlbmdl"},
            {"rpId", "app.vorantis.test"},
            {"allowCredentials",
             boost::json::array{boost::json::object{{"id", "cred-1"}, {"type", "public-key"}}}}};
}

// A pending command request with each displayed field filled in. Its 90 s of life read as "Expires
// in 1 min", and tests copy it and change one field to reach another state.
StepUpInfo commandRequest()
{
    StepUpInfo info;
    info.status = QStringLiteral("pending");
    info.purpose = QStringLiteral("command");
    info.client = QStringLiteral("north-plant");
    info.label = QStringLiteral("Open vent");
    info.description = QStringLiteral("Vents boiler 2 to the stack");
    info.steps = {QStringLiteral("Open vent — PLC-2 relay 3 → ON")};
    info.deviceLabel = QStringLiteral("Ops desk");
    info.platform = QStringLiteral("linux");
    info.ipMasked = QStringLiteral("10.0.•.•");
    info.expiresAt = kNow.addSecs(90);
    info.passkeyOptions = approvalOptions();
    return info;
}

// A pending request that is not for a command: it has no label, steps or client, and gets the
// general wording about letting the device go ahead. It can still be approved, because it carries
// passkey options.
StepUpInfo plainRequest()
{
    StepUpInfo info;
    info.status = QStringLiteral("pending");
    info.purpose = QStringLiteral("passkey_add");
    info.expiresAt = kNow.addSecs(30);
    info.passkeyOptions = approvalOptions();
    return info;
}

// A UI context of the test's own, outliving every widget of it: the dark
// theme, the bundled fonts, and no motion, so a closed modal goes at once.
struct ApprovalThemeReset {
    // A member is built before the constructor body runs, so the theme and animation settings made
    // there land in this context.
    ScopedUiContext ui;
    ApprovalThemeReset()
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        UiContext::current().setAnimationsDisabled(true);
    }
};

struct ApprovalFlow : ::testing::Test {
    // Declared first so that it is destroyed last, after the screen and the container.
    ApprovalThemeReset theme;
    test::FakeClock clock{kNow};
    // Shared with the container's overrides, so a test can script new answers and read the
    // recorded calls after the container has been built.
    std::shared_ptr<test::ScriptedStepUpClient> client = std::make_shared<test::ScriptedStepUpClient>();
    std::shared_ptr<test::SoftwarePasskeyBridge> bridge = std::make_shared<test::SoftwarePasskeyBridge>();
    // The screen is built from a reference to this container, so the container must outlive it.
    // Members are destroyed in reverse order, so keep this one above the screen.
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<ApprovalScreen> screen;

    ApprovalFlow()
    {
        container = std::make_unique<reactive::Container>(test::stepUpOverrides(client, bridge, clock));
    }
    ~ApprovalFlow() override
    {
        // The screen goes first and the events it leaves behind are run while the client, bridge,
        // clock and theme still exist. Left to the member destructors, that queued work could run
        // after they are gone.
        screen.reset();
        test::drainEvents();
    }

    // Read by open(), so a test must set it before opening the screen.
    AppearanceMode mode = AppearanceMode::dark;

    // Replaces any screen from an earlier call with a fresh one for this id and returns once its
    // load has ended. The client's and bridge's scripts must be set before the call, because
    // loading starts here.
    void open(const QString &id = QStringLiteral("ch-1"))
    {
        // The old screen is destroyed and its leftover events run before the new one exists, so
        // late work of one case can't reach the next.
        screen.reset();
        test::drainEvents();
        screen = std::make_unique<ApprovalScreen>(*container, id);
        setTheme(screen.get(), vorantisTheme(mode));
        screen->resize(1280, 800);
        screen->show();
        // A load can end in two ways. A request that was read shows the lead, while a failed load
        // shows a status text with a Done button and no lead, so waiting for the lead alone would
        // not notice a failure.
        test::processUntil([&] { return part("approval-lead") || part("approval-done"); });
        test::drainEvents();
    }
    QWidget *part(const char *key) { return test::findByKey(screen.get(), QString::fromUtf8(key)); }
    // Gives an empty string both for a missing part and for one that is not a label. Where that
    // difference matters, check part() first.
    QString text(const char *key)
    {
        auto *label = qobject_cast<QLabel *>(part(key));
        return label ? label->text() : QString();
    }
    // Keys of the buttons that exist, in the fixed order deny, approve, done. This is not their
    // order on the screen, and expected lists must follow it.
    QStringList buttons()
    {
        QStringList keys;
        for (const char *k : {"approval-deny", "approval-approve", "approval-done"})
            if (part(k))
                keys << QString::fromUtf8(k);
        return keys;
    }
    // Labels in the order findChildren returns the rows; the list is empty when there is no card.
    QStringList rowLabels()
    {
        QStringList out;
        if (QWidget *card = part("approval-card"))
            for (auto *row : card->findChildren<SolvaneSettingRow *>())
                out << row->label();
        return out;
    }
    // Clicks a part and returns when the screen has stopped being busy. A missing part ends only
    // this helper, not the calling test, since ASSERT_TRUE returns from the function it stands in.
    void tap(const char *key)
    {
        QWidget *w = part(key);
        ASSERT_TRUE(w) << key;
        QTest::mouseClick(w, Qt::LeftButton);
        // The click merely starts the work; the answer arrives through the event loop, so the
        // checks after tap() would otherwise see the screen halfway.
        test::processUntil([&] { return !screen->isBusy(); });
        test::drainEvents();
    }
};

TEST_F(ApprovalFlow, WhatEachRequestShows)
{
    struct Case {
        const char *name;
        StepUpInfo info;
        bool authenticator;
        QString lead;
        QStringList buttons;
    };
    StepUpInfo consumed = commandRequest();
    consumed.status = QStringLiteral("consumed");
    // The status stays "pending" and the expiry lies one second back, so it is the clock that
    // turns this request into an expired one.
    StepUpInfo pastExpiry = commandRequest();
    pastExpiry.expiresAt = kNow.addSecs(-1);
    StepUpInfo noOptions = commandRequest();
    noOptions.passkeyOptions.reset();
    const QStringList done = {QStringLiteral("approval-done")};
    // Without a way to approve here, Deny is still offered, because denying needs no passkey; Done
    // takes the place of Approve.
    const QStringList denyDone = {QStringLiteral("approval-deny"), QStringLiteral("approval-done")};
    const QStringList denyApprove = {QStringLiteral("approval-deny"), QStringLiteral("approval-approve")};
    const std::vector<Case> cases = {
        {"a command", commandRequest(), true,
         "Approving sends this command to the equipment. Only approve it if you asked for it, or know who "
         "did.",
         denyApprove},
        {"no command", plainRequest(), true,
         "Approving lets the device that asked go ahead. Only approve it if you asked for it, or know who "
         "did.",
         denyApprove},
        {"already approved", consumed, true, "This request was already approved.", done},
        {"past its expiry while still open", pastExpiry, true,
         "This request expired. Nothing was sent. Start again from the device that asked.", done},
        {"no authenticator", commandRequest(), false,
         "This device has no passkey, so it cannot approve. Approve from a device that has one, or use a "
         "texted or "
         "emailed code on the device that asked.",
         denyDone},
        {"no passkey options", noOptions, true,
         "This request can't be approved with a passkey from here. Use a texted or emailed code on the "
         "device that "
         "asked.",
         denyDone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both the authenticator and the answer must be in place before open(), which builds the
        // screen and loads the request. The request is captured by value, so the script doesn't
        // depend on the loop's variable.
        bridge->available = c.authenticator;
        client->onGet = [info = c.info] { return info; };
        open();
        EXPECT_EQ(text("approval-title"), QStringLiteral("Approve this?"));
        EXPECT_EQ(text("approval-lead"), c.lead);
        EXPECT_EQ(buttons(), c.buttons);
    }
}

TEST_F(ApprovalFlow, TheRequestsRows)
{
    client->onGet = [] { return commandRequest(); };
    open();
    // Row order is part of the expectation: the command, its site, one row per step, the device
    // that asked, and the time left. The 90 s expiry rounds down to 1 min.
    EXPECT_EQ(rowLabels(), (QStringList{"Open vent", "Site", "Open vent — PLC-2 relay 3 → ON",
                                        "Requested from", "Expires in 1 min"}));
    // Positions follow the label list above: 0 is the command, 1 the site and 3 the requesting
    // device. A new row placed before any of them shifts these indexes.
    const auto rows = part("approval-card")->findChildren<SolvaneSettingRow *>();
    EXPECT_EQ(rows.at(0)->subtitle(), QStringLiteral("Vents boiler 2 to the stack"));
    EXPECT_EQ(rows.at(1)->value(), std::optional<QString>(QStringLiteral("north-plant")));
    // Built from deviceLabel, platform and ipMasked, in that order.
    EXPECT_EQ(rows.at(3)->subtitle(), QStringLiteral("Ops desk · linux · 10.0.•.•"));
    auto *approve = qobject_cast<SolvaneButton *>(part("approval-approve"));
    ASSERT_TRUE(approve);
    EXPECT_EQ(approve->accessibleName(), QStringLiteral("Approve: Use a passkey on this device"));

    // Nothing but the command (a row named "Command" when it has no label) and the time left.
    StepUpInfo bare;
    // Site, steps and device are left empty, and their rows must disappear rather than show
    // blanks. The description still earns a command row, although neither a label nor a purpose is
    // set.
    bare.status = QStringLiteral("pending");
    bare.description = QStringLiteral("Reset the alarm horn");
    bare.expiresAt = kNow.addSecs(30);
    client->onGet = [bare] { return bare; };
    open(QStringLiteral("ch-2"));
    EXPECT_EQ(rowLabels(), (QStringList{"Command", "Expires in less than a minute"}));
}

// A submission whose connection drops before the answer; the request, read
// again, is `after`.
std::function<StepUpVerified(boost::json::object)> lostThenRead(test::ScriptedStepUpClient &client,
                                                                std::function<StepUpInfo()> after)
{
    // The returned function keeps this bare pointer, so the client must outlive it. The fixture's
    // client does, and it also holds the function itself.
    test::ScriptedStepUpClient *c = &client;
    return [c, after](boost::json::object) -> StepUpVerified {
        // The script for reading is swapped at the moment of submission. The first load therefore
        // sees the open request, and the read after the lost answer gets what `after` returns.
        c->onGet = after;
        // A network error with no HTTP status and no refusal code is what tells a lost answer from
        // a refusal, where the server did decide.
        throw StepUpException(std::make_shared<NetworkException>(QStringLiteral("No network connection")),
                              std::nullopt, std::nullopt, std::nullopt);
    };
}

StepUpInfo requestWithStatus(const char *status)
{
    StepUpInfo info = commandRequest();
    info.status = QString::fromUtf8(status);
    return info;
}

// Each case opens a request, presses one button and checks the resulting lead, error and buttons.
// A settled outcome leaves only Done; one that is still open keeps Deny and Approve so the user
// can try again.
TEST_F(ApprovalFlow, ApprovingAndDenyingRecordTheOutcome)
{
    struct Case {
        const char *name;
        StepUpInfo info;
        const char *action;
        std::function<void(test::ScriptedStepUpClient &)> script;
        QString lead;
        // Empty means that no error part may exist at all.
        std::optional<QString> error;
        QStringList buttons;
    };
    const QStringList done = {QStringLiteral("approval-done")};
    const QStringList denyApprove = {QStringLiteral("approval-deny"), QStringLiteral("approval-approve")};
    const std::vector<Case> cases = {
        {"approved, a command",
         commandRequest(),
         "approval-approve",
         [](auto &) {},
         "Approved. The command is being sent to the equipment now; the device that asked shows its "
         "progress.",
         {},
         done},
        {"approved, no command",
         plainRequest(),
         "approval-approve",
         [](auto &) {},
         "Approved. The device that asked can go ahead.",
         {},
         done},
        {"approved, but the hand-over is unknown", commandRequest(), "approval-approve",
         [](auto &c) {
             // This refusal comes after the approval was accepted, so the screen must show it as
             // approved and drop the buttons. Offering Approve again could send the command twice.
             c.onPasskey = [](boost::json::object) -> StepUpVerified {
                 throw test::stepUpRefusal(502, QStringLiteral("dispatch_unknown"));
             };
         },
         "Approved. The device that asked shows what happened to the command.",
         "The command may or may not have reached the site. Its record is being confirmed — check the run "
         "before "
         "trying again.",
         done},
        {"approval answered with another status", commandRequest(), "approval-approve",
         [](auto &c) {
             // An answer that arrives without an error is not enough: with a status of "pending"
             // the approval is not recorded and both buttons stay.
             c.onPasskey = [](boost::json::object) {
                 return StepUpVerified{QStringLiteral("pending"), std::nullopt};
             };
         },
         "Approving sends this command to the equipment. Only approve it if you asked for it, or know who "
         "did.",
         "Couldn't approve. Try again.", denyApprove},
        {"denied",
         commandRequest(),
         "approval-deny",
         [](auto &) {},
         "Denied. Nothing was sent to the equipment.",
         {},
         done},
        {"denial of a request already used", commandRequest(), "approval-deny",
         [](auto &c) {
             // The refusal code settles the outcome although the loaded request still says
             // pending, and the error text is shown beside the new lead.
             c.onDeny = [] { throw test::stepUpRefusal(409, QStringLiteral("challenge_consumed")); };
         },
         "This request was already approved.", "This verification was already used. Start again.", done},
        {"denial of an expired request", commandRequest(), "approval-deny",
         [](auto &c) {
             // The loaded request has 90 s left on the fake clock, so it is the server's refusal
             // and not the local time that makes it expired.
             c.onDeny = [] { throw test::stepUpRefusal(410, QStringLiteral("challenge_expired")); };
         },
         "This request expired. Nothing was sent. Start again from the device that asked.",
         "This verification expired. Start again.", done},
        {"denial failing otherwise", commandRequest(), "approval-deny",
         [](auto &c) {
             // This code says nothing about the request itself, so the outcome stays open and Deny
             // can be pressed again.
             c.onDeny = [] { throw test::stepUpRefusal(503, QStringLiteral("stepup_unavailable")); };
         },
         "Approving sends this command to the equipment. Only approve it if you asked for it, or know who "
         "did.",
         "Verification is unavailable right now. Try again in a moment.", denyApprove},
        // Answers lost on the way: the request read again tells what happened.
        {"approval lost, yet the request is verified", commandRequest(), "approval-approve",
         [](auto &c) { c.onPasskey = lostThenRead(c, [] { return requestWithStatus("consumed"); }); },
         "Approved. The command is being sent to the equipment now; the device that asked shows its "
         "progress.",
         {}, done},
        {"approval lost, the request still open", commandRequest(), "approval-approve",
         [](auto &c) { c.onPasskey = lostThenRead(c, [] { return requestWithStatus("pending"); }); },
         "Approving sends this command to the equipment. Only approve it if you asked for it, or know who "
         "did.",
         "The answer was lost on the way and your approval was not counted. Try again.", denyApprove},
        {"approval lost, the request unreadable", commandRequest(), "approval-approve",
         [](auto &c) {
             // The lambda only throws, so its return type must be spelled out; it would otherwise
             // be deduced as void and not fit the expected function type. With neither answer
             // readable, the screen may claim neither approval nor failure.
             c.onPasskey = lostThenRead(c, []() -> StepUpInfo { throw std::runtime_error("no answer"); });
         },
         "Approving sends this command to the equipment. Only approve it if you asked for it, or know who "
         "did.",
         "Your approval may have gone through: its answer was lost and we couldn't check. The device that "
         "asked shows what happened.",
         denyApprove},
        {"denial lost, yet the request is denied", commandRequest(), "approval-deny",
         [](auto &c) {
             // lostThenRead makes a function shaped for passkey submissions. A denial takes no
             // argument, so it is wrapped and given an empty object, which it ignores before
             // throwing.
             auto lost = lostThenRead(c, [] { return requestWithStatus("denied"); });
             c.onDeny = [lost] { lost({}); };
         },
         "Denied. Nothing was sent to the equipment.", {}, done},
        {"denial lost, the request still open", commandRequest(), "approval-deny",
         [](auto &c) {
             auto lost = lostThenRead(c, [] { return requestWithStatus("pending"); });
             c.onDeny = [lost] { lost({}); };
         },
         "Approving sends this command to the equipment. Only approve it if you asked for it, or know who "
         "did.",
         "The answer was lost on the way and your denial was not counted. Try again.", denyApprove},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The client is shared by all the cases, so handlers and recorded calls of the previous
        // one are cleared. An empty script then gets the client's default answers, which accept
        // the action.
        client->onPasskey = nullptr;
        client->onDeny = nullptr;
        client->calls.clear();
        c.script(*client);
        // Set after the script has run, so a script that assigned onGet directly would be
        // overwritten here. lostThenRead avoids this by assigning it later, during the submission.
        client->onGet = [info = c.info] { return info; };
        open();
        tap(c.action);
        EXPECT_EQ(text("approval-lead"), c.lead);
        // Looks for the part itself first, so that a missing error line isn't mistaken for an
        // empty one.
        EXPECT_EQ(part("approval-error") ? std::optional<QString>(text("approval-error")) : std::nullopt,
                  c.error);
        EXPECT_EQ(buttons(), c.buttons);
        // Exactly one submission, even when the answer was lost: the screen finds out what
        // happened by reading the request again, not by sending the action a second time.
        EXPECT_EQ(
            client->count(QString::fromUtf8(c.action) == QLatin1String("approval-deny") ? "deny" : "passkey"),
            1);
    }
}

// Dismissing the prompt is the user's choice and not a failure: no error appears, both buttons
// stay and the client receives no submission.
TEST_F(ApprovalFlow, DismissingThePasskeyPromptLeavesTheScreenAsItWas)
{
    bridge->dismiss = true;
    client->onGet = [] { return commandRequest(); };
    open();
    tap("approval-approve");
    EXPECT_EQ(bridge->prompts, 1);
    EXPECT_FALSE(part("approval-error"));
    EXPECT_EQ(buttons(), (QStringList{"approval-deny", "approval-approve"}));
    EXPECT_EQ(client->count("passkey"), 0);
}

TEST_F(ApprovalFlow, ClosingTheScreenDuringThePasskeyPromptSubmitsNothing)
{
    client->onGet = [] { return commandRequest(); };
    open();
    // Holds the prompt open until the test completes it, which makes room for closing the screen
    // in between.
    bridge->prompt.emplace();
    // Clicked directly because tap() would wait for the screen to finish, while the prompt is
    // still unanswered.
    QTest::mouseClick(part("approval-approve"), Qt::LeftButton);
    // The screen must be closed after the prompt has come up; closing it earlier would test a
    // different path.
    ASSERT_TRUE(test::processUntil([&] { return bridge->prompts == 1; }));
    screen.reset();
    // The passkey succeeds, but its screen is gone. The approval must end there, without touching
    // the destroyed screen or submitting the result.
    bridge->prompt->complete(true);
    test::drainEvents();
    EXPECT_EQ(client->count("passkey"), 0);
}

TEST_F(ApprovalFlow, AnIdThatIsNoSegmentSendsNothing)
{
    // An empty id leaves no path segment, and "." and ".." are dot segments that URL path
    // resolution removes, so a request built from them would go to another address.
    for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        SCOPED_TRACE(id.toStdString());
        open(id);
        EXPECT_EQ(text("approval-status"), QStringLiteral("Couldn't load this request."));
        EXPECT_EQ(buttons(), QStringList{QStringLiteral("approval-done")});
    }
    // Checked once after the loop, so it covers all three ids: not even the read of the request
    // may be sent.
    EXPECT_TRUE(client->calls.isEmpty()) << client->calls.join(',').toStdString();
}

TEST_F(ApprovalFlow, ALoadFailureShowsItsText)
{
    client->onGet = []() -> StepUpInfo {
        throw test::stepUpRefusal(403, QStringLiteral("not_while_acting"));
    };
    open();
    EXPECT_EQ(text("approval-status"), QStringLiteral("You can't do this while viewing as someone else."));
    EXPECT_EQ(buttons(), QStringList{QStringLiteral("approval-done")});
    // A refused load is not repeated by itself.
    EXPECT_EQ(client->count("get"), 1);
}

// The screen's states in each appearance, as the pictures written under
// VO_SNAPSHOT_DIR show them: on the appearance's own ground, with the parts
// each state offers, and at a phone's width with every part inside the window.
TEST_F(ApprovalFlow, EachStateIsDrawnInItsAppearanceAndFitsANarrowWindow)
{
    const QStringList denyApprove = {QStringLiteral("approval-deny"), QStringLiteral("approval-approve")};
    const QStringList done = {QStringLiteral("approval-done")};
    for (const AppearanceMode m : {AppearanceMode::dark, AppearanceMode::light}) {
        // Must come before open(), which hands this appearance's theme to the new screen.
        mode = m;
        const QString suffix = m == AppearanceMode::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        SCOPED_TRACE(suffix.toStdString());
        const auto shows = [&](const QString &name, const QStringList &offered) {
            SCOPED_TRACE(name.toStdString());
            const QImage image = test::snapshot(screen.get(), name + suffix);
            // A point close to the corner, where the bare ground is expected. It shows that the
            // screen paints its own appearance's background and not the one the application theme
            // was set to.
            EXPECT_TRUE(test::colorNear(test::pixelAt(image, QPointF(2, 2)), voColors(screen.get()).background));
            EXPECT_EQ(buttons(), offered);
            for (const QWidget *w : screen->findChildren<QWidget *>()) {
                // Separate windows have coordinates of their own, and hidden or empty widgets draw
                // nothing, so none of them can stick out of the screen.
                if (w->isWindow() || !w->isVisibleTo(screen.get()) || w->size().isEmpty())
                    continue;
                // Positions are mapped to the screen because a nested widget's own x is relative
                // to its parent. The check is horizontal only.
                const int left = w->mapTo(screen.get(), QPoint(0, 0)).x();
                EXPECT_GE(left, 0) << w->objectName().toStdString();
                EXPECT_LE(left + w->width(), screen->width()) << w->objectName().toStdString();
            }
        };
        client->onGet = [] { return commandRequest(); };
        bridge->available = true;
        open();
        shows(QStringLiteral("approval-pending"), denyApprove);
        client->onPasskey = [](boost::json::object) -> StepUpVerified {
            throw test::stepUpRefusal(504, QStringLiteral("dispatch_unknown"));
        };
        // The refusal scripted above has code dispatch_unknown, so this reaches the handed-off
        // state, where Done alone is left.
        tap("approval-approve");
        shows(QStringLiteral("approval-handed-off"), done);
        bridge->available = false;
        client->onGet = [] { return plainRequest(); };
        open(QStringLiteral("ch-2"));
        shows(QStringLiteral("approval-no-passkey"), {QStringLiteral("approval-deny"), QStringLiteral("approval-done")});
        open(QStringLiteral(".."));
        shows(QStringLiteral("approval-unusable"), done);
        client->onGet = [] { return commandRequest(); };
        bridge->available = true;
        open(QStringLiteral("ch-3"));
        // open() sizes each screen to 1280 by 800, so the narrow width has to be set afterwards,
        // and the events run so that the layout has settled before measuring.
        screen->resize(420, 800);
        test::drainEvents();
        shows(QStringLiteral("approval-compact"), denyApprove);
    }
}

} // namespace

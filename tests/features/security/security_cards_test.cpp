// The "Sign-in & verification" section on the whole client against the
// stand-in: the five cards as each account sees them, the demo session, the
// passkey sheet's rename and its removal through the step-up sheet answered
// with an e-mailed code, the error row in every card, approval devices moving
// between their lists, and the read-only refusal while viewing as someone.

#include "app/core/config/config_providers.h"
#include "app/core/network/network_providers.h"
#include "app/core/passkeys/passkey_bridge.h"
#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/controls/login_text_field.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/demo_session.h"
#include "app/features/security/security_providers.h"
#include "app/features/settings/registry/settings_registry.h"
#include "app/features/settings/sections/security_bodies.h"
#include "app/features/settings/sections/settings_sections.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "app/features/stepup/stepup_sheet.h"
#include "app/routing/app_router_provider.h"
#include "sim/faults/fault_rule.h"
#include "tests/app/composed_app.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/snapshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vo;
using namespace std::chrono_literals;

namespace {

// This platform's passkey facility as a test sets it: none by default, as on Linux.
class CardsPasskeyBridge final : public PasskeyBridge {
public:
    // Tests set this through the fixture's bridge pointer after start() and before showing the
    // screen. The client holds the same object, so the new value counts without rebuilding the
    // container.
    bool available = false;
    QCoro::Task<bool> isPlatformAuthenticatorAvailable() override { co_return available; }
    QCoro::Task<boost::json::object> registerPasskey(boost::json::object) override
    {
        // The co_return after the throw is never reached, but it makes this function a coroutine.
        // The exception therefore travels in the task to whoever awaits it, as a real cancellation
        // would, and is not thrown at the call.
        throw PasskeyCancelledException();
        co_return boost::json::object{};
    }
    QCoro::Task<boost::json::object> authenticate(boost::json::object) override
    {
        throw PasskeyCancelledException();
        co_return boost::json::object{};
    }
};

// The ui member is built before the constructor body runs, so UiContext::current() already has a
// context when the animations are switched off. The fixture declares this struct first, so it also
// outlives the window and the client.
struct CardsUi {
    ScopedUiContext ui;
    CardsUi()
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        UiContext::current().setAnimationsDisabled(true);
    }
};

// start() keeps a pointer to the account it is given, so accounts need static lifetime, as the
// constants below have.
struct Account {
    const char *email;
    const char *password;
};
constexpr Account kManager{"manager@demo.vorantis.test", "Manager-demo-1"};
constexpr Account kOperator{"operator@demo.vorantis.test", "Operator-demo-1"};
constexpr Account kAdmin{"admin@demo.vorantis.test", "Admin-demo-1"};

// A test calls start() to sign in, shows a window, waits for loaded(), then taps widgets by key
// and waits with runUntil() or gone(). What reached the simulator is checked in the request log,
// what the user sees through part(), row() and snack(). Members are destroyed in reverse order, so
// the simulator and the UI context outlast the client and its widgets.
struct SecurityCards : ::testing::Test {
    CardsUi ui;
    test::SimHarness sim;
    // Lasting: a request still in flight when the client ends may start its
    // retry wait in the next test.
    test::FakeClock &clock = test::lastingClock(QDateTime::currentDateTimeUtc());
    QTemporaryDir dir;
    // Shared with the container, which gets this same object as an override in start().
    std::shared_ptr<CardsPasskeyBridge> bridge = std::make_shared<CardsPasskeyBridge>();
    std::unique_ptr<reactive::Container> container;
    // Held for the whole test and dropped in the destructor just before the client is ended.
    reactive::Subscription session;
    // One entry for each reply, made of method, path and status. A connection dropped without an
    // answer is logged with status 0, which the lost-answer tests rely on.
    QStringList requests; // "DELETE /me/security/passkeys/<id> 204"
    std::unique_ptr<QWidget> window;
    // Null until start() runs. mailedCode() dereferences it, so no code can be looked up before
    // signing in.
    const Account *account = nullptr;

    // The order matters: widgets hold a reference to the container, so the window goes first, then
    // the session subscription, then the client. The clock is retired last because the client's
    // timers and clocks point at it until the end.
    ~SecurityCards() override
    {
        if (window)
            window->hide();
        window.reset();
        session = {};
        if (container)
            test::endClient(container);
        clock.retire();
    }

    void start(const Account &who)
    {
        account = &who;
        // The cards read the time the stand-in seeded its records at; tokens
        // and challenges live in the client's time.
        const QDateTime seeded = sim.now.addSecs(5 * 60);
        // The seeding time has to be read before this line overwrites it. From here on the
        // simulator starts at the client's time, while the cards keep reading a moment five
        // minutes after the seeding.
        sim.now = clock.now();
        // Registered before the container exists, so the requests of the sign-in are logged too.
        // Tests that count from a later point clear the list or compare with an earlier count.
        sim.server().onReply([this](const QByteArray &method, const QString &path, int status) {
            requests << QString::fromLatin1(method) + QLatin1Char(' ') + path + QLatin1Char(' ') +
                            QString::number(status);
        });
        test::FakeClock *c = &clock;
        auto o = test::composedAppOverrides(sim.url(QString()),
                                            std::make_shared<Preferences>(dir.filePath("prefs.ini")),
                                            dir.filePath("cache"), std::make_shared<InMemorySecureStorage>());
        o.push_back(passkeyBridgeProvider.overrideWithValue(std::static_pointer_cast<PasskeyBridge>(bridge)));
        // This timer source and the retry one below run on the fake clock, so a wait in the client
        // ends only when runUntil() advances it. A retry delay costs the test no real time.
        o.push_back(appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(c)));
        o.push_back(httpRetryTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(c)));
        o.push_back(stepUpClockProvider.overrideWithValue(StepUpClock([c] { return c->now(); })));
        // This clock is frozen, since the lambda returns its own copy of one moment, while the
        // step-up clock above moves with the fake clock. Times shown in the cards stay the same
        // however far runUntil() advances.
        o.push_back(securityClockProvider.overrideWithValue(SecurityClock([seeded] { return seeded; })));
        container = std::make_unique<reactive::Container>(std::move(o));
        session = container->listen(authProvider, [](const auto &) {});
        // The client first settles its initial session state from empty storage. Logging in waits
        // until that has left loading, so the two do not overlap.
        test::processUntil(
            [&] { return container->read(appSessionStatusProvider) != SessionStatus::loading; });
        test::runTask(
            container->notifier(authProvider)
                .loginWithPassword(QString::fromLatin1(who.email), QString::fromLatin1(who.password)));
        // A fatal assertion returns only from this helper. The failure is recorded, but the
        // calling test carries on with its next line.
        ASSERT_EQ(container->read(appSessionStatusProvider), SessionStatus::signedIn);
    }

    // The settings screen at the section (or the hub), as its own window.
    void showScreen(std::optional<QString> section = QStringLiteral("security"), int width = 1280,
                    int height = 900)
    {
        // A test may call this more than once. The new screen is constructed before the assignment
        // destroys the old one, so the old window is hidden first, and widget pointers taken from
        // it are invalid afterwards.
        if (window)
            window->hide();
        window = std::make_unique<SettingsScreen>(*container, section, std::nullopt, std::nullopt);
        window->resize(width, height);
        window->show();
        test::drainEvents();
    }
    // The five cards alone in a window, as the section page builds them.
    void showCards()
    {
        // Leaves out the index pane and the rest of the settings screen. The keys inside the cards
        // are the same, so part() and loaded() work as they do with showScreen().
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        for (const SettingsBlock &block : securitySection()->blocks)
            layout->addWidget(block.custom()->builder(SettingsContext{*container, window.get()}));
        window->resize(640, 1200);
        window->show();
        test::drainEvents();
    }
    // The e-mail row stands for the whole overview: it is absent while loading and when the load
    // fails, as every card then shows an error row. Once this returns true, overview() has a value
    // to return.
    bool loaded()
    {
        return runUntil([&] { return part("security-email") != nullptr; });
    }

    // Searches the window's whole widget tree, which includes open sheets and dialogs, and gives
    // null when the key is not there. Tests use that null to assert absence.
    QWidget *part(const QString &key) { return test::findByKey(window.get(), key); }
    // Null for an absent key and also for a widget of another class. Calls that dereference it
    // directly count on the part being present, so they follow loaded() or a wait.
    SolvaneSettingRow *row(const QString &key) { return qobject_cast<SolvaneSettingRow *>(part(key)); }
    // Returns an empty string both for an empty label and for no label at all, so it suits
    // comparisons with a known text and cannot prove that a part is absent.
    QString text(const QString &key)
    {
        auto *label = qobject_cast<QLabel *>(part(key));
        return label ? label->text() : QString();
    }
    int count(const QString &key) { return int(test::findAllByKey(window.get(), key).size()); }
    // The prefix decides what is counted. "GET /me/security " with its trailing space matches "GET
    // /me/security 200" but no deeper path, and "POST /me/security/challenge 201" counts only the
    // successful ones, while leaving out the status counts every outcome.
    int sent(const QString &prefix) const
    {
        int n = 0;
        for (const QString &r : requests)
            n += r.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // Handles only the events already waiting after the click. Anything that depends on a reply
    // from the simulator has to be awaited with runUntil() afterwards.
    void tap(const QString &key)
    {
        QWidget *w = part(key);
        ASSERT_TRUE(w) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
        test::drainEvents();
    }
    // Lets requests come back and fake time pass (transport retries wait on it).
    bool runUntil(const std::function<bool()> &pred, int steps = 40)
    {
        // Each step first gives real replies a chance, then moves fake time by 500 ms. With the
        // default 40 steps that is at most 20 seconds of fake time. The predicate may run several
        // times in one step, so it must bear repeated calls.
        for (int i = 0; i < steps && !pred(); ++i) {
            test::processUntil(pred, 150);
            // Time moves only while the condition is unmet. Tokens and challenges age with this
            // clock, so it is not advanced further than the wait needs.
            if (!pred())
                clock.advance(500ms);
        }
        return pred();
    }
    // Closed sheets are deleted with a deferred delete, which ordinary event processing does not
    // carry out, so the widget would still be found. Flushing those events inside the predicate
    // makes the check see the deletion. A key that was never present passes at once, so callers
    // wait for the part to appear first.
    bool gone(const QString &key)
    {
        return runUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return part(key) == nullptr;
        });
    }
    QString snack() { return SolvaneSnackHost::of(window.get())->text(); }
    // The text is a method and path pattern followed by options such as status, delay_ms or count.
    // A rule without a count applies until the faults are cleared, while count=1 affects a single
    // request.
    void fault(const char *rule)
    {
        sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
        ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
        sim.server().faults().add(std::move(*parsed.rule));
    }
    // Valid only after loaded(), because a loading or failed state has no value. Tests that remove
    // or rename a passkey copy its id and key beforehand, as an index such as 1 may no longer
    // exist once the list is read again.
    const SecurityOverview &overview() { return container->read(securityOverviewProvider).value(); }
    QString passkeyKey(int index) { return QStringLiteral("passkey-") + overview().passkeys.at(index).id; }
    QString mailedCode()
    {
        // Reads the simulator's own mailbox for the signed-in account and takes the newest
        // message, or gives an empty string while nothing has arrived.
        const auto mail = sim.backend().accounts().mailbox(QString::fromLatin1(account->email));
        return mail.isEmpty() ? QString() : mail.last().code;
    }
    // Answers the open step-up sheet with the code e-mailed for it.
    void answerByEmail()
    {
        ASSERT_TRUE(runUntil([&] { return part("stepup-row-email") != nullptr; }));
        tap(QStringLiteral("stepup-row-email"));
        // The field belongs to the client and the mail to the simulator, so both are awaited
        // before the code is read and typed.
        ASSERT_TRUE(runUntil([&] { return part("code-entry-field") != nullptr && !mailedCode().isEmpty(); }));
        auto *field = qobject_cast<QLineEdit *>(part("code-entry-field"));
        ASSERT_TRUE(field);
        QTest::keyClicks(field, mailedCode());
        tap(QStringLiteral("code-entry-verify"));
    }
};

TEST_F(SecurityCards, TheManagersCardsAndTheEntryRows)
{
    start(kManager);
    showScreen();
    ASSERT_TRUE(loaded());

    // Fatal because the lines below index passkeys 0 and 1.
    ASSERT_EQ(overview().passkeys.size(), 2u);
    EXPECT_EQ(row(passkeyKey(0))->label(), "Max's MacBook");
    // Rows that replaced the loading row are shown, not only made.
    EXPECT_TRUE(row(passkeyKey(0))->isVisible());
    EXPECT_TRUE(row("security-email")->isVisible());
    EXPECT_TRUE(row(passkeyKey(0))->subtitle().endsWith(QStringLiteral(" · Synced")));
    EXPECT_EQ(row(passkeyKey(1))->label(), "YubiKey 5C");
    EXPECT_EQ(row(passkeyKey(1))->kind(), SolvaneRowKind::navigate);
    EXPECT_FALSE(part("security-passkey-add")) << "this device cannot create passkeys";

    auto *login = qobject_cast<SolvaneSwitchRow *>(part("security-passkey-login"));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->subtitle(), "Sign in with a passkey instead of a password.");
    // Compared with the loaded overview, not a fixed value, so the check follows whatever the
    // account is seeded with.
    EXPECT_EQ(login->value(), overview().passkeyLoginEnabled);

    EXPECT_EQ(row("security-phone")->value(), "Verified");
    EXPECT_EQ(row("security-phone")->subtitle(), "Verified by you. Texted codes go here.");
    // The number is managed with the notification settings.
    tap(QStringLiteral("security-phone-change"));
    // Only the router's location changes. The window was built directly by the test and not by the
    // router, so it still shows the security section and the checks below go on in it.
    EXPECT_EQ(container->read(appRouterProvider)->location(), "/settings/notifications");

    // The key is "approver-" followed by the device id, here "approver-manager-iphone", which is
    // why the word appears twice. Removed devices use "approver-removed-" before the id.
    SolvaneSettingRow *iphone = row("approver-approver-manager-iphone");
    ASSERT_TRUE(iphone);
    EXPECT_EQ(iphone->label(), "Max's iPhone");
    EXPECT_EQ(iphone->value(), "Remove");
    EXPECT_TRUE(iphone->subtitle().endsWith(QStringLiteral(" · after a passkey sign-in")));
    EXPECT_TRUE(part("security-removed-heading"));
    SolvaneSettingRow *old = row("approver-removed-approver-manager-old-phone");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->value(), "Allow again");
    EXPECT_TRUE(old->subtitle().startsWith(QStringLiteral("Removed ")));

    EXPECT_EQ(row("security-email")->value(), "Always on");
    EXPECT_FALSE(row("security-email")->label().isEmpty());

    // In the index pane the section's entry is the selected one.
    SolvaneSettingRow *entry = row("security-entry-row");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind(), SolvaneRowKind::select);
    EXPECT_TRUE(entry->isSelected());
    test::snapshot(window.get(), QStringLiteral("settings-security-1280"));

    // On the hub it navigates to the section.
    showScreen(std::nullopt, 800, 900);
    // Looked up again because showScreen() destroyed the window that the earlier pointer belonged
    // to.
    entry = row("security-entry-row");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind(), SolvaneRowKind::navigate);
    EXPECT_FALSE(entry->isSelected());
    test::snapshot(window.get(), QStringLiteral("settings-security-hub-800"));
    tap(QStringLiteral("security-entry-row"));
    EXPECT_EQ(container->read(appRouterProvider)->location(), "/settings/security");
}

TEST_F(SecurityCards, ADemoSessionShowsEverythingAndChangesNothing)
{
    start(kManager);
    // With passkeys available on the device, the absent add button further down can only come from
    // the demo session.
    bridge->available = true;
    container->notifier(demoSessionProvider).set(true);
    showScreen();
    ASSERT_TRUE(loaded());

    EXPECT_TRUE(part("security-passkeys-demo"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(row(passkeyKey(i))->kind(), SolvaneRowKind::readOnly);
        EXPECT_FALSE(row(passkeyKey(i))->isTappable());
    }
    EXPECT_FALSE(part("security-passkey-add"));
    // In the demo the same key belongs to a plain row with the value as text, so the cast to a
    // switch fails.
    EXPECT_FALSE(qobject_cast<SolvaneSwitchRow *>(part("security-passkey-login")));
    EXPECT_EQ(row("security-passkey-login")->value(), overview().passkeyLoginEnabled ? "On" : "Off");
    EXPECT_EQ(row("approver-approver-manager-iphone")->kind(), SolvaneRowKind::readOnly);
    EXPECT_FALSE(row("approver-approver-manager-iphone")->isTappable());
    EXPECT_FALSE(row("approver-removed-approver-manager-old-phone")->isTappable());
    EXPECT_FALSE(part("security-phone-change"));
    test::snapshot(window.get(), QStringLiteral("settings-security-demo-1280"));

    tap(passkeyKey(0));
    EXPECT_FALSE(part("passkey-sheet"));
}

TEST_F(SecurityCards, AnAccountWithoutPasskeys)
{
    start(kAdmin);
    // Lets the add button appear, so the test can go on into enrolment.
    bridge->available = true;
    showScreen();
    ASSERT_TRUE(loaded());

    SolvaneSettingRow *empty = row("security-passkeys-empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->label(), "No passkeys yet");
    EXPECT_EQ(empty->subtitle(), "Commands stay off until you add one.");
    EXPECT_TRUE(empty->attention());
    EXPECT_TRUE(part("security-passkey-add"));
    EXPECT_FALSE(qobject_cast<SolvaneSwitchRow *>(part("security-passkey-login")));
    EXPECT_EQ(row("security-passkey-login")->subtitle(), "Add a passkey first.");
    // The admin's number replaced another one a moment ago.
    EXPECT_EQ(row("security-phone")->value(), "Usable soon");
    test::snapshot(window.get(), QStringLiteral("settings-security-no-passkeys-1280"));

    // The first passkey is set up by the enrolment flow, without a step-up.
    tap(QStringLiteral("security-passkey-add"));
    ASSERT_TRUE(runUntil([&] { return part("enrollment-flow") != nullptr; }));
    test::snapshot(window.get(), QStringLiteral("settings-security-enrolment"));
    // No status is given, so a refused challenge would be counted as well.
    EXPECT_EQ(sent(QStringLiteral("POST /me/security/challenge")), 0);
    EXPECT_FALSE(part("stepup-sheet"));
    closeModal(part("enrollment-flow"));
    EXPECT_TRUE(gone(QStringLiteral("enrollment-flow")));
}

TEST_F(SecurityCards, AddingBesideAPasskeyAsksForAStepUpFirst)
{
    start(kManager);
    bridge->available = true;
    showScreen();
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(part("security-passkey-add"));

    // Cancelled: nothing is shown and nothing is added.
    tap(QStringLiteral("security-passkey-add"));
    ASSERT_TRUE(runUntil([&] { return part("stepup-sheet") != nullptr; }));
    EXPECT_EQ(sent(QStringLiteral("POST /me/security/challenge 201")), 1);
    closeModal(part("stepup-sheet"));
    EXPECT_TRUE(gone(QStringLiteral("stepup-sheet")));
    // Gives the cancelled flow a chance to open a further sheet or show a message before their
    // absence is checked.
    test::drainEvents();
    EXPECT_FALSE(part("passkey-add-sheet"));
    EXPECT_TRUE(snack().isEmpty());

    // Verified: the add sheet asks for a name before anything is sent.
    tap(QStringLiteral("security-passkey-add"));
    ASSERT_TRUE(runUntil([&] { return part("stepup-sheet") != nullptr; }));
    answerByEmail();
    ASSERT_TRUE(runUntil([&] { return part("passkey-add-sheet") != nullptr; }));
    auto *sheet = qobject_cast<AddPasskeyBody *>(part("passkey-add-sheet"));
    ASSERT_TRUE(sheet);
    tap(QStringLiteral("passkey-add-create"));
    EXPECT_EQ(sheet->errorText(), "Give this passkey a name.");
    test::snapshot(window.get(), QStringLiteral("settings-security-add-sheet"));
    EXPECT_EQ(sent(QStringLiteral("POST /me/security/passkeys")), 0);
    tap(QStringLiteral("passkey-add-cancel"));
    EXPECT_TRUE(gone(QStringLiteral("passkey-add-sheet")));

    // A refused challenge ends the flow with the step-up wording in a snack bar.
    fault(
        "POST /me/security/challenge status=503 count=1 body={\"detail\":{\"code\":\"stepup_unavailable\"}}");
    tap(QStringLiteral("security-passkey-add"));
    ASSERT_TRUE(runUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "Verification is unavailable right now. Try again in a moment.");
    EXPECT_FALSE(part("stepup-sheet"));
}

TEST_F(SecurityCards, RenamingSendsOnlyANewName)
{
    start(kManager);
    showScreen();
    ASSERT_TRUE(loaded());
    const QString key = passkeyKey(1);
    const QString id = overview().passkeys.at(1).id;
    // Opens the sheet, types a name, saves and waits for the sheet to close. Saving closes it in
    // all three uses, whether or not a request is sent, so the request log is what tells them
    // apart.
    const auto rename = [&](const QString &typed) {
        tap(key);
        ASSERT_TRUE(runUntil([&] { return part("passkey-sheet") != nullptr; }));
        auto *field = qobject_cast<QLineEdit *>(part("passkey-sheet-name"));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), overview().passkeys.at(1).name);
        // True only for the blank name, so the sheet's snapshot is taken once.
        if (typed.trimmed().isEmpty())
            test::snapshot(window.get(), QStringLiteral("settings-security-passkey-sheet"));
        field->setText(typed);
        tap(QStringLiteral("passkey-sheet-save"));
        EXPECT_TRUE(gone(QStringLiteral("passkey-sheet")));
    };
    // Both names reduce to nothing new after trimming: the first to an empty string, the second to
    // "YubiKey 5C", which is the current name. "  Desk key " below trims to "Desk key" and is the
    // only one sent.
    rename(QStringLiteral("   "));
    rename(QStringLiteral(" YubiKey 5C "));
    EXPECT_EQ(sent(QStringLiteral("PATCH ")), 0) << "a blank or unchanged name sends nothing";

    rename(QStringLiteral("  Desk key "));
    // Compares the whole list of PATCH requests, so a second one, or one to another passkey, would
    // fail here.
    EXPECT_EQ(requests.filter(QStringLiteral("PATCH ")),
              QStringList{QStringLiteral("PATCH /me/security/passkeys/") + id + QStringLiteral(" 200")});
    ASSERT_TRUE(runUntil([&] { return row(key) && row(key)->label() == QStringLiteral("Desk key"); }));
}

TEST_F(SecurityCards, RemovingAPasskeyThroughTheStepUpSheetByEmailedCode)
{
    start(kManager);
    showScreen();
    ASSERT_TRUE(loaded());
    const QString key = passkeyKey(1);
    const QString id = overview().passkeys.at(1).id;
    const QString remove = QStringLiteral("DELETE /me/security/passkeys/") + id;
    tap(key);
    ASSERT_TRUE(runUntil([&] { return part("passkey-sheet") != nullptr; }));
    // The sheet is deleted when the removal succeeds, and a QPointer then turns null. It is
    // dereferenced only during the cancelled attempt, while the sheet is still open.
    QPointer<PasskeySheet> sheet = qobject_cast<PasskeySheet *>(part("passkey-sheet"));

    // Declined, then cancelled at the step-up: back to idle, nothing sent, no error.
    tap(QStringLiteral("passkey-sheet-remove"));
    ASSERT_TRUE(runUntil([&] { return part("passkey-remove-confirm") != nullptr; }));
    EXPECT_EQ(text("passkey-remove-confirm-title"), "Remove this passkey?");
    EXPECT_EQ(text("passkey-remove-confirm-body"),
              "\"YubiKey 5C\" will no longer sign you in or verify a command. If it is your last passkey, "
              "commands switch off until you add another.");
    tap(QStringLiteral("passkey-remove-confirm-cancel"));
    EXPECT_TRUE(gone(QStringLiteral("passkey-remove-confirm")));
    EXPECT_EQ(sent(QStringLiteral("POST /me/security/challenge")), 0);
    tap(QStringLiteral("passkey-sheet-remove"));
    ASSERT_TRUE(runUntil([&] { return part("passkey-remove-confirm") != nullptr; }));
    tap(QStringLiteral("passkey-remove-confirm-accept"));
    ASSERT_TRUE(runUntil([&] { return part("stepup-sheet") != nullptr; }));
    // The sheet under the step-up stays busy until the step-up ends either way. Cancelling has to
    // release it, which the wait below confirms.
    EXPECT_TRUE(sheet->isBusy());
    closeModal(part("stepup-sheet"));
    ASSERT_TRUE(runUntil([&] { return !sheet->isBusy(); }));
    EXPECT_TRUE(sheet->errorText().isEmpty());
    EXPECT_EQ(sent(remove), 0);

    // Verified by the code the stand-in e-mailed: the passkey goes, with the verified challenge.
    tap(QStringLiteral("passkey-sheet-remove"));
    ASSERT_TRUE(runUntil([&] { return part("passkey-remove-confirm") != nullptr; }));
    tap(QStringLiteral("passkey-remove-confirm-accept"));
    ASSERT_TRUE(runUntil([&] { return part("stepup-sheet") != nullptr; }));
    answerByEmail();
    ASSERT_TRUE(gone(QStringLiteral("passkey-sheet")));
    // Exactly one removal in the whole test, so the declined and the cancelled attempts are
    // covered again here.
    EXPECT_EQ(requests.filter(remove), QStringList{remove + QStringLiteral(" 204")});
    ASSERT_TRUE(runUntil([&] { return part(key) == nullptr && overview().passkeys.size() == 1; }));
    EXPECT_TRUE(row(passkeyKey(0)));
}

TEST_F(SecurityCards, AFailedLoadShowsInEveryCardAndOneTapReloadsThemAll)
{
    start(kManager);
    // Has no count, so the transport's retries fail as well and the error rows stay until the
    // faults are cleared.
    fault("GET /me/security status=503");
    showScreen();
    ASSERT_TRUE(runUntil([&] { return count(QStringLiteral("security-error-row")) == 5; }));
    for (QWidget *w : test::findAllByKey(window.get(), QStringLiteral("security-error-row"))) {
        auto *r = qobject_cast<SolvaneSettingRow *>(w);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->label(), "Couldn't load your sign-in settings");
        EXPECT_EQ(r->subtitle(), "Tap to try again.");
        EXPECT_TRUE(r->attention());
    }
    test::snapshot(window.get(), QStringLiteral("settings-security-error-1280"));

    sim.server().faults().clear();
    // Taken after the failed load has used up its retries, so the difference below counts only
    // requests caused by the tap.
    const int before = sent(QStringLiteral("GET /me/security "));
    // The approval card's row: any of them reloads the one overview behind all five.
    QWidget *approvers = part("security-approvers-card");
    ASSERT_TRUE(approvers);
    // Five rows share this key. Searching inside the approval card picks that card's own row and
    // not just the first one in the window.
    QTest::mouseClick(test::findByKey(approvers, QStringLiteral("security-error-row")), Qt::LeftButton);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(count(QStringLiteral("security-error-row")), 0);
    EXPECT_EQ(sent(QStringLiteral("GET /me/security ")) - before, 1);
    // Together with the e-mail row that loaded() waits for, these four checks cover one part from
    // each of the five cards.
    EXPECT_TRUE(row(passkeyKey(0)));
    EXPECT_TRUE(part("security-passkey-login"));
    EXPECT_TRUE(part("security-phone"));
    EXPECT_TRUE(part("approver-approver-manager-iphone"));
}

TEST_F(SecurityCards, ApprovalDevicesMoveBetweenTheLists)
{
    start(kManager);
    showScreen();
    ASSERT_TRUE(loaded());
    auto *body = qobject_cast<ApprovalDevicesBody *>(part("security-approvers-body"));
    ASSERT_TRUE(body);

    // Holds back the one reply so that the running state lasts long enough to be looked at.
    fault("DELETE /me/security/approver/* delay_ms=400 count=1");
    tap(QStringLiteral("approver-approver-manager-iphone"));
    ASSERT_TRUE(runUntil([&] { return part("approver-remove-confirm") != nullptr; }));
    EXPECT_EQ(text("approver-remove-confirm-title"), "Remove Max's iPhone?");
    EXPECT_EQ(text("approver-remove-confirm-body"),
              "Max's iPhone will no longer approve requests from your other devices. It won't be added back "
              "until you allow it again here.");
    tap(QStringLiteral("approver-remove-confirm-accept"));
    // Uses processUntil() directly, which leaves the fake clock alone and returns as soon as the
    // removal is seen running, before the delayed reply arrives.
    ASSERT_TRUE(test::processUntil([&] { return body->runningId().has_value(); }, 2000));
    EXPECT_EQ(*body->runningId(), "approver-manager-iphone");
    EXPECT_TRUE(test::findByKey(part("approver-approver-manager-iphone"), QStringLiteral("row-progress")));
    // While it runs no other approval row reacts.
    EXPECT_FALSE(row("approver-approver-manager-mac")->isTappable());
    EXPECT_FALSE(row("approver-removed-approver-manager-old-phone")->isTappable());

    ASSERT_TRUE(test::processUntil(
        [&] { return !body->runningId() && part("approver-removed-approver-manager-iphone"); }, 5000));
    EXPECT_FALSE(part("approver-approver-manager-iphone"));
    EXPECT_EQ(sent(QStringLiteral("DELETE /me/security/approver/approver-manager-iphone 204")), 1);

    // Allowed again at once, without a question.
    tap(QStringLiteral("approver-removed-approver-manager-old-phone"));
    ASSERT_TRUE(runUntil([&] { return part("approver-approver-manager-old-phone") != nullptr; }));
    EXPECT_FALSE(part("approver-removed-approver-manager-old-phone"));
    EXPECT_EQ(sent(QStringLiteral("POST /me/security/approver/approver-manager-old-phone/allow 204")), 1);
    EXPECT_TRUE(snack().isEmpty());
}

// An approval device's removal sent once whose answer never came: the card
// reads the overview again and says what it shows.
TEST_F(SecurityCards, AnApprovalRemovalWhoseAnswerWasLostIsToldByTheOverviewReadAgain)
{
    // The faults decide whether the simulator carried out the removal before the connection broke,
    // and told is the exact message the user should then read.
    struct Case {
        const char *name;
        QString id;
        std::vector<const char *> faults;
        bool gone; // no longer among the devices that approve
        QString told;
    };
    // The order matters. The second case leaves the MacBook in place, so the third can remove it,
    // and the third ends with the overview in error, so it has to come last.
    const std::vector<Case> cases{
        {"made, then the connection dropped",
         QStringLiteral("approver-manager-iphone"),
         {"DELETE /me/security/approver/* commit_then_drop count=1"},
         true,
         QStringLiteral("Max's iPhone no longer approves requests.")},
        {"dropped before it was made",
         QStringLiteral("approver-manager-mac"),
         {"DELETE /me/security/approver/* drop count=1"},
         false,
         QStringLiteral(
             "Max's MacBook was not removed: no answer came back, and nothing changed. Try again.")},
        // Failing every try of the transport's retry too.
        {"made, and the overview could not be read again",
         QStringLiteral("approver-manager-mac"),
         {"DELETE /me/security/approver/* commit_then_drop count=1", "GET /me/security status=503 count=4"},
         true,
         QStringLiteral("Max's MacBook may have been removed, but no answer came back. Your sign-in settings "
                        "could not be read again, so what is shown here may be out of date.")},
    };
    start(kManager);
    showScreen();
    ASSERT_TRUE(loaded());
    auto *body = qobject_cast<ApprovalDevicesBody *>(part("security-approvers-body"));
    ASSERT_TRUE(body);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Faults and the request log both start fresh, so the counts below belong to this case
        // alone.
        sim.server().faults().clear();
        for (const char *f : c.faults)
            fault(f);
        requests.clear();
        tap(QStringLiteral("approver-") + c.id);
        ASSERT_TRUE(runUntil([&] { return part("approver-remove-confirm") != nullptr; }));
        tap(QStringLiteral("approver-remove-confirm-accept"));
        // Waits for the exact text, so a message left over from the previous case cannot satisfy
        // it.
        ASSERT_TRUE(runUntil([&] { return snack() == c.told; })) << snack().toStdString();
        ASSERT_TRUE(runUntil([&] { return !body->runningId(); }));

        EXPECT_EQ(sent(QStringLiteral("DELETE /me/security/approver/") + c.id), 1)
            << "sent once: " << requests.join(", ").toStdString();
        // At least one and not exactly one, because in the last case the transport repeats the
        // failing read.
        EXPECT_GE(sent(QStringLiteral("GET /me/security ")), 1) << "the overview was read again";
        const QString userId =
            sim.backend().accounts().findByEmail(QString::fromLatin1(kManager.email))->userId;
        const QList<sim::ApprovalDevice> &devices = sim.backend().stepUp().factors(userId).approvalDevices;
        // Asks the simulator's own records, independent of what the client shows. A removed device
        // stays in the list with removedAt set, so being listed is not enough to count as
        // approving.
        const bool approves = std::any_of(devices.begin(), devices.end(), [&](const sim::ApprovalDevice &d) {
            return d.deviceId == c.id && !d.removedAt;
        });
        EXPECT_EQ(approves, !c.gone);
        // When the overview could not be read again, the rows may still show the old state, so
        // they are checked only after a successful read.
        if (c.gone && !container->read(securityOverviewProvider).hasError()) {
            EXPECT_FALSE(part(QStringLiteral("approver-") + c.id));
            EXPECT_TRUE(part(QStringLiteral("approver-removed-") + c.id)) << "among the removed ones";
        }
    }
    EXPECT_TRUE(container->read(securityOverviewProvider).hasError());
}

TEST_F(SecurityCards, APasskeyRemovalWhoseAnswerWasLostIsDoneWhenTheOverviewNoLongerListsIt)
{
    start(kManager);
    showScreen();
    ASSERT_TRUE(loaded());
    const QString key = passkeyKey(1);
    const QString id = overview().passkeys.at(1).id;
    fault("DELETE /me/security/passkeys/* commit_then_drop count=1");
    tap(key);
    ASSERT_TRUE(runUntil([&] { return part("passkey-sheet") != nullptr; }));
    tap(QStringLiteral("passkey-sheet-remove"));
    ASSERT_TRUE(runUntil([&] { return part("passkey-remove-confirm") != nullptr; }));
    tap(QStringLiteral("passkey-remove-confirm-accept"));
    ASSERT_TRUE(runUntil([&] { return part("stepup-sheet") != nullptr; }));
    // Cleared just before the code is given, so the list below holds only what the verified
    // removal caused.
    requests.clear();
    answerByEmail();
    ASSERT_TRUE(gone(QStringLiteral("passkey-sheet")));
    // Status 0 records that the connection dropped after the simulator had made the change. The
    // single entry shows that the removal is not repeated, and the message comes from reading the
    // overview again.
    EXPECT_EQ(requests.filter(QStringLiteral("DELETE ")),
              QStringList{QStringLiteral("DELETE /me/security/passkeys/") + id + QStringLiteral(" 0")})
        << "sent once, its answer lost";
    EXPECT_EQ(snack(), QStringLiteral("\"YubiKey 5C\" was removed."));
    ASSERT_TRUE(runUntil([&] { return part(key) == nullptr && overview().passkeys.size() == 1; }));
}

TEST_F(SecurityCards, ARefusalWhileViewingAsSomeoneShowsInASnackBar)
{
    start(kManager);
    showCards();
    ASSERT_TRUE(loaded());
    ActingAs acting;
    acting.username = QStringLiteral("operator");
    acting.email = QStringLiteral("operator@demo.vorantis.test");
    acting.name = QStringLiteral("Olga Operator");
    acting.allowActions = false;
    container->notifier(actingAsProvider).adopt(acting);
    test::drainEvents();
    // Waits again because taking on another user can make the cards reload. Clearing the log
    // afterwards leaves only the requests of the taps below.
    ASSERT_TRUE(loaded());
    requests.clear();

    tap(QStringLiteral("approver-approver-manager-mac"));
    ASSERT_TRUE(runUntil([&] { return part("approver-remove-confirm") != nullptr; }));
    tap(QStringLiteral("approver-remove-confirm-accept"));
    ASSERT_TRUE(runUntil([&] { return !snack().isEmpty(); }));
    EXPECT_TRUE(snack().startsWith(QStringLiteral("You're viewing as Olga Operator — actions are off")))
        << snack().toStdString();
    // The refusal happens in the client, so no request reaches the simulator at all.
    EXPECT_EQ(sent(QStringLiteral("DELETE ")), 0);
    EXPECT_TRUE(part("approver-approver-manager-mac"));
    EXPECT_TRUE(row("approver-approver-manager-mac")->isTappable()) << "the card is not left busy";

    // Without hiding the first message, the wait after the next tap would be met at once by the
    // old text.
    SolvaneSnackHost::of(window.get())->hideMessage();
    auto *login = qobject_cast<SolvaneSwitchRow *>(part("security-passkey-login"));
    ASSERT_TRUE(login);
    tap(QStringLiteral("security-passkey-login"));
    ASSERT_TRUE(runUntil([&] { return !snack().isEmpty(); }));
    EXPECT_TRUE(snack().startsWith(QStringLiteral("You're viewing as Olga Operator")))
        << snack().toStdString();
    EXPECT_EQ(sent(QStringLiteral("PUT ")), 0);
}

TEST_F(SecurityCards, AManagersNumberWaitsForItsCheck)
{
    start(kOperator);
    showScreen();
    ASSERT_TRUE(loaded());
    SolvaneSettingRow *number = row("security-phone");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->value(), "Verify now");
    EXPECT_TRUE(number->attention());
    EXPECT_EQ(number->kind(), SolvaneRowKind::action);
    EXPECT_TRUE(number->subtitle().startsWith(QStringLiteral("Set by your site manager at ")));
    EXPECT_TRUE(
        number->subtitle().endsWith(QStringLiteral(" (Max Manager). Verify it to use texted codes.")));
    test::snapshot(window.get(), QStringLiteral("settings-security-operator-1280"));

    // "Verify now" opens the number check; the texted code verifies it and the card follows.
    tap(QStringLiteral("security-phone"));
    ASSERT_TRUE(runUntil([&] { return part("code-entry-field") != nullptr; }));
    EXPECT_EQ(sent(QStringLiteral("POST /me/security/phone/verify/send 200")), 1);
    // The simulator keeps texted codes in the same mailboxes as mail, looked up by phone number
    // instead of address.
    const auto texts = sim.backend().accounts().mailbox(QStringLiteral("+447700900456"));
    ASSERT_FALSE(texts.isEmpty());
    QTest::keyClicks(qobject_cast<QLineEdit *>(part("code-entry-field")), texts.last().code);
    tap(QStringLiteral("code-entry-verify"));
    ASSERT_TRUE(gone(QStringLiteral("phone-verify-sheet")));
    // The row is looked up on each try because reading the overview again may replace it. The
    // pointer taken before the check is not used any more.
    ASSERT_TRUE(
        runUntil([&] { return row("security-phone") && row("security-phone")->value() == "Verified"; }));
    EXPECT_FALSE(row("security-phone")->attention());
}

} // namespace

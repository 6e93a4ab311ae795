// The security overview notifier against the stand-in: each change passes the
// read-only gate before anything is sent, then reloads; a reload that fails
// after a change shows on the overview and leaves the change done; a failed
// change leaves the overview as it was; the first passkey turns passkey
// sign-in on.

#include "app/core/passkeys/passkey_bridge.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/auth/passkey_login_preference.h"
#include "app/features/security/security_providers.h"
#include "lib/http/client.h"
#include "lib/http/interceptor.h"
#include "sim/faults/fault_rule.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/task_outcome.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

// Signs each request of the test's client with one token, fixed at construction and not renewed.
class Bearer final : public http::Interceptor {
public:
    explicit Bearer(QByteArray token) : m_token(std::move(token)) {}
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override
    {
        // The request is this interceptor's own copy, so the header is set on it before it is
        // moved down the chain.
        request.headers.set("Authorization", "Bearer " + m_token);
        co_return co_await next(std::move(request));
    }

private:
    QByteArray m_token;
};

// Keeps the whole history of writes instead of just the last value, so a test can tell a write
// that repeats the old value from no write at all. Reading gives the last write, or false when
// there was none.
class RecordedPreference final : public PasskeyLoginPreference {
public:
    std::vector<bool> writes;
    QCoro::Task<bool> read() override { co_return !writes.empty() && writes.back(); }
    QCoro::Task<> write(bool value) override
    {
        writes.push_back(value);
        co_return;
    }
};

// Answers at once with a fixed credential and no prompt. The length of `created` is therefore the
// number of registrations that got as far as the device.
class RecordedBridge final : public PasskeyBridge {
public:
    std::vector<boost::json::object> created; // the options each registration got
    QCoro::Task<bool> isPlatformAuthenticatorAvailable() override { co_return true; }
    QCoro::Task<boost::json::object> registerPasskey(boost::json::object options) override
    {
        created.push_back(options);
        co_return boost::json::object{{"id", "new-credential"}, {"type", "public-key"}};
    }
    QCoro::Task<boost::json::object> authenticate(boost::json::object) override
    {
        co_return boost::json::object{};
    }
};

// The stand-in's client, with the registration calls answered here, so that a
// test sees what the notifier hands on (passkey_registration_test.cpp goes
// through the stand-in's own registration).
class StandInClient final : public OrbendSecurityClient {
public:
    using OrbendSecurityClient::OrbendSecurityClient;
    // While true, asking for options fails with a 403 `stepup_required`, before a registration can
    // begin.
    bool refuseOptions = false;
    // One entry for each options request, with nullopt where no step-up was passed along.
    std::vector<std::optional<QString>> optionSteps;
    std::vector<QString> added; // "challenge id/name"
    QCoro::Task<PasskeyRegistrationOptions> passkeyOptions(std::optional<QString> stepUp) override
    {
        // Recorded before the refusal below, so a refused request is listed as well.
        optionSteps.push_back(stepUp);
        if (refuseOptions)
            throw StepUpException(std::make_shared<ApiException>(QStringLiteral("Verify it is you first")),
                                  403, QStringLiteral("stepup_required"), std::nullopt);
        co_return PasskeyRegistrationOptions{QStringLiteral("reg-1"),
                                             boost::json::object{{"challenge", "Y2hhbGxlbmdl"}}};
    }
    QCoro::Task<PasskeySummary> addPasskey(QString challengeId, boost::json::object, QString name) override
    {
        // Joining the two values lets one comparison show that the challenge id from the options
        // came back with the name: "reg-1/This PC". The credential is ignored.
        added.push_back(challengeId + QLatin1Char('/') + name);
        co_return PasskeySummary{QStringLiteral("new"), name, std::nullopt, std::nullopt, false};
    }
};

// Runs the overview notifier without widgets, over a simulated server whose requests are written
// down. A test calls start first; `client`, `container` and `keep` are empty until then, and the
// helpers below read through the container.
class SecurityOverviewFlow : public ::testing::Test {
protected:
    SimHarness sim;
    QStringList seen; // "METHOD /path" of every request the stand-in received
    std::shared_ptr<StandInClient> client;
    std::shared_ptr<RecordedPreference> preference = std::make_shared<RecordedPreference>();
    std::shared_ptr<RecordedBridge> bridge = std::make_shared<RecordedBridge>();
    std::unique_ptr<reactive::Container> container;
    // Holds the listener that start adds, so the overview stays subscribed for the whole test. It
    // is declared after the container and is therefore released before it.
    reactive::Subscription keep;

    // With `waitForLoad` false the first load is still running on return, and its request stays in
    // `seen` when it arrives. `email` must be a known account, because the user found is
    // dereferenced.
    void start(const char *email, bool waitForLoad = true)
    {
        // Installed before the container exists, so the request of the very first load is seen
        // too.
        sim.server().onRequest([this](const QHttpServerRequest &r) {
            seen << QString::fromLatin1(sim::Call{r, {}}.method()) + QLatin1Char(' ') + r.url().path();
        });
        const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
        http::ClientOptions options;
        options.baseUrl = sim.server().baseUrl();
        auto http = http::Client::create(options);
        http->addInterceptor(std::make_shared<Bearer>(sim.backend().accounts().issueTokens(*user).idToken));
        client = std::make_shared<StandInClient>(http);
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            orbendSecurityClientProvider.overrideWithValue(
                std::static_pointer_cast<OrbendSecurityClient>(client)),
            passkeyLoginPreferenceProvider.overrideWithValue(
                std::static_pointer_cast<PasskeyLoginPreference>(preference)),
            passkeyBridgeProvider.overrideWithValue(std::static_pointer_cast<PasskeyBridge>(bridge)),
        });
        keep = container->listen(securityOverviewProvider, [](const auto &) {});
        if (waitForLoad) {
            // Once loading has ended, the record is emptied. Tests can then compare `seen` with
            // exactly the requests their own change caused.
            EXPECT_TRUE(processUntil([&] { return !state().isLoading(); }));
            seen.clear();
        }
    }
    const reactive::AsyncValue<SecurityOverview> &state()
    {
        return container->read(securityOverviewProvider);
    }
    SecurityOverviewNotifier &notifier() { return container->notifier(securityOverviewProvider); }
    std::vector<QString> passkeyNames()
    {
        std::vector<QString> names;
        // The result is empty both when there is no overview value and when the account has no
        // passkeys, so a test that must tell them apart checks state() as well.
        if (const SecurityOverview *o = state().valueOrNull())
            for (const PasskeySummary &p : o->passkeys)
                names.push_back(p.name);
        return names;
    }
    // Adds one rule to the server, written as method, path and effect. In "GET /me/security
    // status=503 count=1" the rule spoils one matching request, and the next one is answered
    // normally.
    void fault(const char *text)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromUtf8(text));
        // A failed ASSERT returns from this helper and not from the calling test, which runs on
        // with the failure recorded.
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        sim.server().faults().add(std::move(*p.rule));
    }
    // Needs the container from start. The claims are left at their default, as these tests look at
    // the gate and at visibility, not at the viewed user's roles.
    void viewAs(bool allowActions)
    {
        ActingAs acting;
        acting.username = QStringLiteral("operator");
        acting.email = QStringLiteral("operator@demo.vorantis.test");
        acting.name = QStringLiteral("Olga Operator");
        acting.allowActions = allowActions;
        container->notifier(actingAsProvider).adopt(acting);
    }
};

// Drops the result, so that changes with different result types fit into one list of functions. An
// exception from the task passes through the co_await to whoever waits for this one.
template <typename T> QCoro::Task<bool> finished(QCoro::Task<T> task)
{
    co_await std::move(task);
    co_return true;
}

// Comparing the full list of requests proves the order as well as the content: the change goes out
// first, one reload follows, and nothing else is sent.
TEST_F(SecurityOverviewFlow, EachChangeReloadsAndTheCodeAndChallengeCallsDoNot)
{
    start("manager@demo.vorantis.test");
    EXPECT_EQ(passkeyNames(), (std::vector<QString>{"Max's MacBook", "YubiKey 5C"}));
    // Copied out, because the reload after the rename replaces the overview it came from.
    const QString id = state().value().passkeys[1].id;

    runTask(notifier().renamePasskey(id, QStringLiteral("Desk key")));
    EXPECT_EQ(seen, (QStringList{"PATCH /me/security/passkeys/" + id, "GET /me/security"}));
    EXPECT_EQ(passkeyNames(), (std::vector<QString>{"Max's MacBook", "Desk key"}));

    seen.clear();
    runTask(notifier().setPasskeyLogin(false));
    EXPECT_EQ(seen, (QStringList{"PUT /me/security/passkey-login", "GET /me/security"}));
    EXPECT_EQ(preference->writes, std::vector<bool>{false});
    EXPECT_FALSE(state().value().passkeyLoginEnabled);

    seen.clear();
    // Asking for a challenge alters nothing the overview shows, so the expected list holds the
    // POST and no GET after it.
    const StepUpChallenge challenge = runTask(notifier().securityChallenge());
    EXPECT_FALSE(challenge.challengeId.isEmpty());
    EXPECT_EQ(seen, QStringList{"POST /me/security/challenge"});
}

// Goes through the notifier's calls one by one while actions are disallowed. Each has to fail with
// the gate's own exception, and no trace may be left on the server, the preference, the options
// request or the bridge.
TEST_F(SecurityOverviewFlow, TheGateRefusesEveryChangeBeforeAnythingIsSent)
{
    start("manager@demo.vorantis.test");
    const QString id = state().value().passkeys[0].id;
    viewAs(false);
    // These are functions and not tasks because a QCoro task begins to run as soon as it is
    // created. Building the tasks in the list would start them all before the loop reaches the
    // first.
    const std::vector<std::pair<const char *, std::function<QCoro::Task<bool>()>>> changes{
        {"setPasskeyLogin", [&] { return finished(notifier().setPasskeyLogin(false)); }},
        {"addPasskey", [&] { return finished(notifier().addPasskey(QStringLiteral("n"), std::nullopt)); }},
        {"renamePasskey", [&] { return finished(notifier().renamePasskey(id, QStringLiteral("n"))); }},
        {"deletePasskey", [&] { return finished(notifier().deletePasskey(id, QStringLiteral("su"))); }},
        {"phoneVerifySend", [&] { return finished(notifier().phoneVerifySend()); }},
        {"phoneVerify", [&] { return finished(notifier().phoneVerify(QStringLiteral("123456"))); }},
        {"securityChallenge", [&] { return finished(notifier().securityChallenge()); }},
        {"allowApprover",
         [&] { return finished(notifier().allowApprover(QStringLiteral("approver-manager-mac"))); }},
        {"removeApprover",
         [&] { return finished(notifier().removeApprover(QStringLiteral("approver-manager-mac"))); }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        auto out = startTask(change());
        // ASSERT ends the test if a change never finishes, since the outcome checked below would
        // not be there yet.
        ASSERT_TRUE(processUntil([&] { return out->done; }));
        EXPECT_TRUE(out->failedWith<ActingReadOnlyException>([](const ActingReadOnlyException &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("You're viewing as Olga Operator")));
        }));
    }
    // Gives a request that was sent by mistake the chance to reach the server, so the empty list
    // is not just a matter of looking too early.
    drainEvents();
    EXPECT_TRUE(seen.isEmpty()) << seen.join(QLatin1String(", ")).toStdString();
    EXPECT_TRUE(preference->writes.empty());
    // The registration calls are answered inside the test's client and never reach the server, so
    // `seen` could not show them. The client's and the bridge's own records are checked instead.
    EXPECT_TRUE(client->optionSteps.empty());
    EXPECT_TRUE(bridge->created.empty());

    // With actions allowed the same change goes through.
    viewAs(true);
    // Emptied so that first() is this change's request. Just the first is compared, as a reload
    // follows it.
    seen.clear();
    runTask(notifier().removeApprover(QStringLiteral("approver-manager-mac")));
    EXPECT_EQ(seen.first(), "DELETE /me/security/approver/approver-manager-mac");
}

// The change and the reload after it are two outcomes: the task finishes normally, and the
// reload's failure is kept in the overview's state.
TEST_F(SecurityOverviewFlow, AFailedReloadAfterAChangeShowsOnTheOverviewNotOnTheChange)
{
    start("manager@demo.vorantis.test");
    const QString id = state().value().passkeys[1].id;
    // The rule matches the GET alone, so the PATCH before it succeeds and the single 503 falls on
    // the reload.
    fault("GET /me/security status=503 count=1");
    EXPECT_NO_THROW(runTask(notifier().renamePasskey(id, QStringLiteral("Desk key"))));
    EXPECT_EQ(seen, (QStringList{"PATCH /me/security/passkeys/" + id, "GET /me/security"}));
    ASSERT_TRUE(state().hasError());
    try {
        // The state holds an exception pointer, so it is rethrown to read the status. An exception
        // of another type is not caught here and fails the test.
        std::rethrow_exception(state().error());
    } catch (const StepUpException &e) {
        EXPECT_EQ(e.status, 503);
    }

    // The first rule was used up by the earlier reload, so this change needs its own.
    fault("GET /me/security status=503 count=1");
    EXPECT_NO_THROW(runTask(notifier().setPasskeyLogin(false)));
    EXPECT_EQ(preference->writes, std::vector<bool>{false}) << "the preference follows the change";

    // The changes were made: the next load shows them.
    runTask(notifier().reload());
    ASSERT_FALSE(state().hasError());
    EXPECT_EQ(passkeyNames()[1], "Desk key");
    EXPECT_FALSE(state().value().passkeyLoginEnabled);
}

// A lost answer leaves open whether the server made the change. The notifier then reads the
// overview again and lets it decide: if the change is there, the task returns `readBack`; if it is
// not, the task throws with a sentence that says so. The cases pair `commit_then_drop`, where the
// change is made and its answer lost, with failures where nothing changed.
TEST_F(SecurityOverviewFlow, AChangeWhoseAnswerWasLostEndsAsTheOverviewReadAgainShowsIt)
{
    start("manager@demo.vorantis.test");
    const QString yubiKey = state().value().passkeys[1].id;
    using Change = std::function<QCoro::Task<SecurityChangeEnd>()>;
    // `readBack` is a normal return. `told` is a StepUpException whose text must equal the
    // sentence in the case. `ownFailure` is the server's refusal passed on with its status.
    enum class End { readBack, told, ownFailure };
    struct Case {
        const char *name;
        const char *fault;
        QString request; // "METHOD /path", sent once
        Change change;
        End end;
        QString told; // End::told: the sentence shown
    };
    // Shared by the last three cases. All three fail without removing the device, so it is still
    // there for the next one.
    const Change removeMac = [&] {
        return notifier().removeApprover(QStringLiteral("approver-manager-mac"));
    };
    const QString deleteMac = QStringLiteral("DELETE /me/security/approver/approver-manager-mac");
    // The order matters, because the cases share one account and each sees what the earlier ones
    // left. The second renames the key to "Desk key", and the third expects its message to quote
    // that name.
    const std::vector<Case> cases{
        {"the passkey sign-in switch, made",
         "PUT /me/security/passkey-login commit_then_drop count=1",
         QStringLiteral("PUT /me/security/passkey-login"),
         [&] { return notifier().setPasskeyLogin(false); },
         End::readBack,
         {}},
        {"a new name, made",
         "PATCH /me/security/passkeys/* commit_then_drop count=1",
         QStringLiteral("PATCH /me/security/passkeys/") + yubiKey,
         [&] { return notifier().renamePasskey(yubiKey, QStringLiteral(" Desk key ")); },
         End::readBack,
         {}},
        {"a new name, dropped unmade", "PATCH /me/security/passkeys/* drop count=1",
         QStringLiteral("PATCH /me/security/passkeys/") + yubiKey,
         [&] { return notifier().renamePasskey(yubiKey, QStringLiteral("Spare key")); }, End::told,
         QStringLiteral(
             "The new name of \"Desk key\" was not saved: no answer came back, and nothing changed. "
             "Try again.")},
        {"an approval device allowed again, made",
         "POST /me/security/approver/*/allow commit_then_drop count=1",
         QStringLiteral("POST /me/security/approver/approver-manager-old-phone/allow"),
         [&] { return notifier().allowApprover(QStringLiteral("approver-manager-old-phone")); },
         End::readBack,
         {}},
        {"a removal a gateway timed out, unmade", "DELETE /me/security/approver/* status=504 count=1",
         deleteMac, removeMac, End::told,
         QStringLiteral(
             "Max's MacBook was not removed: no answer came back, and nothing changed. Try again.")},
        // A 404 is done only when the overview agrees: here it still lists the device.
        {"a removal answered 404 while still listed",
         "DELETE /me/security/approver/* status=404 count=1",
         deleteMac,
         removeMac,
         End::ownFailure,
         {}},
        {"a server failure without a sentence", "DELETE /me/security/approver/* status=500 count=1 body={}",
         deleteMac, removeMac, End::told,
         QStringLiteral("The server had a problem and could not do this. Try again in a moment.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a rule that the last case did not use up, so it cannot spoil a request of this
        // one.
        sim.server().faults().clear();
        fault(c.fault);
        seen.clear();
        auto out = startTask(c.change());
        ASSERT_TRUE(processUntil([&] { return out->done; }));
        // Exactly one match means the change was not sent again by itself after its answer was
        // lost. The GET that reads the overview back does not match the filter.
        EXPECT_EQ(seen.filter(c.request).size(), 1) << seen.join(QLatin1String(", ")).toStdString();
        switch (c.end) {
        case End::readBack:
            // ASSERT guards the dereference on the next line, since a task that threw has no
            // value.
            ASSERT_TRUE(out->value);
            EXPECT_EQ(*out->value, SecurityChangeEnd::readBack);
            break;
        case End::told:
            EXPECT_TRUE(out->failedWith<StepUpException>([&](const StepUpException &e) {
                EXPECT_EQ(stepUpErrorText(std::make_exception_ptr(e)), c.told);
            }));
            break;
        case End::ownFailure:
            EXPECT_TRUE(
                out->failedWith<StepUpException>([](const StepUpException &e) { EXPECT_EQ(e.status, 404); }));
            break;
        }
    }
    // The end state adds up over all the cases. The name is "Desk key" without the spaces typed
    // around it in the second case, and "Spare key" from the third was never stored.
    const SecurityOverview &now = state().value();
    EXPECT_FALSE(now.passkeyLoginEnabled);
    EXPECT_EQ(passkeyNames()[1], QStringLiteral("Desk key"));
    EXPECT_EQ(preference->writes, std::vector<bool>{false}) << "the preference follows the switch";
    EXPECT_EQ(now.approvalDevices.size(), 3u) << "the old phone allowed again, the MacBook kept";
}

// The step-up id was never verified, so the server refuses the deletion with `stepup_required`.
// Unlike a lost answer, this refusal leaves nothing to find out, so the overview is not read
// again.
TEST_F(SecurityOverviewFlow, AFailedChangeThrowsAndLeavesTheOverview)
{
    start("manager@demo.vorantis.test");
    const QString id = state().value().passkeys[0].id;
    try {
        runTask(notifier().deletePasskey(id, QStringLiteral("not-verified")));
        // Reached when nothing was thrown; without it the test would pass on a deletion that went
        // through.
        ADD_FAILURE() << "removed without a verified step-up";
    } catch (const StepUpException &e) {
        EXPECT_EQ(e.code, "stepup_required");
    }
    EXPECT_EQ(seen, QStringList{"DELETE /me/security/passkeys/" + id}) << "no reload";
    EXPECT_FALSE(state().isLoading());
    EXPECT_EQ(passkeyNames().size(), 2u);
}

TEST_F(SecurityOverviewFlow, TheFirstPasskeyTurnsPasskeySignInOn)
{
    // While the overview is still loading, the passkey counts as the first.
    start("manager@demo.vorantis.test", false);
    // Proves the premise of this part: no overview has arrived yet, so the notifier cannot know
    // that this account already has passkeys.
    ASSERT_TRUE(state().isLoading());
    const PasskeySummary added = runTask(notifier().addPasskey(QStringLiteral("This PC"), std::nullopt));
    EXPECT_EQ(added.name, "This PC");
    EXPECT_EQ(client->added, std::vector<QString>{"reg-1/This PC"});
    ASSERT_EQ(bridge->created.size(), 1u);
    // The bridge gets the options exactly as the client returned them.
    EXPECT_EQ(bridge->created[0], (boost::json::object{{"challenge", "Y2hhbGxlbmdl"}}));
    EXPECT_EQ(preference->writes, std::vector<bool>{true});
    // Looks for the request instead of comparing the whole list, because the first load was not
    // waited for and its request may be in `seen` too.
    EXPECT_TRUE(seen.contains(QStringLiteral("GET /me/security")));

    // An account that has passkeys: the step-up rides on the options, the preference stays.
    runTask(notifier().reload());
    ASSERT_FALSE(state().value().passkeys.empty());
    runTask(notifier().addPasskey(QStringLiteral("Second"), QStringLiteral("su-1")));
    EXPECT_EQ(client->optionSteps.back(), QStringLiteral("su-1"));
    // Still the single write from the first part: with passkeys in the loaded overview, adding
    // another one writes nothing.
    EXPECT_EQ(preference->writes, std::vector<bool>{true});

    // A refused options request ends it before the device is asked; the preference is untouched.
    client->refuseOptions = true;
    EXPECT_THROW(runTask(notifier().addPasskey(QStringLiteral("Third"), std::nullopt)), StepUpException);
    // The two registrations are "This PC" and "Second"; "Third" stopped at the options and never
    // got to the bridge.
    EXPECT_EQ(bridge->created.size(), 2u);
    EXPECT_EQ(preference->writes.size(), 1u);
}

// Here the overview has loaded and its list is really empty, where the test above covers a list
// that is not known yet. Both count as the first passkey.
TEST_F(SecurityOverviewFlow, AnAccountWithoutPasskeysAddsItsFirst)
{
    start("admin@demo.vorantis.test");
    ASSERT_TRUE(state().value().passkeys.empty());
    runTask(notifier().addPasskey(QStringLiteral("This PC"), std::nullopt));
    EXPECT_EQ(preference->writes, std::vector<bool>{true});
}

TEST_F(SecurityOverviewFlow, TheSectionIsHiddenWhileViewingAsSomeoneElse)
{
    start("manager@demo.vorantis.test");
    EXPECT_TRUE(container->read(securitySectionVisibleProvider));
    // Actions are allowed here and the section still goes, so it is the view-as session itself
    // that hides it and not a lack of permission.
    viewAs(true);
    EXPECT_FALSE(container->read(securitySectionVisibleProvider));
}

} // namespace
} // namespace vo::test

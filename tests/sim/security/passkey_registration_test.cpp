// Adding a passkey from end to end: the notifier asks the stand-in for
// creation options (with the step-up an account that has passkeys needs), a
// software authenticator behind the passkey bridge creates the passkey, the
// stand-in checks its attestation; the new passkey is listed and answers a
// step-up, whose verified challenge then removes another passkey.

#include "app/core/passkeys/passkey_bridge.h"
#include "app/features/auth/passkey_login_preference.h"
#include "app/features/security/security_providers.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "lib/http/client.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/software_authenticator.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace passkey_registration {

// Runs passkey registration, listing, step-up and removal through the real notifier and HTTP
// clients against a simulated server, with only the login preference and the passkey bridge
// replaced. The fixture signs in as a seeded account, overrides those providers and waits for the
// security overview to load, so each test calls start() first. The tests then drive the notifier
// and compare its overview with what the two fakes recorded. A challenge id ties the steps
// together: it is opened, verified by code or passkey, then handed to the change it permits.
class KeptPreference final : public PasskeyLoginPreference {
public:
    std::vector<bool> writes;
    QCoro::Task<bool> read() override { co_return !writes.empty() && writes.back(); }
    QCoro::Task<> write(bool value) override
    {
        writes.push_back(value);
        co_return;
    }
};

// The platform's passkey facility, in software.
class AuthenticatorBridge final : public PasskeyBridge {
public:
    SoftwareAuthenticator key;
    // Counted before the key is created, so a zero means that the authenticator was not even
    // asked.
    int registrations = 0;
    QCoro::Task<bool> isPlatformAuthenticatorAvailable() override { co_return true; }
    QCoro::Task<boost::json::object> registerPasskey(boost::json::object options) override
    {
        ++registrations;
        co_return key.create(options);
    }
    QCoro::Task<boost::json::object> authenticate(boost::json::object options) override
    {
        co_return key.assert_(options);
    }
};

class PasskeyRegistration : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the subscription goes before its container, and the
    // simulator outlives everything that talks to it.
    SimHarness sim;
    std::shared_ptr<http::Client> http;
    std::shared_ptr<KeptPreference> preference = std::make_shared<KeptPreference>();
    std::shared_ptr<AuthenticatorBridge> bridge = std::make_shared<AuthenticatorBridge>();
    std::unique_ptr<reactive::Container> container;
    reactive::Subscription keep;

    void start(const char *email)
    {
        const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
        http = signedInClient(sim.server().baseUrl(), sim.backend().accounts().issueTokens(*user).idToken);
        // The fixture keeps its own pointers to the same two fakes, which lets a test read their
        // records after the notifier has used them.
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            orbendSecurityClientProvider.overrideWithValue(std::make_shared<OrbendSecurityClient>(http)),
            passkeyLoginPreferenceProvider.overrideWithValue(
                std::static_pointer_cast<PasskeyLoginPreference>(preference)),
            passkeyBridgeProvider.overrideWithValue(std::static_pointer_cast<PasskeyBridge>(bridge)),
        });
        // The callback is empty because the tests read the state directly; the subscription is
        // held so that the overview has a listener for the whole test.
        keep = container->listen(securityOverviewProvider, [](const auto &) {});
        ASSERT_TRUE(processUntil([&] { return !overview().isLoading(); }));
    }
    const reactive::AsyncValue<SecurityOverview> &overview()
    {
        return container->read(securityOverviewProvider);
    }
    SecurityOverviewNotifier &notifier() { return container->notifier(securityOverviewProvider); }

    // A security challenge passed by the e-mailed code, as the step-up sheet would.
    QString verifiedByCode(const QString &email)
    {
        const StepUpChallenge challenge = runTask(notifier().securityChallenge());
        OrbendStepUpClient stepUp(http);
        runTask(stepUp.codeSend(challenge.challengeId, StepUpRung::email));
        // The newest mail holds the code for this challenge only because codeSend has already
        // finished.
        const QString code = sim.backend().accounts().mailbox(email).last().code;
        EXPECT_TRUE(runTask(stepUp.codeVerify(challenge.challengeId, code)).isVerified());
        return challenge.challengeId;
    }
};

TEST_F(PasskeyRegistration, ANewPasskeyIsListedAndAnswersAStepUp)
{
    const QString manager = QStringLiteral("manager@demo.vorantis.test");
    start("manager@demo.vorantis.test");
    // The two seeded passkeys are what makes a step-up necessary, and the later counts build on
    // them: 2 + 1 added = 3, then 3 - 1 removed = 2.
    ASSERT_EQ(overview().value().passkeys.size(), 2u);

    // The account has passkeys: without a verified step-up nothing is created.
    try {
        runTask(notifier().addPasskey(QStringLiteral("Control room PC"), std::nullopt));
        ADD_FAILURE() << "a further passkey was added without a step-up";
    } catch (const StepUpException &e) {
        EXPECT_EQ(e.status, 403);
        EXPECT_EQ(e.code, "stepup_required");
    }
    // The refusal came before the bridge was reached, so no orphaned key is left on the
    // authenticator.
    EXPECT_EQ(bridge->registrations, 0);

    // The argument is evaluated first, so the challenge is already verified when addPasskey
    // starts.
    const PasskeySummary added =
        runTask(notifier().addPasskey(QStringLiteral("Control room PC"), verifiedByCode(manager)));
    EXPECT_EQ(added.id, bridge->key.credentialId);
    EXPECT_EQ(added.name, "Control room PC");
    ASSERT_TRUE(added.createdAt);
    EXPECT_EQ(*added.createdAt, sim.now);
    EXPECT_TRUE(preference->writes.empty()) << "not the first passkey";
    // A copy, since the deletion below changes the overview while the old ids and order are still
    // needed.
    const std::vector<PasskeySummary> listed = overview().value().passkeys;
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.back(), added);

    // The new passkey is offered by the next step-up and verifies it ...
    const StepUpChallenge challenge = runTask(notifier().securityChallenge());
    ASSERT_TRUE(challenge.rungs.passkeyOptions);
    // The same software authenticator that created the key signs here, standing in for the step-up
    // sheet.
    const boost::json::object assertion = runTask(bridge->authenticate(*challenge.rungs.passkeyOptions));
    OrbendStepUpClient stepUp(http);
    EXPECT_TRUE(runTask(stepUp.passkey(challenge.challengeId, assertion)).isVerified());

    // ... which is good for removing another passkey.
    runTask(notifier().deletePasskey(listed[0].id, challenge.challengeId));
    std::vector<QString> names;
    for (const PasskeySummary &p : overview().value().passkeys)
        names.push_back(p.name);
    // The first entry is gone and the other two keep their order, the new one still last.
    EXPECT_EQ(names, (std::vector<QString>{"YubiKey 5C", "Control room PC"}));
}

TEST_F(PasskeyRegistration, TheFirstPasskeyNeedsNoStepUpAndTurnsPasskeySignInOn)
{
    start("admin@demo.vorantis.test");
    ASSERT_TRUE(overview().value().passkeys.empty());
    const PasskeySummary added = runTask(notifier().addPasskey(QStringLiteral("Device"), std::nullopt));
    // Exactly one write of true: a missing write or a repeated one would both fail.
    EXPECT_EQ(preference->writes, std::vector<bool>{true});
    ASSERT_EQ(overview().value().passkeys.size(), 1u);
    EXPECT_EQ(overview().value().passkeys[0], added);
}

} // namespace passkey_registration
} // namespace vo::test

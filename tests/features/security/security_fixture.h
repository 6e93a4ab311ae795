#pragma once

// What the security screens' tests share: a passkey bridge answered in
// software, the security client against the stand-in with the parts the test
// scripts, and a container that binds them with a fake clock, shown over a
// themed window.

#include "app/core/passkeys/passkey_bridge.h"
#include "app/core/session/acting_as.h"
#include "app/features/auth/passkey_login_preference.h"
#include "app/features/stepup/orbend_security_client.h"
#include "app/design_system/theme/ui_context.h"
#include "lib/async/shared_task.h"
#include "lib/reactive/reactive.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/software_authenticator.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vo::test {

// A platform authenticator in software: it creates a credential for the
// options it is handed, or the user closes its prompt.
class SoftwareRegistrationBridge final : public PasskeyBridge {
public:
    SoftwareAuthenticator key;
    bool available = true;
    bool dismiss = false;
    // While set, the prompt stays up until it is completed.
    std::optional<async::Completer<bool>> prompt;
    std::vector<boost::json::object> prompted; // the options of each prompt

    QCoro::Task<bool> isPlatformAuthenticatorAvailable() override;
    QCoro::Task<boost::json::object> registerPasskey(boost::json::object options) override;
    QCoro::Task<boost::json::object> authenticate(boost::json::object options) override;
};

// The security client against the stand-in. The passkey registration is
// answered here unless `standInRegistration` is set; the overview and the
// number's code sending are the stand-in's unless a test scripts them.
class ScriptedSecurityClient final : public OrbendSecurityClient {
public:
    using OrbendSecurityClient::OrbendSecurityClient;
    std::function<SecurityOverview()> onGet;               // may throw
    std::function<std::optional<StepUpCodeSent>()> onSend; // may throw; none: the stand-in's
    bool standInRegistration = false;
    std::exception_ptr refuseOptions;
    std::vector<QString> added; // the names registered
    int gets = 0;
    int sends = 0;

    QCoro::Task<SecurityOverview> get() override;
    QCoro::Task<StepUpCodeSent> phoneVerifySend() override;
    QCoro::Task<PasskeyRegistrationOptions> passkeyOptions(std::optional<QString> stepUp) override;
    QCoro::Task<PasskeySummary> addPasskey(QString challengeId, boost::json::object credential,
                                           QString name) override;
};

class MemoryPasskeyPreference final : public PasskeyLoginPreference {
public:
    std::vector<bool> writes;
    QCoro::Task<bool> read() override;
    QCoro::Task<> write(bool value) override;
};

// The dark theme with the bundled fonts and no motion, so a closed modal goes at once.
struct SecurityUi {
    ScopedUiContext ui;
    SecurityUi();
};

struct SecurityRig {
    SecurityUi theme;
    SimHarness sim;
    FakeClock clock{sim.now};
    std::shared_ptr<ScriptedSecurityClient> client;
    std::shared_ptr<SoftwareRegistrationBridge> bridge = std::make_shared<SoftwareRegistrationBridge>();
    std::shared_ptr<MemoryPasskeyPreference> preference = std::make_shared<MemoryPasskeyPreference>();
    std::unique_ptr<reactive::Container> container;
    QWidget window;

    SecurityRig();
    ~SecurityRig();
    // Signs `email` in to the stand-in and builds the container; `more` adds
    // or replaces overrides (the device description is "Olga's ThinkPad").
    void start(const char *email, std::vector<reactive::Override> more = {});
    void viewAs(bool allowActions);

    QWidget *part(const QString &key);
    QString text(const QString &key); // a label's text, empty when there is none
    QStringList texts(const QString &key);
    // Clicks the part; false when it is not there.
    bool tap(const QString &key);
    // Whether the button is there and can be pressed.
    bool enabled(const QString &key);
    void typeInto(const QString &key, const QString &text);
    // The code last texted to the number.
    QString textedCode(const QString &number);
};

} // namespace vo::test

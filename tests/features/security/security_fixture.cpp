/*
 * Backs the security screens' tests with software replacements and a rig that shows widgets over a
 * simulated server. The rig's start signs an account in, wraps the session's HTTP client in the
 * scripted security client, and binds that client, the passkey bridge, the preference and the fake
 * clock into a reactive container. The client and container are null until start has run, so it
 * comes before viewAs and before reading the client's records. Tests then find widgets in the one
 * shared window by key, and click or type into them. Where a test sets no script, the client falls
 * through to its base class, which asks the server.
 */
#include "tests/features/security/security_fixture.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/device/device_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/security/security_providers.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "lib/http/client.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/signed_in_client.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace vo::test {

QCoro::Task<bool> SoftwareRegistrationBridge::isPlatformAuthenticatorAvailable()
{
    co_return available;
}

QCoro::Task<boost::json::object> SoftwareRegistrationBridge::registerPasskey(boost::json::object options)
{
    // Recorded before the wait and before the dismissal, so a prompt that is still up or was
    // closed is in the list too.
    prompted.push_back(options);
    if (prompt) {
        const async::SharedTask<bool> answer = prompt->task();
        co_await answer;
    }
    // Read after the wait, so a test can set it while the prompt is up. The value the prompt was
    // completed with is not looked at; completing it just ends the wait.
    if (dismiss)
        throw PasskeyCancelledException();
    co_return key.create(options);
}

QCoro::Task<boost::json::object> SoftwareRegistrationBridge::authenticate(boost::json::object options)
{
    co_return key.assert_(options);
}

QCoro::Task<SecurityOverview> ScriptedSecurityClient::get()
{
    ++gets;
    // A script replaces the server's answer altogether. The call is already counted, so a script
    // that throws still raises `gets`.
    if (onGet)
        co_return onGet();
    co_return co_await OrbendSecurityClient::get();
}

QCoro::Task<StepUpCodeSent> ScriptedSecurityClient::phoneVerifySend()
{
    ++sends;
    // A script may return nothing to let this one send go to the server, so it can answer the
    // first send and pass the second on.
    if (onSend)
        if (std::optional<StepUpCodeSent> scripted = onSend())
            co_return *scripted;
    co_return co_await OrbendSecurityClient::phoneVerifySend();
}

QCoro::Task<PasskeyRegistrationOptions> ScriptedSecurityClient::passkeyOptions(std::optional<QString> stepUp)
{
    // Checked first, so a refusal applies whichever way registration is answered, and repeats on
    // each call until it is cleared.
    if (refuseOptions)
        std::rethrow_exception(refuseOptions);
    if (standInRegistration)
        co_return co_await OrbendSecurityClient::passkeyOptions(std::move(stepUp));
    // This challenge id is made up here, so it belongs with addPasskey's local answer. Switching
    // `standInRegistration` on between the two calls would send the server this id instead of one
    // it issued.
    co_return PasskeyRegistrationOptions{
        QStringLiteral("reg-1"),
        boost::json::object{{"challenge", "Y2hhbGxlbmdl"}, {"rp", {{"id", "vorantis.test"}}}}};
}

QCoro::Task<PasskeySummary> ScriptedSecurityClient::addPasskey(QString challengeId,
                                                               boost::json::object credential, QString name)
{
    // Noted before `name` is moved away below, and also when the server then refuses the passkey.
    added.push_back(name);
    if (standInRegistration)
        co_return co_await OrbendSecurityClient::addPasskey(std::move(challengeId), std::move(credential),
                                                            std::move(name));
    co_return PasskeySummary{QString::fromStdString(std::string(credential.at("id").as_string())), name,
                             std::nullopt, std::nullopt, false};
}

QCoro::Task<bool> MemoryPasskeyPreference::read()
{
    // The last write is the stored value: after true, false it reads false, and with no writes it
    // reads false.
    co_return !writes.empty() && writes.back();
}

QCoro::Task<> MemoryPasskeyPreference::write(bool value)
{
    writes.push_back(value);
    co_return;
}

SecurityUi::SecurityUi()
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().setAnimationsDisabled(true);
}

SecurityRig::SecurityRig()
{
    window.resize(900, 700);
    setTheme(&window, vorantisTheme(AppearanceMode::dark));
}

SecurityRig::~SecurityRig()
{
    // The body runs before the members are destroyed, so events queued by hiding still find the
    // container and client alive.
    window.hide();
    drainEvents();
}

// `email` must belong to an account the simulated server knows, since the user found is
// dereferenced.
void SecurityRig::start(const char *email, std::vector<reactive::Override> more)
{
    // What an earlier start showed goes before its container.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
    const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
    auto http = signedInClient(sim.server().baseUrl(), sim.backend().accounts().issueTokens(*user).idToken);
    client = std::make_shared<ScriptedSecurityClient>(http);
    // The timer source and both clock lambdas hold this raw pointer. The clock is declared before
    // the container and so outlives it.
    FakeClock *c = &clock;
    std::vector<reactive::Override> o{
        orbendSecurityClientProvider.overrideWithValue(
            std::static_pointer_cast<OrbendSecurityClient>(client)),
        passkeyBridgeProvider.overrideWithValue(std::static_pointer_cast<PasskeyBridge>(bridge)),
        passkeyLoginPreferenceProvider.overrideWithValue(
            std::static_pointer_cast<PasskeyLoginPreference>(preference)),
        appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(c)),
        stepUpClockProvider.overrideWithValue(StepUpClock([c] { return c->now(); })),
        securityClockProvider.overrideWithValue(SecurityClock([c] { return c->now(); })),
        deviceDescriptorProvider.overrideWithValue(
            DeviceDescriptor{QStringLiteral("Olga's ThinkPad"), QStringLiteral("Debian 12")}),
    };
    // Appended after the defaults, so a caller's override for a provider already bound here comes
    // later in the list.
    for (auto &m : more)
        o.push_back(std::move(m));
    container = std::make_unique<reactive::Container>(std::move(o));
    window.show();
}

void SecurityRig::viewAs(bool allowActions)
{
    ActingAs acting;
    acting.username = QStringLiteral("operator");
    acting.email = QStringLiteral("operator@demo.vorantis.test");
    acting.name = QStringLiteral("Olga Operator");
    acting.allowActions = allowActions;
    container->notifier(actingAsProvider).adopt(acting);
}

QWidget *SecurityRig::part(const QString &key)
{
    return findByKey(&window, key);
}

QString SecurityRig::text(const QString &key)
{
    // A missing part and a part that is not a label both give null here, so both read as empty
    // text.
    auto *label = qobject_cast<QLabel *>(part(key));
    return label ? label->text() : QString();
}

QStringList SecurityRig::texts(const QString &key)
{
    QStringList out;
    for (QWidget *w : findAllByKey(&window, key))
        if (auto *label = qobject_cast<QLabel *>(w))
            out << label->text();
    return out;
}

bool SecurityRig::tap(const QString &key)
{
    QWidget *w = part(key);
    if (!w)
        return false;
    // The result says that the part was there, not that it reacted: a click on a disabled button
    // still returns true.
    QTest::mouseClick(w, Qt::LeftButton);
    drainEvents();
    return true;
}

bool SecurityRig::enabled(const QString &key)
{
    auto *b = qobject_cast<SolvaneButton *>(part(key));
    return b && b->isEnabledButton();
}

void SecurityRig::typeInto(const QString &key, const QString &text)
{
    auto *edit = qobject_cast<QLineEdit *>(part(key));
    if (!edit)
        return;
    // Selecting and deleting through key events replaces the old text the way a user would, which
    // emits textEdited where setText would not. Empty `text` just clears the field.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

QString SecurityRig::textedCode(const QString &number)
{
    const auto messages = sim.backend().accounts().mailbox(number);
    return messages.isEmpty() ? QString() : messages.last().code;
}

} // namespace vo::test

#include "tests/features/commands/commands_rig.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/network/network_providers.h"
#include "app/core/passkeys/passkey_bridge.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/commands/orbend_commands_client.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "lib/http/client.h"
#include "lib/jwt/jwt.h"
#include "sim/faults/fault_rule.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/signed_in_client.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QTest>

namespace vo::test {

using namespace std::chrono_literals;

QCoro::Task<CommandRun> CountingCommandsClient::runStatus(QString site, QString runId)
{
    ++runReads;
    // Raised before the await, so overlapping reads show: a second read that starts while the
    // first still waits brings inFlight, and with it mostInFlight, to 2.
    mostInFlight = std::max(mostInFlight, ++inFlight);
    // The failure is held back so that inFlight goes down on both paths. Thrown straight through,
    // it would leave the count one too high for the rest of the test.
    std::exception_ptr failure;
    CommandRun run;
    try {
        // The qualified name calls the base version; a plain call would come back to this override
        // without end.
        run = co_await OrbendCommandsClient::runStatus(std::move(site), std::move(runId));
    } catch (...) {
        failure = std::current_exception();
    }
    --inFlight;
    if (failure)
        std::rethrow_exception(failure);
    co_return run;
}

QCoro::Task<StepUpChallenge> CountingCommandsClient::challenge(QString site, QString commandId,
                                                               QString confirmationText, QDateTime now)
{
    ++challenges;
    StepUpChallenge answer = co_await OrbendCommandsClient::challenge(
        std::move(site), std::move(commandId), std::move(confirmationText), std::move(now));
    // The server has already answered by now, so a replacement changes only what the app sees, not
    // the run the server holds.
    if (onChallenge)
        co_return onChallenge(answer);
    co_return answer;
}

CommandsUi::CommandsUi()
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().setAnimationsDisabled(true);
}

CommandsRig::CommandsRig()
{
    // This is a copy, not a link: the server's time stands still until it is set again, as
    // runUntil does after each step.
    sim.now = clock.now();
    sim.server().faults().setTimers(clock);
    // The text format is what sent matches against. The callback holds this rig's address, so the
    // rig must stay where it was built.
    sim.server().onReply([this](const QByteArray &method, const QString &path, int status) {
        requests << QString::fromLatin1(method) + u' ' + path + u' ' + QString::number(status);
    });
    window.resize(1000, 760);
    setTheme(&window, vorantisTheme(AppearanceMode::dark));
}

CommandsRig::~CommandsRig()
{
    // Widgets waiting in deleteLater have to go while the container and the clock still exist.
    // Draining events alone may leave them, so the deferred deletes are sent explicitly, and the
    // clock is retired last.
    window.hide();
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clock.retire();
}

void CommandsRig::start(const char *email, std::vector<reactive::Override> more)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
    const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
    idToken = sim.backend().accounts().issueTokens(*user).idToken;
    auto http = signedInClient(sim.server().baseUrl(), idToken);
    client = std::make_shared<CountingCommandsClient>(http);
    // The claims come from the same token the HTTP client carries, so the app and the server agree
    // on who is signed in.
    const VoClaims claims =
        parseVoClaims(boost::json::value(jwt::decodeJwtPayload(QString::fromLatin1(idToken))));
    // The lambdas below keep this pointer. The clock is declared before the container and so
    // outlives it.
    FakeClock *c = &clock;
    std::vector<reactive::Override> o{
        orbendHttpProvider.overrideWithValue(http),
        orbendCommandsClientProvider.overrideWithValue(
            std::static_pointer_cast<OrbendCommandsClient>(client)),
        voClaimsProvider.overrideWithValue(std::optional<VoClaims>(claims)),
        appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(c)),
        freshnessClockProvider.overrideWithValue(FreshnessClock([c] { return c->now(); })),
        stepUpClockProvider.overrideWithValue(StepUpClock([c] { return c->now(); })),
        appLifecycleProvider.overrideWithValue(std::static_pointer_cast<AppLifecycle>(lifecycle)),
        // A host without passkeys, as on Linux.
        passkeyBridgeProvider.overrideWithValue(std::static_pointer_cast<PasskeyBridge>(
            std::make_shared<NativePasskeyBridge>(nullptr, QStringLiteral("vorantis.test")))),
    };
    for (auto &m : more)
        o.push_back(std::move(m));
    container = std::make_unique<reactive::Container>(std::move(o));
    window.show();
}

void CommandsRig::fault(const char *rule)
{
    sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
    // A bad rule fails the test and leaves this function, but the caller carries on.
    ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
    sim.server().faults().add(std::move(*parsed.rule));
}

int CommandsRig::sent(const QString &prefix) const
{
    int n = 0;
    // The status stands at the end of an entry, so a prefix without it counts replies of any
    // status, and one that ends in a shortened id also matches longer ids.
    for (const QString &r : requests)
        n += r.startsWith(prefix) ? 1 : 0;
    return n;
}

QWidget *CommandsRig::part(const QString &key)
{
    return findByKey(&window, key);
}

QString CommandsRig::text(const QString &key)
{
    auto *label = qobject_cast<QLabel *>(part(key));
    return label ? label->text() : QString();
}

// True means that the part was found and clicked, not that the click had an effect.
bool CommandsRig::tap(const QString &key)
{
    QWidget *w = part(key);
    if (!w)
        return false;
    QTest::mouseClick(w, Qt::LeftButton);
    drainEvents();
    return true;
}

bool CommandsRig::enabled(const QString &key)
{
    auto *b = qobject_cast<SolvaneButton *>(part(key));
    // False for a missing button as well as a disabled one, so a test that expects false should
    // also check that the part exists.
    return b && b->isEnabledButton();
}

bool CommandsRig::busy(const QString &key)
{
    auto *b = qobject_cast<SolvaneButton *>(part(key));
    return b && b->isLoading();
}

bool CommandsRig::runUntil(const std::function<bool()> &pred, int steps)
{
    // Replies get their chance first, and fake time moves only if pred still fails. The default 80
    // steps allow at most 20 seconds of fake time. pred is called several times a round, so it
    // should have no side effects.
    for (int i = 0; i < steps && !pred(); ++i) {
        processUntil(pred, 100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!pred()) {
            clock.advance(250ms);
            sim.now = clock.now(); // the stand-in stamps its runs in the same time
        }
    }
    return pred();
}

QString CommandsRig::startRun(const QString &site, const QString &commandId)
{
    const sim::PlantCommand *command = sim.backend().commands().command(site, commandId);
    if (!command)
        return {};
    const QByteArray digest =
        QCryptographicHash::hash(command->confirmationText.toUtf8(), QCryptographicHash::Sha256).toHex();
    const SimResponse asked =
        sim.postJson(QStringLiteral("/clients/%1/commands/%2/challenge").arg(site, commandId),
                     boost::json::object{{"confirmed_at", "2026-12-16T10:00:00.000Z"},
                                         {"confirmation_text_sha256", digest.toStdString()}},
                     idToken);
    // Callers get an empty id if the challenge was not created.
    if (asked.status != 201 || !asked.json().is_object())
        return {};
    const boost::json::object &answer = asked.json().as_object();
    const QString challenge = QString::fromStdString(std::string(answer.at("challenge_id").as_string()));
    // The reply to the approval is not looked at; the run id was already in the challenge's
    // answer.
    sim.postJson(QStringLiteral("/sim/stepup/%1/approve").arg(challenge), nullptr);
    return QString::fromStdString(std::string(answer.at("run_id").as_string()));
}

QString CommandsRig::mailedCode(const char *email)
{
    const auto mail = sim.backend().accounts().mailbox(QString::fromLatin1(email));
    // The newest mail counts. The empty check must come first, because last() needs an element.
    return mail.isEmpty() ? QString() : mail.last().code;
}

} // namespace vo::test

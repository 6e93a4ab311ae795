#pragma once

// What the command screens' tests share: the stand-in with its runs and fault
// delays on a fake clock, a commands client signed in as one demo user that
// counts what it asks, and a container that binds them, shown over a themed
// window.

#include "app/core/platform/app_lifecycle.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/commands/orbend_commands_client.h"
#include "lib/reactive/reactive.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vo::test {

// The commands client against the stand-in, counting its reads of one run and
// how many of them were ever outstanding at once; a test may replace the
// challenge's answer.
class CountingCommandsClient final : public OrbendCommandsClient {
public:
    using OrbendCommandsClient::OrbendCommandsClient;
    int runReads = 0;
    int inFlight = 0;
    int mostInFlight = 0;
    int challenges = 0;
    std::function<StepUpChallenge(const StepUpChallenge &)> onChallenge;

    QCoro::Task<CommandRun> runStatus(QString site, QString runId) override;
    QCoro::Task<StepUpChallenge> challenge(QString site, QString commandId, QString confirmationText,
                                           QDateTime now) override;
};

struct CommandsUi {
    ScopedUiContext ui;
    CommandsUi();
};

struct CommandsRig {
    CommandsUi theme;
    FakeClock clock{QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC)};
    SimHarness sim{7, &clock};
    std::shared_ptr<CountingCommandsClient> client;
    std::shared_ptr<ManualAppLifecycle> lifecycle = std::make_shared<ManualAppLifecycle>();
    std::unique_ptr<reactive::Container> container;
    QStringList requests; // "POST /clients/north-works/commands/vent-boiler-2/challenge 201"
    QWidget window;
    QByteArray idToken;

    CommandsRig();
    ~CommandsRig();
    // Signs `email` in to the stand-in and builds the container; `more` adds
    // or replaces overrides.
    void start(const char *email, std::vector<reactive::Override> more = {});
    void fault(const char *rule);
    int sent(const QString &prefix) const;

    QWidget *part(const QString &key);
    QString text(const QString &key); // a label's text, empty when there is none
    // Clicks the part and lets what it started settle; false when it is not there.
    bool tap(const QString &key);
    // Whether the button is there and can be pressed.
    bool enabled(const QString &key);
    bool busy(const QString &key);
    // Lets replies come back and fake time pass, a quarter second at a time,
    // until pred holds.
    bool runUntil(const std::function<bool()> &pred, int steps = 80);

    // A run of the command asked for and approved at the stand-in, as another
    // of the user's devices would; its id.
    QString startRun(const QString &site, const QString &commandId);
    QString mailedCode(const char *email);
};

} // namespace vo::test

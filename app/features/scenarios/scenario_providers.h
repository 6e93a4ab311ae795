#pragma once

// The demo plant's scenario board in the provider container: polled every
// 10 s while something shows it, with trigger and cancel behind the
// read-only gate, each followed by a fresh read of the board.

#include "app/features/scenarios/orbend_scenario_client.h"
#include "app/features/scenarios/scenario.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace async {
class TimerHandle;
}

namespace vo {

inline constexpr auto kDemoClientId = "demo";

// "Now" for the scenario texts: the application's freshness clock.
extern const reactive::Provider<ScenarioClock> scenarioClockProvider;

// Keyed by client id; every screen uses the demo site's member
// (demoScenariosProvider(kDemoClientId)). Loading, the board, or the error
// of the last read with the last board kept.
class DemoScenarios final : public reactive::FamilyAsyncNotifier<ScenarioBoard, QString> {
public:
    static constexpr std::chrono::seconds kPollInterval{10};

    ~DemoScenarios() override;
    QCoro::Task<ScenarioBoard> build(const QString &clientId) override;
    // Reads the board again; its failure stays in the value, never thrown.
    QCoro::Task<void> reload();
    // The read-only gate, the request (sent once), then a reload, also after
    // a failure, which then reaches the caller unchanged; but when the answer
    // was lost, the board read again decides: the write made (no failure),
    // not made (the failure), or WriteUnsettledException when the board does
    // not show it or could not be read.
    QCoro::Task<void> trigger(QString key);
    QCoro::Task<void> cancel(QString key);

private:
    QCoro::Task<void> write(bool trigger, QString key);
    // The board read again; none when that read failed.
    QCoro::Task<std::optional<ScenarioBoard>> readAgain();
    void startPolling();
    void stopPolling();

    std::shared_ptr<async::TimerHandle> m_poll;
};

extern const reactive::AsyncNotifierFamily<DemoScenarios, QString> demoScenariosProvider;

} // namespace vo

/*
 * Turns a scenario, its board and a local time into the status text and tone, and its timings into
 * short labels. scenarioStatusOf tests its cases in order and the first match wins: active
 * requests, then cooldown, then rejection, then idle. Times are judged through the board, so they
 * follow the backend's clock.
 */
#include "app/features/scenarios/scenario_status.h"

#include "app/design_system/formats/solvane_formats.h"

#include <cmath>

namespace vo {

ScenarioStatus scenarioStatusOf(const Scenario &scenario, const ScenarioBoard &board, const QDateTime &now)
{
    const std::optional<ScenarioRequest> &request = scenario.lastRequest;
    // Tested before the single states, so a running request with a cancel asked for reads
    // "Cancelling" and not its countdown.
    if (request && isActive(request->state) && request->cancelRequested)
        return {QStringLiteral("Cancelling"), ScenarioTone::pending};
    if (request && request->state == ScenarioRequestState::recovering)
        return {QStringLiteral("Recovering"), ScenarioTone::recovering};
    if (request && request->state == ScenarioRequestState::running) {
        const auto left = board.remaining(scenario, now);
        if (!left)
            return {QStringLiteral("Running"), ScenarioTone::running};
        return {QStringLiteral("Running \u00b7 ") + scenarioClockLabel(*left) + QStringLiteral(" left"),
                ScenarioTone::running};
    }
    if (request && request->state == ScenarioRequestState::requested) {
        const std::optional<QString> &waiting = request->detail.waiting;
        if (!waiting)
            return {QStringLiteral("Requested"), ScenarioTone::pending};
        // A code not listed below is shown as the backend sent it.
        QString what = *waiting;
        if (what == QLatin1String("another_active"))
            what = QStringLiteral("another scenario is active");
        else if (what == QLatin1String("live_edge"))
            what = QStringLiteral("the live edge");
        return {QStringLiteral("Waiting: ") + what, ScenarioTone::pending};
    }
    // Placed before the rejection, so a rejected scenario still cooling down shows its cooldown
    // first.
    if (board.inCooldown(scenario, now))
        return {QStringLiteral("Cooldown until ") + SolvaneFormats::clockTime(*scenario.cooldownUntil),
                ScenarioTone::cooldown};
    // No request, a done one and a cancelled one all read "Idle".
    if (!request || request->state != ScenarioRequestState::rejected)
        return {QStringLiteral("Idle"), ScenarioTone::idle};
    if (!request->detail.reason)
        return {QStringLiteral("Rejected"), ScenarioTone::rejected};
    return {QStringLiteral("Rejected: ") + *request->detail.reason, ScenarioTone::rejected};
}

QString scenarioClockLabel(std::chrono::milliseconds duration)
{
    // Part seconds are dropped, so 59999 ms reads "0:59"; a negative time reads "0:00".
    const qint64 seconds = std::max<qint64>(duration.count() / 1000, 0);
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString scenarioMinutesLabel(std::chrono::seconds duration)
{
    const qint64 seconds = std::max<qint64>(duration.count(), 0);
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral(" s");
    if (seconds % 60 == 0)
        return QString::number(seconds / 60) + QStringLiteral(" min");
    // One decimal, rounded: 100 s gives "1.7 min", and 61 s gives "1.0 min" where 60 s gives "1
    // min".
    return QString::number(double(seconds) / 60.0, 'f', 1) + QStringLiteral(" min");
}

QString scenarioDurationsLabel(const Scenario &scenario)
{
    return scenarioMinutesLabel(scenario.duration) + QStringLiteral(" run \u00b7 ") +
           scenarioMinutesLabel(scenario.recovery) + QStringLiteral(" recovery \u00b7 ") +
           scenarioMinutesLabel(scenario.cooldown) + QStringLiteral(" cooldown");
}

} // namespace vo

#pragma once

// How one scenario reads on the board: its status text and tone, and the
// clock and minute labels of its timings.

#include "app/features/scenarios/scenario.h"

#include <QDateTime>
#include <QString>

#include <chrono>

namespace vo {

enum class ScenarioTone { idle, pending, running, recovering, cooldown, rejected };

struct ScenarioStatus {
    QString text;
    ScenarioTone tone = ScenarioTone::idle;
    bool operator==(const ScenarioStatus &) const = default;
};

ScenarioStatus scenarioStatusOf(const Scenario &scenario, const ScenarioBoard &board, const QDateTime &now);

// 245 s: "4:05"; 3725 s: "62:05".
QString scenarioClockLabel(std::chrono::milliseconds duration);
// 45 s: "45 s"; 600 s: "10 min"; 90 s: "1.5 min".
QString scenarioMinutesLabel(std::chrono::seconds duration);
// "3 min run · 45 s recovery · 10 min cooldown".
QString scenarioDurationsLabel(const Scenario &scenario);

} // namespace vo

#pragma once

// The demo plant's scenario board as the backend answers it: each scenario
// with its timings and latest request, whether one holds the plant, and the
// backend's clock, so that every countdown runs on the backend's time.

#include <QDateTime>
#include <QList>
#include <QString>

#include <boost/json/value.hpp>

#include <chrono>
#include <optional>

namespace vo {

enum class ScenarioRequestState { requested, running, recovering, done, cancelled, rejected };

QString scenarioStateWire(ScenarioRequestState state);
// Throws FormatError "Unknown scenario state \"<text>\"" for any other text.
ScenarioRequestState scenarioStateFromWire(const QString &text);
bool isActive(ScenarioRequestState state);

struct ScenarioRequestDetail {
    std::optional<QString> reason;  // why the backend rejected it
    std::optional<QString> waiting; // "another_active", "live_edge", ...
    bool operator==(const ScenarioRequestDetail &) const = default;
};

struct ScenarioRequest {
    qint64 id = 0; // tells a new request from the one before it
    ScenarioRequestState state = ScenarioRequestState::requested;
    bool cancelRequested = false;
    std::optional<qint64> t0Ms; // when the fault started
    ScenarioRequestDetail detail;
    bool operator==(const ScenarioRequest &) const = default;
};

struct Scenario {
    QString key;
    QString title;
    QString equipment;
    QString description;
    std::chrono::seconds duration{0};
    std::chrono::seconds recovery{0};
    std::chrono::seconds cooldown{0};
    std::optional<ScenarioRequest> lastRequest;
    std::optional<QDateTime> cooldownUntil;
    bool operator==(const Scenario &) const = default;
};

struct ScenarioBoard {
    QList<Scenario> scenarios;
    bool active = false; // a scenario holds the plant
    QDateTime serverTime;
    QDateTime receivedAt;

    // Throws FormatError (or json::JsonError with the path) for an answer of the wrong shape.
    static ScenarioBoard fromJson(const boost::json::value &answer, const QDateTime &receivedAt);

    // The backend's clock carried forward by the time elapsed here.
    QDateTime serverNow(const QDateTime &now) const;
    // Time left of a running scenario; none unless it runs with a known start.
    std::optional<std::chrono::milliseconds> remaining(const Scenario &scenario, const QDateTime &now) const;
    bool inCooldown(const Scenario &scenario, const QDateTime &now) const;
    bool operator==(const ScenarioBoard &) const = default;
};

// How a trigger or cancel of the scenario `key` whose answer was lost shows on
// the board read again, against the board shown when it was sent: a trigger
// is done once the scenario has a request it did not have before, a cancel
// once that request has its cancel asked for.
enum class ScenarioWriteSeen { done, notDone, cannotTell };
ScenarioWriteSeen scenarioWriteSeen(bool trigger, const QString &key, const ScenarioBoard &before,
                                    const ScenarioBoard &after);

// Checks the shape of a trigger or cancel answer; throws like fromJson.
void checkScenarioReceipt(const boost::json::value &answer);

// None for none; the ISO-8601 text in UTC; FormatError when it does not parse.
std::optional<QDateTime> parseUtc(const std::optional<QString> &text);

} // namespace vo

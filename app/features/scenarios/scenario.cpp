/*
 * Turns the backend's JSON into a ScenarioBoard and answers questions of time and change about it.
 * fromJson runs each entry through scenarioOf, requestOf and detailOf, and one entry that throws
 * fails the whole board. The board keeps the backend's clock next to the local arrival time, and
 * remaining and inCooldown both go through serverNow, so callers pass a local time.
 * scenarioWriteSeen compares two boards to tell what became of a write.
 */
#include "app/features/scenarios/scenario.h"

#include "app/core/error/format_error.h"
#include "app/domain/entities/inert_text.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

#include <boost/json.hpp>

#include <cmath>

namespace vo {

namespace {

// The instants a JavaScript date can hold, 100 million days either side of the epoch.
constexpr double kMaxEpochMs = 8.64e15;

// Both conversions search this table, so a new state needs a row here; without one
// scenarioStateWire returns an empty string and scenarioStateFromWire throws on its text.
constexpr std::pair<ScenarioRequestState, const char *> kStates[] = {
    {ScenarioRequestState::requested, "requested"}, {ScenarioRequestState::running, "running"},
    {ScenarioRequestState::recovering, "recovering"}, {ScenarioRequestState::done, "done"},
    {ScenarioRequestState::cancelled, "cancelled"}, {ScenarioRequestState::rejected, "rejected"},
};

// Optional number of seconds, truncated; missing or null is zero.
std::chrono::seconds seconds(const json::Reader &v)
{
    const std::optional<double> n = v.optNumber();
    if (!n || !std::isfinite(*n))
        return std::chrono::seconds(0);
    // The clamp comes before the cast because converting a double outside the integer's range is
    // undefined. 90.9 gives 90 and -5.5 gives -5.
    return std::chrono::seconds(qint64(std::clamp(std::trunc(*n), -1e12, 1e12)));
}

std::optional<QDateTime> instant(const json::Reader &v)
{
    return parseUtc(v.optString());
}

ScenarioRequestDetail detailOf(const json::Reader &v)
{
    ScenarioRequestDetail d;
    if (!v.isObject())
        return d;
    d.reason = v["reason"].optString();
    d.waiting = v["waiting"].optString();
    v["cancel_ms"].optNumber();
    return d;
}

ScenarioRequest requestOf(const json::Reader &v)
{
    ScenarioRequest r;
    // Up to 9e15 a double holds every whole number exactly, so ids in this range stay distinct for
    // scenarioWriteSeen. An id that is not finite leaves the default 0.
    if (const double id = v["id"].number(); std::isfinite(id))
        r.id = qint64(std::clamp(std::trunc(id), -9e15, 9e15));
    r.state = scenarioStateFromWire(v["state"].string());
    r.cancelRequested = v["cancel_requested"].exactlyTrue();
    // A start no instant can hold is no start: the conversion alone would be
    // undefined for it.
    if (const auto t0 = v["t0_ms"].optNumber(); t0 && std::fabs(*t0) <= kMaxEpochMs)
        r.t0Ms = qint64(std::trunc(*t0));
    r.detail = detailOf(v["detail"]);
    // The three instants are not kept, but parseUtc throws on text that is no instant, so a
    // malformed one still fails the board.
    instant(v["requested_at"]);
    instant(v["started_at"]);
    instant(v["finished_at"]);
    v["requested_by"].optString();
    return r;
}

Scenario scenarioOf(const json::Reader &v)
{
    if (!v.isObject())
        v.fail("an object");
    Scenario s;
    // Read first because the title falls back to it. It stays exactly as sent, since it is matched
    // against other boards and put into request addresses; only the display texts are wrapped.
    s.key = v["key"].string();
    s.title = withInertDirections(v["title"].optString().value_or(s.key));
    s.equipment = withInertDirections(v["equipment"].optString().value_or(QString()));
    s.description = withInertDirections(v["description"].optString().value_or(QString()));
    s.duration = seconds(v["duration_s"]);
    s.recovery = seconds(v["recovery_s"]);
    s.cooldown = seconds(v["cooldown_s"]);
    if (v["last_request"].isObject())
        s.lastRequest = requestOf(v["last_request"]);
    s.cooldownUntil = instant(v["cooldown_until"]);
    return s;
}

// Checks the active entry without keeping any of it; the board records only that there is one.
void checkActive(const json::Reader &v)
{
    v["id"].number();
    v["key"].string();
    scenarioStateFromWire(v["state"].string());
    v["t0_ms"].optNumber();
    instant(v["started_at"]);
    v["requested_by"].optString();
    if (!v["detail"].isNull() && !v["detail"].isObject())
        v["detail"].fail("an object");
}

} // namespace

QString scenarioStateWire(ScenarioRequestState state)
{
    for (const auto &[s, wire] : kStates)
        if (s == state)
            return QString::fromLatin1(wire);
    return {};
}

ScenarioRequestState scenarioStateFromWire(const QString &text)
{
    for (const auto &[s, wire] : kStates)
        if (text == QLatin1String(wire))
            return s;
    throw FormatError(QStringLiteral("Unknown scenario state \"") + text + u'"');
}

bool isActive(ScenarioRequestState state)
{
    return state == ScenarioRequestState::requested || state == ScenarioRequestState::running ||
           state == ScenarioRequestState::recovering;
}

std::optional<QDateTime> parseUtc(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    if (const auto at = wiretime::parseIsoInstant(*text))
        return at;
    throw FormatError(QStringLiteral("Not an ISO-8601 instant: ") + *text);
}

ScenarioBoard ScenarioBoard::fromJson(const boost::json::value &answer, const QDateTime &receivedAt)
{
    // A null answer is read as an empty object and gives a board with no scenarios.
    const boost::json::value empty = boost::json::object();
    const json::Reader root(answer.is_null() ? empty : answer);
    if (!root.isObject())
        root.fail("an object");
    ScenarioBoard board;
    board.receivedAt = receivedAt.toUTC();
    if (!root["scenarios"].isNull())
        for (const Scenario &s : root["scenarios"].list(&scenarioOf))
            board.scenarios.push_back(s);
    if (root["active"].isObject()) {
        checkActive(root["active"]);
        board.active = true;
    }
    // Without a server time the arrival time stands in, which makes serverNow return the local
    // time unchanged.
    board.serverTime = instant(root["server_time"]).value_or(board.receivedAt);
    return board;
}

QDateTime ScenarioBoard::serverNow(const QDateTime &now) const
{
    // With a server time of 12:00:05 received at 12:00:00 local, a now of 12:00:30 gives 12:00:35.
    // The caller's now must come from the same clock as receivedAt, or the difference between the
    // clocks shifts every countdown.
    return serverTime.addMSecs(receivedAt.msecsTo(now));
}

std::optional<std::chrono::milliseconds> ScenarioBoard::remaining(const Scenario &scenario,
                                                                  const QDateTime &now) const
{
    if (!scenario.lastRequest || scenario.lastRequest->state != ScenarioRequestState::running ||
        !scenario.lastRequest->t0Ms)
        return std::nullopt;
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(*scenario.lastRequest->t0Ms, Qt::UTC)
                              .addSecs(scenario.duration.count());
    // A start at 12:00:00 with a duration of 180 s and a server time of 12:01:30 leaves 90000 ms.
    // Past the end the result is zero, not none, until the backend reports another state.
    const qint64 left = serverNow(now).msecsTo(end);
    return std::chrono::milliseconds(std::max<qint64>(left, 0));
}

bool ScenarioBoard::inCooldown(const Scenario &scenario, const QDateTime &now) const
{
    // The comparison is strict, so the cooldown is over at the very instant it names.
    return scenario.cooldownUntil && *scenario.cooldownUntil > serverNow(now);
}

namespace {

// The result points into the given board and is valid only as long as that board; for a repeated
// key the first entry wins.
const Scenario *scenarioIn(const ScenarioBoard &board, const QString &key)
{
    for (const Scenario &s : board.scenarios)
        if (s.key == key)
            return &s;
    return nullptr;
}

} // namespace

ScenarioWriteSeen scenarioWriteSeen(bool trigger, const QString &key, const ScenarioBoard &before,
                                    const ScenarioBoard &after)
{
    const Scenario *was = scenarioIn(before, key);
    const Scenario *now = scenarioIn(after, key);
    if (!was || !now)
        return ScenarioWriteSeen::cannotTell;
    const std::optional<ScenarioRequest> &earlier = was->lastRequest;
    const std::optional<ScenarioRequest> &latest = now->lastRequest;
    // Two missing requests do not count as the same one. For a trigger, id 7 before and 8 after is
    // done, and 7 both times is not done. For a cancel, 7 then 8 cannot tell, and 7 both times is
    // decided by cancelRequested.
    const bool sameRequest = earlier && latest && latest->id == earlier->id;
    if (trigger)
        return latest && !sameRequest ? ScenarioWriteSeen::done : ScenarioWriteSeen::notDone;
    // A cancel acts on the request it was sent for; another one since says nothing of it.
    if (!sameRequest)
        return ScenarioWriteSeen::cannotTell;
    return latest->cancelRequested ? ScenarioWriteSeen::done : ScenarioWriteSeen::notDone;
}

void checkScenarioReceipt(const boost::json::value &answer)
{
    const json::Reader root(answer);
    const json::Reader request = root["request"];
    request.object();
    request["id"].number();
    request["key"].string();
    scenarioStateFromWire(request["state"].string());
}

} // namespace vo

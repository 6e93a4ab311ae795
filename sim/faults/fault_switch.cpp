/*
 * Picks the fault, if one applies, for a request, a history chunk query, a GraphQL operation, a
 * WebSocket connection or a single frame. The public questions pass a method word, a path and the
 * actions they can carry out to take(), which walks the rules in order and hands back a copy of
 * the first that applies. Hit counts and the random engine are shared by those questions, so the
 * order of calls decides which of them a counted or fractional rule hits. isDown() walks the rules
 * itself and changes neither.
 */
#include "sim/faults/fault_switch.h"

#include <algorithm>
#include <random>

namespace sim {

struct FaultSwitch::RandomSource {
    std::mt19937_64 engine;
};

FaultSwitch::FaultSwitch(quint64 seed)
    : m_seed(seed), m_random(std::make_unique<RandomSource>(RandomSource{std::mt19937_64(seed)}))
{}

// Defaulted here, where RandomSource is complete: unique_ptr cannot delete a type that the header
// only declares.
FaultSwitch::~FaultSwitch() = default;

void FaultSwitch::add(FaultRule rule)
{
    m_rules.push_back({std::move(rule), 0});
}

void FaultSwitch::clear()
{
    m_rules.clear();
    m_random->engine.seed(m_seed);
}

void FaultSwitch::setSeed(quint64 seed)
{
    // Kept so that a later clear() restarts from this seed; the rules and their hits stay.
    m_seed = seed;
    m_random->engine.seed(seed);
}

bool FaultSwitch::draw(double fraction)
{
    // 53 random bits as a number in [0, 1): the same sequence on every platform
    // (the standard distributions are not specified bit for bit).
    const double u = double(m_random->engine() >> 11) * 0x1.0p-53;
    // An engine value of 2^63 gives u = 0.5: fraction 0.6 applies, 0.5 does not. As u stays below
    // 1, fraction 1 applies each time and fraction 0 not once.
    return u < fraction;
}

std::optional<FaultRule> FaultSwitch::take(const QString &method, const QString &path,
                                           std::initializer_list<FaultAction> actions)
{
    for (Entry &e : m_rules) {
        if (std::find(actions.begin(), actions.end(), e.rule.action) == actions.end())
            continue;
        if (!e.rule.matches(method, path))
            continue;
        if (e.rule.count && e.hits >= *e.rule.count)
            continue;
        // The draw comes last, so a rule that does not match or is used up spends no random
        // number. A count is of real hits: count=2 fraction=0.5 goes on drawing until two draws
        // have succeeded.
        if (e.rule.fraction && !draw(*e.rule.fraction))
            continue;
        ++e.hits;
        return e.rule;
    }
    return std::nullopt;
}

std::optional<FaultRule> FaultSwitch::forRequest(const QByteArray &method, const QString &path)
{
    return take(QString::fromLatin1(method), path,
                {FaultAction::status, FaultAction::drop, FaultAction::delay, FaultAction::commitThenDrop,
                 FaultAction::endless, FaultAction::endlessHead, FaultAction::pad});
}

bool FaultSwitch::isDown(const QByteArray &method, const QString &path) const
{
    const QString m = QString::fromLatin1(method);
    for (const Entry &e : m_rules) {
        const FaultAction a = e.rule.action;
        if (a != FaultAction::status && a != FaultAction::drop && a != FaultAction::delay &&
            a != FaultAction::commitThenDrop)
            continue;
        if (!e.rule.matches(m, path) || (e.rule.count && e.hits >= *e.rule.count))
            continue;
        // A rule for some of the requests only is a passing fault, not an outage.
        if (e.rule.count || e.rule.fraction)
            return false;
        // A standing delay or commitThenDrop rule found first gives false, even with a 503 rule
        // after it, because the route still runs.
        return a == FaultAction::drop || (a == FaultAction::status && e.rule.status >= 500);
    }
    return false;
}

// Takes one hit per call, so a count=1 rule fails a single chunk query and is then used up.
std::optional<int> FaultSwitch::failHistoryChunk(const QString &path)
{
    if (const auto rule = take(QStringLiteral("CHUNK"), path, {FaultAction::status}))
        return rule->status;
    return std::nullopt;
}

std::optional<FaultRule> FaultSwitch::forGraphQL(const QString &operationPath)
{
    return take(QStringLiteral("GRAPHQL"), operationPath,
                {FaultAction::status, FaultAction::drop, FaultAction::delay, FaultAction::commitThenDrop});
}

bool FaultSwitch::noPong(const QString &path)
{
    return take(QStringLiteral("WS"), path, {FaultAction::noPong}).has_value();
}

std::optional<int> FaultSwitch::refuseUpgrade(const QString &path)
{
    if (const auto rule = take(QStringLiteral("WS"), path, {FaultAction::refuse}))
        return rule->status;
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> FaultSwitch::dropAfter(const QString &path)
{
    if (const auto rule = take(QStringLiteral("WS"), path, {FaultAction::dropAfter}))
        return rule->dropAfter;
    return std::nullopt;
}

FrameFault FaultSwitch::forFrame(const QString &path)
{
    // One rule answers for the frame: when a delay and a duplicate rule both match, the first that
    // applies wins, so a frame is not both held and doubled.
    const auto rule = take(QStringLiteral("WS"), path, {FaultAction::delay, FaultAction::duplicate});
    if (!rule)
        return {};
    if (rule->action == FaultAction::duplicate)
        return {std::chrono::milliseconds(0), true};
    return {rule->delay, false};
}

} // namespace sim

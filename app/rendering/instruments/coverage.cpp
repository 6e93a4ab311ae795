/*
 * Keeps covered time as half-open runs in ascending order that neither overlap nor touch, so their
 * starts and their ends both ascend. add and remove restore that order on each edit, and the
 * queries depend on it for binary searches by start or by end. Both edits also step the version
 * that callers can key caches on.
 */
#include "app/rendering/instruments/coverage.h"

#include <QStringList>

#include <algorithm>

namespace vo {

namespace {

// The last run whose start is at most t, or end().
std::vector<CoverageRun>::const_iterator lastStartingAtOrBefore(const std::vector<CoverageRun> &runs,
                                                                qint64 t)
{
    // This finds the first run that starts after t; the one before it, if there is one, is the
    // answer.
    auto it = std::upper_bound(runs.begin(), runs.end(), t,
                               [](qint64 v, const CoverageRun &r) { return v < r.startMs; });
    return it == runs.begin() ? runs.end() : std::prev(it);
}

} // namespace

std::optional<qint64> Coverage::startMs() const
{
    return m_runs.empty() ? std::nullopt : std::optional(m_runs.front().startMs);
}

std::optional<qint64> Coverage::endMs() const
{
    return m_runs.empty() ? std::nullopt : std::optional(m_runs.back().endMs);
}

void Coverage::add(qint64 a, qint64 b)
{
    if (a >= b)
        return;
    // Runs that overlap or touch [a, b) merge with it.
    auto first = std::lower_bound(m_runs.begin(), m_runs.end(), a,
                                  [](const CoverageRun &r, qint64 v) { return r.endMs < v; });
    // With [0,10) and [20,30), add(10, 20) touches both runs, takes them out and leaves the single
    // run [0,30).
    auto last = first;
    qint64 start = a, end = b;
    while (last != m_runs.end() && last->startMs <= b) {
        start = std::min(start, last->startMs);
        end = std::max(end, last->endMs);
        ++last;
    }
    const auto at = m_runs.erase(first, last);
    m_runs.insert(at, CoverageRun{start, end});
    // The version also steps when the span was already covered and the runs come out the same.
    ++m_version;
}

void Coverage::remove(qint64 a, qint64 b)
{
    if (a >= b)
        return;
    // A run that ends exactly at a holds nothing of [a, b), so the search starts at the first one
    // ending later.
    auto first = std::upper_bound(m_runs.begin(), m_runs.end(), a,
                                  [](qint64 v, const CoverageRun &r) { return v < r.endMs; });
    auto last = first;
    while (last != m_runs.end() && last->startMs < b)
        ++last;
    if (first == last)
        return;
    // Up to two end pieces survive: remove(5, 25) on [0,10) and [20,30) leaves [0,5) and [25,30).
    // They are copied before the erase, which invalidates first and last.
    std::vector<CoverageRun> kept;
    if (first->startMs < a)
        kept.push_back({first->startMs, a});
    if (std::prev(last)->endMs > b)
        kept.push_back({b, std::prev(last)->endMs});
    const auto at = m_runs.erase(first, last);
    m_runs.insert(at, kept.begin(), kept.end());
    ++m_version;
}

bool Coverage::covers(qint64 a, qint64 b) const
{
    if (a >= b)
        return true;
    const auto it = lastStartingAtOrBefore(m_runs, a);
    // Runs never touch, so a span reaching past the end of this one must contain a gap; no second
    // run needs checking.
    return it != m_runs.end() && it->endMs >= b;
}

bool Coverage::containsInstant(qint64 t) const
{
    const auto it = lastStartingAtOrBefore(m_runs, t);
    return it != m_runs.end() && t < it->endMs;
}

std::vector<CoverageRun> Coverage::gapsIn(qint64 a, qint64 b) const
{
    std::vector<CoverageRun> gaps;
    if (a >= b)
        return gaps;
    // c is where the unexamined part begins. For gapsIn(5, 40) on [0,10) and [20,30) it moves from
    // 5 to 10 to 30, giving the gaps [10,20) and [30,40).
    qint64 c = a;
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), c,
                               [](qint64 v, const CoverageRun &r) { return v < r.endMs; });
    for (; it != m_runs.end() && c < b; ++it) {
        if (it->startMs >= b)
            break;
        if (c < it->startMs)
            gaps.push_back({c, std::min(it->startMs, b)});
        c = std::max(c, it->endMs);
    }
    if (c < b)
        gaps.push_back({c, b});
    return gaps;
}

QString Coverage::toString() const
{
    QStringList parts;
    for (const CoverageRun &r : m_runs)
        parts << QStringLiteral("[%1,%2)").arg(r.startMs).arg(r.endMs);
    return QStringLiteral("Coverage(%1)").arg(parts.join(QStringLiteral(", ")));
}

} // namespace vo

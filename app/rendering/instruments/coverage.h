#pragma once

// Which stretches of time a history view holds fetched data for, as sorted,
// disjoint, non-touching half-open runs. The painter asks it for every pair of
// consecutive samples, so lookups are binary searches.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vo {

struct CoverageRun {
    qint64 startMs = 0;
    qint64 endMs = 0; // exclusive

    bool operator==(const CoverageRun &) const = default;
};

class Coverage {
public:
    const std::vector<CoverageRun> &runs() const { return m_runs; }
    // Grows on every change, so caches keyed on it see both additions and evictions.
    std::uint64_t version() const { return m_version; }
    std::optional<qint64> startMs() const;
    std::optional<qint64> endMs() const;

    // Nothing for an empty span; touching and overlapping runs merge.
    void add(qint64 a, qint64 b);
    // Takes [a, b) out again (a chunk evicted from the buffer), splitting a run when needed.
    void remove(qint64 a, qint64 b);
    // One run holds all of [a, b); true for an empty span.
    bool covers(qint64 a, qint64 b) const;
    bool containsInstant(qint64 t) const;
    // The uncovered parts of [a, b), in order.
    std::vector<CoverageRun> gapsIn(qint64 a, qint64 b) const;

    QString toString() const; // "Coverage([0,10), [20,30))"

private:
    std::vector<CoverageRun> m_runs;
    std::uint64_t m_version = 0;
};

} // namespace vo

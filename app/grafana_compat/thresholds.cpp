/*
 * Finds the threshold step that a number falls in, and sorts step lists. Both work on a sorted
 * list of indexes, so the caller's steps are never moved. Looking up the active step takes the
 * indexes from a shared, mutex-guarded cache, while copying out a sorted list sorts afresh.
 */
#include "app/grafana_compat/thresholds.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <mutex>
#include <numeric>
#include <unordered_map>

namespace vo {

namespace {

double stepValue(const std::optional<double> &v) { return v ? *v : -std::numeric_limits<double>::infinity(); }

std::vector<size_t> sortedOrder(const std::vector<ThresholdStep> &steps)
{
    std::vector<size_t> order(steps.size());
    std::iota(order.begin(), order.end(), 0);
    // Stability keeps steps of equal value in their configured order, so the later one becomes
    // active.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return stepValue(steps[a].value) < stepValue(steps[b].value); });
    return order;
}

// Step lists are immutable, so a list's order depends only on its values: the
// sorted order is kept per distinct value list, never per list address (which
// a later list could reuse).
class OrderCache {
public:
    static constexpr size_t kCapacity = 256;
    using Key = std::vector<double>;

    std::vector<size_t> orderFor(const std::vector<ThresholdStep> &steps)
    {
        Key key;
        key.reserve(steps.size());
        for (const auto &s : steps)
            key.push_back(stepValue(s.value));
        // Held through the sort as well, so two threads never work on the map at once.
        std::lock_guard lock(m_mutex);
        if (auto it = m_map.find(key); it != m_map.end())
            return it->second;
        auto order = sortedOrder(steps);
        // A full cache is emptied whole instead of evicting single entries; the lists still in use
        // are sorted again at their next lookup.
        if (m_map.size() >= kCapacity)
            m_map.clear();
        m_map.emplace(std::move(key), order);
        return order;
    }

private:
    // The length is the seed and each value is mixed in by position, so the same values in another
    // order usually hash differently.
    struct Hash {
        size_t operator()(const Key &k) const noexcept
        {
            size_t h = k.size();
            for (double d : k)
                h = h * 1000003u ^ std::hash<double>()(d);
            return h;
        }
    };
    std::mutex m_mutex;
    std::unordered_map<Key, std::vector<size_t>, Hash> m_map;
};

OrderCache &orderCache()
{
    static OrderCache c;
    return c;
}

} // namespace

const ThresholdStep *getActiveThreshold(const std::vector<ThresholdStep> &steps, double value)
{
    if (steps.empty())
        return nullptr;
    // A single step is active for whatever value, even one below it, and needs no cache entry.
    if (steps.size() == 1)
        return &steps.front();
    const auto order = orderCache().orderFor(steps);
    // Points into the caller's list, so it is valid only as long as that list is unchanged.
    const ThresholdStep *active = &steps[order.front()];
    for (size_t i : order) {
        if (value >= stepValue(steps[i].value))
            active = &steps[i];
        else
            break;
    }
    return active;
}

std::vector<ThresholdStep> sortThresholdSteps(const std::vector<ThresholdStep> &steps)
{
    std::vector<ThresholdStep> out;
    out.reserve(steps.size());
    for (size_t i : sortedOrder(steps))
        out.push_back(steps[i]);
    return out;
}

} // namespace vo

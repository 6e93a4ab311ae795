#pragma once

#include "lib/crash/event.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace crash {

// The most recent breadcrumbs, oldest first; the oldest goes when a new one
// would pass the capacity, so a chatty process never grows it.
class BreadcrumbRing {
public:
    static constexpr std::size_t kDefaultCapacity = 100;

    explicit BreadcrumbRing(std::size_t capacity = kDefaultCapacity) : m_capacity(capacity) {}

    void add(Breadcrumb crumb)
    {
        if (m_capacity == 0)
            return;
        if (m_items.size() == m_capacity)
            m_items.pop_front();
        m_items.push_back(std::move(crumb));
    }
    void clear() { m_items.clear(); }
    std::size_t size() const { return m_items.size(); }
    std::size_t capacity() const { return m_capacity; }
    std::vector<Breadcrumb> items() const { return {m_items.begin(), m_items.end()}; }

private:
    std::size_t m_capacity;
    std::deque<Breadcrumb> m_items;
};

} // namespace crash

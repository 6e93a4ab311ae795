#pragma once

// Coalesces concurrent asynchronous work per key: while an operation for a
// key is in flight every caller shares it; the first call after it settles
// starts a new one.

#include "lib/async/shared_task.h"

#include <functional>
#include <memory>
#include <unordered_map>

namespace async {

template <typename K, typename T, typename Hash = std::hash<K>>
class SingleFlight {
public:
    SingleFlight() : m_inFlight(std::make_shared<Map>()) {}

    template <typename F>
    SharedTask<T> run(const K &key, F &&action)
    {
        if (auto it = m_inFlight->find(key); it != m_inFlight->end())
            return it->second;
        SharedTask<T> task;
        try {
            task = SharedTask<T>(std::forward<F>(action)());
        } catch (...) {
            task = SharedTask<T>::failed(std::current_exception());
        }
        if (task.isSettled())
            return task;
        m_inFlight->emplace(key, task);
        // Remove the entry only if it still holds this operation: a newer one
        // stored under the same key after a removal stays.
        std::weak_ptr<Map> weakMap = m_inFlight;
        task.onSettled([weakMap, key, id = task.id()] {
            auto map = weakMap.lock();
            if (!map)
                return;
            auto it = map->find(key);
            if (it != map->end() && it->second.id() == id)
                map->erase(it);
        });
        return task;
    }

    bool isInFlight(const K &key) const { return m_inFlight->count(key) > 0; }
    std::size_t size() const { return m_inFlight->size(); }

private:
    using Map = std::unordered_map<K, SharedTask<T>, Hash>;
    std::shared_ptr<Map> m_inFlight;
};

} // namespace async

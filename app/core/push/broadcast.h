#pragma once

// A minimal broadcast stream: listeners are called in subscription order for
// every value; a subscription ends when its handle is dropped.

#include <functional>
#include <memory>
#include <vector>

namespace vo {

using Subscription = std::shared_ptr<void>;

template <typename T>
class Broadcast {
    struct Slot {
        std::function<void(const T &)> fn;
    };

public:
    [[nodiscard]] Subscription listen(std::function<void(const T &)> fn)
    {
        auto slot = std::make_shared<Slot>(Slot{std::move(fn)});
        m_slots->push_back(slot);
        return slot;
    }

    void publish(const T &value) const
    {
        // Copy first: a listener may subscribe or unsubscribe while called.
        std::vector<std::weak_ptr<Slot>> live = *m_slots;
        for (const auto &w : live)
            if (auto s = w.lock())
                s->fn(value);
        std::erase_if(*m_slots, [](const std::weak_ptr<Slot> &w) { return w.expired(); });
    }

    bool hasListeners() const
    {
        for (const auto &w : *m_slots)
            if (!w.expired())
                return true;
        return false;
    }

private:
    std::shared_ptr<std::vector<std::weak_ptr<Slot>>> m_slots = std::make_shared<std::vector<std::weak_ptr<Slot>>>();
};

} // namespace vo

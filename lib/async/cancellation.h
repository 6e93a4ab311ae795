#pragma once

// Cooperative cancellation: a source cancels, tokens observe. Work started by
// a provider build or a request checks its token or registers a callback
// (abort a reply, stop a timer).

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace async {

class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("cancelled") {}
};

namespace detail {
struct CancelState;
}

// Unregisters its callback when destroyed, unless released.
class [[nodiscard]] CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::weak_ptr<detail::CancelState> state, std::uint64_t id)
        : m_state(std::move(state)), m_id(id)
    {
    }
    CancellationRegistration(CancellationRegistration &&o) noexcept { *this = std::move(o); }
    CancellationRegistration &operator=(CancellationRegistration &&o) noexcept;
    CancellationRegistration(const CancellationRegistration &) = delete;
    CancellationRegistration &operator=(const CancellationRegistration &) = delete;
    ~CancellationRegistration() { unregister(); }

    void unregister();
    // Keeps the callback registered for the token's whole life.
    void release() { m_state.reset(); }

private:
    std::weak_ptr<detail::CancelState> m_state;
    std::uint64_t m_id = 0;
};

class CancellationToken {
public:
    // A token that is never cancelled.
    CancellationToken() = default;

    bool isCancelled() const;
    void throwIfCancelled() const
    {
        if (isCancelled())
            throw Cancelled();
    }
    // Calls fn once when cancelled; at once if it already is.
    CancellationRegistration onCancel(std::function<void()> fn) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancelState> s) : m_state(std::move(s)) {}
    std::shared_ptr<detail::CancelState> m_state;
};

class CancellationSource {
public:
    CancellationSource();
    CancellationToken token() const { return CancellationToken(m_state); }
    // Runs the registered callbacks once; later calls do nothing.
    void cancel() const;
    bool isCancelled() const;

private:
    std::shared_ptr<detail::CancelState> m_state;
};

} // namespace async

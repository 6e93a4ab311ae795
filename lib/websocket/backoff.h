#pragma once

// Reconnect delays: each failed attempt waits the next delay of the schedule,
// the last one repeating; a success starts the schedule again.

#include <chrono>
#include <vector>

namespace ws {

class Backoff {
public:
    explicit Backoff(std::vector<std::chrono::milliseconds> schedule) : m_schedule(std::move(schedule)) {}

    // The delay before the next attempt; counts the attempt.
    std::chrono::milliseconds next();
    void reset() { m_attempt = 0; }
    int attempt() const { return m_attempt; }

private:
    std::vector<std::chrono::milliseconds> m_schedule;
    int m_attempt = 0;
};

} // namespace ws

/*
 * Steps through the delay schedule and stays on its last entry: 1 s and 5 s give 1, 5, 5.
 */
#include "lib/websocket/backoff.h"

#include <algorithm>

namespace ws {

std::chrono::milliseconds Backoff::next()
{
    if (m_schedule.empty())
        return std::chrono::milliseconds(0);
    const auto last = int(m_schedule.size()) - 1;
    const auto delay = m_schedule[size_t(std::clamp(m_attempt, 0, last))];
    ++m_attempt;
    return delay;
}

} // namespace ws

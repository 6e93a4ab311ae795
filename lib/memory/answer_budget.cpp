/*
 * Counts the bytes of many answers against one total: shares reserve through grow(), a move hands
 * the reservation on, and release() or destruction returns it.
 */
#include "lib/memory/answer_budget.h"

#include <utility>

namespace memory {

AnswerBudget &AnswerBudget::process()
{
    static AnswerBudget budget;
    return budget;
}

AnswerBudget::Share::Share(Share &&other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_size(std::exchange(other.m_size, 0))
{}

AnswerBudget::Share &AnswerBudget::Share::operator=(Share &&other) noexcept
{
    if (this != &other) {
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool AnswerBudget::Share::grow(qint64 bytes)
{
    // A default-built or moved-from share has no budget, so it accepts the bytes without counting
    // them.
    if (!m_budget || bytes <= 0)
        return true;
    qint64 used = m_budget->m_inUse.load();
    // A failed exchange reloads used, so the total is checked again: with total 100 and 90 in use,
    // two shares growing by 8 at once end at 98, one refused.
    do {
        if (used + bytes > m_budget->m_total.load())
            return false;
    } while (!m_budget->m_inUse.compare_exchange_weak(used, used + bytes));
    m_size += bytes;
    return true;
}

void AnswerBudget::Share::release()
{
    if (m_budget && m_size > 0)
        m_budget->m_inUse.fetch_sub(m_size);
    m_size = 0;
}

} // namespace memory

#pragma once

// How much the answers in flight may hold, over the whole process: the
// bodies being received by every HTTP client at once. Each client has its
// own limit for one answer; this is the total that many answers together may
// not pass, so that a dozen large answers cannot take what one may not.

#include <QtGlobal>

#include <atomic>
#include <memory>

namespace memory {

class AnswerBudget {
public:
    static constexpr qint64 kDefaultTotal = 128LL * 1024 * 1024;

    // The one budget of the process.
    static AnswerBudget &process();

    explicit AnswerBudget(qint64 total = kDefaultTotal) : m_total(total) {}
    AnswerBudget(const AnswerBudget &) = delete;
    AnswerBudget &operator=(const AnswerBudget &) = delete;

    qint64 total() const { return m_total.load(); }
    // Tests set a smaller total; answers already in flight keep what they hold.
    void setTotal(qint64 total) { m_total.store(total); }
    qint64 inUse() const { return m_inUse.load(); }

    // What one answer holds of the budget; all of it goes back when the share
    // is destroyed. Shares are moved, not copied.
    class Share {
    public:
        Share() = default;
        explicit Share(AnswerBudget &budget) : m_budget(&budget) {}
        Share(Share &&other) noexcept;
        Share &operator=(Share &&other) noexcept;
        Share(const Share &) = delete;
        Share &operator=(const Share &) = delete;
        ~Share() { release(); }

        // Takes `bytes` more; false, taking nothing, when the budget's total
        // would be passed.
        bool grow(qint64 bytes);
        // Gives everything back.
        void release();
        qint64 size() const { return m_size; }

    private:
        AnswerBudget *m_budget = nullptr;
        qint64 m_size = 0;
    };

    Share share() { return Share(*this); }

private:
    std::atomic<qint64> m_total;
    std::atomic<qint64> m_inUse{0};
};

} // namespace memory

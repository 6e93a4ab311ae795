/*
 * Every operation parks in wait() on a completer held in m_pending. giveUp() fails them, and the
 * exception leaves through the co_await, so read() never gets as far as its empty answer.
 */
#include "tests/support/silent_keyring.h"

#include "tests/support/event_loop.h"

#include <stdexcept>

namespace vo::test {

QCoro::Task<> SilentKeyring::wait()
{
    ++calls;
    async::Completer<void> answer;
    m_pending.push_back(answer);
    auto task = answer.task();
    co_await task;
}

QCoro::Task<std::optional<QString>> SilentKeyring::read(QString)
{
    co_await wait();
    co_return std::nullopt;
}

QCoro::Task<> SilentKeyring::write(QString, QString)
{
    co_await wait();
}

QCoro::Task<> SilentKeyring::remove(QString)
{
    co_await wait();
}

void SilentKeyring::giveUp()
{
    // Taken out first, so a call made by a resumed waiter joins a fresh list, not the one being
    // looped over.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto &call : pending)
        call.fail(std::make_exception_ptr(std::runtime_error("the keyring did not answer")));
    drainEvents();
}

} // namespace vo::test

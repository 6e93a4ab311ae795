#pragma once

#include "lib/async/async_lock.h"
#include "lib/async/clock.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vo {

class Preferences;

// Secrets (tokens, the device id) live here and nowhere else: no fallback to a
// plain file, and no value ever goes to a log.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    // The stored value, or none. Throws SecureStorageError when the store does not answer.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

class SecureStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system keyring through QtKeychain (Secret Service on Linux).
class KeychainSecureStorage final : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service = QStringLiteral("vorantis"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Whether a keyring answers (a read of a missing key succeeds).
    static QCoro::Task<bool> isAvailable(QString service = QStringLiteral("vorantis"));

private:
    QString m_service;
};

// Memory only: used when no keyring answers (the user signs in again after a
// restart) and in tests.
class InMemorySecureStorage final : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Test seams: make every call fail, or look at what is held.
    void setFailing(bool failing) { m_failing = failing; }
    bool contains(const QString &key) const { return m_values.contains(key); }

private:
    QHash<QString, QString> m_values;
    bool m_failing = false;
};

// How long a keyring call may take: an unlock prompt nobody answers must not
// keep the client waiting.
inline constexpr std::chrono::seconds kKeyringTimeout{3};

// The keyring while it answers; after its first failure or time-out, memory for
// the rest of the run (so a desktop without a keyring still signs in, and
// nothing is ever written to a plain file). The switch is reported once. A
// removal the keyring did not take is remembered in the preferences and done
// before the next start reads anything, so signed-out tokens do not come back.
class KeyringOrMemoryStorage final : public SecureStorage {
public:
    explicit KeyringOrMemoryStorage(std::shared_ptr<SecureStorage> keyring,
                                    std::function<void(const QString &reason)> onFallback = {},
                                    std::shared_ptr<Preferences> pendingRemovals = {},
                                    async::TimerSource &timers = async::systemTimers(),
                                    std::chrono::milliseconds timeout = kKeyringTimeout);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    bool usingMemory() const { return m_memoryOnly; }
    // Called once, when the store turns to memory (at once when it already has).
    void whenUsingMemory(std::function<void()> listener);

private:
    void fallBack(const QString &reason);
    void owe(const QString &key);
    // Whether the keyring took the removal; a failure switches to memory.
    QCoro::Task<bool> keyringRemove(QString key);
    // Done once, before the first call: the removals an earlier run owes.
    QCoro::Task<> settle();

    std::shared_ptr<SecureStorage> m_keyring;
    std::function<void(const QString &)> m_onFallback;
    std::vector<std::function<void()>> m_memoryListeners;
    std::shared_ptr<Preferences> m_prefs;
    async::TimerSource &m_timers;
    std::chrono::milliseconds m_timeout;
    InMemorySecureStorage m_memory;
    // One call at a time: a keyring that hangs is waited for once, not by every caller.
    async::AsyncLock m_turn;
    bool m_memoryOnly = false;
    bool m_settled = false;
};

} // namespace vo

#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace vo {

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

// The keyring while it answers; after its first failure, memory for the rest
// of the run (so a desktop without a keyring still signs in, and nothing is
// ever written to a plain file). The switch is reported once.
class KeyringOrMemoryStorage final : public SecureStorage {
public:
    explicit KeyringOrMemoryStorage(std::shared_ptr<SecureStorage> keyring,
                                    std::function<void(const QString &reason)> onFallback = {});
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    bool usingMemory() const { return m_memoryOnly; }

private:
    void fallBack(const QString &reason);

    std::shared_ptr<SecureStorage> m_keyring;
    std::function<void(const QString &)> m_onFallback;
    InMemorySecureStorage m_memory;
    bool m_memoryOnly = false;
};

} // namespace vo

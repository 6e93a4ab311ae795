#include "app/core/platform/secure_storage.h"

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

namespace vo {

namespace {

QCoro::Task<QKeychain::Error> run(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    // Never fall back to an unencrypted file.
    job->setInsecureFallback(false);
    std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job *)> guard(job, [](QKeychain::Job *j) { j->deleteLater(); });
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}

} // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto error = job->error();
    const QString value = job->textData();
    const QString errorText = job->errorString();
    job->deleteLater();
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (error != QKeychain::NoError)
        throw SecureStorageError("keychain read failed: " + errorText.toStdString());
    co_return value;
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const auto error = co_await run(job);
    if (error != QKeychain::NoError)
        throw SecureStorageError("keychain write failed");
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const auto error = co_await run(job);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw SecureStorageError("keychain delete failed");
}

QCoro::Task<bool> KeychainSecureStorage::isAvailable(QString service)
{
    KeychainSecureStorage probe(service);
    try {
        co_await probe.read(QStringLiteral("__probe__"));
        co_return true;
    } catch (const SecureStorageError &) {
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> InMemorySecureStorage::read(QString key)
{
    if (m_failing)
        throw SecureStorageError("secure storage unavailable");
    const auto it = m_values.constFind(key);
    co_return it == m_values.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<> InMemorySecureStorage::write(QString key, QString value)
{
    if (m_failing)
        throw SecureStorageError("secure storage unavailable");
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> InMemorySecureStorage::remove(QString key)
{
    if (m_failing)
        throw SecureStorageError("secure storage unavailable");
    m_values.remove(key);
    co_return;
}

} // namespace vo

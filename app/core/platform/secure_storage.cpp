/*
 * Keeps secrets in the system keyring and turns to memory for the rest of the run once a keyring
 * call fails or times out. QtKeychain jobs are wrapped as awaitables, so the storage calls are
 * coroutines that throw when a job fails. The fallback store takes one call at a time under a
 * lock: it first settles removals owed by an earlier run, then tries the keyring, then memory.
 */
#include "app/core/platform/secure_storage.h"

#include "app/core/config/preferences.h"
#include "lib/async/timeout.h"

#include <coroutine>

#include <qt6keychain/keychain.h>

namespace vo {

// What a keyring call's frame holds while it waits; named, not file-local,
// since the frames of KeychainSecureStorage's calls hold them.
namespace keychain_jobs {

// Starts the job and resumes once it has finished. The connection is made
// before the start and queued, so a job that finishes at once is not missed.
struct JobRun {
    // Borrowed: the caller's unique_ptr keeps the job alive through the wait.
    QKeychain::Job *job;
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        QObject::connect(
            job, &QKeychain::Job::finished, job, [h] { h.resume(); }, Qt::QueuedConnection);
        job->start();
    }
    void await_resume() const {}
};

struct JobDeleter {
    // The coroutine is resumed from an event delivered to this very job, which may still be on the
    // stack when the frame lets go of it, so a plain delete would be too early.
    void operator()(QKeychain::Job *j) const { j->deleteLater(); }
};

template <typename J> std::unique_ptr<J, JobDeleter> makeJob(const QString &service, const QString &key)
{
    std::unique_ptr<J, JobDeleter> job(new J(service));
    // Auto-delete would destroy the finished job while the caller still has to read its error and
    // text, and the unique_ptr would then delete it again.
    job->setAutoDelete(false);
    // Never fall back to an unencrypted file.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

} // namespace keychain_jobs

namespace {

using keychain_jobs::JobRun;
using keychain_jobs::makeJob;

// Holds key names only, never the secrets stored under them.
const PrefKey<QStringList> kPendingRemovals{"keyring_pending_removals", {}};

// The keyring calls hold the keyring for as long as they run on after a time-out.
QCoro::Task<std::optional<QString>> readFrom(std::shared_ptr<SecureStorage> keyring, QString key)
{
    co_return co_await keyring->read(std::move(key));
}

QCoro::Task<> writeTo(std::shared_ptr<SecureStorage> keyring, QString key, QString value)
{
    co_await keyring->write(std::move(key), std::move(value));
}

QCoro::Task<> removeFrom(std::shared_ptr<SecureStorage> keyring, QString key)
{
    co_await keyring->remove(std::move(key));
}

QString failureReason(const std::exception &e)
{
    const QString what = QString::fromUtf8(e.what());
    if (dynamic_cast<const async::TimeoutError *>(&e))
        return QStringLiteral("keyring did not answer: ") + what;
    return what;
}

} // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await JobRun{job.get()};
    // A missing entry is an answer, not a failure. If it threw, KeyringOrMemoryStorage would take
    // the keyring for broken and switch to memory.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecureStorageError("keychain read failed: " + job->errorString().toStdString());
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await JobRun{job.get()};
    if (job->error() != QKeychain::NoError)
        throw SecureStorageError("keychain write failed: " + job->errorString().toStdString());
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await JobRun{job.get()};
    // An entry that is already gone counts as removed, so repeating an owed removal does not fail.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStorageError("keychain delete failed: " + job->errorString().toStdString());
}

QCoro::Task<bool> KeychainSecureStorage::isAvailable(QString service)
{
    KeychainSecureStorage probe(service);
    try {
        // Found or not, the read shows that a keyring answers. It has no time limit of its own,
        // unlike the calls of KeyringOrMemoryStorage.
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

KeyringOrMemoryStorage::KeyringOrMemoryStorage(std::shared_ptr<SecureStorage> keyring,
                                               std::function<void(const QString &)> onFallback,
                                               std::shared_ptr<Preferences> pendingRemovals,
                                               async::TimerSource &timers, std::chrono::milliseconds timeout)
    : m_keyring(std::move(keyring)), m_onFallback(std::move(onFallback)), m_prefs(std::move(pendingRemovals)),
      m_timers(timers), m_timeout(timeout)
{}

void KeyringOrMemoryStorage::fallBack(const QString &reason)
{
    if (m_memoryOnly)
        return;
    // Set before the callbacks run, so one that asks usingMemory() gets true, and one that
    // registers a listener has it called at once instead of added to the list.
    m_memoryOnly = true;
    if (m_onFallback)
        m_onFallback(reason);
    // The list is moved out first, so the listeners and what they captured are released after this
    // single call.
    for (const auto &listener : std::exchange(m_memoryListeners, {}))
        listener();
}

void KeyringOrMemoryStorage::whenUsingMemory(std::function<void()> listener)
{
    if (m_memoryOnly)
        listener();
    else
        m_memoryListeners.push_back(std::move(listener));
}

void KeyringOrMemoryStorage::owe(const QString &key)
{
    if (!m_prefs)
        return;
    // A key is listed once however often its removal fails.
    QStringList owed = m_prefs->get(kPendingRemovals);
    if (!owed.contains(key)) {
        owed << key;
        m_prefs->set(kPendingRemovals, owed);
    }
}

QCoro::Task<bool> KeyringOrMemoryStorage::keyringRemove(QString key)
{
    try {
        // A time-out ends the wait, not the keyring call, so false means unconfirmed: the removal
        // may still go through later.
        co_await async::withTimeout(removeFrom(m_keyring, key), m_timeout, m_timers);
        co_return true;
    } catch (const std::exception &e) {
        fallBack(failureReason(e));
    }
    co_return false;
}

QCoro::Task<> KeyringOrMemoryStorage::settle()
{
    if (m_settled)
        co_return;
    // Set before the first keyring call and left set on failure, so a run tries the owed removals
    // once and leaves the rest to the next run.
    m_settled = true;
    if (!m_prefs)
        co_return;
    QStringList owed = m_prefs->get(kPendingRemovals);
    // The list is saved after each success, so a break loses nothing: with a, b and c owed and a
    // failure on b, b and c stay listed.
    while (!owed.isEmpty()) {
        const bool removed = co_await keyringRemove(owed.front());
        if (!removed)
            break;
        owed.removeFirst();
        m_prefs->set(kPendingRemovals, owed);
    }
}

QCoro::Task<std::optional<QString>> KeyringOrMemoryStorage::read(QString key)
{
    // Held until the coroutine ends, so no other call can slip in between settling, the keyring
    // attempt and the switch to memory.
    auto turn = co_await m_turn.lock();
    co_await settle();
    // Tested after settle(), which may itself have switched to memory.
    if (!m_memoryOnly) {
        try {
            co_return co_await async::withTimeout(readFrom(m_keyring, key), m_timeout, m_timers);
        } catch (const std::exception &e) {
            fallBack(failureReason(e));
        }
    }
    // Memory starts empty at the switch, so a value that only the keyring holds reads as none from
    // then on.
    co_return co_await m_memory.read(key);
}

QCoro::Task<> KeyringOrMemoryStorage::write(QString key, QString value)
{
    auto turn = co_await m_turn.lock();
    co_await settle();
    if (!m_memoryOnly) {
        try {
            co_await async::withTimeout(writeTo(m_keyring, key, value), m_timeout, m_timers);
            co_return;
        } catch (const std::exception &e) {
            fallBack(failureReason(e));
        }
    }
    // A write the keyring did not confirm is repeated here, so the caller sees it succeed and can
    // read the value back during this run.
    co_await m_memory.write(key, value);
}

QCoro::Task<> KeyringOrMemoryStorage::remove(QString key)
{
    auto turn = co_await m_turn.lock();
    co_await settle();
    if (!m_memoryOnly) {
        const bool removed = co_await keyringRemove(key);
        // Memory is written only after the switch, so while the keyring answers there is no second
        // copy to remove.
        if (removed)
            co_return;
    }
    // The keyring may still hold it: remove it there before the next start reads.
    owe(key);
    co_await m_memory.remove(key);
}

} // namespace vo

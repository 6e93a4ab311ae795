/*
 * Gives the installation one lasting id and builds a short description of the machine. The id
 * lives in the preferences with a copy in secure storage, and m_id caches it after the first read.
 * Reconciling has to finish before the first stableDeviceId() call if a reinstalled application is
 * to get its old id back, because a fresh id already in the preferences wins. Secure storage and
 * device information are awaited through boundedBy(), so a slow or failing answer counts as none.
 */
#include "app/core/device/device_identity.h"

#include "lib/async/timeout.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <openssl/rand.h>

namespace vo {

namespace {

// Runs task with a time-out on timers; none when it fails or takes too long.
template<typename T>
QCoro::Task<std::optional<T>> boundedBy(QCoro::Task<T> task, async::TimerSource &timers, std::chrono::milliseconds limit)
{
    try {
        co_return co_await async::withTimeout(std::move(task), limit, timers);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Returns a bool only because boundedBy() wraps the result in std::optional, which cannot hold
// void. Storage and value are taken by value, so the coroutine frame owns them across the
// suspension.
QCoro::Task<bool> writeValue(std::shared_ptr<SecureStorage> secure, QString value)
{
    co_await secure->write(QLatin1String(kDeviceIdSecureKey), value);
    co_return true;
}

} // namespace

QString newDeviceId()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no secure random source");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

DeviceIdentity::DeviceIdentity(std::shared_ptr<Preferences> prefs, std::shared_ptr<SecureStorage> secure,
                               async::TimerSource &timers, std::chrono::milliseconds keychainTimeout)
    : m_prefs(std::move(prefs)), m_secure(std::move(secure)), m_timers(timers), m_timeout(keychainTimeout)
{
}

QString DeviceIdentity::stableDeviceId()
{
    if (m_id)
        return *m_id;
    QString id = m_prefs->get(kDeviceIdPref);
    if (id.isEmpty()) {
        id = newDeviceId();
        m_prefs->set(kDeviceIdPref, id);
    }
    m_id = id;
    return id;
}

QCoro::Task<> DeviceIdentity::reconcileDeviceIdWithKeychain()
{
    const QString fromPrefs = m_prefs->get(kDeviceIdPref);
    const auto read = co_await boundedBy(m_secure->read(QLatin1String(kDeviceIdSecureKey)), m_timers, m_timeout);
    // The outer optional is empty after a failure or time-out, the inner one when the read gave no
    // value; both count as an empty keychain.
    const QString fromKeychain = read && *read ? **read : QString();

    // Preferences "a" with keychain "b" writes "a" to the keychain; empty preferences with "b"
    // take over "b" and write nothing; with both empty and no cached id, one new id goes to both.
    QString toWrite;
    if (!fromPrefs.isEmpty()) {
        if (fromKeychain != fromPrefs)
            toWrite = fromPrefs;
    } else if (!fromKeychain.isEmpty()) {
        // Reinstalled: keep the identity the keychain remembers.
        m_prefs->set(kDeviceIdPref, fromKeychain);
        // An id cached earlier would otherwise keep being returned in place of the restored one.
        m_id.reset();
    } else {
        toWrite = stableDeviceId();
    }
    if (!toWrite.isEmpty())
        co_await boundedBy(writeValue(m_secure, toWrite), m_timers, m_timeout);
}

QString DeviceDescriptor::toString() const
{
    // Both texts go into one arg() call, so a label that itself contains "%2" is not filled in a
    // second time.
    return QStringLiteral("DeviceDescriptor(label: %1, osVersion: %2)")
        .arg(label.value_or(QStringLiteral("null")), osVersion.value_or(QStringLiteral("null")));
}

std::optional<QString> normalizeDescriptor(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const ushort code = c.unicode();
        // Tabs and line breaks are control characters too, but stay for now because they separate
        // words: "My\tMac" becomes "My Mac", not "MyMac".
        if (!c.isSpace() && (code < 32 || code == 127))
            continue;
        kept.append(c);
    }
    const QString joined = kept.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    if (joined.isEmpty())
        return std::nullopt;
    return joined.left(64);
}

QCoro::Task<PlatformDeviceInfo> loadPlatformDeviceInfo()
{
    PlatformDeviceInfo info;
    info.hostName = QSysInfo::machineHostName();
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("darwin")) {
        info.kind = PlatformDeviceInfo::Kind::macOS;
        const QStringList v = QSysInfo::productVersion().split(QLatin1Char('.'));
        // Past the end, value() gives an empty string and toInt() turns it into 0, so "14.5"
        // becomes 14, 5, 0.
        info.osMajor = v.value(0).toInt();
        info.osMinor = v.value(1).toInt();
        info.osPatch = v.value(2).toInt();
    } else if (kernel == QLatin1String("linux")) {
        info.kind = PlatformDeviceInfo::Kind::linuxDesktop;
        info.osPrettyName = QSysInfo::prettyProductName();
    }
    co_return info;
}

QCoro::Task<DeviceDescriptor> describeThisDevice(DeviceInfoLoader loader, async::TimerSource &timers,
                                                 std::chrono::milliseconds timeout)
{
    if (!loader)
        co_return DeviceDescriptor{};
    std::optional<PlatformDeviceInfo> info;
    // Calling loader() can itself throw before there is a task for boundedBy() to guard.
    try {
        info = co_await boundedBy(loader(), timers, timeout);
    } catch (...) {
    }
    if (!info)
        co_return DeviceDescriptor{};
    switch (info->kind) {
    case PlatformDeviceInfo::Kind::macOS: {
        const QString name = info->computerName.trimmed().isEmpty() ? info->hostName : info->computerName;
        QString os = QStringLiteral("macOS %1.%2").arg(info->osMajor).arg(info->osMinor);
        // 14, 5, 0 gives "macOS 14.5" and 14, 5, 1 gives "macOS 14.5.1".
        if (info->osPatch != 0)
            os += QStringLiteral(".%1").arg(info->osPatch);
        co_return DeviceDescriptor{normalizeDescriptor(name), normalizeDescriptor(os)};
    }
    case PlatformDeviceInfo::Kind::linuxDesktop: {
        const QString name = info->computerName.trimmed().isEmpty() ? info->hostName : info->computerName;
        co_return DeviceDescriptor{normalizeDescriptor(name), normalizeDescriptor(info->osPrettyName)};
    }
    case PlatformDeviceInfo::Kind::other: break;
    }
    co_return DeviceDescriptor{};
}

} // namespace vo

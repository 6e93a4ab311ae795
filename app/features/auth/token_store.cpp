#include "app/features/auth/token_store.h"

namespace vo {

namespace {

QString expiryText(const QDateTime &expiry)
{
    // A UTC instant ends in "Z"; a local one carries no zone designator.
    return expiry.timeSpec() == Qt::UTC
               ? expiry.toString(Qt::ISODateWithMs)
               : expiry.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace

// One keyring call at a time: a failing call then leaves no other call
// running behind a destroyed task.
QCoro::Task<std::optional<AuthTokens>> SecureTokenStore::read()
{
    auto storage = m_storage;
    const auto idValue = co_await storage->read(QString::fromLatin1(kIdToken));
    const auto accessValue = co_await storage->read(QString::fromLatin1(kAccessToken));
    const auto refreshValue = co_await storage->read(QString::fromLatin1(kRefreshToken));
    const auto expiryValue = co_await storage->read(QString::fromLatin1(kExpiry));
    if (!idValue || !refreshValue || !expiryValue)
        co_return std::nullopt;
    const QDateTime when = QDateTime::fromString(*expiryValue, Qt::ISODateWithMs);
    if (!when.isValid())
        co_return std::nullopt;
    co_return AuthTokens{*idValue, accessValue.value_or(QString()), *refreshValue, when};
}

QCoro::Task<> SecureTokenStore::save(AuthTokens tokens)
{
    auto storage = m_storage;
    co_await storage->write(QString::fromLatin1(kIdToken), tokens.idToken);
    co_await storage->write(QString::fromLatin1(kAccessToken), tokens.accessToken);
    co_await storage->write(QString::fromLatin1(kRefreshToken), tokens.refreshToken);
    co_await storage->write(QString::fromLatin1(kExpiry), expiryText(tokens.expiry));
}

QCoro::Task<> SecureTokenStore::clear()
{
    auto storage = m_storage;
    co_await storage->remove(QString::fromLatin1(kIdToken));
    co_await storage->remove(QString::fromLatin1(kAccessToken));
    co_await storage->remove(QString::fromLatin1(kRefreshToken));
    co_await storage->remove(QString::fromLatin1(kExpiry));
}

const reactive::Provider<std::shared_ptr<TokenStore>> tokenStoreProvider =
    reactive::Provider<std::shared_ptr<TokenStore>>::required(
        QStringLiteral("tokenStoreProvider"),
        QStringLiteral("tokenStoreProvider must be overridden with the secure token store"));

} // namespace vo

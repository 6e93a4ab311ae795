#include "app/features/auth/token_store.h"

#include "app/core/error/report_error.h"
#include "lib/json/reader.h"

#include <stdexcept>

namespace vo {

namespace {

const QString kSessionKey = QString::fromLatin1(SecureTokenStore::kSession);
// The earlier layout, one keyring item per token.
const QString kItemKeys[] = {
    QString::fromLatin1(SecureTokenStore::kIdToken), QString::fromLatin1(SecureTokenStore::kAccessToken),
    QString::fromLatin1(SecureTokenStore::kRefreshToken), QString::fromLatin1(SecureTokenStore::kExpiry)};

QString expiryText(const QDateTime &expiry)
{
    // A UTC instant ends in "Z"; a local one carries no zone designator.
    return expiry.timeSpec() == Qt::UTC
               ? expiry.toString(Qt::ISODateWithMs)
               : expiry.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// A whole set or none: ID token, refresh token and a readable expiry.
std::optional<AuthTokens> completeSet(const std::optional<QString> &id, const std::optional<QString> &access,
                                      const std::optional<QString> &refresh,
                                      const std::optional<QString> &expiry)
{
    if (!id || id->isEmpty() || !refresh || refresh->isEmpty() || !expiry)
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(*expiry, Qt::ISODateWithMs);
    // An expiry whose text as the store writes it does not read back (a year
    // past 9999 once moved to local time) would make the next save unreadable.
    if (!when.isValid() || QDateTime::fromString(expiryText(when), Qt::ISODateWithMs) != when)
        return std::nullopt;
    return AuthTokens{*id, access.value_or(QString()), *refresh, when};
}

QString setText(const AuthTokens &tokens)
{
    boost::json::object o;
    o["idToken"] = json::fromQString(tokens.idToken);
    o["accessToken"] = json::fromQString(tokens.accessToken);
    o["refreshToken"] = json::fromQString(tokens.refreshToken);
    o["expiry"] = json::fromQString(expiryText(tokens.expiry));
    return QString::fromUtf8(json::serialize(o));
}

std::optional<AuthTokens> setFromText(const QString &text)
{
    const auto value = json::tryParse(text.toStdString());
    if (!value || !value->is_object())
        return std::nullopt;
    const auto &o = value->as_object();
    auto field = [&](const char *name) -> std::optional<QString> {
        const auto *v = o.if_contains(name);
        if (!v || !v->is_string())
            return std::nullopt;
        return json::toQString(v->as_string());
    };
    return completeSet(field("idToken"), field("accessToken"), field("refreshToken"), field("expiry"));
}

} // namespace

// One keyring call at a time: a failing call then leaves no other call
// running behind a destroyed task.
QCoro::Task<std::optional<AuthTokens>> SecureTokenStore::read()
{
    auto storage = m_storage;
    if (const auto stored = co_await storage->read(kSessionKey)) {
        if (auto tokens = setFromText(*stored))
            co_return tokens;
        // Cleared, so it is reported once and not read again at every start.
        co_await storage->remove(kSessionKey);
        reportError(std::make_exception_ptr(std::runtime_error("the stored session is unreadable")),
                    QStringLiteral("stored session"));
        co_return std::nullopt;
    }
    // A session stored item by item by an earlier version: moved to the one
    // item when complete, so its user stays signed in.
    const auto idValue = co_await storage->read(kItemKeys[0]);
    if (!idValue)
        co_return std::nullopt;
    const auto accessValue = co_await storage->read(kItemKeys[1]);
    const auto refreshValue = co_await storage->read(kItemKeys[2]);
    const auto expiryValue = co_await storage->read(kItemKeys[3]);
    const auto tokens = completeSet(idValue, accessValue, refreshValue, expiryValue);
    if (tokens) {
        co_await save(*tokens);
        for (const QString &key : kItemKeys)
            co_await storage->remove(key);
    }
    co_return tokens;
}

// The set is one item, written in one call: a crash leaves the old set or the
// new one, never a mix.
QCoro::Task<> SecureTokenStore::save(AuthTokens tokens)
{
    auto storage = m_storage;
    co_await storage->write(kSessionKey, setText(tokens));
}

// The set's own item goes last: a clear cut short leaves a whole session, not
// an earlier one.
QCoro::Task<> SecureTokenStore::clear()
{
    auto storage = m_storage;
    for (const QString &key : kItemKeys)
        co_await storage->remove(key);
    co_await storage->remove(kSessionKey);
}

const reactive::Provider<std::shared_ptr<TokenStore>> tokenStoreProvider =
    reactive::Provider<std::shared_ptr<TokenStore>>::required(
        QStringLiteral("tokenStoreProvider"),
        QStringLiteral("tokenStoreProvider must be overridden with the secure token store"));

} // namespace vo

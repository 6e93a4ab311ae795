/*
 * Keeps the start-up passkey choice as the text "true" or "false" under one key in secure storage.
 */
#include "app/features/auth/passkey_login_preference.h"

namespace vo {

QCoro::Task<bool> SecurePasskeyLoginPreference::read()
{
    // The local copy lives in the coroutine frame, so the storage survives the wait even if this
    // object is destroyed meanwhile.
    auto storage = m_storage;
    try {
        const auto value = co_await storage->read(QString::fromLatin1(kKey));
        co_return value &&*value == QLatin1String("true");
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> SecurePasskeyLoginPreference::write(bool value)
{
    auto storage = m_storage;
    // Unlike read(), a storage exception is passed on to the awaiting caller.
    co_await storage->write(QString::fromLatin1(kKey),
                            value ? QStringLiteral("true") : QStringLiteral("false"));
}

const reactive::Provider<std::shared_ptr<PasskeyLoginPreference>> passkeyLoginPreferenceProvider =
    reactive::Provider<std::shared_ptr<PasskeyLoginPreference>>::required(
        QStringLiteral("passkeyLoginPreferenceProvider"),
        QStringLiteral(
            "passkeyLoginPreferenceProvider must be overridden with the secure passkey preference"));

} // namespace vo

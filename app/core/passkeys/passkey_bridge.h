#pragma once

// The one door to the platform passkey facility: availability, option
// conversion for the platform, the ceremony, and translation of every platform
// failure into one of three exceptions with a text for the user.

#include "app/core/config/config_providers.h"
#include "lib/platform/channels.h"
#include "lib/reactive/reactive.h"

#include <boost/json.hpp>

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <string>

namespace vo {

// The user closed the system dialog: callers stay quiet.
class PasskeyCancelledException : public std::exception {
public:
    const char *what() const noexcept override { return "PasskeyCancelledException"; }
    QString toString() const { return QStringLiteral("PasskeyCancelledException"); }
};

class PasskeyUnavailableException : public std::exception {
public:
    explicit PasskeyUnavailableException(QString message);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }
    QString toString() const { return QString::fromStdString(m_what); }

private:
    QString m_message;
    std::string m_what;
};

class PasskeyFailure : public std::exception {
public:
    PasskeyFailure(QString message, QString code);
    const QString &message() const { return m_message; }
    const QString &code() const { return m_code; }
    const char *what() const noexcept override { return m_what.c_str(); }
    QString toString() const { return QString::fromStdString(m_what); }

private:
    QString m_message;
    QString m_code;
    std::string m_what;
};

// What the platform facility reported when a ceremony failed.
struct PlatformPasskeyError {
    enum class Kind {
        Cancelled,
        Unsupported, // passkeys unsupported or device not supported
        Timeout,
        DomainNotAssociated,
        NoCredentials,
        ExcludeCredentialsMatch,
        AndroidSyncAccountNotAvailable,
        AndroidMissingGoogleSignIn,
        MalformedBase64Url,
        MalformedOptions,   // the platform could not read the options; text carries its format error
        AuthenticatorError, // unhandled authenticator error; text carries the platform's error text
        Other,              // anything else; text carries the failure's type name
    };
    Kind kind = Kind::Other;
    QString text;
};

// Options for the platform, built from the backend's WebAuthn options.
boost::json::object nativeCreationOptionsJson(const boost::json::object &backendOptions);
boost::json::object nativeRequestOptionsJson(const boost::json::object &backendOptions);
boost::json::array normaliseCredentialDescriptors(const boost::json::value &list);

// The platform's WebAuthn responses in the form the backend checks: only the
// keys it reads, optional ones only when the platform reported them.
boost::json::object registrationResponseJson(const boost::json::object &platformResponse);
boost::json::object authenticationResponseJson(const boost::json::object &platformResponse);

// Throws the exception the callers expect for a platform failure.
[[noreturn]] void throwTranslated(const PlatformPasskeyError &error, const QString &webDomain);

class PasskeyBridge {
public:
    virtual ~PasskeyBridge() = default;
    // Never fails: any trouble answers false.
    virtual QCoro::Task<bool> isPlatformAuthenticatorAvailable() = 0;
    virtual QCoro::Task<boost::json::object> registerPasskey(boost::json::object creationOptions) = 0;
    virtual QCoro::Task<boost::json::object> authenticate(boost::json::object requestOptions) = 0;
};

// The bridge over the host's "passkeys" channel. Methods: "isAvailable" → bool,
// "register"/"authenticate" [options JSON text] → response JSON text; a failure
// answers the error code (one of the kinds above, in snake case) and a text.
// A host without the facility answers "not implemented", which reads as
// unavailable.
class NativePasskeyBridge final : public PasskeyBridge {
public:
    NativePasskeyBridge(const platform::ChannelRegistry *registry, QString webDomain);
    QCoro::Task<bool> isPlatformAuthenticatorAvailable() override;
    QCoro::Task<boost::json::object> registerPasskey(boost::json::object creationOptions) override;
    QCoro::Task<boost::json::object> authenticate(boost::json::object requestOptions) override;

    // Maps a channel error code and text to the platform failure it names.
    static PlatformPasskeyError errorFromChannel(const platform::ChannelReply &reply);

private:
    QCoro::Task<boost::json::object> ceremony(QString method, boost::json::object options);

    const platform::ChannelRegistry *m_registry;
    QString m_webDomain;
};

// The host's channels the bridge talks through; start-up overrides it. None
// reads as a host without passkeys.
extern const reactive::Provider<const platform::ChannelRegistry *> passkeyChannelsProvider;

extern const reactive::Provider<std::shared_ptr<PasskeyBridge>> passkeyBridgeProvider;

extern const reactive::FutureProvider<bool> passkeyAvailableProvider;

} // namespace vo

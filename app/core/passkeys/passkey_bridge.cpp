/*
 * Carries passkey ceremonies between the backend's WebAuthn JSON and the host's "passkeys"
 * channel. Registering and signing in follow one path: the backend's options are completed for the
 * platform, ceremony sends them as JSON text and parses the answer, and a response builder keeps
 * the keys the backend is to receive. A failed channel reply goes through errorFromChannel, which
 * picks a kind, and then throwTranslated, which turns that kind into an exception. The
 * availability check takes the same channel but answers false instead of throwing. The providers
 * at the end wire the bridge to its channels and web domain.
 */
#include "app/core/passkeys/passkey_bridge.h"

#include "lib/json/reader.h"
#include "lib/platform/channel_call.h"

namespace vo {

namespace {

constexpr auto kUnusableRequest = "The sign-in service sent an unusable request.";
constexpr auto kCouldNotFinish = "Couldn't finish with this device's passkey. Try again.";

// A null pointer, as if_contains gives for a missing key, and a value that is no text both yield
// the fallback. An empty text is still a text and is returned as it is.
QString textOr(const boost::json::value *v, const QString &fallback)
{
    if (v && v->is_string())
        return json::toQString(v->get_string());
    return fallback;
}

} // namespace

// The full text is stored rather than built in what(), because what() hands out a pointer that has
// to stay valid as long as the exception. Building it from m_message relies on m_message being
// declared before m_what.
PasskeyUnavailableException::PasskeyUnavailableException(QString message)
    : m_message(std::move(message)), m_what(("PasskeyUnavailableException(" + m_message + ")").toStdString())
{}

// Both arguments are moved into members first and m_what reads the members, so the declaration
// order m_message, m_code, m_what has to stay. A timeout reads "PasskeyFailure(timeout: That took
// too long. Try again.)".
PasskeyFailure::PasskeyFailure(QString message, QString code)
    : m_message(std::move(message)), m_code(std::move(code)),
      m_what(("PasskeyFailure(" + m_code + ": " + m_message + ")").toStdString())
{}

// Rebuilds each descriptor with exactly three keys, so other keys of an entry are dropped. A value
// that is no array gives an empty array, and entries that are no objects are skipped: [{"id":
// "a"}, 5] becomes one descriptor with type "public-key", id "a" and an empty transports list.
boost::json::array normaliseCredentialDescriptors(const boost::json::value &list)
{
    boost::json::array out;
    if (!list.is_array())
        return out;
    for (const auto &entry : list.get_array()) {
        if (!entry.is_object())
            continue;
        const auto &o = entry.get_object();
        boost::json::array transports;
        if (const auto *t = o.if_contains("transports"); t && t->is_array())
            for (const auto &e : t->get_array())
                transports.emplace_back(json::fromQString(json::jsText(&e)));
        boost::json::object d;
        d["type"] = json::fromQString(textOr(o.if_contains("type"), QStringLiteral("public-key")));
        d["id"] = json::fromQString(textOr(o.if_contains("id"), QString()));
        d["transports"] = std::move(transports);
        out.emplace_back(std::move(d));
    }
    return out;
}

// Starts from a full copy of the backend's options, so keys not handled here, such as the
// challenge, pass through unchanged. The defaults below are written to the copy, while the
// decisions are read from the untouched input.
boost::json::object nativeCreationOptionsJson(const boost::json::object &backend)
{
    boost::json::object out = backend;
    boost::json::object selection;
    if (const auto *s = backend.if_contains("authenticatorSelection"); s && s->is_object())
        selection = s->get_object();
    // Only a missing key gets the default; a value the backend did send is kept, even a null.
    if (!selection.contains("residentKey"))
        selection["residentKey"] = "required";
    const auto *rk = selection.if_contains("residentKey");
    // Derived from residentKey and written over whatever the backend sent, so the two cannot
    // disagree: "required" gives true, "preferred" gives false. It has to come after the default
    // above, or a missing residentKey would give false.
    selection["requireResidentKey"] = rk && rk->is_string() && rk->get_string() == "required";
    if (!selection.contains("userVerification"))
        selection["userVerification"] = "required";
    out["authenticatorSelection"] = std::move(selection);

    const auto *params = backend.if_contains("pubKeyCredParams");
    // A missing, mistyped or empty list is replaced by the two algorithms ES256 (-7) and RS256
    // (-257), in that order of preference. A list with at least one entry is passed on unchecked.
    if (!(params && params->is_array() && !params->get_array().empty())) {
        out["pubKeyCredParams"] = boost::json::array{
            boost::json::object{{"type", "public-key"}, {"alg", -7}},
            boost::json::object{{"type", "public-key"}, {"alg", -257}},
        };
    }
    const auto *exclude = backend.if_contains("excludeCredentials");
    out["excludeCredentials"] = exclude ? normaliseCredentialDescriptors(*exclude) : boost::json::array{};
    const auto *att = backend.if_contains("attestation");
    // A missing or null attestation becomes "none"; anything else is passed on as text.
    out["attestation"] =
        att && !att->is_null() ? json::fromQString(json::jsText(att)) : boost::json::string("none");
    return out;
}

// Works on a copy like nativeCreationOptionsJson, but has just two keys to settle:
// userVerification, which defaults to "required", and the list of allowed credentials.
boost::json::object nativeRequestOptionsJson(const boost::json::object &backend)
{
    boost::json::object out = backend;
    if (!out.contains("userVerification"))
        out["userVerification"] = "required";
    // Judged after reading: a list of nothing readable is no list, not an empty one.
    const auto *allow = backend.if_contains("allowCredentials");
    boost::json::array allowed = allow ? normaliseCredentialDescriptors(*allow) : boost::json::array{};
    // The key has to be erased because the copy may still hold the backend's original list. An
    // allowCredentials of [] or [5] therefore leaves no key at all, which in WebAuthn lets the
    // user pick among discoverable passkeys.
    if (!allowed.empty())
        out["allowCredentials"] = std::move(allowed);
    else
        out.erase("allowCredentials");
    return out;
}

// Maps each kind to one exception. The message is worded for the user, while the code stays a
// stable snake case name wherever the kind has one. webDomain is used only by the text for a
// domain that is not associated.
void throwTranslated(const PlatformPasskeyError &error, const QString &webDomain)
{
    using K = PlatformPasskeyError::Kind;
    switch (error.kind) {
    case K::Cancelled:
        throw PasskeyCancelledException();
    case K::Unsupported:
        throw PasskeyUnavailableException(QStringLiteral("This device cannot use passkeys."));
    case K::Timeout:
        throw PasskeyFailure(QStringLiteral("That took too long. Try again."), QStringLiteral("timeout"));
    case K::DomainNotAssociated:
        throw PasskeyFailure(QStringLiteral("This build is not yet linked to ") + webDomain +
                                 QStringLiteral(". Update the app and try again."),
                             QStringLiteral("domain_not_associated"));
    case K::NoCredentials:
        throw PasskeyFailure(QStringLiteral("No passkey for Vorantis was found on this device."),
                             QStringLiteral("no_credentials"));
    case K::ExcludeCredentialsMatch:
        throw PasskeyFailure(QStringLiteral("This device already holds a passkey for your account."),
                             QStringLiteral("exclude_credentials_match"));
    case K::AndroidSyncAccountNotAvailable:
        throw PasskeyFailure(
            QStringLiteral(
                "This device has no account to keep a passkey in. Add a Google account, then try again."),
            QStringLiteral("android_sync_account_not_available"));
    case K::AndroidMissingGoogleSignIn:
        throw PasskeyFailure(QStringLiteral("Sign in to a Google account on this device to use passkeys."),
                             QStringLiteral("android_missing_google_sign_in"));
    case K::MalformedBase64Url:
        throw PasskeyFailure(QString::fromLatin1(kUnusableRequest), QStringLiteral("malformed_base64url"));
    case K::MalformedOptions:
        // The platform's own text goes into the code and not into the message, so the user sees
        // the general sentence while the detail is kept, as in "malformed_options:" followed by
        // the format error.
        throw PasskeyFailure(QString::fromLatin1(kUnusableRequest),
                             QStringLiteral("malformed_options:") + error.text);
    case K::AuthenticatorError:
    case K::Other:
        throw PasskeyFailure(QString::fromLatin1(kCouldNotFinish), error.text);
    }
    // Reached only by a value outside the enumeration. It has to throw, because the function is
    // declared [[noreturn]] and falling off its end would be undefined behaviour.
    throw PasskeyFailure(QString::fromLatin1(kCouldNotFinish), error.text);
}

namespace {

// Copies `key` from one object to another when it is present and, for a text, not empty.
void copyIfPresent(const boost::json::object &from, boost::json::object &to, std::string_view key)
{
    // A JSON null counts as missing, so optional keys are left out of the result instead of being
    // sent as null. Numbers, objects and arrays are copied even when empty.
    const auto *v = from.if_contains(key);
    if (!v || v->is_null() || (v->is_string() && v->get_string().empty()))
        return;
    to[key] = *v;
}

boost::json::object responseHeader(const boost::json::object &platform)
{
    boost::json::object out;
    copyIfPresent(platform, out, "id");
    copyIfPresent(platform, out, "rawId");
    out["type"] = "public-key";
    return out;
}

// Returns a reference so that callers can chain lookups without testing for a missing or mistyped
// object; those cases share one static empty object. Otherwise the reference points into o, which
// must outlive its use.
const boost::json::object &objectAt(const boost::json::object &o, std::string_view key)
{
    static const boost::json::object kEmpty;
    const auto *v = o.if_contains(key);
    return v && v->is_object() ? v->get_object() : kEmpty;
}

} // namespace

// Reads the platform's nested "response" through objectAt, so a reply without one still gives a
// well-formed object with an empty "response" instead of failing here.
boost::json::object registrationResponseJson(const boost::json::object &platform)
{
    boost::json::object out = responseHeader(platform);
    const boost::json::object &in = objectAt(platform, "response");
    boost::json::object response;
    copyIfPresent(in, response, "clientDataJSON");
    copyIfPresent(in, response, "attestationObject");
    // An empty list is left out, so the backend sees no transports key rather than [].
    if (const auto *t = in.if_contains("transports"); t && t->is_array() && !t->get_array().empty())
        response["transports"] = *t;
    out["response"] = std::move(response);
    boost::json::object extensions;
    if (objectAt(platform, "clientExtensionResults").contains("prf"))
        extensions["prf"] = boost::json::object{{"enabled", true}};
    out["clientExtensionResults"] = std::move(extensions);
    return out;
}

// Shares the header with registration but copies the assertion's fields. An empty userHandle is
// dropped by copyIfPresent, and the extension results are an empty object whatever the platform
// reported.
boost::json::object authenticationResponseJson(const boost::json::object &platform)
{
    boost::json::object out = responseHeader(platform);
    const boost::json::object &in = objectAt(platform, "response");
    boost::json::object response;
    copyIfPresent(in, response, "clientDataJSON");
    copyIfPresent(in, response, "authenticatorData");
    copyIfPresent(in, response, "signature");
    copyIfPresent(in, response, "userHandle");
    out["response"] = std::move(response);
    out["clientExtensionResults"] = boost::json::object{};
    return out;
}

// The registry is kept as a plain pointer and not owned, so it must outlive the bridge and any
// ceremony still waiting for a reply.
NativePasskeyBridge::NativePasskeyBridge(const platform::ChannelRegistry *registry, QString webDomain)
    : m_registry(registry), m_webDomain(std::move(webDomain))
{}

QCoro::Task<bool> NativePasskeyBridge::isPlatformAuthenticatorAvailable()
{
    // The co_await sits inside the try block, so an exception raised while waiting for the reply
    // also ends as false.
    try {
        const auto reply =
            co_await platform::call(m_registry, QStringLiteral("passkeys"), QStringLiteral("isAvailable"));
        co_return reply.ok() && reply.value.toBool();
    } catch (...) {
        co_return false;
    }
}

// A reply that is not implemented is judged first, by its status and not its code. Otherwise the
// code is looked up: "timeout" gives Timeout with no text, while an unknown "foo" gives Other with
// "foo" as its text, which throwTranslated later uses as the failure's code.
PlatformPasskeyError NativePasskeyBridge::errorFromChannel(const platform::ChannelReply &reply)
{
    using K = PlatformPasskeyError::Kind;
    if (reply.status == platform::ChannelReply::Status::NotImplemented)
        return {K::Unsupported, {}};
    static const QHash<QString, K> kinds{
        {QStringLiteral("cancelled"), K::Cancelled},
        {QStringLiteral("unsupported"), K::Unsupported},
        {QStringLiteral("device_not_supported"), K::Unsupported},
        {QStringLiteral("timeout"), K::Timeout},
        {QStringLiteral("domain_not_associated"), K::DomainNotAssociated},
        {QStringLiteral("no_credentials"), K::NoCredentials},
        {QStringLiteral("exclude_credentials_match"), K::ExcludeCredentialsMatch},
        {QStringLiteral("android_sync_account_not_available"), K::AndroidSyncAccountNotAvailable},
        {QStringLiteral("android_missing_google_sign_in"), K::AndroidMissingGoogleSignIn},
        {QStringLiteral("malformed_base64url"), K::MalformedBase64Url},
        {QStringLiteral("authenticator_error"), K::AuthenticatorError},
        {QStringLiteral("malformed_options"), K::MalformedOptions},
    };
    const auto it = kinds.constFind(reply.errorCode);
    if (it == kinds.cend())
        return {K::Other, reply.errorCode.isEmpty() ? QStringLiteral("PlatformException") : reply.errorCode};
    // Just these two kinds keep the platform's message, as throwTranslated puts their text into
    // the code. For the other listed kinds the message is dropped.
    const bool carriesText = *it == K::AuthenticatorError || *it == K::MalformedOptions;
    return {*it, carriesText ? reply.errorMessage : QString()};
}

// The parameters are taken by value because a coroutine can outlive the caller's temporaries; a
// reference could dangle after the first suspension.
QCoro::Task<boost::json::object> NativePasskeyBridge::ceremony(QString method, boost::json::object options)
{
    const QString text = QString::fromUtf8(json::serialize(options));
    // (GCC 12 miscompiles brace-initialised temporaries inside co_await.)
    QVariantList args{text};
    const auto reply = co_await platform::call(m_registry, QStringLiteral("passkeys"), method, args);
    // throwTranslated does not return, so the parsing below runs only for a successful reply.
    if (!reply.ok())
        throwTranslated(errorFromChannel(reply), m_webDomain);
    std::string error;
    auto parsed = json::tryParse(reply.value.toString().toStdString(), &error);
    // A successful reply that is not a JSON object, such as an empty text or an array, is reported
    // like any other failure, so callers have no parse error of their own to handle.
    if (!parsed || !parsed->is_object())
        throw PasskeyFailure(QString::fromLatin1(kCouldNotFinish), QStringLiteral("FormatException"));
    co_return std::move(parsed->get_object());
}

// The options are converted before the call and the answer is reduced after it; exceptions from
// ceremony pass straight through to the caller.
QCoro::Task<boost::json::object> NativePasskeyBridge::registerPasskey(boost::json::object creationOptions)
{
    const boost::json::object response =
        co_await ceremony(QStringLiteral("register"), nativeCreationOptionsJson(creationOptions));
    co_return registrationResponseJson(response);
}

QCoro::Task<boost::json::object> NativePasskeyBridge::authenticate(boost::json::object requestOptions)
{
    const boost::json::object response =
        co_await ceremony(QStringLiteral("authenticate"), nativeRequestOptionsJson(requestOptions));
    co_return authenticationResponseJson(response);
}

// The default is a null registry, so code that has not overridden this provider gets a bridge
// without channels.
const reactive::Provider<const platform::ChannelRegistry *> passkeyChannelsProvider =
    reactive::Provider<const platform::ChannelRegistry *>(
        QStringLiteral("passkeyChannelsProvider"),
        [](reactive::Ref &) -> const platform::ChannelRegistry * { return nullptr; });

const reactive::Provider<std::shared_ptr<PasskeyBridge>> passkeyBridgeProvider =
    reactive::Provider<std::shared_ptr<PasskeyBridge>>(
        QStringLiteral("passkeyBridgeProvider"),
        [](reactive::Ref &ref) -> std::shared_ptr<PasskeyBridge> {
            return std::make_shared<NativePasskeyBridge>(ref.watch(passkeyChannelsProvider),
                                                         ref.watch(appConfigProvider)->webDomain());
        })
        .keepAlive();

const reactive::FutureProvider<bool> passkeyAvailableProvider = reactive::FutureProvider<bool>(
    QStringLiteral("passkeyAvailableProvider"), [](reactive::Ref &ref) -> QCoro::Task<bool> {
        // The bridge is held in a local shared pointer so that it stays alive while its own
        // coroutine is suspended. ref is used only before the first suspension.
        std::shared_ptr<PasskeyBridge> bridge = ref.watch(passkeyBridgeProvider);
        co_return co_await bridge->isPlatformAuthenticatorAvailable();
    });

} // namespace vo

/*
 * Checks the layer that carries passkey JSON between the sign-in backend and the host platform.
 * Options on the way out get defaults and lose entries that cannot be read, platform errors become
 * typed exceptions with text for the user, and replies are cut down to a fixed shape. The first
 * tests call the translation functions directly. The later ones go through the bridge and a
 * channel registry, once empty and once holding a fake facility whose reply is swapped before each
 * call.
 */
#include "app/core/passkeys/passkey_bridge.h"
#include "lib/json/reader.h"

#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace {

// The parsed value is a temporary, so the object is returned by value and outlives it.
boost::json::object obj(std::string_view text) { return json::parse(text).as_object(); }

TEST(PasskeyBridge, CreationOptionsGetTheirDefaults)
{
    struct Case {
        const char *backend;
        const char *selection;
    };
    // requireResidentKey follows residentKey: "required" gives true and "preferred" gives false. A
    // selection that is not an object is treated as if it were absent. Keys without a default,
    // such as authenticatorAttachment, pass through untouched.
    const Case cases[] = {
        {R"({"challenge":"abc"})", R"({"residentKey":"required","requireResidentKey":true,"userVerification":"required"})"},
        {R"({"authenticatorSelection":{"residentKey":"preferred"}})",
         R"({"residentKey":"preferred","requireResidentKey":false,"userVerification":"required"})"},
        {R"({"authenticatorSelection":"bogus"})",
         R"({"residentKey":"required","requireResidentKey":true,"userVerification":"required"})"},
        {R"({"authenticatorSelection":{"userVerification":"preferred","authenticatorAttachment":"platform"}})",
         R"({"userVerification":"preferred","authenticatorAttachment":"platform","residentKey":"required","requireResidentKey":true})"},
    };
    for (const Case &c : cases) {
        const auto out = vo::nativeCreationOptionsJson(obj(c.backend));
        // Both sides are compared as parsed values, so the order of keys does not matter here. The
        // checks further down compare serialized text, where it does.
        EXPECT_EQ(boost::json::value(out.at("authenticatorSelection")), json::parse(std::string_view(c.selection)))
            << c.backend;
    }
    // An empty pubKeyCredParams counts as none given and gets both default algorithms. The
    // serialized comparison also fixes their order, with -7 ahead of -257.
    const auto plain = vo::nativeCreationOptionsJson(obj(R"({"challenge":"abc","pubKeyCredParams":[]})"));
    EXPECT_EQ(json::serialize(plain.at("pubKeyCredParams")),
              QByteArray(R"([{"type":"public-key","alg":-7},{"type":"public-key","alg":-257}])"));
    EXPECT_EQ(plain.at("challenge"), boost::json::value("abc")); // other keys carried over
    EXPECT_EQ(plain.at("attestation"), boost::json::value("none"));
    EXPECT_EQ(json::serialize(plain.at("excludeCredentials")), QByteArray("[]"));

    // Values the backend did give win over the defaults. In the exclude list, the entry without a
    // type gets "public-key" and an empty transports list, the bare 7 is dropped, and the number 1
    // among the transports is turned into the text "1" instead of being dropped.
    const auto kept = vo::nativeCreationOptionsJson(
        obj(R"({"pubKeyCredParams":[{"type":"public-key","alg":-8}],"attestation":"direct",
               "excludeCredentials":[{"id":"AAA"},7,{"type":"public-key","id":"BBB","transports":["usb",1]}]})"));
    EXPECT_EQ(json::serialize(kept.at("pubKeyCredParams")), QByteArray(R"([{"type":"public-key","alg":-8}])"));
    EXPECT_EQ(kept.at("attestation"), boost::json::value("direct"));
    EXPECT_EQ(json::serialize(kept.at("excludeCredentials")),
              QByteArray(R"([{"type":"public-key","id":"AAA","transports":[]},)"
                         R"({"type":"public-key","id":"BBB","transports":["usb","1"]}])"));
}

TEST(PasskeyBridge, RequestOptionsDropAnEmptyAllowList)
{
    const auto empty = vo::nativeRequestOptionsJson(obj(R"({"challenge":"c","allowCredentials":[]})"));
    EXPECT_FALSE(empty.contains("allowCredentials"));
    EXPECT_EQ(empty.at("userVerification"), boost::json::value("required"));
    // Nothing readable in it is no list either (an empty one would let any passkey answer).
    for (const char *allow : {R"([2])", R"([null,"X",[{}]])", R"("X")"}) {
        // The three lists hold a lone number, a mix of null, text and a nested array, and plain
        // text in place of an array. The object in the nested array is not dug out, so even that
        // row leaves no list.
        const auto unreadable = vo::nativeRequestOptionsJson(
            obj(std::string(R"({"challenge":"c","allowCredentials":)") + allow + '}'));
        EXPECT_FALSE(unreadable.contains("allowCredentials")) << allow;
    }
    // One readable entry is enough to keep the list, filled out in the same way as an excluded
    // one. A stated userVerification is kept, where the request without one above got "required".
    const auto some = vo::nativeRequestOptionsJson(
        obj(R"({"allowCredentials":[{"id":"X"}],"userVerification":"discouraged"})"));
    EXPECT_EQ(json::serialize(some.at("allowCredentials")),
              QByteArray(R"([{"type":"public-key","id":"X","transports":[]}])"));
    EXPECT_EQ(some.at("userVerification"), boost::json::value("discouraged"));
}

TEST(PasskeyBridge, PlatformFailuresAreTranslated)
{
    using K = vo::PlatformPasskeyError::Kind;
    // Giving up on the prompt has an exception type of its own, so callers can tell it from a
    // failure without looking at codes.
    EXPECT_THROW(vo::throwTranslated({K::Cancelled, {}}, QStringLiteral("app.example.com")),
                 vo::PasskeyCancelledException);
    try {
        vo::throwTranslated({K::Unsupported, {}}, {});
    } catch (const vo::PasskeyUnavailableException &e) {
        EXPECT_EQ(e.toString(), QStringLiteral("PasskeyUnavailableException(This device cannot use passkeys.)"));
    }
    struct Case {
        vo::PlatformPasskeyError error;
        const char *code;
        const char *message;
    };
    // Most rows expect a fixed code for the kind. AuthenticatorError and Other instead carry the
    // platform's own detail, such as "NSError 1004", in the code, while the user sees one general
    // message for both. The domain handed to the function appears only in the text about an
    // unlinked build.
    const Case cases[] = {
        {{K::Timeout, {}}, "timeout", "That took too long. Try again."},
        {{K::DomainNotAssociated, {}}, "domain_not_associated",
         "This build is not yet linked to app.example.com. Update the app and try again."},
        {{K::NoCredentials, {}}, "no_credentials", "No passkey for Vorantis was found on this device."},
        {{K::ExcludeCredentialsMatch, {}}, "exclude_credentials_match",
         "This device already holds a passkey for your account."},
        {{K::MalformedBase64Url, {}}, "malformed_base64url", "The sign-in service sent an unusable request."},
        {{K::AuthenticatorError, QStringLiteral("NSError 1004")}, "NSError 1004",
         "Couldn't finish with this device's passkey. Try again."},
        {{K::Other, QStringLiteral("StateError")}, "StateError", "Couldn't finish with this device's passkey. Try again."},
    };
    for (const Case &c : cases) {
        try {
            vo::throwTranslated(c.error, QStringLiteral("app.example.com"));
            // Reached only when nothing was thrown. An exception of an unrelated type is not
            // caught below, so it fails the test too.
            ADD_FAILURE() << c.code;
        } catch (const vo::PasskeyFailure &f) {
            EXPECT_EQ(f.code(), QString::fromUtf8(c.code));
            EXPECT_EQ(f.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(PasskeyBridge, HostWithoutPasskeysReadsAsUnavailable)
{
    // With no channel registered, asking about availability answers false and does not throw, so
    // callers can ask first. Signing in and registering throw instead, as they have no result to
    // give.
    platform::ChannelRegistry none;
    vo::NativePasskeyBridge bridge(&none, QStringLiteral("app.example.com"));
    EXPECT_FALSE(vo::test::runTask(bridge.isPlatformAuthenticatorAvailable()));
    EXPECT_THROW(vo::test::runTask(bridge.authenticate(obj(R"({"challenge":"c"})"))), vo::PasskeyUnavailableException);
    EXPECT_THROW(vo::test::runTask(bridge.registerPasskey(obj(R"({"challenge":"c"})"))),
                 vo::PasskeyUnavailableException);
}

// A host passkey facility answering with a fixed reply.
class FakePasskeys final : public platform::Channel {
public:
    // Every call gets this reply until the test assigns another, so it has to be set before the
    // bridge is used.
    platform::ChannelReply reply;
    QStringList sent;
    QString name() const override { return QStringLiteral("passkeys"); }
    QFuture<platform::ChannelReply> invoke(const QString &method, const QVariantList &args) override
    {
        // Stores the method and its first argument as one string, such as "register:" followed by
        // the options. value(0) gives an empty variant when there are no arguments, where plain
        // indexing would be out of range.
        sent << method + ":" + args.value(0).toString();
        return ready(reply);
    }
};

TEST(PasskeyBridge, ResponsesCarryOnlyWhatThePlatformReported)
{
    platform::ChannelRegistry registry;
    // The test keeps its own pointer to the registered channel, so a reply assigned later is what
    // the bridge gets on its next call.
    auto host = std::make_shared<FakePasskeys>();
    registry.registerChannel(host);
    vo::NativePasskeyBridge bridge(&registry, QStringLiteral("app.example.com"));

    // The expected answer has no authenticatorAttachment, no empty transports list and no empty
    // prf results. The enabled flag stays because it holds a value, and it keeps the prf object
    // with it.
    host->reply = platform::ChannelReply::success(QStringLiteral(
        R"({"id":"cred","rawId":"cred","type":"public-key","authenticatorAttachment":"platform",
            "response":{"clientDataJSON":"cd","attestationObject":"ao","transports":[]},
            "clientExtensionResults":{"prf":{"enabled":true,"results":{}}}})"));
    EXPECT_EQ(json::serialize(vo::test::runTask(bridge.registerPasskey(obj(R"({"challenge":"c"})")))),
              QByteArray(R"({"id":"cred","rawId":"cred","type":"public-key",)"
                         R"("response":{"clientDataJSON":"cd","attestationObject":"ao"},)"
                         R"("clientExtensionResults":{"prf":{"enabled":true}}})"));
    EXPECT_TRUE(host->sent.first().startsWith("register:")) << host->sent.first().toStdString();

    // This reply lacks a type, so "public-key" is filled in. The empty userHandle and the empty
    // prf object go. The transports go as well although the list has an entry, because a sign-in
    // answer does not carry them.
    host->reply = platform::ChannelReply::success(QStringLiteral(
        R"({"id":"cred","rawId":"cred","response":{"clientDataJSON":"cd","authenticatorData":"ad",
            "signature":"sig","userHandle":"","transports":["internal"]},"clientExtensionResults":{"prf":{}}})"));
    EXPECT_EQ(json::serialize(vo::test::runTask(bridge.authenticate(obj(R"({"challenge":"c"})")))),
              QByteArray(R"({"id":"cred","rawId":"cred","type":"public-key",)"
                         R"("response":{"clientDataJSON":"cd","authenticatorData":"ad","signature":"sig"},)"
                         R"("clientExtensionResults":{}})"));

    // The host's error code and text are joined into the failure's code, "malformed_options:bad
    // challenge", which keeps the detail for diagnosis. The user gets the same sentence as for
    // malformed base64url in the table above.
    host->reply = platform::ChannelReply::error(QStringLiteral("malformed_options"), QStringLiteral("bad challenge"));
    try {
        vo::test::runTask(bridge.authenticate(obj(R"({"challenge":"c"})")));
        ADD_FAILURE() << "no failure";
    } catch (const vo::PasskeyFailure &f) {
        EXPECT_EQ(f.code(), QStringLiteral("malformed_options:bad challenge"));
        EXPECT_EQ(f.message(), QStringLiteral("The sign-in service sent an unusable request."));
    }
    // A cancel reported by the host as an error code, here without any text, must end in the same
    // exception type as the direct translation.
    host->reply = platform::ChannelReply::error(QStringLiteral("cancelled"));
    EXPECT_THROW(vo::test::runTask(bridge.authenticate(obj(R"({"challenge":"c"})"))), vo::PasskeyCancelledException);
}

} // namespace

// A passkey sign-in's answers from the backend: the assertion options (and
// what the platform is handed of them, for a sign-in and for a registration),
// then the answer to the signed assertion. Input: two answers, each a status
// line and a body line.
//
// Options come with their challenge id or not at all; the platform always gets
// well-formed options that keep what the backend said. The sign-in gives
// usable tokens, a second-factor session or a failure.

#include "app/core/passkeys/passkey_bridge.h"
#include "app/features/auth/bff_client.h"
#include "fuzz/fuzz_async.h"
#include "lib/json/reader.h"

namespace {

using vo::fuzz::require;

// Compact JSON for failure messages. It is built on each call, even when the requirement holds.
QString text(const boost::json::value &v)
{
    return QString::fromUtf8(json::serialize(v));
}

// Checks the shape of one credential list; the options are passed only to be shown on failure. An
// empty list passes, so a caller that forbids one must check that itself.
void checkDescriptors(const boost::json::value &list, const boost::json::object &options)
{
    require(list.is_array(), "credentials are a list", text(options));
    for (const auto &d : list.get_array()) {
        const auto *o = d.if_object();
        // Exactly three members, so an extra one fails. With three members under other names, at()
        // throws instead, which ends the run as well.
        require(o && o->size() == 3 && o->at("type").is_string() && o->at("id").is_string() &&
                    o->at("transports").is_array(),
                "a credential is a type, an id and its transports", text(options));
        for (const auto &t : o->at("transports").get_array())
            require(t.is_string(), "a transport is text", text(options));
    }
}

// Feeds the same backend object to both conversions. It was answered as sign-in options, so the
// registration half shows that missing members are filled in: even an empty object must yield
// algorithms, a selection and an attestation.
void checkPlatformOptions(const boost::json::object &backend)
{
    const boost::json::object request = vo::nativeRequestOptionsJson(backend);
    // The two members left out here are the ones the conversion may rewrite or drop. Every other
    // member must come through with an equal value, and at() throws if one is gone.
    for (const auto &member : backend)
        if (member.key() != "allowCredentials" && member.key() != "userVerification")
            require(request.at(member.key()) == member.value(), "the backend's options are kept",
                    text(backend));
    require(request.contains("userVerification"), "user verification is asked", text(backend));
    // No list at all is acceptable, but a list that is present must have entries. The descriptor
    // check runs first because get_array needs the value to be an array.
    if (const auto *allow = request.if_contains("allowCredentials")) {
        checkDescriptors(*allow, backend);
        require(!allow->get_array().empty(), "an empty allow list is left out", text(backend));
    }

    const boost::json::object creation = vo::nativeCreationOptionsJson(backend);
    // if_object gives null for another kind, so the pointer is tested before its members are read.
    const auto *selection = creation.at("authenticatorSelection").if_object();
    require(selection && selection->contains("residentKey") && selection->contains("userVerification") &&
                selection->at("requireResidentKey").is_bool(),
            "a registration says how keys are kept and checked", text(backend));
    const auto *params = creation.at("pubKeyCredParams").if_array();
    require(params && !params->empty(), "a registration names its algorithms", text(backend));
    // Unlike the allow list, this member must be present, though it may be empty.
    checkDescriptors(creation.at("excludeCredentials"), backend);
    require(creation.at("attestation").is_string(), "the attestation is named", text(backend));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::ensureApp();
    // The statics outlive one input, since the fuzzer calls this function repeatedly in one
    // process. The client keeps using the same canned transport, so each run must reset its
    // answers before making a call. ensureApp comes before they are first built.
    static const auto canned = std::make_shared<vo::fuzz::CannedAnswers>();
    static const auto http = vo::fuzz::clientOver(canned);
    static vo::BffClient bff(http, vo::fuzz::fixedClock());
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    std::vector<vo::fuzz::Answer> answers = vo::fuzz::readAnswers(lines, 2);
    // Read before the answers are moved away. With no answers it is 0, which matches neither 200
    // nor 429, so the options must then fail without claiming too many tries.
    const int optionsStatus = answers.empty() ? 0 : answers.front().status;
    canned->reset(std::move(answers));

    const vo::PasskeyOptionsResult options = vo::fuzz::runNow(bff.passkeyOptions());
    if (const auto *ok = std::get_if<vo::PasskeyOptionsOk>(&options)) {
        // Only 200 itself counts: a 201 has to come out as a failure, even with a complete body.
        require(optionsStatus == 200 && !ok->challengeId.isEmpty(), "options come with their challenge");
        checkPlatformOptions(ok->options);
    } else {
        require(std::get<vo::PasskeyOptionsFailed>(options).tooMany == (optionsStatus == 429),
                "too many only when the backend says so");
    }

    // Uses a fixed challenge id instead of the one from the options, so the sign-in is exercised
    // even when the options failed.
    const vo::PasskeyLoginResult result = vo::fuzz::runNow(
        bff.passkeyLogin(QStringLiteral("challenge-1"), vo::kNativeClient, {}, QStringLiteral("device-1")));
    // A plain failure matches neither branch and needs no further check.
    if (const auto *tokens = std::get_if<vo::PasskeyLoginTokens>(&result)) {
        require(!tokens->tokens.idToken.isEmpty() && !tokens->tokens.refreshToken.isEmpty() &&
                    tokens->tokens.expiry.isValid(),
                "tokens are usable");
    } else if (const auto *totp = std::get_if<vo::PasskeyLoginTotpRequired>(&result)) {
        require(!totp->session.isEmpty(), "a second factor comes with its session");
    }
    return 0;
}

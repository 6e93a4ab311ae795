/*
 * Turns each account-security call into one HTTP request below /me/security and its JSON answer
 * into plain structs. A call copies the transport pointer, checks an id that goes into the path,
 * builds the request with the helpers at the top, marks it against resending if it is a write, and
 * awaits stepUpExchange where the answer matters or stepUpCommand where it doesn't. The fromJson
 * readers then fill the structs, leaving defaults for absent lists and objects. Nothing is kept
 * between calls but the shared transport.
 */
#include "app/features/stepup/orbend_security_client.h"

#include "app/core/network/network_providers.h"
#include "app/domain/entities/inert_text.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "lib/http/client.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"

namespace vo {

namespace {

// if_contains answers a null pointer for an absent key, so the Reader, not each caller, deals with
// missing members.
json::Reader member(const boost::json::object &json, std::string_view key)
{
    return json::Reader(json.if_contains(key), std::string(key));
}

// An instant as the step-up reader takes it; a number no instant can hold is none.
std::optional<QDateTime> instant(const boost::json::object &json, std::string_view key)
{
    try {
        // Catching JsonError here keeps one bad instant from failing the whole record; other
        // exceptions still pass.
        return parseStepUpUtc(json.if_contains(key));
    } catch (const json::JsonError &) {
        return std::nullopt;
    }
}

// The object entries of a list; anything else in it, or anything but a list, gives none.
template <typename T> std::vector<T> objectEntries(const boost::json::object &json, std::string_view key)
{
    std::vector<T> out;
    const boost::json::value *v = json.if_contains(key);
    if (!v || !v->is_array())
        return out;
    // Order is kept and odd entries are skipped one by one: [{"id":"a"}, 7, null] yields one
    // element.
    for (const boost::json::value &entry : v->get_array())
        if (entry.is_object())
            out.push_back(T::fromJson(entry.get_object()));
    return out;
}

// The record under the wrapper key when that holds an object; else the whole answer.
const boost::json::object &unwrapped(const boost::json::object &answer, std::string_view key)
{
    // Both {"passkey":{"id":"a"}} and a bare {"id":"a"} lead to the same record. The result refers
    // into the answer, so the answer must outlive it; callers keep it in a local.
    const boost::json::value *v = answer.if_contains(key);
    return v && v->is_object() ? v->get_object() : answer;
}

// An id that names no single path segment never reaches the wire.
void requireSendableId(const QString &id, const char *what)
{
    // The callers are coroutines, so this exception reaches whoever awaits the task rather than
    // leaving the call itself. It has the same type as an HTTP refusal, so one handler covers
    // both.
    if (!http::namesOneSegment(id))
        throw StepUpException(
            std::make_shared<ApiException>(QStringLiteral("Not a %1 id").arg(QLatin1String(what))),
            std::nullopt, std::nullopt, std::nullopt);
}

// The two overloads let securityUrl mix literals and ids. Both must stay above that template:
// argument-dependent lookup would not find them in vo for a char array or a QString.
QString segment(const char *text)
{
    return QString::fromLatin1(text);
}
QString segment(const QString &text)
{
    return text;
}

// "/me/security/…", each part one encoded segment. Built outside the
// coroutines: GCC 12 rejects some literals and braced lists inside a coroutine.
template <typename... Parts> QUrl securityUrl(const Parts &...parts)
{
    // The fold appends the parts from left to right, so ("phone", "verify", "send") gives
    // me/security/phone/verify/send, and no parts at all give the overview's own address.
    QStringList segments{QStringLiteral("me"), QStringLiteral("security")};
    (segments.append(segment(parts)), ...);
    return http::relativeUrl(segments);
}

QByteArray bodyOf(const boost::json::value &body)
{
    // A null value stands for "no body" and becomes empty bytes rather than the text "null".
    return body.is_null() ? QByteArray() : json::serialize(body);
}

// A change is never sent twice by the transport's retry.
http::Request write(http::Request request)
{
    request.extra.insert(QStringLiteral("ro_disable_retry"), true);
    return request;
}

void withStepUp(http::Request &request, const std::optional<QString> &stepUp)
{
    // Presence alone decides: without a value the header is left out, while an empty string that
    // is present would still be set.
    if (stepUp)
        request.headers.set("X-Step-Up", stepUp->toUtf8());
}

} // namespace

PhoneSource phoneSourceFromWire(const QString &text)
{
    if (text == QLatin1String("self"))
        return PhoneSource::self;
    if (text == QLatin1String("manager"))
        return PhoneSource::manager;
    if (text == QLatin1String("goalert"))
        return PhoneSource::goalert;
    if (text == QLatin1String("goalert-import"))
        return PhoneSource::goalertImport;
    // An unlisted source is accepted as unknown, so it doesn't fail the record it belongs to. The
    // match is case-sensitive: "Self" ends here too.
    return PhoneSource::unknown;
}

ApproverEnrolledVia approverEnrolledViaFromWire(const QString &text)
{
    if (text == QLatin1String("passkey_signin"))
        return ApproverEnrolledVia::passkeySignIn;
    if (text == QLatin1String("command"))
        return ApproverEnrolledVia::command;
    if (text == QLatin1String("security"))
        return ApproverEnrolledVia::security;
    if (text == QLatin1String("passkey_added"))
        return ApproverEnrolledVia::passkeyAdded;
    return ApproverEnrolledVia::unknown;
}

PasskeySummary PasskeySummary::fromJson(const boost::json::object &json)
{
    // The values are matched to the fields by position. Swapping the two instants in the struct
    // would still compile and silently exchange creation and last use, so keep both orders in
    // step.
    return {member(json, "id").text(), withInertDirections(member(json, "name").text()),
            instant(json, "created_at"), instant(json, "last_used_at"),
            member(json, "backed_up").exactlyTrue()};
}

bool PhoneFactor::isCoolingOffAt(const QDateTime &at) const
{
    // The end is exclusive: with activeFrom at 12:00:00 the phone is cooling off at 11:59:59 and
    // no longer at 12:00:00. An unverified phone, or one without the instant, is never cooling
    // off.
    return verified && activeFrom && at < *activeFrom;
}

PhoneFactor PhoneFactor::fromJson(const boost::json::object &json)
{
    PhoneFactor phone;
    phone.masked = member(json, "masked").text();
    phone.verified = member(json, "verified").exactlyTrue();
    phone.activeFrom = instant(json, "active_from");
    phone.setBy = member(json, "set_by").textOrNone();
    // An absent source leaves the default, so unknown covers both a missing and an unrecognised
    // value.
    if (auto source = member(json, "source").textOrNone())
        phone.source = phoneSourceFromWire(*source);
    phone.sourceClient = member(json, "source_client").nonEmptyText();
    return phone;
}

ApprovalDeviceSummary ApprovalDeviceSummary::fromJson(const boost::json::object &json)
{
    ApprovalDeviceSummary device;
    device.deviceId = member(json, "device_id").text();
    // The label is shown text and goes through withInertDirections; the id is kept as read because
    // allowApprover and removeApprover send it back in a path.
    device.label = withInertDirections(member(json, "label").text());
    device.platform = member(json, "platform").text();
    device.enrolledAt = instant(json, "enrolled_at");
    if (auto via = member(json, "enrolled_via").textOrNone())
        device.enrolledVia = approverEnrolledViaFromWire(*via);
    device.thisDevice = member(json, "this_device").exactlyTrue();
    return device;
}

RemovedApprovalDevice RemovedApprovalDevice::fromJson(const boost::json::object &json)
{
    // Filled by position as well: id, label and platform are all strings, so a changed field order
    // would not be caught by the compiler.
    return {member(json, "device_id").text(), withInertDirections(member(json, "label").text()),
            member(json, "platform").text(), instant(json, "removed_at")};
}

SecurityOverview SecurityOverview::fromJson(const boost::json::object &json)
{
    SecurityOverview overview;
    overview.passkeys = objectEntries<PasskeySummary>(json, "passkeys");
    // Any object counts as a phone, even an empty one, which gives an unverified PhoneFactor; null
    // or another type leaves the optional empty.
    if (const boost::json::value *phone = json.if_contains("phone"); phone && phone->is_object())
        overview.phone = PhoneFactor::fromJson(phone->get_object());
    // The masked text sits one level down, inside the "email" object. Without that object
    // emailMasked stays empty.
    if (const boost::json::value *email = json.if_contains("email"); email && email->is_object())
        overview.emailMasked = member(email->get_object(), "masked").text();
    overview.approvalDevices = objectEntries<ApprovalDeviceSummary>(json, "approval_devices");
    overview.removedApprovalDevices = objectEntries<RemovedApprovalDevice>(json, "removed_approval_devices");
    overview.passkeyLoginEnabled = member(json, "passkey_login_enabled").exactlyTrue();
    return overview;
}

PasskeyRegistrationOptions PasskeyRegistrationOptions::fromJson(const boost::json::object &json)
{
    PasskeyRegistrationOptions options;
    options.challengeId = member(json, "challenge_id").text();
    // If "options" is missing or no object, the struct holds an empty object, and the caller can't
    // tell that from an empty one sent.
    if (const boost::json::value *o = json.if_contains("options"); o && o->is_object())
        options.options = o->get_object();
    return options;
}

QCoro::Task<SecurityOverview> OrbendSecurityClient::get()
{
    // The local copy keeps the transport alive while the coroutine is suspended, even if this
    // client is destroyed meanwhile; the other calls do the same. As a plain read, this request is
    // not passed through write and stays open to the transport's retry.
    std::shared_ptr<http::Client> http = m_http;
    const boost::json::object answer = co_await stepUpExchange(http, http::Request::get(securityUrl()));
    co_return SecurityOverview::fromJson(answer);
}

QCoro::Task<void> OrbendSecurityClient::setPasskeyLogin(bool enabled)
{
    std::shared_ptr<http::Client> http = m_http;
    const boost::json::value body = json::ObjectBuilder().add("enabled", boost::json::value(enabled)).value();
    co_await stepUpCommand(http, write(http::Request::put(securityUrl("passkey-login"), bodyOf(body))));
}

QCoro::Task<PasskeyRegistrationOptions> OrbendSecurityClient::passkeyOptions(std::optional<QString> stepUp)
{
    std::shared_ptr<http::Client> http = m_http;
    http::Request request = write(http::Request::post(securityUrl("passkeys", "options")));
    // The step-up id travels as a header, so this POST has no body.
    withStepUp(request, stepUp);
    const boost::json::object answer = co_await stepUpExchange(http, std::move(request));
    co_return PasskeyRegistrationOptions::fromJson(answer);
}

QCoro::Task<PasskeySummary> OrbendSecurityClient::addPasskey(QString registrationChallengeId,
                                                             boost::json::object credential, QString name)
{
    std::shared_ptr<http::Client> http = m_http;
    // The parameters are taken by value, so the coroutine owns them and the credential can be
    // moved into the body without a copy.
    const boost::json::value body = json::ObjectBuilder()
                                        .add("challenge_id", registrationChallengeId)
                                        .add("credential", std::move(credential))
                                        .add("name", name)
                                        .value();
    const boost::json::object answer =
        co_await stepUpExchange(http, write(http::Request::post(securityUrl("passkeys"), bodyOf(body))));
    co_return PasskeySummary::fromJson(unwrapped(answer, "passkey"));
}

QCoro::Task<PasskeySummary> OrbendSecurityClient::renamePasskey(QString passkeyId, QString name)
{
    std::shared_ptr<http::Client> http = m_http;
    // The check comes before the URL is built because the id becomes its last segment: an empty
    // one or ".." could make the path name something other than a passkey.
    requireSendableId(passkeyId, "passkey");
    const boost::json::value body = json::ObjectBuilder().add("name", name).value();
    const boost::json::object answer = co_await stepUpExchange(
        http, write(http::Request::patch(securityUrl("passkeys", passkeyId), bodyOf(body))));
    co_return PasskeySummary::fromJson(unwrapped(answer, "passkey"));
}

QCoro::Task<void> OrbendSecurityClient::deletePasskey(QString passkeyId, std::optional<QString> stepUp)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSendableId(passkeyId, "passkey");
    http::Request request = write(http::Request::del(securityUrl("passkeys", passkeyId)));
    withStepUp(request, stepUp);
    co_await stepUpCommand(http, std::move(request));
}

QCoro::Task<StepUpCodeSent> OrbendSecurityClient::phoneVerifySend()
{
    std::shared_ptr<http::Client> http = m_http;
    const boost::json::object answer =
        co_await stepUpExchange(http, write(http::Request::post(securityUrl("phone", "verify", "send"))));
    co_return StepUpCodeSent::fromJson(answer);
}

QCoro::Task<PhoneFactor> OrbendSecurityClient::phoneVerify(QString code)
{
    std::shared_ptr<http::Client> http = m_http;
    const boost::json::value body = json::ObjectBuilder().add("code", code).value();
    const boost::json::object answer = co_await stepUpExchange(
        http, write(http::Request::post(securityUrl("phone", "verify"), bodyOf(body))));
    // An answer without a "phone" object is itself read as the phone, so one lacking "verified"
    // gives an unverified factor instead of an error.
    co_return PhoneFactor::fromJson(unwrapped(answer, "phone"));
}

QCoro::Task<StepUpChallenge> OrbendSecurityClient::challenge()
{
    std::shared_ptr<http::Client> http = m_http;
    const boost::json::object answer =
        co_await stepUpExchange(http, write(http::Request::post(securityUrl("challenge"))));
    co_return StepUpChallenge::fromJson(answer);
}

QCoro::Task<void> OrbendSecurityClient::allowApprover(QString deviceId)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSendableId(deviceId, "device");
    // The id sits in the middle of the path, approver/<id>/allow, and removeApprover deletes the
    // same path without the last segment.
    co_await stepUpCommand(http, write(http::Request::post(securityUrl("approver", deviceId, "allow"))));
}

QCoro::Task<void> OrbendSecurityClient::removeApprover(QString deviceId)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSendableId(deviceId, "device");
    co_await stepUpCommand(http, write(http::Request::del(securityUrl("approver", deviceId))));
}

const reactive::Provider<std::shared_ptr<OrbendSecurityClient>> orbendSecurityClientProvider =
    reactive::Provider<std::shared_ptr<OrbendSecurityClient>>(
        QStringLiteral("orbendSecurityClientProvider"), [](reactive::Ref &ref) {
            // The lambda puts off looking up orbendHttpProvider until a client is asked for, so
            // this global doesn't depend on the initialisation order of source files.
            return std::make_shared<OrbendSecurityClient>(ref.watch(orbendHttpProvider));
        });

} // namespace vo

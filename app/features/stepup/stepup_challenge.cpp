/*
 * Reads the backend's step-up JSON into plain values and writes command steps as display lines.
 * The fromJson functions fetch members through challengeMember and nested objects through
 * asObject, so a missing or misshapen section mostly leaves defaults behind instead of failing the
 * whole answer. Times go through parseStepUpUtc, which does throw for a number no date can hold.
 * Labels and descriptions pass through withInertDirections before they are stored.
 */
#include "app/features/stepup/stepup_challenge.h"

#include "app/domain/entities/inert_text.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace vo {

namespace {

// A missing key gives the Reader a null pointer, so absence is dealt with by its accessors and not
// at each call.
json::Reader challengeMember(const boost::json::object &o, std::string_view key)
{
    return json::Reader(o.if_contains(key), std::string(key));
}

// A missing member and one of another type both give null, so callers need one test. The result
// points into the caller's JSON and must not outlive it.
const boost::json::object *asObject(const boost::json::value *v)
{
    return v && v->is_object() ? &v->get_object() : nullptr;
}

std::optional<boost::json::object> objectCopy(const boost::json::value *v)
{
    if (const boost::json::object *o = asObject(v))
        return *o;
    return std::nullopt;
}

// "options" of a "passkey" member, when both are objects.
std::optional<boost::json::object> passkeyOptionsOf(const boost::json::value *passkey)
{
    if (const boost::json::object *p = asObject(passkey))
        return objectCopy(p->if_contains("options"));
    return std::nullopt;
}

// A plain cast could wrap: 4294967297 would become 1, whereas here it becomes 2147483647.
int clampToInt(qint64 n)
{
    return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

QString stepUpRungWireName(StepUpRung rung)
{
    // There is no default case, so compilers can warn when a new enumerator is not handled; a
    // value outside the enum gives an empty string.
    switch (rung) {
    case StepUpRung::passkey:
        return QStringLiteral("passkey");
    case StepUpRung::push:
        return QStringLiteral("push");
    case StepUpRung::sms:
        return QStringLiteral("sms");
    case StepUpRung::email:
        return QStringLiteral("email");
    }
    return {};
}

std::optional<StepUpRung> stepUpRungFromWire(const QString &text)
{
    // Compares against stepUpRungWireName, so the spelling lives in one place. Case counts: "SMS"
    // gives none. A new rung must be added to this list by hand, or its name will not be
    // recognised.
    for (StepUpRung rung : {StepUpRung::passkey, StepUpRung::push, StepUpRung::sms, StepUpRung::email})
        if (text == stepUpRungWireName(rung))
            return rung;
    return std::nullopt;
}

StepUpApprovalDevice StepUpApprovalDevice::fromJson(const boost::json::object &json)
{
    // Filled by position with three strings, so swapping two of them would still compile; keep the
    // order of the struct's fields.
    return {challengeMember(json, "device_id").text(),
            withInertDirections(challengeMember(json, "label").text()),
            challengeMember(json, "platform").text()};
}

bool StepUpRungs::passkeyOffered() const
{
    if (!passkeyOptions)
        return false;
    // An empty list means no passkey can answer, so {"allowCredentials":[]} gives false. Options
    // without a list give true, as WebAuthn permits a request that names no credential.
    const boost::json::value *allow = passkeyOptions->if_contains("allowCredentials");
    if (allow && allow->is_array())
        return !allow->get_array().empty();
    return true;
}

StepUpRungs StepUpRungs::fromJson(const boost::json::object &json)
{
    StepUpRungs rungs;
    rungs.passkeyOptions = passkeyOptionsOf(json.if_contains("passkey"));
    // The "push" object is itself the offer, even with no devices. Entries that are not objects
    // are skipped, so the result may be shorter than the list received.
    if (const boost::json::object *push = asObject(json.if_contains("push"))) {
        rungs.pushOffered = true;
        if (const boost::json::value *devices = push->if_contains("devices"); devices && devices->is_array())
            for (const boost::json::value &d : devices->get_array())
                if (d.is_object())
                    rungs.pushDevices.push_back(StepUpApprovalDevice::fromJson(d.get_object()));
    }
    if (const boost::json::object *sms = asObject(json.if_contains("sms"))) {
        // Here the object alone is not enough: without a true "available", sms stays off even if a
        // masked number came with it.
        rungs.smsOffered = challengeMember(*sms, "available").exactlyTrue();
        rungs.smsMasked = challengeMember(*sms, "masked").textOrNone();
    }
    if (const boost::json::object *email = asObject(json.if_contains("email"))) {
        // An "email" entry is the offer; its "available" is not consulted.
        rungs.emailOffered = true;
        rungs.emailMasked = challengeMember(*email, "masked").textOrNone();
    }
    return rungs;
}

StepUpChallenge StepUpChallenge::fromJson(const boost::json::object &json)
{
    StepUpChallenge c;
    c.challengeId = challengeMember(json, "challenge_id").text();
    c.runId = challengeMember(json, "run_id").textOrNone();
    // A number beyond the range of dates throws out of this function, so the whole challenge fails
    // to read.
    c.expiresAt = parseStepUpUtc(json.if_contains("expires_at"));
    c.confirmationText = challengeMember(json, "confirmation_text").textOrNone();
    // Without a "rungs" object the default stays, which offers nothing.
    if (const boost::json::object *rungs = asObject(json.if_contains("rungs")))
        c.rungs = StepUpRungs::fromJson(*rungs);
    return c;
}

bool StepUpStatus::isVerified() const
{
    return status == QLatin1String("verified") || status == QLatin1String("consumed");
}
bool StepUpStatus::isDenied() const
{
    return status == QLatin1String("denied");
}
bool StepUpStatus::isExpired() const
{
    return status == QLatin1String("expired");
}

StepUpStatus StepUpStatus::fromJson(const boost::json::object &json)
{
    StepUpStatus s;
    s.status = challengeMember(json, "status").text();
    // A rung name unknown here leaves verifiedRung empty, just like a missing one.
    if (auto rung = challengeMember(json, "verified_rung").textOrNone())
        s.verifiedRung = stepUpRungFromWire(*rung);
    s.runId = challengeMember(json, "run_id").textOrNone();
    return s;
}

bool StepUpVerified::isVerified() const
{
    return status == QLatin1String("verified");
}

StepUpVerified StepUpVerified::fromJson(const boost::json::object &json)
{
    return {challengeMember(json, "status").text(), challengeMember(json, "run_id").textOrNone()};
}

StepUpCodeSent StepUpCodeSent::fromJson(const boost::json::object &json)
{
    StepUpCodeSent s;
    s.sent = challengeMember(json, "sent").exactlyTrue();
    s.masked = challengeMember(json, "masked").text();
    // A missing wait becomes 0 seconds.
    s.resendAfter = std::chrono::seconds(challengeMember(json, "resend_after_s").wholeNumber().value_or(0));
    return s;
}

StepUpPushSent StepUpPushSent::fromJson(const boost::json::object &json)
{
    return {clampToInt(challengeMember(json, "sent").wholeNumber().value_or(0))};
}

bool StepUpInfo::isVerified() const
{
    return status == QLatin1String("verified") || status == QLatin1String("consumed");
}
bool StepUpInfo::isDenied() const
{
    return status == QLatin1String("denied");
}
bool StepUpInfo::isExpired() const
{
    return status == QLatin1String("expired");
}

StepUpInfo StepUpInfo::fromJson(const boost::json::object &json)
{
    StepUpInfo info;
    info.status = challengeMember(json, "status").text();
    info.purpose = challengeMember(json, "purpose").text();
    info.client = challengeMember(json, "client").textOrNone();
    if (const boost::json::object *command = asObject(json.if_contains("command"))) {
        info.label = withInertDirections(challengeMember(*command, "label").textOrNone());
        info.description = withInertDirections(challengeMember(*command, "description").textOrNone());
        // Each entry adds one line, even an empty one, so the lines keep the count and order of
        // the received steps.
        if (const boost::json::value *steps = command->if_contains("steps"); steps && steps->is_array())
            for (const boost::json::value &step : steps->get_array())
                info.steps.append(stepUpStepLine(step));
    }
    if (const boost::json::object *from = asObject(json.if_contains("requested_from"))) {
        info.deviceLabel = challengeMember(*from, "device_label").textOrNone();
        info.platform = challengeMember(*from, "platform").textOrNone();
        info.ipMasked = challengeMember(*from, "ip_masked").textOrNone();
    }
    info.expiresAt = parseStepUpUtc(json.if_contains("expires_at"));
    info.passkeyOptions = objectCopy(json.if_contains("passkey_options"));
    if (!info.passkeyOptions) {
        // Older answers carry the options with the rungs, as an issued challenge does.
        const boost::json::value *passkey = json.if_contains("passkey");
        // The places are tried in order: "passkey_options", "passkey", then "passkey" inside
        // "rungs". A null "passkey" counts as missing and lets the search go on; any other value
        // ends it. In the last two places the options sit one level deeper, under "options".
        if (!passkey || passkey->is_null()) {
            const boost::json::object *rungs = asObject(json.if_contains("rungs"));
            passkey = rungs ? rungs->if_contains("passkey") : nullptr;
        }
        info.passkeyOptions = passkeyOptionsOf(passkey);
    }
    return info;
}

std::optional<QDateTime> parseStepUpUtc(const boost::json::value *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number()) {
        const double seconds = value->to_number<double>();
        // Infinity and NaN read as none, while a finite number out of range throws below.
        if (!std::isfinite(seconds))
            return std::nullopt;
        std::optional<QDateTime> instant = wiretime::fromEpochSeconds(seconds);
        // Returning none here would make a bad instant look the same as a missing one.
        if (!instant)
            throw json::JsonError({}, "an instant beyond the range of dates: " + std::to_string(seconds));
        return instant;
    }
    if (value->is_string()) {
        // Text of white space only counts as no instant and is not handed to the ISO parser.
        const QString text = json::toQString(value->get_string()).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        return wiretime::parseIsoInstant(text);
    }
    return std::nullopt;
}

QString stepUpStepLine(const boost::json::value &step)
{
    if (!step.is_object())
        return json::jsText(&step);
    const boost::json::object &o = step.get_object();
    const QString label = withInertDirections(challengeMember(o, "label").text()).trimmed();
    // Collects the parts that are present, so no stray spaces appear: "PLC-2", "relay" and 3 give
    // "PLC-2 relay 3", and without a name "relay 3".
    QStringList target;
    for (const QString &part : {withInertDirections(challengeMember(o, "device_name").text()).trimmed(),
                                challengeMember(o, "kind").text().trimmed()})
        if (!part.isEmpty())
            target << part;
    // The test is on the optional and not on the number, so an `n` of 0 is shown too.
    if (auto n = challengeMember(o, "n").wholeNumber())
        target << QString::number(*n);
    QStringList action;
    if (!target.isEmpty())
        action << target.join(QLatin1Char(' '));
    // QString::toUpper ignores the user's locale, so "on" becomes "ON" everywhere.
    if (const QString mode = challengeMember(o, "mode").text().trimmed().toUpper(); !mode.isEmpty())
        action << mode;
    // The arrow appears only between a target and a mode. With the label "Open vent" and mode "on"
    // but no target, the line ends as "Open vent — ON".
    const QString actionText = action.join(QStringLiteral(" → "));
    if (label.isEmpty())
        return actionText;
    if (actionText.isEmpty())
        return label;
    return label + QStringLiteral(" — ") + actionText;
}

} // namespace vo

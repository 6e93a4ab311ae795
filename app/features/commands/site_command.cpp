/*
 * Reads the backend's JSON for commands, factors and runs into plain values, and derives from it
 * what the wire does not state outright: whether a command is ready, which phase a run is in and
 * whether a PLC write took place. The small wire helpers at the top decide what a missing or
 * ill-typed member becomes, and the fromJson readers nest on top of them, from list to command to
 * step to PLC settings. Doubt is kept as an unknown value instead of being read as success or
 * failure.
 */
#include "app/features/commands/site_command.h"

#include "app/domain/entities/inert_text.h"
#include "app/features/stepup/stepup_challenge.h"
#include "lib/json/reader.h"

#include <algorithm>

namespace vo {

namespace {

json::Reader wireMember(const boost::json::object &json, std::string_view key)
{
    return json::Reader(json.if_contains(key), std::string(key));
}

// "Read as text": strings as they are, other values printed, absent or null empty.
QString wireText(const boost::json::object &json, std::string_view key)
{
    return wireMember(json, key).text();
}

// A number cut toward zero; 0 for anything else.
qint64 wireInteger(const boost::json::object &json, std::string_view key)
{
    // So 3.9 becomes 3 and -3.9 becomes -3. A result of 0 may therefore mean that the member was
    // missing.
    return wireMember(json, key).wholeNumber().value_or(0);
}

// The value as sent; null when absent.
boost::json::value wireValue(const boost::json::object &json, std::string_view key)
{
    const boost::json::value *v = json.if_contains(key);
    return v ? *v : boost::json::value(nullptr);
}

const boost::json::object *wireObject(const boost::json::value *v)
{
    // One null test by the caller covers an absent member, a JSON null and a value of another
    // kind.
    return v ? v->if_object() : nullptr;
}

// An instant as the step-up reader takes it; a number no instant can hold is none.
std::optional<QDateTime> wireInstant(const boost::json::object &json, std::string_view key)
{
    // The parser can throw, and an exception leaving here would fail the whole list for one bad
    // time. Without a time the run stays in the list and merely loses its start.
    try {
        return parseStepUpUtc(json.if_contains(key));
    } catch (const json::JsonError &) {
        return std::nullopt;
    }
}

// The object entries of a list, in order; anything else gives none.
template <typename T> std::vector<T> wireObjects(const boost::json::value *list)
{
    std::vector<T> out;
    if (!list || !list->is_array())
        return out;
    for (const boost::json::value &entry : list->get_array())
        if (entry.is_object())
            out.push_back(T::fromJson(entry.get_object()));
    return out;
}

// Errors after which a PLC write certainly did not happen.
bool nothingWrittenAfter(const QString &error)
{
    // Only codes that prove the absence of a write belong here. An error that is not listed leaves
    // the outcome unknown, so adding a code turns "unknown" into a firm "no" for the user.
    static const QStringList codes{QStringLiteral("precondition_failed"), QStringLiteral("stale_or_offline"),
                                   QStringLiteral("tag_placeholder"), QStringLiteral("gateway_api_not_ready"),
                                   QStringLiteral("device_not_eligible")};
    return codes.contains(error);
}

} // namespace

CommandStepKind commandStepKindFromWire(const QString &kind)
{
    if (kind == QLatin1String("relay"))
        return CommandStepKind::relay;
    if (kind == QLatin1String("co"))
        return CommandStepKind::co;
    if (kind == QLatin1String("plc_write"))
        return CommandStepKind::plcWrite;
    return CommandStepKind::unknown;
}

PlcTagExpectation PlcTagExpectation::fromJson(const boost::json::object &json)
{
    return {wireText(json, "tag"), wireValue(json, "equals")};
}

std::optional<PlcWriteConfig> PlcWriteConfig::fromWire(const boost::json::value *value)
{
    const boost::json::object *json = wireObject(value);
    if (!json)
        return std::nullopt;
    PlcWriteConfig c;
    c.tag = wireText(*json, "tag");
    c.value = wireValue(*json, "value");
    c.preconditions = wireObjects<PlcTagExpectation>(json->if_contains("preconditions"));
    c.verify = wireObjects<PlcTagExpectation>(json->if_contains("verify"));
    return c;
}

CommandStep CommandStep::fromJson(const boost::json::object &json)
{
    CommandStep s;
    s.position = wireInteger(json, "position");
    // Texts meant for display go through withInertDirections. The kind stays as sent, because
    // commandStepKindFromWire compares it exactly.
    s.label = withInertDirections(wireText(json, "label"));
    s.deviceName = withInertDirections(wireText(json, "device_name"));
    s.kind = wireText(json, "kind");
    s.n = wireInteger(json, "n");
    s.mode = wireText(json, "mode");
    s.plc = PlcWriteConfig::fromWire(json.if_contains("plc"));
    return s;
}

SiteCommand SiteCommand::fromJson(const boost::json::object &json)
{
    SiteCommand c;
    c.id = wireText(json, "id");
    c.label = withInertDirections(wireText(json, "label"));
    c.description = withInertDirections(wireText(json, "description"));
    c.steps = wireObjects<CommandStep>(json.if_contains("steps"));
    // Kept as sent: its digest binds the challenge. It is shown inert.
    c.confirmationText = wireText(json, "confirmation_text");
    // A null flag means readiness is worked out from the steps: relay and co together give ready,
    // while relay and plc_write, or any unknown kind, give not ready. A command without steps
    // comes out ready, since all_of holds for an empty range. A flag that is present decides
    // alone, and the steps are not looked at.
    const json::Reader armed = wireMember(json, "armed_ready");
    if (armed.isNull()) {
        // Relays and contact outputs need no setup at the site; anything else does.
        c.armedReady = std::all_of(c.steps.begin(), c.steps.end(), [](const CommandStep &s) {
            const CommandStepKind kind = commandStepKindFromWire(s.kind);
            return kind == CommandStepKind::relay || kind == CommandStepKind::co;
        });
    } else {
        c.armedReady = armed.exactlyTrue();
    }
    c.armedReasons = wireMember(json, "armed_reasons").stringList();
    c.minRole = parseCommandFloor(json.if_contains("min_role"));
    return c;
}

CommandFactors CommandFactors::fromJson(const boost::json::object &json)
{
    CommandFactors f;
    f.ready = wireMember(json, "ready").exactlyTrue();
    // Without a phone object both fields stay none. With one, phoneMasked is set even if "masked"
    // is missing, and is then an empty text, so testing the optional alone does not prove that
    // there is a number to show.
    if (const boost::json::object *phone = wireObject(json.if_contains("phone"))) {
        f.phoneMasked = wireText(*phone, "masked");
        f.phoneSourceClient = wireMember(*phone, "source_client").textOrNone();
    }
    return f;
}

SiteCommandList SiteCommandList::fromJson(const boost::json::object &json)
{
    SiteCommandList list;
    list.commands = wireObjects<SiteCommand>(json.if_contains("commands"));
    // Without a factors object the defaults stay, so the user counts as not ready for the second
    // factor.
    if (const boost::json::object *factors = wireObject(json.if_contains("factors")))
        list.factors = CommandFactors::fromJson(*factors);
    return list;
}

CommandRunStatus commandRunStatusFromWire(const boost::json::value *value)
{
    if (!value || !value->is_string())
        return CommandRunStatus::unknown;
    const boost::json::string_view s = value->get_string();
    // Both words map to one status here. CommandRun::fromJson looks at the raw word again for its
    // pending flag, which is what keeps an unapproved run apart from a verified one.
    if (s == "pending" || s == "verified")
        return CommandRunStatus::sending;
    if (s == "running")
        return CommandRunStatus::running;
    if (s == "succeeded")
        return CommandRunStatus::succeeded;
    if (s == "partial")
        return CommandRunStatus::partial;
    if (s == "failed")
        return CommandRunStatus::failed;
    if (s == "interrupted")
        return CommandRunStatus::interrupted;
    if (s == "dispatch_unknown")
        return CommandRunStatus::dispatchUnknown;
    if (s == "dispatch_failed")
        return CommandRunStatus::notSent;
    return CommandRunStatus::unknown;
}

bool isFinalRunStatus(CommandRunStatus status)
{
    // Each status is named and there is no default, so a compiler that warns about incomplete
    // switches points here when a status is added.
    switch (status) {
    case CommandRunStatus::succeeded:
    case CommandRunStatus::partial:
    case CommandRunStatus::failed:
    case CommandRunStatus::interrupted:
    case CommandRunStatus::notSent:
        return true;
    case CommandRunStatus::sending:
    case CommandRunStatus::running:
    case CommandRunStatus::dispatchUnknown:
    case CommandRunStatus::unknown:
        break;
    }
    return false;
}

bool isRunUnderWay(CommandRunStatus status)
{
    return status == CommandRunStatus::sending || status == CommandRunStatus::running ||
           status == CommandRunStatus::dispatchUnknown;
}

PlcWritten plcWriteOutcome(const boost::json::value *error, const boost::json::value *readback,
                           const boost::json::value *status)
{
    // The evidence is weighed in a fixed order: the read-back, then the status, then the error. A
    // read-back with "written" false gives no even beside a status of "ok", and a "written" that
    // is not a boolean gives unknown without looking further. Without that member, "failed" with
    // "stale_or_offline" gives no, while "failed" with an unlisted error gives unknown.
    if (const boost::json::object *rb = wireObject(readback); rb && rb->contains("written")) {
        const boost::json::value &written = rb->at("written");
        if (written.is_bool())
            return written.get_bool() ? PlcWritten::yes : PlcWritten::no;
        return PlcWritten::unknown;
    }
    const QString statusText = json::jsText(status);
    if (statusText == QLatin1String("ok"))
        return PlcWritten::yes;
    if (statusText == QLatin1String("skipped"))
        return PlcWritten::no;
    if (nothingWrittenAfter(json::jsText(error)))
        return PlcWritten::no;
    return PlcWritten::unknown;
}

PlcCheckRow PlcCheckRow::fromJson(const boost::json::object &json)
{
    PlcCheckRow row;
    row.tag = wireText(json, "tag");
    // An "equals" that is present wins, even when it is null.
    row.expected = json.contains("equals") ? wireValue(json, "equals") : wireValue(json, "expected");
    row.actual = wireValue(json, "actual");
    row.ok = wireMember(json, "ok").exactlyTrue();
    row.state = wireMember(json, "state").textOrNone();
    return row;
}

CommandStepResult CommandStepResult::fromJson(const boost::json::object &json)
{
    CommandStepResult r;
    r.position = wireInteger(json, "position");
    r.label = withInertDirections(wireText(json, "label"));
    r.status = wireText(json, "status");
    r.kind = wireText(json, "kind");
    r.error = wireMember(json, "error").textOrNone();
    r.plc = PlcWriteConfig::fromWire(json.if_contains("plc"));
    const boost::json::value *readback = json.if_contains("readback");
    // Check rows come only from a read-back object; without one both lists stay empty and the step
    // does not count as simulated.
    if (const boost::json::object *rb = wireObject(readback)) {
        r.preconditions = wireObjects<PlcCheckRow>(rb->if_contains("preconditions"));
        r.verify = wireObjects<PlcCheckRow>(rb->if_contains("verify"));
        r.simulated = wireMember(*rb, "simulated").exactlyTrue();
    }
    const CommandStepKind kind = commandStepKindFromWire(r.kind);
    // Relays and contact outputs have no write to prove, so a status of "ok" on them still gives
    // notReported. A step of unknown kind is judged like a PLC write.
    r.written = kind == CommandStepKind::relay || kind == CommandStepKind::co
                    ? PlcWritten::notReported
                    : plcWriteOutcome(json.if_contains("error"), readback, json.if_contains("status"));
    return r;
}

CommandRun CommandRun::fromJson(const boost::json::object &json)
{
    CommandRun run;
    const boost::json::value *id = json.if_contains("id");
    // The id is taken from "id" when that is present and not null, otherwise from "run_id".
    run.id = id && !id->is_null() ? json::jsText(id) : wireText(json, "run_id");
    run.commandId = wireText(json, "command_id");
    run.label = withInertDirections(wireMember(json, "label").textOrNone());
    const boost::json::value *status = json.if_contains("status");
    run.status = commandRunStatusFromWire(status);
    // newestRunPerCommand skips runs by this flag, not by their status, which reads "sending" for
    // verified runs too.
    run.pending = status && status->is_string() && status->get_string() == "pending";
    run.stepResults = wireObjects<CommandStepResult>(json.if_contains("step_results"));
    if (const boost::json::object *by = wireObject(json.if_contains("requested_by"))) {
        run.requestedByEmail = wireMember(*by, "email").textOrNone();
        run.requestedByName = withInertDirections(wireMember(*by, "name").textOrNone());
    }
    run.startedAt = wireInstant(json, "started_at");
    const boost::json::value *source = json.if_contains("source");
    // Any other source, a missing one included, counts as solvane.
    run.source = source && source->is_string() && source->get_string() == "tessel"
                     ? CommandRunSource::tessel
                     : CommandRunSource::solvane;
    return run;
}

} // namespace vo

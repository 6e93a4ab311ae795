#pragma once

// Plant commands as the backend sends them: a site's catalogue with the user's
// second-factor readiness, and runs with their step results and the PLC
// read-backs that prove or refute each write. Every reader is lenient: a
// missing or ill-typed member gives the field's default, entries of the wrong
// kind are skipped, and no single bad value fails a document.

#include "app/domain/entities/vo_claims.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vo {

enum class CommandStepKind { relay, co, plcWrite, unknown };
// "relay", "co", "plc_write" exactly; any other text is unknown.
CommandStepKind commandStepKindFromWire(const QString &kind);

// A tag that must hold a value, before a PLC write ("Only if") or after it ("Proven by").
struct PlcTagExpectation {
    QString tag;
    boost::json::value equals; // as sent; null when absent
    static PlcTagExpectation fromJson(const boost::json::object &json);
    bool operator==(const PlcTagExpectation &) const = default;
};

struct PlcWriteConfig {
    QString tag;
    boost::json::value value; // as sent; null when absent
    std::vector<PlcTagExpectation> preconditions;
    std::vector<PlcTagExpectation> verify;
    // None unless the value is a JSON object.
    static std::optional<PlcWriteConfig> fromWire(const boost::json::value *value);
    bool operator==(const PlcWriteConfig &) const = default;
};

struct CommandStep {
    qint64 position = 0;
    QString label;
    QString deviceName;
    QString kind; // as sent; map with commandStepKindFromWire
    qint64 n = 0;
    QString mode;
    std::optional<PlcWriteConfig> plc;
    static CommandStep fromJson(const boost::json::object &json);
    bool operator==(const CommandStep &) const = default;
};

struct SiteCommand {
    QString id;
    QString label;
    QString description;
    std::vector<CommandStep> steps;
    QString confirmationText; // the sentence the user confirms; its digest binds the challenge
    bool armedReady = false;
    QStringList armedReasons; // why the command is not ready
    VoRole minRole = VoRole::operatorRole;
    static SiteCommand fromJson(const boost::json::object &json);
    bool operator==(const SiteCommand &) const = default;
};

struct CommandFactors {
    bool ready = false;
    std::optional<QString> phoneMasked;
    std::optional<QString> phoneSourceClient;
    static CommandFactors fromJson(const boost::json::object &json);
    bool operator==(const CommandFactors &) const = default;
};

struct SiteCommandList {
    std::vector<SiteCommand> commands; // in the backend's order
    CommandFactors factors;
    static SiteCommandList fromJson(const boost::json::object &json);
    bool operator==(const SiteCommandList &) const = default;
};

// Declaration order is the order of the status-word tables.
enum class CommandRunStatus {
    sending,
    running,
    succeeded,
    partial,
    failed,
    interrupted,
    dispatchUnknown,
    notSent,
    unknown,
};
CommandRunStatus commandRunStatusFromWire(const boost::json::value *value);
// Succeeded, partial, failed, interrupted or not sent. An unknown status is
// not final: whoever follows the run keeps asking.
bool isFinalRunStatus(CommandRunStatus status);
// Sending, running or confirming with the site: a run the backend will report
// on again. An unknown status is no sign of that.
bool isRunUnderWay(CommandRunStatus status);

enum class CommandRunSource { tessel, solvane };

enum class PlcWritten { yes, no, unknown, notReported };

// Whether a PLC step wrote its value, from the step result's raw "error",
// "readback" and "status" (any of them may be absent: pass nullptr).
PlcWritten plcWriteOutcome(const boost::json::value *error, const boost::json::value *readback,
                           const boost::json::value *status);

// One tag checked before or after a PLC write.
struct PlcCheckRow {
    QString tag;
    boost::json::value expected; // "equals" whenever present, else "expected"; null: none
    boost::json::value actual;   // null: none read
    bool ok = false;
    std::optional<QString> state; // "live": read live
    static PlcCheckRow fromJson(const boost::json::object &json);
    bool operator==(const PlcCheckRow &) const = default;
};

struct CommandStepResult {
    qint64 position = 0;
    QString label;
    QString status; // "ok", "failed", "skipped"; empty while the step has not reported
    QString kind;
    std::optional<QString> error;
    std::optional<PlcWriteConfig> plc;
    std::vector<PlcCheckRow> preconditions;
    std::vector<PlcCheckRow> verify;
    PlcWritten written = PlcWritten::notReported;
    bool simulated = false;

    bool ok() const { return status == QLatin1String("ok"); }
    static CommandStepResult fromJson(const boost::json::object &json);
    bool operator==(const CommandStepResult &) const = default;
};

struct CommandRun {
    QString id;
    QString commandId;
    std::optional<QString> label;
    CommandRunStatus status = CommandRunStatus::unknown;
    std::vector<CommandStepResult> stepResults;
    std::optional<QString> requestedByEmail;
    std::optional<QString> requestedByName;
    std::optional<QDateTime> startedAt;
    bool pending = false; // not yet approved: left out of last-run lines and histories
    CommandRunSource source = CommandRunSource::solvane;

    bool isFinal() const { return isFinalRunStatus(status); }
    static CommandRun fromJson(const boost::json::object &json);
    bool operator==(const CommandRun &) const = default;
};

} // namespace vo

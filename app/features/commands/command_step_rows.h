#pragma once

// What became of each step of a run: the rows the run sheet and the history
// sheet draw, with the state of each step, why it failed, a mark when the run
// was only simulated and, for a PLC write, the checks that guarded it ("Only
// if") and proved it ("Proven by") with the values expected and read back.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/commands/site_command.h"

#include <boost/json.hpp>

#include <QString>

#include <optional>
#include <vector>

namespace vo {

class SolvaneSettingRow;
class StatusDot;

struct CommandStepRowSpec {
    QString label;
    std::optional<CommandStepResult> result;
    bool isPlc = false;
    std::optional<PlcWriteConfig> plc; // where the expected checks come from
    bool operator==(const CommandStepRowSpec &) const = default;
};

// One row per step, sorted by position. Without catalogue steps (a landing,
// the history) each result is a row; with them each step is a row and
// results at no step's position are not shown. A later result at a position
// replaces an earlier one.
std::vector<CommandStepRowSpec> commandStepRows(const std::vector<CommandStepResult> &results,
                                                const std::vector<CommandStep> &steps);

// The trimmed label, else a title made from the step ("PLC-2 relay 3 → ON",
// "Tank 2 — tank2.hi_sp = 92"), else "Step".
QString commandStepLabel(const QString &label, const CommandStep *step);

// "nothing" for null, true/false, a whole real without its fraction ("5"),
// a string between double quotes, anything else as printed ("2.5", "[1,2]").
QString plcValueText(const boost::json::value &value);

// The words for a PLC reason code (trimmed first); none for an empty code,
// the code itself for one without words.
std::optional<QString> plcReasonText(const std::optional<QString> &code);

// "tag — expected 92, read 92", "…, read nothing" (read live, no value) or "…, not read".
QString plcCheckLine(const PlcCheckRow &row);

// The word for a run's status: "Sending…", "Running", "Succeeded", "Partly
// done", "Failed", "Interrupted", "Confirming with the site…", "Not sent",
// "Unknown".
QString commandRunStatusWord(CommandRunStatus status);

// Who asked for the run: the trimmed name, else the trimmed e-mail; none
// when neither is given.
std::optional<QString> commandRunRequester(const CommandRun &run);

// The value text of a step's row: "Waiting" or "Not run" without a result,
// "Done", "Failed", "Skipped", "Waiting" for a step yet to report, any other
// status as sent.
QString commandStepStateText(const std::optional<CommandStepResult> &result, bool live);

// The step's row, then under it the simulated mark and a PLC write's checks.
// Keys: "command-step-row" (this), "command-step-simulated",
// "command-step-checks-only-if", "command-step-checks-proven-by",
// "command-step-check" (each check line), "command-step-write-unknown".
class CommandStepRow final : public ThemedWidget {
    Q_OBJECT
public:
    CommandStepRow(CommandStepRowSpec row, bool live, QWidget *parent = nullptr);

    // The same step with news from the run, drawn in place.
    void setSpec(CommandStepRowSpec row, bool live);
    const CommandStepRowSpec &rowSpec() const { return m_spec; }
    bool live() const { return m_live; }
    SolvaneSettingRow *row() const { return m_row; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void appearanceChanged() override;

private:
    void syncRow();
    void rebuildUnder();

    CommandStepRowSpec m_spec;
    bool m_live;
    SolvaneSettingRow *m_row;
    StatusDot *m_dot;
    QWidget *m_under = nullptr;
};

} // namespace vo

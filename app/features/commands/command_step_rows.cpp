/*
 * Turns steps and their results into row specs and texts, and draws one row for each spec.
 * commandStepRows() joins what was planned with what was reported by position, and CommandStepRow
 * shows the outcome: a dot, a label and a state word, with a part underneath for simulated steps
 * and PLC checks. setSpec() refreshes the line in place and rebuilds the part underneath only when
 * its data changed. The text functions build their words from their arguments alone, so the run
 * sheet can use them too.
 */
#include "app/features/commands/command_step_rows.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/icons/icon_font.h"
#include "lib/json/reader.h"
#include "lib/json/value_text.h"

#include <QHBoxLayout>
#include <QHash>
#include <QMap>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

// Used when no step definition is at hand: either the kind or a PLC part in the result is enough.
bool isPlcResult(const CommandStepResult &result)
{
    return result.kind == QLatin1String("plc_write") || result.plc.has_value();
}

} // namespace

std::vector<CommandStepRowSpec> commandStepRows(const std::vector<CommandStepResult> &results,
                                                const std::vector<CommandStep> &steps)
{
    // Sorted by position; a later result at a position replaces an earlier one.
    QMap<qint64, const CommandStepResult *> byPosition;
    // The map holds pointers into `results`, which are used only within this call; the rows take
    // copies.
    for (const CommandStepResult &result : results)
        byPosition.insert(result.position, &result);

    std::vector<CommandStepRowSpec> rows;
    // Without definitions the results alone make the rows, in ascending order of position because
    // a QMap iterates by key: positions 3, 1, 2 come out as 1, 2, 3.
    if (steps.empty()) {
        rows.reserve(byPosition.size());
        for (const CommandStepResult *result : byPosition)
            rows.push_back(
                {commandStepLabel(result->label, nullptr), *result, isPlcResult(*result), result->plc});
        return rows;
    }
    // Pointers are sorted, which leaves the caller's list untouched and copies no steps.
    std::vector<const CommandStep *> sorted;
    sorted.reserve(steps.size());
    for (const CommandStep &step : steps)
        sorted.push_back(&step);
    // Stable, so steps that share a position keep the order they were given in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CommandStep *a, const CommandStep *b) { return a->position < b->position; });
    rows.reserve(sorted.size());
    for (const CommandStep *step : sorted) {
        CommandStepRowSpec row;
        row.label = commandStepLabel(step->label, step);
        // The definitions decide which rows exist. With steps at 1 and 2 and results at 1 and 3,
        // row 1 has its result, row 2 has none, and the result at 3 gets no row.
        if (const CommandStepResult *result = byPosition.value(step->position, nullptr))
            row.result = *result;
        row.isPlc = commandStepKindFromWire(step->kind) == CommandStepKind::plcWrite;
        // The step's own PLC part is preferred, so expectations can be shown before any result;
        // the result's part fills in where the step has none.
        row.plc = step->plc ? step->plc : (row.result ? row.result->plc : std::nullopt);
        rows.push_back(std::move(row));
    }
    return rows;
}

QString commandStepLabel(const QString &label, const CommandStep *step)
{
    // A label of spaces counts as no label, and the text is then made up from the step's kind.
    const QString trimmed = label.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    if (!step)
        return QStringLiteral("Step");
    switch (commandStepKindFromWire(step->kind)) {
    case CommandStepKind::relay:
    case CommandStepKind::co:
        // For device "Pump", kind "relay", number 2 and mode "on" this gives "Pump relay 2 → ON".
        return step->deviceName + u' ' + step->kind + u' ' + QString::number(step->n) +
               QStringLiteral(" → ") + step->mode.toUpper();
    case CommandStepKind::plcWrite:
        // A PLC step without its PLC part falls through to the device name, or to "Step" if that
        // is empty too.
        if (step->plc)
            return step->deviceName + QStringLiteral(" — ") + step->plc->tag + QStringLiteral(" = ") +
                   plcValueText(step->plc->value);
        break;
    case CommandStepKind::unknown:
        break;
    }
    return step->deviceName.isEmpty() ? QStringLiteral("Step") : step->deviceName;
}

QString plcValueText(const boost::json::value &value)
{
    switch (value.kind()) {
    case boost::json::kind::null:
        return QStringLiteral("nothing");
    case boost::json::kind::bool_:
        return value.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case boost::json::kind::double_: {
        const double d = value.get_double();
        // Catches minus zero too, since -0.0 == 0 holds; formatting it could print a sign.
        if (d == 0)
            return QStringLiteral("0"); // minus zero too
        // Whole doubles lose their fraction, so 3.0 reads "3" while 2.5 goes to json::valueText().
        // The finite test matters because infinity equals its own truncation.
        if (std::isfinite(d) && d == std::trunc(d))
            return QString::number(d, 'f', 0);
        return json::valueText(value);
    }
    case boost::json::kind::string:
        // The quotes tell the text "5" from the number 5 in an expected or read value.
        return u'"' + json::toQString(value.get_string()) + u'"';
    default:
        return json::valueText(value);
    }
}

std::optional<QString> plcReasonText(const std::optional<QString> &code)
{
    if (!code)
        return std::nullopt;
    // A blank code counts as none, so the row gets no empty second line.
    const QString c = code->trimmed();
    if (c.isEmpty())
        return std::nullopt;
    static const QHash<QString, QString> words{
        {QStringLiteral("precondition_failed"), QStringLiteral("Precondition not met")},
        {QStringLiteral("verify_failed"), QStringLiteral("PLC did not confirm")},
        {QStringLiteral("plc_unreachable"), QStringLiteral("PLC unreachable")},
        {QStringLiteral("write_rejected"), QStringLiteral("Controller refused")},
        {QStringLiteral("stale_or_offline"), QStringLiteral("Values stale or PLC offline")},
        {QStringLiteral("gateway_api_not_ready"), QStringLiteral("Gateway API not ready")},
        {QStringLiteral("tag_placeholder"), QStringLiteral("Tag not set")},
        {QStringLiteral("request_expired"), QStringLiteral("Request expired")},
        {QStringLiteral("device_not_eligible"), QStringLiteral("Gateway not eligible")},
    };
    // A code outside the table is shown as it came, only trimmed, so a new reason is still
    // visible.
    return words.value(c, c);
}

QString plcCheckLine(const PlcCheckRow &row)
{
    QString read;
    // A null value has two meanings. With the state "live" the tag was read and holds null, giving
    // "read nothing"; in any other state there was no reading, giving "not read". A value that is
    // not null is shown whatever the state.
    if (!row.actual.is_null())
        read = QStringLiteral("read ") + plcValueText(row.actual);
    else if (row.state == QLatin1String("live"))
        read = QStringLiteral("read ") + plcValueText(boost::json::value());
    else
        read = QStringLiteral("not read");
    return row.tag + QStringLiteral(" — expected ") + plcValueText(row.expected) + QStringLiteral(", ") +
           read;
}

QString commandRunStatusWord(CommandRunStatus status)
{
    switch (status) {
    case CommandRunStatus::sending:
        return QStringLiteral("Sending…");
    case CommandRunStatus::running:
        return QStringLiteral("Running");
    case CommandRunStatus::succeeded:
        return QStringLiteral("Succeeded");
    case CommandRunStatus::partial:
        return QStringLiteral("Partly done");
    case CommandRunStatus::failed:
        return QStringLiteral("Failed");
    case CommandRunStatus::interrupted:
        return QStringLiteral("Interrupted");
    case CommandRunStatus::dispatchUnknown:
        return QStringLiteral("Confirming with the site…");
    case CommandRunStatus::notSent:
        return QStringLiteral("Not sent");
    // Says "Unknown" outright, where the run sheet's banner treats the same status as still
    // running.
    case CommandRunStatus::unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

std::optional<QString> commandRunRequester(const CommandRun &run)
{
    // A name made of spaces is passed over like a missing one, and the e-mail is tried next.
    const QString name = run.requestedByName.value_or(QString()).trimmed();
    if (!name.isEmpty())
        return name;
    const QString email = run.requestedByEmail.value_or(QString()).trimmed();
    if (!email.isEmpty())
        return email;
    return std::nullopt;
}

QString commandStepStateText(const std::optional<CommandStepResult> &result, bool live)
{
    // A step without a result is still to come while the run is live, and was never reached once
    // the run has ended.
    if (!result)
        return live ? QStringLiteral("Waiting") : QStringLiteral("Not run");
    const QString &status = result->status;
    if (status == QLatin1String("ok"))
        return QStringLiteral("Done");
    if (status == QLatin1String("failed"))
        return QStringLiteral("Failed");
    if (status == QLatin1String("skipped"))
        return QStringLiteral("Skipped");
    if (status.isEmpty())
        return QStringLiteral("Waiting");
    // A status word not known here is shown unchanged.
    return status;
}

namespace {

QColor stepDotColor(const VorantisColors &c, const std::optional<CommandStepResult> &result)
{
    if (!result)
        return c.inactive;
    if (result->status == QLatin1String("ok"))
        return c.ok;
    if (result->status == QLatin1String("skipped"))
        return c.textTertiary;
    // Any status other than "ok" and "skipped" takes the alarm colour, matching the attention mark
    // set in syncRow().
    return c.alarm;
}

std::optional<QString> stepSecondaryLine(const CommandStepRowSpec &row)
{
    if (!row.result)
        return std::nullopt;
    // A PLC step's error is a code to be put into words; for other steps it is already text and is
    // only trimmed.
    if (row.isPlc)
        return plcReasonText(row.result->error);
    const QString error = row.result->error.value_or(QString()).trimmed();
    if (error.isEmpty())
        return std::nullopt;
    return error;
}

// The mark of a check line: a check or a cross for a tag read back, a small
// dot for one only expected.
class CheckMark final : public ThemedWidget {
public:
    enum class Kind { met, notMet, expected };
    explicit CheckMark(Kind kind, QWidget *parent) : ThemedWidget(parent), m_kind(kind)
    {
        // Decorative for assistive technology: the line around it speaks the outcome in words.
        hideFromAccessibility(this);
    }
    QSize sizeHint() const override
    {
        // Rounded up so that the icon is not clipped: with an xs of 4.5, 15.75 becomes 16.
        const int side = int(std::ceil(3.5 * spacing().xs));
        return QSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawn in the hinted square, not the widget's whole rectangle, so the mark keeps its size
        // if a layout stretches it.
        const QRectF box(QPointF(0, 0), QSizeF(sizeHint()));
        switch (m_kind) {
        case Kind::met:
            icons::paintIcon(p, box, icons::check, box.height(), colors().ok);
            break;
        case Kind::notMet:
            icons::paintIcon(p, box, icons::cross, box.height(), colors().warningText);
            break;
        case Kind::expected: {
            p.setPen(Qt::NoPen);
            p.setBrush(colors().inactive);
            p.drawEllipse(box.center(), 3.0, 3.0);
            break;
        }
        }
    }

private:
    Kind m_kind;
};

// One checked or expected tag: one node for assistive technology.
QWidget *checkLine(CheckMark::Kind kind, const QString &text, const QString &spoken, const VorantisSpacing &s)
{
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("command-step-check"));
    setAccessibleRole(line, QAccessible::StaticText);
    line->setAccessibleName(spoken);
    auto *row = new QHBoxLayout(line);
    // Truncated to whole pixels: an xs of 4 gives 1, and one below 4 gives no margin.
    const int quarter = int(s.xs / 4);
    row->setContentsMargins(0, quarter, 0, quarter);
    row->setSpacing(int(1.5 * s.xs));
    auto *mark = new CheckMark(kind, line);
    // Aligned to the top, so the mark stays beside the first line of a text that runs over
    // several.
    row->addWidget(mark, 0, Qt::AlignTop);
    auto *label = new SolvaneTextLabel(text, QStringLiteral("command-step-check-text"),
                                       &VorantisTypography::meta, &VorantisColors::textSecondary, line);
    // The line already carries the spoken text as its name; left visible to assistive technology,
    // the label would be read a second time.
    hideFromAccessibility(label);
    row->addWidget(label, 1);
    return line;
}

QWidget *readBackLine(const PlcCheckRow &row, const VorantisSpacing &s)
{
    const QString text = plcCheckLine(row);
    // The outcome is visible only through the mark, so the spoken text adds it in words: ", met"
    // or ", not met".
    return checkLine(row.ok ? CheckMark::Kind::met : CheckMark::Kind::notMet, text,
                     text + (row.ok ? QStringLiteral(", met") : QStringLiteral(", not met")), s);
}

QWidget *expectationLine(const PlcTagExpectation &expectation, bool notChecked, const VorantisSpacing &s)
{
    // "not checked" is added when the step has reported but brought no read-backs for this
    // section; before a result the expectation stands alone.
    const QString text = expectation.tag + QStringLiteral(" = ") + plcValueText(expectation.equals) +
                         (notChecked ? QStringLiteral(" · not checked") : QString());
    return checkLine(CheckMark::Kind::expected, text, text, s);
}

// "Only if" or "Proven by": the tags read back, else those expected. False
// when the section has neither.
bool addCheckSection(QVBoxLayout *column, const QString &title, const QString &key,
                     const std::vector<PlcCheckRow> &readBacks,
                     const std::vector<PlcTagExpectation> &expected, bool hasResult, const VorantisSpacing &s)
{
    if (readBacks.empty() && expected.empty())
        return false;
    auto *section = new QWidget;
    section->setObjectName(key);
    auto *lines = new QVBoxLayout(section);
    lines->setContentsMargins(0, int(s.xs), 0, 0);
    lines->setSpacing(0);
    auto *heading = new SolvaneTextLabel(title, key + QStringLiteral("-title"), &VorantisTypography::caption,
                                         &VorantisColors::textTertiary, section);
    setAccessibleRole(heading, QAccessible::Heading);
    lines->addWidget(heading);
    lines->addSpacing(int(s.xs / 2));
    // The two lists are not mixed: if two tags were expected and one was read back, the section
    // shows that one line.
    if (!readBacks.empty())
        for (const PlcCheckRow &row : readBacks)
            lines->addWidget(readBackLine(row, s));
    else
        for (const PlcTagExpectation &e : expected)
            lines->addWidget(expectationLine(e, hasResult, s));
    column->addWidget(section);
    return true;
}

} // namespace

// m_row takes its label from m_spec because `row` has been moved from by then. Members are
// initialized in the order of their declaration, so m_spec must stay declared ahead of m_row.
CommandStepRow::CommandStepRow(CommandStepRowSpec row, bool live, QWidget *parent)
    : ThemedWidget(parent), m_spec(std::move(row)), m_live(live),
      m_row(new SolvaneSettingRow(m_spec.label, this))
{
    setObjectName(QStringLiteral("command-step-row"));
    // Tells the layouts around the row that its height depends on its width, as heightForWidth()
    // below works out.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_row->setObjectName(QStringLiteral("command-step-row-line"));
    m_row->setKind(SolvaneRowKind::readOnly);
    m_dot = new StatusDot(stepDotColor(colors(), m_spec.result), 8);
    m_row->setLeading(m_dot);
    column->addWidget(m_row);
    syncRow();
    rebuildUnder();
}

void CommandStepRow::setSpec(CommandStepRowSpec row, bool live)
{
    // Polling brings mostly unchanged specs, and these end here without touching a widget.
    if (row == m_spec && live == m_live)
        return;
    // Compared before m_spec is overwritten. A change of `live` or of the label alone does not
    // count, since the part underneath uses neither.
    const bool underChanged =
        row.result != m_spec.result || row.plc != m_spec.plc || row.isPlc != m_spec.isPlc;
    m_spec = std::move(row);
    m_live = live;
    syncRow();
    if (underChanged)
        rebuildUnder();
}

void CommandStepRow::syncRow()
{
    m_row->setLabel(m_spec.label);
    m_row->setValue(commandStepStateText(m_spec.result, m_live));
    m_row->setSubtitle(stepSecondaryLine(m_spec).value_or(QString()));
    // Marks a step that reported trouble; one without a result is merely waiting or was not run.
    m_row->setAttention(m_spec.result && m_spec.result->status != QLatin1String("ok") &&
                        m_spec.result->status != QLatin1String("skipped"));
    m_dot->setColor(stepDotColor(colors(), m_spec.result));
}

void CommandStepRow::rebuildUnder()
{
    if (m_under) {
        // deleteLater() acts only when control is back in the event loop. Hiding the old part
        // first takes its height out of the layout at once, so it never shows together with the
        // new one.
        m_under->hide();
        m_under->deleteLater();
        // Reset before the early return below, or a row that no longer needs this part would keep
        // a pointer to a deleted widget.
        m_under = nullptr;
    }
    const bool simulated = m_spec.result && m_spec.result->simulated;
    const bool checks = m_spec.isPlc;
    if (!simulated && !checks)
        return;
    const VorantisSpacing &s = spacing();
    auto *under = new QWidget(this);
    under->setObjectName(QStringLiteral("command-step-under"));
    auto *column = new QVBoxLayout(under);
    // The indent adds 8, the size given to the dot above, to 1.5 xs: 14 pixels with an xs of 4.
    // Change the two together to keep the texts lined up.
    column->setContentsMargins(int(1.5 * s.xs + 8), 0, 0, 0);
    column->setSpacing(0);
    if (simulated) {
        column->addWidget(new SolvaneTextLabel(QStringLiteral("Simulated — nothing was written at the site"),
                                               QStringLiteral("command-step-simulated"),
                                               &VorantisTypography::caption, &VorantisColors::textSecondary,
                                               under));
    }
    bool anyChecks = false;
    if (checks) {
        // Empty lists for a step with no result or no PLC part, so addCheckSection() can take
        // references and has no null to handle.
        const std::vector<PlcCheckRow> none;
        const std::vector<PlcTagExpectation> noExpectations;
        const CommandStepResult *result = m_spec.result ? &*m_spec.result : nullptr;
        const bool hasResult = result != nullptr;
        // The sections are added through |=, which evaluates its right side each time; with || the
        // second would be left out whenever the first was there.
        anyChecks |=
            addCheckSection(column, QStringLiteral("Only if"), QStringLiteral("command-step-checks-only-if"),
                            result ? result->preconditions : none,
                            m_spec.plc ? m_spec.plc->preconditions : noExpectations, hasResult, s);
        anyChecks |= addCheckSection(
            column, QStringLiteral("Proven by"), QStringLiteral("command-step-checks-proven-by"),
            result ? result->verify : none, m_spec.plc ? m_spec.plc->verify : noExpectations, hasResult, s);
        // Shown apart from the checks: they may be absent altogether while it is still unclear
        // whether the value was written.
        if (result && result->written == PlcWritten::unknown) {
            column->addSpacing(int(s.xs));
            column->addWidget(new SolvaneTextLabel(
                QStringLiteral("Write outcome unknown"), QStringLiteral("command-step-write-unknown"),
                &VorantisTypography::caption, &VorantisColors::warningText, under));
            anyChecks = true;
        }
    }
    // The checks end with a spacing unit, and so does a lone simulated mark.
    if (simulated || anyChecks)
        column->addSpacing(int(s.xs));
    static_cast<QVBoxLayout *>(layout())->addWidget(under);
    m_under = under;
    // Qt leaves a child hidden when it is created after its parent is already visible, which is
    // the case on a rebuild from setSpec().
    under->show();
}

int CommandStepRow::heightForWidth(int width) const
{
    // The layout measures the line and the part underneath together, so the row grows when checks
    // are added.
    return layout()->totalHeightForWidth(width);
}

QSize CommandStepRow::sizeHint() const
{
    return layout()->totalSizeHint();
}

void CommandStepRow::appearanceChanged()
{
    // The dot was given a finished colour, not a palette field, so it must be set again from the
    // new palette.
    syncRow();
    ThemedWidget::appearanceChanged();
}

} // namespace vo

#include "moc_command_step_rows.cpp"

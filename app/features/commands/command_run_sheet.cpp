/*
 * Polls one run and redraws the sheet from the latest answer. The timer calls tick(), which starts
 * poll() unless a request is out; poll() hands its outcome to show() or showError(), and both lead
 * to sync(), which rebuilds what is seen from m_run, m_error and m_steps. Polling ends when the
 * run is final, when the backend answers 403 or 404, or when stop() is called.
 * showCommandRunSheet() wraps the sheet in a modal and stops it once the modal completes.
 */
#include "app/features/commands/command_run_sheet.h"

#include "app/core/config/config_providers.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/commands/orbend_commands_client.h"
#include "app/features/stepup/stepup_challenge.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace vo {

namespace {

constexpr std::chrono::milliseconds kPollInterval{1000};

const QString kProgressUnreadable = QStringLiteral("Couldn't read the run's progress yet.");

QString bannerTextOf(CommandRunStatus status)
{
    switch (status) {
    case CommandRunStatus::sending:
        return QStringLiteral("Sending…");
    case CommandRunStatus::succeeded:
        return QStringLiteral("Done. Every step succeeded.");
    case CommandRunStatus::partial:
        return QStringLiteral("Partly done. Some steps failed.");
    case CommandRunStatus::failed:
        return QStringLiteral("Failed. No step succeeded.");
    case CommandRunStatus::interrupted:
        return QStringLiteral("Interrupted. The run was cut short before it finished.");
    case CommandRunStatus::dispatchUnknown:
        return QStringLiteral("Confirming with the site…");
    case CommandRunStatus::notSent:
        return QStringLiteral("Not sent. The command could not be handed to the site.");
    // A status this client does not know reads as running, so the sheet makes no claim about an
    // outcome.
    case CommandRunStatus::running:
    case CommandRunStatus::unknown:
        break;
    }
    return QStringLiteral("Running. Each step reports as it finishes.");
}

// Asked only for a final run; commandRunBannerFor() gives a moving one the primary tone itself.
RunBannerTone finalToneOf(CommandRunStatus status)
{
    switch (status) {
    case CommandRunStatus::succeeded:
        return RunBannerTone::ok;
    case CommandRunStatus::partial:
    case CommandRunStatus::notSent:
        return RunBannerTone::warning;
    case CommandRunStatus::failed:
    case CommandRunStatus::interrupted:
        return RunBannerTone::alarm;
    default:
        return RunBannerTone::primary;
    }
}

// Returns which palette field to use, not a colour, so the choice is not tied to one palette.
QColor VorantisColors::*colorOf(RunBannerTone tone)
{
    switch (tone) {
    case RunBannerTone::ok:
        return &VorantisColors::ok;
    case RunBannerTone::warning:
        return &VorantisColors::warningText;
    case RunBannerTone::alarm:
        return &VorantisColors::alarmText;
    case RunBannerTone::primary:
        break;
    }
    return &VorantisColors::textPrimary;
}

// A run the backend may still move: the sheet keeps asking.
bool stillMoving(const CommandRun &run)
{
    return !run.isFinal();
}

} // namespace

bool isSimulatedRun(const CommandRun &run)
{
    // One simulated step is enough to mark the whole run; a run without results yet is not
    // simulated.
    return std::any_of(run.stepResults.begin(), run.stepResults.end(),
                       [](const CommandStepResult &r) { return r.simulated; });
}

RunBanner commandRunBannerFor(const std::optional<CommandRun> &run)
{
    if (!run)
        return {QStringLiteral("Starting…"), RunBannerTone::primary};
    const bool final = run->isFinal();
    const bool simulated = isSimulatedRun(*run);
    // Being simulated outranks the outcome once the run is final: a failed run with one simulated
    // step shows "Simulated run" in the primary tone, not the alarm. Until then the status text is
    // shown as usual.
    if (final && simulated)
        return {QStringLiteral("Simulated run"), RunBannerTone::primary};
    return {bannerTextOf(run->status), final ? finalToneOf(run->status) : RunBannerTone::primary};
}

QString commandRunRequesterPart(const CommandRun &run)
{
    const std::optional<QString> who = commandRunRequester(run);
    return who ? QStringLiteral(" · by ") + *who : QString();
}

std::optional<QString> commandRunStartLine(const CommandRun &run, const QTimeZone &zone)
{
    if (!run.startedAt)
        return std::nullopt;
    return QStringLiteral("Started ") + SolvaneFormats::clockTime(*run.startedAt, zone) +
           commandRunRequesterPart(run);
}

CommandRunSheet::CommandRunSheet(reactive::Container &container, QString site, QString runId,
                                 std::optional<QString> label, std::vector<CommandStep> steps,
                                 QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_site(std::move(site)), m_runId(std::move(runId)),
      m_label(std::move(label)), m_steps(std::move(steps)), m_body(new SolvaneModalBody(this))
{
    setObjectName(QStringLiteral("command-run-sheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);

    const VorantisSpacing &s = spacing();
    m_banner = new SolvaneTextLabel({}, QStringLiteral("command-run-banner"), &VorantisTypography::title,
                                    &VorantisColors::textPrimary);
    m_body->addContent(m_banner);
    m_started = new SolvaneTextLabel({}, QStringLiteral("command-run-started"), &VorantisTypography::caption,
                                     &VorantisColors::textSecondary);
    m_body->addContent(m_started);
    m_errorLine = new SolvaneTextLabel({}, QStringLiteral("command-run-error"), &VorantisTypography::caption,
                                       &VorantisColors::warningText);
    m_body->addContent(m_errorLine);
    // The gap is a widget of its own so that syncRows() can hide it along with an empty list of
    // steps.
    m_rowsGap = new QWidget;
    m_rowsGap->setFixedHeight(int(s.md));
    m_body->addContent(m_rowsGap);
    m_rowsBox = new QWidget;
    m_rowsBox->setObjectName(QStringLiteral("command-run-steps"));
    auto *rows = new QVBoxLayout(m_rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_body->addContent(m_rowsBox);

    m_action = new SolvaneButton(QStringLiteral("Close"));
    m_action->setObjectName(QStringLiteral("command-run-action"));
    m_action->setOnPressed([this] { closeModal(this); });
    m_body->addAction(m_action);
    // Draws the state before any answer: "Starting…" and, if the steps are known, a waiting row
    // for each.
    sync();

    // The first poll at once, then one a second.
    async::TimerSource *timers = m_container.read(appTimersProvider);
    // The callback holds a QPointer, so a tick that comes after the sheet is gone does nothing.
    const QPointer<CommandRunSheet> self(this);
    // m_timer is set before the first tick() because a QCoro task runs at once: an answer that
    // came without suspending must find the timer in order to cancel it.
    m_timer = timers->periodic(kPollInterval, [self] {
        if (self)
            self->tick();
    });
    tick();
}

CommandRunSheet::~CommandRunSheet()
{
    stop();
}

void CommandRunSheet::stop()
{
    // May be called more than once, as it is after the modal and again from the destructor. The
    // flag also makes poll() drop an answer to a request that was already out.
    m_stopped = true;
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
}

void CommandRunSheet::tick()
{
    // A tick that finds a request out is skipped, not queued. If an answer takes 2.5 seconds, the
    // ticks at one and two seconds after its request pass by and the next one asks again.
    if (m_inFlight || m_stopped)
        return;
    m_inFlight = true;
    async::spawn(poll(QPointer<CommandRunSheet>(this)), QStringLiteral("command run"));
}

QCoro::Task<> CommandRunSheet::poll(QPointer<CommandRunSheet> self)
{
    // The ids are copied into the coroutine, so they last through the request even if the sheet is
    // destroyed meanwhile.
    const QString site = self->m_site;
    const QString runId = self->m_runId;
    std::exception_ptr failure;
    CommandRun run;
    try {
        // The shared pointer keeps the client alive until its answer is in.
        std::shared_ptr<OrbendCommandsClient> client = self->m_container.read(orbendCommandsClientProvider);
        run = co_await client->runStatus(site, runId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared on success and failure alike; left set, it would make each later tick() return early
    // and end the polling.
    self->m_inFlight = false;
    if (self->m_stopped)
        co_return;
    if (!failure) {
        self->show(std::move(run));
        co_return;
    }
    // The last run received stays in m_run, so its banner and rows remain under the error line.
    self->showError(stepUpErrorText(failure).value_or(kProgressUnreadable));
    // A run this user may not see, or one nobody has (a stale link), will not
    // appear by asking again.
    const std::optional<StepUpException> refusal = stepUpFailureIn(failure);
    // Only the timer ends here, and the error stays on view. Other failures, such as a 500 or one
    // without a status, leave it running, and the next tick tries again.
    if (refusal && refusal->status && (*refusal->status == 403 || *refusal->status == 404)) {
        if (self->m_timer) {
            self->m_timer->cancel();
            self->m_timer.reset();
        }
    }
}

void CommandRunSheet::show(CommandRun run)
{
    m_run = std::move(run);
    // A good answer takes away the error of an earlier poll.
    m_error.reset();
    if (!stillMoving(*m_run) && m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    sync();
}

void CommandRunSheet::showError(std::optional<QString> error)
{
    // A failure that repeats each second with the same text causes no new layout.
    if (m_error == error)
        return;
    m_error = std::move(error);
    sync();
}

void CommandRunSheet::sync()
{
    // The label handed in wins, then the run's own, then "Command"; the title can therefore change
    // with the first answer when no label was given.
    m_body->setTitle(m_label ? *m_label : m_run && m_run->label ? *m_run->label : QStringLiteral("Command"));
    const RunBanner banner = commandRunBannerFor(m_run);
    m_banner->setText(banner.text);
    m_banner->setTextColor(colorOf(banner.tone));
    const std::optional<QString> started =
        m_run ? commandRunStartLine(*m_run, SolvaneFormats::localZone()) : std::nullopt;
    m_started->setText(started.value_or(QString()));
    m_started->setVisible(started.has_value());
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    syncRows();
    const bool final = isFinal();
    m_action->setLabel(final ? QStringLiteral("Done") : QStringLiteral("Close"));
    m_action->setVariant(final ? SolvaneButtonVariant::primary : SolvaneButtonVariant::secondary);
    // The modal around the sheet takes the new height.
    updateGeometry();
}

void CommandRunSheet::syncRows()
{
    const std::vector<CommandStepResult> none;
    // Before the first answer the known steps are shown without results. With no steps known
    // either, there are no rows, and the box and its gap are hidden.
    const std::vector<CommandStepRowSpec> specs =
        m_run ? commandStepRows(m_run->stepResults, m_steps)
              : (m_steps.empty() ? std::vector<CommandStepRowSpec>{} : commandStepRows(none, m_steps));
    const bool live = !isFinal();
    auto *column = static_cast<QVBoxLayout *>(m_rowsBox->layout());
    // Only the count is compared, as setSpec() replaces everything a row shows. With three known
    // steps the count stays at three and the rows are kept throughout; without known steps a
    // second result makes two specs against one row, and the list is built anew.
    if (specs.size() == m_rows.size()) {
        // The same steps with news: each row takes its own in place.
        for (size_t i = 0; i < specs.size(); ++i)
            m_rows[i]->setSpec(specs[i], live);
    } else {
        // m_rows only points at widgets the box owns, so it is emptied together with them; a later
        // setSpec() must not reach a retired row.
        retireLayoutItems(column);
        m_rows.clear();
        for (size_t i = 0; i < specs.size(); ++i) {
            // Dividers stand between rows only: three rows get two. They are in the layout but not
            // in m_rows, which is why the count above is taken from m_rows.
            if (i > 0)
                column->addWidget(new SolvaneRowDivider(m_rowsBox));
            auto *row = new CommandStepRow(specs[i], live, m_rowsBox);
            m_rows.push_back(row);
            column->addWidget(row);
        }
    }
    m_rowsGap->setVisible(!m_rows.empty());
    m_rowsBox->setVisible(!m_rows.empty());
}

QSize CommandRunSheet::sizeHint() const
{
    // The body fills the sheet without margins, so its measures serve as the sheet's own, here and
    // in heightForWidth().
    return m_body->sizeHint();
}

int CommandRunSheet::heightForWidth(int width) const
{
    return m_body->heightForWidth(width);
}

QCoro::Task<> showCommandRunSheet(QWidget *context, reactive::Container &container, QString runId,
                                  QString site, std::optional<QString> label, std::vector<CommandStep> steps)
{
    // Shared between the builder, which fills it in, and this coroutine, which reads it after the
    // modal. The inner QPointer turns null if the modal has already deleted the sheet.
    auto sheet = std::make_shared<QPointer<CommandRunSheet>>();
    reactive::Container *c = &container;
    ModalBuilder builder = [c, runId, site, label, steps, sheet](QWidget *parent) -> QWidget * {
        auto *made = new CommandRunSheet(*c, site, runId, label, steps, parent);
        *sheet = made;
        return made;
    };
    co_await showAdaptiveModal<QVariant>(context, std::move(builder));
    // The modal may linger while it fades: its poll ends now.
    if (*sheet)
        (*sheet)->stop();
}

} // namespace vo

#include "moc_command_run_sheet.cpp"

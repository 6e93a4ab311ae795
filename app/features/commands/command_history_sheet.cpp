/*
 * Shows the past runs of one command in a modal body and keeps them current while it is open.
 * refresh() reads the history provider and turns its state into one of four contents: loading,
 * empty, error or list. setContent() swaps that content in and keeps m_contentKind and m_list in
 * step with it. A one-second timer drives tick(), which moves the ages on and, while a listed run
 * is under way, invalidates the provider from time to time; the new state comes back through the
 * listener into refresh().
 */
#include "app/features/commands/command_history_sheet.h"
#include "app/features/commands/command_history_list.h"

#include "app/core/config/config_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/features/commands/commands_providers.h"
#include "app/features/stepup/stepup_challenge.h"
#include "lib/async/clock.h"
#include "lib/reactive/reactive.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace vo {

namespace {

// Ages read in seconds under a minute: the titles follow the clock that closely.
constexpr std::chrono::seconds kSheetAgeTick{1};
// How often, in ticks, the history is read again while a run it lists is under way.
constexpr int kSheetFollowTicks = 5;

} // namespace

CommandHistorySheet::CommandHistorySheet(reactive::Container &container, QString site, SiteCommand command,
                                         QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_site(std::move(site)), m_command(std::move(command)),
      m_body(new SolvaneModalBody(this))
{
    setObjectName(QStringLiteral("command-history-sheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);
    m_body->setTitle(m_command.label + QStringLiteral(" · History"));
    auto *close = new SolvaneButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("command-history-close"));
    close->setVariant(SolvaneButtonVariant::secondary);
    close->setOnPressed([this] { closeModal(this); });
    m_body->addAction(close);

    // One handler serves both providers: it ignores the value it is handed, because refresh()
    // reads the current state itself.
    const auto changed = [this](const auto &) { refresh(); };
    reactive::listen(m_container, commandHistoryProvider(CommandHistoryKey{m_site, m_command.id}), this,
                     changed, false);
    reactive::listen(m_container, commandsClockProvider, this, changed, false);
    // The timer's callback can't rely on the sheet being there, so it holds a guarded pointer and
    // does nothing once the sheet is gone.
    const QPointer<CommandHistorySheet> self(this);
    m_ticker = m_container.read(appTimersProvider)->periodic(kSheetAgeTick, [self] {
        if (self)
            self->tick();
    });
    // Gives the sheet its first content, whatever state the history is in by now.
    refresh();
}

CommandHistorySheet::~CommandHistorySheet()
{
    if (m_ticker)
        m_ticker->cancel();
}

// m_list is set only while the list is the content, so ticks pass without effect in the loading,
// empty and error states.
void CommandHistorySheet::tick()
{
    if (!m_list)
        return;
    m_list->setNow(m_container.read(commandsClockProvider)());
    // A run under way ends at the site: read the history again now and then
    // until none is, so that none is shown running after it ended.
    if (!m_list->showsRunUnderWay()) {
        // Starting again from zero gives the next run under way a full wait before its first read.
        m_ticksSinceFollow = 0;
        return;
    }
    // With a limit of 5, the counter goes 1, 2, 3, 4 and returns each time; the fifth tick makes
    // it 5 and falls through, so a read comes about every five seconds.
    if (++m_ticksSinceFollow < kSheetFollowTicks)
        return;
    m_ticksSinceFollow = 0;
    // A read still in flight is left to finish instead of being started over. The counter is
    // already back at zero, so the next try is five ticks away.
    if (!m_container.read(commandHistoryProvider(CommandHistoryKey{m_site, m_command.id})).isLoading())
        m_container.invalidate(commandHistoryProvider(CommandHistoryKey{m_site, m_command.id}));
}

// The value is tested before the error and the loading state, so a state that still carries runs
// keeps the list on screen.
void CommandHistorySheet::refresh()
{
    const auto history = m_container.read(commandHistoryProvider(CommandHistoryKey{m_site, m_command.id}));
    if (history.hasValue()) {
        const std::vector<CommandRun> runs = historyRuns(history.value());
        if (runs.empty()) {
            // Checked before the label is built, so repeated refreshes don't create a widget just
            // to throw it away.
            if (m_contentKind != QLatin1String("empty"))
                setContent(new SolvaneTextLabel(QStringLiteral("This command has never been run."),
                                                QStringLiteral("command-history-empty"),
                                                &VorantisTypography::body, &VorantisColors::textSecondary),
                           QStringLiteral("empty"));
            return;
        }
        // The list is made once and then only fed new runs. Replacing it on each refresh would
        // close the rows the user had opened.
        if (m_contentKind != QLatin1String("list")) {
            m_list = makeHistoryRunList();
            m_list->setOnResized([this] { updateGeometry(); });
            setContent(m_list, QStringLiteral("list"));
        }
        m_list->setRuns(runs, m_container.read(commandsClockProvider)());
        return;
    }
    if (history.hasError()) {
        const QString text = stepUpErrorText(history.error())
                                 .value_or(QStringLiteral("Couldn't read the history. Try again."));
        auto *error = new SolvaneTextLabel(text, QStringLiteral("command-history-error"),
                                           &VorantisTypography::body, &VorantisColors::warningText);
        // The text is part of the kind: the same error again leaves the label alone, while a
        // different message replaces it.
        setContent(error, QStringLiteral("error:") + text);
        return;
    }
    if (m_contentKind != QLatin1String("loading")) {
        auto *loading = new SolvaneTextLabel(QStringLiteral("Loading the history…"),
                                             QStringLiteral("command-history-loading"),
                                             &VorantisTypography::body, &VorantisColors::textSecondary);
        const int unit = int(spacing().xs);
        loading->setContentsMargins(0, unit, 0, unit);
        setContent(loading, QStringLiteral("loading"));
    }
}

// Takes over `content`, which is either deleted here or placed in the body, so callers must not
// use it afterwards unless the kind has changed.
void CommandHistorySheet::setContent(QWidget *content, const QString &kind)
{
    if (m_contentKind == kind) {
        delete content;
        return;
    }
    // Hidden at once, but freed only when control is back in the event loop.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // m_list is a plain pointer to the widget being dropped; clearing it here keeps tick() and the
    // row methods from reaching a freed list.
    if (kind != QLatin1String("list"))
        m_list = nullptr;
    m_content = content;
    m_contentKind = kind;
    m_body->addContent(content);
    content->show();
    updateGeometry(); // the modal around the sheet takes the new height
}

bool CommandHistorySheet::setExpanded(const QString &runId, bool expanded)
{
    if (!m_list)
        return false;
    const std::optional<size_t> at = m_list->indexOf(runId);
    // An id that isn't listed gives no index, and the && then yields false without asking the
    // list.
    return at && m_list->setExpanded(*at, expanded);
}

bool CommandHistorySheet::isExpanded(const QString &runId) const
{
    if (!m_list)
        return false;
    const std::optional<size_t> at = m_list->indexOf(runId);
    return at && m_list->isExpanded(*at);
}

std::vector<QString> CommandHistorySheet::listedRunIds() const
{
    return m_list ? m_list->ids() : std::vector<QString>{};
}

QSize CommandHistorySheet::sizeHint() const
{
    return m_body->sizeHint();
}

int CommandHistorySheet::heightForWidth(int width) const
{
    return m_body->heightForWidth(width);
}

QCoro::Task<> showCommandHistorySheet(QWidget *context, reactive::Container &container, SiteCommand command,
                                      QString site)
{
    // The sheet keeps a reference to this container, so it must outlive the modal. The command and
    // site are copied into the builder instead.
    reactive::Container *c = &container;
    ModalBuilder builder = [c, command, site](QWidget *parent) -> QWidget * {
        return new CommandHistorySheet(*c, site, command, parent);
    };
    co_await showAdaptiveModal<QVariant>(context, std::move(builder));
}

} // namespace vo

#include "moc_command_history_sheet.cpp"

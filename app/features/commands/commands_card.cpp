/*
 * Builds the commands section of a site and keeps it in step with the catalogue, the user's claims
 * and the clock. Provider changes lead to refresh(), which hides the card when there is nothing to
 * offer, rebuilds the rows when the catalogue or the claims differ from those last drawn, and
 * otherwise just rewrites the last-run lines. A one-second tick ages those lines too, and asks for
 * news while a shown run is under way. Presses in a row go through the card to the run flow, whose
 * onChanged brings its starting state and notices back to the rows through syncRows(). m_shown is
 * the snapshot on screen, and most paths return early when it is empty.
 */
#include "app/features/commands/commands_card.h"

#include "app/core/config/config_providers.h"
#include "app/core/platform/app_lifecycle.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/components/alarm_cards/section_header.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_action_row.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/commands/command_history_sheet.h"
#include "app/features/commands/command_run_flow.h"
#include "app/features/commands/command_run_sheet.h"
#include "app/features/commands/command_step_rows.h"
#include "app/features/security/enrollment_flow.h"
#include "app/features/stepup/stepup_challenge.h"
#include "app/features/stepup/stepup_sheet.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

namespace vo {

// Joins the age, the status word and the requester, leaving out what the run lacks. A failed run
// without a start time, asked for by Ann, reads "Last run · Failed · by Ann".
QString lastRunLine(const std::optional<CommandRun> &newest, const QDateTime &now)
{
    if (!newest)
        return QStringLiteral("Never run");
    // These three statuses have no outcome yet, so they return a line of their own, without age or
    // requester. Every other status falls through to the joined line below.
    switch (newest->status) {
    case CommandRunStatus::sending:
        return QStringLiteral("Sending…");
    case CommandRunStatus::running:
        return QStringLiteral("Running now");
    case CommandRunStatus::dispatchUnknown:
        return QStringLiteral("Confirming with the site…");
    default:
        break;
    }
    QStringList parts;
    // The age runs from the start of the run, not its end: msecsTo(now) is positive when the start
    // lies before now.
    if (newest->startedAt)
        parts << QStringLiteral("Last run ") +
                     SolvaneFormats::relativeAgo(std::chrono::milliseconds(newest->startedAt->msecsTo(now)));
    else
        parts << QStringLiteral("Last run");
    parts << commandRunStatusWord(newest->status);
    if (const std::optional<QString> who = commandRunRequester(*newest))
        parts << QStringLiteral("by ") + *who;
    return parts.join(QStringLiteral(" · "));
}

QString commandRoleGateLine(VoRole floor)
{
    return QStringLiteral("Needs ") + roleLabel(floor) + QStringLiteral(" or above to run");
}

// Turns reason codes into words in the order given, each code once. For "tag_placeholder",
// "tag_placeholder" and an unknown code, the second is skipped as seen and the third adds no
// words, so the line is "Needs the PLC tag".
QString commandNotReadyLine(const QStringList &reasons)
{
    QStringList words;
    QSet<QString> seen;
    for (const QString &reason : reasons) {
        if (seen.contains(reason))
            continue;
        seen.insert(reason);
        if (reason == QLatin1String("tag_placeholder"))
            words << QStringLiteral("Needs the PLC tag");
        else if (reason == QLatin1String("gateway_api_not_ready"))
            words << QStringLiteral("Site gateway not ready");
    }
    // The general line covers both an empty list and a list holding only codes without words here,
    // so the row still says why it has no Run button.
    return words.isEmpty() ? QStringLiteral("Not ready to run yet") : words.join(QStringLiteral(" · "));
}

namespace {

// Ages read in seconds under a minute: the lines follow the clock that closely.
constexpr std::chrono::seconds kAgeTick{1};
// How often, in ticks, the catalogue is read again while a run it shows is under way.
constexpr int kFollowTicks = 5;


// The card surface: a rounded box in the card colour with a hairline and the
// top-edge highlight, holding one child inside its padding.
class CommandsSurface final : public ThemedWidget {
public:
    CommandsSurface(QWidget *child, const QString &key, const QMargins &padding, QWidget *parent = nullptr)
        : ThemedWidget(parent)
    {
        setObjectName(key);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(padding);
        // Adding the child to the layout also makes this surface its parent, so a row lives and
        // goes with the surface around it.
        layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side puts the centre of the outline on pixel centres, so a thin
        // line is drawn crisp and its outer half is not cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = elevation().radiusSurface;
        paintRoundedBox(p, box, radius, colors().surface, colors().hairline, elevation().hairlineWidth);
        paintTopHighlight(p, QSizeF(size()), radius, effects());
    }
};

} // namespace

// One command: its name, description, last run, notice and actions.
class CommandsCard::Row final : public ThemedWidget {
public:
    // Lays out the row for one command. Whether it may run is settled here for the row's whole
    // life, so a change of claims or readiness needs a new row. The buttons get no press handler
    // here: sync() must run once before they respond.
    Row(const SiteCommand &command, const QString &lastRun, bool canRun, CommandsCard *card)
        : m_id(command.id)
    {
        setObjectName(rowKey(command.id));
        const VorantisSpacing &s = spacing();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *title = new SolvaneTextLabel(command.label, QStringLiteral("commands-label-") + command.id,
                                           &VorantisTypography::title, &VorantisColors::textPrimary, this);
        column->addWidget(title);
        const QString description = command.description.trimmed();
        if (!description.isEmpty()) {
            column->addSpacing(int(s.xs / 2));
            column->addWidget(
                new SolvaneTextLabel(description, QStringLiteral("commands-description-") + command.id,
                                     &VorantisTypography::bodySmall, &VorantisColors::textSecondary, this));
        }
        column->addSpacing(int(s.xs));
        m_lastRun = new SolvaneTextLabel(lastRun, QStringLiteral("commands-last-run-") + command.id,
                                         &VorantisTypography::caption, &VorantisColors::textTertiary, this);
        column->addWidget(m_lastRun);
        // The notice keeps its place in the column but stays hidden until sync() brings a text, so
        // it takes no room while there is nothing to say.
        m_notice = new SolvaneTextLabel({}, noticeKey(command.id), &VorantisTypography::caption,
                                        &VorantisColors::warningText, this);
        m_notice->hide();
        column->addWidget(m_notice);
        column->addSpacing(int(s.sm));

        auto *actions =
            new SolvaneActionRow(QStringLiteral("commands-actions-") + command.id, s.sm, s.xs, this);
        // The role comes first: someone below the floor sees the role line even when the command
        // is not ready either, since readiness would not let them run it.
        if (!canRun || !command.armedReady) {
            const QString line =
                !canRun ? commandRoleGateLine(command.minRole) : commandNotReadyLine(command.armedReasons);
            auto *gate =
                new SolvaneTextLabel(line, !canRun ? roleGateKey(command.id) : notReadyKey(command.id),
                                     &VorantisTypography::caption, &VorantisColors::textSecondary);
            gate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            gate->setWordWrap(false);
            // As tall as a tap target at least, so the line does not look squeezed beside the
            // History button.
            gate->setMinimumHeight(int(s.minTapTarget));
            actions->add(gate);
        }
        m_history = new SolvaneButton(QStringLiteral("History"));
        m_history->setObjectName(historyKey(command.id));
        m_history->setVariant(SolvaneButtonVariant::secondary);
        m_history->setSemanticLabel(QStringLiteral("History of ") + command.label);
        // The id is captured by copy because the command belongs to a snapshot that may be
        // replaced while the row is still there. The card pointer holds because the row sits
        // inside the card's own widgets.
        m_onHistory = [card, id = command.id] { card->openHistory(id); };
        actions->add(m_history);
        // The exact opposite of the condition above: a row has either the gate line or a Run
        // button, not both. Without the button m_run stays null, which sync() checks for.
        if (canRun && command.armedReady) {
            m_run = new SolvaneButton(QStringLiteral("Run…"));
            m_run->setObjectName(runButtonKey(command.id));
            m_run->setVariant(SolvaneButtonVariant::primary);
            m_run->setLarge(true);
            m_run->setSemanticLabel(QStringLiteral("Run ") + command.label);
            m_onRun = [card, id = command.id] { card->run(id); };
            actions->add(m_run);
        }
        column->addWidget(actions);
    }

    const QString &id() const { return m_id; }

    // Called for every row on each tick, so an unchanged line leaves the label alone and causes no
    // needless layout or repaint.
    void setLastRun(const QString &line)
    {
        if (m_lastRun->text() != line)
            m_lastRun->setText(line);
    }

    // Brings the row in line with the run flow. The starting flag means this row's command is
    // being started; idle means no command on the card is. An empty handler takes the press away,
    // so while one command starts no row can start another or open its history.
    void sync(bool starting, bool idle, const std::optional<QString> &notice)
    {
        m_history->setOnPressed(idle ? m_onHistory : std::function<void()>());
        if (m_run) {
            m_run->setOnPressed(idle ? m_onRun : std::function<void()>());
            m_run->setLoading(starting);
        }
        m_notice->setText(notice.value_or(QString()));
        m_notice->setVisible(notice.has_value());
    }

private:
    QString m_id;
    SolvaneTextLabel *m_lastRun;
    SolvaneTextLabel *m_notice;
    SolvaneButton *m_history;
    SolvaneButton *m_run = nullptr;
    // The real handlers are kept here because sync() swaps the buttons between them and an empty
    // function as runs start and settle.
    std::function<void()> m_onHistory;
    std::function<void()> m_onRun;
};

// Order matters: the run flow, the header and the content column must exist before the closing
// refresh(), which may call rebuild() and through it use all three.
CommandsCard::CommandsCard(reactive::Container &container, QString site, SolvaneFormFactor formFactor,
                           QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_site(std::move(site)), m_formFactor(formFactor)
{
    setObjectName(QStringLiteral("commands-card"));
    // The flow opens no window by itself. These functions lend it the card's dialogs, with the
    // card as parent.
    CommandRunScreens screens;
    screens.confirm = [this](SolvaneConfirmSpec question) {
        return showSolvaneConfirm(this, std::move(question), QStringLiteral("commands-confirm"));
    };
    screens.stepUp = [this](StepUpChallenge challenge, QString purpose) {
        return showStepUpSheet(this, m_container, std::move(challenge), std::move(purpose));
    };
    // The label is read and only the steps are moved out of the command, so the order in which the
    // arguments are evaluated does not matter.
    screens.runSheet = [this](QString runId, SiteCommand command) {
        return showCommandRunSheet(this, m_container, std::move(runId), m_site, command.label,
                                   std::move(command.steps));
    };
    screens.enrollment = [this] { return showEnrollmentFlow(this, m_container); };
    // The last function lets the flow ask, at any moment, whether the card still watches the
    // catalogue, which it does while commands are visible.
    m_runs = new CommandRunFlow(m_container, m_site, std::move(screens),
                                [this] { return bool(m_catalogueWatch); });
    m_runs->setParent(this);
    m_runs->onChanged = [this] { syncRows(); };
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    OverviewSectionHeaderProps props;
    props.title = QStringLiteral("COMMANDS");
    props.formFactor = formFactor;
    m_header = new OverviewSectionHeader(props, this);
    m_header->setObjectName(QStringLiteral("commands-header"));
    column->addWidget(m_header);
    m_content = new QWidget(this);
    auto *rows = new QVBoxLayout(m_content);
    // Each surface with room below it, the last one too: the next section starts there.
    rows->setContentsMargins(0, 0, 0, int(spacing().lg));
    rows->setSpacing(int(spacing().sm));
    column->addWidget(m_content);

    // Back in the application: the catalogue may have moved meanwhile.
    if (const std::shared_ptr<AppLifecycle> lifecycle = m_container.read(appLifecycleProvider)) {
        const QPointer<CommandsCard> self(this);
        connect(lifecycle.get(), &AppLifecycle::changed, this, [self](AppLifecycleState state) {
            if (self && state == AppLifecycleState::resumed)
                async::spawn(self->m_runs->reload(), QStringLiteral("commands resume"));
        });
    }
    // One handler serves three providers with different value types: it ignores the value it is
    // given, and refresh() reads everything afresh.
    const auto changed = [this](const auto &) { refresh(); };
    reactive::listen(m_container, siteCommandsVisibleProvider, this, changed, false);
    reactive::listen(m_container, commandsClockProvider, this, changed, false);
    reactive::listen(m_container, voClaimsProvider, this, changed, false);
    const QPointer<CommandsCard> self(this);
    // Ticks go on while the card is hidden too; tick() returns at once when nothing is shown. The
    // weak pointer turns a tick after the card's end into nothing.
    m_ticker = m_container.read(appTimersProvider)->periodic(kAgeTick, [self] {
        if (self)
            self->tick();
    });
    refresh();
}

CommandsCard::~CommandsCard()
{
    if (m_ticker)
        m_ticker->cancel();
}

// Starts from the header's current properties, so the count and caption set by rebuild() survive
// the change.
void CommandsCard::setFormFactor(SolvaneFormFactor formFactor)
{
    if (formFactor == m_formFactor)
        return;
    m_formFactor = formFactor;
    OverviewSectionHeaderProps props = m_header->props();
    props.formFactor = formFactor;
    m_header->setProps(std::move(props));
}

std::optional<QString> CommandsCard::notice(const QString &commandId) const
{
    return m_runs->notice(commandId);
}

const std::optional<QString> &CommandsCard::startingId() const
{
    return m_runs->state().startingId;
}

// Opens or closes the catalogue subscription to match visibility. Repeated calls with the same
// value change nothing, so refresh() can call it every time.
void CommandsCard::watchCatalogue(bool visible)
{
    if (!visible) {
        if (m_catalogueWatch) {
            m_catalogueWatch->close();
            // Deletion is deferred because this can run inside the subscription's own callback, by
            // way of refresh(). Clearing the pointer lets a later call subscribe again and tells
            // the run flow that the watch is over.
            m_catalogueWatch->deleteLater();
            m_catalogueWatch = nullptr;
        }
        return;
    }
    if (m_catalogueWatch)
        return;
    m_catalogueWatch = reactive::listen(
        m_container, siteCommandsProvider(m_site), this, [this](const auto &) { refresh(); }, false);
}

void CommandsCard::refresh()
{
    const bool visible = m_container.read(siteCommandsVisibleProvider);
    watchCatalogue(visible);
    std::optional<SiteCommandsSnapshot> snapshot;
    if (visible) {
        const auto catalogue = m_container.read(siteCommandsProvider(m_site));
        // A catalogue without a value and one that is empty are treated alike: no snapshot, and
        // the card hides.
        if (catalogue.hasValue() && !catalogue.value().isEmpty())
            snapshot = catalogue.value();
    }
    if (!snapshot) {
        // Nothing to offer: no room taken either.
        m_shown.reset();
        setVisible(false);
        return;
    }
    const std::optional<VoClaims> claims = m_container.read(voClaimsProvider);
    // Resumes and reloads that bring the same catalogue leave the rows alone.
    if (m_shown != snapshot || m_shownClaims != claims || m_rows.empty()) {
        // Claims are compared as well as the catalogue because each row fixes at construction
        // whether its command may run. In the setup state there are no rows, so that state is
        // rebuilt on every refresh.
        m_shownClaims = claims;
        rebuild(*snapshot);
    }
    // Needed even without a rebuild: a changed clock leaves the catalogue equal but alters the
    // ages.
    showLastRuns(m_container.read(commandsClockProvider)());
    setVisible(true);
}

void CommandsCard::showLastRuns(const QDateTime &now)
{
    if (!m_shown)
        return;
    // A command with no entry among the newest runs gets an empty value, which lastRunLine() turns
    // into "Never run".
    for (Row *row : m_rows) {
        const auto newest = m_shown->newestRuns.constFind(row->id());
        row->setLastRun(lastRunLine(newest == m_shown->newestRuns.constEnd()
                                        ? std::nullopt
                                        : std::optional<CommandRun>(newest.value()),
                                    now));
    }
}

// False in the setup state, which has no rows, even if the snapshot carries runs: nothing on
// screen would profit from following them.
bool CommandsCard::showsRunUnderWay() const
{
    if (!m_shown || m_rows.empty())
        return false;
    for (const CommandRun &run : m_shown->newestRuns)
        if (isRunUnderWay(run.status))
            return true;
    return false;
}

void CommandsCard::tick()
{
    if (!m_shown)
        return;
    showLastRuns(m_container.read(commandsClockProvider)());
    if (!showsRunUnderWay()) {
        m_ticksSinceFollow = 0;
        return;
    }
    // The count goes up before the second test, so it keeps rising while a follow is still going.
    // After a follow at tick 5, ticks 6 to 9 count 1 to 4; if tick 10 finds it unfinished, the
    // next one starts at the first tick that finds it done, without another five-tick wait.
    if (++m_ticksSinceFollow < kFollowTicks || m_runs->state().following)
        return;
    m_ticksSinceFollow = 0;
    m_runs->follow();
}

// Replaces all the content with rows for this snapshot, or with the single setup row when
// verification is not ready. The snapshot is stored first, so later ticks and presses look up the
// commands that the new rows show.
void CommandsCard::rebuild(const SiteCommandsSnapshot &snapshot)
{
    m_shown = snapshot;
    const bool ready = snapshot.factors.ready;
    OverviewSectionHeaderProps props = m_header->props();
    props.count = ready ? std::optional<int>(int(snapshot.commands.size())) : std::nullopt;
    props.tone = CountTone::neutral;
    props.caption = ready ? std::nullopt : std::optional<QString>(QStringLiteral("Verification needed"));
    m_header->setProps(std::move(props));

    auto *column = static_cast<QVBoxLayout *>(m_content->layout());
    retireLayoutItems(column);
    // The list holds plain pointers to the rows just retired, so it is emptied before a tick or a
    // change in the run flow can walk it again.
    m_rows.clear();
    const int pad = int(spacing().cardPadding);
    const int xs = int(spacing().xs);
    if (!ready) {
        auto *setup = new SolvaneSettingRow(QStringLiteral("Set up two-step verification to use commands"));
        setup->setObjectName(QStringLiteral("commands-setup-row"));
        setup->setKind(SolvaneRowKind::action);
        setup->setSubtitle(QStringLiteral(
            "A passkey on this device, then a mobile number as backup. Takes about a minute."));
        setup->setOnTap([this] { openEnrollment(); });
        // Padded as a setting card pads its rows.
        column->addWidget(new CommandsSurface(setup, QStringLiteral("commands-setup"),
                                              QMargins(pad, xs, pad, xs), m_content));
        return;
    }
    const QDateTime now = m_container.read(commandsClockProvider)();
    for (const SiteCommand &command : snapshot.commands) {
        const auto newest = snapshot.newestRuns.constFind(command.id);
        const std::optional<CommandRun> run = newest == snapshot.newestRuns.constEnd()
                                                  ? std::nullopt
                                                  : std::optional<CommandRun>(newest.value());
        auto *row = new Row(command, lastRunLine(run, now), canRun(command.minRole), this);
        m_rows.push_back(row);
        column->addWidget(new CommandsSurface(row, QStringLiteral("commands-surface-") + command.id,
                                              QMargins(pad, pad, pad, pad), m_content));
    }
    // New rows have no handlers or notices yet. Taking the state from the flow also means a
    // rebuild in the middle of a start keeps the buttons held back and the right one loading.
    syncRows();
}

// Comparing an empty optional with an id is false, so with nothing starting no row shows loading
// and all are idle. With "a" starting, row "a" loads and both "a" and "b" lose their handlers.
void CommandsCard::syncRows()
{
    const std::optional<QString> &starting = m_runs->state().startingId;
    for (Row *row : m_rows)
        row->sync(starting == row->id(), !starting, notice(row->id()));
}

bool CommandsCard::canRun(VoRole floor) const
{
    return m_runs->mayRun(floor);
}

// Copies the command out of the snapshot, so a refresh during the run cannot change it underneath.
// An id no longer in the catalogue passes an empty value on to the flow.
void CommandsCard::run(const QString &commandId)
{
    std::optional<SiteCommand> found;
    if (m_shown)
        for (const SiteCommand &c : m_shown->commands)
            if (c.id == commandId)
                found = c;
    m_runs->run(std::move(found));
}

// Holds to the same rule as sync(), no history while a run is starting, for calls that do not come
// through the button. An unknown id does nothing.
void CommandsCard::openHistory(const QString &commandId)
{
    if (startingId() || !m_shown)
        return;
    for (const SiteCommand &c : m_shown->commands)
        if (c.id == commandId) {
            async::spawn(showCommandHistorySheet(this, m_container, c, m_site),
                         QStringLiteral("command history"));
            return;
        }
}

void CommandsCard::openEnrollment()
{
    m_runs->enroll();
}

// The layout works out the height from the header and rows at this width, as their text may wrap,
// so the card need not measure them itself.
int CommandsCard::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

QSize CommandsCard::sizeHint() const
{
    return layout()->totalSizeHint();
}

} // namespace vo

#include "moc_commands_card.cpp"

/*
 * Shows the demo client's scenarios as rows that can be triggered, cancelled, expanded and
 * reloaded. The board from demoScenariosProvider is sorted once into running, cooling and
 * available groups, and each card draws the group of its kind from that shared result. A press
 * goes through the card to a coroutine that calls the board's notifier, while the write marks hold
 * which keys are in flight and which failed. A change in the groups or the marks makes a card
 * rebuild its rows, so what must survive a rebuild lives in the card or in the marks and not in a
 * row. Two free functions draw the loading, failed and stale states from the same board.
 */
#include "app/features/scenarios/demo_scenarios_section.h"

#include "app/core/config/config_providers.h"
#include "app/core/error/app_exception.h"
#include "app/core/error/format_error.h"
#include "app/design_system/components/controls/row_progress_circle.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_disclose_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/admin/admin_glyph.h"
#include "app/features/scenarios/scenario_providers.h"
#include "app/features/scenarios/scenario_status.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"
#include "lib/json/reader.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>

namespace vo {

namespace {

constexpr char16_t kAlertGlyph = 0xE1AF;

// Watches, so a provider that calls this is computed again when the board changes. The client id
// is the provider's argument: the watch here, the reload, the writes and the load-state listeners
// must all pass the same one to meet on the same board.
const reactive::AsyncValue<ScenarioBoard> &demoBoard(reactive::Ref &ref)
{
    return ref.watch(demoScenariosProvider(QString::fromLatin1(kDemoClientId)));
}

// Gives a pointer to a colour member instead of a colour, so the caller picks the value out of the
// palette it holds at that moment. The switch has no default, which lets a compiler warn about a
// new tone; the return after it covers a value outside the enum.
QColor VorantisColors::*toneColor(ScenarioTone tone)
{
    switch (tone) {
    case ScenarioTone::idle:
    case ScenarioTone::cooldown:
        return &VorantisColors::textSecondary;
    case ScenarioTone::pending:
        return &VorantisColors::info;
    case ScenarioTone::running:
        return &VorantisColors::accent;
    case ScenarioTone::recovering:
        return &VorantisColors::ok;
    case ScenarioTone::rejected:
        return &VorantisColors::warning;
    }
    return &VorantisColors::textSecondary;
}

// Starts the reload and returns at once without waiting for it. The rows that offer the retry
// learn of the outcome through their own listeners on the board.
void reloadBoard(reactive::Container &container)
{
    DemoScenarios &board = container.notifier(demoScenariosProvider(QString::fromLatin1(kDemoClientId)));
    async::spawn(board.reload(), QStringLiteral("demo-scenarios-reload"));
}

// A read-only row led by the alert glyph, and "Retry" that reads the board again.
QWidget *retryRow(reactive::Container &container, const QString &title, const std::optional<QString> &subtitle,
                  const QString &key, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(key);
    auto *line = new QHBoxLayout(holder);
    const VorantisSpacing &s = voSpacing(holder);
    line->setContentsMargins(0, 0, int(s.lg), 0);
    line->setSpacing(int(3 * s.xs));
    auto *row = new SolvaneSettingRow(title, holder);
    row->setObjectName(key + QStringLiteral("-row"));
    row->setKind(SolvaneRowKind::readOnly);
    // Without a subtitle the setter is not called at all, which is how the stale row appears when
    // there is no error to explain.
    if (subtitle)
        row->setSubtitle(*subtitle);
    row->setLeading(new AdminGlyph(kAlertGlyph, 5 * s.xs, &VorantisColors::warning));
    line->addWidget(row, 1);
    auto *retry = new SolvaneButton(QStringLiteral("Retry"), holder);
    retry->setObjectName(key + QStringLiteral("-retry"));
    retry->setVariant(SolvaneButtonVariant::secondary);
    retry->setSemanticLabel(QStringLiteral("Retry loading scenarios"));
    // The press handler keeps this raw pointer, so the container has to outlive the row.
    reactive::Container *c = &container;
    retry->setOnPressed([c] { reloadBoard(*c); });
    line->addWidget(retry, 0, Qt::AlignVCenter);
    return holder;
}

// The expander (filling) and the button: side by side from 420 px, else the
// button under the expander at the end.
class ActionLine final : public ThemedWidget {
public:
    // Either widget may be null, for a scenario without a description or a card kind without a
    // button. The first placement is side by side, before a real width is known; the first resize
    // corrects it if the line is narrow.
    ActionLine(QWidget *expander, QWidget *button, QWidget *parent)
        : ThemedWidget(parent), m_expander(expander), m_button(button)
    {
        m_layout = new QGridLayout(this);
        m_layout->setContentsMargins(int(spacing().lg), 0, int(spacing().lg), int(spacing().sm));
        m_layout->setHorizontalSpacing(int(3 * spacing().xs));
        m_layout->setVerticalSpacing(int(spacing().xs));
        place(true);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ThemedWidget::resizeEvent(event);
        // At 420 px the two stand side by side, at 419 px the button drops to the second row.
        place(width() >= 420);
    }

private:
    // Arranges the grid for one of the two shapes. m_placed starts empty, so the first call always
    // lays out; later calls with the same shape return early, which keeps a resize from rebuilding
    // the grid and asking for a new geometry each time.
    void place(bool beside)
    {
        if (m_placed && *m_placed == beside)
            return;
        m_placed = beside;
        // Both widgets leave the grid before either is added again, since the button changes cell
        // between (0, 1) and (1, 0) and would otherwise be held by the layout twice.
        if (m_expander)
            m_layout->removeWidget(m_expander);
        if (m_button)
            m_layout->removeWidget(m_button);
        if (m_expander && m_button && beside) {
            m_layout->addWidget(m_expander, 0, 0);
            m_layout->addWidget(m_button, 0, 1, Qt::AlignTop);
            m_layout->setColumnStretch(0, 1);
        } else {
            if (m_expander)
                m_layout->addWidget(m_expander, 0, 0);
            // With no expander above it the button takes row 0, so no empty row is left over it.
            if (m_button)
                m_layout->addWidget(m_button, m_expander ? 1 : 0, 0, Qt::AlignRight);
            m_layout->setColumnStretch(0, 1);
        }
        // Stacking changes the height the line needs, so the parent layout has to ask again.
        updateGeometry();
    }
    QWidget *m_expander;
    QWidget *m_button;
    QGridLayout *m_layout;
    std::optional<bool> m_placed;
};

} // namespace

// Puts each scenario in exactly one group, keeping the board's order within it. The order of the
// tests is the rule: a scenario with an active request counts as running even if the board also
// has it in cooldown. Being active is judged by isActive and not by the running state alone, so
// this group can be wider than what syncTicker looks for.
ScenarioGroups ScenarioGroups::of(const ScenarioBoard &board, const QDateTime &now)
{
    ScenarioGroups groups{board, now, {}, {}, {}};
    for (const Scenario &s : board.scenarios) {
        if (s.lastRequest && isActive(s.lastRequest->state))
            groups.running.push_back(s);
        else if (board.inCooldown(s, now))
            groups.cooling.push_back(s);
        else
            groups.available.push_back(s);
    }
    return groups;
}

// The reference points into this object, so it must not be kept longer than the groups themselves.
// Any kind that is not running or cooling yields the available list.
const QList<Scenario> &ScenarioGroups::operator[](ScenarioCardKind kind) const
{
    switch (kind) {
    case ScenarioCardKind::running:
        return running;
    case ScenarioCardKind::cooling:
        return cooling;
    case ScenarioCardKind::available:
        break;
    }
    return available;
}

// Empty until there is a board; a failed reload that still carries the earlier board keeps its
// groups. The clock provider holds a function, called here once, and the instant is stored with
// the groups so that the sorting and the first status of the rows agree. Time passing does not
// regroup by itself: a scenario changes group when this is computed again.
const reactive::Provider<std::optional<ScenarioGroups>> scenarioGroupsProvider(
    QStringLiteral("scenarioGroupsProvider"), [](reactive::Ref &ref) -> std::optional<ScenarioGroups> {
        const ScenarioBoard *board = demoBoard(ref).valueOrNull();
        if (!board)
            return std::nullopt;
        return ScenarioGroups::of(*board, ref.watch(scenarioClockProvider)());
    });

// True both while the first load is under way and after it failed, as neither leaves a board. The
// load-state widget tells the two apart.
const reactive::Provider<bool> scenarioBoardMissingProvider(
    QStringLiteral("scenarioBoardMissingProvider"),
    [](reactive::Ref &ref) { return !ref.watch(scenarioGroupsProvider).has_value(); });
const reactive::Provider<bool> scenarioBoardLoadedProvider(
    QStringLiteral("scenarioBoardLoadedProvider"),
    [](reactive::Ref &ref) { return ref.watch(scenarioGroupsProvider).has_value(); });
const reactive::Provider<bool> scenarioRunningCardProvider(
    QStringLiteral("scenarioRunningCardProvider"), [](reactive::Ref &ref) {
        const auto &groups = ref.watch(scenarioGroupsProvider);
        return groups && !groups->running.isEmpty();
    });
const reactive::Provider<bool> scenarioCoolingCardProvider(
    QStringLiteral("scenarioCoolingCardProvider"), [](reactive::Ref &ref) {
        const auto &groups = ref.watch(scenarioGroupsProvider);
        return groups && !groups->cooling.isEmpty();
    });
// Needs an error and a value together: a reload failed but the earlier board is still on show. An
// error without a board is the missing case instead.
const reactive::Provider<bool> scenarioBoardStaleProvider(
    QStringLiteral("scenarioBoardStaleProvider"), [](reactive::Ref &ref) {
        const auto &value = demoBoard(ref);
        return value.hasError() && value.hasValue();
    });

// Turns an exception into a sentence for the user by rethrowing it and catching by type. A
// scenario failure with a non-blank detail speaks for itself; otherwise its cause is raised and
// passed through here again, so a blank detail around a NetworkException ends as "Check your
// connection and try again." The pointer must not be null, and a failure without a usable detail
// must have a cause. A type not listed gets the general sentence at the end.
QString scenarioErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ScenarioException &e) {
        // A blank detail says nothing: the failure's own words stand instead.
        if (e.detail && !e.detail->trimmed().isEmpty())
            return *e.detail;
        try {
            e.cause->raise();
        } catch (...) {
            return scenarioErrorText(std::current_exception());
        }
    } catch (const ActingReadOnlyException &e) {
        return e.message();
    } catch (const AuthException &e) {
        if (e.reason == AuthFailureReason::actingReadOnly)
            return e.message();
        if (e.reason == AuthFailureReason::unauthorized)
            return QStringLiteral("You do not have permission to do that.");
        // Any other reason is treated as a lost session.
        return QStringLiteral("Your session expired. Sign in again.");
    } catch (const NetworkException &) {
        return QStringLiteral("Check your connection and try again.");
    } catch (const FormatError &e) {
        return QStringLiteral("Unexpected reply: ") + e.message();
    } catch (const json::JsonError &e) {
        return QStringLiteral("Unexpected reply: ") + QString::fromStdString(e.what());
    } catch (...) {
    }
    return QStringLiteral("Something went wrong. Please try again.");
}

// One scenario: its row with the status pill, an error under it, and the
// action line.
class ScenarioRowView final : public ThemedWidget {
public:
    // Takes its own copies of the scenario and the board, so a later refresh works on the data
    // this row was built from. The error and the in-flight mark are read once here; the card
    // builds new rows when the marks change, so the row never has to update them.
    ScenarioRowView(DemoScenariosCard *card, const Scenario &scenario, const ScenarioBoard &board,
                    const QDateTime &groupedAt, QWidget *parent)
        : ThemedWidget(parent), m_card(card), m_scenario(scenario), m_board(board)
    {
        setObjectName(QStringLiteral("scenario-row-") + scenario.key);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_row = new SolvaneSettingRow(scenario.title, this);
        m_row->setObjectName(QStringLiteral("scenario-") + scenario.key);
        m_row->setKind(SolvaneRowKind::readOnly);
        m_row->setSubtitle(scenario.equipment + QStringLiteral(" \u00b7 ") + scenarioDurationsLabel(scenario));
        m_pill = new StatusPill(QString(), colors().textSecondary);
        m_pill->setObjectName(QStringLiteral("scenario-pill-") + scenario.key);
        m_row->setTrailing(m_pill);
        column->addWidget(m_row);
        if (const auto error = card->errorFor(scenario.key)) {
            auto *label = new SolvaneTextLabel(*error, QStringLiteral("scenario-error-") + scenario.key,
                                               &VorantisTypography::caption, &VorantisColors::warningText, this);
            label->setWordWrap(true);
            label->setContentsMargins(int(spacing().lg), 0, int(spacing().lg), int(spacing().xs));
            column->addWidget(label);
        }
        QWidget *expander = nullptr;
        if (!scenario.description.isEmpty()) {
            auto *text = new SolvaneTextLabel(scenario.description, QStringLiteral("scenario-description-") + scenario.key,
                                              &VorantisTypography::bodySmall, &VorantisColors::textSecondary);
            text->setWordWrap(true);
            auto *disclose = new SolvaneDiscloseRow(QStringLiteral("What happens"), text);
            disclose->setObjectName(QStringLiteral("scenario-what-") + scenario.key);
            const QString key = scenario.key;
            // The open state is kept in the card by scenario key, because a rebuild throws this
            // row away. Until the user has toggled it, a running scenario starts open and the
            // others closed.
            disclose->setExpanded(card->m_expanded.value(key, card->m_kind == ScenarioCardKind::running));
            QPointer<DemoScenariosCard> owner(card);
            disclose->setOnChanged([owner, key](bool open) {
                if (owner)
                    owner->m_expanded[key] = open;
            });
            expander = disclose;
        }
        QWidget *button = actionButton();
        // A cooling scenario without a description has neither part, and then gets no action line
        // at all.
        if (expander || button)
            column->addWidget(new ActionLine(expander, button, this));
        refresh(groupedAt);
    }

    // The status at an instant (the groups' own, or the ticker's).
    void refresh(const QDateTime &now)
    {
        const ScenarioStatus status = scenarioStatusOf(m_scenario, m_board, now);
        QString pill = status.text;
        std::optional<QString> value;
        // The pill gets a fixed short word here and the end time moves to the value. A cooldown
        // tone without an end time falls through to the split below.
        if (status.tone == ScenarioTone::cooldown && m_scenario.cooldownUntil) {
            pill = QStringLiteral("Cooldown");
            // A status of the form "A: b" is split at the first ": " into pill "A" and value "b",
            // with at + 2 stepping over the colon and the space. A text that begins with the
            // separator stays whole, as its pill would be empty.
            value = QStringLiteral("Until ") + SolvaneFormats::clockTime(*m_scenario.cooldownUntil);
        } else if (const qsizetype at = status.text.indexOf(QStringLiteral(": ")); at > 0) {
            pill = status.text.left(at);
            value = status.text.mid(at + 2);
        }
        m_pill->setText(pill);
        m_pill->setColor(colors().*toneColor(status.tone));
        m_pill->setSemanticLabel(m_scenario.title + QStringLiteral(": ") + pill);
        // Set even when empty, so that a value from an earlier refresh does not stay behind.
        m_row->setValue(value);
    }

private:
    // Picks the button by the kind of the card: Trigger for available, Cancel for running, null
    // for cooling. A button whose action is not possible now, or whose write is in flight, is
    // still returned but gets no press handler. The handlers hold a guarded pointer to the card
    // and a copy of the scenario, never this row, since a rebuild can delete the row.
    QWidget *actionButton()
    {
        const std::optional<ScenarioRequest> &request = m_scenario.lastRequest;
        const bool requestActive = request && isActive(request->state);
        const bool inFlight = m_card->inFlight(m_scenario.key);
        QPointer<DemoScenariosCard> owner(m_card);
        const Scenario scenario = m_scenario;
        if (m_card->m_kind == ScenarioCardKind::available) {
            // One active scenario anywhere on the board blocks the trigger on all rows, not just
            // on its own. The cooldown is checked against the clock now and not against the
            // instant of the grouping.
            const bool possible = !requestActive && !m_board.active && !m_board.inCooldown(m_scenario, m_card->m_container.read(scenarioClockProvider)());
            auto *button = new SolvaneButton(QStringLiteral("Trigger"));
            button->setObjectName(QStringLiteral("scenario-trigger-") + m_scenario.key);
            button->setLarge(true);
            button->setSemanticLabel(QStringLiteral("Trigger ") + m_scenario.title);
            button->setLoading(inFlight);
            if (possible && !inFlight)
                button->setOnPressed([owner, scenario] {
                    if (owner)
                        owner->confirmTrigger(scenario);
                });
            return button;
        }
        if (m_card->m_kind == ScenarioCardKind::running) {
            // A cancel already asked for cannot be asked for again, even though the request is
            // still active.
            const bool possible = requestActive && !request->cancelRequested;
            auto *button = new SolvaneButton(QStringLiteral("Cancel"));
            button->setObjectName(QStringLiteral("scenario-cancel-") + m_scenario.key);
            button->setVariant(SolvaneButtonVariant::secondary);
            button->setLarge(true);
            button->setSemanticLabel(QStringLiteral("Cancel ") + m_scenario.title);
            button->setLoading(inFlight);
            if (possible && !inFlight)
                button->setOnPressed([owner, scenario] {
                    if (owner)
                        owner->runMutation(scenario.key, false, scenario.title + QStringLiteral(" cancel requested"));
                });
            return button;
        }
        return nullptr;
    }

    DemoScenariosCard *m_card;
    Scenario m_scenario;
    ScenarioBoard m_board;
    SolvaneSettingRow *m_row;
    StatusPill *m_pill;
};

// Starting a write also drops the key's last error, so an old message does not stand beside a new
// attempt. The state is copied, changed and set whole, so the listeners get one change with both
// parts in it.
void ScenarioWriteMarksNotifier::begin(const QString &key)
{
    ScenarioWriteMarks marks = state();
    marks.inFlight.insert(key);
    marks.errors.remove(key);
    setState(std::move(marks));
}

// Without an error it leaves the errors alone, as begin has already cleared this key's. Each begin
// needs its end, or the key stays in flight and runMutation refuses it from then on.
void ScenarioWriteMarksNotifier::end(const QString &key, std::optional<QString> error)
{
    ScenarioWriteMarks marks = state();
    marks.inFlight.remove(key);
    if (error)
        marks.errors.insert(key, *error);
    setState(std::move(marks));
}

const reactive::NotifierProvider<ScenarioWriteMarksNotifier>
    scenarioWriteMarksProvider(QStringLiteral("scenarioWriteMarksProvider"));

// Both listeners lead to the same full render: the groups decide which rows exist, the marks
// decide their loading buttons and error lines. The marks are shared through the container and not
// held per card, so they still apply when a scenario moves to a card of another kind.
DemoScenariosCard::DemoScenariosCard(reactive::Container &container, ScenarioCardKind kind, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_kind(kind)
{
    setObjectName(QStringLiteral("demo-scenarios-card-") + QString::number(int(kind)));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    reactive::listen(container, scenarioGroupsProvider, this, [this](const auto &) { render(); });
    reactive::listen(
        container, scenarioWriteMarksProvider, this, [this](const auto &) { render(); }, false);
}

DemoScenariosCard::~DemoScenariosCard()
{
    if (m_ticker)
        m_ticker->cancel();
}

bool DemoScenariosCard::inFlight(const QString &key) const
{
    return m_container.read(scenarioWriteMarksProvider).inFlight.contains(key);
}

std::optional<QString> DemoScenariosCard::errorFor(const QString &key) const
{
    const QHash<QString, QString> &errors = m_container.read(scenarioWriteMarksProvider).errors;
    auto it = errors.constFind(key);
    return it == errors.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// Replaces the whole content instead of patching rows. Without groups the card keeps an empty
// content widget.
void DemoScenariosCard::render()
{
    // Deleted later and not at once, because a press inside the old content can be what led here,
    // and its button must outlive its own handler.
    if (m_content)
        m_content->deleteLater();
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_layout->addWidget(m_content);
    const std::optional<ScenarioGroups> &groups = m_container.read(scenarioGroupsProvider);
    if (groups) {
        const QList<Scenario> &list = (*groups)[m_kind];
        if (list.isEmpty()) {
            // Tells a board with no scenarios from one whose scenarios are all in other groups.
            // The wording of the second case holds for the available card, where an empty list
            // means that the rest are running or cooling.
            const bool any = !groups->board.scenarios.isEmpty();
            auto *row = new SolvaneSettingRow(any ? QStringLiteral("Nothing to trigger right now")
                                                  : QStringLiteral("No scenarios in this seed"),
                                              m_content);
            row->setObjectName(QStringLiteral("demo-scenarios-empty"));
            row->setKind(SolvaneRowKind::readOnly);
            row->setSubtitle(any ? QStringLiteral("Every scenario is running or cooling down")
                                 : QStringLiteral("The demo replay engine has nothing to trigger"));
            column->addWidget(row);
        }
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                column->addWidget(new SolvaneRowDivider(m_content));
            column->addWidget(new ScenarioRowView(this, list.at(i), groups->board, groups->now, m_content));
        }
    }
    // Comes after the rows are built, so the timer is matched to the same groups that were just
    // drawn.
    syncTicker();
    updateGeometry();
}

// Keeps the one-second timer in step with the card's group: it starts when a request is in the
// running state, stops when none is, and leaves a timer that already fits alone, so repeated
// renders never stack up timers. A request that is active but not yet running does not start it.
void DemoScenariosCard::syncTicker()
{
    bool running = false;
    if (const auto &groups = m_container.read(scenarioGroupsProvider))
        for (const Scenario &s : (*groups)[m_kind])
            running = running || (s.lastRequest && s.lastRequest->state == ScenarioRequestState::running);
    if (running && !m_ticker) {
        // A guarded pointer, so a tick that comes after the card is gone does nothing.
        QPointer<DemoScenariosCard> self(this);
        m_ticker = m_container.read(appTimersProvider)->periodic(std::chrono::seconds(1), [self] {
            if (!self || !self->m_content)
                return;
            const QDateTime now = self->m_container.read(scenarioClockProvider)();
            for (ScenarioRowView *row : self->m_content->findChildren<ScenarioRowView *>(Qt::FindDirectChildrenOnly))
                row->refresh(now);
        });
    } else if (!running && m_ticker) {
        m_ticker->cancel();
        m_ticker.reset();
    }
}

void DemoScenariosCard::confirmTrigger(const Scenario &scenario)
{
    // The lambda captures nothing on purpose. It is destroyed when this method returns, while the
    // coroutine is still waiting for the answer; parameters passed by value are kept in the
    // coroutine's frame, captures would not be.
    auto ask = [](QPointer<DemoScenariosCard> self, Scenario s) -> QCoro::Task<> {
        SolvaneConfirmSpec question{
            QStringLiteral("Trigger ") + s.title + u'?',
            QStringLiteral("Runs the ") + s.equipment + QStringLiteral(" fault for ") + scenarioMinutesLabel(s.duration) +
                QStringLiteral(", then recovers over ") + scenarioMinutesLabel(s.recovery) +
                QStringLiteral(". The demo plant's live data changes while it runs and the demo alert rules fire. "
                               "It cannot be run again for ") +
                scenarioMinutesLabel(s.cooldown) + QStringLiteral(" afterwards."),
            QStringLiteral("Trigger")};
        const bool yes = co_await showSolvaneConfirm(self, std::move(question), QStringLiteral("scenario-confirm"));
        // The card may have been destroyed while the question was open, so it is checked again
        // after the wait.
        if (yes && self)
            self->runMutation(s.key, true, s.title + QStringLiteral(" requested"));
    };
    async::spawn(ask(QPointer<DemoScenariosCard>(this), scenario), QStringLiteral("demo-scenario-trigger"));
}

// Sends one trigger or cancel, marks the key while it runs and reports the outcome by snack or by
// an error under the row. The coroutine never touches the card, which may be gone before the
// reply: it works with the container, a guarded snack host and copies of the strings. The
// container must outlive the write.
void DemoScenariosCard::runMutation(const QString &key, bool trigger, const QString &successText)
{
    auto run = [](QPointer<SolvaneSnackHost> snack, reactive::Container *c, QString key, bool trigger,
                  QString success) -> QCoro::Task<> {
        ScenarioWriteMarksNotifier &marks = c->notifier(scenarioWriteMarksProvider);
        // Still shown: a card of the page still watches the marks.
        const std::weak_ptr<void> shown = marks.hold();
        marks.begin(key);
        DemoScenarios &board = c->notifier(demoScenariosProvider(QString::fromLatin1(kDemoClientId)));
        std::optional<QString> error;
        std::exception_ptr unexpected;
        try {
            // The task is kept in a named variable so that it lives through the wait.
            QCoro::Task<void> action = trigger ? board.trigger(key) : board.cancel(key);
            co_await action;
            if (snack)
                snack->show(success);
        } catch (const ScenarioException &e) {
            error = e.detail ? *e.detail : scenarioErrorText(std::current_exception());
        } catch (const ActingReadOnlyException &e) {
            error = e.message();
        } catch (const WriteUnsettledException &e) {
            error = e.message();
        } catch (...) {
            // Held back instead of rethrown here, so the key is first taken out of flight and its
            // button stops loading. The exception then goes on to the spawned task.
            unexpected = std::current_exception();
        }
        // The lock must come first: marks is a reference kept across the wait, and it may be used
        // only while the hold is still alive. If it has lapsed, there is no card left to show the
        // result and the end is skipped.
        if (auto alive = shown.lock(); alive && marks.mounted())
            marks.end(key, std::move(error));
        if (unexpected)
            std::rethrow_exception(unexpected);
    };
    // A second press for the same key is dropped while the first is on its way; other keys may run
    // side by side. This holds because a QCoro task starts running when it is called, so begin has
    // marked the key before control returns here.
    if (m_container.read(scenarioWriteMarksProvider).inFlight.contains(key))
        return;
    // The snack host is looked up now, while the card is sure to exist, and not after the reply.
    async::spawn(
        run(QPointer<SolvaneSnackHost>(SolvaneSnackHost::of(this)), &m_container, key, trigger, successText),
        QStringLiteral("demo-scenario-write"));
}

// Shows a failure with its retry, or else the loading row. It has no branch for a loaded board and
// would go on showing the loading row, so it belongs on screen only while
// scenarioBoardMissingProvider is true.
QWidget *demoScenariosLoadState(reactive::Container &container, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("demo-scenarios-load-state"));
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // Lets successive calls of the listener share the widget last shown. The guarded pointer
    // inside turns null if that widget is deleted by other means.
    auto content = std::make_shared<QPointer<QWidget>>();
    reactive::Container *c = &container;
    reactive::listen(container, demoScenariosProvider(QString::fromLatin1(kDemoClientId)), holder,
                     [holder, layout, content, c](const reactive::AsyncValue<ScenarioBoard> &value) {
                         if (*content)
                             (*content)->deleteLater();
                         QWidget *shown = nullptr;
                         if (value.hasError()) {
                             shown = retryRow(*c, QStringLiteral("Couldn't load scenarios"),
                                              scenarioErrorText(value.error()), QStringLiteral("demo-scenarios-failed"),
                                              holder);
                         } else {
                             auto *row = new SolvaneSettingRow(QStringLiteral("Loading scenarios\u2026"), holder);
                             row->setObjectName(QStringLiteral("demo-scenarios-loading"));
                             row->setKind(SolvaneRowKind::readOnly);
                             row->setLeading(new RowProgressCircle);
                             shown = row;
                         }
                         layout->addWidget(shown);
                         *content = shown;
                         holder->updateGeometry();
                     });
    return holder;
}

// Tells how old the board on show is and why it is not being refreshed. It draws its row for any
// board, with or without an error, so the caller decides when it applies;
// scenarioBoardStaleProvider gives that condition. Without a board the holder is left empty.
QWidget *demoScenariosStaleRow(reactive::Container &container, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("demo-scenarios-stale"));
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto content = std::make_shared<QPointer<QWidget>>();
    reactive::Container *c = &container;
    auto render = [holder, layout, content, c] {
        if (*content)
            (*content)->deleteLater();
        const auto &value = c->read(demoScenariosProvider(QString::fromLatin1(kDemoClientId)));
        const ScenarioBoard *board = value.valueOrNull();
        if (!board)
            return;
        const QDateTime now = c->read(scenarioClockProvider)();
        // A board received at 12:00:00 and drawn at 12:00:45 reads 45 s. A receive time ahead of
        // the clock would give a negative age and is shown as 0. The figure is worked out anew
        // with each render, not by a timer.
        const qint64 age = std::max<qint64>(board->receivedAt.secsTo(now), 0);
        std::optional<QString> error;
        if (value.hasError())
            error = scenarioErrorText(value.error());
        QWidget *row = retryRow(*c, QStringLiteral("Not refreshing \u00b7 last update ") + QString::number(age) +
                                        QStringLiteral(" s ago"),
                                error, QStringLiteral("demo-scenarios-stale-row"), holder);
        layout->addWidget(row);
        *content = row;
        holder->updateGeometry();
    };
    reactive::listen(container, demoScenariosProvider(QString::fromLatin1(kDemoClientId)), holder,
                     [render](const auto &) { render(); });
    reactive::listen(container, scenarioClockProvider, holder, [render](const auto &) { render(); }, false);
    return holder;
}

} // namespace vo

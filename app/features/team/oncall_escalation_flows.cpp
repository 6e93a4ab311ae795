// The escalation section of the board view: every policy's card with its
// stepper, its facts and the timeline of who is paged while nobody
// acknowledges, and the chain edits started from them.

#include "app/design_system/components/controls/deferred_slot.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/features/team/escalation_side_card.h"
#include "app/features/team/escalation_stepper.h"
#include "app/features/team/escalation_timeline.h"
#include "app/features/team/oncall_board_flows.h"
#include "app/features/team/oncall_time.h"
#include "app/features/team/team_write_refusal.h"
#include "lib/async/spawn.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vo {

namespace {

// Builds the escalation part of the board and runs the chain edits tapped on it. The section
// builder puts one slot per policy into a column; when a slot is filled, the policy block lays out
// the card and wires its taps to coroutine flows. A flow asks its question in a sheet, checks that
// the view still exists, and then hands the view's _run two things: a write and an effect. The
// write carries the fingerprint of the policy as the user saw it; the effect is a test that the
// policy, read again, must pass. Flows take board, policy and step by value, because they go on
// after the tap that started them has returned.
constexpr char16_t kStepAddGlyph = 0xE13D; // plus
// About as high as a policy of four steps with its side cards, until one is made.
constexpr int kPolicyGuess = 640;

// Lets a plain tap callback, which cannot await, start a flow: the task is moved into spawn and
// the callback returns at once. The text names the work for spawn.
void startChainFlow(QCoro::Task<void> task)
{
    async::spawn(std::move(task), QStringLiteral("on-call chain edit"));
}

// Finds a step by id rather than by position, since an edit can shift positions. The pointer leads
// into the given policy and is valid only as long as that policy is. Null means the step is not
// there, which the removal flow reads as success and the other checks as not yet done.
const ChainStep *stepOf(const ChainPolicy &policy, const QString &stepId)
{
    for (const ChainStep &s : policy.steps)
        if (s.id == stepId)
            return &s;
    return nullptr;
}

// Kind and id must both match, so two targets of different kinds that share an id are not
// confused. The kind is the text form held by ChainTarget; callers that hold a ChainTargetKind
// convert it with chainTargetKindWire first.
bool hasTarget(const ChainStep &step, const QString &kind, const QString &id)
{
    return std::any_of(step.targets.begin(), step.targets.end(),
                       [&](const ChainTarget &t) { return t.kind == kind && t.id == id; });
}

// A chain edit seen on the board read again, by what the policy must show.
OnCallWriteEffect chainEdit(const ChainPolicy &policy, std::function<bool(const ChainPolicy &)> matches,
                            bool removes = false)
{
    // The id and fingerprint are those of the policy before the edit, and the matcher describes
    // the state after it. The two flows that take something away pass true for removes; the others
    // leave it false.
    return {removes, policyEditSeen(policy.id, policy.fingerprint, std::move(matches))};
}

// Makes a row that informs and cannot be tapped, with the key as its object name. It has no parent
// yet, so the caller must add it to a card.
SolvaneSettingRow *chainRow(const QString &title, const QString &key)
{
    auto *row = new SolvaneSettingRow(title);
    row->setObjectName(key);
    row->setKind(SolvaneRowKind::readOnly);
    return row;
}

} // namespace

// ---- wording ----------------------------------------------------------------------

QString OnCallBoardFlows::_stepSubtitle(const OnCallBoard &board, const ChainStep &step)
{
    // Handled first because the sentences below are built around the joined list, which would be
    // empty here and read "Pages .".
    if (step.targets.empty())
        return QStringLiteral("Nothing is on this step.");
    QStringList list;
    for (const ChainTarget &t : step.targets)
        list << t.label + QStringLiteral(" (") + EscalationStepper::kindWord(t.kind).toLower() + u')';
    const QString joined = list.join(QStringLiteral(", "));
    // Asked before the names are looked at, so a step with targets can still be described as
    // reaching no person. Channels are then named apart: one channel gives "is told", two or more
    // give "are told", and none gives the plain "resolves to no one".
    if (stepReachesNobody(board, step)) {
        const QStringList channels = stepChannels(step);
        if (!channels.isEmpty())
            return QStringLiteral("Pages ") + joined + QStringLiteral(" \u2014 which resolves to no person; only ") +
                   joinAnd(channels) + (channels.size() == 1 ? QStringLiteral(" is told.") : QStringLiteral(" are told."));
        return QStringLiteral("Pages ") + joined + QStringLiteral(" \u2014 which resolves to no one.");
    }
    // The names are added when the step carries them. With an empty list the text falls through to
    // the targets alone and makes no claim about who is reached.
    if (!step.reaches.isEmpty())
        return QStringLiteral("Pages ") + joined + QStringLiteral(" \u2014 reaching ") +
               step.reaches.join(QStringLiteral(", ")) + u'.';
    return QStringLiteral("Pages ") + joined + u'.';
}

// Words the message for a saved repeat count: 0 gives "no longer repeats", 1 gives "repeats 1
// time" and 3 gives "repeats 3 times".
QString OnCallBoardFlows::repeatSuccess(const QString &policy, int count)
{
    if (count == 0)
        return policy + QStringLiteral(" no longer repeats");
    return policy + QStringLiteral(" repeats ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" time") : QStringLiteral(" times"));
}

// Proposes the wait of the policy's last step for a new one, so a chain ending in a 15 minute step
// offers 15. An empty chain, or a last step without a delay, offers 5; both tests must come before
// the dereference below.
int OnCallBoardFlows::offeredDelay(const ChainPolicy &policy)
{
    if (policy.steps.empty() || !policy.steps.back().delayMinutes)
        return 5;
    return int(*policy.steps.back().delayMinutes);
}

// ---- the section ------------------------------------------------------------------------

// One policy's card with its side cards: beside it on large windows, under
// it on the others.
QWidget *OnCallBoardFlows::policyBlock(OnCallBoardView &view, const View &self,
                                       const std::shared_ptr<const OnCallBoard> &shared, const ChainPolicy &policy,
                                       bool canEditChain, bool busy, bool chainNote, const QDateTime &now)
{
    // A shorthand for use during this call. The callbacks below capture the shared pointer
    // instead, because they can run long after the call has ended.
    const OnCallBoard &board = *shared;
    // The policy card.
    auto *card = new SolvaneSettingCard(policy.name.toUpper());
    card->setObjectName(QStringLiteral("policy-card"));
    // The fixture test comes before the live test, so a policy that is both gets the fixture
    // wording.
    card->setDescription(policy.fixture ? QStringLiteral("This policy pages nobody by design, so no real person is ever "
                                                         "paged from this plant.")
                         : policy.live  ? QStringLiteral("The order an alarm at ") + view.siteName() +
                                             QStringLiteral(" escalates through.")
                                        : QStringLiteral("No service points at this policy, so it pages nobody. It is a "
                                                         "draft, not a coverage hole."));
    // A fixture is left out of this warning because its description already says that it pages
    // nobody by design.
    if (policy.steps.empty() && !policy.fixture) {
        SolvaneSettingRow *row = chainRow(QStringLiteral("This chain has no steps"), QStringLiteral("policy-no-steps"));
        row->setAttention(true);
        row->setSubtitle(QStringLiteral("An alarm would be raised and nobody would be told. The alerting system raises "
                                        "no warning of its own for this."));
        card->addRow(row);
    }
    // The three callbacks stay empty when the chain may not be edited or the view is busy, so the
    // stepper is still drawn but has no flow to start.
    EscalationStepper::Callbacks callbacks;
    if (canEditChain && !busy) {
        // The policy is captured by value since the parameter is a reference that need not outlive
        // this call. The view goes along as a handle that can turn null, which each flow tests
        // before it uses it.
        callbacks.onStep = [self, shared, policy](const ChainStep &step, int index) {
            startChainFlow(_stepActions(self, *shared, policy, step, index));
        };
        callbacks.onWait = [self, policy](const ChainStep &step) { startChainFlow(_setStepDelay(self, policy, step)); };
        callbacks.onRepeat = [self, policy] { startChainFlow(_setRepeat(self, policy)); };
    }
    auto *stepperHolder = new QWidget();
    auto *pad = new QVBoxLayout(stepperHolder);
    const int p = int(voSpacing(&view).cardPadding);
    pad->setContentsMargins(p, p, p, p);
    // The callbacks are moved into the stepper here, so they have to be filled in before this line
    // and must not be used after it.
    pad->addWidget(new EscalationStepper(policy, board, now, std::move(callbacks)));
    card->addRow(stepperHolder);
    // The caller sets this for the first policy of a board whose chain the user may not change, so
    // the explanation is not repeated on each card.
    if (chainNote) {
        SolvaneSettingRow *row =
            chainRow(QStringLiteral("Only client admins can change the chain"), QStringLiteral("policy-chain-note"));
        row->setSubtitle(QStringLiteral("A chain with no working step leaves the whole plant with nobody paged, so only "
                                        "a client admin can change it."));
        card->addRow(row);
    }
    // While the view is busy the button stays in its place but gets no handler, so the card keeps
    // its shape during a write.
    if (canEditChain) {
        auto *add = new SolvaneButton(QStringLiteral("Add a step"));
        add->setObjectName(QStringLiteral("policy-add-step"));
        add->setVariant(SolvaneButtonVariant::secondary);
        add->setIcon(kStepAddGlyph);
        if (!busy)
            add->setOnPressed([self, shared, policy] { startChainFlow(_addStep(self, *shared, policy)); });
        card->addRow(view._actions({add}));
        // Whether the row appears depends on deletable being set, and its value is then handed to
        // the row.
        if (policy.deletable) {
            card->addRow(new SolvaneRowDivider());
            card->addRow(view._deleteRow(*policy.deletable, QStringLiteral("Delete this policy"), [self, shared, policy] {
                // The delete flow is called on the view itself, not handed the view as an argument
                // like the flows above. The handle must therefore be tested before the call and
                // not inside it.
                if (self)
                    startChainFlow(self->_deletePolicy(*shared, policy));
            }));
        }
    }
    // The side cards.
    QList<QWidget *> side;
    // A timeline needs steps and a policy that is in use, so drafts and empty chains go without.
    // The facts card below is added in either case.
    if (policy.live && !policy.steps.empty())
        side << new EscalationSideCard(chainTimelineContent(*shared, policy, now), QStringLiteral("policy-timeline"));
    side << new EscalationSideCard(chainFactsContent(*shared, policy), QStringLiteral("policy-facts"));
    auto *block = new QWidget();
    const int gap = int(voSpacing(&view).lg);
    // On the large tier the card takes the free width, by its stretch of 1, while the side column
    // keeps a fixed one. On the other tiers the same side widgets are stacked under the card. Each
    // widget goes into exactly one of the two layouts.
    if (view._tier() == SolvaneFormFactor::large) {
        auto *row = new QHBoxLayout(block);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(voSpacing(&view).xl));
        row->addWidget(card, 1, Qt::AlignTop);
        auto *sideColumn = new QWidget();
        sideColumn->setFixedWidth(int(voSpacing(&view).escalationSideColumn));
        auto *sc = new QVBoxLayout(sideColumn);
        sc->setContentsMargins(0, 0, 0, 0);
        sc->setSpacing(gap);
        for (QWidget *w : side)
            sc->addWidget(w);
        // Takes up spare height so that the side cards stay together at the top of their column.
        sc->addStretch(1);
        row->addWidget(sideColumn, 0, Qt::AlignTop);
    } else {
        auto *stack = new QVBoxLayout(block);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(gap);
        stack->addWidget(card);
        for (QWidget *w : side)
            stack->addWidget(w);
    }
    return block;
}

QWidget *OnCallBoardFlows::escalationSection(OnCallBoardView &view, const OnCallBoard &board, bool canEditChain,
                                             const QDateTime &now)
{
    // The handle that the tap handlers carry, so a flow can tell that the view has gone while it
    // was waiting.
    const View self(&view);
    // While a write runs, or while the view may not change anything, the
    // card offers nothing to tap.
    const bool busy = view.busy() || view.actionsOff().has_value();
    // One copy of the board for every action of the card, not one per action.
    const auto shared = std::make_shared<const OnCallBoard>(board);
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("escalation-section"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(voSpacing(content).lg));
    column->addWidget(view._header(OnCallBoardView::_readStamp(board, now, false), view._readDot(board, now),
                                   QStringLiteral("Escalation at ") + view.siteName()));
    // The board and the flag kept here match what the header stamp above was made from, including
    // its false argument. Change them together with that call.
    view.m_stampBoard = board;
    view.m_stampWithWindow = false;
    if (board.policies.empty())
        column->addWidget(view._emptyCard(QStringLiteral("ESCALATION"),
                                          QStringLiteral("The alerting system holds no escalation chain for ") +
                                              view.siteName() + QStringLiteral(", so there is nothing to show here."),
                                          QStringLiteral("No escalation policies")));
    bool first = true;
    for (const ChainPolicy &policy : board.policies) {
        // True for at most one policy. The flag below is cleared in the first round whether or not
        // that policy gets a slot.
        const bool chainNote = first && !canEditChain;
        first = false;
        // A policy's card is made when it comes near the view.
        QWidget *slot = view._deferred(
            {QStringLiteral("policy-") + policy.id, QStringLiteral("policy"), kPolicyGuess, policy.name},
            [&view, self, shared, policy, canEditChain, busy, chainNote, now] {
                // This builder can run after the section has been returned, so the policy is
                // copied into it and the board is held through the shared pointer. The loop's own
                // reference points into the caller's board.
                return policyBlock(view, self, shared, policy, canEditChain, busy, chainNote, now);
            });
        // Without a slot there is nothing to name or attach, so the policy adds nothing to the
        // column.
        if (!slot)
            continue;
        slot->setObjectName(QStringLiteral("policy-") + policy.id);
        // Ties the slot to the key the view holds for this policy id. It is the slot and not the
        // card that is attached, because the card may not have been made yet.
        view.policyKey(policy.id).attach(slot);
        column->addWidget(slot);
    }
    column->addStretch(1);
    return content;
}

// ---- step flows ------------------------------------------------------------------------

QCoro::Task<void> OnCallBoardFlows::_stepActions(View view, OnCallBoard board, ChainPolicy policy, ChainStep step,
                                                 int index)
{
    // The null test must stay on the left, because the right side already calls through the view.
    // A refused write ends the flow before a sheet opens. The later entry flows start with the
    // same pair of tests.
    if (!view || refuseTeamWriteOnDemo(view, view->container()))
        co_return;
    // The third field of each choice is the value compared after the sheet closes. A new choice
    // needs a matching branch there, or picking it does nothing.
    std::vector<OnCallChoice<QString>> choices;
    choices.push_back({QStringLiteral("Change how long it waits"), std::nullopt, QStringLiteral("delay")});
    choices.push_back({QStringLiteral("Add someone to this step"), std::nullopt, QStringLiteral("addTarget")});
    if (!step.targets.empty())
        choices.push_back({QStringLiteral("Take someone off this step"), std::nullopt, QStringLiteral("removeTarget")});
    // The index counts from 0. In a chain of three, index 0 can only move later, index 1 both ways
    // and index 2 only earlier; a single step gets neither choice.
    if (index >= 1)
        choices.push_back({QStringLiteral("Move earlier"), std::nullopt, QStringLiteral("up")});
    if (index < int(policy.steps.size()) - 1)
        choices.push_back({QStringLiteral("Move later"), std::nullopt, QStringLiteral("down")});
    choices.push_back({QStringLiteral("Remove this step"), QStringLiteral("The chain skips straight to the next one."),
                       QStringLiteral("remove")});
    QString title = QStringLiteral("Step ") + QString::number(index + 1);
    std::optional<QString> note = _stepSubtitle(board, step);
    const std::optional<QString> what =
        co_await showOnCallChoice<QString>(view.data(), std::move(choices), std::move(title), std::move(note));
    // Two ways to stop: the user closed the sheet without choosing, or the view was destroyed
    // while the sheet was open. The same pair of tests follows the question in each flow below and
    // must come before the view is used again.
    if (!what || !view)
        co_return;
    // The chosen flow is awaited, so this one ends after it. Moves pass the new index counted from
    // 0: the step shown as 3 has index 2, and moving it earlier asks for 1.
    if (*what == QLatin1String("delay"))
        co_await _setStepDelay(view, policy, step);
    else if (*what == QLatin1String("addTarget"))
        co_await _addStepTarget(view, board, policy, step);
    else if (*what == QLatin1String("removeTarget"))
        co_await _removeStepTarget(view, policy, step);
    else if (*what == QLatin1String("up"))
        co_await _moveStep(view, policy, step, index - 1);
    else if (*what == QLatin1String("down"))
        co_await _moveStep(view, policy, step, index + 1);
    else if (*what == QLatin1String("remove"))
        co_await _removeStep(view, policy, step, index);
}

// Asks for target and wait in one sheet, with the wait from offeredDelay as its proposal, then
// writes the step under the policy's fingerprint.
QCoro::Task<void> OnCallBoardFlows::_addStep(View view, OnCallBoard board, ChainPolicy policy)
{
    if (!view || refuseTeamWriteOnDemo(view, view->container()))
        co_return;
    OnCallBoard seen = board;
    const std::optional<NewChainStep> step = co_await showAddStepSheet(view.data(), std::move(seen), offeredDelay(policy));
    if (!step || !view)
        co_return;
    OnCallRunWrite write = [fp = policy.fingerprint, s = *step, pid = policy.id](
                               std::shared_ptr<OrbendOnCallBoardClient> client, QString clientId, bool,
                               bool) -> QCoro::Task<void> {
        // The captures belong to the closure and not to the coroutine's frame, so they are copied
        // into locals before the first suspension. They are also const here, so the copies are
        // what can be moved into the client call. The other writes follow the same pattern.
        QString policyId = pid, target = s.targetId, expected = fp;
        const int delay = s.delayMinutes;
        const ChainTargetKind kind = s.kind;
        co_await client->addChainStep(std::move(clientId), std::move(policyId), delay, kind, std::move(target),
                                      std::move(expected));
    };
    QString action = QStringLiteral("Add"), success = QStringLiteral("Step added to ") + policy.name;
    // The new step's id is not known here, so the ids the chain had before are remembered. With
    // steps a and b, a step c carrying the chosen target counts as the added one, while the same
    // target on a or b does not. The wait is not compared.
    QSet<QString> known;
    for (const ChainStep &s : policy.steps)
        known.insert(s.id);
    const QString kind = chainTargetKindWire(step->kind), target = step->targetId;
    OnCallWriteEffect effect = chainEdit(policy, [known, kind, target](const ChainPolicy &p) {
        return std::any_of(p.steps.begin(), p.steps.end(), [&](const ChainStep &s) {
            return !known.contains(s.id) && hasTarget(s, kind, target);
        });
    });
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

// Opens the picker on the step's present wait and writes the chosen one. It is started both from
// the stepper and from the step's action sheet.
QCoro::Task<void> OnCallBoardFlows::_setStepDelay(View view, ChainPolicy policy, ChainStep step)
{
    if (!view || refuseTeamWriteOnDemo(view, view->container()))
        co_return;
    const std::optional<int> minutes = co_await showDelayPicker(view.data(), step.delayMinutes);
    // This tests whether a choice was made, not its value, so a chosen 0 would go on to the write.
    if (!minutes || !view)
        co_return;
    OnCallRunWrite write = [fp = policy.fingerprint, m = *minutes, pid = policy.id, sid = step.id](
                               std::shared_ptr<OrbendOnCallBoardClient> client, QString clientId, bool,
                               bool) -> QCoro::Task<void> {
        QString policyId = pid, stepId = sid, expected = fp;
        const int delay = m;
        co_await client->setChainStepDelay(std::move(clientId), std::move(policyId), std::move(stepId), delay,
                                           std::move(expected));
    };
    QString action = QStringLiteral("Save"), success = QStringLiteral("Step now escalates ") + formatDelay(*minutes);
    // The step must still be in the chain and hold the chosen wait. A step without a delay
    // compares unequal to any number, so it never passes.
    OnCallWriteEffect effect = chainEdit(policy, [sid = step.id, m = *minutes](const ChainPolicy &p) {
        const ChainStep *s = stepOf(p, sid);
        return s && s->delayMinutes == m;
    });
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

// Changes a setting of the whole policy, so neither the write nor the check names a step.
QCoro::Task<void> OnCallBoardFlows::_setRepeat(View view, ChainPolicy policy)
{
    if (!view || refuseTeamWriteOnDemo(view, view->container()))
        co_return;
    const std::optional<int> count = co_await showRepeatPicker(view.data(), policy.repeat);
    // An empty answer ends the flow, but 0 is a real answer that turns repeating off, and it must
    // get through.
    if (!count || !view)
        co_return;
    OnCallRunWrite write = [fp = policy.fingerprint, n = *count, pid = policy.id](
                               std::shared_ptr<OrbendOnCallBoardClient> client, QString clientId, bool,
                               bool) -> QCoro::Task<void> {
        QString policyId = pid, expected = fp;
        const int repeat = n;
        co_await client->setChainRepeat(std::move(clientId), std::move(policyId), repeat, std::move(expected));
    };
    QString action = QStringLiteral("Save"), success = repeatSuccess(policy.name, *count);
    OnCallWriteEffect effect =
        chainEdit(policy, [n = *count](const ChainPolicy &p) { return p.repeat == n; });
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

// Lets the user pick a target the step does not have yet. The board goes to the picker as a copy
// of its own, since it is moved in.
QCoro::Task<void> OnCallBoardFlows::_addStepTarget(View view, OnCallBoard board, ChainPolicy policy, ChainStep step)
{
    if (!view || refuseTeamWriteOnDemo(view, view->container()))
        co_return;
    QSet<QString> excluded;
    // Each present target becomes its kind, a colon and its id. The picker receives these as the
    // ones to leave out, so the format is shared with it and cannot be changed here alone.
    for (const ChainTarget &t : step.targets)
        excluded.insert(t.kind + u':' + t.id);
    OnCallBoard seen = board;
    const std::optional<ChainTargetPick> target =
        co_await showChainTargetPicker(view.data(), std::move(excluded), std::move(seen));
    if (!target || !view)
        co_return;
    OnCallRunWrite write = [fp = policy.fingerprint, t = *target, pid = policy.id, sid = step.id](
                               std::shared_ptr<OrbendOnCallBoardClient> client, QString clientId, bool,
                               bool) -> QCoro::Task<void> {
        QString policyId = pid, stepId = sid, targetId = t.id, expected = fp;
        const ChainTargetKind kind = t.kind;
        co_await client->addChainStepTarget(std::move(clientId), std::move(policyId), std::move(stepId), kind,
                                            std::move(targetId), std::move(expected));
    };
    QString action = QStringLiteral("Add"), success = target->label + QStringLiteral(" added to the step");
    // The picked kind is turned into its text form once, because the steps read back hold kinds as
    // text.
    OnCallWriteEffect effect = chainEdit(policy, [sid = step.id, kind = chainTargetKindWire(target->kind),
                                                  id = target->id](const ChainPolicy &p) {
        const ChainStep *s = stepOf(p, sid);
        return s && hasTarget(*s, kind, id);
    });
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

// Asks twice, first which target and then for confirmation. The action sheet offers this flow only
// for a step that has targets, so the list of choices is not empty when it comes from there.
QCoro::Task<void> OnCallBoardFlows::_removeStepTarget(View view, ChainPolicy policy, ChainStep step)
{
    if (!view)
        co_return;
    std::vector<OnCallChoice<ChainTarget>> choices;
    for (const ChainTarget &t : step.targets)
        choices.push_back({t.label, EscalationStepper::kindWord(t.kind), t});
    QString title = QStringLiteral("Take off this step");
    const std::optional<ChainTarget> target =
        co_await showOnCallChoice<ChainTarget>(view.data(), std::move(choices), std::move(title));
    if (!target || !view)
        co_return;
    // A reference into the answer above, which lives in this coroutine until it ends. It therefore
    // stays valid through the waits below and can still be used for the success text.
    const QString &label = target->label;
    // With exactly one target left the question warns that the step will go quiet; with two or
    // more it says that the others stay.
    SolvaneConfirmSpec question{
        QStringLiteral("Take ") + label + QStringLiteral(" off this step?"),
        step.targets.size() == 1
            ? QStringLiteral("This is the only thing on the step, so the step will page nobody. The alerting system gives "
                             "no warning when a leg of a chain goes quiet.")
            : QStringLiteral("The step keeps its other destinations and stops paging ") + label + u'.',
        QStringLiteral("Take off")};
    // Holding the pointer in a local keeps the prompts alive while the question is open, even if
    // the view is destroyed meanwhile.
    std::shared_ptr<OnCallPrompts> ask = view->prompts();
    const bool yes = co_await ask->confirm(view.data(), std::move(question));
    if (!yes || !view)
        co_return;
    // Unlike the adding flows, this write passes on the confirm flag it is called with, so the
    // value comes from whoever runs the write and not from the answer above.
    OnCallRunWrite write = [fp = policy.fingerprint, t = *target, pid = policy.id, sid = step.id](
                               std::shared_ptr<OrbendOnCallBoardClient> client, QString clientId, bool confirm,
                               bool) -> QCoro::Task<void> {
        QString policyId = pid, stepId = sid, kind = t.kind, targetId = t.id, expected = fp;
        co_await client->removeChainStepTarget(std::move(clientId), std::move(policyId), std::move(stepId),
                                               std::move(kind), std::move(targetId), confirm, std::move(expected));
    };
    QString action = QStringLiteral("Take off anyway"), success = label + QStringLiteral(" taken off the step");
    // The step itself must still be there without the target. If the whole step has gone, the test
    // fails, because that is a different edit.
    OnCallWriteEffect effect = chainEdit(
        policy,
        [sid = step.id, kind = target->kind, id = target->id](const ChainPolicy &p) {
            const ChainStep *s = stepOf(p, sid);
            return s && !hasTarget(*s, kind, id);
        },
        true);
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

// Writes the move without asking first. The position is the index the step should have afterwards,
// counted from 0.
QCoro::Task<void> OnCallBoardFlows::_moveStep(View view, ChainPolicy policy, ChainStep step, int to)
{
    if (!view)
        co_return;
    OnCallRunWrite write = [fp = policy.fingerprint, to, pid = policy.id, sid = step.id](
                               std::shared_ptr<OrbendOnCallBoardClient> client, QString clientId, bool,
                               bool) -> QCoro::Task<void> {
        QString policyId = pid, stepId = sid, expected = fp;
        const int position = to;
        co_await client->moveChainStep(std::move(clientId), std::move(policyId), std::move(stepId), position,
                                       std::move(expected));
    };
    QString action = QStringLiteral("Move anyway"), success = QStringLiteral("Step moved");
    // Moving c to 1 in a, b, c should give a, c, b, so index 1 must then hold c. The sign is
    // tested before the cast, since a negative number would turn into a huge unsigned one.
    OnCallWriteEffect effect = chainEdit(policy, [sid = step.id, to](const ChainPolicy &p) {
        return to >= 0 && size_t(to) < p.steps.size() && p.steps[size_t(to)].id == sid;
    });
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

// Removes the step by id; the index serves only for the number in the question, where index 0
// reads as step 1.
QCoro::Task<void> OnCallBoardFlows::_removeStep(View view, ChainPolicy policy, ChainStep step, int index)
{
    if (!view)
        co_return;
    QString body;
    if (policy.steps.size() == 1)
        body = QStringLiteral("This is the only step in ") + policy.name +
               QStringLiteral(". Removing it leaves the chain empty, and an alarm at ") + view->siteName() +
               QStringLiteral(" would be raised with nobody told.");
    else
        body = QStringLiteral("The chain skips straight from the step before it to the one after. ") +
               (step.reaches.isEmpty() ? QString()
                                       : QStringLiteral("It currently reaches ") + step.reaches.join(QStringLiteral(", ")) +
                                             u'.');
    // The general text ends in a space for the sentence about who is reached. When there is no
    // such sentence, trimming removes the space.
    SolvaneConfirmSpec question{QStringLiteral("Remove step ") + QString::number(index + 1) + u'?', body.trimmed(),
                                QStringLiteral("Remove step")};
    std::shared_ptr<OnCallPrompts> ask = view->prompts();
    const bool yes = co_await ask->confirm(view.data(), std::move(question));
    if (!yes || !view)
        co_return;
    OnCallRunWrite write = [fp = policy.fingerprint, pid = policy.id, sid = step.id](
                               std::shared_ptr<OrbendOnCallBoardClient> client, QString clientId, bool confirm,
                               bool) -> QCoro::Task<void> {
        QString policyId = pid, stepId = sid, expected = fp;
        co_await client->removeChainStep(std::move(clientId), std::move(policyId), std::move(stepId), confirm,
                                         std::move(expected));
    };
    QString action = QStringLiteral("Remove anyway"), success = QStringLiteral("Step removed");
    // Here the missing step is the proof, so a null result from stepOf is what passes.
    OnCallWriteEffect effect = chainEdit(
        policy, [sid = step.id](const ChainPolicy &p) { return stepOf(p, sid) == nullptr; }, true);
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

} // namespace vo

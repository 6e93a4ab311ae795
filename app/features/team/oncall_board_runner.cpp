// The board view's two runners: `_run` sends a write and answers the
// backend's refusals, `_delete` confirms and sends a delete and explains what
// still depends on the item. Each shows one outcome on the snack bar it took
// when it started, so the message shows even when the view went meanwhile.
// A write whose answer was lost is told as the board read again shows it:
// done, not done, or that it may have been saved.

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/team/oncall_board_view.h"
#include "app/features/team/team_write_refusal.h"
#include "lib/async/spawn.h"

namespace vo {

namespace {

// One first send and one more for each of the two confirmations `_run` can add, `confirm` and
// `confirmHandoff`: 1 + 2 = 3. A third confirmation flag would need a fourth send.
constexpr int kMostSends = 3;
constexpr std::chrono::seconds kOutcomeShown{4};
constexpr char16_t kDeleteGlyph = 0xE18E; // trash-2

// The pointer is null when no snack bar was found or it has been destroyed since; the message is
// then dropped silently.
void tell(const QPointer<SolvaneSnackHost> &messenger, const QString &text)
{
    if (messenger)
        messenger->show(text, kOutcomeShown);
}

} // namespace

// Sends the write through the board's `apply`, up to three times: a refusal that names a
// confirmation puts a question to the user, and a yes sends the same write again with that flag
// set. The parameters are taken by value because the coroutine outlives the call that starts it. A
// failure classed as `passOn` is rethrown to the caller once the busy flag is cleared.
QCoro::Task<void> OnCallBoardView::_run(QString actionLabel, OnCallRunWrite write, QString successText,
                                        OnCallWriteEffect effect)
{
    // A tap during a running write is dropped without a message. Nothing suspends between this
    // test and `setBusy(true)`, so two runs cannot both pass it.
    if (m_state.busy)
        co_return;
    // The view may be destroyed at any `co_await` below. After one, `self` has to be tested before
    // `this` or a member is touched; what is needed regardless of the view is copied into locals
    // here.
    const QPointer<OnCallBoardView> self(this);
    const QPointer<SolvaneSnackHost> messenger = SolvaneSnackHost::of(this);
    reactive::Container &container = m_container;
    const QString clientId = m_clientId;
    const QString siteName = m_siteName;
    OnCallBoardData &board = container.notifier(onCallBoardDataProvider(clientId));
    // Kept in the coroutine's frame until the run ends, because `board` is a plain reference that
    // is used again after each suspension.
    auto hold = board.hold();
    // Taken before the send, since `apply` publishes a newer board and the comparison after a lost
    // answer needs the old one. It is the unknown board if a read is under way or the last one
    // failed.
    const OnCallBoard before = board.shown();
    setBusy(true);
    // Ends the run: the busy flag is cleared where the view still stands.
    const auto finish = [self] {
        if (self)
            self->setBusy(false);
    };

    // An agreed flag stays set for the sends that follow. With a hand-off question first and
    // another one after it, the sends carry (false, false), (false, true) and (true, true).
    bool confirm = false, confirmHandoff = false;
    for (int send = 1; send <= kMostSends; ++send) {
        // `write` is copied, not moved, so that the next round can send it again. The captures
        // live in the closure and not in the coroutine it starts; `apply` holds the closure as its
        // own parameter until the write has ended, which keeps them valid.
        OnCallWrite attempt = [write, confirm,
                               confirmHandoff](std::shared_ptr<OrbendOnCallBoardClient> client,
                                               QString site) -> QCoro::Task<void> {
            co_await write(std::move(client), std::move(site), confirm, confirmHandoff);
        };
        std::exception_ptr failure;
        try {
            // Returns after the write and the read that follows it, so the success text comes
            // after that read has ended. `reload` swallows read errors: the text speaks for the
            // write, not for a fresh board.
            co_await board.apply(std::move(attempt));
            tell(messenger, successText);
            finish();
            co_return;
        } catch (...) {
            // Kept for later because C++ allows no `co_await` inside a catch handler, and the
            // answers to a failure below have to wait for reads and questions.
            failure = std::current_exception();
        }
        // After a lost answer the board has been read again: what it shows decides.
        const OnCallWriteEnd end = onCallWriteEnd(failure, effect, before, board);
        // The busy flag is cleared first: nothing in this coroutine runs after the rethrow, and
        // the view would stay locked.
        if (end == OnCallWriteEnd::passOn) {
            finish();
            std::rethrow_exception(failure);
        }
        if (end != OnCallWriteEnd::refused) {
            // `apply` reads the board again after a success or an unknown outcome, not after other
            // failures, so this case asks for the read itself before the message is shown.
            if (end == OnCallWriteEnd::gone)
                co_await board.reload();
            tell(messenger, onCallWriteEndText(end, failure, successText));
            finish();
            co_return;
        }
        // The dereferences below are unchecked. They rely on `refused` being returned just for
        // failures in which `onCallRefusalOf` finds a refusal, so the two have to stay in step.
        const std::optional<OnCallRefusal> refusal = onCallRefusalOf(failure);
        // Tested before `confirmWith`, so a stale plan ends the run even if the refusal also names
        // a confirmation.
        if (refusal->code == QLatin1String("plan_stale")) {
            // The user starts again from the board as it stands now.
            co_await board.reload();
            tell(messenger, refusal->message);
            finish();
            co_return;
        }
        // The third send was refused too: no question whose answer could
        // not be sent, the backend's word instead.
        if (!refusal->confirmWith || !self || send == kMostSends) {
            tell(messenger, refusal->message);
            finish();
            co_return;
        }
        bool agreed = false;
        // Any other value of `confirmWith` falls to the general question below and sets `confirm`.
        if (*refusal->confirmWith == QLatin1String("confirmHandoff")) {
            agreed = co_await _confirmHandoff(*refusal);
            if (agreed)
                confirmHandoff = true;
        } else {
            // The label and the site name are copied before they are moved into the prompt: a
            // later round may ask again and still needs the originals.
            std::shared_ptr<OnCallPrompts> ask = prompts();
            OnCallRefusal question = *refusal;
            QString label = actionLabel;
            QString site = siteName;
            agreed = co_await ask->confirmConsequence(this, std::move(question), std::move(label),
                                                      std::move(site));
            if (agreed)
                confirm = true;
        }
        // The view went while the question was open. The answer is not sent, even if it was yes,
        // and there is no busy flag left to clear.
        if (!self)
            co_return;
        if (!agreed) {
            finish();
            co_return;
        }
    }
    finish();
}

// Returns the user's answer and leaves it to `_run` to set the flag and send again. With no
// subjects in the refusal, the backend's message takes their place, followed by a general sentence
// on who gets the pager.
QCoro::Task<bool> OnCallBoardView::_confirmHandoff(OnCallRefusal refusal)
{
    QString body;
    if (!refusal.subjects.isEmpty())
        body =
            refusal.subjects.join(QStringLiteral(", ")) +
            QStringLiteral(" is on call in this rotation right now and is not in the new order. Saving hands "
                           "the pager to whoever is first in the list, immediately.");
    else
        body = refusal.message +
               QStringLiteral("\n\nWhoever is first in the new order takes the pager immediately.");
    std::shared_ptr<OnCallPrompts> ask = prompts();
    SolvaneConfirmSpec question{QStringLiteral("Hand the pager over?"), body, QStringLiteral("Hand over")};
    co_return co_await ask->confirm(this, std::move(question));
}

// Asks first, then sends the delete once through `apply`. Unlike `_run` it has no second send: a
// `has_dependents` refusal opens the sheet that lists what blocks the delete, and other failures
// that are not passed on end as a message.
QCoro::Task<void> OnCallBoardView::_delete(QString cantDeleteTitle, QString confirmTitle,
                                           CantDeleteRows rowsOf, OnCallWrite remove, QString successText,
                                           OnCallWriteCheck gone)
{
    if (m_state.busy)
        co_return;
    const QPointer<OnCallBoardView> self(this);
    std::shared_ptr<OnCallPrompts> ask = prompts();
    SolvaneConfirmSpec question{confirmTitle,
                                QStringLiteral("Nobody is pointing at it, so nothing else changes."),
                                QStringLiteral("Delete")};
    const bool confirmed = co_await ask->confirm(this, std::move(question));
    // Both a no and a view that closed under the question end here, before anything is sent. The
    // lines below use `this` and depend on this test.
    if (!confirmed || !self)
        co_return;
    const QPointer<SolvaneSnackHost> messenger = SolvaneSnackHost::of(this);
    OnCallBoardData &board = m_container.notifier(onCallBoardDataProvider(m_clientId));
    auto hold = board.hold();
    const OnCallBoard before = board.shown();
    setBusy(true);

    std::exception_ptr failure;
    try {
        co_await board.apply(std::move(remove));
        tell(messenger, successText);
    } catch (...) {
        failure = std::current_exception();
    }
    // Describes the delete for `onCallWriteEnd`: `gone` is the caller's check for this one item.
    // It is used only after a failure, as a write that returned normally counts as `done` without
    // it.
    OnCallWriteEffect effect;
    effect.removes = true;
    effect.seen = std::move(gone);
    const OnCallWriteEnd end = failure ? onCallWriteEnd(failure, effect, before, board) : OnCallWriteEnd::done;
    if (end == OnCallWriteEnd::passOn) {
        if (self)
            self->setBusy(false);
        std::rethrow_exception(failure);
    }
    // `end` is tested before `refusal` is dereferenced; the order of the two conditions matters.
    if (const std::optional<OnCallRefusal> refusal = onCallRefusalOf(failure);
        end == OnCallWriteEnd::refused && refusal->code == QLatin1String("has_dependents")) {
        // The backend's list, not the board's: it is the newer of the two.
        if (self) {
            std::vector<CantDeleteRow> rows = rowsOf(refusal->dependents);
            QString title = cantDeleteTitle;
            co_await ask->showCantDeleteSheet(this, std::move(rows), std::move(title));
        }
    } else if (failure) {
        // As in `_run`, `apply` has not read the board again for this case.
        if (end == OnCallWriteEnd::gone)
            co_await board.reload();
        tell(messenger, onCallWriteEndText(end, failure, successText));
    }
    // Reached after the sheet has closed too, so the view stays busy while it is open, and may
    // have gone by then.
    if (self)
        self->setBusy(false);
}

// Works out the row's values without making a widget. One blocker gives its sentence as the
// subtitle; three give the first one's sentence and " And 2 more."; a blocked item with an empty
// list gets no subtitle.
SettingRowParts OnCallBoardView::_deleteRowParts(const Deletable &deletable, const QString &title)
{
    SettingRowParts row;
    row.label = title;
    row.kind = SolvaneRowKind::action;
    row.leadingGlyph = kDeleteGlyph;
    if (!deletable.ok) {
        row.attention = true;
        row.value = QStringLiteral("Can't delete yet");
        if (deletable.blockedBy.size() == 1)
            row.subtitle = deletable.blockedBy.front().sentence();
        else if (deletable.blockedBy.size() > 1)
            row.subtitle = deletable.blockedBy.front().sentence() + QStringLiteral(" And ") +
                           QString::number(deletable.blockedBy.size() - 1) + QStringLiteral(" more.");
    }
    return row;
}

// The row is made without a parent, so the caller has to place it in a card or layout that owns
// it. While a write runs it gets no tap handler; the redraw that `setBusy(false)` causes makes a
// row that has one.
QWidget *OnCallBoardView::_deleteRow(const Deletable &deletable, const QString &title,
                                     std::function<void()> action)
{
    const SettingRowParts parts = _deleteRowParts(deletable, title);
    auto *row = new SolvaneSettingRow(parts.label);
    row->setObjectName(QStringLiteral("oncall-delete-row"));
    row->setKind(parts.kind);
    row->setLeadingGlyph(parts.leadingGlyph);
    row->setAttention(parts.attention);
    row->setValue(parts.value);
    row->setSubtitle(parts.subtitle);
    // Also when the delete is blocked: the flow then says by what.
    if (!m_state.busy)
        row->setOnTap(std::move(action));
    return row;
}

// Keeps the order of the blockers. `_jumpTo` knows schedules and policies that are on the given
// `board`; for another kind, or an id this board lacks, it returns an empty function and the row
// has nowhere to lead.
std::vector<CantDeleteRow> OnCallBoardView::_dependentRows(const OnCallBoard &board,
                                                           const std::vector<DeleteBlocker> &blockers)
{
    std::vector<CantDeleteRow> rows;
    for (const DeleteBlocker &b : blockers)
        rows.push_back(CantDeleteRow{b, _jumpTo(board, b)});
    return rows;
}

namespace {

struct DeleteTexts {
    QString confirmTitle;
    QString cantDeleteTitle;
    QString success;
};

// For the name "Nights" and "rotation" this gives "Delete the Nights rotation?", "Can't delete
// Nights yet" and "Nights deleted". `what` is read as Latin-1.
DeleteTexts deleteTexts(const QString &name, const char *what)
{
    return {QStringLiteral("Delete the ") + name + u' ' + QLatin1String(what) + u'?',
            QStringLiteral("Can't delete ") + name + QStringLiteral(" yet"),
            name + QStringLiteral(" deleted")};
}

} // namespace

// Goes by the verdict that came with the board: a blocked policy opens the sheet at once and
// nothing is sent, otherwise `_delete` takes over and the backend may still refuse. Board and
// policy are copies, because the cards they came from can be redrawn while this waits.
QCoro::Task<void> OnCallBoardView::_deletePolicy(OnCallBoard board, ChainPolicy policy)
{
    // An item without a `deletable` verdict is left alone, with no message.
    if (refuseTeamWriteOnDemo(this, m_container) || !policy.deletable)
        co_return;
    const DeleteTexts texts = deleteTexts(policy.name, "escalation policy");
    const QPointer<OnCallBoardView> self(this);
    if (!policy.deletable->ok) {
        std::shared_ptr<OnCallPrompts> ask = prompts();
        std::vector<CantDeleteRow> rows = _dependentRows(board, policy.deletable->blockedBy);
        QString title = texts.cantDeleteTitle;
        co_await ask->showCantDeleteSheet(this, std::move(rows), std::move(title));
        co_return;
    }
    // Called later, with the blockers from the backend's refusal, hence the weak pointer to the
    // view and the copy of the board for looking up jump targets.
    CantDeleteRows rowsOf = [self, board](const std::vector<DeleteBlocker> &blockers) {
        return self ? self->_dependentRows(board, blockers) : std::vector<CantDeleteRow>();
    };
    OnCallWrite remove = [id = policy.id](std::shared_ptr<OrbendOnCallBoardClient> client,
                                          QString clientId) -> QCoro::Task<void> {
        // Copied so that the argument can be moved on while the closure keeps its own id.
        QString policyId = id;
        co_await client->deletePolicy(std::move(clientId), std::move(policyId));
    };
    QString cant = texts.cantDeleteTitle, confirm = texts.confirmTitle, success = texts.success;
    // The last argument recognises this policy's absence by id, for a delete whose answer was
    // lost.
    co_await _delete(std::move(cant), std::move(confirm), std::move(rowsOf), std::move(remove),
                     std::move(success), policyGoneSeen(policy.id));
}

// Follows the steps of `_deletePolicy` with the rotation's own verdict, client call and check; a
// change to the order of the steps there usually belongs here and in `_deleteSchedule` too.
QCoro::Task<void> OnCallBoardView::_deleteRotation(OnCallBoard board, BoardRotation rotation)
{
    if (refuseTeamWriteOnDemo(this, m_container) || !rotation.deletable)
        co_return;
    const DeleteTexts texts = deleteTexts(rotation.name, "rotation");
    const QPointer<OnCallBoardView> self(this);
    // The board's verdict may be older than the backend's. A block is taken at its word here,
    // while an ok is tested again by the backend when the delete is sent.
    if (!rotation.deletable->ok) {
        std::shared_ptr<OnCallPrompts> ask = prompts();
        std::vector<CantDeleteRow> rows = _dependentRows(board, rotation.deletable->blockedBy);
        QString title = texts.cantDeleteTitle;
        co_await ask->showCantDeleteSheet(this, std::move(rows), std::move(title));
        co_return;
    }
    CantDeleteRows rowsOf = [self, board](const std::vector<DeleteBlocker> &blockers) {
        return self ? self->_dependentRows(board, blockers) : std::vector<CantDeleteRow>();
    };
    OnCallWrite remove = [id = rotation.id](std::shared_ptr<OrbendOnCallBoardClient> client,
                                            QString clientId) -> QCoro::Task<void> {
        QString rotationId = id;
        co_await client->deleteRotation(std::move(clientId), std::move(rotationId));
    };
    QString cant = texts.cantDeleteTitle, confirm = texts.confirmTitle, success = texts.success;
    co_await _delete(std::move(cant), std::move(confirm), std::move(rowsOf), std::move(remove),
                     std::move(success), rotationGoneSeen(rotation.id));
}

// The schedule's variant of the same path. The id travels twice: in `remove` to name what to
// delete, and in `scheduleGoneSeen` to look for it on the board read afterwards.
QCoro::Task<void> OnCallBoardView::_deleteSchedule(OnCallBoard board, BoardSchedule schedule)
{
    if (refuseTeamWriteOnDemo(this, m_container) || !schedule.deletable)
        co_return;
    const DeleteTexts texts = deleteTexts(schedule.name, "schedule");
    const QPointer<OnCallBoardView> self(this);
    if (!schedule.deletable->ok) {
        std::shared_ptr<OnCallPrompts> ask = prompts();
        std::vector<CantDeleteRow> rows = _dependentRows(board, schedule.deletable->blockedBy);
        QString title = texts.cantDeleteTitle;
        co_await ask->showCantDeleteSheet(this, std::move(rows), std::move(title));
        co_return;
    }
    CantDeleteRows rowsOf = [self, board](const std::vector<DeleteBlocker> &blockers) {
        return self ? self->_dependentRows(board, blockers) : std::vector<CantDeleteRow>();
    };
    OnCallWrite remove = [id = schedule.id](std::shared_ptr<OrbendOnCallBoardClient> client,
                                            QString clientId) -> QCoro::Task<void> {
        QString scheduleId = id;
        co_await client->deleteSchedule(std::move(clientId), std::move(scheduleId));
    };
    QString cant = texts.cantDeleteTitle, confirm = texts.confirmTitle, success = texts.success;
    co_await _delete(std::move(cant), std::move(confirm), std::move(rowsOf), std::move(remove),
                     std::move(success), scheduleGoneSeen(schedule.id));
}

} // namespace vo

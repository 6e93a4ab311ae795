// The rotation cards of the on-call tab and their edits: handing the pager
// over, the order of participants, the settings, and new rotations.

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/team/escalation_timeline.h"
#include "app/features/team/oncall_board_flows.h"
#include "app/features/team/oncall_time.h"
#include "app/features/team/rotation_order_strip.h"
#include "app/features/team/team_write_refusal.h"
#include "lib/async/spawn.h"

namespace vo {

namespace {

// Builds the card for one rotation and carries out edits to rotations as coroutines. The card's
// handlers keep a guarded view, one shared copy of the board and their own copy of the rotation,
// and a tap starts a flow from these. A hand-over, order or settings flow checks the view, waits
// for a dialog, checks the view again, and passes a write and an effect to the view's _run. The
// write sends the fingerprint the rotation had when its card was built, and the effect holds a
// test that recognises the edit in a rotation. Creating a rotation takes the same path, but has no
// fingerprint to send.
void startRotationFlow(QCoro::Task<void> task)
{
    // A task has a single owner and can only be moved, so the caller gives it up here and cannot
    // await it afterwards.
    async::spawn(std::move(task), QStringLiteral("on-call rotation edit"));
}

// The participants' ids in the order of their positions.
QStringList orderOf(const BoardRotation &rotation)
{
    // Sorts a copy, since the rotation is const. The sort is stable, so participants with equal
    // positions keep the order they came in. With a at position 2, b at 0 and c at 1, the result
    // is b, c, a.
    std::vector<RotationParticipant> by = rotation.participants;
    std::stable_sort(by.begin(), by.end(), [](const RotationParticipant &a, const RotationParticipant &b) {
        return a.position < b.position;
    });
    QStringList ids;
    for (const RotationParticipant &p : by)
        ids << p.goalertUserId;
    return ids;
}

// False when the rotation has no active participant, so an empty rotation is held by nobody,
// whatever id is asked about.
bool holds(const BoardRotation &rotation, const QString &userId)
{
    return rotation.activeParticipant && rotation.activeParticipant->goalertUserId == userId;
}

SolvaneButton *rotationButton(const QString &label, const QString &key, bool busy, std::function<void()> onPressed)
{
    auto *b = new SolvaneButton(label);
    b->setObjectName(key);
    b->setVariant(SolvaneButtonVariant::secondary);
    // A busy card still gets the button, but with an empty handler, so the layout stays the same
    // while nothing can be started from it.
    b->setOnPressed(busy ? std::function<void()>() : std::move(onPressed));
    return b;
}

} // namespace

// Runs on each drawing of the rotation and reads rights and busy state once at the start. The
// handlers outlive this call, so they capture copies and never the reference parameters.
QWidget *OnCallBoardFlows::rotationCard(OnCallBoardView &view, const OnCallBoard &board, const BoardRotation &rotation,
                                        const QDateTime &now)
{
    // Handlers and flows hold this guard instead of a plain reference, because the view may be
    // gone by the time a tap or a dialog answer arrives.
    const View self(&view);
    const bool canManage = view.container().read(onCallRightsProvider(view.clientId())).canManage;
    // While a write runs, or while the view may not change anything, the
    // card offers nothing to tap.
    const bool busy = view.busy() || view.actionsOff().has_value();
    // One copy of the board for every action of the card, not one per action.
    const auto shared = std::make_shared<const OnCallBoard>(board);
    auto *card = new SolvaneSettingCard(rotation.name.toUpper());
    card->setObjectName(QStringLiteral("rotation-card"));
    card->setDescription(rotation.describeCadence() + QStringLiteral(" \u00B7 times in ") +
                         (rotation.timeZone.isEmpty() ? QStringLiteral("the rotation\u2019s own zone") : rotation.timeZone));
    if (!rotation.participants.empty()) {
        // Left empty unless the viewer may manage and nothing is running. The strip is drawn in
        // either case, just without a handler for a tapped participant.
        std::function<void(const RotationParticipant &)> onParticipant;
        if (canManage && !busy)
            onParticipant = [self, shared, rotation](const RotationParticipant &p) {
                startRotationFlow(_handOverTo(self, shared, rotation, p));
            };
        card->addRow(
            rotationStripForCard(new RotationOrderStrip(rotation, board, now, std::move(onParticipant)), rotation, now));
    } else {
        auto *row = new SolvaneSettingRow(QStringLiteral("Nobody is in this rotation"));
        row->setObjectName(QStringLiteral("rotation-nobody"));
        row->setKind(SolvaneRowKind::readOnly);
        row->setAttention(true);
        row->setSubtitle(QStringLiteral("It pages no one, and any chain step pointing at it stops there."));
        card->addRow(row);
    }
    // Only the first of the hand-off times is shown, so the list must not be empty when front() is
    // read below.
    if (!rotation.nextHandoffTimes.empty()) {
        card->addRow(new SolvaneRowDivider());
        auto *row = new SolvaneSettingRow(QStringLiteral("Next hand-off"));
        row->setObjectName(QStringLiteral("rotation-next-handoff"));
        row->setKind(SolvaneRowKind::readOnly);
        // Shown in the device's zone, as every time on the page is; under a
        // heading that names the rotation's zone, its clock there too.
        const QDateTime &handoff = rotation.nextHandoffTimes.front();
        // An empty answer means there is no second clock to show, and the separator is then left
        // out with it.
        const QString there = inZoneClock(handoff, rotation.timeZone);
        row->setSubtitle(formatDayTime(handoff, now) + (there.isEmpty() ? QString() : SolvaneFormats::separator() + there));
        row->setValue(formatUntil(rotation.nextHandoffTimes.front(), now));
        card->addRow(row);
    }
    if (canManage) {
        card->addRow(view._actions(
            {rotationButton(QStringLiteral("Change the order"), QStringLiteral("rotation-order"), busy,
                            [self, shared, rotation] { startRotationFlow(_editParticipants(self, *shared, rotation)); }),
             rotationButton(QStringLiteral("Settings"), QStringLiteral("rotation-settings"), busy,
                            [self, shared, rotation] {
                                // This handler reads the clock through the view before the flow
                                // gets a chance to check it, so it needs its own test. The clock
                                // is read at the tap, so the editor starts from that moment and
                                // not from the time the card was drawn.
                                if (self)
                                    startRotationFlow(_rotationSettings(
                                        self, *shared, rotation, self->container().read(onCallClockProvider)()));
                            })}));
        // The row exists only when the board sent a deletable value, which is also what makes the
        // dereference below valid.
        if (rotation.deletable) {
            card->addRow(new SolvaneRowDivider());
            card->addRow(view._deleteRow(*rotation.deletable, QStringLiteral("Delete this rotation"),
                                         [self, shared, rotation] {
                                             if (self)
                                                 startRotationFlow(self->_deleteRotation(*shared, rotation));
                                         }));
        }
    }
    return card;
}

// Words the question for three cases: a holder this rotation is paging now, a holder it is not
// paging, and no known holder. With A taking over from a paged B it reads "A takes the pager
// immediately, and B stops being paged by this rotation.", followed by the note on the order.
QString OnCallBoardFlows::handOverBody(const OnCallBoard &board, const BoardRotation &rotation,
                                       const RotationParticipant &participant, const QDateTime &now)
{
    const std::optional<RotationParticipant> &active = rotation.activeParticipant;
    const QString rest = QStringLiteral(" The order does not change; the next hand-off still happens on schedule.");
    QString body = participant.label + QStringLiteral(" takes the pager immediately, and ");
    // Claiming that the holder stops being paged would be false if this rotation is not paging
    // them now, so that case gets its own sentence. Without a holder the test is skipped and the
    // last return speaks of whoever holds it now.
    if (active && !rotationHolderPagedNow(board, rotation, now))
        return body + active->label +
               QStringLiteral(" gives up the turn, though this rotation is not paging them right now.") + rest;
    return body + (active ? active->label : QStringLiteral("whoever holds it now")) +
           QStringLiteral(" stops being paged by this rotation.") + rest;
}

// Returns an empty string when there is nothing to warn about: the person is not on the board, or
// is both reachable and paged.
QString OnCallBoardFlows::handOverWarning(const OnCallBoard &board, const RotationParticipant &participant)
{
    const BoardPerson *person = board.person(participant.goalertUserId);
    if (!person || (person->reachable && personPaged(board, *person)))
        return QString();
    // Asked before reachability is mentioned. Someone who is neither paged nor reachable therefore
    // gets the demo wording, and the last text is left for people who are paged but cannot be
    // reached.
    if (!personPaged(board, *person))
        return participant.label +
               QStringLiteral(" is a demo account and is not paged by design, so while they hold the pager this "
                              "rotation pages nobody.");
    return participant.label +
           QStringLiteral(" has no working way to be reached, so while they hold the pager this rotation pages "
                          "nobody.");
}

// All parameters are taken by value so that they live in the coroutine frame. The card that
// started the flow may be rebuilt while the question is open.
QCoro::Task<void> OnCallBoardFlows::_handOverTo(View view, std::shared_ptr<const OnCallBoard> board,
                                                BoardRotation rotation, RotationParticipant participant)
{
    // The view is tested first because the second test dereferences it. Both come before any
    // dialog, so a refused viewer is not asked a question whose answer would be thrown away.
    if (!view || refuseTeamWriteOnDemo(view, view->container()))
        co_return;
    // Refers into the rotation parameter, which the coroutine frame owns, so it stays valid across
    // the awaits.
    const std::optional<RotationParticipant> &active = rotation.activeParticipant;
    // Tapping the current holder changes nothing. A choice dialog with an empty list serves as the
    // notice, and the flow ends without a write.
    if (active && active->goalertUserId == participant.goalertUserId) {
        std::vector<OnCallChoice<int>> none;
        QString title = participant.label;
        std::optional<QString> note = QStringLiteral("They are on call in ") + rotation.name +
                                      QStringLiteral(" right now. Change the order from the rotation itself to move "
                                                     "anyone else.");
        std::optional<QString> empty = QStringLiteral("Nothing to change here.");
        co_await showOnCallChoice<int>(view.data(), std::move(none), std::move(title), std::move(note), std::move(empty));
        co_return;
    }
    // Read when the question is put together, so the sentence about who is being paged matches
    // this moment and not the time the card was drawn.
    const QDateTime now = view->container().read(onCallClockProvider)();
    SolvaneConfirmSpec question{QStringLiteral("Hand ") + rotation.name + QStringLiteral(" to ") + participant.label +
                                    u'?',
                                handOverBody(*board, rotation, participant, now), QStringLiteral("Hand over"),
                                handOverWarning(*board, participant)};
    // The local shared pointer keeps the prompts alive for the whole await, even if the view that
    // supplied them goes away meanwhile.
    std::shared_ptr<OnCallPrompts> ask = view->prompts();
    const bool yes = co_await ask->confirm(view.data(), std::move(question));
    if (!yes || !view)
        co_return;
    // The values are captured by copy, so the write does not depend on this frame. It takes no
    // confirmation flags into account; the two bool parameters are there only to fit
    // OnCallRunWrite.
    OnCallRunWrite write = [fp = rotation.fingerprint, uid = participant.goalertUserId, rid = rotation.id](
                               std::shared_ptr<OrbendOnCallBoardClient> client, QString clientId, bool,
                               bool) -> QCoro::Task<void> {
        // Captures belong to the closure and not to the coroutine frame, so they are copied into
        // locals before the first suspension. Copying also leaves the closure intact if it is
        // called again.
        QString rotationId = rid, userId = uid, expected = fp;
        co_await client->setRotationActive(std::move(clientId), std::move(rotationId), std::move(userId),
                                           std::move(expected));
    };
    QString action = QStringLiteral("Hand over anyway"),
            success = participant.label + QStringLiteral(" is on call in ") + rotation.name;
    // The hand-over counts as seen in a rotation whose active participant is the chosen person.
    OnCallWriteEffect effect{false, rotationEditSeen(rotation.id, rotation.fingerprint,
                                                     [uid = participant.goalertUserId](
                                                         const BoardRotation &r) { return holds(r, uid); })};
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

QCoro::Task<void> OnCallBoardFlows::_editParticipants(View view, OnCallBoard board, BoardRotation rotation)
{
    if (!view || refuseTeamWriteOnDemo(view, view->container()))
        co_return;
    // The editor receives its own copies to consume. The rotation itself is needed afterwards for
    // its id, name and fingerprint.
    std::vector<BoardPerson> people = board.people;
    BoardRotation edited = rotation;
    const std::optional<ParticipantsOrder> order =
        co_await showParticipantsEditor(view.data(), std::move(people), std::move(edited));
    if (!order || !view)
        co_return;
    // Unlike the other writes here, this one passes both confirmation flags on to the client, so
    // the same closure can be called first without and then with them.
    OnCallRunWrite write = [fp = rotation.fingerprint, o = *order, rid = rotation.id](
                               std::shared_ptr<OrbendOnCallBoardClient> client, QString clientId, bool confirm,
                               bool confirmHandoff) -> QCoro::Task<void> {
        QString rotationId = rid, expected = fp;
        QStringList ids = o.orderedUserIds;
        std::optional<QString> keep = o.keepOnCall;
        co_await client->setRotationParticipants(std::move(clientId), std::move(rotationId), std::move(ids),
                                                 std::move(keep), std::move(expected), confirm, confirmHandoff);
    };
    QString action = QStringLiteral("Save anyway"), success = rotation.name + QStringLiteral(" order saved");
    OnCallWriteEffect effect{
        false, rotationEditSeen(rotation.id, rotation.fingerprint, [o = *order](const BoardRotation &r) {
            // The order is compared by position and must match in full. The holder is compared
            // only if the editor asked to keep someone on call; otherwise any holder will do.
            return orderOf(r) == o.orderedUserIds && (!o.keepOnCall || holds(r, *o.keepOnCall));
        })};
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

QCoro::Task<void> OnCallBoardFlows::_rotationSettings(View view, OnCallBoard board, BoardRotation rotation,
                                                      QDateTime now)
{
    if (!view || refuseTeamWriteOnDemo(view, view->container()))
        co_return;
    // Copied out because the editor takes ownership of what it is given, as with the participants
    // editor.
    std::vector<BoardPerson> people = board.people;
    // Passing the current rotation is what makes this an edit; _createRotation calls the same
    // editor without it.
    std::optional<BoardRotation> current = rotation;
    const std::optional<RotationSettings> settings =
        co_await showRotationEditor(view.data(), now, std::move(people), std::move(current));
    if (!settings || !view)
        co_return;
    OnCallRunWrite write = [fp = rotation.fingerprint, s = *settings, rid = rotation.id](
                               std::shared_ptr<OrbendOnCallBoardClient> client, QString clientId, bool,
                               bool) -> QCoro::Task<void> {
        QString rotationId = rid, name = s.name, zone = s.timeZone, expected = fp;
        std::optional<QDateTime> first;
        // The first hand-off is sent only if it was changed in the editor. Otherwise the optional
        // stays empty, so a save that only renames the rotation carries no hand-off time.
        if (s.handoffChanged)
            first = s.firstHandoffAt;
        const RotationCadence cadence = s.cadence;
        const int length = s.shiftLength;
        co_await client->updateRotationSettings(std::move(clientId), std::move(rotationId), std::move(name),
                                                std::move(zone), cadence, length, std::move(first), std::move(expected));
    };
    QString action = QStringLiteral("Save"), success = rotation.name + QStringLiteral(" saved");
    OnCallWriteEffect effect{
        false, rotationEditSeen(rotation.id, rotation.fingerprint, [s = *settings](const BoardRotation &r) {
            // All four values must match. A rotation with the new name but still the old shift
            // length does not count as saved.
            return r.name == s.name && r.timeZone == s.timeZone && r.cadence == s.cadence &&
                   r.shiftLength == s.shiftLength;
        })};
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

QCoro::Task<void> OnCallBoardFlows::_createRotation(View view, OnCallBoard board, QDateTime now)
{
    // The same two checks as in the edits, made before the editor opens.
    if (!view || refuseTeamWriteOnDemo(view, view->container()))
        co_return;
    std::vector<BoardPerson> people = board.people;
    const std::optional<RotationSettings> settings = co_await showRotationEditor(view.data(), now, std::move(people));
    if (!settings || !view)
        co_return;
    OnCallRunWrite write = [s = *settings](std::shared_ptr<OrbendOnCallBoardClient> client, QString clientId, bool,
                                           bool) -> QCoro::Task<void> {
        QString name = s.name, zone = s.timeZone;
        // A new rotation has no earlier hand-off to keep, so the time is sent without looking at
        // handoffChanged.
        QDateTime first = s.firstHandoffAt;
        QStringList participants = s.participants;
        const RotationCadence cadence = s.cadence;
        const int length = s.shiftLength;
        co_await client->createRotation(std::move(clientId), std::move(name), std::move(zone), cadence, length,
                                        std::move(first), std::move(participants));
    };
    QString action = QStringLiteral("Create"), success = settings->name + QStringLiteral(" created");
    // There is no id or fingerprint to look for before the rotation exists, so the new one is
    // recognised by its name.
    OnCallWriteEffect effect{false, rotationCreatedSeen(settings->name)};
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

} // namespace vo

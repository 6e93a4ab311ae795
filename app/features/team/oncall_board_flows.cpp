// The schedule cards of the on-call tab, their edits and cover with Undo,
// and the cards the board view asks for.

#include "app/features/team/oncall_board_flows.h"

#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/team/oncall_card.h"
#include "app/features/team/oncall_time.h"
#include "app/features/team/oncall_week_card.h"
#include "app/features/team/team_write_refusal.h"
#include "lib/async/spawn.h"


namespace vo {

namespace {

// Builds the schedule cards and walks the user through schedule edits and cover. A tap starts a
// detached coroutine, which asks its questions in dialogs and then hands a write, together with a
// test for its effect, to the view's _run. Cover goes to the board notifier directly instead,
// because its outcome and its Undo live in the snack bar and may outlast the view. Flows work on
// copies of the board as the user saw it, and hour edits and removals send that schedule's
// fingerprint. The view can vanish while a dialog is open, so its handle is tested again after
// each one.
constexpr char16_t kFlowAddGlyph = 0xE13D; // plus
constexpr std::chrono::seconds kCoverShown{4};

// Tap handlers are plain functions and cannot co_await, so the task goes to spawn and carries on
// after the handler has returned. The flows therefore take their arguments by value: a reference
// into the card or the handler's captures could dangle after the first suspension.
void startFlow(QCoro::Task<void> task)
{
    async::spawn(std::move(task), QStringLiteral("on-call edit"));
}

// Sets a person's hours on the schedule as the board showed it.
OnCallRunWrite hoursWrite(const BoardSchedule &schedule, const QString &goalertUserId, const HoursSet &hours)
{
    // The fingerprint is captured when the write is made, from the schedule the user was looking
    // at, not when it is sent. The two flags stay unnamed because setSchedulePerson takes no
    // confirmation, unlike removeSchedulePerson.
    return [fp = schedule.fingerprint, id = goalertUserId, h = hours, sid = schedule.id](
               std::shared_ptr<OrbendOnCallBoardClient> client, QString clientId, bool, bool) -> QCoro::Task<void> {
        // Captures are const in this lambda and belong to the lambda object, not to the
        // coroutine's frame. They are copied into locals, which can then be moved into the call
        // without spoiling the captures.
        QString scheduleId = sid, userId = id, expected = fp;
        HoursSet set = h;
        co_await client->setSchedulePerson(std::move(clientId), std::move(scheduleId), std::move(userId), std::move(set),
                                           std::move(expected));
    };
}

// One key per window of hours, as the board words a rule back: its days and,
// unless it lasts all day, its times. Sorted, for the order does not matter.
QStringList hoursKeys(const std::vector<ScheduleRule> &rules)
{
    QStringList keys;
    for (const ScheduleRule &r : rules) {
        // A copy, so that sorting the days leaves the caller's rule as it was.
        QStringList days = r.weekdays;
        days.sort();
        // A window 09:00 to 17:00 on wed and mon gives "09:00-17:00|mon,wed"; an all-day one on
        // the same days gives "all|mon,wed", whatever its start and end hold.
        keys << (r.allDay ? QStringLiteral("all") : r.start + u'-' + r.end) + u'|' + days.join(u',');
    }
    // Two windows in either order now give equal lists. Duplicates are kept, so the same window
    // twice does not equal it once.
    keys.sort();
    return keys;
}

// Turns the edited windows into rules and uses the overload above, so that what was sent and what
// the board reports are keyed by one piece of code. An absent time becomes an empty string.
QStringList hoursKeys(const HoursSet &hours)
{
    std::vector<ScheduleRule> rules;
    for (const HoursIntent &w : hours.windows) {
        ScheduleRule r;
        r.allDay = w.allDay;
        r.start = w.startTime.value_or(QString());
        r.end = w.endTime.value_or(QString());
        r.weekdays = w.weekdays;
        rules.push_back(std::move(r));
    }
    return hoursKeys(rules);
}

// Returns a pointer into the schedule's own targets, valid only as long as that schedule, or null
// when the person is not a target. The kind is compared as well as the id because the targets also
// include rotations.
const ScheduleTarget *personOn(const BoardSchedule &schedule, const QString &goalertUserId)
{
    for (const ScheduleTarget &t : schedule.targets)
        if (t.kind == QLatin1String("user") && t.id == goalertUserId)
            return &t;
    return nullptr;
}

// Hours set: the person is on the schedule with exactly those windows.
OnCallWriteEffect hoursSeen(const BoardSchedule &schedule, const QString &goalertUserId,
                            const HoursSet &hours)
{
    // The leading false marks an edit that takes nothing away, where _removePerson passes true.
    // The wanted keys are worked out once here, and the fingerprint is the one from before the
    // edit.
    return {false, scheduleEditSeen(schedule.id, schedule.fingerprint,
                                    [id = goalertUserId, keys = hoursKeys(hours)](const BoardSchedule &s) {
                                        // Being on the schedule is not enough: a person who was
                                        // there before with other hours, or with one window more,
                                        // does not count as this edit having arrived.
                                        const ScheduleTarget *t = personOn(s, id);
                                        return t && hoursKeys(t->rules) == keys;
                                    })};
}

// The time comes from the container's clock provider, so the container decides what now is. The
// view must be alive.
QDateTime clockNow(const OnCallBoardView &view)
{
    return view.container().read(onCallClockProvider)();
}

} // namespace

// ---- cards the view asks for ---------------------------------------------------

QWidget *OnCallBoardFlows::weekCard(OnCallBoardView &view, const OnCallBoard &board, const QDateTime &now)
{
    // The card's callback holds the guarded handle and tests it, since it may be called when the
    // view is already gone.
    const View self(&view);
    return new OnCallWeekCard(board, now, view._weekOpen(), [self](bool open) {
        if (self)
            self->setWeekOpen(open);
    });
}

QWidget *OnCallBoardFlows::scheduleCard(OnCallBoardView &view, const OnCallBoard &board, const BoardSchedule &schedule,
                                        const QDateTime &now)
{
    const View self(&view);
    // The right to manage decides the shape of the card: which rows are actions and whether there
    // are buttons. Being busy only takes the handlers away, so the card keeps its layout while a
    // write runs.
    const bool canManage = view.container().read(onCallRightsProvider(view.clientId())).canManage;
    // While a write runs, or while the view may not change anything, the
    // card offers nothing to tap.
    const bool busy = view.busy() || view.actionsOff().has_value();
    // One copy of the board for every action of the card, not one per action.
    const auto shared = std::make_shared<const OnCallBoard>(board);
    OnCallCardContent card;
    card.title = schedule.name.toUpper();
    card.description = zoneNote(schedule.timeZone);
    const auto row = [](const QString &title, const QString &key, SolvaneRowKind kind) {
        OnCallCardRow r;
        r.key = key;
        r.row.label = title;
        r.row.kind = kind;
        return r;
    };
    const std::vector<ScheduleTarget> people = schedule.people();
    for (const ScheduleTarget &t : people) {
        OnCallCardRow r = row(t.label, QStringLiteral("schedule-person-") + t.id,
                              canManage ? SolvaneRowKind::action : SolvaneRowKind::readOnly);
        r.row.subtitle = t.rules.empty() ? QStringLiteral("On the schedule, but no hours set \u2014 never on call")
                                         : t.describeHours();
        // The empty case must come first, for front() on an empty vector is undefined. Looking at
        // the first window alone is enough for "Always": all day on seven days already fills the
        // week, and further windows cannot add to it.
        if (t.rules.empty())
            r.row.value = QStringLiteral("No hours");
        else if (t.rules.front().allDay && t.rules.front().weekdays.size() == 7)
            r.row.value = QStringLiteral("Always");
        r.row.attention = !t.everFires();
        // The capture copies t, which refers into a local vector that ends with this function,
        // long before a tap.
        if (canManage && !busy)
            r.onTap = [self, shared, schedule, t] { startFlow(_personActions(self, *shared, schedule, t)); };
        card.rows.push_back(std::move(r));
    }
    // Rotation rows stay read-only even for someone who may manage, and get no handler.
    for (const ScheduleTarget &t : schedule.rotations()) {
        OnCallCardRow r = row(t.label, QStringLiteral("schedule-rotation-") + t.id, SolvaneRowKind::readOnly);
        r.row.subtitle = QStringLiteral("Whoever holds this rotation is on call here. Taking a rotation off a schedule "
                                        "is done in the GoAlert browser.");
        r.row.value = QStringLiteral("Rotation");
        card.rows.push_back(std::move(r));
    }
    // Tests all targets, not only people: a schedule that holds just a rotation is not empty.
    if (schedule.targets.empty()) {
        OnCallCardRow r =
            row(QStringLiteral("Nobody is on this schedule"), QStringLiteral("schedule-nobody"), SolvaneRowKind::readOnly);
        r.row.subtitle = QStringLiteral("It resolves to no one, so any chain step pointing at it pages nobody.");
        r.row.attention = true;
        card.rows.push_back(std::move(r));
    }
    if (schedule.temporaryBlockCount > 0) {
        // One block reads "1 temporary block in force", three read "3 temporary blocks in force".
        const qint64 n = schedule.temporaryBlockCount;
        OnCallCardRow r = row(QString::number(n) + QStringLiteral(" temporary ") +
                                  (n == 1 ? QStringLiteral("block") : QStringLiteral("blocks")) +
                                  QStringLiteral(" in force"),
                              QStringLiteral("schedule-blocks"), SolvaneRowKind::readOnly);
        r.row.subtitle = QStringLiteral("Inside a temporary block the hours above and every cover are ignored "
                                        "entirely. Blocks are authored in the GoAlert browser.");
        r.row.attention = true;
        card.rows.push_back(std::move(r));
    }
    // The shifts of the window, made only while the list is open (opening it draws the card again).
    const bool open = view._rotaOpen(schedule.id);
    // A board of 14 days gives "Next 14 days"; the length comes from the board, not from a
    // constant here.
    card.listLabel = QStringLiteral("Next ") + QString::number(board.days) + QStringLiteral(" days");
    card.listKey = QStringLiteral("schedule-shifts");
    card.listOpen = open;
    const QString id = schedule.id;
    // Set even while the card is busy, since opening the list edits nothing. The open state is
    // kept by the view under the schedule's id, so it survives the card being built anew.
    card.onListOpen = [self, id](bool open) {
        if (self)
            self->setRotaOpen(id, open);
    };
    if (open && schedule.shifts.empty()) {
        OnCallCardRow r = row(QStringLiteral("Nobody is on call in this window"), QStringLiteral("schedule-no-shifts"),
                              SolvaneRowKind::readOnly);
        r.row.subtitle = QStringLiteral("The hours above resolve to no shifts at all.");
        r.row.attention = true;
        card.listRows.push_back(std::move(r));
    }
    // With the list closed the condition fails at once and no shift row is made. Keys use the
    // shift's index because one person can hold several shifts, so a user id would not tell the
    // rows apart.
    for (size_t i = 0; open && i < schedule.shifts.size(); ++i) {
        const BoardShift &shift = schedule.shifts[i];
        OnCallCardRow r = row(shift.label, QStringLiteral("schedule-shift-%1").arg(i),
                              canManage ? SolvaneRowKind::action : SolvaneRowKind::readOnly);
        r.row.indent = true;
        // A shift that began before the window shows only its end, with words in place of the
        // start; the others show both ends.
        r.row.subtitle = shift.startsBeforeWindow
                             ? QStringLiteral("On call since before this window, until ") + formatDayTime(shift.end, now)
                             : formatDayTime(shift.start, now) + QStringLiteral(" \u2192 ") + formatDayTime(shift.end, now);
        if (shift.truncated)
            r.row.value = QStringLiteral("Runs on past this window");
        if (canManage && !busy) {
            // Copied out of the board, since person() gives a pointer that would not outlive it.
            // When the board does not know the person this stays empty, and the cover sheet opens
            // without anyone named as coming off.
            std::optional<BoardPerson> off;
            if (const BoardPerson *p = board.person(shift.goalertUserId))
                off = *p;
            r.onTap = [self, shared, schedule, now, off] { startFlow(_cover(self, *shared, schedule, now, off)); };
        }
        card.listRows.push_back(std::move(r));
    }
    if (canManage) {
        // While busy this yields an empty function, so the button stays on the card but has no
        // action.
        const auto pressed = [busy](std::function<void()> fn) { return busy ? std::function<void()>() : std::move(fn); };
        card.buttons.push_back({QStringLiteral("schedule-add-person"), QStringLiteral("Add someone"), kFlowAddGlyph,
                                pressed([self, shared, schedule] {
                                    startFlow(_addPersonToSchedule(self, *shared, schedule));
                                })});
        card.buttons.push_back({QStringLiteral("schedule-cover"), QStringLiteral("Cover a shift"), std::nullopt,
                                pressed([self, shared, schedule] {
                                    // The clock is read when the button is pressed, as the card
                                    // may have been standing for a while. That needs a live view,
                                    // hence the test before it; the flows that need no clock test
                                    // the handle themselves.
                                    if (self)
                                        startFlow(_cover(self, *shared, schedule, clockNow(*self), std::nullopt));
                                })});
        // Without delete information from the board there is no delete row at all.
        if (schedule.deletable) {
            OnCallCardRow r;
            r.key = QStringLiteral("oncall-delete-row");
            r.row = OnCallBoardView::_deleteRowParts(*schedule.deletable, QStringLiteral("Delete this schedule"));
            // Also when the delete is blocked: the flow then says by what.
            if (!busy)
                r.onTap = [self, shared, schedule] {
                    // _deleteSchedule is called on the view itself, so the handle has to be tested
                    // before the call and not inside the flow.
                    if (self)
                        startFlow(self->_deleteSchedule(*shared, schedule));
                };
            card.lastRow = std::move(r);
        }
    }
    // Made without a parent, so the caller has to take ownership of it.
    auto *widget = new OnCallCard(std::move(card));
    widget->setObjectName(QStringLiteral("schedule-card"));
    return widget;
}

// The board is not used, since a new schedule depends on nothing that is on it. The flow tests the
// view itself.
std::function<void()> OnCallBoardFlows::createSchedule(OnCallBoardView &view, const OnCallBoard &)
{
    const View self(&view);
    return [self] { startFlow(_createSchedule(self)); };
}

std::function<void()> OnCallBoardFlows::createRotation(OnCallBoardView &view, const OnCallBoard &board)
{
    const View self(&view);
    // The board is copied into the handler because the reference passed in may be gone by the time
    // of the press.
    return [self, board] {
        if (self)
            startFlow(_createRotation(self, board, clockNow(*self)));
    };
}

// Finds what the repair names on this board and returns the handler that opens the matching flow.
// When the policy, step or schedule is not on the board the result is an empty function, which
// callers must test before calling.
std::function<void()> OnCallBoardFlows::repair(OnCallBoardView &view, const OnCallBoard &board,
                                               const OnCallRepair &repair)
{
    const View self(&view);
    // Looked up for every kind, but a repair of a schedule need not name a policy, so only the two
    // step cases test the result.
    const auto policy = std::find_if(board.policies.begin(), board.policies.end(),
                                     [&](const ChainPolicy &p) { return p.id == repair.policyId; });
    switch (repair.kind) {
    case OnCallRepairKind::addStep:
        if (policy == board.policies.end())
            return {};
        // The policy is copied into the handler, for the iterator points into the caller's board.
        return [self, board, p = *policy] { startFlow(_addStep(self, board, p)); };
    case OnCallRepairKind::addStepTarget: {
        if (policy == board.policies.end())
            return {};
        const auto step = std::find_if(policy->steps.begin(), policy->steps.end(),
                                       [&](const ChainStep &s) { return s.id == repair.stepId; });
        if (step == policy->steps.end())
            return {};
        return [self, board, p = *policy, s = *step] { startFlow(_addStepTarget(self, board, p, s)); };
    }
    case OnCallRepairKind::addPersonToSchedule: {
        const BoardSchedule *s = board.schedule(repair.scheduleId);
        if (!s)
            return {};
        return [self, board, s = *s] { startFlow(_addPersonToSchedule(self, board, s)); };
    }
    }
    // Each case above returns, so only a value without a case gets here.
    return {};
}

// ---- wording ------------------------------------------------------------------------

QString OnCallBoardFlows::_coverConsequence(const CoverRequest &request, const BoardSchedule &schedule,
                                            const QDateTime &now)
{
    const QString w = formatWindow(request.start, request.end, now);
    // The intent decides which labels are read: adding uses only addLabel, taking off only
    // removeLabel, replacing both. Taking Ann off Nights reads "<window>, Ann gets no pages for
    // Nights, and nobody replaces them."
    switch (request.intent) {
    case CoverIntent::add:
        return w + QStringLiteral(", pages for ") + schedule.name + QStringLiteral(" also go to ") + request.addLabel +
               QStringLiteral(". Nobody comes off.");
    case CoverIntent::off:
        return w + QStringLiteral(", ") + request.removeLabel + QStringLiteral(" gets no pages for ") + schedule.name +
               QStringLiteral(", and nobody replaces them.");
    // Leaves the switch for the sentence after it, so the function ends in a return whatever the
    // value.
    case CoverIntent::replace:
        break;
    }
    return w + QStringLiteral(", pages for ") + schedule.name + QStringLiteral(" go to ") + request.addLabel +
           QStringLiteral(" instead of ") + request.removeLabel + u'.';
}

QString OnCallBoardFlows::_coverRefusalText(const OnCallRefusal &refusal, const QDateTime &now)
{
    // Both ends of the window are optional and are dereferenced below, so a conflict that lacks
    // either one falls back to the backend's own message, as every other code does.
    if (refusal.code == QLatin1String("cover_conflict") && refusal.conflictingWindow.start &&
        refusal.conflictingWindow.end)
        return (refusal.subjects.isEmpty() ? QStringLiteral("That person") : refusal.subjects.join(QStringLiteral(" and "))) +
               QStringLiteral(" already has cover booked ") +
               formatWindow(*refusal.conflictingWindow.start, *refusal.conflictingWindow.end, now) +
               QStringLiteral(". Change that one, or pick a different window.");
    return refusal.message;
}

// ---- schedule flows -------------------------------------------------------------------

QCoro::Task<void> OnCallBoardFlows::_personActions(View view, OnCallBoard board, BoardSchedule schedule,
                                                   ScheduleTarget person)
{
    // The view is tested first because container() needs it. The demo check comes before any
    // dialog, so a refused user has not filled in anything for nothing.
    if (!view || refuseTeamWriteOnDemo(view, view->container()))
        co_return;
    // The last string of each choice is the value compared after the dialog. The two must agree:
    // an unmatched value would end the flow without doing anything.
    std::vector<OnCallChoice<QString>> choices{
        {QStringLiteral("Change their hours"), QStringLiteral("When they are on call, permanently."), QStringLiteral("hours")},
        {QStringLiteral("Cover their shift"), QStringLiteral("A time-boxed swap that expires on its own."),
         QStringLiteral("cover")},
        {QStringLiteral("Take them off this schedule"), QStringLiteral("Permanent. For a few days, book a cover instead."),
         QStringLiteral("remove")},
    };
    QString title = person.label;
    std::optional<QString> note = schedule.name + QStringLiteral(" \u00B7 ") + person.describeHours();
    const std::optional<QString> what =
        co_await showOnCallChoice<QString>(view.data(), std::move(choices), std::move(title), std::move(note));
    // No value means the dialog was left without a choice.
    if (!what || !view)
        co_return;
    if (*what == QLatin1String("hours")) {
        co_await _changeHours(view, schedule, person);
    } else if (*what == QLatin1String("cover")) {
        std::optional<BoardPerson> off;
        if (const BoardPerson *p = board.person(person.id))
            off = *p;
        // Read after the choice was made, so time spent in the dialog does not make it stale.
        const QDateTime now = clockNow(*view);
        co_await _cover(view, board, schedule, now, off);
    } else if (*what == QLatin1String("remove")) {
        co_await _removePerson(view, schedule, person);
    }
}

QCoro::Task<void> OnCallBoardFlows::_changeHours(View view, BoardSchedule schedule, ScheduleTarget person)
{
    // There is no demo check here, because _personActions makes it before coming to this flow. Any
    // other caller would have to make it first.
    if (!view)
        co_return;
    // The label is passed to the editor as a copy, not moved, since the success text needs it
    // afterwards.
    QString label = person.label, name = schedule.name, zone = schedule.timeZone;
    std::vector<ScheduleRule> rules = person.rules;
    const std::optional<HoursSet> hours =
        co_await showHoursEditor(view.data(), label, std::move(name), std::move(zone), std::move(rules));
    // Only a missing value counts as leaving the editor. A set with no windows is still an answer
    // and would be written.
    if (!hours || !view)
        co_return;
    OnCallRunWrite write = hoursWrite(schedule, person.id, *hours);
    QString action = QStringLiteral("Save anyway"), success = label + QStringLiteral("\u2019s hours saved");
    OnCallWriteEffect effect = hoursSeen(schedule, person.id, *hours);
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

QCoro::Task<void> OnCallBoardFlows::_addPersonToSchedule(View view, OnCallBoard board, BoardSchedule schedule)
{
    if (!view || refuseTeamWriteOnDemo(view, view->container()))
        co_return;
    // Holds only people who are targets themselves; someone who is on call here through a rotation
    // is not in it.
    QSet<QString> on;
    for (const ScheduleTarget &t : schedule.people())
        on.insert(t.id);
    std::vector<BoardPerson> candidates = board.pickerPeople(on);
    QString title = QStringLiteral("Add to ") + schedule.name;
    std::optional<QString> note = QStringLiteral(
        "Everyone the alerting system knows at this site, whether or not they have signed in to Vorantis.");
    const std::optional<BoardPerson> person =
        co_await showOnCallPersonPicker(view.data(), std::move(candidates), std::move(title), std::move(note));
    if (!person || !view)
        co_return;
    QString label = person->label, name = schedule.name, zone = schedule.timeZone;
    // Opened without rules, unlike in _changeHours, as a person being added has no hours here yet.
    const std::optional<HoursSet> hours = co_await showHoursEditor(view.data(), label, std::move(name), std::move(zone));
    if (!hours || !view)
        co_return;
    // Adding a person and changing their hours are the same backend call, so the write and the
    // test for its effect are shared with _changeHours.
    OnCallRunWrite write = hoursWrite(schedule, person->goalertUserId, *hours);
    QString action = QStringLiteral("Add anyway"), success = label + QStringLiteral(" added to ") + schedule.name;
    OnCallWriteEffect effect = hoursSeen(schedule, person->goalertUserId, *hours);
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

QCoro::Task<void> OnCallBoardFlows::_removePerson(View view, BoardSchedule schedule, ScheduleTarget person)
{
    // As in _changeHours, the demo check has already been made by _personActions.
    if (!view)
        co_return;
    // A reference is enough: person is a parameter by value and lives in the coroutine's frame
    // until the flow ends.
    const QString &label = person.label;
    SolvaneConfirmSpec question{
        QStringLiteral("Take ") + label + QStringLiteral(" off ") + schedule.name + u'?',
        QStringLiteral("They stop being on call for ") + schedule.name +
            QStringLiteral(" from now on \u2014 this does not expire. If they are away for a few days, book a cover "
                           "instead: a cover undoes itself, and a membership change that nobody remembers to undo "
                           "leaves them off call for good."),
        QStringLiteral("Take off")};
    // The flow's own share keeps the prompts alive while the question is open, even if the view
    // goes away meanwhile.
    std::shared_ptr<OnCallPrompts> ask = view->prompts();
    const bool yes = co_await ask->confirm(view.data(), std::move(question));
    if (!yes || !view)
        co_return;
    // The confirm flag is passed on here, because taking someone off can leave alarms reaching
    // nobody, which the backend accepts only when confirmed. The second flag has no parameter to
    // go to.
    OnCallRunWrite write = [fp = schedule.fingerprint, id = person.id, sid = schedule.id](
                               std::shared_ptr<OrbendOnCallBoardClient> client, QString clientId, bool confirm,
                               bool) -> QCoro::Task<void> {
        QString scheduleId = sid, userId = id, expected = fp;
        co_await client->removeSchedulePerson(std::move(clientId), std::move(scheduleId), std::move(userId), confirm,
                                              std::move(expected));
    };
    QString action = QStringLiteral("Take off anyway"), success = label + QStringLiteral(" taken off ") + schedule.name;
    // Success is an absence: the edit has arrived once personOn finds nobody under this id.
    OnCallWriteEffect effect{
        true, scheduleEditSeen(schedule.id, schedule.fingerprint, [id = person.id](const BoardSchedule &s) {
            return personOn(s, id) == nullptr;
        })};
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

QCoro::Task<void> OnCallBoardFlows::_createSchedule(View view)
{
    if (!view || refuseTeamWriteOnDemo(view, view->container()))
        co_return;
    QString submit = QStringLiteral("Next"), field = QStringLiteral("Name it, e.g. Night Shift"),
            title = QStringLiteral("New schedule");
    std::optional<QString> note = QStringLiteral(
        "A new schedule is empty and nothing points at it yet, so it cannot change who is paged until you add people "
        "and put it on the chain.");
    // Nothing is sent until both the name and the time zone are given, so leaving either dialog
    // creates nothing.
    const std::optional<QString> name = co_await showOnCallTextEntry(view.data(), std::move(submit), std::move(field),
                                                                     std::move(title), QString(), std::move(note));
    if (!name || !view)
        co_return;
    const std::optional<QString> zone = co_await showOnCallTimeZonePicker(view.data(), QStringLiteral("UTC"));
    if (!zone || !view)
        co_return;
    // No fingerprint goes along, as there is no existing item whose version could be out of date.
    OnCallRunWrite write = [n = *name, z = *zone](std::shared_ptr<OrbendOnCallBoardClient> client, QString clientId,
                                                  bool, bool) -> QCoro::Task<void> {
        QString named = n, zoned = z;
        co_await client->createSchedule(std::move(clientId), std::move(named), std::move(zoned));
    };
    QString action = QStringLiteral("Create"), success = *name + QStringLiteral(" created");
    // Named, not a braced temporary: GCC 12 destroys those twice across a co_await.
    OnCallWriteEffect effect;
    // The new schedule is looked for by name, the only thing known of it here: its id would come
    // with the backend's answer, which may be lost.
    effect.seen = scheduleCreatedSeen(*name);
    co_await view->_run(std::move(action), std::move(write), std::move(success), std::move(effect));
}

QCoro::Task<void> OnCallBoardFlows::_cover(View view, OnCallBoard board, BoardSchedule schedule, QDateTime now,
                                           std::optional<BoardPerson> comingOff)
{
    if (!view || refuseTeamWriteOnDemo(view, view->container()))
        co_return;
    // The sheet gets copies of the people and the schedule, since the schedule is needed again for
    // the wording, the write and the Undo.
    std::vector<BoardPerson> people = board.people;
    BoardSchedule covered = schedule;
    const std::optional<CoverRequest> request =
        co_await showCoverSheet(view.data(), std::move(comingOff), now, std::move(people), std::move(covered));
    if (!request || !view)
        co_return;
    SolvaneConfirmSpec question{QStringLiteral("Book this cover?"), _coverConsequence(*request, schedule, now),
                                QStringLiteral("Book it")};
    std::shared_ptr<OnCallPrompts> ask = view->prompts();
    const bool yes = co_await ask->confirm(view.data(), std::move(question));
    // Busy is tested again because another write may have started while the sheet or the question
    // was open, and this flow sets the flag itself.
    if (!yes || !view || view->busy())
        co_return;
    // Everything needed after the write is taken from the view now, because the view may be gone
    // by then and the outcome should still be shown. The container is held as a plain pointer, so
    // it must outlive this flow and the Undo action.
    const QPointer<SolvaneSnackHost> messenger = SolvaneSnackHost::of(view);
    reactive::Container *container = &view->container();
    const QString clientId = view->clientId();
    OnCallBoardData &notifier = container->notifier(onCallBoardDataProvider(clientId));
    // Kept in the frame until the flow ends, since the notifier is used on both sides of the await
    // and the view may not be there to keep it in use.
    auto hold = notifier.hold();
    // From here on every way out must clear the flag again, which is why a failure is caught and
    // kept below.
    view->setBusy(true);
    // Shared by the write, which stores the backend's answer in it, by the test for a lost answer,
    // and by the Undo below, which reads the id.
    auto booked = std::make_shared<CoverBooking>();
    OnCallWrite write = [booked, r = *request, sid = schedule.id](std::shared_ptr<OrbendOnCallBoardClient> client,
                                                                  QString site) -> QCoro::Task<void> {
        QString scheduleId = sid;
        QDateTime start = r.start, end = r.end;
        std::optional<QString> add = r.addUserId, remove = r.removeUserId;
        const CoverIntent intent = r.intent;
        // The result is stored after the await, so the pointer it goes through is a local of the
        // frame and not the lambda's capture.
        std::shared_ptr<CoverBooking> into = booked;
        *into = co_await client->createCover(std::move(site), std::move(scheduleId), intent, std::move(start),
                                             std::move(end), std::move(add), std::move(remove));
    };
    // After a lost answer the board read again tells whether it was booked,
    // and under which id.
    const OnCallBoard before = notifier.shown();
    // The booking is recognised by schedule, window and the people named, because its id is not
    // known when the answer was lost. The board in before has to be copied ahead of apply, after
    // which another one may be shown.
    const OnCallWriteEffect effect{false, coverBookedSeen(schedule.id, request->start, request->end,
                                                          request->addUserId, request->removeUserId, booked)};
    std::exception_ptr failure;
    try {
        co_await notifier.apply(std::move(write));
    } catch (...) {
        failure = std::current_exception();
    }
    // Done covers two cases: the write succeeded, or it failed but the board shows that the cover
    // was booked all the same.
    const OnCallWriteEnd end =
        failure ? onCallWriteEnd(failure, effect, before, notifier) : OnCallWriteEnd::done;
    // Comes before the rethrow below; otherwise an exception would leave the view busy and its
    // cards without actions.
    if (view)
        view->setBusy(false);
    if (end == OnCallWriteEnd::passOn)
        std::rethrow_exception(failure);
    // Without a snack host there is nowhere to report to, but the booking stands.
    if (!messenger)
        co_return;
    const QString bookedText = QStringLiteral("Cover booked");
    if (end == OnCallWriteEnd::done) {
        // With no id there is nothing deleteCover could name, so the message comes without Undo.
        if (booked->id.isEmpty()) {
            messenger->show(bookedText, kCoverShown);
        } else {
            const QString coverId = booked->id;
            // When the booking names no schedule, the one the cover was asked for is used.
            const QString scheduleId = booked->scheduleId.isEmpty() ? schedule.id : booked->scheduleId;
            // The action captures no view, so Undo still works after the user has left the board.
            messenger->show(bookedText,
                            SolvaneSnackHost::Action{QStringLiteral("Undo"),
                                                     [messenger, container, clientId, coverId, scheduleId] {
                                                         startFlow(_undoCover(messenger, container, clientId,
                                                                              coverId, scheduleId));
                                                     }});
        }
    } else if (end == OnCallWriteEnd::refused) {
        // Dereferenced without a test: this relies on the refused outcome being given only for a
        // failure that holds an OnCallRefusal.
        messenger->show(_coverRefusalText(*onCallRefusalOf(failure), now), kCoverShown);
    } else {
        messenger->show(onCallWriteEndText(end, failure, bookedText), kCoverShown);
    }
}

QCoro::Task<void> OnCallBoardFlows::_undoCover(QPointer<SolvaneSnackHost> messenger, reactive::Container *container,
                                               QString clientId, QString coverId, QString scheduleId)
{
    // Fetched again from the container and held anew, for the hold taken in _cover ended with that
    // flow, before Undo could be pressed.
    OnCallBoardData &notifier = container->notifier(onCallBoardDataProvider(clientId));
    auto hold = notifier.hold();
    OnCallWrite write = [coverId, scheduleId](std::shared_ptr<OrbendOnCallBoardClient> client,
                                              QString site) -> QCoro::Task<void> {
        QString cover = coverId, schedule = scheduleId;
        co_await client->deleteCover(std::move(site), std::move(cover), std::move(schedule));
    };
    const OnCallBoard before = notifier.shown();
    std::exception_ptr failure;
    try {
        co_await notifier.apply(std::move(write));
    } catch (...) {
        failure = std::current_exception();
    }
    const QString cancelled = QStringLiteral("Cover cancelled");
    // A write that succeeded needs no look at the board, so the effect is built only after a
    // failure.
    if (!failure) {
        if (messenger)
            messenger->show(cancelled, kCoverShown);
        co_return;
    }
    // Cancelling is a removal, and it has arrived when the cover is no longer on that schedule.
    OnCallWriteEffect effect;
    effect.removes = true;
    effect.seen = coverGoneSeen(scheduleId, coverId);
    const OnCallWriteEnd end = onCallWriteEnd(failure, effect, before, notifier);
    if (end == OnCallWriteEnd::passOn)
        std::rethrow_exception(failure);
    // The cover was no longer there, so the board on show is out of date and is read again before
    // the user is told. This can be awaited only out here, as C++ forbids co_await inside a catch
    // handler.
    if (end == OnCallWriteEnd::gone)
        co_await notifier.reload();
    // Tested only now, since the snack host may disappear during the reload.
    if (messenger)
        messenger->show(onCallWriteEndText(end, failure, cancelled), kCoverShown);
}

} // namespace vo

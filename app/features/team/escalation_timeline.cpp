/*
 * Answers questions about an escalation chain from a snapshot of the on-call board: when steps
 * start, who is on them at a given moment, why a step stays silent and what happens after it. It
 * works in layers: stepOnNow collects the people, stepSilence explains an empty or unreachable
 * result, and silentStepWarning joins that reason to what afterSilentStep finds further along the
 * chain. A separate group judges whether a destination could reach a person at any hour. The
 * functions keep no state and take the time as an argument. Where the board lacks data they mostly
 * answer "unknown" or "may reach someone" rather than "nobody".
 */
#include "app/features/team/escalation_timeline.h"

#include <QHash>

#include <algorithm>

namespace vo {

// Looks at the person's own flags alone. The overload below also consults the board's list of
// people who are not paged; either source is enough to rule someone out.
bool personPaged(const BoardPerson &person)
{
    return !(person.demoAccount || person.notPaged);
}

bool personPaged(const OnCallBoard &board, const BoardPerson &person)
{
    return personPaged(person) && !board.notPaged.contains(person.goalertUserId);
}

// Keeps the board's order. Reachability is not checked, so someone on call without a working
// channel is still in the result.
std::vector<BoardPerson> pagedOnCallNow(const OnCallBoard &board)
{
    std::vector<BoardPerson> out;
    for (const BoardPerson &p : board.people)
        if (p.onCall && personPaged(board, p))
            out.push_back(p);
    return out;
}

namespace {

std::optional<QString> reachNote(bool paged, const BoardPerson &person)
{
    // Being left out by design comes before having no channel, so a demo account without channels
    // is not reported as a problem.
    if (!paged)
        return QStringLiteral("Demo account \u2014 not paged by design");
    if (!person.reachable)
        return QStringLiteral("No working way to be reached");
    return std::nullopt;
}

} // namespace

std::optional<QString> personReachNote(const OnCallBoard &board, const BoardPerson &person)
{
    return reachNote(personPaged(board, person), person);
}

// For callers without a board: someone who is excluded only through the board's list is not
// recognised here.
std::optional<QString> personReachNote(const BoardPerson &person)
{
    return reachNote(personPaged(person), person);
}

// Each start is the sum of the delays before it, and one unknown delay makes every later start
// unknown. Delays of 5, 10, unknown and 5 give 0, 5, 15 and none. The last step's own delay
// affects no entry.
std::vector<std::optional<qint64>> stepStartMinutes(const ChainPolicy &policy)
{
    std::vector<std::optional<qint64>> starts;
    starts.reserve(policy.steps.size());
    std::optional<qint64> at = 0;
    for (const ChainStep &step : policy.steps) {
        starts.push_back(at);
        if (at && step.delayMinutes)
            at = *at + *step.delayMinutes;
        else
            at.reset();
    }
    return starts;
}

// Once the first listed handoff has come, the recorded holder may have changed, so the pointer is
// no longer relied on. The exact minute of the handoff already counts as stale.
bool rotationPointerStale(const BoardRotation &rotation, const QDateTime &now)
{
    return !rotation.nextHandoffTimes.empty() && rotation.nextHandoffTimes.front() <= now;
}

// Collects each person once, in the order the targets name them. The known flag turns false when
// some destination could not be resolved, so an empty list means "nobody" only while known still
// holds.
StepOnNow stepOnNow(const OnCallBoard &board, const ChainStep &step, const QDateTime &now)
{
    StepOnNow out;
    // Maps a user id to that person's position in out.people, which is how a second mention finds
    // the first.
    QHash<QString, qsizetype> at;
    const auto add = [&](const QString &id, const QString &label, bool direct,
                         std::optional<bool> notPaged) {
        if (id.isEmpty())
            return;
        // Someone the board does not list still gets a record, with the label from the target or
        // shift and reachability left empty, meaning unknown rather than unreachable.
        const BoardPerson *person = board.person(id);
        StepPerson record;
        record.channels = person ? person->describeChannels() : std::nullopt;
        record.direct = direct;
        record.goalertUserId = id;
        record.label = person ? person->label : label;
        record.reachable = person ? std::optional<bool>(person->reachable) : std::nullopt;
        // A value given by the target itself wins over what the board would say; schedules and
        // rotations pass none and so use the board.
        if (notPaged)
            record.notPaged = *notPaged;
        else if (person)
            record.notPaged = !personPaged(board, *person);
        const auto found = at.constFind(id);
        if (found == at.cend()) {
            at.insert(id, qsizetype(out.people.size()));
            out.people.push_back(std::move(record));
        } else if (direct && !out.people[*found].direct) {
            // A destination named on the step outranks the same person met
            // through a schedule or rotation, and keeps the first place.
            out.people[*found] = std::move(record);
        }
    };
    for (const ChainTarget &target : step.targets) {
        if (target.opaque)
            continue;
        if (target.kind == QLatin1String("user")) {
            add(target.id, target.label, true, target.notPaged);
        } else if (target.kind == QLatin1String("schedule")) {
            const BoardSchedule *schedule = board.schedule(target.id);
            // At or after the end of the board's window its shifts say nothing about now, so the
            // answer is unknown rather than nobody.
            if (!schedule || (board.windowEnd && now >= *board.windowEnd)) {
                out.known = false;
                continue;
            }
            // The start is inclusive and the end exclusive: for a shift from 8:00 to 16:00, 16:00
            // is already off. A truncated shift has no dependable end, so it counts as still
            // running.
            for (const BoardShift &shift : schedule->shifts)
                if (shift.start <= now && (shift.truncated || now < shift.end))
                    add(shift.goalertUserId, shift.label, false, std::nullopt);
        } else if (target.kind == QLatin1String("rotation")) {
            const auto r = std::find_if(board.rotations.begin(), board.rotations.end(),
                                        [&](const BoardRotation &x) { return x.id == target.id; });
            if (r == board.rotations.end()) {
                out.known = false;
                continue;
            }
            // Three outcomes: a current holder is added, a stale one makes the answer unknown, and
            // a missing holder does so only if the rotation has participants. An empty rotation
            // plainly has nobody, so known is left alone.
            if (r->activeParticipant) {
                if (rotationPointerStale(*r, now))
                    out.known = false;
                else
                    add(r->activeParticipant->goalertUserId, r->activeParticipant->label, false,
                        std::nullopt);
            } else if (!r->participants.empty()) {
                out.known = false;
            }
        }
    }
    return out;
}

// Finds why a step alerts no one at this moment. It expects onNow to come from stepOnNow for the
// same step and time. The untouched result means there is no silence to explain, or that the board
// cannot tell.
StepSilence stepSilence(const OnCallBoard &board, const ChainStep &step, const StepOnNow &onNow)
{
    StepSilence out;
    if (step.targets.empty()) {
        out.kind = StepSilence::Kind::noTargets;
        return out;
    }
    if (!onNow.people.empty()) {
        QStringList cannot;
        bool paged = false;
        for (const StepPerson &p : onNow.people) {
            if (p.notPaged)
                continue;
            paged = true;
            // An empty optional also passes this test, so one person of unknown reachability is
            // enough to withhold the claim that the step is silent.
            if (p.reachable != false)
                return out; // paged, or the board does not know them
            cannot << p.label;
        }
        // If nobody counted as paged, all the people found were skipped as not paged, and the list
        // of names stays empty.
        out.kind = paged ? StepSilence::Kind::unreachable : StepSilence::Kind::onlyDemo;
        out.people = cannot;
        return out;
    }
    // Nobody now: what stands behind each destination says why.
    bool people = false, offShift = false, unknown = !onNow.known;
    for (const ChainTarget &target : step.targets) {
        if (target.opaque)
            continue;
        if (target.kind == QLatin1String("schedule")) {
            people = true;
            const BoardSchedule *schedule = board.schedule(target.id);
            if (!schedule)
                unknown = true;
            else if (schedule->targets.empty())
                out.empty << schedule->name;
            else if (std::none_of(schedule->targets.begin(), schedule->targets.end(), [](const ScheduleTarget &t) {
                         // A target that is not a user counts as having hours here, so a schedule
                         // lands in noHours only when all its targets are users who never fire.
                         return t.kind != QLatin1String("user") || t.everFires();
                     }))
                out.noHours << schedule->name;
            else
                offShift = true;
        } else if (target.kind == QLatin1String("rotation")) {
            people = true;
            const auto r = std::find_if(board.rotations.begin(), board.rotations.end(),
                                        [&](const BoardRotation &x) { return x.id == target.id; });
            // stepOnNow adds nobody for a rotation without participants, which explains the
            // silence. With participants, or with no such rotation on the board, the holder cannot
            // be ruled out.
            if (r != board.rotations.end() && r->participants.empty())
                out.empty << r->name;
            else
                unknown = true; // someone holds it, but the board cannot tell who
        } else if (target.kind == QLatin1String("user")) {
            people = true;
        }
    }
    // The order sets the priority. Doubt about one destination discards the reasons gathered from
    // the others. A schedule that is merely off shift comes before an empty one, because the step
    // does reach someone at other hours.
    if (unknown)
        out = StepSilence{}; // someone may be on call there after all
    else if (offShift)
        out.kind = StepSilence::Kind::offShift;
    else if (!out.empty.isEmpty() || !out.noHours.isEmpty())
        out.kind = StepSilence::Kind::nobodyOnIt;
    else if (!people)
        out.kind = StepSilence::Kind::notPeople;
    return out;
}

// Returns a clause without a capital or full stop, for use inside a longer sentence. With A and B
// empty and C without hours it reads "A and B have nobody on them, and nobody on C has any hours
// set". An empty string means there is no reason to give.
QString stepSilenceReason(const StepSilence &silence)
{
    switch (silence.kind) {
    case StepSilence::Kind::none:
    case StepSilence::Kind::noTargets:
        break;
    case StepSilence::Kind::notPeople:
        return QStringLiteral("none of its destinations is a person");
    case StepSilence::Kind::nobodyOnIt: {
        QStringList parts;
        if (!silence.empty.isEmpty())
            parts << joinAnd(silence.empty) + (silence.empty.size() == 1 ? QStringLiteral(" has nobody on it")
                                                                       : QStringLiteral(" have nobody on them"));
        if (!silence.noHours.isEmpty())
            parts << QStringLiteral("nobody on ") + joinAnd(silence.noHours) + QStringLiteral(" has any hours set");
        return parts.join(QStringLiteral(", and "));
    }
    case StepSilence::Kind::offShift:
        return QStringLiteral("nobody on it is on call right now");
    case StepSilence::Kind::onlyDemo:
        return QStringLiteral("it reaches only a demo account, which is not paged by design");
    case StepSilence::Kind::unreachable:
        return joinAnd(silence.people) + (silence.people.size() == 1 ? QStringLiteral(" has") : QStringLiteral(" have")) +
               QStringLiteral(" no working way to be alerted");
    }
    return QString();
}

namespace {

bool namesPeople(const QString &kind)
{
    return kind == QLatin1String("user") || kind == QLatin1String("schedule") || kind == QLatin1String("rotation");
}

const BoardRotation *rotationOf(const OnCallBoard &board, const QString &id)
{
    const auto r = std::find_if(board.rotations.begin(), board.rotations.end(),
                                [&](const BoardRotation &x) { return x.id == id; });
    return r == board.rotations.end() ? nullptr : &*r;
}

} // namespace

// Asks about any hour, not about now. A listed shift or a temporary block settles it; otherwise
// one target that can fire is enough.
bool scheduleEverReaches(const OnCallBoard &board, const BoardSchedule &schedule)
{
    if (!schedule.shifts.empty() || schedule.temporaryBlockCount > 0)
        return true;
    return std::any_of(schedule.targets.begin(), schedule.targets.end(), [&](const ScheduleTarget &t) {
        if (t.kind == QLatin1String("user"))
            return t.everFires();
        const BoardRotation *r = rotationOf(board, t.id);
        // A rotation missing from the board gets the benefit of the doubt. One that is present
        // needs both a participant and some hours.
        return !r || (!r->participants.empty() && t.everFires());
    });
}

// Rotations on the schedule are left out, since they bring their participants without naming them
// as targets.
qsizetype schedulePeopleWithHours(const BoardSchedule &schedule)
{
    return std::count_if(schedule.targets.begin(), schedule.targets.end(), [](const ScheduleTarget &t) {
        return t.kind == QLatin1String("user") && t.everFires();
    });
}

bool targetReachesSomebody(const OnCallBoard &board, const ChainTarget &t)
{
    // Must come before the opaque test: an opaque destination of another kind is still no person.
    if (!namesPeople(t.kind))
        return false; // told, but no person
    if (t.opaque || t.kind == QLatin1String("user"))
        return true;
    if (t.kind == QLatin1String("schedule")) {
        const BoardSchedule *s = board.schedule(t.id);
        return !s || scheduleEverReaches(board, *s);
    }
    const BoardRotation *r = rotationOf(board, t.id);
    return !r || !r->participants.empty();
}

// The step's own flag is final when set. Otherwise every target has to fail, which a step without
// targets does trivially.
bool stepReachesNobody(const OnCallBoard &board, const ChainStep &step)
{
    if (step.reachesNobody)
        return true;
    return std::none_of(step.targets.begin(), step.targets.end(),
                        [&](const ChainTarget &t) { return targetReachesSomebody(board, t); });
}

QStringList stepChannels(const ChainStep &step)
{
    QStringList out;
    for (const ChainTarget &t : step.targets)
        if (!namesPeople(t.kind))
            out << t.label;
    return out;
}

// Looks for the next step that reaches someone, assuming the step at index does not, so that one
// is never tested. With steps 1 and 3 reaching people, index 1 gives step 3. If only step 1 does,
// it gives startsAgain when the chain repeats and the stopping case when it does not.
AfterSilentStep afterSilentStep(const OnCallBoard &board, const ChainPolicy &policy, int index)
{
    const int n = int(policy.steps.size());
    // The lower bound keeps a negative index from becoming a huge subscript in the cast below.
    for (int j = std::max(index + 1, 0); j < n; ++j)
        if (!stepReachesNobody(board, policy.steps[size_t(j)]))
            return {AfterSilentStep::Kind::nextStep, j + 1};
    if (policy.repeat && *policy.repeat > 0) {
        // Only the earlier steps need a look, as the later ones have just been found silent. The
        // upper bound guards against an index past the end.
        for (int k = 0; k < std::min(index, n); ++k)
            if (!stepReachesNobody(board, policy.steps[size_t(k)]))
                return {AfterSilentStep::Kind::startsAgain, 0};
        // The chain runs again, through steps that reach nobody either.
        return {AfterSilentStep::Kind::repeatsToNobody, 0};
    }
    return {};
}

QString afterSilentStepText(const AfterSilentStep &after)
{
    switch (after.kind) {
    case AfterSilentStep::Kind::nextStep:
        return QStringLiteral("nobody is told until step ") + QString::number(after.stepNumber);
    case AfterSilentStep::Kind::startsAgain:
        return QStringLiteral("nobody is told until the chain starts again");
    case AfterSilentStep::Kind::repeatsToNobody:
        return QStringLiteral("nobody is told, however often the chain starts again");
    case AfterSilentStep::Kind::stops:
        break;
    }
    return QStringLiteral("the escalation stops here");
}

// Says "told" when nothing at all hears the alarm and "paged" when a channel does. With one
// channel, Ops, and step 3 next it reads "only Ops is told, and nobody is paged until step 3". An
// index outside the chain counts as having no channels.
QString silentStepSequel(const OnCallBoard &board, const ChainPolicy &policy, int index)
{
    const AfterSilentStep after = afterSilentStep(board, policy, index);
    const QStringList channels =
        index >= 0 && index < int(policy.steps.size()) ? stepChannels(policy.steps[size_t(index)]) : QStringList();
    if (channels.isEmpty())
        return afterSilentStepText(after);
    // The channel hears of the alarm; it is the people who do not.
    QString paged;
    switch (after.kind) {
    case AfterSilentStep::Kind::nextStep:
        paged = QStringLiteral("nobody is paged until step ") + QString::number(after.stepNumber);
        break;
    case AfterSilentStep::Kind::startsAgain:
        paged = QStringLiteral("nobody is paged until the chain starts again");
        break;
    case AfterSilentStep::Kind::repeatsToNobody:
        paged = QStringLiteral("nobody is paged, however often the chain starts again");
        break;
    case AfterSilentStep::Kind::stops:
        paged = QStringLiteral("nobody is paged");
        break;
    }
    return QStringLiteral("only ") + joinAnd(channels) +
           (channels.size() == 1 ? QStringLiteral(" is told, and ") : QStringLiteral(" are told, and ")) + paged;
}

// The index must lie within the chain, as at() throws otherwise. A full result reads "Reaches
// nobody — Night rota has nobody on it, so nobody is told until step 3."
QString silentStepWarning(const OnCallBoard &board, const ChainPolicy &policy, int index, const QDateTime &now)
{
    const ChainStep &step = policy.steps.at(size_t(index));
    const QString lead = stepChannels(step).isEmpty() ? QStringLiteral("Reaches nobody \u2014 ")
                                                      : QStringLiteral("Reaches no person \u2014 ");
    // Why, where the board shows it: an empty schedule or rota, or one whose
    // people never have hours.
    const StepSilence silence = stepSilence(board, step, stepOnNow(board, step, now));
    // Other kinds of silence, such as being off shift, add no reason here, and the sentence goes
    // straight on to what follows.
    const QString why =
        silence.kind == StepSilence::Kind::nobodyOnIt ? stepSilenceReason(silence) + QStringLiteral(", so ") : QString();
    return lead + why + silentStepSequel(board, policy, index) + u'.';
}

// True when a live chain leads to the rotation's present holder, either by naming the rotation
// directly or through a schedule that contains it. It tells only whether the chains lead there;
// rotationHolderPagedNow adds whether the person is paged at all.
bool rotationPagesHolderNow(const OnCallBoard &board, const BoardRotation &rotation, const QDateTime &now)
{
    if (!rotation.activeParticipant || rotationPointerStale(rotation, now))
        return false;
    const QString &holder = rotation.activeParticipant->goalertUserId;
    // The board has the last word on who is on call now.
    if (const BoardPerson *p = board.person(holder); p && !p->onCall)
        return false;
    const auto onSchedule = [&](const BoardSchedule &s) {
        const bool holds = std::any_of(s.targets.begin(), s.targets.end(), [&](const ScheduleTarget &t) {
            return t.kind != QLatin1String("user") && t.id == rotation.id;
        });
        // Containing the rotation is not enough: the holder must also have a running shift on that
        // schedule, since its hours may exclude this moment.
        return holds && std::any_of(s.shifts.begin(), s.shifts.end(), [&](const BoardShift &shift) {
                   return shift.goalertUserId == holder && shift.start <= now && (shift.truncated || now < shift.end);
               });
    };
    for (const ChainPolicy &policy : board.policies) {
        if (!policy.live)
            continue;
        for (const ChainStep &step : policy.steps)
            for (const ChainTarget &t : step.targets) {
                if (t.opaque)
                    continue;
                if (t.kind == QLatin1String("rotation") && t.id == rotation.id)
                    return true;
                if (t.kind == QLatin1String("schedule"))
                    if (const BoardSchedule *s = board.schedule(t.id); s && onSchedule(*s))
                        return true;
            }
    }
    return false;
}

bool rotationHolderPagedNow(const OnCallBoard &board, const BoardRotation &rotation, const QDateTime &now)
{
    // This check must stay first. It is false without an active participant, which makes the
    // dereference below valid.
    if (!rotationPagesHolderNow(board, rotation, now))
        return false;
    const BoardPerson *p = board.person(rotation.activeParticipant->goalertUserId);
    // A holder the board does not list counts as paged, because nothing marks them as excluded.
    return !p || personPaged(board, *p);
}

QString joinAnd(const QStringList &texts)
{
    // value(0) gives an empty string for an empty list and the sole entry for a list of one.
    // Longer lists take commas and a final "and": "A, B and C".
    if (texts.size() < 2)
        return texts.value(0);
    return texts.mid(0, texts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + texts.last();
}

} // namespace vo

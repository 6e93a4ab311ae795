#include "app/features/team/escalation_timeline.h"

#include <QHash>

namespace vo {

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

bool rotationPointerStale(const BoardRotation &rotation, const QDateTime &now)
{
    return !rotation.nextHandoffTimes.empty() && rotation.nextHandoffTimes.front() <= now;
}

StepOnNow stepOnNow(const OnCallBoard &board, const ChainStep &step, const QDateTime &now)
{
    StepOnNow out;
    QHash<QString, qsizetype> at;
    const auto add = [&](const QString &id, const QString &label, bool direct,
                         std::optional<bool> notPaged) {
        if (id.isEmpty())
            return;
        const BoardPerson *person = board.person(id);
        StepPerson record;
        record.channels = person ? person->describeChannels() : std::nullopt;
        record.direct = direct;
        record.goalertUserId = id;
        record.label = person ? person->label : label;
        record.reachable = person ? std::optional<bool>(person->reachable) : std::nullopt;
        if (notPaged)
            record.notPaged = *notPaged;
        else if (person)
            record.notPaged = person->demoAccount || person->notPaged;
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
            if (!schedule || (board.windowEnd && now >= *board.windowEnd)) {
                out.known = false;
                continue;
            }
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

QString joinAnd(const QStringList &texts)
{
    if (texts.size() < 2)
        return texts.value(0);
    return texts.mid(0, texts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + texts.last();
}

} // namespace vo

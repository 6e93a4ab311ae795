/*
 * Turns an on-call snapshot into a table by normalised address and answers for one member at a
 * time. OnCallIndex::of fills the table, folding repeated addresses together through merged, and
 * forEmail only reads it. The snapshot is kept beside the table so that each match can carry its
 * asOf.
 */
#include "app/features/team/oncall_status.h"

namespace vo {

namespace {

OnCallPerson merged(const OnCallPerson &first, const OnCallPerson &second)
{
    // Fields not named below come from the first record alone, so the order of people in the
    // snapshot matters.
    OnCallPerson m = first;
    m.onCall = first.onCall || second.onCall;
    m.reachable = first.reachable || second.reachable;
    for (const QString &c : second.channels)
        if (!m.channels.contains(c))
            m.channels << c;
    if (!m.pushState)
        m.pushState = second.pushState;
    // A shared demo sign-in is not paged; one real record of the address is.
    m.demoAccount = first.demoAccount && second.demoAccount;
    return m;
}

} // namespace

OnCallIndex OnCallIndex::of(const std::optional<OnCallSnapshot> &snapshot)
{
    // Both cases leave the table empty, so every later lookup answers unknown instead of off duty.
    if (!snapshot || snapshot->unknown)
        return {};
    OnCallIndex index;
    for (const OnCallPerson &p : snapshot->people) {
        const QString key = normalizeOnCallEmail(p.email);
        if (key.isEmpty())
            continue;
        const auto held = index.byEmail.find(key);
        if (held == index.byEmail.end())
            index.byEmail.insert(key, p);
        else
            *held = merged(*held, p);
    }
    index.snapshot = snapshot;
    return index;
}

MemberOnCall OnCallIndex::forEmail(const QString &email) const
{
    const QString key = normalizeOnCallEmail(email);
    // Records with an empty key are never stored, so a blank address goes straight to the unknown
    // answer.
    const auto entry = key.isEmpty() ? byEmail.constEnd() : byEmail.constFind(key);
    if (entry == byEmail.constEnd())
        return {};
    const OnCallPerson &p = entry.value();
    MemberOnCall m;
    // Being off duty outranks reachability. A demo account on call with reachable false still gets
    // the state onCall, while the reachable field below keeps the false.
    if (!p.onCall)
        m.state = MemberOnCallState::offDuty;
    else if (p.reachable || p.demoAccount)
        m.state = MemberOnCallState::onCall;
    else
        m.state = MemberOnCallState::onCallUnreachable;
    m.reachable = p.reachable;
    m.channels = p.channels;
    m.asOf = snapshot ? snapshot->asOf : std::nullopt;
    m.demoAccount = p.demoAccount;
    return m;
}

MemberOnCall OnCallIndex::forEmail(const boost::json::value *email) const
{
    return forEmail(normalizeOnCallEmail(email));
}

std::optional<std::chrono::milliseconds> onCallSnapshotAge(const std::optional<QDateTime> &asOf,
                                                           const QDateTime &now)
{
    if (!asOf)
        return std::nullopt;
    // A snapshot stamped in the future is fresh, never of negative age.
    return std::chrono::milliseconds(std::max<qint64>(0, asOf->msecsTo(now)));
}

} // namespace vo

/*
 * Judges whether a team change took effect by comparing member lists from before and after it.
 * checkTeamWrite picks the records the change concerns and hands them to a check for that kind of
 * write. Where both outcomes would leave the same list, the verdict is unclear rather than a
 * guess.
 */
#include "app/features/team/team_write_check.h"

namespace vo {

namespace {

// A username can have several records, so all are returned. The pointers lead into the list passed
// in and last only as long as it does.
QList<const TeamMember *> recordsOf(const QList<TeamMember> &members, const QString &username,
                                    MemberOrigin own)
{
    QList<const TeamMember *> out;
    for (const TeamMember &m : members)
        if (m.username == username && m.origin == own)
            out << &m;
    return out;
}

// First match with the right origin, or null.
const TeamMember *listedByEmail(const QList<TeamMember> &members, const QString &email, MemberOrigin own)
{
    // The backend keeps addresses trimmed and in lower case; the invitation
    // sends what the user typed.
    for (const TeamMember &m : members)
        if (m.origin == own && m.email.trimmed().compare(email.trimmed(), Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

// Digits after an optional plus, up to the first other character: "+44 •••• ••0123" gives "44".
QString leadingDigits(const QString &text)
{
    QString out;
    for (qsizetype i = text.startsWith(QLatin1Char('+')) ? 1 : 0; i < text.size() && text[i].isDigit(); ++i)
        out += text[i];
    return out;
}

// The same mask gives "0123" here.
QString trailingDigits(const QString &text)
{
    qsizetype from = text.size();
    while (from > 0 && text[from - 1].isDigit())
        --from;
    return text.mid(from);
}

// Looks for the address in the later list first, as only a listed member can have been added. One
// who was in the earlier list too was already a member.
TeamWriteCheck checkAdd(const TeamWriteIntent &intent, const QList<TeamMember> &before,
                        const QList<TeamMember> &after)
{
    const TeamMember *listed = listedByEmail(after, intent.email, intent.own);
    if (!listed)
        return {TeamWriteVerdict::notDone, std::nullopt};
    if (listedByEmail(before, intent.email, intent.own))
        return {TeamWriteVerdict::done, AddMemberOutcome::alreadyMember};
    // A new account holds an invitation not taken up yet; an existing one
    // keeps the state it had.
    const AddMemberOutcome outcome = listed->effectiveState() == AccountState::invited
                                         ? AddMemberOutcome::created
                                         : AddMemberOutcome::addedExisting;
    return {TeamWriteVerdict::done, outcome};
}

// Clearing counts as done when no phone is left or its mask is empty. When setting a number, an
// empty mask gives nothing to compare, so the result is unclear.
TeamWriteVerdict checkPhone(const TeamWriteIntent &intent, const TeamMember &member)
{
    const std::optional<MemberPhone> &phone = member.phone;
    if (!intent.numberE164)
        return !phone || phone->masked.isEmpty() ? TeamWriteVerdict::done : TeamWriteVerdict::notDone;
    if (!phone)
        return TeamWriteVerdict::notDone;
    if (phone->masked.isEmpty())
        return TeamWriteVerdict::unclear;
    // A new number starts unverified.
    return !phone->verified && maskedPhoneFits(phone->masked, *intent.numberE164) ? TeamWriteVerdict::done
                                                                                  : TeamWriteVerdict::notDone;
}

TeamWriteVerdict checkResetPassword(const QList<const TeamMember *> &was, const TeamMember &member)
{
    if (member.effectiveState() != AccountState::resetRequired)
        return TeamWriteVerdict::notDone;
    // Already waiting for a reset: the list looks the same whether or not another was sent.
    if (!was.isEmpty() && was.first()->effectiveState() == AccountState::resetRequired)
        return TeamWriteVerdict::unclear;
    return TeamWriteVerdict::done;
}

// Done needs an invitation time strictly later than the earlier one, or one where there was none.
// An unchanged time means nothing was sent, and without an earlier record the time cannot be
// placed.
TeamWriteVerdict checkResendInvite(const QList<const TeamMember *> &was, const TeamMember &member)
{
    if (!member.invitedAt)
        return TeamWriteVerdict::notDone;
    if (was.isEmpty())
        return TeamWriteVerdict::unclear;
    const std::optional<QDateTime> &earlier = was.first()->invitedAt;
    return !earlier || *member.invitedAt > *earlier ? TeamWriteVerdict::done : TeamWriteVerdict::notDone;
}

} // namespace

// "+447700900123" fits "+44 •••• ••0123", as it starts with 44 and ends with 0123. The hidden
// digits are not compared, so a fit means possible, not certain. The number must have no spaces,
// because reading stops at the first one.
bool maskedPhoneFits(const QString &masked, const QString &numberE164)
{
    const QString digits = leadingDigits(numberE164);
    return digits.startsWith(leadingDigits(masked)) && digits.endsWith(trailingDigits(masked));
}

TeamWriteCheck checkTeamWrite(const TeamWriteIntent &intent, const QList<TeamMember> &before,
                              const QList<TeamMember> &after)
{
    // Handled first because an invitation is matched by email, not by username.
    if (intent.kind == TeamWriteKind::add)
        return checkAdd(intent, before, after);
    const QList<const TeamMember *> now = recordsOf(after, intent.username, intent.own);
    // Has to precede the empty check below: no record left is success for a removal and failure
    // for the other kinds.
    if (intent.kind == TeamWriteKind::remove)
        return {now.isEmpty() ? TeamWriteVerdict::done : TeamWriteVerdict::notDone, std::nullopt};
    if (now.isEmpty())
        return {TeamWriteVerdict::notDone, std::nullopt};
    const QList<const TeamMember *> was = recordsOf(before, intent.username, intent.own);
    switch (intent.kind) {
    case TeamWriteKind::setRole: {
        // A person recorded twice has one record left once the change is made.
        for (const TeamMember *m : now)
            if (m->role != intent.role)
                return {TeamWriteVerdict::notDone, std::nullopt};
        return {TeamWriteVerdict::done, std::nullopt};
    }
    case TeamWriteKind::setPhone:
        // From here on now has at least one record, so first() is valid; was may be empty, and the
        // checks that use it test for that.
        return {checkPhone(intent, *now.first()), std::nullopt};
    case TeamWriteKind::resetPassword:
        return {checkResetPassword(was, *now.first()), std::nullopt};
    case TeamWriteKind::resendInvite:
        return {checkResendInvite(was, *now.first()), std::nullopt};
    // Both have returned above; they are listed so the switch names every kind.
    case TeamWriteKind::add:
    case TeamWriteKind::remove:
        break;
    }
    return {TeamWriteVerdict::unclear, std::nullopt};
}

} // namespace vo

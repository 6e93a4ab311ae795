// What the member list read after a lost answer says of each kind of team
// write: a person listed twice, a partner's people on a site's list, numbers
// the backend only shows masked, and the lists that look the same whether or
// not the write was made.

#include "app/features/team/team_write_check.h"

#include "tests/support/qt_printers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace vo::test {
namespace team_write_check {

// Only the distance between two invitation times matters here: the resend case moves this one five
// days on and expects that change to count.
const QDateTime kThen(QDate(2026, 12, 10), QTime(9, 0), QTimeZone::utc());

// The address is built from the username, so an invitation by email and a record by username meet
// on the same person: "tom" becomes tom@north-works.example. The account starts out active and
// gets no phone, which the phone cases rely on as "no number yet".
TeamMember person(const char *username, VoRole role, MemberOrigin origin = MemberOrigin::site)
{
    TeamMember m;
    m.username = QString::fromLatin1(username);
    m.email = QString::fromLatin1(username) + QStringLiteral("@north-works.example");
    m.role = role;
    m.origin = origin;
    m.state = AccountState::active;
    return m;
}

// Takes the member by value, so the shared constants stay as they are. It overwrites the
// invitation time as well as the state: called without a time, it clears the one the member had.
TeamMember withState(TeamMember m, AccountState state, std::optional<QDateTime> invitedAt = std::nullopt)
{
    m.state = state;
    m.invitedAt = invitedAt;
    return m;
}

// The mask holds bullets, which are several bytes each in UTF-8, so it must be read with fromUtf8;
// Latin-1 would turn each bullet into several characters. An empty mask still gives the member a
// phone, which is not the same as having none.
TeamMember withPhone(TeamMember m, const char *masked, bool verified)
{
    m.phone = MemberPhone{QString::fromUtf8(masked), verified};
    return m;
}

// `own` says whose list the write was made on, the site's or a partner's. The same record can
// count for one and not for the other, so cases about a partner's team have to pass it.
TeamWriteIntent intentOf(TeamWriteKind kind, const char *username, MemberOrigin own = MemberOrigin::site)
{
    TeamWriteIntent i;
    i.kind = kind;
    i.username = QString::fromLatin1(username);
    i.own = own;
    return i;
}

// The username stays empty, because whoever sends an invitation knows only an address. The check
// has to find the person in the lists by email alone.
TeamWriteIntent invite(const char *email, MemberOrigin own = MemberOrigin::site)
{
    TeamWriteIntent i = intentOf(TeamWriteKind::add, "", own);
    i.email = QString::fromLatin1(email);
    return i;
}

// `next` is the role asked for, not the one held before; the old role appears only in the case's
// `before` list.
TeamWriteIntent roleChange(const char *username, VoRole next, MemberOrigin own = MemberOrigin::site)
{
    TeamWriteIntent i = intentOf(TeamWriteKind::setRole, username, own);
    i.role = next;
    return i;
}

// An empty optional asks for the number to be cleared; a value asks for that number to be set,
// written in full with its plus sign.
TeamWriteIntent phone(const char *username, std::optional<QString> number)
{
    TeamWriteIntent i = intentOf(TeamWriteKind::setPhone, username);
    i.numberE164 = std::move(number);
    return i;
}

// Each row gives an intent with the lists read before and after it, and expects a verdict. An
// outcome is expected only where an invitation is found done; the other rows, failed invitations
// included, expect none.
TEST(TeamWriteCheck, TheListReadAgainTellsWhatTheWriteDid)
{
    using V = TeamWriteVerdict;
    const TeamMember sam = person("sam", VoRole::operatorRole);
    // Two records with one username and different roles make up the person listed twice. The
    // operator record is already there before the change, so finding it afterwards proves nothing
    // by itself.
    const TeamMember jonasManager = person("jonas", VoRole::manager);
    const TeamMember jonasOperator = person("jonas", VoRole::operatorRole);
    // This record and tomHere share a username and an address but differ in origin, so the table
    // can tell access through a partner from a place on the site's own team.
    const TeamMember tomViaPartner = person("tom", VoRole::manager, MemberOrigin::partner);
    const TeamMember tomHere = person("tom", VoRole::operatorRole);
    // The invited state sets this record apart from tomHere, which is active: in the table the
    // first goes with `created` and the second with `addedExisting`.
    const TeamMember fresh =
        withState(person("new.hire", VoRole::operatorRole), AccountState::invited, kThen);

    struct Case {
        const char *name;
        TeamWriteIntent intent;
        QList<TeamMember> before;
        QList<TeamMember> after;
        TeamWriteCheck expected;
    };
    // Some rows turn on more than the obvious value. Jonas asked to be operator is done when his
    // two records have become one, and not done while both remain. A mask of "+15 •••• ••0199"
    // fits +15555550199, yet with `verified` still true the number was not set anew, since a new
    // one starts unverified. An empty mask with a fresh unverified phone could belong to any
    // number, so that row is unclear. A reset that was already waiting looks the same either way
    // and is unclear too.
    const Case cases[] = {
        // Invitations, by address, whatever case it was typed in.
        {"a new account, invited",
         invite("New.Hire@north-works.example"),
         {sam},
         {sam, fresh},
         {V::done, AddMemberOutcome::created}},
        {"an existing account given access",
         invite("tom@north-works.example"),
         {sam, tomViaPartner},
         {sam, tomHere},
         {V::done, AddMemberOutcome::addedExisting}},
        {"already on the team before",
         invite("sam@north-works.example"),
         {sam},
         {sam},
         {V::done, AddMemberOutcome::alreadyMember}},
        {"not on the team", invite("new.hire@north-works.example"), {sam}, {sam}, {V::notDone, std::nullopt}},
        {"only through a partner is not on the site's team",
         invite("tom@north-works.example"),
         {sam},
         {sam, tomViaPartner},
         {V::notDone, std::nullopt}},
        {"a partner's invitation lists them as its own",
         invite("tom@north-works.example", MemberOrigin::partner),
         {},
         {tomViaPartner},
         {V::done, AddMemberOutcome::addedExisting}},

        // Role changes: a person listed twice has one record once it is made.
        {"the new role",
         roleChange("sam", VoRole::manager),
         {sam},
         {person("sam", VoRole::manager)},
         {V::done, std::nullopt}},
        {"the old role", roleChange("sam", VoRole::manager), {sam}, {sam}, {V::notDone, std::nullopt}},
        {"twice listed, mended",
         roleChange("jonas", VoRole::operatorRole),
         {jonasManager, jonasOperator},
         {jonasOperator},
         {V::done, std::nullopt}},
        {"twice listed, as before",
         roleChange("jonas", VoRole::operatorRole),
         {jonasManager, jonasOperator},
         {jonasManager, jonasOperator},
         {V::notDone, std::nullopt}},
        {"gone meanwhile", roleChange("sam", VoRole::manager), {sam}, {}, {V::notDone, std::nullopt}},

        // Removals: gone from the list's own people, though a partner may still bring them.
        {"gone", intentOf(TeamWriteKind::remove, "sam"), {sam}, {}, {V::done, std::nullopt}},
        {"still there", intentOf(TeamWriteKind::remove, "sam"), {sam}, {sam}, {V::notDone, std::nullopt}},
        {"now only through the partner",
         intentOf(TeamWriteKind::remove, "tom"),
         {tomHere},
         {tomViaPartner},
         {V::done, std::nullopt}},
        {"from the partner's own team",
         intentOf(TeamWriteKind::remove, "tom", MemberOrigin::partner),
         {tomViaPartner},
         {tomViaPartner},
         {V::notDone, std::nullopt}},

        // Numbers: shown masked, a new one unverified.
        {"a new number",
         phone("sam", QStringLiteral("+15555550199")),
         {sam},
         {withPhone(sam, "+15 •••• ••0199", false)},
         {V::done, std::nullopt}},
        {"the old number kept",
         phone("sam", QStringLiteral("+15555550199")),
         {withPhone(sam, "+44 •••• ••0123", true)},
         {withPhone(sam, "+44 •••• ••0123", true)},
         {V::notDone, std::nullopt}},
        {"another unverified number",
         phone("sam", QStringLiteral("+15555550199")),
         {withPhone(sam, "+44 •••• ••0123", false)},
         {withPhone(sam, "+44 •••• ••0123", false)},
         {V::notDone, std::nullopt}},
        {"the same number still verified",
         phone("sam", QStringLiteral("+15555550199")),
         {withPhone(sam, "+15 •••• ••0199", true)},
         {withPhone(sam, "+15 •••• ••0199", true)},
         {V::notDone, std::nullopt}},
        {"no number yet",
         phone("sam", QStringLiteral("+15555550199")),
         {sam},
         {sam},
         {V::notDone, std::nullopt}},
        {"a mask without digits",
         phone("sam", QStringLiteral("+15555550199")),
         {sam},
         {withPhone(sam, "", false)},
         {V::unclear, std::nullopt}},
        {"cleared",
         phone("sam", std::nullopt),
         {withPhone(sam, "+44 •••• ••0123", true)},
         {sam},
         {V::done, std::nullopt}},
        {"not cleared",
         phone("sam", std::nullopt),
         {withPhone(sam, "+44 •••• ••0123", true)},
         {withPhone(sam, "+44 •••• ••0123", true)},
         {V::notDone, std::nullopt}},

        // Sign-in help: only a change of state or of the invitation's time shows it.
        {"reset asked",
         intentOf(TeamWriteKind::resetPassword, "sam"),
         {sam},
         {withState(sam, AccountState::resetRequired)},
         {V::done, std::nullopt}},
        {"reset not asked",
         intentOf(TeamWriteKind::resetPassword, "sam"),
         {sam},
         {sam},
         {V::notDone, std::nullopt}},
        {"a reset already waiting",
         intentOf(TeamWriteKind::resetPassword, "sam"),
         {withState(sam, AccountState::resetRequired)},
         {withState(sam, AccountState::resetRequired)},
         {V::unclear, std::nullopt}},
        {"invitation sent again",
         intentOf(TeamWriteKind::resendInvite, "new.hire"),
         {fresh},
         {withState(fresh, AccountState::invited, kThen.addDays(5))},
         {V::done, std::nullopt}},
        {"the same invitation",
         intentOf(TeamWriteKind::resendInvite, "new.hire"),
         {fresh},
         {fresh},
         {V::notDone, std::nullopt}},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, since all rows share the same two expectations.
        SCOPED_TRACE(c.name);
        const TeamWriteCheck got = checkTeamWrite(c.intent, c.before, c.after);
        // Verdict and outcome are compared apart, so a failure shows whether the write was
        // misjudged or only the kind of success.
        EXPECT_EQ(got.verdict, c.expected.verdict);
        EXPECT_EQ(got.outcome, c.expected.outcome);
    }
}

TEST(TeamWriteCheck, AMaskFitsANumberByTheDigitsItShows)
{
    struct Case {
        const char *masked;
        const char *number;
        bool fits;
    };
    // Digits before the bullets must open the number and digits after them must close it. "+44
    // •••• ••0123" fits +447700900123, but not a number ending in 0124 nor one starting with +15.
    // Spaces between digits don't count: "+1 555" opens +15555550199. A mask without a plus or
    // leading digits is held to its tail alone, and "••••" fits whatever it is compared with, so a
    // fit can be no proof that the number was set.
    const Case cases[] = {
        {"+44 •••• ••0123", "+447700900123", true},
        {"+44 •••• ••0123", "+447700900124", false},
        {"+44 •••• ••0123", "+15555550123", false},
        {"•••• 0123", "+447700900123", true},
        {"+1 555 ••• 0199", "+15555550199", true},
        {"+447700900123", "+447700900123", true},
        {"••••", "+447700900123", true},
    };
    // The message prints mask and number, because the table has no row names.
    for (const Case &c : cases)
        EXPECT_EQ(maskedPhoneFits(QString::fromUtf8(c.masked), QString::fromLatin1(c.number)), c.fits)
            << c.masked << " " << c.number;
}

} // namespace team_write_check
} // namespace vo::test

// The team wire models read from the backend's JSON, and what the roster,
// the statistics and the headline make of a member list.

#include "app/features/team/team_client.h"
#include "app/features/team/team_roster.h"
#include "lib/json/reader.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace team_members {

// Feeds short JSON texts and hand-built members through the team code and compares the results
// with exact values. The wire tests parse text with doc and hand the value to the fromJson
// functions or the list parsers, checking which bad input falls back and which throws. The roster
// tests skip JSON: person builds members, siteRoster passes them to deriveRoster, and the
// resulting roster is read directly or given to deriveTeamStats. The last test covers the on-call
// headline, name lists and assignable roles. The tests share helpers and constants but no mutable
// state, so they can run in any order.
boost::json::value doc(const char *text) { return json::parse(std::string_view(text)); }

TeamMember memberFrom(const char *text) { return TeamMember::fromJson(doc(text)); }

// A fixed instant in UTC, not the wall clock, because the expected texts depend on it: person sets
// lastSeen 300 seconds earlier, which has to read as "5m ago" on each run and in whatever zone the
// machine uses.
const QDateTime kNow(QDate(2026, 11, 18), QTime(12, 0), QTimeZone::utc());

TEST(TeamWire, MemberFieldsAndFallbacks)
{
    // Equality with TeamMember() alone would still pass if a default changed, since both sides
    // would change together. The lines after it therefore pin the defaults that matter: operator,
    // enabled, at the site.
    const TeamMember empty = memberFrom("{}");
    EXPECT_EQ(empty, TeamMember());
    EXPECT_EQ(empty.role, VoRole::operatorRole);
    EXPECT_TRUE(empty.enabled);
    EXPECT_EQ(empty.origin, MemberOrigin::site);

    const TeamMember full = memberFrom(R"({"username":"u-1","email":"jo@x.example","name":"  Jo Field ",
        "role":"client_admin","enabled":false,"origin":"partner","origin_label":" Acme ",
        "credential":"invited","state":"invite_expired","last_sign_in":"2026-10-12T08:30:00Z",
        "last_seen":"2026-10-13 09:00","invited_at":"2026-02-30T00:00:00Z",
        "phone":{"masked":"+44 •••• ••0123","verified":true}})");
    EXPECT_EQ(full.username, "u-1");
    EXPECT_EQ(full.name, std::optional<QString>("Jo Field"));
    EXPECT_EQ(full.role, VoRole::clientAdmin);
    EXPECT_FALSE(full.enabled);
    EXPECT_EQ(full.origin, MemberOrigin::partner);
    // The label keeps its outer spaces, while the name above loses them: "  Jo Field " becomes "Jo
    // Field" but " Acme " stays as sent.
    EXPECT_EQ(full.originLabel, std::optional<QString>(" Acme "));
    EXPECT_EQ(full.credential, CredentialState::invited);
    EXPECT_EQ(full.state, AccountState::inviteExpired);
    EXPECT_EQ(full.lastSignIn, QDateTime(QDate(2026, 10, 12), QTime(8, 30), QTimeZone::utc()));
    // The text "2026-10-13 09:00" has a space for the T, no seconds and no zone. It is still
    // accepted, and is read as UTC rather than local time.
    EXPECT_EQ(full.lastSeen, QDateTime(QDate(2026, 10, 13), QTime(9, 0), QTimeZone::utc()));
    EXPECT_EQ(full.invitedAt, std::nullopt); // no such date
    // ASSERT stops the test here when the phone is absent, because the next two lines dereference
    // it.
    ASSERT_TRUE(full.phone);
    EXPECT_EQ(full.phone->masked, "+44 •••• ••0123");
    EXPECT_TRUE(full.phone->verified);

    struct Lenient {
        const char *json;
        std::function<bool(const TeamMember &)> holds;
    };
    // Each text goes wrong in one place and must still give a member. Matching is exact, so
    // "INVITED" in capitals is an unknown state, and the string "true" does not count as a
    // verified phone. Unknown role and origin words fall back to operator and site, the least
    // privileged role and the plain origin. In the last row a null state leaves the enabled flag
    // to decide, so effectiveState gives disabled.
    const Lenient lenient[] = {
        {R"({"name":"   "})", [](const TeamMember &m) { return !m.name; }},
        {R"({"name":42})", [](const TeamMember &m) { return !m.name; }},
        {R"({"enabled":null})", [](const TeamMember &m) { return m.enabled; }},
        {R"({"state":"INVITED"})", [](const TeamMember &m) { return m.state == AccountState::unknown; }},
        {R"({"state":3})", [](const TeamMember &m) { return m.state == AccountState::unknown; }},
        {R"({"credential":true})", [](const TeamMember &m) { return m.credential == CredentialState::unknown; }},
        {R"({"role":"owner"})", [](const TeamMember &m) { return m.role == VoRole::operatorRole; }},
        {R"({"origin":"elsewhere"})", [](const TeamMember &m) { return m.origin == MemberOrigin::site; }},
        {R"({"phone":{"verified":"true"}})",
         [](const TeamMember &m) { return m.phone && !m.phone->verified && m.phone->masked.isEmpty(); }},
        {R"({"phone":"+15551234567"})", [](const TeamMember &m) { return !m.phone; }},
        {R"({"last_seen":1760000000})", [](const TeamMember &m) { return !m.lastSeen; }},
        {R"({"state":null,"enabled":false})",
         [](const TeamMember &m) { return m.effectiveState() == AccountState::disabled; }},
    };
    for (const Lenient &c : lenient)
        EXPECT_TRUE(c.holds(memberFrom(c.json))) << c.json;
}

TEST(TeamWire, AWrongTypeFailsTheWholeListWithItsPath)
{
    // A wrong type in these fields throws, where an unknown word in role merely falls back. The
    // path counts elements from zero: in the first row "a" is fine and the second element fails,
    // hence [1].enabled. An element that is not an object is named by its index alone, and a wrong
    // top level has an empty path.
    const char *bad[][2] = {
        {R"([{"username":"a"},{"enabled":"yes"}])", "[1].enabled"},
        {R"([{"email":7}])", "[0].email"},
        {R"([{"role":true}])", "[0].role"},
        {R"([{"origin_label":1}])", "[0].origin_label"},
        {R"([{}, 3])", "[1]"},
        {R"({"members":[]})", ""},
    };
    for (const auto &[text, path] : bad) {
        const boost::json::value d = doc(text);
        // ADD_FAILURE is reached only when parsing returns normally, as a JsonError leaves the
        // block before it. It is not fatal, so the remaining rows are still tried.
        try {
            (void)parseTeamMembers(&d);
            ADD_FAILURE() << text;
        } catch (const json::JsonError &e) {
            EXPECT_EQ(e.path(), path) << text;
        }
    }
    // A JSON null and a null pointer both mean no members, unlike the object in the last row
    // above, which throws.
    const boost::json::value null = doc("null");
    EXPECT_TRUE(parseTeamMembers(&null).isEmpty());
    EXPECT_TRUE(parseTeamMembers(nullptr).isEmpty());
}

TEST(TeamWire, AddOutcomesAndPartners)
{
    EXPECT_EQ(AddMemberResult::fromJson(doc(R"({"outcome":"added_existing"})")).outcome,
              AddMemberOutcome::addedExisting);
    EXPECT_EQ(AddMemberResult::fromJson(doc(R"({"outcome":"created","member":{}})")).outcome,
              AddMemberOutcome::created);
    // alreadyMember is also the fallback for an unknown word or a null body, so that outcome alone
    // does not prove the backend said so.
    EXPECT_EQ(AddMemberResult::fromJson(doc(R"({"outcome":"queued"})")).outcome, AddMemberOutcome::alreadyMember);
    EXPECT_EQ(AddMemberResult::fromJson(doc("null")).outcome, AddMemberOutcome::alreadyMember);

    const boost::json::value list = doc(R"([{"slug":"acme-service","name":"Acme Service",
        "sites":[{"slug":"north-works","name":"North Works"},{"slug":"harbour-depot","name":null}]},
        {"slug":"solo","name":"Solo","sites":null}])");
    const QList<PartnerSummary> partners = parsePartners(&list);
    ASSERT_EQ(partners.size(), 2);
    EXPECT_TRUE(partners[0].managesSite("north-works"));
    EXPECT_FALSE(partners[0].managesSite("North-Works"));
    // QString treats null and empty as equal, so this holds whether the null name was read as one
    // or the other.
    EXPECT_EQ(partners[0].sites[1].name, QString());
    EXPECT_TRUE(partners[1].sites.isEmpty());
    const boost::json::value badSite = doc(R"([{"slug":"x","sites":["north-works"]}])");
    EXPECT_THROW(parsePartners(&badSite), json::JsonError);
}

TeamMember person(const char *username, const char *email, VoRole role, const char *name = nullptr,
                  MemberOrigin origin = MemberOrigin::site, const char *label = nullptr, bool enabled = true)
{
    TeamMember m;
    m.username = QString::fromUtf8(username);
    m.email = QString::fromUtf8(email);
    if (name)
        m.name = QString::fromUtf8(name);
    m.role = role;
    m.origin = origin;
    // An empty label differs from none: "" stores a present but empty string, nullptr leaves the
    // field unset. The grouping test passes "" to get the PARTNER heading.
    if (label)
        m.originLabel = QString::fromUtf8(label);
    m.enabled = enabled;
    m.state = AccountState::active;
    m.lastSeen = kNow.addSecs(-300);
    return m;
}

TeamRoster siteRoster(const QList<TeamMember> &members, const RoleRule &rule = managesBelow(VoRole::clientAdmin, false),
                      const QString &viewerEmail = {}, const QString &viewerUsername = {})
{
    // Grouping by origin gives partner and staff people their own groups, apart from the site's
    // role groups. The zone is fixed so that no text depends on the machine's setting.
    RosterOptions options;
    options.groupByOrigin = true;
    options.zone = QTimeZone::utc();
    return deriveRoster(rule, members, kNow, viewerEmail, viewerUsername, options);
}

QStringList identifiers(const QList<RosterEntry> &entries)
{
    QStringList out;
    for (const RosterEntry &e : entries)
        out << e.identifier();
    return out;
}

TEST(TeamRosterRules, DedupeKeepsTheHigherRoleAndMarksIt)
{
    const auto op = VoRole::operatorRole, mgr = VoRole::manager, adm = VoRole::clientAdmin;
    struct Case {
        QList<TeamMember> members;
        int entries;
        std::optional<VoRole> firstRole;
        bool duplicate;
    };
    const Case cases[] = {
        {{person("u", "a@x", mgr), person("u", "b@x", adm)}, 1, adm, true},
        {{person("u", "a@x", adm), person("u", "b@x", mgr)}, 1, adm, true},
        {{person("u", "first@x", op), person("u", "second@x", op)}, 1, op, true},
        {{person("", " Ann@X.example ", op), person("", "ann@x.example", mgr)}, 1, mgr, true},
        {{person("", "", op), person("", "", op)}, 2, op, false},
        {{person("u1", "same@x", op), person("u2", "same@x", op)}, 2, op, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TeamRoster r = siteRoster(cases[i].members);
        ASSERT_EQ(r.entries.size(), cases[i].entries) << i;
        EXPECT_EQ(r.entries.first().member.role, cases[i].firstRole) << i;
        EXPECT_EQ(r.entries.first().duplicate, cases[i].duplicate) << i;
    }
    // Equal roles keep the first record.
    EXPECT_EQ(siteRoster({person("u", "first@x", op), person("u", "second@x", op)}).entries[0].member.email,
              "first@x");
}

TEST(TeamRosterRules, SortManageSelfAndOnlyAdmin)
{
    const auto op = VoRole::operatorRole, mgr = VoRole::manager, adm = VoRole::clientAdmin;
    const TeamRoster r = siteRoster(
        {person("o1", "zed@x", op, "Ann"), person("o2", "bob@x", op), person("m1", "m@x", mgr, nullptr,
                                                                          MemberOrigin::site, nullptr, false),
         person("a1", "me@x", adm, "Me"), person("a2", "other@x", adm, "Other", MemberOrigin::site, nullptr, false),
         person("p1", "p@x", op, "Pat", MemberOrigin::partner, "Acme"),
         person("s1", "s@x", adm, "Sam", MemberOrigin::staff, "Ostrel Controls")},
        managesBelow(adm, false), QStringLiteral(" ME@x "));
    // Role comes first: the disabled manager m@x still stands above the operators. Among the
    // client admins the disabled Other is last. Ann sorts by her name, not by zed@x, and people
    // without a name are identified by email.
    EXPECT_EQ(identifiers(r.entries),
              QStringList({"Me", "Sam", "Other", "m@x", "Ann", "bob@x", "Pat"}));
    QHash<QString, RosterEntry> by;
    for (const RosterEntry &e : r.entries)
        by.insert(e.member.username, e);
    // The viewer was given as " ME@x ", so matching oneself trims the text and ignores case.
    EXPECT_TRUE(by["a1"].isSelf);
    EXPECT_FALSE(by["a1"].canManage);
    EXPECT_TRUE(by["a1"].onlyClientAdmin); // the other client admin is disabled, the staff one never counts
    EXPECT_FALSE(by["a2"].onlyClientAdmin);
    EXPECT_FALSE(by["a2"].canManage); // not below the viewer's own role
    EXPECT_TRUE(by["m1"].canManage);
    EXPECT_FALSE(by["p1"].canManage); // managed on the partner's page
    EXPECT_FALSE(by["s1"].canManage);
    // The email appears here because the name already identifies the row. For o2, which has no
    // name, the email is the identifier and is not repeated.
    EXPECT_EQ(by["o1"].secondaryLine(), std::optional<QString>("zed@x · Active 5m ago"));
    EXPECT_EQ(by["o2"].secondaryLine(), std::optional<QString>("Active 5m ago"));

    // A super admin manages everyone else, on the partner page every origin too.
    const TeamRoster partnerPage = deriveRoster(managesBelow(std::nullopt, true), {person("p1", "p@x", adm, nullptr,
                                                                                          MemberOrigin::partner, "Acme"),
                                                                                   person("me", "me@x", op)},
                                                kNow, QString(), QStringLiteral("me"),
                                                {false, [](MemberOrigin) { return true; }, nullptr, QTimeZone::utc()});
    // The origin predicate accepts every origin, so a partner's client admin can be managed here,
    // unlike p1 on the site roster above. The viewer, matched by username this time, still cannot
    // manage their own entry.
    EXPECT_TRUE(partnerPage.entries[0].canManage);
    EXPECT_FALSE(partnerPage.entries[1].canManage);
    ASSERT_EQ(partnerPage.groups.size(), 2);
    EXPECT_EQ(partnerPage.groups[0].title, "CLIENT ADMINS");
}

TEST(TeamRosterRules, GroupsStatsAndSpokenLabel)
{
    const auto op = VoRole::operatorRole, mgr = VoRole::manager, adm = VoRole::clientAdmin;
    TeamMember quiet = person("q", "q@x", op);
    quiet.state = AccountState::unknown;
    quiet.enabled = false;
    const TeamRoster r = siteRoster({person("a", "a@x", adm, "Ada"), person("m", "m@x", mgr),
                                     person("m2", "m2@x", mgr), person("p", "p@x", op, nullptr, MemberOrigin::partner, ""),
                                     person("t", "t@x", mgr, nullptr, MemberOrigin::partner, "Acme"),
                                     person("s", "s@x", adm, nullptr, MemberOrigin::staff, "Ostrel Controls"), quiet});
    QStringList titles;
    for (const RosterGroup &g : r.groups)
        titles << g.title + QLatin1Char('/') + QString::number(g.entries.size());
    // Staff come first, then partners by label, then the site's own people by role. The sizes add
    // up to all seven members, so nobody is listed in two groups.
    EXPECT_EQ(titles, QStringList({"OSTREL CONTROLS/1", "ACME/1", "PARTNER/1", "CLIENT ADMINS/1", "MANAGERS/2",
                                   "OPERATORS/1"}));
    EXPECT_EQ(r.groups[2].caption,
              "Partner manages this site. Its people are managed on the Partner team page, not here.");
    const TeamStats stats = deriveTeamStats(r);
    EXPECT_EQ(stats.members, 7);
    EXPECT_EQ(stats.membersBreakdown,
              std::optional<QString>("4 at this site · 1 Acme · 1 Partner · 1 Ostrel Controls"));
    // This counts people whose role is above operator, not those the viewer may manage: Ada, the
    // managers m, m2 and t, and the staff member make 1 + 3 + 1 = 5. The partner's manager is
    // included.
    EXPECT_EQ(stats.canManage, 5);
    // The staff member is a super admin, not one of the site's client admins.
    EXPECT_EQ(stats.canManageBreakdown, std::optional<QString>("1 client admin · 3 managers · 1 super admin"));
    EXPECT_EQ(deriveTeamStats(TeamRoster()), TeamStats());
    const RosterEntry &staff = *std::find_if(r.entries.begin(), r.entries.end(),
                                             [](const RosterEntry &e) { return e.member.origin == MemberOrigin::staff; });
    EXPECT_EQ(memberRoleLabel(staff.member), "Super admin");
    EXPECT_TRUE(staff.semanticLabel.startsWith(QStringLiteral("Super admin, s@x"))) << staff.semanticLabel.toStdString();
    EXPECT_EQ(memberRoleLabel(r.entries.first().member), "Client admin");
    EXPECT_TRUE(r.entries.first().onlyClientAdmin) << "as the count says";

    const RosterEntry &q = r.entries.last();
    // The disabled flag supplies the spoken state, since the state itself is unknown. person did
    // set lastSeen five minutes back, yet a disabled member shows no last activity.
    EXPECT_EQ(q.semanticLabel, "Operator, q@x, disabled");
    EXPECT_FALSE(q.lastActiveText);
    MemberOnCall unreachable;
    unreachable.state = MemberOnCallState::onCallUnreachable;
    EXPECT_EQ(rosterSemanticLabel(true, person("t", "t@x", mgr, "Tom", MemberOrigin::partner, "Acme"), kNow,
                                  unreachable, QTimeZone::utc()),
              "Manager, Tom, t@x, active, you, via Acme, last active 5m ago, on call, cannot be alerted");
}

TEST(TeamRosterRules, HeadlineNamesAndRoles)
{
    using V = reactive::AsyncValue<OnCallBoard>;
    EXPECT_EQ(deriveOnCallHeadline(V::loading()).state, OnCallHeadlineState::loading);
    EXPECT_EQ(deriveOnCallHeadline(V::error(std::make_exception_ptr(std::runtime_error("x")))).state,
              OnCallHeadlineState::unknown);
    EXPECT_EQ(deriveOnCallHeadline(V::data(OnCallBoard::unknownBoard())).state, OnCallHeadlineState::unknown);
    OnCallBoard board;
    board.unknown = false;
    const auto who = [](const char *label, bool reachable, bool demo = false, bool notPaged = false) {
        BoardPerson p;
        p.label = QString::fromLatin1(label);
        p.onCall = true;
        p.reachable = reachable;
        p.demoAccount = demo;
        p.notPaged = notPaged;
        return p;
    };
    board.people = {who("Ann", true), who("Sam", false), who("Demo", false, true), who("Fix", false, false, true)};
    board.policies.resize(1);
    board.policies[0].steps.resize(3);
    const OnCallHeadline h = deriveOnCallHeadline(V::data(board));
    EXPECT_EQ(h.state, OnCallHeadlineState::resolved);
    // Those no page reaches (the demo account, someone not paged) are on call without being counted.
    EXPECT_EQ(h.onCallNames, QStringList({"Ann", "Sam"}));
    // Demo and Fix are unreachable too, but being left out of the count also keeps them off this
    // list.
    EXPECT_EQ(h.unreachableNames, QStringList({"Sam"}));
    EXPECT_EQ(h.singlePolicySteps, std::optional<int>(3));
    board.policies.resize(2);
    // The step count is given only for a single policy. The first policy still has its three
    // steps, but with two policies no one number would fit.
    EXPECT_EQ(deriveOnCallHeadline(V::data(board)).singlePolicySteps, std::nullopt);
    EXPECT_EQ(deriveOnCallHeadline(V::data(board)).policyCount, 2);

    EXPECT_EQ(formatNameList({}), std::nullopt);
    EXPECT_EQ(formatNameList({"A"}), std::optional<QString>("A"));
    EXPECT_EQ(formatNameList({"A", "B"}), std::optional<QString>("A · B"));
    // At most two names are written out and the rest become a number: four names leave 4 - 2 = 2
    // more.
    EXPECT_EQ(formatNameList({"A", "B", "C", "D"}), std::optional<QString>("A · B · +2 more"));

    const auto op = VoRole::operatorRole, mgr = VoRole::manager, adm = VoRole::clientAdmin;
    // Roles run from lowest to highest. The flag allows all three even without a role; otherwise
    // only roles strictly below one's own are offered, so an operator, or someone with no role,
    // gets an empty list.
    EXPECT_EQ(assignableRolesFor(std::nullopt, true), QList<VoRole>({op, mgr, adm}));
    EXPECT_EQ(assignableRolesFor(adm, false), QList<VoRole>({op, mgr}));
    EXPECT_EQ(assignableRolesFor(mgr, false), QList<VoRole>({op}));
    EXPECT_EQ(assignableRolesFor(op, false), QList<VoRole>());
    EXPECT_EQ(assignableRolesFor(std::nullopt, false), QList<VoRole>());
}

} // namespace team_members
} // namespace vo::test

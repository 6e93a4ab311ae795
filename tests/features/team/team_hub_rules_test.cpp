// The team screens' decisions without a backend: row density and pill
// tracks, the tab bar at 599/600, the stats strip at 755/756 and its tiles,
// the badges, the site on-call row and the site line, the member sheet's
// rules and contents, and the wording of the write flows.

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_field.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/team/manage_team_screen.h"
#include "app/features/team/member_sheet.h"
#include "app/features/team/partner_team_screen.h"
#include "app/features/team/team_hub_rules.h"
#include "app/features/team/team_tab_bar.h"
#include "app/features/team/team_write_flows.h"
#include "app/design_system/theme/text_scale.h"

#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"
#include "tests/support/snapshot.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace team_hub_rules {

// The moment given to the sheets built here as their own "now", so that nothing they show depends
// on the real clock.
const QDateTime kNow(QDate(2026, 11, 18), QTime(12, 0), QTimeZone::utc());

// Gives widget tests a themed window to build in, with real fonts and no animation. The UI context
// is declared before the window and so outlives it: members are destroyed in reverse order.
struct HubRulesUi : ::testing::Test {
    ScopedUiContext ui;
    QWidget window;
    HubRulesUi()
    {
        // Loaded before anything is measured, because the checks on pill widths and on heights for
        // a width depend on the font's metrics.
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        setTheme(&window, vorantisTheme(AppearanceMode::dark));
        // With animations off a widget is in its end state at once, so clicks, checks and pictures
        // do not catch it half way.
        UiContext::current().setAnimationsDisabled(true);
    }
};

RosterEntry entryOf(VoRole role, MemberOrigin origin = MemberOrigin::site, AccountState state = AccountState::active)
{
    RosterEntry e;
    e.member.username = QStringLiteral("u-1");
    e.member.email = QStringLiteral("jo@x.example");
    e.member.role = role;
    e.member.origin = origin;
    e.member.state = state;
    e.displayName = QStringLiteral("Jo Field");
    e.member.name = e.displayName;
    return e;
}

TEST(TeamHubLayout, DensityByWidth)
{
    const VorantisSpacing spacing;
    // Each limit is tested on both sides, and the limit itself belongs to the wider form: 631 is
    // still stacked and 632 inline, 959 is still inline and 960 columned.
    const std::pair<double, TeamRowDensity> cases[] = {
        {400, TeamRowDensity::stacked}, {631, TeamRowDensity::stacked}, {632, TeamRowDensity::inline_},
        {959, TeamRowDensity::inline_}, {960, TeamRowDensity::columned}, {1600, TeamRowDensity::columned},
    };
    for (const auto &[width, density] : cases)
        EXPECT_EQ(ManageTeamScreen::densityFor(spacing, width), density) << width;
}

TEST_F(HubRulesUi, PillTracksFitAtTheNormalScaleButNotAtALargeOne)
{
    EXPECT_TRUE(ManageTeamScreen::tracksFit(&window));
    // The tracks have fixed widths while the text grows with the scale provided on the window, so
    // the answer changes although the window keeps its size.
    TextScale::provide(&window, 1.6);
    EXPECT_FALSE(ManageTeamScreen::tracksFit(&window)) << "\"via Ostrel Controls\" outgrows its 160";
}

TEST(TeamHubLayout, TabBarAt599And600)
{
    // Widths of bare text. The third tab has no badge, so it must be given neither a badge's width
    // nor the space before one.
    const QList<double> labels{50, 55, 80};
    const QList<std::optional<double>> badges{30.0, 50.0, std::nullopt};
    const TeamTabBarLayout narrow = teamTabBarLayout(labels, badges, 599);
    EXPECT_TRUE(narrow.compact);
    EXPECT_TRUE(narrow.stretch);
    EXPECT_DOUBLE_EQ(narrow.gap, 6);
    EXPECT_DOUBLE_EQ(narrow.margin, 6);
    double sum = 0;
    for (double w : narrow.widths)
        sum += w;
    // In the narrow form the tabs share out the whole bar, so the widths must add up to it; the
    // tolerance covers the rounding of the division.
    EXPECT_NEAR(sum, 599, 1e-6);
    const TeamTabBarLayout wide = teamTabBarLayout(labels, badges, 600);
    EXPECT_FALSE(wide.compact);
    EXPECT_FALSE(wide.stretch);
    EXPECT_TRUE(wide.badgesShown);
    // A tab takes its label plus 24, and with a badge another 8 plus the badge: 50+24+8+30 is 112,
    // 55+24+8+50 is 137, and 80+24 is 104. That makes 353, which leaves room at 600, so nothing is
    // stretched.
    EXPECT_EQ(wide.widths, (QList<double>{50 + 24 + 8 + 30, 55 + 24 + 8 + 50, 80 + 24}));
    // Badges that do not fit go, all of them; the labels stay on one line.
    const TeamTabBarLayout tight = teamTabBarLayout({200, 200, 150}, {30.0, 50.0, 20.0}, 700);
    // By the sums above the labels need 224+224+174, which is 622, and the badges with their
    // spaces another 124. The 746 exceed 700 while the 622 fit, so dropping the badges is enough
    // and no label has to wrap.
    EXPECT_FALSE(tight.badgesShown);
    EXPECT_FALSE(tight.wrap);
    EXPECT_FALSE(tight.stretch);
    // Labels that do not fit either: the tabs share the width and may wrap.
    const TeamTabBarLayout cramped = teamTabBarLayout({300, 300, 300}, {}, 700);
    // Three labels of 300 need 324 each, 972 in all, against 700. There are no badges to give up,
    // so sharing the width and wrapping is what remains. The empty badge list stands for three
    // tabs without one.
    EXPECT_TRUE(cramped.stretch);
    EXPECT_TRUE(cramped.wrap);
}

TEST_F(HubRulesUi, TabBarTapsAndNames)
{
    // Records each tab the bar reports, so that a click that must do nothing can be told from one
    // that opens a tab.
    QList<TeamTab> opened;
    TeamTabBar bar(TeamTab::onCall, [&](TeamTab t) { opened << t; },
                   {{TeamTab::people, QStringLiteral("15")}, {TeamTab::onCall, QStringLiteral("3 now")}}, &window);
    // The bar sets its own height for a width, so it is asked for one before the window is shown
    // and clicks are sent to it.
    bar.resize(700, bar.heightForWidth(700));
    window.resize(720, 120);
    window.show();
    QApplication::processEvents();
    QWidget *onCall = findByKey(&bar, TeamTabBar::tabKey(TeamTab::onCall));
    ASSERT_TRUE(onCall);
    // The badge is part of the spoken name, joined to the label by a comma, so a screen reader
    // user hears the count as well.
    EXPECT_EQ(onCall->accessibleName(), "On call, 3 now");
    QTest::mouseClick(onCall, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty()) << "the selected tab does nothing";
    // The key is spelled out here instead of taken from tabKey, which also pins down the form the
    // keys have.
    QTest::mouseClick(findByKey(&bar, QStringLiteral("team-tab-people")), Qt::LeftButton);
    EXPECT_EQ(opened, QList<TeamTab>{TeamTab::people});
    snapshot(&window, QStringLiteral("team-tab-bar"));
}

TEST_F(HubRulesUi, StatsStripAt755And756AndItsTiles)
{
    // The strip goes from two tiles a row straight to four, and the limit itself belongs to the
    // wider form.
    EXPECT_EQ(teamStatsPerRow(755), 2);
    EXPECT_EQ(teamStatsPerRow(756), 4);

    // A headline that has just been made, with no state set, counts as still loading.
    OnCallHeadline loading;
    // Tiles 0 and 1 speak of the team and tiles 2 and 3 of on-call. Missing stats alone mean the
    // team is still being read; missing stats with the second argument true mean the read failed.
    // The on-call tiles follow the headline and not that flag.
    QList<TeamStatTileModel> tiles = teamStatTiles(std::nullopt, false, loading);
    EXPECT_EQ(tiles[0].detail, std::optional<QString>("Reading the team…"));
    EXPECT_FALSE(tiles[0].value);
    EXPECT_EQ(tiles[2].detail, std::optional<QString>("Reading the alerting system…"));
    OnCallHeadline unknown;
    unknown.state = OnCallHeadlineState::unknown;
    tiles = teamStatTiles(std::nullopt, true, unknown);
    EXPECT_EQ(tiles[1].detail, std::optional<QString>("Couldn't read the team"));
    // An unreadable alerting system gets the word "Unknown" as its value, so that it cannot be
    // taken for nobody being on call.
    EXPECT_EQ(tiles[2].value, std::optional<QString>("Unknown"));
    EXPECT_EQ(tiles[3].detail, std::optional<QString>("Couldn't read the alerting system"));
    OnCallHeadline resolved;
    resolved.state = OnCallHeadlineState::resolved;
    resolved.onCallNames = {"A", "B", "C", "D"};
    // Three of the four on call cannot be reached. The value counts all three, and the detail
    // names the first two and sums up the rest as "+1 more".
    resolved.unreachableNames = {"A", "B", "C"};
    tiles = teamStatTiles(TeamStats{3, QStringLiteral("3 at this site"), 1, QStringLiteral("1 manager")}, false,
                          resolved);
    EXPECT_EQ(tiles[3].value, std::optional<QString>("3"));
    EXPECT_EQ(tiles[3].detail, std::optional<QString>("A · B · +1 more"));
    EXPECT_TRUE(tiles[3].attention);
    EXPECT_EQ(tiles[3].opens, TeamTab::onCall);
    // Four people are still on call, now with none unreachable, so the fourth tile turns to its
    // good news. The stats are missing in this call, which leaves the on-call tiles as they were.
    resolved.unreachableNames.clear();
    EXPECT_EQ(teamStatTiles(std::nullopt, false, resolved)[3].detail,
              std::optional<QString>("Everyone on call can be reached"));
    resolved.onCallNames.clear();
    EXPECT_EQ(teamStatTiles(std::nullopt, false, resolved)[2].detail, std::optional<QString>("Nobody is on call"));

    // The spoken label is put together as title, colon, value, full stop, detail. It keeps the
    // plain email, without the break mark checked next.
    TeamStatTile tile({QStringLiteral("On call now"), QStringLiteral("1"), QStringLiteral("jo@x.example"), false,
                       TeamTab::onCall, QStringLiteral("k")});
    EXPECT_EQ(tile.semanticLabel(), "On call now: 1. jo@x.example");
    // A zero-width space after the "@" gives the line a place to break, so a long address can wrap
    // in a narrow tile. The text looks the same but is no longer equal to the address, so it is
    // for display only.
    EXPECT_EQ(TeamStatTile::breakableEmails(QStringLiteral("jo@x.example")), QStringLiteral("jo@\u200Bx.example"));

    TeamStatsStrip strip(TeamStats{15, QStringLiteral("11 at this site · 3 Acme Service · 1 Ostrel Controls"), 5,
                                   QStringLiteral("2 client admins · 3 managers")},
                         false, unknown, {}, &window);
    strip.resize(755, strip.heightForWidth(755));
    const int twoRows = strip.heightForWidth(755);
    // Two to a row makes two rows of tiles, so the strip must be taller than two times 88. One
    // pixel more puts all four on one row, and the height has to drop.
    EXPECT_GT(twoRows, 2 * 88);
    EXPECT_LT(strip.heightForWidth(756), twoRows);
    window.resize(780, 260);
    window.show();
    QApplication::processEvents();
    snapshot(&window, QStringLiteral("team-stats-strip"));
}

TEST(TeamHubLayout, BadgesSiteLineAndOnCallRow)
{
    TeamRoster roster;
    roster.entries = {entryOf(VoRole::manager), entryOf(VoRole::operatorRole, MemberOrigin::partner)};
    roster.entries[1].member.originLabel = QStringLiteral("Acme Service");
    OnCallHeadline h;
    // The headline is still loading, so only the people tab gets a badge. It counts the whole
    // roster, the partner's person included: 2.
    EXPECT_EQ(teamTabBadges(roster, h), (TeamTabBar::Badges{{TeamTab::people, QStringLiteral("2")}}));
    h.state = OnCallHeadlineState::resolved;
    h.policyCount = 1;
    h.singlePolicySteps = 1;
    // Once resolved, an empty list of names gives "0 now" and not a missing badge. The roster is
    // left out here, which does not affect the on-call badges.
    EXPECT_EQ(teamTabBadges(std::nullopt, h).value(TeamTab::onCall), std::optional<QString>("0 now"));
    // With a single policy the badge counts its steps, in the singular for one; with several it
    // counts the policies instead, and with none there is no badge at all.
    EXPECT_EQ(teamTabBadges(std::nullopt, h).value(TeamTab::escalation), std::optional<QString>("1 step"));
    h.singlePolicySteps.reset();
    h.policyCount = 3;
    EXPECT_EQ(teamTabBadges(std::nullopt, h).value(TeamTab::escalation), std::optional<QString>("3 policies"));
    h.policyCount = 0;
    EXPECT_FALSE(teamTabBadges(std::nullopt, h).contains(TeamTab::escalation));

    // Acme Co is linked to the site "nw", which lets the site line name a partner even when nobody
    // from that partner is on the roster.
    const QList<PartnerSummary> partners{{QStringLiteral("acme"), QStringLiteral("Acme Co"), {{QStringLiteral("nw"), {}}}}};
    // The name carried by a partner's person on the roster, Acme Service, goes before the one in
    // the partner list, Acme Co.
    EXPECT_EQ(teamSiteLine(QStringLiteral("North"), roster, partners, QStringLiteral("nw")),
              "North · managed with Acme Service");
    // With the partner's person gone, the line falls back to the partner list, matched by the site
    // id.
    roster.entries.removeLast();
    EXPECT_EQ(teamSiteLine(QStringLiteral("North"), roster, partners, QStringLiteral("nw")), "North · managed with Acme Co");
    // Without a roster the line stays bare, although the partner list could name someone: the
    // fallback is used only once the team has been read.
    EXPECT_EQ(teamSiteLine(QStringLiteral("North"), std::nullopt, partners, QStringLiteral("nw")), "North");

    // The board unreadable, the snapshot telling: two people on call, no way to reach them.
    OnCallSnapshot snapshot;
    // The snapshot is readable and says the site cannot be reached while two people are on call.
    // The board passed below is the unknown one, so the count in the sentence has to come from the
    // snapshot.
    snapshot.unknown = false;
    snapshot.siteReachable = false;
    snapshot.onCallCount = 2;
    const OnCallIndex index = OnCallIndex::of(snapshot);
    const auto row = siteOnCallRowFor(reactive::AsyncValue<OnCallBoard>::data(OnCallBoard::unknownBoard()), index,
                                      QStringLiteral("North"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text, "2 people are on call at North, but none of them has a working way to be alerted.");
    snapshot.onCallCount = 0;
    // The same snapshot with nobody on call gives another title, and a board that is still loading
    // does not hold the row back.
    EXPECT_EQ(siteOnCallRowFor(reactive::AsyncValue<OnCallBoard>::loading(), OnCallIndex::of(snapshot),
                               QStringLiteral("North"))
                  ->title,
              "No one is on call");
    // With no answer on whether the site can be reached, no row is shown. Not knowing must not
    // read as an alarm.
    snapshot.siteReachable.reset();
    EXPECT_FALSE(siteOnCallRowFor(reactive::AsyncValue<OnCallBoard>::loading(), OnCallIndex::of(snapshot),
                                  QStringLiteral("North")));
    // An id that is not in the partner list is shown in capitals instead of being left blank.
    EXPECT_EQ(partnerLabelFor(QStringLiteral("bolt-fm"), partners), "BOLT-FM");
}

TEST(TeamSheetRules, CredentialsChannelsNumbersAndWording)
{
    using A = MemberSheetAction;
    struct Case {
        AccountState state;
        CredentialState credential;
        std::optional<A> expected;
    };
    // The account state decides first: the three states before a first sign-in offer the invite
    // again, active and reset-required offer a password reset, and disabled offers nothing even
    // with an active credential. The credential is looked at only when the state is unknown, as
    // the last three rows show.
    const Case cases[] = {
        {AccountState::invited, CredentialState::unknown, A::resendInvite},
        {AccountState::inviteExpired, CredentialState::unknown, A::resendInvite},
        {AccountState::notInvited, CredentialState::unknown, A::resendInvite},
        {AccountState::active, CredentialState::unknown, A::resetPassword},
        {AccountState::resetRequired, CredentialState::unknown, A::resetPassword},
        {AccountState::disabled, CredentialState::active, std::nullopt},
        {AccountState::unknown, CredentialState::invited, A::resendInvite},
        {AccountState::unknown, CredentialState::active, A::resetPassword},
        {AccountState::unknown, CredentialState::other, std::nullopt},
    };
    for (const Case &c : cases) {
        TeamMember m = entryOf(VoRole::operatorRole).member;
        m.state = c.state;
        m.credential = c.credential;
        EXPECT_EQ(credentialAction(m, true), c.expected) << int(c.state);
        // The second argument is the viewer's right to manage credentials; without it no state
        // leads to an action.
        EXPECT_EQ(credentialAction(m, false), std::nullopt);
    }
    TeamMember partner = entryOf(VoRole::operatorRole, MemberOrigin::partner).member;
    // A partner's person gets no credential action here even from a viewer who has that right.
    EXPECT_EQ(credentialAction(partner, true), std::nullopt);

    // With no channel there is no sentence at all, which a caller has to handle apart from an
    // empty text.
    EXPECT_EQ(channelSentence({}), std::nullopt);
    EXPECT_EQ(channelSentence({"sms"}), std::optional<QString>("By text message."));
    // Known channels are put into words and an unknown one is kept as it came, so "slack" still
    // shows. Commas part the items and "and" comes before the last.
    EXPECT_EQ(channelSentence({"sms", "voice", "email", "slack"}),
              std::optional<QString>("By text message, phone call, email and slack."));

    // Outer spaces, inner spaces, brackets and hyphens all go, while the leading plus stays;
    // isE164 refuses a number without it.
    EXPECT_EQ(normaliseE164(QStringLiteral(" +1 (555) 123-4567 ")), "+15551234567");
    // What passes is a plus, a first digit other than zero, and a limited length. Seven digits are
    // enough and six are not; sixteen are too many.
    const std::pair<const char *, bool> numbers[] = {{"+15551234567", true}, {"15551234567", false},
                                                     {"+05551234567", false}, {"+1234567890123456", false},
                                                     {"+1234567", true}, {"+123456", false}};
    for (const auto &[n, ok] : numbers)
        EXPECT_EQ(isE164(QString::fromLatin1(n)), ok) << n;
    // Two lengths are limited. The part before the "@" may have 64 characters, so 65 fails. The
    // whole may have 254: "a@" with 252 more is exactly that and passes, with 253 it is 255 and
    // fails. Outer spaces are ignored, but both sides of the "@" must have something.
    const std::pair<QString, bool> emails[] = {
        {"nobody", false},
        {"@a", false},
        {" a@b ", true},
        {"a@", false},
        {QString(64, u'x') + "@north-works.example", true},
        {QString(65, u'x') + "@north-works.example", false}, // longer than a mail system takes before the "@"
        {QString(86, u'x') + "@north-works.example", false},
        {"a@" + QString(252, u'd'), true},
        {"a@" + QString(253, u'd'), false}, // 255 in all
    };
    for (const auto &[e, ok] : emails)
        EXPECT_EQ(inviteEmailValid(e), ok) << e.size() << " " << e.left(12).toStdString();
    // A refused address is told why when its length is what is wrong.
    const std::pair<QString, std::optional<QString>> problems[] = {
        {"nobody", QStringLiteral("Enter a valid email")},
        {QString(86, u'x') + "@north-works.example",
         QStringLiteral("Enter a valid email \u2014 the part before the @ can be at most 64 characters, this one has "
                        "86")},
        {"a@" + QString(253, u'd'),
         QStringLiteral("Enter a valid email \u2014 an address can be at most 254 characters, this one has 255")},
        {"ada@north-works.example", std::nullopt},
    };
    for (const auto &[e, problem] : problems)
        EXPECT_EQ(inviteEmailProblem(e), problem) << e.size();
    EXPECT_EQ(withArticle(QStringLiteral("Operator")), "an Operator");
    EXPECT_EQ(withArticle(QStringLiteral("Manager")), "a Manager");
    // An empty role name gives empty text, not an article standing alone.
    EXPECT_EQ(withArticle(QString()), QString());

    TeamMember disabled;
    disabled.enabled = false;
    EXPECT_EQ(accessValue(disabled), "Disabled");
    // A member made with defaults counts as enabled, which is why the one above had to be switched
    // off by hand.
    EXPECT_EQ(accessValue(TeamMember()), "Active");
    // The member's present role is added when the viewer may not give it, so the picker can still
    // show where the member stands.
    EXPECT_EQ(rolePickerOptions({VoRole::operatorRole}, VoRole::manager),
              (QList<VoRole>{VoRole::operatorRole, VoRole::manager}));
}

TEST(TeamFlowWording, RoleChangesAndTheLastClientAdmin)
{
    // An operator has neither of the two rights a manager has, so a move up names them as gained.
    // The step to client admin adds the sentence on managing managers.
    RosterEntry op = entryOf(VoRole::operatorRole);
    EXPECT_EQ(roleConfirmSpec(op, VoRole::clientAdmin, QStringLiteral("North")).body,
              "jo@x.example will be able to shelve alarms for the whole plant and manage the team. They will also be "
              "able to manage managers.");
    EXPECT_EQ(roleConfirmSpec(op, VoRole::manager, QStringLiteral("North")).body,
              "jo@x.example will be able to shelve alarms for the whole plant and manage the team.");
    RosterEntry admin = entryOf(VoRole::clientAdmin);
    // The flag, and not the role, brings in the sentences about the only client admin; entryOf
    // leaves it off.
    admin.onlyClientAdmin = true;
    // A manager keeps shelving and team management: only managing managers goes.
    EXPECT_EQ(roleConfirmSpec(admin, VoRole::manager, QStringLiteral("North")).body,
              "jo@x.example will no longer be able to manage managers. They are the only client admin at North. "
              "Nobody else here will be able to manage managers.");
    EXPECT_EQ(roleConfirmSpec(entryOf(VoRole::manager), VoRole::operatorRole, QStringLiteral("North")).body,
              "jo@x.example will no longer be able to shelve alarms or manage the team.");
    // Someone who is not the only client admin gets an empty line, so callers can append the
    // result without asking first.
    EXPECT_EQ(teamLastAdminLine(op, QStringLiteral("North")), QString());

    // Removal: the last site is said to be the last; not knowing reads as the general case.
    const struct {
        // How many other sites the person belongs to. Zero means that this is the last one; no
        // value means it is not known, and must never be worded as zero.
        std::optional<qint64> otherSites;
        bool onlyAdmin;
        const char *body;
    } removals[] = {
        {2, false, "jo@x.example will lose access to this site. They keep access to any other sites they belong to."},
        {std::nullopt, false,
         "jo@x.example will lose access to this site. They keep access to any other sites they belong to."},
        {0, false,
         "jo@x.example will lose access to this site, the only one they have. They can still sign in, but will see "
         "no site until someone gives them access again."},
        {0, true,
         "jo@x.example will lose access to this site, the only one they have. They can still sign in, but will see "
         "no site until someone gives them access again. They are the only client admin at North. Nobody else here "
         "will be able to manage managers."},
    };
    for (const auto &r : removals) {
        // Role and flag are set together, because only a client admin can be the only one. The
        // last two cases differ in this alone, and the longer text is the shorter one with the
        // warning added.
        RosterEntry entry = entryOf(r.onlyAdmin ? VoRole::clientAdmin : VoRole::manager);
        entry.onlyClientAdmin = r.onlyAdmin;
        entry.member.otherSites = r.otherSites;
        const SolvaneConfirmSpec spec = removeConfirmSpec(entry, QStringLiteral("North"));
        EXPECT_EQ(spec.title, "Remove member?");
        // The -1 appears only in a failure message, where it stands for a count that is not known.
        EXPECT_EQ(spec.body, r.body) << r.otherSites.value_or(-1);
        EXPECT_EQ(spec.confirmLabel, "Remove");
    }

    EXPECT_EQ(addMemberOutcomeText(AddMemberOutcome::created, "a@b", "on this site"), "Invitation sent to a@b");
    EXPECT_EQ(addMemberOutcomeText(AddMemberOutcome::addedExisting, "a@b", "on this site"), "a@b added");
    EXPECT_EQ(addMemberOutcomeText(AddMemberOutcome::alreadyMember, "a@b", "on this site"), "a@b is already on this site");
    // No outcome reads the same as an existing membership. The place is passed in as a phrase, so
    // one function serves both a site and a partner's team.
    EXPECT_EQ(addMemberOutcomeText(std::nullopt, "a@b", "on the Acme team"), "a@b is already on the Acme team");

    // The viewer is first a manager at the site and then a client admin there, with nothing else
    // changed, so the answer can only come from the role held at that site.
    VoClaims claims{{{QStringLiteral("nw"), VoRole::manager}}, false, {}};
    EXPECT_FALSE(canManageCredentials(claims, QStringLiteral("nw")));
    claims.roles = {{QStringLiteral("nw"), VoRole::clientAdmin}};
    EXPECT_TRUE(canManageCredentials(claims, QStringLiteral("nw")));
    // Opening a view-as session or a partner's page changes nothing in the team, so neither counts
    // as a write. Setting a phone number does.
    EXPECT_FALSE(isTeamWrite(MemberSheetAction::viewAs));
    EXPECT_FALSE(isTeamWrite(MemberSheetAction::openPartnerTeam));
    EXPECT_TRUE(isTeamWrite(MemberSheetAction::setPhone));
}

TEST_F(HubRulesUi, MemberSheetShowsWhatTheViewerMayDo)
{
    // One input is changed step by step through this test. What an earlier step set stays in force
    // unless it is set again, so the order of the steps matters.
    MemberSheetInput in;
    in.entry = entryOf(VoRole::operatorRole);
    in.entry.canManage = true;
    // A number is on record but its flag is false, and that is what makes the phone row ask for
    // attention further down.
    in.entry.member.phone = MemberPhone{QStringLiteral("+44 •••• ••0123"), false};
    in.entry.member.state = AccountState::notInvited;
    in.siteName = QStringLiteral("North");
    in.now = kNow;
    in.adminTools = true;
    in.canManageCredentials = true;
    std::unique_ptr<QWidget> sheet(buildMemberSheet(in, &window));
    EXPECT_TRUE(findByKey(sheet.get(), QStringLiteral("member-sheet-change-role")));
    EXPECT_TRUE(findByKey(sheet.get(), QStringLiteral("member-sheet-view-as")));
    auto *credential = findByKey<SolvaneSettingRow>(sheet.get(), QStringLiteral("member-sheet-credential"));
    ASSERT_TRUE(credential);
    // The account was never invited, so the credential row offers the invite and the row for the
    // invitation reads "Not yet".
    EXPECT_EQ(credential->label(), "Resend invite");
    EXPECT_EQ(findByKey<SolvaneSettingRow>(sheet.get(), QStringLiteral("member-sheet-invited"))->value(),
              std::optional<QString>("Not yet"));
    auto *phone = findByKey<SolvaneSettingRow>(sheet.get(), QStringLiteral("member-sheet-phone"));
    EXPECT_TRUE(phone->attention());
    // showOnCall was never set on the input, and without it the sheet leaves the on-call card out.
    EXPECT_FALSE(findByKey(sheet.get(), QStringLiteral("member-sheet-on-call")));
    sheet->resize(520, sheet->heightForWidth(520));
    snapshot(sheet.get(), QStringLiteral("team-member-sheet-rules"));

    // One's own active account offers no reset: it would end the password one is signed in with.
    in.entry.isSelf = true;
    in.entry.canManage = false;
    in.entry.member.state = AccountState::active;
    // reset deletes the old sheet only after the new one is built, so both are in the window for a
    // moment. Lookups start from the sheet and not from the window, so they cannot find a row of
    // the old one.
    sheet.reset(buildMemberSheet(in, &window));
    EXPECT_FALSE(findByKey(sheet.get(), QStringLiteral("member-sheet-credential")));
    EXPECT_FALSE(findByKey(sheet.get(), QStringLiteral("member-sheet-sign-in")));
    EXPECT_TRUE(findByKey(sheet.get(), QStringLiteral("member-sheet-verification"))) << "the number stays one's own to set";

    // One's own entry: the read-only line, no view-as; an unknown disabled member has no dates.
    in.entry.canManage = false;
    in.entry.member.state = AccountState::unknown;
    in.entry.member.enabled = false;
    sheet.reset(buildMemberSheet(in, &window));
    EXPECT_EQ(findByKey<SolvaneSettingRow>(sheet.get(), QStringLiteral("member-sheet-cannot-manage"))->label(),
              "This is your account. Another client admin has to change your role or remove you.");
    // adminTools is still true from the first step, so it is the entry being one's own that hides
    // the row.
    EXPECT_FALSE(findByKey(sheet.get(), QStringLiteral("member-sheet-view-as")));
    EXPECT_FALSE(findByKey(sheet.get(), QStringLiteral("member-sheet-last-active")));
    EXPECT_EQ(findByKey<SolvaneSettingRow>(sheet.get(), QStringLiteral("member-sheet-access-state"))->value(),
              std::optional<QString>("Disabled"));

    // A partner's person on the site team, with and without the partner right.
    in.entry = entryOf(VoRole::manager, MemberOrigin::partner);
    // A fresh entry was assigned just above, which drops isSelf, the disabled account and the
    // other marks of earlier steps. The viewer's rights lie on the input itself and stay.
    in.entry.member.originLabel = QStringLiteral("Acme");
    in.canManagePartner = true;
    sheet.reset(buildMemberSheet(in, &window));
    EXPECT_TRUE(findByKey(sheet.get(), QStringLiteral("member-sheet-partner-page")));
    EXPECT_FALSE(findByKey(sheet.get(), QStringLiteral("member-sheet-verification")));
    in.canManagePartner = false;
    sheet.reset(buildMemberSheet(in, &window));
    EXPECT_FALSE(findByKey(sheet.get(), QStringLiteral("member-sheet-partner-page")));
    // Without the partner right the link to the partner's page gives way to a row with a reason,
    // so the viewer is not left without an explanation.
    EXPECT_TRUE(findByKey(sheet.get(), QStringLiteral("member-sheet-origin-reason")));
}

// "Change role" opens the picker only where there is another role to give:
// with none, the row says so instead of leading to a picker that cannot change anything.
TEST_F(HubRulesUi, ChangeRoleIsOfferedOnlyWithAnotherRoleToGive)
{
    const struct {
        // No value means the assignable roles are not known, and the row stays open for use. A
        // known list counts only if it holds a role other than the present one, so a list with
        // just "operator" for an operator is as good as empty.
        std::optional<QList<VoRole>> assignable;
        SolvaneRowKind kind;
        std::optional<QString> subtitle;
    } cases[] = {
        {std::nullopt, SolvaneRowKind::action, std::nullopt},
        {QList<VoRole>{VoRole::operatorRole, VoRole::manager}, SolvaneRowKind::action, std::nullopt},
        {QList<VoRole>{VoRole::operatorRole}, SolvaneRowKind::readOnly,
         QStringLiteral("No other role is available to you here.")},
        {QList<VoRole>{}, SolvaneRowKind::readOnly, QStringLiteral("No other role is available to you here.")},
    };
    for (const auto &c : cases) {
        MemberSheetInput in;
        in.entry = entryOf(VoRole::operatorRole);
        in.entry.canManage = true;
        in.siteName = QStringLiteral("North");
        in.now = kNow;
        in.assignableRoles = c.assignable;
        std::unique_ptr<QWidget> sheet(buildMemberSheet(in, &window));
        auto *row = findByKey<SolvaneSettingRow>(sheet.get(), QStringLiteral("member-sheet-change-role"));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->kind(), c.kind) << (c.assignable ? c.assignable->size() : -1);
        EXPECT_EQ(row->subtitle(), c.subtitle.value_or(QString()));
        // Removing a member does not depend on the roles the viewer can give, so this row must
        // stay usable in all four cases.
        EXPECT_EQ(findByKey<SolvaneSettingRow>(sheet.get(), QStringLiteral("member-sheet-remove"))->kind(),
                  SolvaneRowKind::action);
    }
}

TEST_F(HubRulesUi, RolePickerAndFormsValidate)
{
    window.show();
    std::unique_ptr<QWidget> picker(buildRolePicker({VoRole::operatorRole, VoRole::manager}, entryOf(VoRole::manager),
                                                    &window));
    auto *confirm = findByKey<SolvaneButton>(picker.get(), QStringLiteral("role-picker-confirm"));
    ASSERT_TRUE(confirm);
    // Confirming is possible only for a change, and the picker opens on the member's own role,
    // manager here.
    EXPECT_FALSE(confirm->isEnabled()) << "the current role is selected at the start";
    // The only role on offer is the one already held. The picker then has a message in place of
    // the choices and no confirm button at all.
    picker.reset(buildRolePicker({VoRole::operatorRole}, entryOf(VoRole::operatorRole), &window));
    EXPECT_TRUE(findByKey(picker.get(), QStringLiteral("role-picker-none")));
    EXPECT_FALSE(findByKey(picker.get(), QStringLiteral("role-picker-confirm")));

    std::unique_ptr<QWidget> invite(buildInviteSheet({VoRole::operatorRole, VoRole::manager}, QStringLiteral("North"),
                                                     std::nullopt, &window));
    invite->show();
    auto *note = findByKey<QLabel>(invite.get(), QStringLiteral("invite-note"));
    ASSERT_TRUE(note);
    // No role has been picked yet: the first of the offered roles, operator, is the one
    // preselected, and the note already speaks of it.
    EXPECT_EQ(note->text(), "We will email an invitation to this address. They will have access to North as an "
                            "Operator until you remove them.");
    auto *email = findByKey<SolvaneTextField>(invite.get(), QStringLiteral("invite-email-field"));
    ASSERT_TRUE(email);
    // There is an "@" but nothing before it. The error appears after the press on send, so the
    // field is filled first and the button clicked after.
    email->setText(QStringLiteral("@a"));
    QTest::mouseClick(findByKey(invite.get(), QStringLiteral("invite-send")), Qt::LeftButton);
    EXPECT_EQ(email->errorText(), "Enter a valid email");

    TeamMember member = entryOf(VoRole::operatorRole).member;
    // A number exists although its masked text is empty. Whether it can be removed depends on its
    // being there, not on there being text to show.
    member.phone = MemberPhone{QString(), true};
    std::unique_ptr<QWidget> phone(buildPhoneSheet(member, &window));
    phone->show();
    EXPECT_TRUE(findByKey(phone.get(), QStringLiteral("phone-sheet-remove"))) << "even with an empty masked text";
    auto *field = findByKey<SolvaneTextField>(phone.get(), QStringLiteral("phone-sheet-field-field"));
    ASSERT_TRUE(field);
    // A national number without a plus and a country code, which saving has to refuse with an
    // example of the right form.
    field->setText(QStringLiteral("555 1234"));
    QTest::mouseClick(findByKey(phone.get(), QStringLiteral("phone-sheet-save")), Qt::LeftButton);
    EXPECT_EQ(field->errorText(), "Enter the full number with its country code, like +1 555 123 4567.");
}

// The role choices of Invite and Change role, and the team's tabs, are each a
// group the arrow keys move through; Space picks the choice that has focus.
TEST_F(HubRulesUi, TheArrowKeysMoveThroughAGroupOfChoices)
{
    window.show();
    // Qt reports a focus widget only for the active window; without this focusWidget() could be
    // null and the key presses would have no target.
    QApplication::setActiveWindow(&window);
    std::unique_ptr<QWidget> invite(buildInviteSheet({VoRole::operatorRole, VoRole::manager, VoRole::clientAdmin},
                                                     QStringLiteral("North"), std::nullopt, &window));
    invite->resize(520, invite->heightForWidth(520));
    invite->show();
    QWidget *operatorRow = findByKey(invite.get(), QStringLiteral("invite-role-operator"));
    QWidget *managerRow = findByKey(invite.get(), QStringLiteral("invite-role-manager"));
    QWidget *adminRow = findByKey(invite.get(), QStringLiteral("invite-role-client_admin"));
    ASSERT_TRUE(operatorRow && managerRow && adminRow);
    operatorRow->setFocus(Qt::TabFocusReason);
    // Each step starts where the one before left the focus. The repeated Down on the last row
    // shows that the group stops at its end and does not wrap round. Left and Right act as Up and
    // Down do, and Home and End go to the first and last choice.
    const struct {
        Qt::Key key;
        QWidget *to;
    } steps[] = {{Qt::Key_Down, managerRow}, {Qt::Key_Down, adminRow}, {Qt::Key_Down, adminRow},
                 {Qt::Key_Up, managerRow},   {Qt::Key_Home, operatorRow}, {Qt::Key_End, adminRow},
                 {Qt::Key_Left, managerRow}, {Qt::Key_Right, adminRow}};
    for (const auto &step : steps) {
        // The key goes to whatever has focus now and not to a fixed row, so a focus that moved
        // wrongly also throws off the steps that follow.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(QApplication::focusWidget(), step.to) << QTest::toString(step.key);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    // Moving the focus does not choose anything; Space does. The note is the witness, since its
    // text names the chosen role, and it is checked after a pick at the end, at the start and in
    // the middle of the group.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    auto *note = findByKey<QLabel>(invite.get(), QStringLiteral("invite-note"));
    EXPECT_TRUE(note->text().endsWith(" as a Client admin until you remove them.")) << note->text().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(note->text().endsWith(" as an Operator until you remove them.")) << note->text().toStdString();
    // Focus is on the operator row after Home, so one step down is the manager row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(note->text().endsWith(" as a Manager until you remove them.")) << note->text().toStdString();

    std::unique_ptr<QWidget> picker(buildRolePicker({VoRole::operatorRole, VoRole::manager, VoRole::clientAdmin},
                                                    entryOf(VoRole::operatorRole), &window));
    picker->resize(520, picker->heightForWidth(520));
    picker->show();
    QWidget *toManager = findByKey(picker.get(), QStringLiteral("role-picker-manager"));
    QWidget *toAdmin = findByKey(picker.get(), QStringLiteral("role-picker-client_admin"));
    ASSERT_TRUE(toManager && toAdmin);
    toManager->setFocus(Qt::TabFocusReason);
    // The picker for an existing member has the same key handling as the invite; one step is
    // enough to show that it does.
    QTest::keyClick(toManager, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), toAdmin);

    TeamTabBar tabs(TeamTab::people, [](TeamTab) {}, {}, &window);
    tabs.resize(600, 48);
    tabs.show();
    QWidget *people = findByKey(&tabs, QStringLiteral("team-tab-people"));
    ASSERT_TRUE(people);
    people->setFocus(Qt::TabFocusReason);
    // The tab bar lies on its side, so Right is the key to try. The check is on focus alone; the
    // callback given above ignores any tab it is handed.
    QTest::keyClick(people, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), findByKey(&tabs, QStringLiteral("team-tab-onCall")));
}

} // namespace team_hub_rules
} // namespace vo::test

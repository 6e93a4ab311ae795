// The team hub while what it shows moves under it: a reload in which one
// person changed keeps every other row and puts the new one in the old one's
// place, laid out as a page built afresh; a reload that adds someone builds
// the groups again around the rows it keeps; and an open member sheet follows
// the on-call clock, the real super-admin state and the view-as session.

#include "app/core/config/freshness_clock.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/features/team/manage_team_screen.h"
#include "app/features/team/member_sheet.h"
#include "app/features/team/oncall_providers.h"
#include "app/features/team/team_providers.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"
#include "tests/features/team/team_rig.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace vo::test {
namespace team_hub_reload {

// One id ties the fixture together: the active site, the current client and the key of the team
// list a reload invalidates all use it. With another id in one of these places, a reload would
// read a list other than the one for the site on the page.
const QString kSite = QStringLiteral("north-works");
// A fixed UTC instant that member times are counted from, so ages do not depend on the day or the
// time zone the tests run in.
const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);

// Builds a member whose fields all follow from the index, so calls with different indexes never
// give the same username, email or name. The username matters most: row() finds a person's row by
// it.
TeamMember memberOf(int i, VoRole role)
{
    TeamMember m;
    m.username = QStringLiteral("user-%1").arg(i);
    m.email = QStringLiteral("person.%1@north-works.example").arg(i);
    m.name = QStringLiteral("Person %1").arg(i);
    m.role = role;
    m.state = AccountState::active;
    // Each person was last seen an hour earlier than the one before: person 0 at 09:00, person 6
    // at 03:00, person 8 at 01:00 on the same day.
    m.lastSeen = kNow.addSecs(-3600 * (i + 1));
    return m;
}

// A team list the test rewrites between reads.
struct ScriptedTeam final : TeamList {
    // Not owned: it points at the fixture's list. Every build reads the list as it is then, so an
    // edit made by a test reaches the page only once the provider is invalidated and builds again.
    QList<TeamMember> *members;
    explicit ScriptedTeam(QList<TeamMember> *m) : members(m) {}
    QCoro::Task<QList<TeamMember>> build(const QString &) override
    {
        QList<TeamMember> read = *members; // a named copy: GCC 12 destroys a co_return temporary twice
        co_return read;
    }
};

// Runs the real hub screen over a scripted team list. A test edits members, calls reload(), then
// compares the rows with the ones it held before and with a second screen built from the same
// data.
struct HubReload : ::testing::Test {
    BoardRig rig;
    QList<TeamMember> members;

    HubReload()
    {
        // Gives people 0 and 1 client admin, 2 to 4 manager and 5 to 8 operator. Row 6 therefore
        // has a neighbour of its own role on both sides, which the test that replaces it relies
        // on.
        for (int i = 0; i < 9; ++i)
            members << memberOf(i, i < 2 ? VoRole::clientAdmin : i < 5 ? VoRole::manager : VoRole::operatorRole);
        // The override captures this pointer by value, so a list object made later still reads the
        // fixture's own members and not a copy taken at the start.
        QList<TeamMember> *list = &members;
        // Everything but the team list is pinned: person 0 is the viewer, there are no partners
        // and the on-call index is empty. A row that changes after a reload can then only have
        // changed because of the list.
        rig.start(claimsAs("client_admin"),
                  {
                      activeSiteProvider.overrideWithValue(std::optional<Site>(Site{QStringLiteral("North Works"), kSite})),
                      effectiveIdentityProvider.overrideWithValue(std::optional<EffectiveIdentity>(
                          EffectiveIdentity{QStringLiteral("person.0@north-works.example"), {}, {}})),
                      teamListProvider.overrideWith([list] { return std::make_shared<ScriptedTeam>(list); }),
                      partnersProvider.overrideWith([](reactive::Ref &) -> QCoro::Task<QList<PartnerSummary>> {
                          co_return QList<PartnerSummary>{};
                      }),
                      siteOnCallIndexProvider.overrideWith([](reactive::Ref &, QString) { return OnCallIndex(); }),
                  });
        rig.container->notifier(currentClientIdProvider).set(kSite);
        rig.window.resize(1280, 800);
    }

    // Opens a people tab at a fixed size and waits until the last of the nine starting rows
    // exists, since the list arrives asynchronously. The caller owns the screen although the
    // window is its parent; deleting a child takes it out of the parent, so it is not deleted
    // twice. Several screens may live side by side in the same window.
    std::unique_ptr<ManageTeamScreen> screen()
    {
        auto s = std::make_unique<ManageTeamScreen>(*rig.container, TeamTab::people, [](const QString &) {},
                                                    &rig.window);
        s->resize(1280, 800);
        s->show();
        EXPECT_TRUE(rig.settle([&] { return row(s.get(), 8) != nullptr; }));
        return s;
    }
    // The key carries the username and not a position, so the same index finds the same person
    // after rows are replaced or added. It gives null when that person has no row under the given
    // widget.
    static SolvaneMemberRow *row(QWidget *in, int i)
    {
        return findByKey<SolvaneMemberRow>(in, QStringLiteral("team-member-user-%1").arg(i));
    }
    // Reads the team again and waits for the page to show it.
    void reload(ManageTeamScreen *s)
    {
        // Taken before the invalidation, so that the wait ends only on a later build. The rows
        // cannot serve as the signal, because a reload may leave nearly all of them untouched.
        const int builds = s->buildCount();
        rig.container->invalidate(teamListProvider(kSite));
        EXPECT_TRUE(rig.settle([&] { return s->buildCount() > builds; }));
        // A second wait after the new build has been seen, so that work it left pending is done
        // before a test asks which old rows are gone.
        rig.settle();
    }
    // Gives the rectangle in the page's own coordinates, so rows of two different screens can be
    // compared. The page must be an ancestor of the widget, as mapTo requires.
    static QRect placeOf(QWidget *w, QWidget *page) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); }
};

TEST_F(HubReload, OnePersonChangedKeepsTheOtherRowsAndTakesTheOldPlace)
{
    std::unique_ptr<ManageTeamScreen> s = screen();
    // A QPointer turns null when its widget is deleted. A plain pointer could not tell a kept row
    // from a new one that happened to be allocated at the same address.
    QList<QPointer<SolvaneMemberRow>> before;
    for (int i = 0; i < 9; ++i)
        before << row(s.get(), i);
    // The parent, the layout index and the spoken name are noted now, because the old row can no
    // longer be asked once the reload has deleted it.
    QWidget *holder = before[6]->parentWidget();
    const int index = holder->layout()->indexOf(before[6]);
    const QString spokenBefore = before[6]->accessibleName();

    // Only the time moves, from seven hours before kNow to three days before. Name and role stay,
    // so the person belongs in the same place, while the spoken name has to differ.
    members[6].lastSeen = kNow.addDays(-3);
    reload(s.get());
    for (int i = 0; i < 9; ++i) {
        if (i == 6)
            continue;
        EXPECT_EQ(row(s.get(), i), before[i].data()) << "row " << i << " was made anew";
    }
    SolvaneMemberRow *changed = row(s.get(), 6);
    ASSERT_TRUE(changed);
    EXPECT_TRUE(before[6].isNull()) << "the old row of the changed person is gone";
    EXPECT_NE(changed->accessibleName(), spokenBefore);
    EXPECT_EQ(changed->parentWidget(), holder);
    EXPECT_EQ(holder->layout()->indexOf(changed), index);
    EXPECT_TRUE(changed->isVisible());
    // Tab goes from the row above to the new row, then on to the row below.
    const auto nextRow = [](QWidget *from) -> QWidget * {
        // The focus chain is a ring that also holds widgets other than rows, so the walk skips
        // those and stops when it is back at its start. Qt puts a new child at the end of the
        // chain; without a tab order set for it, the replaced row would be reached too late.
        for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
            if (qobject_cast<SolvaneMemberRow *>(w))
                return w;
        return nullptr;
    };
    EXPECT_EQ(nextRow(row(s.get(), 5)), changed);
    EXPECT_EQ(nextRow(changed), row(s.get(), 7));

    // The kept page lays out as one built from nothing.
    std::unique_ptr<ManageTeamScreen> fresh = screen();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(placeOf(row(s.get(), i), s.get()), placeOf(row(fresh.get(), i), fresh.get())) << "row " << i;
    snapshot(s.get(), QStringLiteral("team-hub-after-one-change"));
}

TEST_F(HubReload, SomeoneAddedBuildsTheGroupsAgainAroundTheKeptRows)
{
    std::unique_ptr<ManageTeamScreen> s = screen();
    QList<QPointer<SolvaneMemberRow>> before;
    for (int i = 0; i < 9; ++i)
        before << row(s.get(), i);
    auto *operators = findByKey(s.get(), QStringLiteral("team-group-operators"));
    ASSERT_TRUE(operators);

    // The new operator joins a group that already exists, so the number of groups stays the same
    // while one of them grows from four people to five.
    members << memberOf(9, VoRole::operatorRole);
    reload(s.get());
    // Checked on its own because screen() and reload() do not wait for row 9 by name.
    ASSERT_TRUE(row(s.get(), 9));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(row(s.get(), i), before[i].data()) << "row " << i << " was made anew";
    std::unique_ptr<ManageTeamScreen> fresh = screen();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(placeOf(row(s.get(), i), s.get()), placeOf(row(fresh.get(), i), fresh.get())) << "row " << i;

    // Everyone renamed at once: the same groups, every row new, nothing left behind.
    for (TeamMember &m : members)
        m.name = *m.name + QStringLiteral(" Field");
    // Everyone gets the same suffix, "Person 3" becoming "Person 3 Field", so the names keep their
    // order among themselves and only the rows' contents change.
    reload(s.get());
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(before[i].isNull()) << "row " << i;
    // findChildren searches the whole tree and includes hidden widgets, so an old row that was
    // merely hidden or moved elsewhere in the page would push the count above ten.
    EXPECT_EQ(s->findChildren<SolvaneMemberRow *>().size(), 10);
    fresh = screen();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(placeOf(row(s.get(), i), s.get()), placeOf(row(fresh.get(), i), fresh.get())) << "row " << i;
}

// The open sheet against clocks, claims and a view-as session the test moves.
struct SheetLive : ::testing::Test {
    // The three values below are what the overridden providers read. Changing one does nothing by
    // itself: the test must also invalidate its provider, which then runs again and hands the
    // sheet the new value.
    BoardRig rig;
    QDateTime now = kNow;
    bool superAdmin = false;
    bool acting = false;

    SheetLive()
    {
        rig.start(claimsAs("client_admin"),
                  {
                      freshnessClockProvider.overrideWith([this](reactive::Ref &) {
                          // The clock gets a copy of the time and stays frozen at it. Were it to
                          // read the member directly, the sheet could show a new time without
                          // having been told of any change.
                          const QDateTime at = now;
                          return FreshnessClock([at] { return at; });
                      }),
                      realSuperAdminProvider.overrideWith([this](reactive::Ref &) { return superAdmin; }),
                      isActingProvider.overrideWith([this](reactive::Ref &) { return acting; }),
                  });
    }
    // Gives an empty string when the card or its label is absent, so the comparison fails with a
    // readable message instead of a null access.
    static QString footnoteOf(QWidget *sheet)
    {
        auto *card = findByKey(sheet, QStringLiteral("member-sheet-on-call"));
        auto *note = card ? findByKey<QLabel>(card, QStringLiteral("solvane-setting-card-description")) : nullptr;
        return note ? note->text() : QString();
    }
};

TEST_F(SheetLive, TheOpenSheetFollowsTheClockTheAdminStateAndViewAs)
{
    MemberSheetInput in;
    in.entry.member = memberOf(3, VoRole::operatorRole);
    // Seen two minutes ago counts as present, and the snapshot below is one minute old, which
    // gives the "Updated 1m ago." expected first.
    in.entry.member.lastSeen = kNow.addSecs(-120);
    in.entry.member.lastSignIn = kNow.addSecs(-600);
    in.entry.displayName = in.entry.member.name;
    in.entry.onCall.state = MemberOnCallState::offDuty;
    in.snapshotTime = kNow.addSecs(-60);
    in.showOnCall = true;
    in.siteName = QStringLiteral("North Works");
    // The input says nothing of the time or of admin tools; the live sheet takes these from the
    // providers. That is what sets it apart from the still sheet built at the end, whose input has
    // them filled in by hand.
    std::unique_ptr<QWidget> sheet(buildLiveMemberSheet(*rig.container, in, &rig.window));
    sheet->resize(520, sheet->heightForWidth(520));
    sheet->show();
    // Looks the dot up at each use, since a rebuild replaces the page and a stored pointer would
    // be left dangling.
    const auto dot = [&] { return findByKey(sheet.get(), QStringLiteral("solvane-avatar-presence-dot")); };

    EXPECT_EQ(footnoteOf(sheet.get()), QStringLiteral("Updated 1m ago."));
    ASSERT_TRUE(dot());
    EXPECT_FALSE(dot()->isHidden()) << "seen two minutes ago: present";
    EXPECT_FALSE(findByKey(sheet.get(), QStringLiteral("member-sheet-view-as")));
    const int heightBefore = sheet->heightForWidth(520);

    // Two days on: the snapshot's age and the presence dot follow.
    now = kNow.addDays(2);
    // The snapshot is now two days and one minute old, which is shown as "2d ago".
    rig.container->invalidate(freshnessClockProvider);
    rig.settle();
    EXPECT_EQ(footnoteOf(sheet.get()), QStringLiteral("Updated 2d ago."));
    ASSERT_TRUE(dot());
    EXPECT_TRUE(dot()->isHidden()) << "not seen for two days: no dot";

    // The signed-in user becomes a super admin by their own claims: the admin tools appear, and the modal is told.
    superAdmin = true;
    rig.container->invalidate(realSuperAdminProvider);
    rig.settle();
    EXPECT_TRUE(findByKey(sheet.get(), QStringLiteral("member-sheet-view-as")));
    EXPECT_GT(sheet->heightForWidth(520), heightBefore);

    // Viewing as someone else hides them again; ending it brings them back.
    acting = true;
    // superAdmin stays true throughout, so the row's going and coming back here is due to the
    // view-as state alone.
    rig.container->invalidate(isActingProvider);
    rig.settle();
    EXPECT_FALSE(findByKey(sheet.get(), QStringLiteral("member-sheet-view-as")));
    acting = false;
    rig.container->invalidate(isActingProvider);
    rig.settle();
    EXPECT_TRUE(findByKey(sheet.get(), QStringLiteral("member-sheet-view-as")));
    // A reader part way down stays there across a build.
    sheet->resize(520, 300);
    rig.settle();
    QWidget *page = findByKey(sheet.get(), QStringLiteral("member-sheet"));
    auto *body = page->findChild<QScrollArea *>();
    ASSERT_TRUE(body);
    // A precondition of the scroll check: a scroll bar clamps its value to its maximum, so with a
    // shorter range the 120 set below would not be stored as such.
    ASSERT_GT(body->verticalScrollBar()->maximum(), 120);
    body->verticalScrollBar()->setValue(120);
    // Proves that the page really was replaced. Had it been kept, finding the scroll value at 120
    // would say nothing about restoring it.
    QPointer<QWidget> old = page;
    now = now.addSecs(60);
    // One more minute leaves the footnote at two days, yet the page is built again, because a new
    // clock is enough to cause a build.
    rig.container->invalidate(freshnessClockProvider);
    rig.settle();
    EXPECT_TRUE(old.isNull()) << "built again";
    page = findByKey(sheet.get(), QStringLiteral("member-sheet"));
    ASSERT_TRUE(page && page->findChild<QScrollArea *>());
    EXPECT_EQ(page->findChild<QScrollArea *>()->verticalScrollBar()->value(), 120);

    // The page of each build replaced the last one: one sheet, not a pile of them.
    EXPECT_EQ(sheet->findChildren<QWidget *>(QStringLiteral("member-sheet")).size(), 1);

    // It draws as the sheet built for that moment and that viewer.
    in.now = now;
    // The still input states what the providers now give: kNow plus two days and a minute, and a
    // super admin who is not viewing as anyone.
    in.adminTools = true;
    std::unique_ptr<QWidget> still(buildMemberSheet(in, &rig.window));
    // The live sheet was squeezed to a height of 300 and scrolled, so both take their full height
    // for the same width before they are compared.
    sheet->resize(520, sheet->heightForWidth(520));
    still->resize(520, still->heightForWidth(520));
    still->show();
    rig.settle();
    EXPECT_EQ(sheet->size(), still->size());
    EXPECT_EQ(snapshot(sheet.get(), QStringLiteral("team-member-sheet-live")),
              snapshot(still.get(), QStringLiteral("team-member-sheet-still")));
}

TEST_F(SheetLive, WithActionsOffItsWritesOfferNothingUnderOneNoteUntilTurnedOn)
{
    struct Case {
        const char *who;
        MemberOrigin origin;
        bool canManage;
        // An empty list means the sheet offers nothing to change, and then no note is expected
        // either. Only the rows listed are checked; others may be present.
        std::vector<const char *> writes; // the rows that change something
    };
    const std::vector<Case> cases{
        {"a site member the viewer manages",
         MemberOrigin::site,
         true,
         {"member-sheet-change-role", "member-sheet-remove", "member-sheet-credential", "member-sheet-phone"}},
        {"a site member above the viewer", MemberOrigin::site, false, {"member-sheet-phone"}},
        {"a partner's member", MemberOrigin::partner, false, {}},
    };
    // One session object serves all cases. Each case ends with its actions turned on, so the loop
    // sets them off again before it opens the next sheet.
    ActingAs dana;
    dana.username = QStringLiteral("dana");
    dana.email = QStringLiteral("dana@north.example");
    dana.name = QStringLiteral("Dana");
    // The same sentence is expected in two places: as the subtitle of the single note and as the
    // accessible description of every row it holds back.
    const QString why = actingReadOnlyMessage(QStringLiteral("Dana"));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.who);
        MemberSheetInput in;
        in.entry.member = memberOf(3, VoRole::operatorRole);
        in.entry.member.origin = k.origin;
        in.entry.member.originLabel = QStringLiteral("Acme Service");
        in.entry.canManage = k.canManage;
        in.canManageCredentials = true;
        in.siteName = QStringLiteral("North Works");
        dana.allowActions = false;
        // Adopted before the sheet is built, so the sheet opens with actions already off. The
        // fixture's isActingProvider stays false here; the rows follow actingAsProvider.
        rig.container->notifier(actingAsProvider).adopt(dana);
        rig.settle();
        std::unique_ptr<QWidget> sheet(buildLiveMemberSheet(*rig.container, in, &rig.window));
        sheet->resize(520, sheet->heightForWidth(520));
        sheet->show();
        const auto rowAt = [&](const char *key) {
            return findByKey<SolvaneSettingRow>(sheet.get(), QString::fromLatin1(key));
        };

        auto *note = rowAt("member-sheet-actions-off-row");
        EXPECT_EQ(note != nullptr, !k.writes.empty()) << "a note only where something would change";
        if (note) {
            EXPECT_EQ(note->subtitle(), why);
        }
        for (const char *key : k.writes) {
            // The row must exist before it is asked anything. It is kept and made untappable, not
            // removed, so the sheet has the same rows in both states.
            ASSERT_TRUE(rowAt(key)) << key << ": kept in its place";
            EXPECT_FALSE(rowAt(key)->isTappable()) << key;
            EXPECT_EQ(rowAt(key)->accessibleDescription(), why) << key;
        }

        // Turned on from the strip while the sheet is open: the rows act, the note goes.
        dana.allowActions = true;
        // The same person is adopted again with only the permission changed, which has to reach
        // the sheet that is already open.
        rig.container->notifier(actingAsProvider).adopt(dana);
        rig.settle();
        EXPECT_FALSE(rowAt("member-sheet-actions-off-row"));
        for (const char *key : k.writes)
            EXPECT_TRUE(rowAt(key) && rowAt(key)->isTappable()) << key;
    }
    rig.container->notifier(actingAsProvider).end();
}

} // namespace team_hub_reload
} // namespace vo::test

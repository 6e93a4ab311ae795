// The People view of a large site: a member's row is made when its place
// comes near the part of the page in view, or when the keyboard reaches it;
// until then the place stands in the list at a row's height and reads as
// the member. Rows made later carry the same keys and names as rows made at
// once, and a reload tells the places not made yet what to make.

#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/deferred_slot.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/features/team/manage_team_screen.h"
#include "app/features/team/oncall_providers.h"
#include "app/features/team/team_providers.h"
#include "app/features/team/team_roster.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"
#include "tests/features/team/team_rig.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace team_people_lazy {

const QString kSite = QStringLiteral("north-works");
const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
constexpr int kMembers = 120;

TeamMember personOf(int i)
{
    TeamMember m;
    m.username = QStringLiteral("user-%1").arg(i, 3, 10, QLatin1Char('0'));
    m.email = QStringLiteral("person.%1@north-works.example").arg(i);
    m.name = QStringLiteral("Person %1").arg(i, 3, 10, QLatin1Char('0'));
    m.role = i < 3 ? VoRole::clientAdmin : i < 10 ? VoRole::manager : VoRole::operatorRole;
    m.state = AccountState::active;
    m.lastSeen = kNow.addSecs(-3600 * (i + 1));
    return m;
}

struct ListedTeam final : TeamList {
    QList<TeamMember> *members;
    explicit ListedTeam(QList<TeamMember> *m) : members(m) {}
    QCoro::Task<QList<TeamMember>> build(const QString &) override
    {
        QList<TeamMember> read = *members; // a named copy: GCC 12 destroys a co_return temporary twice
        co_return read;
    }
};

struct LazyPeople : ::testing::Test {
    BoardRig rig;
    QList<TeamMember> members;
    std::unique_ptr<ManageTeamScreen> screen;

    LazyPeople()
    {
        for (int i = 0; i < kMembers; ++i)
            members << personOf(i);
        QList<TeamMember> *list = &members;
        rig.start(
            claimsAs("client_admin"),
            {
                activeSiteProvider.overrideWithValue(
                    std::optional<Site>(Site{QStringLiteral("North Works"), kSite})),
                effectiveIdentityProvider.overrideWithValue(std::optional<EffectiveIdentity>(
                    EffectiveIdentity{QStringLiteral("person.0@north-works.example"), {}, {}})),
                teamListProvider.overrideWith([list] { return std::make_shared<ListedTeam>(list); }),
                partnersProvider.overrideWith([](reactive::Ref &) -> QCoro::Task<QList<PartnerSummary>> {
                    co_return QList<PartnerSummary>{};
                }),
                siteOnCallIndexProvider.overrideWith([](reactive::Ref &, QString) { return OnCallIndex(); }),
            });
        rig.container->notifier(currentClientIdProvider).set(kSite);
        rig.window.resize(1280, 800);
        screen = std::make_unique<ManageTeamScreen>(
            *rig.container, TeamTab::people, [](const QString &) {}, &rig.window);
        screen->resize(1280, 800);
        screen->show();
        EXPECT_TRUE(rig.settle([&] { return row(0) != nullptr; }));
    }
    ~LazyPeople() override { screen.reset(); }

    static QString keyOf(int i)
    {
        return QStringLiteral("team-member-user-%1").arg(i, 3, 10, QLatin1Char('0'));
    }
    SolvaneMemberRow *row(int i) const { return findByKey<SolvaneMemberRow>(screen.get(), keyOf(i)); }
    QList<int> made() const
    {
        QList<int> out;
        for (int i = 0; i < kMembers; ++i)
            if (row(i))
                out << i;
        return out;
    }
    // The places of the list, in page order, made or not.
    QList<DeferredSlot *> places() const
    {
        QList<DeferredSlot *> out = screen->findChildren<DeferredSlot *>();
        std::sort(out.begin(), out.end(), [this](DeferredSlot *a, DeferredSlot *b) {
            return a->mapTo(screen.get(), QPoint(0, 0)).y() < b->mapTo(screen.get(), QPoint(0, 0)).y();
        });
        return out;
    }
    QScrollBar *bar() const
    {
        return findByKey<QScrollArea>(screen.get(), QStringLiteral("team-scroll"))->verticalScrollBar();
    }
};

TEST_F(LazyPeople, OnlyWhatIsNearTheViewIsMadeAndScrollingMakesTheRest)
{
    const QList<int> first = made();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_LT(first.size(), kMembers / 3) << "the rows far below the view wait";
    EXPECT_TRUE(first.contains(0));
    EXPECT_FALSE(first.contains(kMembers - 1));
    // Every member has a place in the list, made or not.
    const QList<DeferredSlot *> all = places();
    ASSERT_EQ(all.size(), kMembers);
    // The page is as long as the whole list: a place not made stands at the
    // height of a made one (a row under its divider).
    const int rowHeight = all[first.last()]->height();
    ASSERT_GT(rowHeight, row(first.last())->height());
    for (DeferredSlot *place : places()) {
        if (!place->isBuilt()) {
            EXPECT_EQ(place->height(), rowHeight) << place->key().toStdString();
        }
    }
    EXPECT_GT(bar()->maximum(), kMembers * rowHeight - 2 * screen->height());

    // Every member is in the list once and reads as the member: a place not
    // made yet carries the name its row will have.
    for (const TeamMember &m : std::as_const(members)) {
        const auto named = std::count_if(all.cbegin(), all.cend(), [&](DeferredSlot *p) {
            const QWidget *reads = p->isBuilt() ? findByKey(p, QStringLiteral("team-member-") + p->key()) : p;
            return reads && reads->accessibleName().contains(*m.name);
        });
        EXPECT_EQ(named, 1) << m.name->toStdString();
    }
    for (DeferredSlot *p : all) {
        if (p->isBuilt()) {
            EXPECT_TRUE(p->accessibleName().isEmpty()) << "a made place leaves the name to its row";
            EXPECT_TRUE(findByKey<SolvaneMemberRow>(p, QStringLiteral("team-member-") + p->key()));
        }
    }

    // Scrolled to the end, the last rows are made, keyed and named as the first ones were.
    bar()->setValue(bar()->maximum());
    rig.settle();
    ASSERT_TRUE(row(kMembers - 1));
    EXPECT_TRUE(row(kMembers - 1)->isVisible());
    EXPECT_TRUE(row(kMembers - 1)->accessibleName().contains(QStringLiteral("Person 119")))
        << row(kMembers - 1)->accessibleName().toStdString();
    EXPECT_EQ(places().back()->height(), rowHeight);
    // The top stays made: nothing is taken down.
    EXPECT_TRUE(row(0));
    snapshot(screen.get(), QStringLiteral("team-people-scrolled-to-end"));
}

TEST_F(LazyPeople, TheKeyboardMakesTheRowItReaches)
{
    const QList<int> first = made();
    ASSERT_FALSE(first.isEmpty());
    const int last = first.last();
    ASSERT_LT(last + 1, kMembers);
    ASSERT_FALSE(row(last + 1));
    rig.window.activateWindow();
    QCoreApplication::processEvents();
    row(last)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), row(last));

    // Tab from the last row made goes on to the next member, whose row is made for it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    rig.settle();
    ASSERT_TRUE(row(last + 1));
    EXPECT_EQ(QApplication::focusWidget(), row(last + 1));

    // A place far down that takes the focus hands it on to its row.
    DeferredSlot *far = places().back();
    ASSERT_FALSE(far->isBuilt());
    far->setFocus(Qt::TabFocusReason);
    rig.settle();
    ASSERT_TRUE(row(kMembers - 1));
    EXPECT_EQ(QApplication::focusWidget(), row(kMembers - 1));
    // And Shift+Tab from the first row made goes back to the row above it.
    row(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    rig.settle();
    EXPECT_EQ(QApplication::focusWidget(), row(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    rig.settle();
    EXPECT_EQ(QApplication::focusWidget(), row(0));
}

TEST_F(LazyPeople, AReloadTellsThePlacesNotMadeWhatToMake)
{
    const int far = kMembers - 2;
    ASSERT_FALSE(row(far));
    const int builds = screen->buildCount();
    const QList<int> before = made();
    members[far].name = QStringLiteral("Person 118 Renamed");
    rig.container->invalidate(teamListProvider(kSite));
    ASSERT_TRUE(rig.settle([&] { return screen->buildCount() > builds; }));
    rig.settle();
    EXPECT_EQ(made(), before) << "a change out of view makes nothing";
    DeferredSlot *place = nullptr;
    for (DeferredSlot *p : places()) {
        if (p->key() == QStringLiteral("user-118")) {
            place = p;
        }
    }
    ASSERT_TRUE(place);
    EXPECT_FALSE(place->isBuilt());
    EXPECT_TRUE(place->accessibleName().contains(QStringLiteral("Renamed")))
        << place->accessibleName().toStdString();

    bar()->setValue(bar()->maximum());
    rig.settle();
    ASSERT_TRUE(row(far));
    EXPECT_TRUE(row(far)->accessibleName().contains(QStringLiteral("Renamed")));
}

} // namespace team_people_lazy
} // namespace vo::test

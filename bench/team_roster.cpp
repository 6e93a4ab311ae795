// The team hub's per-build work for a large site: deriving the roster of 500
// members (de-duplication, sorting, groups, labels), and rebuilding the whole
// People view for them at a 1280 px window. Targets: 2 ms for the roster, 60 ms
// for a People view whose every row is made anew.

#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/team/manage_team_screen.h"
#include "app/features/team/oncall_board_providers.h"
#include "app/features/team/oncall_providers.h"
#include "app/features/team/team_providers.h"
#include "app/features/team/team_roster.h"
#include "bench/bench_main.h"

#include <QApplication>
#include <QPointer>

#include <benchmark/benchmark.h>

namespace {

using namespace vo;

// A fixed present keeps the last-seen ages the same from run to run; the page's clock is
// overridden with it too.
const QDateTime kBenchNow(QDate(2026, 12, 16), QTime(10, 0), QTimeZone::utc());

// Members follow from their index alone, so each call with the same n gives the same list. The
// remainders mix the cases that the roster has to sort, group and label.
QList<TeamMember> benchMembers(int n)
{
    QList<TeamMember> out;
    const AccountState states[] = {AccountState::active, AccountState::invited, AccountState::inviteExpired,
                                   AccountState::resetRequired, AccountState::disabled, AccountState::unknown};
    for (int i = 0; i < n; ++i) {
        TeamMember m;
        // With 500 members, 480 to 499 repeat the usernames user-0 to user-19 but have emails of
        // their own.
        m.username = QStringLiteral("user-%1").arg(i % 480); // some listed twice
        m.email = QStringLiteral("person.%1@plant-%2.example").arg(i).arg(i % 7);
        // Every third member has no name. The others are numbered downwards (member 1 of 500 is
        // "Person 499 Field"), so the list does not arrive sorted by name.
        if (i % 3)
            m.name = QStringLiteral("Person %1 Field").arg(n - i);
        m.role = VoRole(i % 3);
        // Partner is tested first, so member 50 is a partner although 25 divides it too. Of 500
        // members, 50 are partners, 10 staff (25, 75, up to 475) and 440 belong to the site.
        m.origin = i % 10 == 0 ? MemberOrigin::partner : i % 25 == 0 ? MemberOrigin::staff : MemberOrigin::site;
        if (m.origin == MemberOrigin::partner)
            m.originLabel = i % 20 ? QStringLiteral("Acme Service") : QStringLiteral("Bolt FM");
        m.state = states[i % 6];
        m.enabled = m.state != AccountState::disabled;
        // Member 0 was seen at kBenchNow itself and each later one 937 s earlier; member 499 comes
        // to 467,563 s, about five days.
        m.lastSeen = kBenchNow.addSecs(-qint64(i) * 937);
        out << m;
    }
    return out;
}

// Covers every fifth member and must build emails exactly as benchMembers does, or the entries
// match nobody. Member 5 is reachable but not on call, 10 is both, and 20 is on call but not
// reachable.
OnCallIndex benchIndex(int n)
{
    OnCallSnapshot s;
    s.unknown = false;
    for (int i = 0; i < n; i += 5) {
        OnCallPerson p;
        p.email = QStringLiteral("person.%1@plant-%2.example").arg(i).arg(i % 7);
        p.onCall = i % 10 == 0;
        p.reachable = i % 20 != 0;
        s.people.push_back(p);
    }
    return OnCallIndex::of(s);
}

// The inputs are made before the loop, so only the derivation is timed. The options point at
// index, which must outlive them. The email passed in is that of member 3, so it matches someone
// in the list.
void BM_DeriveRoster500(benchmark::State &state)
{
    const QList<TeamMember> members = benchMembers(500);
    const OnCallIndex index = benchIndex(500);
    RosterOptions options;
    options.groupByOrigin = true;
    options.onCall = &index;
    const RoleRule rule = managesBelow(VoRole::clientAdmin, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            deriveRoster(rule, members, kBenchNow, QStringLiteral("person.3@plant-3.example"), QString(), options));
}
BENCHMARK(BM_DeriveRoster500)->Unit(benchmark::kMicrosecond);

// Each read tells a little more: one person seen again, or everyone renamed.
int benchGeneration = 0;
// Read by BenchTeam::build, which the container calls without any benchmark argument, so the
// choice travels through this global.
bool benchEveryoneChanges = false;

// Runs again each time its provider is invalidated. It makes the whole list afresh, then applies
// the current generation: at generation 5, either all are named "Person 5" or only member 7 moves,
// to 5 s before kBenchNow.
class BenchTeam final : public TeamList {
public:
    QCoro::Task<QList<TeamMember>> build(const QString &) override
    {
        QList<TeamMember> members = benchMembers(500);
        if (benchEveryoneChanges)
            for (TeamMember &m : members)
                m.name = QStringLiteral("Person %1").arg(benchGeneration);
        else
            members[7].lastSeen = kBenchNow.addSecs(-benchGeneration);
        co_return members;
    }
};

// Shows the People view once, then times repeated reloads of its team. Collecting and comparing
// the row widgets happens with the timer paused.
void peopleViewRebuild(benchmark::State &state, bool everyone)
{
    // Set before the container exists, so the first read already follows the chosen mode.
    benchEveryoneChanges = everyone;
    ScopedUiContext ui;
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().setAnimationsDisabled(true);
    const QString site = QStringLiteral("north-works");
    reactive::Container container({
        voClaimsProvider.overrideWithValue(std::optional<VoClaims>(VoClaims{{{site, VoRole::clientAdmin}}, false, {}})),
        activeSiteProvider.overrideWithValue(std::optional<Site>(Site{QStringLiteral("North Works"), site})),
        effectiveIdentityProvider.overrideWithValue(
            std::optional<EffectiveIdentity>(EffectiveIdentity{QStringLiteral("person.3@plant-3.example"), {}, {}})),
        onCallClockProvider.overrideWithValue(OnCallClock([] { return kBenchNow; })),
        teamListProvider.overrideWith([] { return std::make_shared<BenchTeam>(); }),
        partnersProvider.overrideWith([](reactive::Ref &) -> QCoro::Task<QList<PartnerSummary>> {
            co_return QList<PartnerSummary>{{QStringLiteral("acme-service"), QStringLiteral("Acme Service"),
                                             {{QStringLiteral("north-works"), QStringLiteral("North Works")}}}};
        }),
        siteOnCallIndexProvider.overrideWith([](reactive::Ref &, QString) { return benchIndex(500); }),
    });
    container.notifier(currentClientIdProvider).set(site);
    // Declared after the container, so the window and the screen it owns are destroyed while the
    // container is still alive.
    QWidget window;
    setTheme(&window, vorantisTheme(AppearanceMode::dark));
    auto *screen = new ManageTeamScreen(container, TeamTab::people, [](const QString &) {}, &window);
    window.resize(1280, 800);
    // The window has no layout to stretch its child, so the screen is sized separately.
    screen->resize(1280, 800);
    window.show();
    // Gives up after 200 passes rather than hanging if the team never arrives.
    for (int i = 0; i < 200 && !container.read(teamListProvider(site)).hasValue(); ++i)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const auto rowsNow = [screen] {
        return screen->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^team-member-")));
    };
    // Taken after the first display, so the builds counter covers only the reloads.
    const int before = screen->buildCount();
    qint64 made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A QPointer turns null when its widget is deleted, which a plain pointer would not show.
        QList<QPointer<QWidget>> old;
        for (QWidget *row : rowsNow())
            old << row;
        state.ResumeTiming();
        // The team read again (the same 500 people): the page builds itself anew from the providers.
        const int builds = screen->buildCount();
        // Must come before the invalidation, since the new read takes its value from here. It is
        // never reset, so later runs also get data not shown before.
        ++benchGeneration;
        container.invalidate(teamListProvider(site));
        // Waits for two builds after the invalidation; the limit of 50 passes ends the wait if
        // fewer come.
        for (int i = 0; i < 50 && screen->buildCount() < builds + 2; ++i)
            QCoreApplication::processEvents();
        // processEvents() does not deliver deferred deletions, so they are sent here. That puts
        // the cost of removing old rows in the timed part, and leaves no discarded row to be
        // counted as kept.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.PauseTiming();
        // A row kept is one of the old widgets still alive (a new one may reuse a freed address).
        const QList<QWidget *> rows = rowsNow();
        // Rows shown now, less the old ones still among them: 480 rows with 479 kept adds 1.
        made += rows.size() - std::count_if(old.cbegin(), old.cend(), [&](const QPointer<QWidget> &w) {
                    return w && rows.contains(w.data());
                });
        state.ResumeTiming();
    }
    state.counters["builds"] = double(screen->buildCount() - before) / double(state.iterations());
    // Rows made anew per rebuild, of the rows shown.
    state.counters["built"] = double(made) / double(state.iterations());
    state.counters["rows"] = double(rowsNow().size());
}
// A reload in which one person changed: the other rows are used again.
void BM_PeopleViewRebuild500(benchmark::State &state) { peopleViewRebuild(state, false); }
BENCHMARK(BM_PeopleViewRebuild500)->Unit(benchmark::kMillisecond)->Iterations(vo::bench::iterations(20));
// A reload in which everyone changed: every row is made anew.
void BM_PeopleViewColdBuild500(benchmark::State &state) { peopleViewRebuild(state, true); }
BENCHMARK(BM_PeopleViewColdBuild500)->Unit(benchmark::kMillisecond)->Iterations(vo::bench::iterations(10));

} // namespace

// The screen is made of widgets, which need a full QApplication.
int main(int argc, char **argv) { return vo::bench::runWithApplication<QApplication>(argc, argv); }

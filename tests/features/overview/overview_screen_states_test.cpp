// The overview screen's bodies over providers the test answers: no overview
// dashboard for the site, a dashboard that cannot be loaded, and the skeleton
// while the site's dashboards load.

#include "app/core/error/app_exception.h"
#include "app/core/config/wall_mount.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/features/overview/overview_screen.h"
#include "lib/async/shared_task.h"
#include "tests/support/event_loop.h"
#include "tests/support/site_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vo::overview {
namespace {

// Shows a CommandCenterScreen in a container whose site, target, connectivity and dashboard
// providers are replaced from one Sources object, then checks the body it settles on. Each row of
// the case table fills a new Sources before overrides() reads it, and the dashboard override looks
// at that same object again whenever the provider runs. The rows expect either an OverviewMessage
// with an exact text or the loading skeleton.
const OverviewTarget kTarget{QStringLiteral("north-works"), QStringLiteral("north-works-overview")};

struct Sources {
    std::optional<SiteDashboards> dashboards;
    std::optional<OverviewTarget> target;
    bool failDashboard = false;
    // No case completes this, so a dashboard request that does not throw stays pending for as long
    // as the screen lives. That is what holds the loading case on its skeleton.
    async::Completer<CachedData<Dashboard>> held;

    std::vector<reactive::Override> overrides()
    {
        return {
            currentSiteDashboardsProvider.overrideWithValue(dashboards),
            overviewTargetProvider.overrideWithValue(target),
            wallMountActiveProvider.overrideWithValue(false),
            onlineStatusProvider.overrideWith([](reactive::Ref &, reactive::Emitter<bool> send) { send(true); }),
            dashboardProvider.overrideWith(
                [this](reactive::Ref &, DashboardKey) -> QCoro::Task<CachedData<Dashboard>> {
                    // What the repository gives when no answer came and no copy is kept.
                    if (failDashboard)
                        throw CacheException(QStringLiteral("Offline with no cached dashboard"));
                    auto t = held.task();
                    co_return co_await t;
                }),
            cachedDashboardProvider.overrideWith(
                [](reactive::Ref &, DashboardKey) -> QCoro::Task<std::optional<CachedData<Dashboard>>> {
                    co_return std::nullopt;
                }),
        };
    }
};

// Gives a null string when the body is some other widget, so a wrong body shows up as a text
// mismatch and not as a crash.
QString shownText(CommandCenterScreen &screen)
{
    auto *message = qobject_cast<OverviewMessage *>(screen.body());
    return message ? message->text() : QString();
}

TEST(OverviewScreenStates, SaysWhyThereIsNoOverviewOrWaits)
{
    vo::test::ThemeScope theme{AppearanceMode::dark};
    struct Case {
        const char *name;
        bool listKnown;
        bool hasOverview;
        bool hasTarget;
        bool fail;
        const char *expected; // the message, or "" for the skeleton
    };
    const Case cases[] = {
        {"no overview configured", true, false, false, false, "No dashboards for this site"},
        {"site list loading", false, false, false, false, ""},
        {"dashboard loading, nothing cached", true, true, true, false, ""},
        {"dashboard failed", true, true, true, true,
         "Couldn't load the overview. Check your connection and try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sources sources;
        // An unset optional stands for a list that has not loaded; a SiteDashboards without
        // overviewUid is a list that is known to hold no overview. The first two cases differ only
        // in this.
        if (c.listKnown) {
            sources.dashboards = SiteDashboards{};
            if (c.hasOverview)
                sources.dashboards->overviewUid = kTarget.uid;
        }
        if (c.hasTarget)
            sources.target = kTarget;
        sources.failDashboard = c.fail;
        // The dashboard override captures the address of sources, so sources is declared first and
        // is destroyed after the container.
        reactive::Container container(sources.overrides());
        QStringList went;
        CommandCenterScreen screen(container, std::nullopt, [&](const QString &l) { went << l; });
        screen.resize(900, 700);
        screen.show();
        // Events and provider updates can each give rise to the other, so the two are alternated
        // for a few rounds before the body is judged.
        for (int i = 0; i < 4; ++i) {
            vo::test::drainEvents();
            container.flush();
        }
        ASSERT_TRUE(screen.body());
        // Tests the first character: an empty expected text takes the skeleton branch.
        if (*c.expected) {
            EXPECT_EQ(shownText(screen), QString::fromUtf8(c.expected));
        } else {
            EXPECT_TRUE(qobject_cast<CommandCenterSkeleton *>(screen.body()));
            EXPECT_EQ(screen.body()->accessibleName(), QStringLiteral("Loading"));
        }
        // No state may navigate on its own; the callback would have recorded the location here.
        EXPECT_TRUE(went.isEmpty());
    }
}

} // namespace
} // namespace vo::overview

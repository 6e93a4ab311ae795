/*
 * Checks what the user sees of a view-as session: the strip, the navigation when the session
 * changes, and the time left wherever it is shown. Sessions are adopted directly into the
 * container's notifier, with no backend involved, and the widgets and listeners react to that
 * state. A fake clock supplies both the time and the timers, so the minute texts change only when
 * a test advances it. Transitions need the container flushed and Qt's events processed before
 * their effects can be read.
 */
#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/admin/acting_as_strip.h"
#include "app/features/admin/view_as_section.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/site_fixture.h"
#include "tests/support/snapshot.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace acting_as_strip_test {

using namespace vo;
using vo::test::FakeClock;

// The pages are bare labels, since the tests look only at the router's location.
router::RouterConfig homeAndSettings()
{
    router::RouterConfig c;
    const auto page = [](const router::RouteState &) { return new QLabel; };
    c.routes.push_back(router::Route{QStringLiteral("/"), page});
    c.routes.push_back(router::Route{QStringLiteral("/settings"), page});
    return c;
}

class StripTest : public ::testing::Test {
protected:
    // The router is created before the container because an override hands it over. It starts on
    // the settings page so that going home is a visible move. The active site's slug matches the
    // role given in session(), which is how "Manager at North Works" comes about.
    StripTest()
        : router(std::make_shared<router::Router>(homeAndSettings())),
          container({appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)),
                     freshnessClockProvider.overrideWithValue(FreshnessClock([this] { return clock.now(); })),
                     activeSiteProvider.overrideWithValue(
                         std::optional<Site>(Site{QStringLiteral("North Works"), QStringLiteral("north")})),
                     appRouterProvider.overrideWithValue(router)})
    {
        router->go(QStringLiteral("/settings"));
    }
    ActingAs session(const QString &username, qint64 secondsLeft, bool allow = false)
    {
        ActingAs a;
        a.username = username;
        a.email = username + QStringLiteral("@plant.test");
        a.name = QStringLiteral("Jo ") + username;
        a.claims.roles = {{QStringLiteral("north"), VoRole::manager}};
        a.allowActions = allow;
        a.expiresAt = clock.now().addSecs(secondsLeft);
        return a;
    }

    vo::test::ThemeScope theme{AppearanceMode::dark};
    FakeClock clock;
    std::shared_ptr<router::Router> router;
    reactive::Container container;
};

TEST_F(StripTest, SaysWhoWithWhichRoleAndCountsTheMinutesDown)
{
    // 61 seconds round up to 2 minutes. After the 60 seconds below, 1 second is left, which still
    // shows as 1 minute.
    container.notifier(actingAsProvider).adopt(session(QStringLiteral("kim"), 61));
    ActingAsStrip strip(container);
    strip.resize(1280, 60);
    strip.show();
    EXPECT_EQ(strip.identityText(), QStringLiteral("Viewing as Jo kim \u00b7 Manager at North Works"));
    EXPECT_EQ(strip.spokenText(),
              QStringLiteral("Viewing as Jo kim \u00b7 Manager at North Works. Actions off. 2 min left."));
    // The pointer is used again after the tick, so the strip has to change this label's text and
    // not replace the label.
    auto *time = strip.findChild<QLabel *>(QStringLiteral("acting-as-time-left"));
    ASSERT_TRUE(time);
    EXPECT_EQ(time->text(), QStringLiteral("2 min left"));
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(time->text(), QStringLiteral("1 min left")) << "the minute tick rebuilds it";
    vo::test::snapshot(&strip, QStringLiteral("acting_as_strip"));

    // The controls wrap below 600 and sit in one row from exactly 600, the same width at which
    // formFactorFor leaves compact.
    strip.resize(599, 120);
    EXPECT_TRUE(strip.controlsWrapped());
    strip.resize(600, 120);
    EXPECT_FALSE(strip.controlsWrapped());
}

TEST_F(StripTest, TransitionsGoHomeOncePerIdentityAndSayWhenTheHourRanOut)
{
    QWidget anchor;
    anchor.resize(800, 600);
    anchor.show();
    listenActingAsTransitions(container, &anchor);
    ActingAsNotifier &n = container.notifier(actingAsProvider);
    // The container tells its listeners first; the Qt events that they may have posted are
    // processed after that. The location is read only once both are done.
    const auto flushed = [&] {
        container.flush();
        QCoreApplication::processEvents();
    };

    n.adopt(session(QStringLiteral("kim"), 600));
    flushed();
    EXPECT_EQ(router->location(), QStringLiteral("/")) << "a start goes home";

    router->go(QStringLiteral("/settings"));
    // A copy of the current session with the same user name: the state changes but the identity
    // does not, so the page must stay where it is.
    ActingAs allowed = *container.read(actingAsProvider);
    allowed.allowActions = true;
    n.adopt(allowed);
    flushed();
    EXPECT_EQ(router->location(), QStringLiteral("/settings")) << "a change of flags stays";

    n.adopt(session(QStringLiteral("lee"), 600));
    flushed();
    EXPECT_EQ(router->location(), QStringLiteral("/")) << "a switch goes home again";

    // Each step first moves away from home again; otherwise a missing navigation would go
    // unnoticed.
    router->go(QStringLiteral("/settings"));
    n.end(ActingStopCause::signedOut);
    flushed();
    EXPECT_EQ(router->location(), QStringLiteral("/settings")) << "the sign-in redirect takes over";
    // Signing out is the user's own doing, so no message appears, unlike the expiry below.
    EXPECT_FALSE(SolvaneSnackHost::of(&anchor)->isShowing());

    n.adopt(session(QStringLiteral("lee"), 1));
    // The start itself goes home, so it has to be flushed before moving to the settings page. Only
    // then can the return home be put down to the expiry.
    flushed();
    router->go(QStringLiteral("/settings"));
    clock.advance(std::chrono::seconds(1));
    flushed();
    EXPECT_EQ(router->location(), QStringLiteral("/"));
    EXPECT_EQ(SolvaneSnackHost::of(&anchor)->text(),
              QStringLiteral("Stopped viewing as Jo lee \u2014 the hour ran out."));
}

// The strip, the Settings row and the resume offer count the same session
// down: whenever each was built, they all show the minutes left at the
// moment, and change together when that number changes.
TEST_F(StripTest, EveryTimeLeftTextShowsTheSameMinutes)
{
    // One value feeds both containers and the expected minutes, so the texts are measured against
    // the same expiry.
    const ActingAs kim = session(QStringLiteral("kim"), 3600);
    container.notifier(actingAsProvider).adopt(kim);
    ActingAsStrip strip(container);
    strip.resize(1280, 60);
    strip.show();
    auto *stripTime = strip.findChild<QLabel *>(QStringLiteral("acting-as-time-left"));
    ASSERT_TRUE(stripTime);

    // Settings opened a while later, and a resume offer later still.
    clock.advance(std::chrono::seconds(37));
    ViewAsViewingBody viewing(container);
    viewing.show();
    clock.advance(std::chrono::milliseconds(21500));
    // The offer gets its own container, where the resumable session is fixed and nobody is being
    // viewed, but it shares the clock, so its timers fire in step with the rest.
    reactive::Container resumeContainer(
        {appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)),
         freshnessClockProvider.overrideWithValue(FreshnessClock([this] { return clock.now(); })),
         resumableActingProvider.overrideWithValue(std::optional<ActingAs>(kim))});
    ViewAsResumeBody resume(resumeContainer);
    resume.show();
    QCoreApplication::processEvents();

    // Reads the first word as a number, so "59 min left" gives 59.
    const auto number = [](const QString &text) { return text.section(QLatin1Char(' '), 0, 0).toInt(); };
    // The loop starts 58.5 s in with 60 minutes showing. One step later 3540.8 s are left, cut to
    // 3540, and all texts must say 59. Over 200 steps of 0.7 s the figure falls to 57, so three
    // changes are covered.
    for (int step = 0; step < 200; ++step) {
        // Rebuilt bodies drop their old rows later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int expected = kim.minutesLeft(clock.now());
        // Looked up again at each step, because a rebuilt body replaces its rows and a pointer
        // from an earlier step could dangle.
        auto *row = viewing.findChild<SolvaneSettingRow *>(QStringLiteral("view-as-time-left"));
        auto *offer = resume.findChild<SolvaneSettingRow *>(QStringLiteral("view-as-resume"));
        ASSERT_TRUE(row && row->value() && offer && offer->value());
        const std::string minutes = std::to_string(expected);
        EXPECT_EQ(stripTime->text().toStdString(), minutes + " min left") << step;
        EXPECT_EQ(row->value()->toStdString(), minutes + " min") << step;
        EXPECT_EQ(offer->value()->toStdString(), minutes + " min left") << step;
        // The spoken text is split at ". ", and its third part holds the minutes, after the
        // identity and the state of the actions.
        EXPECT_EQ(number(strip.spokenText().section(QStringLiteral(". "), 2)), expected) << step;
        // 700 ms does not divide a second evenly, so the checks fall at varying points within the
        // second and catch a text that changes slightly early or late.
        clock.advance(std::chrono::milliseconds(700));
    }
}

} // namespace acting_as_strip_test

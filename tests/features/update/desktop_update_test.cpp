// The desktop update prompt: the controller's checks and phases on fake
// timers, the banner it leads to, and how the banner looks.

#include "app/core/config/config_providers.h"
#include "app/core/platform/url_launcher.h"
#include "app/core/update/patch_updates.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/update/desktop_update_controller.h"
#include "app/features/update/update_banner_painter.h"
#include "app/features/update/update_overlay.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/pixel_probe.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vo;
using namespace std::chrono_literals;

namespace {

// The host's updater: counts checks; the test answers them with events.
class FakeUpdater final : public platform::Channel {
public:
    QString name() const override { return QStringLiteral("desktop_updater"); }
    QFuture<platform::ChannelReply> invoke(const QString &method, const QVariantList &args) override
    {
        // The call is noted before the reply, and the reply only says that the request was taken.
        // What the check found arrives separately, through offer() or say().
        calls << method;
        // value(0) gives an empty variant when there are no arguments, so such a call leaves an
        // empty map instead of failing on a missing index.
        lastArgs = args.value(0).toMap();
        return ready(platform::ChannelReply::success());
    }
    // The default link lies on the web domain that TestConfig gives, so an offer made without a
    // link of its own leads to a download button.
    void offer(const QString &version, const QString &link = QStringLiteral("https://vorantis.io/download"))
    {
        sendEvent(QStringLiteral("updateAvailable"),
                  QVariantMap{{QStringLiteral("version"), version}, {QStringLiteral("link"), link}});
    }
    // The payload is a plain string and not a map. The tests use this for "error" and "noUpdate",
    // whose effect must not depend on what comes with them.
    void say(const QString &event) { sendEvent(event, QStringLiteral("x")); }
    QStringList calls;
    QVariantMap lastArgs;
};

// Apart from the API address only the web domain has a value; the other links and the site domain
// are empty.
class TestConfig final : public AppConfig {
public:
    QString apiBaseUrl() const override { return QStringLiteral("https://api.vorantis.io"); }
    QUrl supportUrl() const override { return {}; }
    QUrl termsUrl() const override { return {}; }
    QUrl privacyUrl() const override { return {}; }
    QString webDomain() const override { return QStringLiteral("vorantis.io"); }
    QUrl productionWebUrl() const override { return {}; }
    QString siteDomain() const override { return {}; }
};

// Member order matters. The container holds plain pointers to the clock and the registry and a
// launcher that captures this fixture, so it is declared last and destroyed first, while the
// things it points to still exist.
struct DesktopUpdates : ::testing::Test {
    test::FakeClock clock;
    platform::ChannelRegistry registry;
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    QList<QUrl> opened;
    reactive::Container container{{
        desktopUpdaterChannelsProvider.overrideWithValue(
            static_cast<const platform::ChannelRegistry *>(&registry)),
        appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)),
        appConfigProvider.overrideWithValue(std::shared_ptr<const AppConfig>(std::make_shared<TestConfig>())),
        urlLauncherProvider.overrideWithValue(UrlLauncher([this](const QUrl &u) {
            // Notes the link in place of opening a browser, and returns true so that the caller
            // sees a successful launch.
            opened << u;
            return true;
        })),
    }};

    // The updater must be registered before a test first reads the controller, which then finds
    // its channel in place.
    DesktopUpdates() { registry.registerChannel(updater); }
    // Reads the provider anew at each call. Tests call it once up front and drop the result, so
    // that the controller is running before the clock moves.
    const DesktopUpdateState &state() { return container.read(desktopUpdateProvider); }
    DesktopUpdateController &controller() { return container.notifier(desktopUpdateProvider); }
    // Counts by method name, so other calls to the updater would not disturb the numbers.
    int checks() { return int(updater->calls.count(QStringLiteral("checkForUpdates"))); }
};

// The two-minute rhythm is counted from the start, not from the first check. Checks fall at 10,
// 120, 240 and 360 seconds; counted from the first one, the second would come at 130 and the check
// at 120 seconds would fail.
TEST_F(DesktopUpdates, ChecksAtTenSecondsThenEveryTwoMinutes)
{
    state();
    // One second short of the first check, which pins the delay from below; the next second pins
    // it from above.
    clock.advance(9s);
    test::drainEvents();
    EXPECT_EQ(checks(), 0);
    clock.advance(1s);
    test::drainEvents();
    EXPECT_EQ(checks(), 1);
    EXPECT_EQ(updater->lastArgs.value(QStringLiteral("inBackground")), QVariant(true));
    clock.advance(110s); // 120 s after start
    test::drainEvents();
    EXPECT_EQ(checks(), 2);
    // A single jump from 120 to 360 seconds passes two due times, and both must fire: two checks
    // become four.
    clock.advance(240s);
    test::drainEvents();
    EXPECT_EQ(checks(), 4);
}

// The steps run in order on one controller, so each expected state builds on the one before.
// Moving a step changes what the later ones start from.
TEST_F(DesktopUpdates, FollowsTheUpdatersAnswers)
{
    state();
    // Must match the default link of FakeUpdater::offer(), which the steps use without giving
    // their own.
    const DesktopUpdateOffer offer{QStringLiteral("0.2.0"),
                                   QUrl(QStringLiteral("https://vorantis.io/download"))};
    struct Step {
        const char *what;
        std::function<void()> act;
        DesktopUpdateState expected;
    };
    // An empty expected state means idle, not snoozed and with no offer. The version of two blanks
    // counts as missing and is handled like an error: the 0.2.0 offer stays. Only "noUpdate" takes
    // it back, and the snooze after that must not leave the flag set.
    const std::vector<Step> steps = {
        {"an error while idle changes nothing", [&] { updater->say(QStringLiteral("error")); }, {}},
        {"an offer makes it ready",
         [&] { updater->offer(QStringLiteral("0.2.0")); },
         {DesktopUpdatePhase::ready, false, offer}},
        {"an error keeps the offer",
         [&] { updater->say(QStringLiteral("error")); },
         {DesktopUpdatePhase::ready, false, offer}},
        {"an offer without a version is an error",
         [&] { updater->offer(QStringLiteral("  ")); },
         {DesktopUpdatePhase::ready, false, offer}},
        {"nothing offered any more", [&] { updater->say(QStringLiteral("noUpdate")); }, {}},
        {"snoozing with nothing offered does nothing", [&] { controller().snooze(); }, {}},
    };
    for (const Step &s : steps) {
        s.act();
        // Lets queued work finish before the state is compared, so a step cannot spill over into
        // the next one.
        test::drainEvents();
        EXPECT_EQ(state(), s.expected) << s.what;
    }
}

// Besides the length of a snooze, this covers what restarts it, what ends it early, and that a
// timer left from an earlier snooze has no say in a later one.
TEST_F(DesktopUpdates, SnoozeHidesTheOfferForFifteenMinutes)
{
    state();
    // The offer has to come first, because a snooze with nothing offered is ignored.
    updater->offer(QStringLiteral("0.2.0"));
    controller().snooze();
    EXPECT_TRUE(state().snoozed);
    // Later checks that find the same version leave the snooze alone.
    clock.advance(600s);
    // 600 seconds into the snooze the same version is offered again, as the regular checks would
    // bring about.
    updater->offer(QStringLiteral("0.2.0"));
    test::drainEvents();
    EXPECT_TRUE(state().snoozed);
    // A second snooze starts the 15 minutes again.
    controller().snooze();
    // The second snooze began at 600 seconds and so ends at 1500. The first would have ended at
    // 900, inside this step, so a timer of the first that was still running would show up here as
    // a snooze cut short.
    clock.advance(899s);
    EXPECT_TRUE(state().snoozed);
    clock.advance(1s);
    EXPECT_FALSE(state().snoozed);
    // The end of a snooze only lifts the flag; the offer itself has been kept throughout.
    EXPECT_EQ(state().phase, DesktopUpdatePhase::ready);

    // A newer version ends a snooze at once; a withdrawn offer ends it for good.
    controller().snooze();
    updater->offer(QStringLiteral("0.3.0"));
    EXPECT_FALSE(state().snoozed);
    controller().snooze();
    updater->say(QStringLiteral("noUpdate"));
    // Runs past the moment the last snooze would have ended. The state must still equal the
    // default one, so nothing left of the snooze may bring the offer back.
    clock.advance(900s);
    EXPECT_EQ(state(), DesktopUpdateState{});
}

// Uses a container of its own inside a block, so that its end can be watched while clock, registry
// and updater live on. The fixture's container is not read here, so the pending timers counted are
// those of the scoped one.
TEST_F(DesktopUpdates, DisposalLetsGoOfTheUpdaterAndItsTimers)
{
    {
        reactive::Container scoped{{
            desktopUpdaterChannelsProvider.overrideWithValue(
                static_cast<const platform::ChannelRegistry *>(&registry)),
            appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)),
        }};
        scoped.read(desktopUpdateProvider);
        // Shows that timers were really set; without this the zero after the block would prove
        // nothing.
        EXPECT_GT(clock.pendingTimers(), 0);
    }
    EXPECT_EQ(clock.pendingTimers(), 0);
    updater->offer(QStringLiteral("0.2.0")); // nobody listens: nothing happens
    // An hour would bring many checks if a timer had survived, the first of them after ten
    // seconds.
    clock.advance(1h);
    EXPECT_EQ(checks(), 0);
}

TEST(UpdateBanner, ShowsTheRightPrompt)
{
    const QString domain = QStringLiteral("vorantis.io");
    // Builds a snoozed or plain offer of 0.2.0. A null string gives an empty QUrl, which is how
    // the "no link" row is made.
    auto ready = [](QString link, bool snoozed = false) {
        return DesktopUpdateState{DesktopUpdatePhase::ready, snoozed,
                                  DesktopUpdateOffer{QStringLiteral("0.2.0"), QUrl(link)}};
    };
    // The wording is the same with and without a usable link; only the link in the spec differs.
    const QString desktopText =
        QStringLiteral("Vorantis 0.2.0 is available. Install it with your system's package tools.");
    using Kind = UpdateBannerSpec::Kind;
    struct Case {
        const char *what;
        DesktopUpdateState desktop;
        bool patchReady;
        std::optional<UpdateBannerSpec> banner;
    };
    const QUrl page(QStringLiteral("https://vorantis.io/download/linux"));
    // The link is kept for https on the domain itself or a name below it. "evilvorantis.io" ends
    // in the same letters but lacks the dot before them, and "vorantis.io.example.com" only begins
    // with the domain, so both lose the link, as does plain http. The banner still shows without
    // it. In the last row a snoozed offer shows nothing although a patch is ready: the patch
    // banner waits for the offer to go, not just for it to be hidden.
    const std::vector<Case> cases = {
        {"nothing offered", {}, false, std::nullopt},
        {"maker's page", ready(page.toString()), false,
         UpdateBannerSpec{Kind::desktop, QStringLiteral("Update available"), desktopText, page}},
        {"sub-domain", ready(QStringLiteral("https://www.vorantis.io/r")), false,
         UpdateBannerSpec{Kind::desktop, QStringLiteral("Update available"), desktopText,
                          QUrl(QStringLiteral("https://www.vorantis.io/r"))}},
        {"plain http link", ready(QStringLiteral("http://vorantis.io/download")), false,
         UpdateBannerSpec{Kind::desktop, QStringLiteral("Update available"), desktopText, std::nullopt}},
        {"look-alike domain", ready(QStringLiteral("https://evilvorantis.io/download")), false,
         UpdateBannerSpec{Kind::desktop, QStringLiteral("Update available"), desktopText, std::nullopt}},
        {"other host", ready(QStringLiteral("https://vorantis.io.example.com/")), false,
         UpdateBannerSpec{Kind::desktop, QStringLiteral("Update available"), desktopText, std::nullopt}},
        {"no link", ready(QString()), false,
         UpdateBannerSpec{Kind::desktop, QStringLiteral("Update available"), desktopText, std::nullopt}},
        {"snoozed", ready(page.toString(), true), false, std::nullopt},
        {"patch while idle",
         {},
         true,
         UpdateBannerSpec{Kind::patch, QStringLiteral("Update ready"),
                          QStringLiteral("Restart Vorantis to apply the latest version."), std::nullopt}},
        {"desktop offer hides the patch", ready(page.toString(), true), true, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(updateBannerFor(c.desktop, c.patchReady, domain), c.banner) << c.what;
}

// Takes the whole path from the updater's event through the controller to the widget, and back
// through its buttons. The host is local to the test and takes the overlay with it when it goes,
// before the fixture's container does.
TEST_F(DesktopUpdates, BannerAppearsWithANewerVersionAndDismissSnoozesIt)
{
    QWidget host;
    setTheme(&host, vorantisTheme(AppearanceMode::dark));
    host.resize(900, 600);
    auto *overlay = new UpdateOverlay(container, &host);
    // A child widget reports itself visible only when its window is shown, so without this line
    // the later visibility checks would fail whatever the overlay did.
    host.show();
    EXPECT_FALSE(overlay->isVisible());

    // Reaches the first check, then answers that there is nothing; an answer alone must not bring
    // up the banner.
    clock.advance(10s);
    updater->say(QStringLiteral("noUpdate"));
    test::drainEvents();
    EXPECT_FALSE(overlay->isVisible());

    updater->offer(QStringLiteral("0.2.0"));
    test::drainEvents();
    // Stops the test if the banner is missing, since the geometry and button checks after it would
    // only add noise.
    ASSERT_TRUE(overlay->isVisible());
    // The overlay's geometry is in the host's coordinates, so its bottom can be compared directly
    // with that of the host's own rectangle. Together with the width this says it lies along the
    // whole lower edge.
    EXPECT_EQ(overlay->geometry().bottom(), host.rect().bottom());
    EXPECT_EQ(overlay->width(), host.width());
    auto *download = test::findByKey<SolvaneButton>(overlay, QStringLiteral("update-banner-download"));
    ASSERT_TRUE(download);
    EXPECT_TRUE(download->isVisible());
    download->activate();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://vorantis.io/download"))});

    auto *dismiss = test::findByKey<SolvaneControl>(overlay, QStringLiteral("update-banner-dismiss"));
    ASSERT_TRUE(dismiss);
    // Dismissing is a snooze and not a refusal: the same offer is back after the 900 seconds
    // below.
    dismiss->activate();
    test::drainEvents();
    EXPECT_FALSE(overlay->isVisible());
    clock.advance(900s);
    test::drainEvents();
    EXPECT_TRUE(overlay->isVisible());

    // A link off the maker's domain is not offered.
    updater->offer(QStringLiteral("0.3.0"), QStringLiteral("https://downloads.example.com/vorantis"));
    test::drainEvents();
    EXPECT_TRUE(overlay->isVisible());
    // The banner stays up and only the button goes. It is reached through the pointer found
    // earlier, so the overlay has to keep its button across offers instead of building a new one.
    EXPECT_FALSE(download->isVisible());
}

// Samples single pixels instead of comparing whole images, so fonts and the exact text layout
// don't matter. The tolerances leave room for rounding when colours are blended.
TEST(UpdateBannerPainter, PaintsTheGlassCardAndTheBadge)
{
    const ThemePtr theme = vorantisTheme(AppearanceMode::dark);
    const auto &c = *theme->colors;
    QImage image(500, 110, QImage::Format_ARGB32_Premultiplied);
    const QColor ground(0, 0, 0);
    image.fill(ground);
    UpdateBannerPaint ctx;
    ctx.theme = theme;
    // The card covers x 12 to 488 and y 16 to 86, which leaves a margin in the 500 by 110 image
    // for the shadow. The sample points below are worked out from these numbers.
    ctx.card = QRectF(12, 16, 476, 70);
    ctx.title = QStringLiteral("Update available");
    ctx.text = QStringLiteral("Vorantis 0.2.0 is available.");
    {
        // The block ends the painter before the image is read.
        QPainter p(&image);
        paintUpdateBanner(p, ctx);
    }
    const GlassCardLook look = glassCardLook(c);
    EXPECT_EQ(look.radius, 18);
    // Inside the card, away from text and badge: the raised surface.
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, QPointF(300, 80)), look.fill, 4));
    // The badge: a tint of the accent over the card, inset by the card's padding.
    const QPointF badgeCorner(12 + UpdateBannerMetrics::padLeft + 4, 16 + 35 - 17 + 4);
    // The point lies just inside the badge's corner. 16 + 35 is the middle of the 70-high card, 17
    // up from there is the badge's top at y 34, and 4 more gives y 38. The expected colour is the
    // accent at 12 percent laid over the card's fill, not the bare accent.
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, badgeCorner),
                                test::over(withAlpha(c.accent, 0.12), look.fill), 6));
    // Outside the card the shadows darken nothing below black and leave the far corner alone.
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, QPointF(499, 0)), ground, 4));
}

} // namespace

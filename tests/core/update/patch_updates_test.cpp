// Over-the-air patches and the About section built on them.

#include "app/core/config/config_providers.h"
#include "app/core/config/app_config.h"
#include "app/core/update/app_version.h"
#include "app/core/update/patch_updates.h"
#include "app/features/settings/about_providers.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

using namespace vo;
using namespace std::chrono_literals;

namespace {

class FakePatchClient final : public PatchUpdaterClient {
public:
    bool available = true;
    std::optional<int> patch;
    bool patchReadFails = false;
    std::deque<PatchCheckResult> answers; // one per check; empty: the check throws
    bool updateFails = false;
    // Holds "check:<track>" and "update:<track>" in the order the calls came. Reading the patch
    // number leaves no entry.
    QStringList calls;

    bool isAvailable() const override { return available; }
    QCoro::Task<std::optional<int>> currentPatchNumber() override
    {
        // Takes precedence over patch, so a case can set patch to 3 and still have the read fail.
        if (patchReadFails)
            throw std::runtime_error("unreadable");
        co_return patch;
    }
    QCoro::Task<PatchCheckResult> checkForUpdate(QString track) override
    {
        // Logged before the answer is looked up, so a check that throws still shows in calls. The
        // "check fails" case relies on this.
        calls << QStringLiteral("check:") + track;
        if (answers.empty())
            throw std::runtime_error("offline");
        // Copied out, because pop_front() destroys the element and a reference to it would dangle
        // at co_return.
        const PatchCheckResult r = answers.front();
        answers.pop_front();
        co_return r;
    }
    QCoro::Task<> update(QString track) override
    {
        calls << QStringLiteral("update:") + track;
        if (updateFails)
            throw std::runtime_error("download failed");
        co_return;
    }
};

// The clock and the client are fixture members, so they outlive the containers, which are locals
// of the test bodies. The container gets only a raw pointer to the clock and depends on that
// order.
struct Patches : ::testing::Test {
    test::FakeClock clock;
    std::shared_ptr<FakePatchClient> client = std::make_shared<FakePatchClient>();

    // Builds a fresh container whose timers come from the fake clock. A null client is allowed and
    // stands for a build with no patch service.
    std::unique_ptr<reactive::Container> make(std::shared_ptr<PatchUpdaterClient> c)
    {
        return std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            patchUpdaterProvider.overrideWithValue(std::move(c)),
            appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)),
        });
    }
};

// A check that answers outdated leads to a download and then a second check, and only that second
// answer can set the flag. Any other first answer ends the run after one call.
TEST_F(Patches, CheckSetsReadyOnlyWhenARestartIsRequired)
{
    using R = PatchCheckResult;
    struct Case {
        const char *what;
        std::deque<R> answers;
        bool updateFails;
        bool ready;
        QStringList calls;
    };
    const QStringList checkOnly{QStringLiteral("check:stable")};
    // The second check after the update is the one that decides: restartRequired sets the flag,
    // while a repeated outdated leaves it false.
    const QStringList downloaded{QStringLiteral("check:stable"), QStringLiteral("update:stable"),
                                 QStringLiteral("check:stable")};
    // In "download fails" the queued restartRequired is never consumed: the expected calls stop at
    // the update, so a failed download must not be followed by another check.
    const std::vector<Case> cases = {
        {"outdated, downloaded, restart required",
         {R::outdated, R::restartRequired},
         false,
         true,
         downloaded},
        {"outdated, downloaded, still outdated", {R::outdated, R::outdated}, false, false, downloaded},
        {"already waiting for a restart", {R::restartRequired}, false, true, checkOnly},
        {"up to date", {R::upToDate}, false, false, checkOnly},
        {"download fails",
         {R::outdated, R::restartRequired},
         true,
         false,
         {QStringLiteral("check:stable"), QStringLiteral("update:stable")}},
        {"check fails", {}, false, false, checkOnly},
    };
    for (const Case &c : cases) {
        // One client serves all cases, so its answers, failure switch and log are replaced each
        // time. Otherwise the answer left over from "download fails" would feed the next case.
        client->answers = c.answers;
        client->updateFails = c.updateFails;
        client->calls.clear();
        auto container = make(client);
        // Reading the provider must not ask the service by itself, and the clock stands still in
        // this test, so the expected lists hold the calls of check() alone.
        container->read(updateReadyProvider);
        test::runTask(container->notifier(updateReadyProvider).check());
        EXPECT_EQ(container->read(updateReadyProvider), c.ready) << c.what;
        EXPECT_EQ(client->calls, c.calls) << c.what;
    }
}

// The flag is first set by a restartRequired answer. The second check then throws inside the
// client, and the flag has to stay true instead of falling back to its starting value.
TEST_F(Patches, AFailedCheckLeavesTheReadyFlagAsItWas)
{
    auto container = make(client);
    client->answers = {PatchCheckResult::restartRequired};
    test::runTask(container->notifier(updateReadyProvider).check());
    ASSERT_TRUE(container->read(updateReadyProvider));
    client->answers.clear(); // the next check throws
    test::runTask(container->notifier(updateReadyProvider).check());
    EXPECT_TRUE(container->read(updateReadyProvider));
}

TEST_F(Patches, ChecksRunOnTheTimersOnlyWithAnAvailableService)
{
    client->answers = {PatchCheckResult::upToDate, PatchCheckResult::upToDate, PatchCheckResult::upToDate};
    auto container = make(client);
    // This read builds the provider and so starts its timers. It has to come before the clock
    // moves, or there would be nothing to fire.
    container->read(updateReadyProvider);
    clock.advance(10s);
    // A check begun by a timer is a coroutine that may need the event loop, so events are drained
    // before the calls are counted.
    test::drainEvents();
    EXPECT_EQ(client->calls.size(), 1);
    // The first check comes within 10 s and exactly one more within the next 1800 s, which makes
    // two in total.
    clock.advance(1800s);
    test::drainEvents();
    EXPECT_EQ(client->calls.size(), 2);

    // Without a client, or with the service off, no timer is started and a check asks nothing.
    for (auto c : {std::shared_ptr<PatchUpdaterClient>(), std::shared_ptr<PatchUpdaterClient>(client)}) {
        client->available = false;
        client->calls.clear();
        // The clock's count covers every container made on it, including the first one above, so
        // only the difference across the read tells whether this container started a timer.
        const quint64 started = clock.timersStarted();
        auto none = make(c);
        none->read(updateReadyProvider);
        EXPECT_EQ(clock.timersStarted(), started);
        test::runTask(none->notifier(updateReadyProvider).check());
        EXPECT_TRUE(client->calls.isEmpty());
        EXPECT_FALSE(none->read(updateReadyProvider));
    }
}

// The status keeps "is there a service" apart from "which patch", and the About row appears only
// when a patch number is known.
TEST_F(Patches, StatusAndAboutRows)
{
    struct Case {
        const char *what;
        bool client;
        bool available;
        std::optional<int> patch;
        bool readFails;
        PatchStatus status;
        std::optional<QString> row;
    };
    // "Service off" has patch 3 set and still expects no number, so availability counts before the
    // patch. An unreadable number keeps the service available and only drops the number.
    const std::vector<Case> cases = {
        {"no patch service on this build",
         false,
         false,
         std::nullopt,
         false,
         {false, std::nullopt},
         std::nullopt},
        {"service off", true, false, 3, false, {false, std::nullopt}, std::nullopt},
        {"no patch installed", true, true, std::nullopt, false, {true, std::nullopt}, std::nullopt},
        {"patch 3", true, true, 3, false, {true, 3}, QStringLiteral("3")},
        {"unreadable patch number", true, true, 3, true, {true, std::nullopt}, std::nullopt},
    };
    for (const Case &c : cases) {
        client->available = c.available;
        client->patch = c.patch;
        client->patchReadFails = c.readFails;
        auto container = make(c.client ? std::shared_ptr<PatchUpdaterClient>(client) : nullptr);
        // The subscription is held for the whole iteration, so the provider has a listener while
        // its task is pending and while the results are read.
        auto held = container->listen(patchStatusProvider, [](const reactive::AsyncValue<PatchStatus> &) {});
        // Loading also ends on an error, so the next assertion checks that there is data. A failed
        // patch read has to arrive as a status without a number, not as an error.
        ASSERT_TRUE(test::processUntil([&] { return !container->read(patchStatusProvider).isLoading(); }));
        ASSERT_TRUE(container->read(patchStatusProvider).valueOrNull()) << c.what;
        EXPECT_EQ(*container->read(patchStatusProvider).valueOrNull(), c.status) << c.what;
        EXPECT_EQ(container->read(aboutPatchProvider), c.row) << c.what;
        EXPECT_FALSE(container->read(aboutPlannedProvider));
    }
}

TEST(About, VersionTextAndSummary)
{
    EXPECT_EQ(appVersionText(QStringLiteral("2.4.0"), QStringLiteral("57")), QStringLiteral("2.4.0 (57)"));
    // A build number of only blanks is left out together with its brackets.
    EXPECT_EQ(appVersionText(QStringLiteral("2.4.0"), QStringLiteral(" ")), QStringLiteral("2.4.0"));

    using V = reactive::AsyncValue<QString>;
    using P = reactive::AsyncValue<PatchStatus>;
    const V version = V::data(QStringLiteral("2.4.0 (57)"));
    const P patch3 = P::data({true, 3});
    const P noPatch = P::data({false, std::nullopt});
    const auto failed = std::make_exception_ptr(std::runtime_error("no version"));
    struct Case {
        const char *what;
        bool ready;
        V version;
        P patch;
        SettingsSummary summary;
    };
    // The order of precedence shows here: a waiting patch hides the version, an unreadable version
    // gives "Unknown" with the second field set, and a version still loading gives the default
    // summary. The patch suffix needs a loaded status with a number, so a pending status just
    // leaves it off.
    const std::vector<Case> cases = {
        {"with a patch", false, version, patch3, {QStringLiteral("v2.4.0 (57) · patch 3"), false}},
        {"without a patch", false, version, noPatch, {QStringLiteral("v2.4.0 (57)"), false}},
        {"patch status still loading", false, version, P::loading(), {QStringLiteral("v2.4.0 (57)"), false}},
        {"a patch waits for a restart", true, version, patch3, {QStringLiteral("Update ready"), false}},
        {"version unreadable", false, V::error(failed), patch3, {QStringLiteral("Unknown"), true}},
        {"version not known yet", false, V::loading(), patch3, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(aboutSummaryFor(c.ready, c.version, c.patch), c.summary) << c.what;
}

TEST(About, LegalLinksAreTheMakersPages)
{
    // The configuration is given a loopback address, yet the links below stay the same fixed
    // pages: they do not follow the configured server.
    reactive::Container container({appConfigProvider.overrideWithValue(std::shared_ptr<const AppConfig>(
        std::make_shared<ProdConfig>(QUrl(QStringLiteral("http://127.0.0.1:9")))))});
    const AboutLegalLinks links = container.read(aboutLegalLinksProvider);
    EXPECT_EQ(links.privacyPolicy, QUrl(QStringLiteral("https://vorantis.io/privacy-policy")));
    EXPECT_EQ(links.termsOfService, QUrl(QStringLiteral("https://vorantis.io/terms-of-service")));
    // This build's version reads as the compiled one.
    auto held = container.listen(appVersionProvider, [](const reactive::AsyncValue<QString> &) {});
    ASSERT_TRUE(test::processUntil([&] { return container.read(appVersionProvider).hasValue(); }));
    // Only the start is compared, since a build number in brackets may follow the version.
    EXPECT_TRUE(container.read(appVersionProvider).value().startsWith(QStringLiteral(VO_VERSION)));
}

} // namespace

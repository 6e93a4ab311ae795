// The commands providers over a fake client: the catalogue with its newest
// runs, a failing runs read, reload, the read-only gate on the challenge, and
// the visibility and clock that follow the view-as session and the app clock.

#include "app/core/config/freshness_clock.h"
#include "app/core/error/app_exception.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/commands/commands_providers.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace commands_providers {

// Builds a time on one fixed day in UTC, so that comparisons do not depend on the machine's date
// or zone: at(9, 41) is 09:41 UTC and at(8) is 08:00.
QDateTime at(int h, int mi = 0)
{
    return QDateTime(QDate(2026, 12, 16), QTime(h, mi), Qt::UTC);
}

// What the fake client was asked. The fixture and the fake hold it through the same shared
// pointer, so a test reads the counts here while the providers use the client.
struct Calls {
    int list = 0;
    int runs = 0;
    int challenge = 0;
    QString challengedCommand;
    QString challengedText;
    QDateTime challengedAt;
};

// Answers from its public fields instead of over HTTP, which is why the base is given no HTTP
// client. The fields are read anew on each call, so a test can change an answer or switch a
// failure on between two loads.
class FakeCommandsClient final : public OrbendCommandsClient {
public:
    explicit FakeCommandsClient(std::shared_ptr<Calls> calls) : OrbendCommandsClient(nullptr), m_calls(calls)
    {}

    SiteCommandList catalogue;
    std::vector<CommandRun> siteRuns;
    bool runsFail = false;
    bool listFails = false;

    QCoro::Task<SiteCommandList> list(QString) override
    {
        // Counted before the failure check, so a refused read counts too; the reload test relies
        // on this when it expects two.
        ++m_calls->list;
        if (listFails)
            throw ApiException(QStringLiteral("catalogue unavailable"));
        // A copy: QCoro moves from an lvalue that is co_returned.
        SiteCommandList answer = catalogue;
        co_return answer;
    }
    QCoro::Task<std::vector<CommandRun>> runs(QString) override
    {
        ++m_calls->runs;
        if (runsFail)
            throw ApiException(QStringLiteral("runs unavailable"));
        // Copied for the same reason as the catalogue: siteRuns must still hold its entries when a
        // later load asks again.
        std::vector<CommandRun> answer = siteRuns;
        co_return answer;
    }
    QCoro::Task<StepUpChallenge> challenge(QString, QString commandId, QString text, QDateTime now) override
    {
        // Keeps the command id, text and time exactly as they arrive, so a test can see what the
        // notifier passed on. The site is not recorded, and the answer's ids are fixed.
        ++m_calls->challenge;
        m_calls->challengedCommand = commandId;
        m_calls->challengedText = text;
        m_calls->challengedAt = now;
        StepUpChallenge c;
        c.challengeId = QStringLiteral("ch-1");
        c.runId = QStringLiteral("run-1");
        co_return c;
    }

private:
    std::shared_ptr<Calls> m_calls;
};

// The id doubles as the label. The confirmation text is decoded as UTF-8 because one test passes
// an em dash, which Latin-1 would turn into three characters.
SiteCommand commandNamed(const char *id, const char *confirmation = "Open it.")
{
    SiteCommand c;
    c.id = QString::fromLatin1(id);
    c.label = QString::fromLatin1(id);
    c.confirmationText = QString::fromUtf8(confirmation);
    return c;
}

// The status follows the pending flag, so a run built here cannot be both pending and succeeded.
CommandRun runOf(const char *id, const char *command, QDateTime started, bool pending = false)
{
    CommandRun r;
    r.id = QString::fromLatin1(id);
    r.commandId = QString::fromLatin1(command);
    r.startedAt = started;
    r.pending = pending;
    r.status = pending ? CommandRunStatus::sending : CommandRunStatus::succeeded;
    return r;
}

// The member order matters: the client is built from calls and the container from the client. The
// subscription comes last, so it is destroyed first, while the container it listens to still
// exists.
struct ProvidersFixture : ::testing::Test {
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    std::shared_ptr<FakeCommandsClient> client = std::make_shared<FakeCommandsClient>(calls);
    reactive::Container container{std::vector<reactive::Override>{
        orbendCommandsClientProvider.overrideWithValue(std::shared_ptr<OrbendCommandsClient>(client)),
        freshnessClockProvider.overrideWithValue(FreshnessClock([] { return at(9, 41); }))}};
    // The call with an empty site stands inside decltype and is not evaluated; it only names the
    // type of the provider for one site.
    const decltype(siteCommandsProvider(QString())) north =
        siteCommandsProvider(QStringLiteral("north-works"));
    reactive::Subscription watching;

    // Watches the site's catalogue and waits until it settled.
    reactive::AsyncValue<SiteCommandsSnapshot> settled()
    {
        // Subscribes once and keeps that subscription for later calls. The listener does nothing,
        // because the value is read from the container below.
        if (!watching.isActive())
            watching = container.listen(north, [](const auto &) {});
        // Loading ends with a value or with an error, so the caller still has to check hasValue
        // before using the snapshot.
        processUntil([&] { return !container.read(north).isLoading(); });
        return container.read(north);
    }
};

TEST_F(ProvidersFixture, TheSnapshotHoldsTheCatalogueAndEachCommandsNewestRun)
{
    client->catalogue.commands = {commandNamed("vent"), commandNamed("pump")};
    client->catalogue.factors.ready = true;
    // Only "a" can win. "p" started last, at 9:30, but is pending; "b" started at 7:00, before "a"
    // at 8:00; and "c" names no command, so it gets no entry although it started at 9:00.
    client->siteRuns = {runOf("p", "vent", at(9, 30), true), runOf("a", "vent", at(8)),
                        runOf("b", "vent", at(7)), runOf("c", "", at(9))};
    const auto value = settled();
    ASSERT_TRUE(value.hasValue());
    const SiteCommandsSnapshot &s = *value.valueOrNull();
    EXPECT_EQ(s.commands.size(), 2u);
    EXPECT_TRUE(s.factors.ready);
    ASSERT_EQ(s.newestRuns.size(), 1);
    EXPECT_EQ(s.newestRuns.value(QStringLiteral("vent")).id, "a") << "the pending run is left out";
    EXPECT_FALSE(s.isEmpty());
}

// With no commands there is nothing to match runs to, so the load stops after the catalogue: one
// list call, no runs call. The factors must still reach the snapshot.
TEST_F(ProvidersFixture, AnEmptyCatalogueAsksForNoRuns)
{
    client->catalogue.factors.ready = true;
    const auto value = settled();
    ASSERT_TRUE(value.hasValue());
    EXPECT_TRUE(value.valueOrNull()->isEmpty());
    EXPECT_TRUE(value.valueOrNull()->factors.ready);
    EXPECT_EQ(calls->list, 1);
    EXPECT_EQ(calls->runs, 0);
}

TEST_F(ProvidersFixture, FailingRunsLeaveEveryCommandWithoutARunButTheCatalogueFailsTheLoad)
{
    client->catalogue.commands = {commandNamed("vent")};
    client->siteRuns = {runOf("a", "vent", at(8))};
    client->runsFail = true;
    auto value = settled();
    ASSERT_TRUE(value.hasValue()) << "the load succeeds without the runs";
    EXPECT_TRUE(value.valueOrNull()->newestRuns.isEmpty());

    // A reload keeps the last snapshot, and a failed one holds the error without throwing.
    client->runsFail = false;
    client->listFails = true;
    // runTask passes on what the task throws, as the read-only test shows, so this line also
    // proves that reload keeps the failure in the provider's state.
    runTask(container.notifier(north).reload());
    value = container.read(north);
    EXPECT_TRUE(value.hasError());
    ASSERT_TRUE(value.valueOrNull()) << "the last snapshot stays";
    EXPECT_EQ(value.valueOrNull()->commands.size(), 1u);
    EXPECT_EQ(calls->list, 2);

    client->listFails = false;
    // Both failures are off now, so this reload must clear the held error and fill in the newest
    // run that the first load had to go without.
    runTask(container.notifier(north).reload());
    value = container.read(north);
    ASSERT_TRUE(value.hasValue());
    EXPECT_FALSE(value.hasError());
    EXPECT_EQ(value.valueOrNull()->newestRuns.value(QStringLiteral("vent")).id, "a");
}

TEST_F(ProvidersFixture, TheChallengeIsStampedByTheAppClockAndRefusedWhileViewingReadOnly)
{
    // The outer spaces and the em dash are deliberate: the text must reach the client untrimmed
    // and unchanged, since the challenge is bound to a digest of it.
    client->catalogue.commands = {commandNamed("vent", "  Open the vent — now. ")};
    ASSERT_TRUE(settled().hasValue());
    EXPECT_TRUE(container.read(siteCommandsVisibleProvider));
    EXPECT_EQ(container.read(commandsClockProvider)(), at(9, 41));

    const StepUpChallenge challenge =
        runTask(container.notifier(north).challenge(client->catalogue.commands[0]));
    EXPECT_EQ(challenge.runId, "run-1");
    EXPECT_EQ(calls->challengedCommand, "vent");
    EXPECT_EQ(calls->challengedText, "  Open the vent — now. ");
    EXPECT_EQ(calls->challengedAt, at(9, 41));

    ActingAs acting;
    acting.username = QStringLiteral("olivia");
    acting.email = QStringLiteral("operator@demo.vorantis.test");
    acting.allowActions = false;
    // Changes the session inside the running container, so the visibility and the notifier have to
    // pick it up without a new container or a reload.
    container.notifier(actingAsProvider).adopt(acting);
    EXPECT_FALSE(container.read(siteCommandsVisibleProvider)) << "hidden while viewing as someone";
    // The refusal has to come before the client is called. The count below stays at 1, from the
    // challenge sent before the session changed.
    EXPECT_THROW(runTask(container.notifier(north).challenge(client->catalogue.commands[0])),
                 ActingReadOnlyException);
    EXPECT_EQ(calls->challenge, 1) << "nothing was sent";
}

} // namespace commands_providers
} // namespace vo::test

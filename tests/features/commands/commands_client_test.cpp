// The commands client against the stand-in in process: each read in its
// format, every refusal of the challenge with its code, ids kept to one path
// segment, the challenge sent once while reads are retried, and a run that
// the stand-in plays out on a fake clock from pending to its end.

#include "app/core/config/app_config.h"
#include "app/core/network/http_clients.h"
#include "app/features/commands/commands_providers.h"
#include "app/features/commands/orbend_commands_client.h"
#include "lib/http/client.h"
#include "lib/http/interceptor.h"
#include "sim/faults/fault_rule.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/task_outcome.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::test {
namespace commands_client {

constexpr const char *kOperator = "operator@demo.vorantis.test";
constexpr const char *kManager = "manager@demo.vorantis.test";
constexpr const char *kAdmin = "admin@demo.vorantis.test";
constexpr const char *kSuper = "super@vorantis.test";

const QString kNorth = QStringLiteral("north-works");

// The stand-in's ID token for every request, as a signed-in session hands it.
class FixedSession final : public AuthTokenController {
public:
    // The token stays the same for the life of the session. A forced refresh hands back the same
    // string, so a refresh cannot turn a refused token into an accepted one.
    explicit FixedSession(QByteArray token) : m_token(QString::fromLatin1(token)) {}
    QCoro::Task<QString> getIdToken() override { co_return QString(m_token); }
    QCoro::Task<QString> forceRefresh() override { co_return QString(m_token); }
    QCoro::Task<> forceLogout() override { co_return; }

private:
    QString m_token;
};

// Adds the view-as header, as the composition's interceptor does while viewing.
class ViewingAs final : public http::Interceptor {
public:
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override
    {
        // The header has to be set before the request moves on to `next`, because the request is
        // gone from this frame after the move.
        request.headers.set("X-Acting-As", "operator@demo.vorantis.test");
        co_return co_await next(std::move(request));
    }
};

// Records each request as it leaves, with the per-request options the server never sees.
class SentRecorder final : public http::Interceptor {
public:
    // Holds the requests in the order they left, including ones that later fail, since each is
    // stored before its answer is awaited.
    QList<http::Request> sent;
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override
    {
        // Appends a copy first; the next line moves the request away, and recording after it would
        // store an emptied one.
        sent.append(request);
        co_return co_await next(std::move(request));
    }
};

class CommandsAgainstStandIn : public ::testing::Test {
protected:
    // Declared before `sim`, which takes its address. Members are destroyed in reverse order, so
    // the clock also outlives the harness that points to it.
    FakeClock plant; // the stand-in's run timers and held answers
    SimHarness sim{7, &plant};
    // A pending timer here means the transport has decided to try again. The retry tests read it
    // as their evidence, so nothing else should be scheduled on this clock.
    FakeClock backoff; // the transport retry's waits
    FakeClock time;    // time-outs
    QStringList seen;  // "METHOD /encoded/path"
    std::shared_ptr<OrbendCommandsClient> client;

    CommandsAgainstStandIn()
    {
        // Puts the waits of fault rules on the plant's clock, so an answer held by `delay_ms=3000`
        // is released by `plant.advance(3s)` and not by real time.
        sim.server().faults().setTimers(plant);
        sim.server().onRequest([this](const QHttpServerRequest &r) {
            // The path is taken fully encoded, so that an escaped slash inside an id (`%2F`) stays
            // distinct from a slash between segments. The query is not part of what is recorded.
            seen << QString::fromLatin1(sim::Call{r, {}}.method()) + QLatin1Char(' ') +
                        r.url().path(QUrl::FullyEncoded);
        });
        client = clientFor(kOperator);
    }
    ~CommandsAgainstStandIn() override
    {
        backoff.retire();
        time.retire();
        plant.retire();
    }

    // Issues a token straight from the backend's accounts, without an HTTP sign-in that would show
    // up in `seen`. An unknown e-mail gives an empty array instead of a null dereference.
    QByteArray tokenOf(const char *email)
    {
        const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
        return user ? sim.backend().accounts().issueTokens(*user).idToken : QByteArray();
    }
    std::shared_ptr<OrbendCommandsClient> clientFor(const char *email, bool viewingAs = false,
                                                    std::shared_ptr<http::Interceptor> recorder = nullptr)
    {
        HttpClientDeps d;
        d.config = std::make_shared<ProdConfig>(sim.server().baseUrl());
        d.tokens = std::make_shared<FixedSession>(tokenOf(email));
        d.refreshHttp = makeRefreshHttp(&time);
        d.deviceId = []() -> QCoro::Task<QString> {
            co_return QStringLiteral("0123456789abcdef0123456789abcdef");
        };
        if (viewingAs) {
            // The backend honours the header only for a session it holds.
            sim::Accounts &accounts = sim.backend().accounts();
            // The session allows actions, so a refused challenge in the view-as case comes from
            // viewing as such and not from a read-only session. Both accounts must exist, since
            // the lookups are dereferenced directly.
            sim.backend().admin().start(accounts.findByEmail(QString::fromLatin1(email))->userId,
                                        *accounts.findByEmail(QStringLiteral("operator@demo.vorantis.test")), {},
                                        /*allowActions=*/true);
            d.sessionInterceptors.push_back(std::make_shared<ViewingAs>());
        }
        if (recorder)
            d.sessionInterceptors.push_back(recorder);
        d.timers = &backoff;
        d.timeoutTimers = &time;
        return std::make_shared<OrbendCommandsClient>(makeOrbendHttp(d));
    }
    // Adds a rule written as text, for example a method, a path pattern with `*`, then what to do
    // and how often. A rule that does not parse fails the test and is not added; the ASSERT leaves
    // this helper, not the calling test.
    void fault(const char *text)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromLatin1(text));
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        sim.server().faults().add(std::move(*p.rule));
    }
    // Returns a reference into `list`, so the caller must keep the list in a variable for as long
    // as it uses the command. A missing id throws, which ends the test with the id in the message.
    const SiteCommand &commandOf(const SiteCommandList &list, const char *id)
    {
        for (const SiteCommand &c : list.commands)
            if (c.id == QLatin1String(id))
                return c;
        throw std::runtime_error(std::string("no command ") + id);
    }
    StepUpChallenge challenge(OrbendCommandsClient &as, const char *commandId)
    {
        const SiteCommandList list = runTask(as.list(kNorth));
        const SiteCommand &c = commandOf(list, commandId);
        return runTask(as.challenge(kNorth, c.id, c.confirmationText, sim.now));
    }
    // Answers a challenge with the code e-mailed to the user (sent anew unless
    // told otherwise): the verifying call's status.
    int verifyByEmail(const char *email, const StepUpChallenge &challenge, bool sendCode = true)
    {
        const QList<QPair<QByteArray, QByteArray>> auth{{"Authorization", "Bearer " + tokenOf(email)}};
        const QString base = QStringLiteral("/stepup/") + challenge.challengeId;
        if (sendCode) {
            EXPECT_EQ(sim.send("POST", base + "/code/send", R"({"rung":"email"})", auth).status, 200);
        }
        // Takes the newest mail, so after a send it is the code just issued. With `sendCode` false
        // it is the code from an earlier call, and the mailbox must already hold one.
        const QString code = sim.backend().accounts().mailbox(QString::fromLatin1(email)).last().code;
        return sim.send("POST", base + "/code/verify", "{\"code\":\"" + code.toLatin1() + "\"}", auth).status;
    }
    // Reads as the operator, whoever made the challenge. A challenge without a run id gives an
    // empty id, which the client refuses with a StepUpException.
    CommandRun runOf(const StepUpChallenge &challenge)
    {
        return runTask(client->runStatus(kNorth, challenge.runId.value_or(QString())));
    }
    // Counts in the backend itself, so pending runs are included, which the client's newest-run
    // view leaves out.
    int runsOfCommand(const char *commandId)
    {
        return int(sim.backend().commands().runs(kNorth, QString::fromLatin1(commandId)).size());
    }
};

TEST_F(CommandsAgainstStandIn, TheReadsAnswerTheCatalogueRunsAndHistory)
{
    const SiteCommandList list = runTask(client->list(kNorth));
    ASSERT_EQ(list.commands.size(), 6u);
    EXPECT_TRUE(list.factors.ready) << "the operator has a passkey";
    EXPECT_EQ(list.factors.phoneMasked, "+44 •••• ••0456");
    EXPECT_EQ(list.factors.phoneSourceClient, "north-works");
    const SiteCommand &vent = commandOf(list, "vent-boiler-2");
    EXPECT_TRUE(vent.armedReady);
    EXPECT_EQ(vent.minRole, VoRole::operatorRole);
    EXPECT_EQ(commandOf(list, "pump-3-standby").minRole, VoRole::manager);
    EXPECT_EQ(commandOf(list, "site-trip-reset").minRole, VoRole::clientAdmin) << "an unknown floor";
    const SiteCommand &flush = commandOf(list, "dosing-flush");
    EXPECT_EQ(flush.minRole, VoRole::operatorRole) << "no floor";
    EXPECT_FALSE(flush.armedReady);
    EXPECT_EQ(flush.armedReasons.size(), 2);
    const SiteCommand &highLevel = commandOf(list, "tank-2-high-level");
    ASSERT_EQ(highLevel.steps.size(), 1u);
    // Stops the test here if the step has no PLC part, because the next lines dereference it.
    ASSERT_TRUE(highLevel.steps[0].plc);
    EXPECT_EQ(highLevel.steps[0].plc->preconditions.size(), 1u);
    EXPECT_EQ(highLevel.steps[0].plc->verify.size(), 1u);
    EXPECT_FALSE(runTask(clientFor(kAdmin)->list(kNorth)).factors.ready) << "the admin has no passkey";

    const std::vector<CommandRun> runs = runTask(client->runs(kNorth));
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const CommandRun &r) { return r.pending; }))
        << "the site's runs include pending ones";
    EXPECT_TRUE(std::any_of(runs.begin(), runs.end(),
                            [](const CommandRun &r) { return r.source == CommandRunSource::tessel; }));
    const QHash<QString, CommandRun> newest = newestRunPerCommand(runs);
    EXPECT_EQ(newest.value(QStringLiteral("vent-boiler-2")).status, CommandRunStatus::succeeded)
        << "the pending run is newer but left out";

    const std::vector<CommandRun> history =
        runTask(client->commandHistory(kNorth, QStringLiteral("tank-2-high-level")));
    std::vector<PlcWritten> written;
    // Looks at the first step of finished runs; pending runs and runs without results are skipped,
    // since `stepResults[0]` needs at least one entry. The order of the history is kept, which the
    // comparison below relies on.
    for (const CommandRun &r : history)
        if (!r.pending && !r.stepResults.empty())
            written.push_back(r.stepResults[0].written);
    EXPECT_EQ(written, (std::vector<PlcWritten>{PlcWritten::yes, PlcWritten::no, PlcWritten::unknown}))
        << "newest first: written, refused precondition, unconfirmed verify";

    const CommandRun one = runTask(client->runStatus(kNorth, history.back().id));
    EXPECT_EQ(one, history.back()) << "one run reads as it does in a list";
}

TEST_F(CommandsAgainstStandIn, EachRefusalOfTheChallengeCarriesItsCode)
{
    // One row is one refusal: who asks, for what, and the status and code expected. Several rows
    // share status 403 or 409, so the code is what tells them apart.
    struct Case {
        const char *what;
        std::shared_ptr<OrbendCommandsClient> as;
        QString site;
        QString command;
        QString text; // empty: the catalogue's
        int status;
        const char *code;
    };
    // The operator's list supplies the text for rows that leave it empty. It covers North Works,
    // so the row for harbour-depot has to bring its own text.
    const SiteCommandList list = runTask(client->list(kNorth));
    // The last row differs from the catalogue's text by one trailing space and is still refused,
    // which pins the comparison as exact.
    const std::vector<Case> cases{
        {"no role at the site", clientFor(kManager), QStringLiteral("harbour-depot"),
         QStringLiteral("tank-3-isolate"), QStringLiteral("Close tank 3's inlet valve."), 403, "forbidden"},
        {"no such command", client, kNorth, QStringLiteral("no-such-command"), QStringLiteral("x"), 404,
         "command_not_available"},
        {"below the floor", client, kNorth, QStringLiteral("pump-3-standby"), {}, 403, "role_insufficient"},
        {"an unknown floor",
         clientFor(kManager),
         kNorth,
         QStringLiteral("site-trip-reset"),
         {},
         403,
         "role_insufficient"},
        {"viewing as someone",
         clientFor(kSuper, true),
         kNorth,
         QStringLiteral("vent-boiler-2"),
         {},
         403,
         "not_while_acting"},
        {"no second factor",
         clientFor(kAdmin),
         kNorth,
         QStringLiteral("vent-boiler-2"),
         {},
         409,
         "factors_not_ready"},
        {"not ready at the site",
         client,
         kNorth,
         QStringLiteral("dosing-flush"),
         {},
         409,
         "command_incomplete"},
        {"another text", client, kNorth, QStringLiteral("vent-boiler-2"),
         QStringLiteral("Open the boiler 2 steam vent now. "), 409, "command_changed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString text = c.text;
        // With the catalogue's own text filled in, a row cannot be refused for a changed text when
        // it is meant to show another refusal.
        if (text.isEmpty())
            for (const SiteCommand &command : list.commands)
                if (command.id == c.command)
                    text = command.confirmationText;
        // Counts the runs of the whole site, so a run made by mistake under another command would
        // be noticed too.
        const int before = int(sim.backend().commands().runs(c.site).size());
        try {
            runTask(c.as->challenge(c.site, c.command, text, sim.now));
            // Reached when no exception came. An exception of another type is not caught here and
            // ends the test.
            ADD_FAILURE() << "issued";
        } catch (const StepUpException &e) {
            EXPECT_EQ(e.status, c.status);
            EXPECT_EQ(e.code, c.code);
        }
        EXPECT_EQ(int(sim.backend().commands().runs(c.site).size()), before) << "no run was made";
    }

    // The user reads the refusal as the step-up texts word it.
    try {
        runTask(
            client->challenge(kNorth, QStringLiteral("vent-boiler-2"), QStringLiteral("old text"), sim.now));
        ADD_FAILURE() << "issued";
    } catch (const StepUpException &) {
        // `std::current_exception()` has to be called inside the handler; after it there would be
        // no exception to word.
        EXPECT_EQ(stepUpErrorText(std::current_exception()),
                  "This command changed since you confirmed it. Start again.");
    }
}

TEST_F(CommandsAgainstStandIn, OnlyTheChallengeSwitchesTheTransportRetryOff)
{
    auto recorder = std::make_shared<SentRecorder>();
    auto as = clientFor(kOperator, false, recorder);
    const SiteCommandList list = runTask(as->list(kNorth));
    const std::vector<CommandRun> runs = runTask(as->runs(kNorth));
    runTask(as->runStatus(kNorth, runs.at(0).id));
    runTask(as->commandHistory(kNorth, QStringLiteral("vent-boiler-2")));
    const SiteCommand &vent = commandOf(list, "vent-boiler-2");
    runTask(as->challenge(kNorth, vent.id, vent.confirmationText, sim.now));
    // Five requests for five calls: the list, the runs, one run, the history and the challenge. A
    // retry or an extra read would change the count.
    ASSERT_EQ(recorder->sent.size(), 5);
    // Comparing the flag with "is a POST" checks both directions: the challenge must carry it, and
    // the four reads must not.
    for (const http::Request &r : recorder->sent)
        EXPECT_EQ(r.extraFlag(QStringLiteral("ro_disable_retry")), r.method == "POST")
            << r.method.constData() << ' ' << r.url.toString().toStdString();
}

TEST_F(CommandsAgainstStandIn, IdsStayOneSegmentAndDotIdsAreNeverSent)
{
    // An empty id would leave an empty segment, and dot segments are resolved away in a URL, so
    // either could end up on a different path. The loop tries them as site, run and command ids.
    for (const char *id : {"", ".", ".."}) {
        SCOPED_TRACE(id);
        const QString bad = QString::fromLatin1(id);
        EXPECT_THROW(runTask(client->list(bad)), StepUpException);
        EXPECT_THROW(runTask(client->runs(bad)), StepUpException);
        EXPECT_THROW(runTask(client->runStatus(kNorth, bad)), StepUpException);
        EXPECT_THROW(runTask(client->runStatus(bad, QStringLiteral("run-1"))), StepUpException);
        EXPECT_THROW(runTask(client->commandHistory(kNorth, bad)), StepUpException);
        EXPECT_THROW(runTask(client->challenge(kNorth, bad, QStringLiteral("x"), sim.now)), StepUpException);
    }
    // `seen` is filled by the server, so an empty list shows that the client threw before sending.
    EXPECT_TRUE(seen.isEmpty()) << "nothing reached the stand-in: " << seen.join(", ").toStdString();

    // The lambdas give calls with different result types one common type. The vector lives until
    // the loop ends, which matters because a coroutine lambda keeps using its captures through the
    // closure after it has suspended.
    for (const auto &call : std::vector<std::function<QCoro::Task<bool>()>>{
             [&]() -> QCoro::Task<bool> {
                 co_await client->runStatus(kNorth, QStringLiteral("../runs"));
                 co_return true;
             },
             [&]() -> QCoro::Task<bool> {
                 co_await client->commandHistory(QStringLiteral("north works"), QStringLiteral("a?b#c"));
                 co_return true;
             },
             [&]() -> QCoro::Task<bool> {
                 co_await client->challenge(kNorth, QStringLiteral("vent/../x"), QStringLiteral("t"),
                                            sim.now);
                 co_return true;
             }}) {
        // Only the path that was sent counts here, so the task may finish with a value or an
        // error.
        auto out = startTask(call());
        ASSERT_TRUE(processUntil([&] { return out->done; }));
    }
    // `../runs` leaves as `..%2Fruns` and `a?b#c` as `a%3Fb%23c`: separators inside an id stay in
    // its segment and cannot start a query or a fragment.
    EXPECT_EQ(seen, (QStringList{"GET /clients/north-works/commands/runs/..%2Fruns",
                                 "GET /clients/north%20works/commands/a%3Fb%23c/history",
                                 "POST /clients/north-works/commands/vent%2F..%2Fx/challenge"}));
}

TEST_F(CommandsAgainstStandIn, TheChallengeIsPostedOnceWhileReadsAreRetried)
{
    const SiteCommandList list = runTask(client->list(kNorth));
    const SiteCommand &vent = commandOf(list, "vent-boiler-2");

    // The rule fires once, so a second attempt would be answered normally and would hide the 503.
    // A retry therefore shows up as a missing failure or a second entry in `seen`.
    fault("POST /clients/*/commands/*/challenge status=503 count=1");
    seen.clear();
    auto refused = startTask(client->challenge(kNorth, vent.id, vent.confirmationText, sim.now));
    // Waits for either outcome. If a retry were scheduled, the task would hang on a clock that
    // nobody advances; this way the next line reports it.
    ASSERT_TRUE(processUntil([&] { return refused->done || backoff.pendingTimers() > 0; }));
    EXPECT_EQ(backoff.pendingTimers(), 0) << "no retry is waiting";
    ASSERT_TRUE(refused->done);
    EXPECT_TRUE(
        refused->failedWith<StepUpException>([](const StepUpException &e) { EXPECT_EQ(e.status, 503); }));
    EXPECT_EQ(seen.size(), 1);

    // The stand-in takes the challenge and its run, and the answer is lost.
    fault("POST /clients/*/commands/*/challenge commit_then_drop count=1");
    seen.clear();
    const int before = runsOfCommand("vent-boiler-2");
    auto dropped = startTask(client->challenge(kNorth, vent.id, vent.confirmationText, sim.now));
    ASSERT_TRUE(processUntil([&] { return dropped->done || backoff.pendingTimers() > 0; }));
    EXPECT_EQ(backoff.pendingTimers(), 0);
    ASSERT_TRUE(dropped->done);
    // No response arrived, so there is no status to report. The client cannot tell this from a
    // challenge that was not taken, which is why sending again could make a second run.
    EXPECT_TRUE(dropped->failedWith<StepUpException>(
        [](const StepUpException &e) { EXPECT_EQ(e.status, std::nullopt); }));
    EXPECT_EQ(seen, QStringList{"POST /clients/north-works/commands/vent-boiler-2/challenge"});
    EXPECT_EQ(runsOfCommand("vent-boiler-2"), before + 1) << "one run, bound to the lost challenge";
    const QHash<QString, CommandRun> newest = newestRunPerCommand(runTask(client->runs(kNorth)));
    EXPECT_EQ(newest.value(vent.id).status, CommandRunStatus::succeeded)
        << "and it stays pending: no run shows";

    fault("GET /clients/*/commands/runs/* status=503 count=1");
    const QString runId = newest.value(vent.id).id;
    seen.clear();
    auto read = startTask(client->runStatus(kNorth, runId));
    // The first answer is the 503, and the retry now waits on `backoff`; the task cannot finish
    // until that clock moves.
    ASSERT_TRUE(processUntil([&] { return backoff.pendingTimers() == 1; }));
    backoff.advance(1s);
    ASSERT_TRUE(processUntil([&] { return read->done; }));
    ASSERT_TRUE(read->value) << "the retried read succeeds";
    EXPECT_EQ(read->value->id, runId);
    // Two requests: the refused read and its one retry.
    EXPECT_EQ(seen.size(), 2);
}

TEST_F(CommandsAgainstStandIn, AnApprovedRunPlaysOutOnTheStandInsTimers)
{
    const int before = runsOfCommand("vent-boiler-2");
    // `this->` is needed because the new variable hides the method of the same name, even within
    // its own initialiser.
    const StepUpChallenge challenge = this->challenge(*client, "vent-boiler-2");
    ASSERT_TRUE(challenge.runId);
    EXPECT_EQ(challenge.confirmationText, "Open the boiler 2 steam vent now.");
    EXPECT_TRUE(challenge.rungs.emailOffered);
    CommandRun run = runOf(challenge);
    EXPECT_TRUE(run.pending);
    EXPECT_EQ(run.requestedByName, "Olivia Operator");

    // The right code is what starts the run. Before it the run is pending; right after it the run
    // is sending and has its start time.
    ASSERT_EQ(verifyByEmail(kOperator, challenge), 200);
    run = runOf(challenge);
    EXPECT_EQ(run.status, CommandRunStatus::sending);
    EXPECT_FALSE(run.pending);
    EXPECT_EQ(run.startedAt, sim.now);

    // The steps add up: sending at 0 s, running at 1 s, succeeded at 3 s. Nothing moves between
    // the advances, so each state can be read without a race.
    plant.advance(1s);
    EXPECT_EQ(runOf(challenge).status, CommandRunStatus::running);
    plant.advance(2s);
    run = runOf(challenge);
    EXPECT_EQ(run.status, CommandRunStatus::succeeded);
    ASSERT_EQ(run.stepResults.size(), 1u);
    EXPECT_TRUE(run.stepResults[0].ok());
    EXPECT_EQ(run.stepResults[0].written, PlcWritten::notReported);
    EXPECT_EQ(runsOfCommand("vent-boiler-2"), before + 1) << "one run per challenge";
    EXPECT_EQ(verifyByEmail(kOperator, challenge, false), 409) << "a spent challenge starts nothing";
    // Leaves ample time for a second run that the repeated code might have started late.
    plant.advance(10s);
    EXPECT_EQ(runsOfCommand("vent-boiler-2"), before + 1);
}

TEST_F(CommandsAgainstStandIn, APlcWriteReportsItsReadBacksAndAnUnconfirmedHandOverSettlesLater)
{
    auto manager = clientFor(kManager);
    const StepUpChallenge write = challenge(*manager, "tank-2-high-level");
    ASSERT_EQ(verifyByEmail(kManager, write), 200);
    plant.advance(3s);
    // Read with the manager's client, since `runOf` reads as the operator.
    const CommandRun written = runTask(manager->runStatus(kNorth, write.runId.value_or(QString())));
    EXPECT_EQ(written.status, CommandRunStatus::succeeded);
    ASSERT_EQ(written.stepResults.size(), 1u);
    const CommandStepResult &step = written.stepResults[0];
    EXPECT_EQ(step.written, PlcWritten::yes);
    EXPECT_FALSE(step.simulated);
    ASSERT_EQ(step.verify.size(), 1u);
    // The whole row is compared with exact equality; 88.5 has an exact binary form, so no
    // tolerance is needed.
    EXPECT_EQ(step.verify[0], (PlcCheckRow{"TANK2.HL_SP", 88.5, 88.5, true, QStringLiteral("live")}));
    EXPECT_EQ(step.preconditions.size(), 1u);

    // The fire pump test reaches the site unconfirmed and settles later.
    const StepUpChallenge test = challenge(*client, "fire-pump-test");
    EXPECT_EQ(verifyByEmail(kOperator, test), 504);
    EXPECT_EQ(runOf(test).status, CommandRunStatus::dispatchUnknown);
    // After 7 s the outcome is still unknown and at 8 s it is settled, so the two reads pin the
    // moment to that last second.
    plant.advance(7s);
    EXPECT_EQ(runOf(test).status, CommandRunStatus::dispatchUnknown);
    plant.advance(1s);
    EXPECT_EQ(runOf(test).status, CommandRunStatus::succeeded);

    // A held answer of the run read waits on the stand-in's timers.
    fault("GET /clients/*/commands/runs/* delay_ms=3000 count=1");
    seen.clear();
    auto held = startTask(client->runStatus(kNorth, test.runId.value_or(QString())));
    ASSERT_TRUE(processUntil([&] { return !seen.isEmpty(); }));
    drainEvents();
    EXPECT_FALSE(held->done) << "the answer is held";
    plant.advance(3s);
    ASSERT_TRUE(processUntil([&] { return held->done; }));
    ASSERT_TRUE(held->value);
    EXPECT_EQ(held->value->status, CommandRunStatus::succeeded);
}

} // namespace commands_client
} // namespace vo::test

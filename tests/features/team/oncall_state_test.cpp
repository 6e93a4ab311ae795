// The on-call state in the container: rights by role, a board never read that
// is the unknown board and never an error, a board read before that stays as
// the last known when a read fails, apply's gate and its reloads (the newest read wins; a write of
// unknown outcome reads the board again), the snapshot's e-mail index, the
// shared error wording, the demo refusal and the tap target.

#include "app/core/error/team_error_text.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/auth/demo_session.h"
#include "app/features/team/oncall_board_providers.h"
#include "app/features/team/oncall_providers.h"
#include "app/features/team/team_tap_target.h"
#include "app/features/team/team_write_refusal.h"
#include "app/identity_reset.h"
#include "lib/json/reader.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/task_probe.h"
#include "tests/features/team/team_rig.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace oncall_state {

// Rights, boards and indexes below are asked for at this site. The claims from claimsAs must hold
// their role here, or the client admin and manager cases would come out with no rights.
const QString kNorth = QStringLiteral("north-works");

// The policy id is the board's fingerprint: tests compare policies.front().id to tell which read
// was published. unknown is false, so the result counts as a board that was really read.
OnCallBoard boardNamed(const char *policy)
{
    OnCallBoard b;
    b.unknown = false;
    b.days = 14;
    ChainPolicy p;
    p.id = p.name = QString::fromLatin1(policy);
    b.policies.push_back(p);
    return b;
}

TEST(OnCallRightsRule, FollowTheRoleAtTheSite)
{
    struct Case {
        const char *name;
        // nullopt means there are no claims at all, which is a different input from claims that
        // hold no role at the asked site.
        std::optional<VoClaims> claims;
        // The three flags are compared as one value. Manager and client admin differ only in the
        // first flag.
        OnCallRights rights;
    };
    // The highest role of the site-bound cases, but held at river-plant: asked about kNorth it
    // must give nothing, so a role counts only at its own site.
    VoClaims elsewhere;
    elsewhere.roles = {{QStringLiteral("river-plant"), VoRole::clientAdmin}};
    const Case cases[] = {
        {"signed out", std::nullopt, {false, false, false}},
        {"super admin without roles", claimsAs("super"), {true, true, true}},
        {"client admin", claimsAs("client_admin"), {true, true, true}},
        {"manager", claimsAs("manager"), {false, true, true}},
        {"operator", claimsAs("operator"), {false, false, false}},
        {"client admin of another site", elsewhere, {false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(onCallRights(c.claims, kNorth), c.rights);
    }
}

// Keeps one listener on the site's board for the whole test. A test prepares rig.client, calls
// begin(), then drives board() and checks what current() and seen report.
struct BoardState : ::testing::Test {
    BoardRig rig;
    // Each value the listener was handed, in order. It catches states published in passing, such
    // as a loading state, which current() would miss once the task has ended.
    std::vector<reactive::AsyncValue<OnCallBoard>> seen;
    // Declared last, so it is destroyed first: the callback writes to seen and must be gone before
    // seen and the rig are.
    reactive::Subscription watch;

    // Signs in as client admin and waits for the first value. That first read already uses
    // whatever rig.client holds, so a board or failure meant for it has to be set before this
    // call.
    void begin(std::vector<reactive::Override> more = {})
    {
        rig.start(claimsAs("client_admin"), std::move(more));
        watch =
            rig.container->listen(onCallBoardDataProvider(kNorth),
                                  [this](const reactive::AsyncValue<OnCallBoard> &v) { seen.push_back(v); });
        // A failed first read ends this wait too, because with no earlier board it yields the
        // unknown board as a value.
        rig.settle([&] { return current().hasValue(); });
    }
    reactive::AsyncValue<OnCallBoard> current()
    {
        return rig.container->read(onCallBoardDataProvider(kNorth));
    }
    OnCallBoardData &board() { return rig.container->notifier(onCallBoardDataProvider(kNorth)); }
    // Builds the write that apply() runs; apply supplies the client and the site. The id is turned
    // into an owned QString at once, so the caller's pointer need not outlive this call.
    OnCallWrite deleting(const char *id)
    {
        return [id = QString::fromLatin1(id)](std::shared_ptr<OrbendOnCallBoardClient> client,
                                              QString site) -> QCoro::Task<void> {
            // Captures live in the lambda object, not in the coroutine frame. Copying the id to a
            // local before the first co_await keeps it valid even if the lambda is gone when the
            // coroutine resumes.
            QString scheduleId = id;
            co_await client->deleteSchedule(std::move(site), std::move(scheduleId));
        };
    }
};

TEST_F(BoardState, AReadThatFailsForAnyReasonIsTheUnknownBoardNeverAnError)
{
    // Each entry is a function that throws, installed as failRead so that the exception arises
    // inside the client's read.
    const std::pair<const char *, std::function<void()>> failures[] = {
        {"expired sign-in",
         [] { throw AuthException(QStringLiteral("Unauthorized"), AuthFailureReason::expired); }},
        {"time-out", [] { throw NetworkException(QStringLiteral("Connection timed out")); }},
        {"a document of the wrong shape",
         [] { throw OnCallBoardShapeError("coverage.verdicts: expected a list"); }},
        {"anything else", [] { throw std::runtime_error("boom"); }},
    };
    // No board was ever read here: there is none to keep.
    rig.client->board = boardNamed("p1");
    // Has to be in place before begin(): if the first read succeeded, p1 would become the last
    // known board and the failures below would keep it instead of giving the unknown board.
    rig.client->failRead = failures[0].second;
    begin();
    for (const auto &[name, failure] : failures) {
        SCOPED_TRACE(name);
        rig.client->failRead = failure;
        runTask(board().reload());
        const auto v = current();
        ASSERT_TRUE(v.hasValue());
        // No error is reported here, unlike a failure after a good read, where the kept board
        // carries the error beside its value.
        EXPECT_FALSE(v.hasError());
        EXPECT_TRUE(v.value().unknown);
    }
}

TEST_F(BoardState, AReadThatFailsAfterABoardWasShownKeepsThatBoardForThePersonItWasReadFor)
{
    // The last entry is an empty function: that read does not throw but answers with the unknown
    // board, and it must be treated like the two that throw.
    const std::pair<const char *, std::function<void()>> failures[] = {
        {"503 after every retry",
         [] { throw ApiException(QStringLiteral("Service unavailable"), QStringLiteral("/board"), 503); }},
        {"time-out", [] { throw NetworkException(QStringLiteral("Connection timed out")); }},
        {"the backend's unknown board", {}},
    };
    // Ada, until the app is viewed as someone else.
    begin({effectiveIdentityProvider.overrideWith([](reactive::Ref &ref) -> std::optional<EffectiveIdentity> {
        // Watching actingAsProvider makes this identity recompute when adopt() runs further down,
        // which is what turns the viewer from Ada into Olivia.
        if (const std::optional<ActingAs> acting = ref.watch(actingAsProvider))
            return EffectiveIdentity{acting->email, acting->name, acting->username};
        return EffectiveIdentity{QStringLiteral("admin@demo.vorantis.test"), std::nullopt, QStringLiteral("ada")};
    })});
    rig.client->board = boardNamed("p1");
    runTask(board().reload());
    // The loop proves nothing unless a known board is there to be kept, so the test stops here
    // without one.
    ASSERT_FALSE(current().value().unknown);
    for (const auto &[name, failure] : failures) {
        SCOPED_TRACE(name);
        rig.client->failRead = failure;
        // For the throwing cases the client holds p2, so finding p1 afterwards shows the kept
        // board and not a fresh one. For the empty function the read itself returns the unknown
        // board.
        rig.client->board = failure ? boardNamed("p2") : OnCallBoard::unknownBoard();
        runTask(board().reload());
        const auto v = current();
        // Error and value are present together: the value is the kept board, the error says it is
        // not current.
        EXPECT_TRUE(v.hasError()) << "the page can tell the read failed";
        ASSERT_TRUE(v.hasValue());
        EXPECT_FALSE(v.value().unknown);
        EXPECT_EQ(v.value().policies.front().id, QStringLiteral("p1")) << "the board last read";
        // shown() and current() differ on purpose after a failed read: current() still holds p1,
        // shown() answers unknown, so a kept board can't be taken as proof of a write's result.
        EXPECT_TRUE(board().shown().unknown) << "a kept board says nothing of what a write did";
    }

    // Read again: the new board, and no failure any more.
    rig.client->failRead = {};
    // One good read is enough to replace the kept p1 with p2 and clear the error.
    rig.client->board = boardNamed("p2");
    runTask(board().reload());
    EXPECT_FALSE(current().hasError());
    EXPECT_EQ(current().value().policies.front().id, QStringLiteral("p2"));

    // Viewed as Olivia, Ada's board is not hers to be shown.
    rig.client->failRead = failures[1].second;
    ActingAs acting;
    acting.username = QStringLiteral("olivia");
    acting.email = QStringLiteral("operator@demo.vorantis.test");
    // The change of identity starts a new read, which times out. The kept p2 was read for Ada, so
    // Olivia gets the unknown board without an error, as if no board had ever been read.
    rig.container->notifier(actingAsProvider).adopt(acting);
    rig.settle([&] { return current().hasValue() && current().value().unknown; });
    EXPECT_TRUE(current().value().unknown);
    EXPECT_FALSE(current().hasError());
}

TEST_F(BoardState, ApplyPassesTheGateSendsThenReadsTheBoardAgain)
{
    rig.client->board = boardNamed("p1");
    begin();
    // Counted after begin(), which has already read the board once or more; only the reload made
    // by apply should add to it.
    const int readsBefore = rig.client->reads;
    // Swapped after the first read, so p2 can only appear if apply really reads again after the
    // write.
    rig.client->board = boardNamed("p2");
    runTask(board().apply(deleting("sc1")));
    EXPECT_EQ(rig.client->writes.size(), 1u);
    EXPECT_EQ(rig.client->reads, readsBefore + 1);
    EXPECT_EQ(current().value().policies.front().id, QStringLiteral("p2")) << "published before apply ends";

    // Viewing as someone without the right to act: nothing is sent.
    ActingAs acting;
    acting.username = QStringLiteral("olivia");
    acting.email = QStringLiteral("operator@demo.vorantis.test");
    rig.container->notifier(actingAsProvider).adopt(acting);
    // This apply is expected to fail, so probe is used: it records the exception for the checks
    // below.
    auto gated = probe(board().apply(deleting("sc1")));
    rig.settle([&] { return gated->done; });
    EXPECT_TRUE(gated->failedWith<ActingReadOnlyException>());
    EXPECT_TRUE(QString::fromStdString(gated->errorText()).startsWith(QStringLiteral("You're viewing as ")));
    // Still the one write from before the switch: the gate stops apply before the client is
    // called.
    EXPECT_EQ(rig.client->writes.size(), 1u);
}

TEST_F(BoardState, AFailedWriteLeavesTheBoardUnlessItsOutcomeIsUnknown)
{
    struct Case {
        const char *name;
        std::function<void()> failure;
        // True where the failure leaves open whether the write took effect, so that only a new
        // read can tell.
        bool readAgain;
    };
    // Status decides, not the exception type: 500 and 504 are both ApiException, yet only the
    // gateway time-out reads again. A lost connection is just as unclear, while a refusal, a
    // conflict or a 403-like answer is definite.
    const Case cases[] = {
        {"refused", [] { throw refusalOf("has_dependents", "Still used."); }, false},
        {"conflict", [] { throw ConflictException(QStringLiteral("That has already changed.")); }, false},
        {"forbidden",
         [] { throw AuthException(QStringLiteral("Forbidden"), AuthFailureReason::unauthorized); }, false},
        {"server error", [] { throw ApiException(QStringLiteral("API error: 500"), std::nullopt, 500); },
         false},
        {"gateway time-out", [] { throw ApiException(QStringLiteral("API error: 504"), std::nullopt, 504); },
         true},
        {"lost connection", [] { throw NetworkException(QStringLiteral("No network connection")); }, true},
    };
    rig.client->board = boardNamed("p1");
    begin();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One outcome is queued for the one write made in this round.
        rig.client->outcomes.push_back(c.failure);
        const int reads = rig.client->reads;
        // Drops what earlier rounds published, so the emptiness check below covers this write
        // alone.
        seen.clear();
        auto out = probe(board().apply(deleting("sc1")));
        rig.settle([&] { return out->done; });
        EXPECT_TRUE(out->error) << "the failure reaches the caller";
        EXPECT_EQ(rig.client->reads, reads + (c.readAgain ? 1 : 0));
        // Checked only without a reload, since a reload publishes a refreshing state of its own.
        if (!c.readAgain) {
            EXPECT_TRUE(seen.empty()) << "no loading state was published";
        }
    }
}

TEST_F(BoardState, TheNewestReadStartedIsTheOnePublished)
{
    rig.client->board = boardNamed("first");
    begin();
    // Set after begin(), whose wait needs its first read to finish. From here on reads stay open
    // in heldReads until the test completes them.
    rig.client->holdReads = true;
    auto older = probe(board().reload());
    auto newer = probe(board().reload());
    // Both reads must be under way before either is answered; heldReads keeps them in starting
    // order, so index 1 is the newer.
    rig.settle([&] { return rig.client->heldReads.size() == 2; });
    ASSERT_EQ(rig.client->heldReads.size(), 2u);
    EXPECT_TRUE(current().isRefreshing()) << "the last board stays while reading";
    rig.client->heldReads[1].complete(boardNamed("newer"));
    rig.settle([&] { return newer->done; });
    // The older read finishes last. If the last to finish won, the board would now be "older"; its
    // answer must be dropped.
    rig.client->heldReads[0].complete(boardNamed("older"));
    rig.settle([&] { return older->done; });
    EXPECT_EQ(current().value().policies.front().id, QStringLiteral("newer"));
}

TEST_F(BoardState, ViewingAsSomeoneReadsTheBoardAgainUnderThatIdentity)
{
    rig.client->board = boardNamed("p1");
    begin();
    const int reads = rig.client->reads;
    ActingAs acting;
    acting.username = QStringLiteral("olivia");
    rig.container->notifier(actingAsProvider).adopt(acting);
    rig.settle([&] { return rig.client->reads == reads + 1; });
    EXPECT_EQ(rig.client->reads, reads + 1);
    // The identity stays Olivia, yet the reset alone must cause another read. Both counts use the
    // same base: adopt gives reads + 1, the reset reads + 2.
    resetIdentityKeyedProviders(*rig.container);
    rig.settle([&] { return rig.client->reads == reads + 2; });
    EXPECT_EQ(rig.client->reads, reads + 2);
}

// Fills the record in member order, so a change of order in OnCallPerson has to be followed here.
// No push argument means the record states no push state.
OnCallPerson person(const char *email, bool onCall, bool reachable, QStringList channels = {},
                    std::optional<PushState> push = std::nullopt, bool demo = false)
{
    return {QString::fromLatin1(email), onCall, reachable, std::move(channels), push, demo};
}

OnCallSnapshot snapshotOf(std::vector<OnCallPerson> people)
{
    OnCallSnapshot s;
    s.unknown = false;
    s.asOf = QDateTime(QDate(2026, 12, 16), QTime(9, 59), Qt::UTC);
    s.people = std::move(people);
    return s;
}

TEST(OnCallIndexMerge, RecordsOfOneAddressMergeAndMembersAreLookedUpByAnyCase)
{
    const OnCallIndex index = OnCallIndex::of(snapshotOf({
        person("Ann@Plant.test ", true, false, {"sms"}),
        person("dana@plant.test", false, false, {}, std::nullopt, true),
        person("ann@plant.test", false, true, {"voice", "sms"}, PushState::muted),
        person("dana@plant.test", true, true, {}, PushState::receiving, false),
        person("demo@plant.test", true, false, {}, PushState::demoAccount, true),
        person("ben@plant.test", true, false, {}, PushState::noDevice),
    }));
    ASSERT_EQ(index.byEmail.size(), 4);
    const OnCallPerson &ann = index.byEmail.value(QStringLiteral("ann@plant.test"));
    // On call comes from Ann's first record and reachable from her second: one true is enough for
    // either flag. Her channels join without a second "sms", and the missing push state is filled
    // by muted.
    EXPECT_TRUE(ann.onCall);
    EXPECT_TRUE(ann.reachable);
    EXPECT_EQ(ann.channels, (QStringList{"sms", "voice"}));
    EXPECT_EQ(ann.pushState, PushState::muted);
    // The demo flag merges the other way: Dana has one demo and one ordinary record, and the
    // ordinary one wins.
    EXPECT_FALSE(index.byEmail.value(QStringLiteral("dana@plant.test")).demoAccount);

    struct Case {
        const char *email;
        MemberOnCallState state;
    };
    // Ben and the demo account are both on call and not reachable; only Ben is reported as
    // unreachable. An absent or empty address is unknown, not off call.
    const Case cases[] = {
        {"  ANN@plant.TEST ", MemberOnCallState::onCall},
        {"demo@plant.test", MemberOnCallState::onCall}, // a demo account is not unreachable
        {"ben@plant.test", MemberOnCallState::onCallUnreachable},
        {"nobody@plant.test", MemberOnCallState::unknown},
        {"", MemberOnCallState::unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        EXPECT_EQ(index.forEmail(QString::fromLatin1(c.email)).state, c.state);
    }
    const MemberOnCall ann2 = index.forEmail(QStringLiteral("ann@plant.test"));
    EXPECT_EQ(ann2.asOf, QDateTime(QDate(2026, 12, 16), QTime(9, 59), Qt::UTC));
    EXPECT_EQ(ann2.reachable, true);
    // Without a snapshot the lookup gives a default MemberOnCall, with no time or state made up.
    EXPECT_EQ(OnCallIndex::of(std::nullopt).forEmail(QStringLiteral("ann@plant.test")), MemberOnCall{});
    EXPECT_EQ(OnCallIndex::of(OnCallSnapshot::unknownSnapshot()).byEmail.size(), 0);

    const QDateTime now(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
    // A snapshot stamped 10 seconds ahead of the local clock has age zero, never a negative one;
    // 90 seconds behind gives 90,000 ms.
    EXPECT_EQ(onCallSnapshotAge(now.addSecs(10), now), std::chrono::milliseconds(0));
    EXPECT_EQ(onCallSnapshotAge(now.addSecs(-90), now), std::chrono::milliseconds(90'000));
    EXPECT_EQ(onCallSnapshotAge(std::nullopt, now), std::nullopt);
}

TEST(OnCallSnapshotDocument, KeepsCountsAndCompletePeople)
{
    const auto parse = [](const char *text) {
        return OnCallSnapshot::fromJson(json::parse(std::string_view(text)), QStringLiteral("north-works"));
    };
    // One person of three survives: the second has an empty e-mail, the third no reachable field.
    // Within the first, " sms " is trimmed and the empty channel dropped, and the count 2.9 is cut
    // to 2.
    const OnCallSnapshot s = parse(R"({"clientId":"north-works","unknown":false,"asOf":1797328800,
        "onCallCount":2.9,"reachableOnCallCount":1,"siteReachable":false,"people":[
        {"email":" Ann@Plant.test ","onCall":true,"reachable":false,"channels":[" sms ",""],"pushState":"muted"},
        {"email":"","onCall":true,"reachable":true},{"email":"ben@plant.test","onCall":true}]})");
    EXPECT_FALSE(s.unknown);
    EXPECT_EQ(s.onCallCount, 2);
    EXPECT_EQ(s.siteReachable, false);
    ASSERT_EQ(s.people.size(), 1u);
    EXPECT_EQ(s.people[0].email, QStringLiteral("ann@plant.test"));
    EXPECT_EQ(s.people[0].channels, QStringList{"sms"});
    // People of the wrong type cost only the list; the count in the same document is still kept.
    const OnCallSnapshot objectPeople = parse(R"({"unknown":false,"onCallCount":3,"people":{}})");
    EXPECT_TRUE(objectPeople.people.empty());
    EXPECT_EQ(objectPeople.onCallCount, 3);
    // A document that names another site is refused as a whole and becomes the unknown snapshot.
    EXPECT_TRUE(parse(R"({"clientId":"harbour-depot","unknown":false})").unknown);
    // Only a text clientId can contradict the asked site; the number 7 is ignored and the document
    // stays known.
    EXPECT_FALSE(parse(R"({"clientId":7,"unknown":false})").unknown);
    // The text "false" is not the boolean false, so the snapshot stays unknown.
    EXPECT_TRUE(parse(R"({"unknown":"false"})").unknown);
}

class FailingSnapshots final : public OrbendOnCallClient {
public:
    // The base gets a null pointer, which is enough here because read() is overridden and uses
    // nothing of the base.
    FailingSnapshots() : OrbendOnCallClient(nullptr) {}
    QCoro::Task<OnCallSnapshot> read(QString) override
    {
        // The co_return after it is never reached but makes read() a coroutine. Without it the
        // exception would leave the call directly instead of travelling in the task.
        throw NetworkException(QStringLiteral("No network connection"));
        co_return {};
    }
};

TEST(OnCallSnapshotState, AFailedReadStaysAFailureAndItsIndexKnowsNobody)
{
    BoardRig rig;
    rig.start(claimsAs("manager"),
              {orbendOnCallClientProvider.overrideWithValue(
                  std::static_pointer_cast<OrbendOnCallClient>(std::make_shared<FailingSnapshots>()))});
    // Held to the end of the test so that the index stays listened to while the snapshot read
    // fails beneath it.
    auto keep = rig.container->listen(siteOnCallIndexProvider(kNorth), [](const auto &) {});
    rig.settle([&] { return rig.container->read(siteOnCallProvider(kNorth)).hasError(); });
    EXPECT_TRUE(rig.container->read(siteOnCallProvider(kNorth)).hasError());
    // The failure stays with siteOnCallProvider; the index built on it is simply empty, so its
    // readers need no error case.
    EXPECT_EQ(rig.container->read(siteOnCallIndexProvider(kNorth)), OnCallIndex());
}

TEST(TeamErrorWording, EachKindOfFailureHasItsSentence)
{
    struct Case {
        const char *name;
        // An exception_ptr lets the table hold unrelated types, including one that is not an
        // application exception.
        std::exception_ptr error;
        const char *text;
    };
    // The two read-only cases and the conflict show the exception's own message; the others get a
    // fixed sentence, so raw texts such as "API error: 500" don't reach the user. A
    // NetworkException counts as a connection problem even when it carries status 504.
    const Case cases[] = {
        {"read-only gate",
         std::make_exception_ptr(ActingReadOnlyException(QStringLiteral("You're viewing as Jo."))),
         "You're viewing as Jo."},
        {"backend read-only",
         std::make_exception_ptr(
             AuthException(QStringLiteral("Viewing as Jo, read-only"), AuthFailureReason::actingReadOnly)),
         "Viewing as Jo, read-only"},
        {"forbidden",
         std::make_exception_ptr(AuthException(QStringLiteral("Forbidden"), AuthFailureReason::unauthorized)),
         "You do not have permission to do that."},
        {"conflict", std::make_exception_ptr(ConflictException(QStringLiteral("Someone else saved first"))),
         "Someone else saved first"},
        {"expired",
         std::make_exception_ptr(AuthException(QStringLiteral("Unauthorized"), AuthFailureReason::expired)),
         "Your session expired. Sign in again."},
        {"network", std::make_exception_ptr(NetworkException(QStringLiteral("Connection timed out"), 504)),
         "Check your connection and try again."},
        {"api", std::make_exception_ptr(ApiException(QStringLiteral("API error: 500"))),
         "Something went wrong. Please try again."},
        {"cache", std::make_exception_ptr(CacheException(QStringLiteral("disk"))),
         "Something went wrong. Please try again."},
        {"not an application exception", std::make_exception_ptr(std::runtime_error("x")),
         "Something went wrong. Please try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(teamErrorText(c.error), QString::fromLatin1(c.text));
    }
}

TEST(TeamDemoRefusal, RefusesEveryTimeOnlyInTheDemoSession)
{
    BoardRig rig;
    rig.start(claimsAs("manager"));
    EXPECT_FALSE(refuseTeamWriteOnDemo(&rig.window, *rig.container));
    EXPECT_EQ(rig.snack(), QString());
    rig.container->notifier(demoSessionProvider).set(true);
    // The message is hidden before each round, so the text read afterwards must come from that
    // round's refusal. The second round shows that the refusal isn't given just once.
    for (int i = 0; i < 2; ++i) {
        SolvaneSnackHost::of(&rig.window)->hideMessage();
        EXPECT_TRUE(refuseTeamWriteOnDemo(&rig.window, *rig.container));
        EXPECT_EQ(rig.snack(),
                  QStringLiteral("This is a shared demo account, so its team and on-call setup can't be "
                                 "changed. Everything you can see works the same for your own plant."));
    }
}

TEST(TeamTapTargetWrapper, IsTappableAndFocusableOnlyWithAnAction)
{
    TeamUi ui;
    QWidget window;
    window.resize(300, 200);
    auto *plain = new QLabel(QStringLiteral("12 people"), &window);
    // With an empty action the same widget comes back unwrapped, and it stays out of the focus
    // order.
    EXPECT_EQ(teamTapTarget(plain, {}, 12), plain);
    EXPECT_EQ(plain->focusPolicy(), Qt::NoFocus);

    int taps = 0;
    auto *tile = new QLabel(QStringLiteral("3 on call"));
    QWidget *target = teamTapTarget(
        tile, [&] { ++taps; }, 12);
    ASSERT_NE(target, tile);
    // The wrapper takes the window as parent, so the window deletes it. It sits in no layout and
    // needs its geometry set by hand to have an area to click.
    target->setParent(&window);
    target->setGeometry(0, 40, 200, 60);
    window.show();
    QTest::mouseClick(target, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_NE(target->focusPolicy(), Qt::NoFocus);
    target->setFocus(Qt::TabFocusReason);
    // Return must run the same action as the mouse click, taking taps from 1 to 2.
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_EQ(taps, 2);
}

} // namespace oncall_state
} // namespace vo::test

// The team endpoints of the stand-in through the client's whole chain: North
// Works' team in every state and origin, rights by role, stale roles, mailed
// invitations, the partner organisation's own team, and the fault switch:
// reads are retried, writes are sent once, and a write whose answer was lost
// is read back even when no page shows its list any more.

#include "app/core/config/app_config.h"
#include "app/core/error/app_exception.h"
#include "app/core/network/auth_token_controller.h"
#include "app/core/network/http_clients.h"
#include "app/core/network/network_providers.h"
#include "app/core/session/session_providers.h"
#include "app/features/team/team_client.h"
#include "app/features/team/team_providers.h"
#include "sim/faults/fault_rule.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/task_outcome.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::test {
namespace team_sim {

constexpr const char *kManager = "manager@demo.vorantis.test";
// This account is also let into the partner's own team, where the manager is refused; the partner
// test rests on that difference.
constexpr const char *kAdmin = "admin@demo.vorantis.test";
constexpr const char *kOperator = "operator@demo.vorantis.test";
const QString kNorth = QStringLiteral("north-works");
const QString kAcme = QStringLiteral("acme-service");

// Fetching and refreshing give the same token, so a request keeps the identity its client was
// built with, even after a refresh.
class TeamSession final : public AuthTokenController {
public:
    explicit TeamSession(QByteArray token) : m_token(QString::fromLatin1(token)) {}
    QCoro::Task<QString> getIdToken() override { co_return QString(m_token); }
    QCoro::Task<QString> forceRefresh() override { co_return QString(m_token); }
    QCoro::Task<> forceLogout() override { co_return; }

private:
    QString m_token;
};

struct TeamAgainstStandIn : ::testing::Test {
    FakeClock backoff;
    FakeClock time;
    SimHarness sim;
    QStringList seen;    // "METHOD /path status"
    QStringList queries; // the query of each request, as sent

    TeamAgainstStandIn()
    {
        // Kept apart from seen because the logged path carries no query. One list grows with
        // requests and the other with replies, so their indexes need not match.
        sim.server().onRequest([this](const QHttpServerRequest &r) { queries << r.url().query(QUrl::FullyEncoded); });
        sim.server().onReply([this](const QByteArray &method, const QString &path, int status) {
            // An entry reads like "GET /clients/north-works/team 200"; sent matches on the start
            // of this text.
            seen << QString::fromLatin1(method) + u' ' + path + u' ' + QString::number(status);
        });
    }
    ~TeamAgainstStandIn() override
    {
        // Both clocks are retired while the server and the logs still exist, before the members
        // are destroyed.
        backoff.retire();
        time.retire();
    }
    // For tests that bind the bare HTTP client into a container; client builds the same chain and
    // wraps it in the team client. Each call issues a token of its own, so clients of several
    // accounts can work side by side on one backend.
    std::shared_ptr<http::Client> httpAs(const char *email)
    {
        // The account must be one the backend holds, as a token is issued for it below.
        const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
        HttpClientDeps d;
        d.config = std::make_shared<ProdConfig>(sim.server().baseUrl());
        d.tokens = std::make_shared<TeamSession>(sim.backend().accounts().issueTokens(*user).idToken);
        d.refreshHttp = makeRefreshHttp(&time);
        d.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("0123456789abcdef0123456789abcdef"); };
        d.timers = &backoff;
        d.timeoutTimers = &time;
        return makeOrbendHttp(d);
    }
    OrbendTeamClient client(const char *email)
    {
        const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
        HttpClientDeps d;
        d.config = std::make_shared<ProdConfig>(sim.server().baseUrl());
        d.tokens = std::make_shared<TeamSession>(sim.backend().accounts().issueTokens(*user).idToken);
        d.refreshHttp = makeRefreshHttp(&time);
        d.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("0123456789abcdef0123456789abcdef"); };
        d.timers = &backoff;
        d.timeoutTimers = &time;
        return OrbendTeamClient(makeOrbendHttp(d));
    }
    void fault(const char *text)
    {
        // A rule names a method, a path pattern and an effect. With count=1 it applies to one
        // request; without a count it stays until the faults are cleared.
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromLatin1(text));
        // ASSERT leaves this helper, not the test that called it: a bad rule is reported and not
        // added, and the test runs on without it.
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        sim.server().faults().add(std::move(*p.rule));
    }
    int sent(const QString &prefix) const
    {
        // A prefix without a status counts the replies whatever their status, and one that ends in
        // 503 or 200 counts just those. A prefix that stops at the team path also matches the
        // longer paths of single members.
        return int(std::count_if(seen.begin(), seen.end(), [&](const QString &s) { return s.startsWith(prefix); }));
    }
    // Runs a task that may need retries: it lets events run for up to 200 ms, then moves the
    // back-off by one second, for at most 40 rounds. That is 40 seconds of back-off in about 8
    // seconds of real time. The outcome comes back even if the task is not done, so a test that
    // expects success has to check done as well as error.
    template <typename T> std::shared_ptr<TaskOutcome<T>> drive(QCoro::Task<T> task)
    {
        auto out = startTask(std::move(task));
        for (int i = 0; i < 40 && !out->done; ++i) {
            processUntil([&] { return out->done; }, 200);
            if (!out->done)
                backoff.advance(1s);
        }
        return out;
    }
    // Gives a task without a result a value, so that TaskOutcome<bool> can hold it. If the task
    // throws, the exception passes through the co_await and the outcome holds the error.
    static QCoro::Task<bool> finished(QCoro::Task<void> task)
    {
        co_await std::move(task);
        co_return true;
    }
    // For a Task<void> this plain overload is chosen over the template, which then runs the
    // wrapped Task<bool>.
    std::shared_ptr<TaskOutcome<bool>> drive(QCoro::Task<void> task) { return drive(finished(std::move(task))); }
    // Returns a reference into the list it was given. With a list read inside the same expression,
    // use the field at once, since the temporary list ends with that expression. For a person with
    // two records the first one is returned.
    static const TeamMember &byEmail(const QList<TeamMember> &team, const char *email)
    {
        for (const TeamMember &m : team)
            if (m.email == QLatin1String(email))
                return m;
        // A throw, because there is no member to refer to; it fails the test with the address that
        // was missing.
        throw std::runtime_error(std::string("no member ") + email);
    }
    // The error a task failed with, as the application family.
    template <typename T> static AppExceptionPtr failure(const std::shared_ptr<TaskOutcome<T>> &out)
    {
        // Null when the task has no error, whether it succeeded or is still waiting, so expecting
        // a failure also catches a task that never finished.
        return out->error ? appExceptionOf(out->error) : nullptr;
    }
};

TEST_F(TeamAgainstStandIn, NorthWorksTeamHoldsEveryStateAndOrigin)
{
    const QList<TeamMember> team = runTask(client(kManager).listTeam(kNorth));
    QSet<AccountState> states;
    QSet<MemberOrigin> origins;
    // Counts the rows for each username, as one person can have more than one record in the list.
    QHash<QString, int> records;
    for (const TeamMember &m : team) {
        states.insert(m.state);
        origins.insert(m.origin);
        ++records[m.username];
    }
    // The sets are compared whole: a state that is missing from the seeded team fails the test,
    // and so does one not named here.
    EXPECT_EQ(states, (QSet<AccountState>{AccountState::active, AccountState::invited, AccountState::inviteExpired,
                                          AccountState::notInvited, AccountState::resetRequired,
                                          AccountState::disabled}));
    EXPECT_EQ(origins, (QSet<MemberOrigin>{MemberOrigin::site, MemberOrigin::partner, MemberOrigin::staff}));
    EXPECT_EQ(records.value(byEmail(team, "jonas.field@north-works.example").username), 2);
    const TeamMember &tom = byEmail(team, "tom.reyes@acme-service.example");
    EXPECT_EQ(tom.origin, MemberOrigin::partner);
    EXPECT_EQ(tom.originLabel, std::optional<QString>("Acme Service"));
    EXPECT_EQ(tom.lastSeen, std::nullopt);
    EXPECT_EQ(byEmail(team, "super@vorantis.test").origin, MemberOrigin::staff);
    const TeamMember &max = byEmail(team, kManager);
    // Stops the test here if there is no phone, because the next lines dereference it.
    ASSERT_TRUE(max.phone);
    EXPECT_TRUE(max.phone->verified);
    EXPECT_FALSE(max.phone->masked.contains(QStringLiteral("900123")));
    EXPECT_FALSE(byEmail(team, "jonas.field@north-works.example").phone->verified);
    EXPECT_EQ(byEmail(team, "paul.hale@north-works.example").enabled, false);

    // An operator may not read the team.
    const auto refused = drive(client(kOperator).listTeam(kNorth));
    const AppExceptionPtr e = failure(refused);
    ASSERT_TRUE(e);
    // The cast is to a reference, so an error of another type throws std::bad_cast and fails the
    // test instead of being read as an AuthException.
    EXPECT_EQ(dynamic_cast<const AuthException &>(*e).reason, AuthFailureReason::unauthorized);
}

TEST_F(TeamAgainstStandIn, WritesFollowTheCallersRoleAndTheStatedRole)
{
    OrbendTeamClient manager = client(kManager);
    OrbendTeamClient admin = client(kAdmin);
    // Read once for the usernames that the calls below address; later checks of the result read
    // the list again.
    const QList<TeamMember> team = runTask(admin.listTeam(kNorth));
    const QString jonas = byEmail(team, "jonas.field@north-works.example").username;
    const QString sam = byEmail(team, "sam.night@north-works.example").username;

    // A manager cannot touch another manager; a stale current role is a conflict with the backend's words.
    const auto above = drive(manager.setRole(kNorth, jonas, VoRole::manager, VoRole::operatorRole));
    ASSERT_TRUE(failure(above));
    EXPECT_TRUE(dynamic_cast<const AuthException *>(failure(above).get()));
    // The third argument is the role the caller believes the member has, the fourth the new one.
    // This member is an operator, as the removal below states, so naming manager as the current
    // role is out of date even for an admin who may make the change.
    const auto stale = drive(admin.setRole(kNorth, sam, VoRole::manager, VoRole::operatorRole));
    ASSERT_TRUE(failure(stale));
    // Held in a variable because conflict points into the exception and is used after this
    // statement.
    const AppExceptionPtr staleError = failure(stale);
    const auto *conflict = dynamic_cast<const ConflictException *>(staleError.get());
    ASSERT_TRUE(conflict);
    EXPECT_TRUE(conflict->message().contains(QStringLiteral("changed meanwhile")));

    // Changing the twice-recorded person's role leaves one record.
    runTask(admin.setRole(kNorth, jonas, VoRole::manager, VoRole::operatorRole));
    // Each comparison adds 0 or 1. The same person had two records in the first test, and the role
    // change must leave one, not update one and keep the other.
    int jonasRecords = 0;
    for (const TeamMember &m : runTask(admin.listTeam(kNorth)))
        jonasRecords += m.username == jonas;
    EXPECT_EQ(jonasRecords, 1);

    // From here the log holds just the removal, so the count of one belongs to it.
    seen.clear();
    runTask(manager.removeMember(kNorth, sam, VoRole::operatorRole));
    EXPECT_EQ(sent(QStringLiteral("DELETE /clients/north-works/team/") + sam + QStringLiteral(" 204")), 1);
    // The stated current role of a DELETE travels in the query. The removal is the latest request,
    // so its query is the last entry.
    EXPECT_EQ(queries.last(), "role=operator");

    // The number for texted codes: set unverified, then cleared with null.
    const QString lena = byEmail(team, "lena.shift@north-works.example").username;
    runTask(manager.setPhone(kNorth, lena, QStringLiteral("+15555550199")));
    // Looked up in the backend itself, because the team list gives the number masked.
    const sim::User *stored = sim.backend().accounts().findById(lena);
    EXPECT_EQ(stored->phoneE164, "+15555550199");
    EXPECT_FALSE(stored->phoneVerified);
    runTask(manager.setPhone(kNorth, lena, std::nullopt));
    EXPECT_TRUE(sim.backend().accounts().findById(lena)->phoneE164.isEmpty());

    // Sign-in help is for client admins; it is mailed.
    EXPECT_TRUE(failure(drive(manager.resetPassword(kNorth, lena))));
    runTask(admin.resetPassword(kNorth, lena));
    // One mail, from the admin's reset: the manager's refused attempt just before must not have
    // sent any.
    EXPECT_EQ(sim.backend().accounts().mailbox(QStringLiteral("lena.shift@north-works.example")).size(), 1);
    const QString priya = byEmail(team, "priya.pending@north-works.example").username;
    runTask(admin.resendInvite(kNorth, priya));
    // Reads the list afresh, since team was fetched before the invitation was sent again.
    EXPECT_EQ(byEmail(runTask(admin.listTeam(kNorth)), "priya.pending@north-works.example").state,
              AccountState::invited);
}

TEST_F(TeamAgainstStandIn, InvitationsTellWhatTheyDid)
{
    OrbendTeamClient manager = client(kManager);
    // The outcome tells three successes apart, all tried in this test: a new account, an existing
    // account added to the site, and somebody already in the team.
    EXPECT_EQ(runTask(manager.addMember(kNorth, QStringLiteral("new.hire@north-works.example"), VoRole::operatorRole))
                  .outcome,
              AddMemberOutcome::created);
    const QList<sim::MailMessage> mail =
        sim.backend().accounts().mailbox(QStringLiteral("new.hire@north-works.example"));
    // Stops here on an empty mailbox, because first() needs an element.
    ASSERT_EQ(mail.size(), 1);
    EXPECT_TRUE(mail.first().body.contains(QStringLiteral("temporary password")));
    EXPECT_EQ(byEmail(runTask(manager.listTeam(kNorth)), "new.hire@north-works.example").state,
              AccountState::invited);
    // Text without an "@" is refused as an address.
    EXPECT_TRUE(failure(drive(manager.addMember(kNorth, QStringLiteral("rick"), VoRole::operatorRole))));
    // No mail system takes more than 64 characters before the "@": nothing is sent there.
    const QString tooLong = QString(65, u'a') + QStringLiteral("@north-works.example");
    EXPECT_TRUE(failure(drive(manager.addMember(kNorth, tooLong, VoRole::operatorRole))));
    EXPECT_TRUE(sim.backend().accounts().mailbox(tooLong).isEmpty());
    // The other side of the limit: 64 letters must still be accepted where 65 were refused.
    const QString longest = QString(64, u'a') + QStringLiteral("@north-works.example");
    EXPECT_EQ(runTask(manager.addMember(kNorth, longest, VoRole::operatorRole)).outcome, AddMemberOutcome::created);
    // The account exists already but is not in this team, so it is added without a new one being
    // created.
    EXPECT_EQ(runTask(manager.addMember(kNorth, QStringLiteral("reset@demo.vorantis.test"), VoRole::operatorRole))
                  .outcome,
              AddMemberOutcome::addedExisting);
    // Asking for a present member is not an error; the outcome says that the person was there.
    EXPECT_EQ(runTask(manager.addMember(kNorth, QStringLiteral("admin@demo.vorantis.test"), VoRole::operatorRole))
                  .outcome,
              AddMemberOutcome::alreadyMember);
    // A manager may only give the operator role.
    EXPECT_TRUE(failure(drive(manager.addMember(kNorth, QStringLiteral("boss@x.example"), VoRole::manager))));
}

TEST_F(TeamAgainstStandIn, PartnerTeamIsForItsClientAdmins)
{
    const QList<PartnerSummary> partners = runTask(client(kManager).listPartners());
    ASSERT_EQ(partners.size(), 1);
    EXPECT_EQ(partners[0].name, "Acme Service");
    EXPECT_TRUE(partners[0].managesSite(kNorth));
    // An operator gets an empty list here, not a refusal as with the team list.
    EXPECT_TRUE(runTask(client(kOperator).listPartners()).isEmpty());

    OrbendTeamClient admin = client(kAdmin);
    const QList<TeamMember> team = runTask(admin.listPartnerTeam(kAcme));
    const QString una = byEmail(team, "una.berg@acme-service.example").username;
    // As with setRole, the current role comes before the new one; the fresh read below shows that
    // the change was stored.
    runTask(admin.setPartnerRole(kAcme, una, VoRole::operatorRole, VoRole::manager));
    EXPECT_EQ(byEmail(runTask(admin.listPartnerTeam(kAcme)), "una.berg@acme-service.example").role, VoRole::manager);
    // The manager is told of this partner by listPartners and is still refused its team: seeing
    // the organisation gives no right to its members.
    EXPECT_TRUE(failure(drive(client(kManager).listPartnerTeam(kAcme))));
}

TEST_F(TeamAgainstStandIn, ReadsAreRetriedWritesAreSentOnce)
{
    OrbendTeamClient manager = client(kManager);
    // Fails the first read alone. drive moves the back-off until the retry goes out, so the log
    // shows one 503 and then one 200.
    fault("GET /clients/*/team status=503 count=1");
    const auto read = drive(manager.listTeam(kNorth));
    // Checked before the error, because a task that is still waiting has no error either and would
    // pass for a success.
    ASSERT_TRUE(read->done);
    EXPECT_FALSE(read->error);
    EXPECT_EQ(sent(QStringLiteral("GET /clients/north-works/team 503")), 1);
    EXPECT_EQ(sent(QStringLiteral("GET /clients/north-works/team 200")), 1);

    // Only one request would fail, so a wrongly repeated write would succeed: the error would be
    // gone and the log would show a second POST.
    fault("POST /clients/*/team status=503 count=1");
    const auto write = drive(manager.addMember(kNorth, QStringLiteral("once@x.example"), VoRole::operatorRole));
    ASSERT_TRUE(failure(write));
    EXPECT_TRUE(dynamic_cast<const ApiException *>(failure(write).get()));
    EXPECT_EQ(sent(QStringLiteral("POST /clients/north-works/team")), 1);
    // The failed request must not have sent the invitation either.
    EXPECT_TRUE(sim.backend().accounts().mailbox(QStringLiteral("once@x.example")).isEmpty());

    fault("PUT /clients/*/team/*/phone status=503 count=1");
    // This read is not touched by the rule just added, which is for PUT.
    const QString lena = byEmail(runTask(manager.listTeam(kNorth)), "lena.shift@north-works.example").username;
    EXPECT_TRUE(failure(drive(manager.setPhone(kNorth, lena, QStringLiteral("+15555550111")))));
    // No status in the prefix, so a second PUT would be counted whatever its answer.
    EXPECT_EQ(sent(QStringLiteral("PUT /clients/north-works/team/")), 1);
}

TEST_F(TeamAgainstStandIn, ThePartnerListNeverFailsAndRightsFollowTheClaims)
{
    reactive::Container container({orbendHttpProvider.overrideWithValue(httpAs(kManager)),
                                   voClaimsProvider.overrideWithValue(std::optional<VoClaims>())});
    // The subscription keeps the provider in use while the loop below polls it.
    auto sub = container.listen(partnersProvider, [](const auto &) {});
    // Has no count, so the retries meet the same 500 as the first read.
    fault("GET /partners status=500");
    // The read is retried after its back-off; every answer is a 500.
    for (int i = 0; i < 20 && !container.read(partnersProvider).hasValue(); ++i) {
        processUntil([&] { return container.read(partnersProvider).hasValue(); }, 200);
        // Five seconds a round, for at most 20 rounds, gives the retries up to 100 seconds of
        // back-off.
        backoff.advance(5s);
    }
    // Waits once more for a result that was still on its way when the last advance ended the loop.
    ASSERT_TRUE(processUntil([&] { return container.read(partnersProvider).hasValue(); }, 5000));
    EXPECT_FALSE(container.read(partnersProvider).hasError());
    // The failure has to come out as a value without an error, so a page sees the same as for an
    // account with no partners.
    EXPECT_TRUE(container.read(partnersProvider).valueOrNull()->isEmpty());

    // Binds nothing but the claims, in a new container for each case, so the rights have to follow
    // from them alone. The result is returned by value because the container ends with the call.
    const auto rightsWith = [](std::optional<VoClaims> claims) {
        reactive::Container c({voClaimsProvider.overrideWithValue(std::move(claims))});
        return c.read(partnerTeamRightsProvider(QStringLiteral("acme-service")));
    };
    // The fields are the site roles, the super admin flag and the partner roles. A super admin
    // needs no role at the partner; without the flag, client admin there gives both rights, while
    // manager gives neither.
    EXPECT_EQ(rightsWith(VoClaims{{}, true, {}}), (PartnerTeamRights{true, true}));
    EXPECT_EQ(rightsWith(VoClaims{{}, false, {{kAcme, VoRole::clientAdmin}}}), (PartnerTeamRights{true, true}));
    EXPECT_EQ(rightsWith(VoClaims{{}, false, {{kAcme, VoRole::manager}}}), (PartnerTeamRights{false, false}));
    EXPECT_EQ(rightsWith(std::nullopt), (PartnerTeamRights{false, false}));
}

// A page closed while a write's answer is lost: the list is no longer shown,
// so it is read for the write alone, and the caller hears what it says.
TEST_F(TeamAgainstStandIn, ALostAnswerIsCheckedWhenNoPageShowsTheListAnyMore)
{
    // The client admin's rights at North Works, which reading its team takes.
    reactive::Container container({orbendHttpProvider.overrideWithValue(httpAs(kAdmin)),
                                   voClaimsProvider.overrideWithValue(std::optional<VoClaims>(
                                       VoClaims{{{kNorth, VoRole::clientAdmin}}, false, {}}))});
    auto shown = container.listen(teamListProvider(kNorth), [](const auto &) {});
    ASSERT_TRUE(processUntil([&] { return container.read(teamListProvider(kNorth)).hasValue(); }, 5000));
    // A copy, because the provider and its list go away when the subscription is dropped below.
    const QList<TeamMember> team = *container.read(teamListProvider(kNorth)).valueOrNull();
    const QString sam = byEmail(team, "sam.night@north-works.example").username;
    const QString rosa = byEmail(team, "rosa.lind@north-works.example").username;

    // Each case removes a different member, since the first removal is really carried out and that
    // person is gone by the second.
    struct Case {
        const char *name;
        QString username;
        std::vector<const char *> faults;
        bool told; // the removal is reported done; else it may have been saved
    };
    // With commit_then_drop the backend removes the member but the answer is lost. In the first
    // case the follow-up read works and shows the member gone, so the removal counts as done. In
    // the second that read keeps failing with 503, so the caller can be told only that the change
    // may have been saved.
    const Case cases[] = {
        {"read again", sam, {"DELETE /clients/*/team/* commit_then_drop count=1"}, true},
        {"that read fails too", rosa,
         {"DELETE /clients/*/team/* commit_then_drop count=1", "GET /clients/*/team status=503"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fetched again in each round: the notifier of the round before went with its list.
        TeamList &list = container.notifier(teamListProvider(kNorth));
        // Added after the list has loaded, so the GET rule meets the follow-up read and not the
        // page's own.
        for (const char *rule : c.faults)
            fault(rule);
        // Drops the page's own GET from the log, which would otherwise satisfy the check for a
        // follow-up read.
        seen.clear();
        // Uses startTask instead of drive because the page has to close between the start of the
        // write and the first wait; the loop below then does what drive does.
        const auto out = startTask(finished(list.removeMember(c.username, VoRole::operatorRole)));
        shown = {}; // the page goes while the write is on its way
        for (int i = 0; i < 40 && !out->done; ++i) {
            processUntil([&] { return out->done; }, 200);
            if (!out->done)
                backoff.advance(1s);
        }
        // A task that never finished has no error and would look like a confirmed removal.
        ASSERT_TRUE(out->done);
        // The list went with its page (the notifier with it: ask the container).
        EXPECT_FALSE(container.exists(teamListProvider(kNorth)));
        // The write must not be sent again, though its answer never came.
        EXPECT_EQ(sent(QStringLiteral("DELETE /clients/north-works/team/")), 1);
        // At least one and not exactly one, since the second case retries the failing read. The
        // log is printed if there was none.
        EXPECT_GE(sent(QStringLiteral("GET /clients/north-works/team")), 1) << seen.join(u'\n').toStdString();
        QString unconfirmed;
        // The text stays empty if the task ended in another way, and the check for the message
        // then fails.
        out->failedWith<TeamWriteUnconfirmed>([&](const TeamWriteUnconfirmed &e) { unconfirmed = e.message(); });
        if (c.told)
            EXPECT_FALSE(out->error);
        else
            EXPECT_TRUE(unconfirmed.startsWith(QStringLiteral("This change may have been saved"))) << unconfirmed.toStdString();
        // The GET rule has no count and would otherwise fail the reload below as well.
        sim.server().faults().clear();
        // Opens the page again, so the next case starts from a loaded list with a live notifier.
        shown = container.listen(teamListProvider(kNorth), [](const auto &) {});
        ASSERT_TRUE(processUntil([&] { return container.read(teamListProvider(kNorth)).hasValue(); }, 5000));
    }
}

} // namespace team_sim
} // namespace vo::test

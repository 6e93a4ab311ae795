/*
 * Drives the simulated backend's admin endpoints through a shared fixture that sends requests
 * under a chosen account and, where wanted, on behalf of another user. The tests cover who may
 * call these endpoints, the life of an impersonation session, the people list against the team
 * list, beta access, the phone import and the demo scenarios. They move the harness clock by hand
 * instead of waiting, so expiry, last-seen times and cooldowns come out exactly. Many steps build
 * on state left by earlier calls in the same test, so their order matters.
 */
#include "tests/sim/sim_harness.h"

#include <gtest/gtest.h>

namespace admin_sim_test {

using vo::test::SimHarness;
using vo::test::SimResponse;

constexpr const char *kSuperEmail = "super@vorantis.test";
constexpr const char *kManagerEmail = "manager@demo.vorantis.test";
constexpr const char *kOperatorEmail = "operator@demo.vorantis.test";

// GoogleTest builds a new fixture object for each test, so sessions, imported numbers and clock
// changes from one test never reach the next.
class AdminStandIn : public ::testing::Test {
protected:
    QByteArray token(const char *email)
    {
        // The lookup result is dereferenced unchecked, so the address must belong to an account in
        // the pool. No password is involved: the tokens come straight from the account store, and
        // only the ID token is kept.
        return sim.backend().accounts().issueTokens(*sim.backend().accounts().findByEmail(QString::fromLatin1(email))).idToken;
    }
    QString idOf(const char *email)
    {
        return sim.backend().accounts().findByEmail(QString::fromLatin1(email))->userId;
    }
    // Sends one request as the account given by e-mail. With actingAs filled, the request still
    // carries the caller's own token, and the extra header names the user it is made for.
    SimResponse call(const QByteArray &method, const QString &path, const char *as, const QByteArray &body = {},
                     const QByteArray &actingAs = {})
    {
        // A token is issued for each call, at the harness clock's current time. That keeps the
        // caller's token fresh after a test has moved the clock, but it also means that every call
        // through here issues tokens for the account, which matters to tests that look at sign-in
        // times.
        QList<QPair<QByteArray, QByteArray>> headers{{"Authorization", "Bearer " + token(as)}};
        // An empty value leaves the header out altogether, so plain calls are not impersonation
        // attempts with a blank name.
        if (!actingAs.isEmpty())
            headers.append({"X-Acting-As", actingAs});
        return sim.send(method, path, body, headers);
    }
    SimHarness sim;
};

// The same table runs first for accounts that must be refused and then for the super admin, so
// each endpoint is shown to exist and to work, not merely to answer 403.
TEST_F(AdminStandIn, AdminEndpointsAnswerSuperAdminsOnly)
{
    struct Endpoint {
        QByteArray method;
        QString path;
        QByteArray body;
        // The status the super admin should get; for everybody else the loop expects 403 whatever
        // stands here.
        int superStatus;
    };
    // The path needs the account's user id, which is looked up at run time, so it cannot be a
    // literal in the table.
    const QString betaPath = QStringLiteral("/admin/users/") + idOf(kOperatorEmail) + QStringLiteral("/beta-access");
    // The order counts for the super admin's pass: POST opens the session that PATCH then changes
    // and DELETE ends. A new row that needs a session belongs between POST and DELETE.
    const Endpoint endpoints[] = {
        {"GET", QStringLiteral("/admin/impersonate"), {}, 200},
        {"GET", QStringLiteral("/admin/impersonate/recent"), {}, 200},
        {"GET", QStringLiteral("/admin/users"), {}, 200},
        {"PUT", betaPath, R"({"enabled":true})", 200},
        {"POST", QStringLiteral("/admin/security/import-phones?dry_run=true"), {}, 200},
        {"POST", QStringLiteral("/admin/impersonate"), R"({"username":"manager@demo.vorantis.test"})", 200},
        {"PATCH", QStringLiteral("/admin/impersonate"), R"({"allow_actions":true})", 200},
        {"DELETE", QStringLiteral("/admin/impersonate"), {}, 204},
    };
    // Three accounts times eight endpoints make 24 refusals. They run before the super admin's
    // pass, so no session is open yet that could colour the answers.
    for (const char *who : {kOperatorEmail, kManagerEmail, "admin@demo.vorantis.test"})
        for (const Endpoint &e : endpoints)
            EXPECT_EQ(call(e.method, e.path, who, e.body).status, 403) << who << " " << e.method.constData() << " "
                                                                        << e.path.toStdString();
    for (const Endpoint &e : endpoints)
        EXPECT_EQ(call(e.method, e.path, kSuperEmail, e.body).status, e.superStatus)
            << e.method.constData() << " " << e.path.toStdString();
    // Without a token the answer is 401, not 403: the caller is unknown rather than known and not
    // allowed.
    EXPECT_EQ(sim.send("GET", QStringLiteral("/admin/users")).status, 401);
}

// Follows one session from before it exists to after it has expired. Each stage relies on the one
// before, so the steps cannot be reordered.
TEST_F(AdminStandIn, ActingAsCountsOnlyForALiveSessionOfThatUser)
{
    const QByteArray manager(kManagerEmail);
    // No session yet: the header is refused on every backend endpoint.
    EXPECT_EQ(call("GET", QStringLiteral("/me/devices"), kSuperEmail, {}, manager).status, 403);
    EXPECT_EQ(call("GET", QStringLiteral("/clients"), kSuperEmail, {}, manager).status, 403);
    // From someone who is not a super admin, always.
    EXPECT_EQ(call("GET", QStringLiteral("/me/devices"), kOperatorEmail, {}, manager).status, 403);

    // Asserted rather than expected, since everything below needs the open session.
    ASSERT_EQ(call("POST", QStringLiteral("/admin/impersonate"), kSuperEmail,
                   R"({"username":"manager@demo.vorantis.test","reason":"  roster check "})")
                  .status,
              200);
    const SimResponse state = call("GET", QStringLiteral("/admin/impersonate"), kSuperEmail);
    EXPECT_TRUE(state.json().at("active").as_bool());
    // The session was requested by e-mail, but the state reports the user id as the username. The
    // check below with the id in the header relies on both names meaning the same user.
    EXPECT_EQ(state.json().at("target").at("username").as_string(), idOf(kManagerEmail).toStdString());
    // A session starts read-only when the request does not mention actions; the refused write
    // below depends on this.
    EXPECT_FALSE(state.json().at("allow_actions").as_bool());

    EXPECT_EQ(call("GET", QStringLiteral("/me/devices"), kSuperEmail, {}, manager).status, 200);
    EXPECT_EQ(call("GET", QStringLiteral("/me/devices"), kSuperEmail, {}, idOf(kManagerEmail).toUtf8()).status, 200)
        << "by user name as well as by e-mail";
    EXPECT_EQ(call("GET", QStringLiteral("/me/devices"), kSuperEmail, {}, QByteArray(kOperatorEmail)).status, 403)
        << "the session is for the manager";
    // The admin endpoints judge the token's own claims, header or not.
    EXPECT_EQ(call("GET", QStringLiteral("/admin/users"), kSuperEmail, {}, manager).status, 200);

    // Writes wait for actions; queries that are POSTed are reads.
    const SimResponse refused = call("PUT", QStringLiteral("/me/alert-mutes"), kSuperEmail,
                                     R"({"scope":"rule","target":"x","mutedUntil":"2026-12-16T12:00:00Z"})", manager);
    EXPECT_EQ(refused.status, 403);
    // The code tells this 403 apart from the ones above, which come from having no matching
    // session.
    EXPECT_EQ(refused.json().at("code").as_string(), "impersonating_read_only");
    ASSERT_EQ(call("PATCH", QStringLiteral("/admin/impersonate"), kSuperEmail, R"({"allow_actions":true})").status, 200);
    // The same request as the refused one, now with actions allowed. Only the 403 is ruled out,
    // because this test is about the impersonation gate and not about whether the mute itself is
    // accepted.
    EXPECT_NE(call("PUT", QStringLiteral("/me/alert-mutes"), kSuperEmail,
                   R"({"scope":"rule","target":"x","mutedUntil":"2026-12-16T12:00:00Z"})", manager)
                  .status,
              403);

    // Past its hour the header meets the expiry code the client ends the session on.
    sim.now = sim.now.addSecs(3601);
    // The session was opened at the unmoved clock, so 3601 seconds later it is one second past
    // 3600. The bearer token was issued just now by the helper, so the 410 can only be about the
    // session.
    const SimResponse expired = call("GET", QStringLiteral("/me/devices"), kSuperEmail, {}, manager);
    EXPECT_EQ(expired.status, 410);
    EXPECT_EQ(expired.json().at("code").as_string(), "impersonation_expired");
    // Nobody ended the session with DELETE; expiry alone makes it read as inactive.
    EXPECT_FALSE(call("GET", QStringLiteral("/admin/impersonate"), kSuperEmail).json().at("active").as_bool());
}

// Both lists are compared with clock readings taken in the test, and then with each other, so two
// lists that agree on a wrong time would still fail.
TEST_F(AdminStandIn, ThePeopleListAndTheTeamTellOneLastSeenThatFollowsWhatPeopleDo)
{
    // Returns a copy, so the result outlives the parsed answer it came from. If nobody matches it
    // returns an empty object, which is why callers check for that before reading fields with
    // at(), which throws on a missing key.
    const auto person = [](const boost::json::value &list, const QString &email) -> boost::json::object {
        for (const auto &p : list.as_array())
            if (p.as_object().at("email").as_string() == email.toStdString())
                return p.as_object();
        return {};
    };
    // Qt::ISODate writes whole seconds and, for UTC, a trailing Z. The lists are compared as text,
    // so they must use this exact form.
    const auto iso = [](const QDateTime &at) { return at.toUTC().toString(Qt::ISODate).toStdString(); };
    const QString manager = QString::fromLatin1(kManagerEmail);

    // The manager signs in, and five minutes later opens a screen.
    const QDateTime signedIn = sim.now;
    // The token is issued once and kept. Sending the next request through call() would issue
    // another one at the later time, and the sign-in and the activity could no longer be told
    // apart.
    const QByteArray managerToken = token(kManagerEmail);
    sim.now = sim.now.addSecs(5 * 60);
    ASSERT_EQ(sim.send("GET", QStringLiteral("/clients"), {}, {{"Authorization", "Bearer " + managerToken}}).status,
              200);

    const SimResponse people = call("GET", QStringLiteral("/admin/users"), kSuperEmail);
    ASSERT_EQ(people.status, 200);
    const boost::json::object listed = person(people.json().at("users"), manager);
    ASSERT_FALSE(listed.empty());
    // The clock stands 300 seconds after the sign-in, so the two expected times differ; a list
    // that reported the sign-in as the last activity would fail here.
    EXPECT_EQ(listed.at("last_seen").as_string(), iso(sim.now));
    EXPECT_EQ(listed.at("last_sign_in").as_string(), iso(signedIn));
    // Read as the site's admin, not as the manager, whose own request would itself count as
    // activity.
    const SimResponse team = call("GET", QStringLiteral("/clients/north-works/team"), "admin@demo.vorantis.test");
    ASSERT_EQ(team.status, 200);
    const boost::json::object member = person(team.json(), manager);
    ASSERT_FALSE(member.empty());
    EXPECT_EQ(member.at("last_seen"), listed.at("last_seen")) << "one record, told alike";
    EXPECT_EQ(member.at("last_sign_in"), listed.at("last_sign_in"));

    // Viewing as the manager is the super admin's doing: the manager stays
    // as last seen, whatever is opened on their behalf.
    ASSERT_EQ(call("POST", QStringLiteral("/admin/impersonate"), kSuperEmail,
                   R"({"username":"manager@demo.vorantis.test"})")
                  .status,
              200);
    // Without this step the last-seen time would equal the clock anyway, and activity wrongly
    // booked on the manager would go unnoticed.
    sim.now = sim.now.addSecs(10 * 60);
    const QByteArray asManager(kManagerEmail);
    ASSERT_EQ(call("GET", QStringLiteral("/me/devices"), kSuperEmail, {}, asManager).status, 200);
    // A site endpoint as well as a personal one, so that the rule is not proved for a single kind
    // of path.
    ASSERT_EQ(call("GET", QStringLiteral("/clients/north-works/team"), kSuperEmail, {}, asManager).status, 200);
    const boost::json::value after = call("GET", QStringLiteral("/admin/users"), kSuperEmail).json().at("users");
    EXPECT_EQ(person(after, manager).at("last_seen"), listed.at("last_seen"));
    // The clock has not moved since the impersonated requests, so the super admin's own entry must
    // show the present moment.
    EXPECT_EQ(person(after, QString::fromLatin1(kSuperEmail)).at("last_seen").as_string(), iso(sim.now));
}

// Joins the two lists by e-mail and compares the state of everyone found in both. People who are
// in only one list are passed over.
TEST_F(AdminStandIn, ThePeopleListAndTheTeamTellOneAccountState)
{
    const boost::json::value people = call("GET", QStringLiteral("/admin/users"), kSuperEmail).json().at("users");
    const SimResponse team = call("GET", QStringLiteral("/clients/north-works/team"), "admin@demo.vorantis.test");
    ASSERT_EQ(team.status, 200);
    // Counts the matched pairs. If the addresses stopped matching, the loops would compare nothing
    // and the test would pass without this count.
    int compared = 0;
    for (const auto &m : team.json().as_array()) {
        const boost::json::object &member = m.as_object();
        for (const auto &p : people.as_array()) {
            if (p.as_object().at("email") != member.at("email"))
                continue;
            // The people list has no expiry of its own for an invitation.
            const boost::json::string told = member.at("state").as_string();
            // An expired invitation in the team is expected as plain "invited" in the people list;
            // every other state must be the same word in both.
            EXPECT_EQ(p.as_object().at("state").as_string(), told == "invite_expired" ? "invited" : told)
                << member.at("email").as_string();
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

TEST_F(AdminStandIn, PeopleBetaAccessAndThePhoneImport)
{
    const SimResponse users = call("GET", QStringLiteral("/admin/users"), kSuperEmail);
    ASSERT_EQ(users.status, 200);
    const auto &list = users.json().at("users").as_array();
    // Asserted so that the loops below have something to check; an empty list would satisfy them.
    ASSERT_GE(list.size(), 8u);
    for (const auto &u : list)
        for (const char *key : {"sub", "username", "email", "state", "sites", "last_seen"})
            EXPECT_TRUE(u.as_object().contains(key)) << key;
    // Every account in the pool has its beta access decided (off unless given);
    // only a pending invitation, not yet an account, has none.
    int given = 0;
    for (const auto &u : list) {
        const auto &person = u.as_object();
        const std::string email(person.at("email").as_string());
        const boost::json::value *beta = person.if_contains("beta_access");
        if (email == "invitee@demo.vorantis.test") {
            EXPECT_EQ(beta, nullptr) << email;
            continue;
        }
        // The pointer is tested before it is used, as the key may be absent. Asserting stops the
        // test here, before the next line would read the value.
        ASSERT_TRUE(beta && beta->is_bool()) << email;
        given += beta->as_bool() ? 1 : 0;
    }
    EXPECT_GE(given, 2) << "a few people have it";

    const QString path = QStringLiteral("/admin/users/") + idOf(kManagerEmail) + QStringLiteral("/beta-access");
    EXPECT_TRUE(call("PUT", path, kSuperEmail, R"({"enabled":true})").json().at("betaAccess").as_bool());
    // A string is refused rather than read as true; only a JSON boolean counts.
    EXPECT_EQ(call("PUT", path, kSuperEmail, R"({"enabled":"yes"})").status, 400);
    EXPECT_EQ(call("PUT", QStringLiteral("/admin/users/nobody/beta-access"), kSuperEmail, R"({"enabled":true})").status,
              404);

    // The import runs three times: dry, for real, and dry again. The counts show which run changed
    // something.
    const auto dry = call("POST", QStringLiteral("/admin/security/import-phones?dry_run=true"), kSuperEmail).json();
    EXPECT_TRUE(dry.at("dry_run").as_bool());
    // One client's failure is reported in its own entry, and the other clients still get their
    // results in the same answer.
    EXPECT_EQ(dry.at("clients").at("harbour-depot").at("error").at("code").as_string(), "upstream_unavailable");
    EXPECT_EQ(dry.at("clients").at("north-works").at("imported").as_int64(), 2);
    // A value other than true or false is refused instead of falling back to either mode.
    EXPECT_EQ(call("POST", QStringLiteral("/admin/security/import-phones?dry_run=maybe"), kSuperEmail).status, 400);
    const auto done = call("POST", QStringLiteral("/admin/security/import-phones?dry_run=false"), kSuperEmail).json();
    EXPECT_FALSE(done.at("dry_run").as_bool());
    // Still two numbers after the first dry run, so that run reported them without storing them.
    EXPECT_EQ(done.at("clients").at("north-works").at("numbers").as_array().size(), 2u);
    const auto again = call("POST", QStringLiteral("/admin/security/import-phones?dry_run=true"), kSuperEmail).json();
    EXPECT_EQ(again.at("clients").at("north-works").at("imported").as_int64(), 0) << "imported numbers stay imported";
}

// Walks one scenario through requested, running, cancelled and cooling down by moving the clock
// between calls.
TEST_F(AdminStandIn, ScenariosRunOneAtATimeThenCoolDown)
{
    const QString base = QStringLiteral("/clients/demo/scenarios");
    EXPECT_EQ(call("GET", base, kOperatorEmail).status, 403) << "the operator does not see the demo site";
    EXPECT_EQ(call("POST", base + QStringLiteral("/tank-2-overflow/trigger"), "demo@vorantis.test").status, 403);

    const SimResponse triggered = call("POST", base + QStringLiteral("/tank-2-overflow/trigger"), kSuperEmail);
    ASSERT_EQ(triggered.status, 200);
    EXPECT_EQ(triggered.json().at("request").at("state").as_string(), "requested");
    // A different scenario is refused too, and already while the first is only requested: the
    // limit holds for the site, not for each scenario.
    const SimResponse busy = call("POST", base + QStringLiteral("/pump-3-cavitation/trigger"), kSuperEmail);
    EXPECT_EQ(busy.status, 409);
    EXPECT_TRUE(busy.json().at("detail").is_string());

    // Three seconds are enough for the request to turn from requested to running.
    sim.now = sim.now.addSecs(3);
    auto board = call("GET", base, kSuperEmail).json();
    EXPECT_EQ(board.at("active").at("state").as_string(), "running");
    // Reads the first entry by position, so the test relies on the triggered scenario heading the
    // list.
    EXPECT_EQ(board.at("scenarios").at(0).at("last_request").at("state").as_string(), "running");

    // Cancelled while running: it recovers, then cools down.
    EXPECT_EQ(call("POST", base + QStringLiteral("/tank-2-overflow/cancel"), kSuperEmail).status, 200);
    // A second cancel finds a run that is already cancelled, and conflicts.
    EXPECT_EQ(call("POST", base + QStringLiteral("/tank-2-overflow/cancel"), kSuperEmail).status, 409);
    // Far enough for the recovery to end but not the cooldown: nothing is active any more, yet the
    // scenario still carries a cooldown time.
    sim.now = sim.now.addSecs(46);
    board = call("GET", base, kSuperEmail).json();
    EXPECT_TRUE(board.at("active").is_null());
    EXPECT_EQ(board.at("scenarios").at(0).at("last_request").at("state").as_string(), "cancelled");
    EXPECT_FALSE(board.at("scenarios").at(0).at("cooldown_until").is_null());
    // Nothing is active now, so this 409 comes from the cooldown and not from a run in progress.
    EXPECT_EQ(call("POST", base + QStringLiteral("/tank-2-overflow/trigger"), kSuperEmail).status, 409);
    EXPECT_EQ(call("POST", base + QStringLiteral("/nothing/trigger"), kSuperEmail).status, 404);
}

} // namespace admin_sim_test

// The stand-in's /me/notify: the seeded routing of each site and user, the
// GoAlert rules it keeps (a new method pending with a rule at 0 and its code
// mailed, codes as integers, the standing code re-sent, 60 s between codes,
// attempts), timing replaced rule by rule, locked status updates, the push
// switch, and what it refuses.

#include "tests/sim/sim_harness.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace notify_sim {

using Headers = QList<QPair<QByteArray, QByteArray>>;

constexpr const char *kManager = "manager@demo.vorantis.test";
constexpr const char *kOperator = "operator@demo.vorantis.test";
// This account signs in, yet it has no routing at North Works and is answered not_provisioned
// there.
constexpr const char *kSuper = "super@vorantis.test";

// Reads `detail.code` from an error body and gives an empty string when the body is no object, has
// no `detail`, or has one that is not an object. An expectation on a code then fails with a
// readable mismatch instead of throwing on an unexpected answer.
std::string detailCode(const SimResponse &r)
{
    const auto *o = r.json().if_object();
    const auto *detail = o ? o->if_contains("detail") : nullptr;
    return detail && detail->is_object() && detail->as_object().contains("code")
               ? str(detail->as_object().at("code"))
               : std::string();
}

struct NotifySim {
    SimHarness sim;

    // Issues the token straight from the account store, so these tests need no sign-in request.
    // The lookup's result is dereferenced unchecked: the address must belong to an existing
    // account.
    QByteArray token(const char *email)
    {
        const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
        return sim.backend().accounts().issueTokens(*user).idToken;
    }
    // Sends a signed-in request to a path relative to `/me/notify/`. A null body, the default,
    // goes out as no bytes at all, so a literal JSON `null` cannot be sent through this helper.
    SimResponse call(const QByteArray &method, const QString &path, const char *email,
                     const boost::json::value &body = nullptr)
    {
        Headers headers{{"Authorization", "Bearer " + token(email)}};
        return sim.send(
            method, QStringLiteral("/me/notify/") + path,
            body.is_null() ? QByteArray() : QByteArray::fromStdString(boost::json::serialize(body)), headers);
    }
    // Fetches the routing anew on each call. The status is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value; a body that is no object comes back as an
    // empty one, and the caller's `at()` then throws.
    boost::json::object document(const QString &site, const char *email = kManager)
    {
        const SimResponse r = call("GET", site, email);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.json().is_object() ? r.json().as_object() : boost::json::object{};
    }
    // The manager's method at North Works with that label.
    boost::json::object method(const char *label, const QString &site = QStringLiteral("north-works"))
    {
        // The document is read again for each lookup, so the result shows what earlier requests
        // changed. The entry is returned as a copy and does not follow later changes.
        const boost::json::object doc = document(site);
        for (const auto &m : doc.at("methods").as_array())
            if (str(m.at("label")) == label)
                return m.as_object();
        // An unknown label gives an empty object, and the caller's `at()` on it throws, so a
        // mistyped or outdated label cannot pass unnoticed.
        return {};
    }
    // Looks the id up by the label as it stands now. After a rename the old label finds nothing,
    // while an id taken before the rename still works in a path.
    QString idOf(const char *label) { return QString::fromStdString(str(method(label).at("id"))); }
    // Gives the code of the newest mail to that address, or an empty string when there is none.
    // Callers that compare an old code with a new one must keep the old one before asking for
    // another.
    QString code(const QString &to)
    {
        const auto mail = sim.backend().accounts().mailbox(to);
        return mail.isEmpty() ? QString() : mail.last().code;
    }
};

TEST(NotifyRoutes, TheManagersNorthWorksRoutingHasEveryStateAndRoomForOneMore)
{
    NotifySim s;
    const boost::json::object doc = s.document(QStringLiteral("north-works"));
    EXPECT_EQ(str(doc.at("clientId")), "north-works");
    EXPECT_FALSE(doc.at("unknown").as_bool());
    EXPECT_TRUE(doc.at("reachable").as_bool());
    EXPECT_TRUE(doc.at("pushEnabled").as_bool());
    std::map<std::string, std::string> states;
    for (const auto &m : doc.at("methods").as_array())
        states[str(m.at("label"))] = str(m.at("state"));
    // The whole map is compared, so a method too many or too few fails here as well as a wrong
    // state. The removal test depends on these states: with the app switched off, Cell is the one
    // live method left.
    EXPECT_EQ(states, (std::map<std::string, std::string>{{"Vorantis app", "live"},
                                                          {"Cell", "live"},
                                                          {"Desk phone", "stopped"},
                                                          {"Work email", "unverified"},
                                                          {"Home", "silent"}}));
    // Five methods are seeded against a limit of six, which leaves the one free place that the
    // tests adding a method here use up.
    EXPECT_EQ(doc.at("limits").at("methodsPerUser").as_int64(), 6);
    // The timing test sends 9001, the first value past this limit.
    EXPECT_EQ(doc.at("limits").at("maxDelayMinutes").as_int64(), 9000);
    std::map<std::string, bool> available;
    for (const auto &c : doc.at("channels").as_array())
        available[str(c.at("channel"))] = c.at("available").as_bool();
    EXPECT_FALSE(available.at("slack"));
    EXPECT_TRUE(available.at("sms"));
    const boost::json::object cell = s.method("Cell");
    EXPECT_EQ(str(cell.at("display")), "+44 7700 900123");
    // Two rules, one firing at once and one after five minutes.
    EXPECT_EQ(cell.at("firesAfterMinutes"), (boost::json::array{0, 5}));
    EXPECT_FALSE(cell.at("statusUpdatesLocked").as_bool());
    // The lock has an effect on writes too: switching status updates on for this method is refused
    // with `status_updates_locked`.
    EXPECT_TRUE(s.method("Desk phone").at("statusUpdatesLocked").as_bool());
    EXPECT_TRUE(s.method("Vorantis app").at("managed").as_bool());
    // The push bridge is no channel a user adds.
    for (const auto &c : doc.at("channels").as_array())
        if (str(c.at("channel")) == "webhook") {
            // A null `fieldId` marks a channel that has no input a user could fill in, and an add
            // on it is refused with `channel_unavailable`.
            EXPECT_TRUE(c.at("fieldId").is_null());
        }
}

TEST(NotifyRoutes, SitesTheirGoAlertCannotServeAnswerUnknownOrNotProvisioned)
{
    NotifySim s;
    // A site whose state cannot be read still answers 200, with `unknown` set, so a client can
    // tell it from a missing one. A change there cannot be carried out and gets 503.
    const SimResponse harbour = s.call("GET", QStringLiteral("harbour-depot"), kOperator);
    EXPECT_EQ(harbour.status, 200);
    EXPECT_TRUE(harbour.json().at("unknown").as_bool());
    EXPECT_EQ(s.call("POST", QStringLiteral("harbour-depot/push"), kOperator).status, 503);

    // Provisioning goes by user and site together: the operator has nothing at River Plant, while
    // the manager has a full list there and is refused an add with `method_limit`.
    const SimResponse river = s.call("GET", QStringLiteral("river-plant"), kOperator);
    EXPECT_EQ(river.status, 404);
    EXPECT_EQ(detailCode(river), "not_provisioned");
    EXPECT_EQ(detailCode(s.call("GET", QStringLiteral("north-works"), kSuper)), "not_provisioned");
    // A site that exists but is not this user's gives 403; a site that does not exist gives 404.
    EXPECT_EQ(s.call("GET", QStringLiteral("harbour-depot"), kManager).status, 403);
    EXPECT_EQ(s.call("GET", QStringLiteral("atlantis"), kManager).status, 404);
    // Sent through the harness itself, because `call()` puts an Authorization header on whatever
    // it sends.
    EXPECT_EQ(s.sim.get(QStringLiteral("/me/notify/north-works")).status, 401);
}

TEST(NotifyRoutes, AnAddIsPendingWithARuleAtZeroAndItsIntegerCodeGoesToTheMailbox)
{
    NotifySim s;
    const SimResponse added = s.call(
        "POST", QStringLiteral("north-works/methods"), kManager,
        boost::json::object{{"channel", "email"}, {"label", " Personal "}, {"value", "Max@Example.com"}});
    ASSERT_EQ(added.status, 201) << added.body.toStdString();
    EXPECT_TRUE(added.json().at("verificationSent").as_bool());
    // The mail sent by the add itself starts the wait before another code may be asked for.
    EXPECT_FALSE(added.json().at("cooldownEndsAt").is_null());
    const QString id = QString::fromStdString(str(added.json().at("id")));
    const boost::json::object pending = s.method("Personal");
    EXPECT_EQ(str(pending.at("state")), "unverified");
    EXPECT_EQ(str(pending.at("display")), "max@example.com");
    EXPECT_EQ(pending.at("firesAfterMinutes"), (boost::json::array{0}));

    // The mailbox is looked up under the lower-cased address, the form in which the method was
    // stored.
    const QString code = s.code(QStringLiteral("max@example.com"));
    // This has to be an ASSERT, since `front()` on an empty string is not allowed.
    ASSERT_EQ(code.size(), 6);
    // A code travels as an integer, so a leading zero would be lost: 012345 would arrive as 12345.
    EXPECT_NE(code.front(), u'0');
    const QString verify = QStringLiteral("north-works/methods/") + id + QStringLiteral("/verify");
    // GoAlert's code is an Int: the text of the same digits is no code.
    EXPECT_EQ(detailCode(s.call("POST", verify, kManager, boost::json::object{{"code", code.toStdString()}})),
              "invalid_request");
    // One more than the right code is surely wrong and keeps six digits, as 123456 becomes 123457.
    // For 999999 the sum would have seven digits, so 100000 is taken instead.
    const SimResponse wrong =
        s.call("POST", verify, kManager,
               boost::json::object{{"code", code.toInt() == 999999 ? 100000 : code.toInt() + 1}});
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(detailCode(wrong), "code_invalid");
    // Five tries less this one leaves 4. The text code sent before was refused as a malformed
    // request and cost no try.
    EXPECT_EQ(wrong.json().at("detail").at("attemptsRemaining").as_int64(), 4);
    const SimResponse right = s.call("POST", verify, kManager, boost::json::object{{"code", code.toInt()}});
    ASSERT_EQ(right.status, 200) << right.body.toStdString();
    EXPECT_EQ(str(right.json().at("state")), "live");
    EXPECT_EQ(detailCode(s.call(
                  "POST", QStringLiteral("north-works/methods/") + id + QStringLiteral("/resend"), kManager)),
              "already_verified");
}

TEST(NotifyRoutes, ANewCodeIsTheStandingOneSixtySecondsApartAndTriesRunOut)
{
    NotifySim s;
    const QString id = s.idOf("Work email");
    const QString resend = QStringLiteral("north-works/methods/") + id + QStringLiteral("/resend");
    const QString verify = QStringLiteral("north-works/methods/") + id + QStringLiteral("/verify");
    const QString address = QStringLiteral("max.manager@northworks.example");
    // The code mailed with the seeded data is kept before any resend, to be compared with what the
    // mailbox holds afterwards.
    const QString seeded = s.code(address);
    ASSERT_FALSE(seeded.isEmpty());

    // The seeded method has no wait standing, so the first resend goes through at once. It starts
    // the wait that the second one, at the same simulated time, runs into.
    const SimResponse again = s.call("POST", resend, kManager);
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    EXPECT_TRUE(again.json().at("sameCode").as_bool());
    EXPECT_EQ(s.code(address), seeded);
    const SimResponse soon = s.call("POST", resend, kManager);
    EXPECT_EQ(soon.status, 429);
    EXPECT_EQ(detailCode(soon), "resend_cooldown");
    EXPECT_FALSE(soon.json().at("detail").at("cooldownEndsAt").is_null());

    const int wrongCode = seeded.toInt() == 999999 ? 100000 : seeded.toInt() + 1;
    // The fifth wrong code is still answered `code_invalid`. The tries are then spent, and the
    // next request is refused even though it carries the right code.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(detailCode(s.call("POST", verify, kManager, boost::json::object{{"code", wrongCode}})),
                  "code_invalid");
    EXPECT_EQ(detailCode(s.call("POST", verify, kManager, boost::json::object{{"code", seeded.toInt()}})),
              "too_many_attempts");
    // The harness clock is moved one second past the 60 s wait; no real time passes.
    s.sim.now = s.sim.now.addSecs(61);
    const SimResponse fresh = s.call("POST", resend, kManager);
    ASSERT_EQ(fresh.status, 200);
    EXPECT_FALSE(fresh.json().at("sameCode").as_bool());
    // The code is read again after the resend, because `seeded` has been replaced. That it
    // verifies shows that the spent tries do not carry over to the new code.
    EXPECT_EQ(s.call("POST", verify, kManager, boost::json::object{{"code", s.code(address).toInt()}}).status,
              200);
}

TEST(NotifyRoutes, TimingIsReplacedRuleByRuleAndSilenceMustBeAcknowledged)
{
    NotifySim s;
    const QString rules = QStringLiteral("north-works/methods/") + s.idOf("Cell") + QStringLiteral("/rules");
    // Sends the complete list of delays, which takes the place of the rules the method had;
    // nothing is merged with the old list.
    const auto put = [&](boost::json::array minutes, bool acknowledge) {
        return s.call(
            "PUT", rules, kManager,
            boost::json::object{{"afterMinutes", std::move(minutes)}, {"acknowledgeSilent", acknowledge}});
    };
    // An empty list would leave the method without a rule, so it is refused until the caller says
    // that this is meant.
    EXPECT_EQ(detailCode(put({}, false)), "acknowledge_silent");
    EXPECT_EQ(str(put({}, true).json().at("state")), "silent");
    // Delays may come in any order and are returned ascending: 15, 0, 5 becomes 0, 5, 15. Having
    // rules again also takes the method from silent back to live.
    const SimResponse three = put({15, 0, 5}, false);
    EXPECT_EQ(three.json().at("firesAfterMinutes"), (boost::json::array{0, 5, 15}));
    EXPECT_EQ(str(three.json().at("state")), "live");
    EXPECT_EQ(detailCode(put({9001}, false)), "invalid_delay");
    // As with codes, digits sent as text are not taken for a number.
    EXPECT_EQ(detailCode(put({"5"}, false)), "invalid_delay");
    // The two refused lists left the earlier rules as they were.
    EXPECT_EQ(s.method("Cell").at("firesAfterMinutes"), (boost::json::array{0, 5, 15}));
}

TEST(NotifyRoutes, NamesStatusUpdatesRemovalAndThePushSwitch)
{
    NotifySim s;
    // The path is built from the id before the label changes, so it stays valid for the later
    // requests to this method.
    const QString cell = QStringLiteral("north-works/methods/") + s.idOf("Cell");
    EXPECT_EQ(
        str(s.call("PATCH", cell, kManager, boost::json::object{{"label", "  Mobile "}}).json().at("label")),
        "Mobile");
    EXPECT_FALSE(s.call("PATCH", cell, kManager, boost::json::object{{"statusUpdates", false}})
                     .json()
                     .at("statusUpdates")
                     .as_bool());
    EXPECT_EQ(detailCode(s.call("PATCH", QStringLiteral("north-works/methods/") + s.idOf("Desk phone"),
                                kManager, boost::json::object{{"statusUpdates", true}})),
              "status_updates_locked");
    const QString push = QStringLiteral("north-works/methods/") + s.idOf("Vorantis app");
    // The app's method cannot be deleted like one the user added; the push switch below is the way
    // to silence it.
    EXPECT_EQ(detailCode(s.call("DELETE", push, kManager)), "managed_method");

    // Switching push off keeps the method and makes it silent, so the POST that follows can bring
    // the same method back to live.
    const SimResponse off = s.call("DELETE", QStringLiteral("north-works/push"), kManager);
    EXPECT_EQ(str(off.json().at("method").at("state")), "silent");
    EXPECT_FALSE(s.document(QStringLiteral("north-works")).at("pushEnabled").as_bool());
    EXPECT_EQ(
        str(s.call("POST", QStringLiteral("north-works/push"), kManager).json().at("method").at("state")),
        "live");

    // Removing every live way but the one left, then that one.
    s.call("DELETE", QStringLiteral("north-works/push"), kManager);
    // Cell was renamed above and has to be looked up as "Mobile". With push off, the others are
    // stopped, unverified or silent, so this removes the last live way. It is carried out all the
    // same, with a warning.
    const SimResponse removed =
        s.call("DELETE", QStringLiteral("north-works/methods/") + s.idOf("Mobile"), kManager);
    EXPECT_EQ(str(removed.json().at("warning")), "no_reachable_method_left");
    EXPECT_FALSE(s.document(QStringLiteral("north-works")).at("reachable").as_bool());
}

TEST(NotifyRoutes, AddsItRefuses)
{
    NotifySim s;
    struct Case {
        const char *name;
        const char *email;
        QString site;
        boost::json::object body;
        int status;
        std::string code;
    };
    // The refusals must leave nothing behind, since the add after the loop needs the one free
    // place at North Works. The duplicate is found after normalising: "07700 900123" is the seeded
    // Cell, "+44 7700 900123". A label of spaces counts as empty once trimmed.
    const std::vector<Case> cases{
        {"a site at its limit",
         kManager,
         QStringLiteral("river-plant"),
         {{"channel", "email"}, {"label", "Mail"}, {"value", "max@example.com"}},
         409,
         "method_limit"},
        {"not a number",
         kManager,
         QStringLiteral("north-works"),
         {{"channel", "sms"}, {"label", "Cell 2"}, {"value", "call me"}},
         400,
         "invalid_destination"},
        {"already one of the user's",
         kManager,
         QStringLiteral("north-works"),
         {{"channel", "sms"}, {"label", "Cell 2"}, {"value", "07700 900123"}},
         409,
         "duplicate_method"},
        {"a channel switched off",
         kManager,
         QStringLiteral("north-works"),
         {{"channel", "slack"}, {"label", "Slack"}, {"value", "U123"}},
         400,
         "channel_unavailable"},
        {"the push bridge",
         kManager,
         QStringLiteral("north-works"),
         {{"channel", "webhook"}, {"label", "Hook"}, {"value", "https://example.com"}},
         400,
         "channel_unavailable"},
        {"no name",
         kManager,
         QStringLiteral("north-works"),
         {{"channel", "email"}, {"label", "  "}, {"value", "max@example.com"}},
         400,
         "invalid_label"},
    };
    for (const Case &c : cases) {
        const SimResponse r = s.call("POST", c.site + QStringLiteral("/methods"), c.email, c.body);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(detailCode(r), c.code) << c.name;
    }
    // A national number after the channel's prefix reaches E.164, and its code is filed under it.
    const SimResponse added =
        s.call("POST", QStringLiteral("north-works/methods"), kManager,
               boost::json::object{{"channel", "sms"}, {"label", "Cell 2"}, {"value", "07700 900999"}});
    ASSERT_EQ(added.status, 201);
    // The leading 0 gives way to the country prefix, so 07700 900999 becomes +447700900999. Codes
    // for text messages are read from the same mailbox as those for email.
    EXPECT_EQ(s.code(QStringLiteral("+447700900999")).size(), 6);
}

} // namespace notify_sim
} // namespace vo::test

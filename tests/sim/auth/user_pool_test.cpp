// The user pool's protocol over loopback: SRP sign-in, challenges, refresh,
// the forgotten-password flow, as the client's pool library drives them, and
// its password policy against the rules the sign-in screen states.

#include "app/features/auth/login_form.h"
#include "sim/auth/accounts.h"
#include "tests/sim/sim_harness.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cctype>

namespace vo::test {
namespace {

// Checks the shape of the answer and then the claims in both tokens, since the client reads roles
// and expiry from there.
TEST(UserPool, SrpSignInIssuesSignedTokensWithTheClaims)
{
    SimHarness sim;
    // The address is written with capitals, and the claim below comes back in small letters:
    // sign-in ignores case and the token carries the stored form.
    const SimResponse r =
        sim.srpSignIn(QStringLiteral("Manager@Demo.Vorantis.test"), QStringLiteral("Manager-demo-1"));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.header("content-type"), QByteArray("application/x-amz-json-1.1"));
    const auto &result = r.json().at("AuthenticationResult").as_object();
    EXPECT_EQ(result.at("ExpiresIn").as_int64(), 3600);
    EXPECT_EQ(str(result.at("TokenType")), "Bearer");
    ASSERT_TRUE(result.contains("RefreshToken"));

    const auto id = jwtPayload(QByteArray::fromStdString(str(result.at("IdToken"))));
    EXPECT_EQ(str(id.at("email")), "manager@demo.vorantis.test");
    EXPECT_EQ(str(id.at("token_use")), "id");
    EXPECT_EQ(str(id.at("cognito:username")), str(id.at("sub")));
    EXPECT_EQ(str(id.at("iss")), sim.url(QStringLiteral("/idp")).toString().toStdString());
    // The roles claim is a string that itself holds JSON. Both sides are parsed before comparing,
    // so neither spacing nor the order of keys matters.
    EXPECT_EQ(boost::json::parse(str(id.at("vo_roles"))),
              boost::json::parse(R"({"north-works":"manager","river-plant":"operator"})"));
    // Unlike the role claims this one is a real boolean, so a string "false" would fail.
    EXPECT_EQ(id.at("vo_super_admin"), false);
    EXPECT_EQ(boost::json::parse(str(id.at("vo_partner_roles"))),
              boost::json::parse(R"({"acme-service":"manager"})"));
    const auto access = jwtPayload(QByteArray::fromStdString(str(result.at("AccessToken"))));
    // Expiry follows the harness clock, not the system's, which lets other tests age tokens by
    // moving the clock.
    EXPECT_EQ(access.at("exp").as_int64(), sim.now.toSecsSinceEpoch() + 3600);
    EXPECT_EQ(str(access.at("token_use")), "access");
}

// Account errors come as status 400, with the type both in the body and in a header. The table
// pairs each situation with its type; malformed requests follow after it.
TEST(UserPool, RefusalsCarryThePoolsErrorTypeAndMessage)
{
    SimHarness sim;
    struct Case {
        const char *what;
        QString email, password;
        const char *type;
    };
    // The two reset rows use the same account. With the right password the caller learns that a
    // reset is due; with a wrong one the answer is the ordinary refusal, so the account's state is
    // not given away.
    const Case cases[] = {
        {"wrong password", QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("nope"),
         "NotAuthorizedException"},
        {"unknown user looks like a wrong password", QStringLiteral("ghost@demo.vorantis.test"),
         QStringLiteral("x"), "NotAuthorizedException"},
        {"reset required", QStringLiteral("reset@demo.vorantis.test"), QStringLiteral("Forgotten-1"),
         "PasswordResetRequiredException"},
        {"reset required, but only told to who knows the password",
         QStringLiteral("reset@demo.vorantis.test"), QStringLiteral("guess"), "NotAuthorizedException"},
    };
    for (const Case &c : cases) {
        const SimResponse r = sim.srpSignIn(c.email, c.password);
        EXPECT_EQ(r.status, 400) << c.what;
        EXPECT_EQ(str(r.json().at("__type")), c.type) << c.what;
        EXPECT_FALSE(str(r.json().at("message")).empty()) << c.what;
        // Compared by prefix, so the header may carry more text after the type.
        EXPECT_TRUE(r.header("x-amzn-errortype").startsWith(c.type)) << c.what;
    }
    const SimResponse badClient =
        sim.pool("InitiateAuth", {{"ClientId", "someoneelse"}, {"AuthFlow", "USER_SRP_AUTH"}});
    EXPECT_EQ(str(badClient.json().at("__type")), "ResourceNotFoundException");
    // This request lacks the X-Amz-Target header, which names the operation in this protocol, so
    // the body alone cannot be acted on.
    const SimResponse noTarget = sim.send("POST", QStringLiteral("/cognito/"), "{}");
    EXPECT_EQ(noTarget.status, 400);
    // Here the target is valid and the body is not JSON, so the failure is about parsing and gets
    // its own type.
    const SimResponse garbage =
        sim.send("POST", QStringLiteral("/cognito/"), "not json",
                 {{"X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth"}});
    EXPECT_EQ(str(garbage.json().at("__type")), "SerializationException");
}

// Goes through sign-in, forgotten password and confirmation, comparing answers for a known and an
// unknown login at each step. A difference in fields, format or message would tell a caller which
// accounts exist.
TEST(UserPool, UnknownUsersAreAnsweredLikeKnownOnes)
{
    SimHarness sim;
    // Starts a sign-in with a fresh SRP client and returns a copy of the challenge parameters. No
    // password is needed, because this first step happens before any proof.
    auto challenge = [&](const char *login) {
        srp::Client client(sim.backend().accounts().poolName());
        const SimResponse r = sim.pool(
            "InitiateAuth",
            {{"AuthFlow", "USER_SRP_AUTH"},
             {"AuthParameters", {{"USERNAME", login}, {"SRP_A", client.largeAHex().toStdString()}}}});
        EXPECT_EQ(r.status, 200) << login;
        EXPECT_EQ(str(r.json().at("ChallengeName")), "PASSWORD_VERIFIER");
        return r.json().at("ChallengeParameters").as_object();
    };
    // Keeps the keys in the order they arrive, so the comparison also catches fields sent in
    // another order.
    auto keys = [](const boost::json::object &o) {
        std::vector<std::string> out;
        for (const auto &kv : o)
            out.emplace_back(kv.key());
        return out;
    };
    // Replaces each hex digit with "h" and keeps everything else, so two ids compare by length and
    // punctuation alone: "3f-a9" becomes "hh-hh". The cast is needed because isxdigit is undefined
    // for negative char values.
    auto shape = [](std::string hex) {
        for (char &c : hex)
            c = std::isxdigit(static_cast<unsigned char>(c)) ? 'h' : c;
        return hex;
    };
    const auto known = challenge("operator@demo.vorantis.test");
    const auto ghost = challenge("ghost@demo.vorantis.test");
    // The same unknown login with a capital letter: it must count as the same one, as it would for
    // a real account.
    const auto ghostAgain = challenge("Ghost@demo.vorantis.test");
    const auto other = challenge("other-ghost@demo.vorantis.test");
    EXPECT_EQ(keys(ghost), keys(known));
    EXPECT_EQ(shape(str(ghost.at("USER_ID_FOR_SRP"))), shape(str(known.at("USER_ID_FOR_SRP"))));
    // Salts are 16 random-looking bytes in hex without leading zeros: any length up to 32.
    for (const auto *salt : {&known.at("SALT"), &ghost.at("SALT"), &other.at("SALT")})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9a-f][0-9a-f]{0,31}$"))
                        .match(QString::fromStdString(str(*salt)))
                        .hasMatch())
            << str(*salt);
    // The same unknown login gets the same salt and id every time; another one does not.
    EXPECT_EQ(ghost.at("SALT"), ghostAgain.at("SALT"));
    EXPECT_EQ(ghost.at("USER_ID_FOR_SRP"), ghostAgain.at("USER_ID_FOR_SRP"));
    // The server's public value is new for each exchange, for unknown logins too; a repeated one
    // would stand out just as a changing salt would.
    EXPECT_NE(ghost.at("SRP_B"), ghostAgain.at("SRP_B"));
    EXPECT_NE(ghost.at("SALT"), other.at("SALT"));
    // Its answer fails exactly like a wrong password.
    const SimResponse wrong =
        sim.srpSignIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("nope"));
    const SimResponse unknown =
        sim.srpSignIn(QStringLiteral("ghost@demo.vorantis.test"), QStringLiteral("nope"));
    EXPECT_EQ(unknown.status, wrong.status);
    // The whole body is compared, so even a difference in wording would fail.
    EXPECT_EQ(unknown.body, wrong.body);

    // A forgotten password: the same answer, with an address masked the same way.
    const SimResponse forgotKnown = sim.pool("ForgotPassword", {{"Username", "operator@demo.vorantis.test"}});
    const SimResponse forgotGhost = sim.pool("ForgotPassword", {{"Username", "ghost@elsewhere.test"}});
    // A login without an "@" has no address of its own to mask, and still must get an answer that
    // looks like the others.
    const SimResponse forgotId = sim.pool("ForgotPassword", {{"Username", "no-such-user-id"}});
    for (const SimResponse *r : {&forgotKnown, &forgotGhost, &forgotId}) {
        ASSERT_EQ(r->status, 200);
        const std::string destination = str(r->json().at("CodeDeliveryDetails").at("Destination"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^.\\*\\*\\*@.\\*\\*\\*$"))
                        .match(QString::fromStdString(destination))
                        .hasMatch())
            << destination;
    }
    // The mask keeps the first letter of the name and of the domain: "operator" at "demo" becomes
    // "o***@d***".
    EXPECT_EQ(str(forgotKnown.json().at("CodeDeliveryDetails").at("Destination")), "o***@d***");
    EXPECT_EQ(str(forgotGhost.json().at("CodeDeliveryDetails").at("Destination")), "g***@e***");
    // Asking again gives the identical body, so an invented address does not give itself away by
    // changing.
    EXPECT_EQ(sim.pool("ForgotPassword", {{"Username", "no-such-user-id"}}).body, forgotId.body);

    // Confirming a reset: an unknown login fails exactly like a known one with a wrong code.
    auto confirm = [&](const char *login) {
        return sim.pool(
            "ConfirmForgotPassword",
            {{"Username", login}, {"ConfirmationCode", "not-a-code"}, {"Password", "Fresh-pass-1"}});
    };
    // The operator has asked for a reset above, so this is a known account with a code outstanding
    // and a wrong one entered. The ghost login has none, yet must fail alike.
    const SimResponse confirmKnown = confirm("operator@demo.vorantis.test");
    const SimResponse confirmGhost = confirm("ghost@demo.vorantis.test");
    EXPECT_EQ(confirmGhost.status, confirmKnown.status);
    EXPECT_EQ(confirmGhost.body, confirmKnown.body);
    EXPECT_EQ(str(confirmGhost.json().at("__type")), "CodeMismatchException");
}

// Performs the SRP exchange step by step instead of through the harness helper, because the
// timestamp that is signed has to differ from the one that is sent.
TEST(UserPool, SignatureIsSingleUseAndBoundToTheTimestamp)
{
    SimHarness sim;
    srp::Client client(sim.backend().accounts().poolName());
    const SimResponse init = sim.pool("InitiateAuth", {{"AuthFlow", "USER_SRP_AUTH"},
                                                       {"AuthParameters",
                                                        {{"USERNAME", "operator@demo.vorantis.test"},
                                                         {"SRP_A", client.largeAHex().toStdString()}}}});
    ASSERT_EQ(init.status, 200);
    const auto &p = init.json().at("ChallengeParameters").as_object();
    const QString userId = QString::fromStdString(str(p.at("USER_ID_FOR_SRP")));
    const QString block = QString::fromStdString(str(p.at("SECRET_BLOCK")));
    // The key comes from the password and both sides' public values. It is bound to the user id
    // the pool returned, not to the e-mail that was typed in.
    const auto key = client.passwordAuthenticationKey(userId, QStringLiteral("Operator-demo-1"),
                                                      QString::fromStdString(str(p.at("SRP_B"))),
                                                      QString::fromStdString(str(p.at("SALT"))));
    ASSERT_TRUE(key);
    // Takes the time to send and the stamp to sign separately. Equal values make a proper answer,
    // different ones a signature that does not fit its message.
    auto answer = [&](const QDateTime &when, const QString &signedStamp) {
        const QByteArray sig =
            srp::signature(*key, sim.backend().accounts().poolName(), userId, block.toLatin1(), signedStamp);
        return sim.pool("RespondToAuthChallenge", {{"ChallengeName", "PASSWORD_VERIFIER"},
                                                   {"ChallengeResponses",
                                                    {{"USERNAME", userId.toStdString()},
                                                     {"PASSWORD_CLAIM_SECRET_BLOCK", block.toStdString()},
                                                     {"TIMESTAMP", srp::timestamp(when).toStdString()},
                                                     {"PASSWORD_CLAIM_SIGNATURE", sig.toStdString()}}}});
    };
    // Signed over another timestamp than the one sent: refused, and the exchange is spent.
    EXPECT_EQ(answer(sim.now, srp::timestamp(sim.now.addSecs(1))).status, 400);
    // Both stamps agree now and the key is right, so on a fresh exchange this would be the correct
    // answer. It fails because the first attempt used up the secret block.
    const SimResponse replay = answer(sim.now, srp::timestamp(sim.now));
    EXPECT_EQ(replay.status, 400);
    EXPECT_EQ(str(replay.json().at("__type")), "NotAuthorizedException");
}

// Covers an account with a temporary password: the sign-in ends in a challenge, and tokens follow
// only once a new password is set.
TEST(UserPool, NewPasswordChallengeSetsThePassword)
{
    SimHarness sim;
    const SimResponse r =
        sim.srpSignIn(QStringLiteral("new@demo.vorantis.test"), QStringLiteral("Temporary-1"));
    // Success here does not mean signed in; the answer carries a challenge and a session instead
    // of tokens.
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(str(r.json().at("ChallengeName")), "NEW_PASSWORD_REQUIRED");
    const std::string session = str(r.json().at("Session"));
    const auto &params = r.json().at("ChallengeParameters").as_object();
    // Both parameters are strings that hold JSON, so they are parsed a second time before their
    // type is checked.
    EXPECT_TRUE(boost::json::parse(str(params.at("userAttributes"))).is_object());
    EXPECT_TRUE(boost::json::parse(str(params.at("requiredAttributes"))).is_array());

    // Both attempts send the same session: a password refused by the policy must leave the
    // challenge open for another try.
    auto respond = [&](const char *password) {
        return sim.pool(
            "RespondToAuthChallenge",
            {{"ChallengeName", "NEW_PASSWORD_REQUIRED"},
             {"Session", session},
             {"ChallengeResponses", {{"USERNAME", "new@demo.vorantis.test"}, {"NEW_PASSWORD", password}}}});
    };
    const SimResponse weak = respond("short");
    EXPECT_EQ(str(weak.json().at("__type")), "InvalidPasswordException");
    const SimResponse done = respond("Brand-new-2024");
    ASSERT_EQ(done.status, 200) << done.body.toStdString();
    EXPECT_TRUE(done.json().as_object().contains("AuthenticationResult"));
    EXPECT_FALSE(sim.signIn(QStringLiteral("new@demo.vorantis.test"), QStringLiteral("Brand-new-2024"))
                     .idToken.isEmpty());
    // The temporary password must stop working once it has been replaced.
    EXPECT_EQ(sim.srpSignIn(QStringLiteral("new@demo.vorantis.test"), QStringLiteral("Temporary-1")).status,
              400);
}

// The sign-in screen states the password rules and checks them before it
// sends; the pool takes exactly the passwords the screen lets through, so a
// password the screen accepted is never refused at the end, nor one it
// refused taken when sent another way.
TEST(UserPool, ThePoolTakesExactlyThePasswordsTheSignInScreenLetsThrough)
{
    // UTF-16 literals, because QString counts length in code units and some candidates go beyond
    // ASCII. Most of them break or stretch a single rule, so a disagreement points to that rule.
    const std::vector<const char16_t *> candidates{
        u"Brand-new-2",           // eleven characters
        u"Brandnew2024",          // no symbol
        u"brand-new-2024",        // no capital
        u"BRAND-NEW-2024",        // no small letter
        u"Brand-new-abcd",        // no digit
        u"\u00c4rger-im-werk1", // a capital, but not an ASCII one
        u"Brand new 2024",        // a blank is a symbol
        u"Br\u00e4ndnew2024",    // so is a letter beyond ASCII
        u"Brandnew202\U0001F600", // eleven and a pair of code units: thirteen
        u"Brand-new-2024",
    };
    SimHarness sim;
    const SimResponse r = sim.srpSignIn(QStringLiteral("new@demo.vorantis.test"), QStringLiteral("Temporary-1"));
    ASSERT_EQ(str(r.json().at("ChallengeName")), "NEW_PASSWORD_REQUIRED");
    const std::string session = str(r.json().at("Session"));
    // Answers the one challenge with the given password, sent as UTF-8. The loop calls it only for
    // passwords that should be refused, so the session lasts through all of them.
    const auto respond = [&](const QString &password) {
        return sim.pool("RespondToAuthChallenge",
                        {{"ChallengeName", "NEW_PASSWORD_REQUIRED"},
                         {"Session", session},
                         {"ChallengeResponses",
                          {{"USERNAME", "new@demo.vorantis.test"}, {"NEW_PASSWORD", password.toStdString()}}}});
    };
    // Remembers the first accepted password without sending it. Sending it at once would complete
    // the challenge, and later candidates could no longer be refused on the same session.
    std::optional<QString> firstTaken;
    for (const char16_t *c : candidates) {
        const QString password = QString::fromUtf16(c);
        SCOPED_TRACE(password.toStdString());
        // The expected verdict comes from the screen's own check and is not written into the
        // table, so a change to the rules on one side alone fails here.
        const bool screenTakes = !validateNewPassword(password).has_value();
        EXPECT_EQ(sim::Accounts::passwordMeetsPolicy(password), screenTakes);
        if (!screenTakes) {
            // Refused over the wire too, with the pool's own words; the challenge stays open.
            const SimResponse refused = respond(password);
            EXPECT_EQ(str(refused.json().at("__type")), "InvalidPasswordException");
            // Ties the pool's message to the stated minimum length; raising the minimum means
            // changing this text as well.
            EXPECT_TRUE(QString::fromStdString(str(refused.json().at("message"))).contains(u"at least 12"));
        } else if (!firstTaken) {
            firstTaken = password;
        }
    }
    // If the screen refused every candidate, the two checks could agree all the way and the
    // accepting case would never run.
    ASSERT_TRUE(firstTaken);
    // The session has been through all the refusals by now, and must still take a good password.
    const SimResponse taken = respond(*firstTaken);
    EXPECT_EQ(taken.status, 200) << taken.body.toStdString();
}

TEST(UserPool, RefreshGivesNewTokensWithoutANewRefreshToken)
{
    SimHarness sim;
    const SignedIn first =
        sim.signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1"));
    ASSERT_FALSE(first.refreshToken.isEmpty());
    // Ten minutes on, so that the new token's issue time differs from the first one's; handing
    // back the old token would be noticed.
    sim.now = sim.now.addSecs(600);
    const SimResponse r =
        sim.pool("InitiateAuth", {{"AuthFlow", "REFRESH_TOKEN_AUTH"},
                                  {"AuthParameters", {{"REFRESH_TOKEN", first.refreshToken.toStdString()}}}});
    ASSERT_EQ(r.status, 200);
    const auto &a = r.json().at("AuthenticationResult").as_object();
    // The caller has to keep the refresh token it already holds, as none comes with the answer.
    EXPECT_FALSE(a.contains("RefreshToken"));
    EXPECT_EQ(jwtPayload(QByteArray::fromStdString(str(a.at("IdToken")))).at("iat").as_int64(),
              sim.now.toSecsSinceEpoch());

    const SimResponse bad = sim.pool("InitiateAuth", {{"AuthFlow", "REFRESH_TOKEN_AUTH"},
                                                      {"AuthParameters", {{"REFRESH_TOKEN", "forged"}}}});
    EXPECT_EQ(str(bad.json().at("__type")), "NotAuthorizedException");
}

// Takes the reset from request to new sign-in. The failing attempts come first and must not use up
// the code, since the successful one sends the same code afterwards.
TEST(UserPool, ForgottenPasswordCodeFromTheMailboxResetsIt)
{
    SimHarness sim;
    const SimResponse start = sim.pool("ForgotPassword", {{"Username", "reset@demo.vorantis.test"}});
    ASSERT_EQ(start.status, 200);
    EXPECT_EQ(str(start.json().at("CodeDeliveryDetails").at("DeliveryMedium")), "EMAIL");
    // The simulated mailbox stands in for the e-mail, so the test gets the code the way a user
    // would.
    const SimResponse mail = sim.get(QStringLiteral("/sim/mailbox?to=reset%40demo.vorantis.test"));
    const auto &messages = mail.json().at("messages").as_array();
    // Exactly one message, so the code read below belongs to this request and not to an earlier
    // one.
    ASSERT_EQ(messages.size(), 1u);
    const std::string code = str(messages[0].at("code"));

    auto confirm = [&](const char *user, const std::string &c, const char *password) {
        return sim.pool("ConfirmForgotPassword",
                        {{"Username", user}, {"ConfirmationCode", c}, {"Password", password}});
    };
    EXPECT_EQ(str(confirm("reset@demo.vorantis.test", "000000x", "Fresh-pass-1").json().at("__type")),
              "CodeMismatchException");
    // The code is genuine but was sent to someone else, so it must not work for this login.
    EXPECT_EQ(str(confirm("nobody@demo.vorantis.test", code, "Fresh-pass-1").json().at("__type")),
              "CodeMismatchException");
    // Correct code, poor password: the complaint is about the password, and the code stays usable
    // for the next attempt.
    EXPECT_EQ(str(confirm("reset@demo.vorantis.test", code, "weak").json().at("__type")),
              "InvalidPasswordException");
    // Blanks around the code are ignored, as they easily come along when it is pasted from a mail.
    const SimResponse ok = confirm("reset@demo.vorantis.test", " " + code + " ", "Fresh-pass-1");
    EXPECT_EQ(ok.status, 200) << ok.body.toStdString();
    EXPECT_FALSE(sim.signIn(QStringLiteral("reset@demo.vorantis.test"), QStringLiteral("Fresh-pass-1"))
                     .idToken.isEmpty());
    // The code was right a moment ago and the password meets the policy, so the refusal shows that
    // a code works once. It reads as a mismatch, not as an expiry.
    EXPECT_EQ(str(confirm("reset@demo.vorantis.test", code, "Again-pass-2").json().at("__type")),
              "CodeMismatchException");
}

TEST(UserPool, ResetCodeExpires)
{
    SimHarness sim;
    sim.pool("ForgotPassword", {{"Username", "operator@demo.vorantis.test"}});
    const std::string code = str(sim.get(QStringLiteral("/sim/mailbox?to=operator@demo.vorantis.test"))
                                     .json()
                                     .at("messages")
                                     .as_array()
                                     .at(0)
                                     .at("code"));
    // Two hours is beyond the code's lifetime. The code itself is correct and unused, so age is
    // the only reason left to refuse it.
    sim.now = sim.now.addSecs(2 * 3600);
    const SimResponse r = sim.pool("ConfirmForgotPassword", {{"Username", "operator@demo.vorantis.test"},
                                                             {"ConfirmationCode", code},
                                                             {"Password", "Fresh-pass-1"}});
    // A late code has its own type, different from a mistyped one, so the client can suggest
    // asking for a new code.
    EXPECT_EQ(str(r.json().at("__type")), "ExpiredCodeException");
}

} // namespace
} // namespace vo::test

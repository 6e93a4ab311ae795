/*
 * Follows a sign-in attempt through its steps without a network: the challenge, state and nonce of
 * one AuthorizationAttempt go into the authorization URL, the state is compared when the redirect
 * returns, and the nonce when the token is read. The same attempt must therefore be passed to each
 * step. Failures arrive as AuthorizationError, whose kind tells a cancelled sign-in from a refused
 * one or a wrong state.
 */
#include "lib/oidc/authorization.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace oidc;

namespace {

// Builds just enough of a JWT for checkNonce: an empty header object, the given claims and a
// placeholder signature, so that only the claims differ between cases.
QString tokenWith(const QJsonObject &claims)
{
    auto seg = [](const QByteArray &b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(seg("{}") + '.' + seg(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + ".s");
}

TEST(Pkce, S256ChallengeMatchesAnIndependentDigest)
{
    // Expected value from `openssl dgst -sha256 -binary | base64` in URL form without padding.
    const AuthorizationAttempt a{"dBjftJeZ4CVP-mJ92K9ZsEi5W7NdfUJMNxdBqSLM1gFc", "s", "n"};
    EXPECT_EQ(a.codeChallenge(), "ThVxZlpet7AeCUN0_j863mJ5vQ4clRQ9qtkPC7I2KCw");

    const auto x = AuthorizationAttempt::create(), y = AuthorizationAttempt::create();
    // PKCE allows no verifier shorter than 43 characters, which is the length of 32 bytes in
    // unpadded base64url.
    EXPECT_GE(x.codeVerifier.size(), 43);
    EXPECT_NE(x.state, y.state);
    EXPECT_NE(x.nonce, y.nonce);
}

TEST(Pkce, AuthorizationUrlCarriesChallengeStateNonceAndEncodedHint)
{
    const auto attempt = AuthorizationAttempt::create();
    AuthorizationRequest r{QUrl("http://127.0.0.1:4000/idp/oauth2/authorize"), "client", "http://127.0.0.1:5000/callback",
                           {"openid", "email", "profile"}, "a+b@x.test", "login", {{"identity_provider", "Google"}}};
    const QUrlQuery q(authorizationUrl(r, attempt));
    EXPECT_EQ(q.queryItemValue("code_challenge_method"), "S256");
    EXPECT_EQ(q.queryItemValue("code_challenge"), attempt.codeChallenge());
    EXPECT_EQ(q.queryItemValue("state"), attempt.state);
    EXPECT_EQ(q.queryItemValue("nonce"), attempt.nonce);
    // FullyDecoded undoes the percent-encoding, so the hint and the space-separated scopes compare
    // as plain text.
    EXPECT_EQ(q.queryItemValue("login_hint", QUrl::FullyDecoded), "a+b@x.test");
    EXPECT_EQ(q.queryItemValue("scope", QUrl::FullyDecoded), "openid email profile");
    EXPECT_FALSE(q.hasQueryItem("code_verifier")); // the verifier stays with us

    // An empty hint must remove the parameter altogether, not send it without a value.
    r.loginHint.clear();
    EXPECT_FALSE(QUrlQuery(authorizationUrl(r, attempt)).hasQueryItem("login_hint"));
}

TEST(Redirect, StateAndNonceAreChecked)
{
    const auto attempt = AuthorizationAttempt::create();
    const QString base = "http://127.0.0.1:5000/callback?";
    EXPECT_EQ(codeFromRedirect(QUrl(base + "code=abc&state=" + attempt.state), attempt), "abc");

    struct Case {
        QString query;
        AuthorizationError::Kind kind;
    };
    // A missing state counts as a wrong one, even beside a code. Errors are sorted into kinds
    // under the right state, and a right state with neither code nor error is malformed.
    const Case cases[] = {
        {"code=abc&state=someone-else", AuthorizationError::Kind::StateMismatch},
        {"code=abc", AuthorizationError::Kind::StateMismatch},
        {"error=access_denied&state=" + attempt.state, AuthorizationError::Kind::Cancelled},
        {"error=server_error&state=" + attempt.state, AuthorizationError::Kind::Refused},
        {"state=" + attempt.state, AuthorizationError::Kind::Malformed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        // Caught by hand because EXPECT_THROW would not let the kind and the message be examined.
        try {
            codeFromRedirect(QUrl(base + c.query), attempt);
            ADD_FAILURE() << "accepted";
        } catch (const AuthorizationError &e) {
            EXPECT_EQ(e.kind, c.kind);
            EXPECT_EQ(QString(e.what()).indexOf("abc"), -1); // the code never reaches the message
        }
    }

    EXPECT_NO_THROW(checkNonce(tokenWith({{"nonce", attempt.nonce}}), attempt));
    EXPECT_THROW(checkNonce(tokenWith({{"nonce", "other"}}), attempt), AuthorizationError);
    // A token without the claim must fail just as one with a different value does.
    EXPECT_THROW(checkNonce(tokenWith({}), attempt), AuthorizationError);
}

} // namespace

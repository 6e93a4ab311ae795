// The staff identity provider: discovery, the login page, the code exchange
// with PKCE, and ID tokens that verify against the published keys.

#include "tests/sim/sim_harness.h"

#include <QCryptographicHash>
#include <QUrlQuery>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

// Longer than the 43 characters PKCE asks for at least. The same verifier serves every sign-in
// here, so tests that need a mismatch alter it on purpose.
const QByteArray kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk-extra-entropy";
// Nothing has to listen on this address: the tests read the code from the redirect's Location
// header and do not follow it.
const QString kRedirect = QStringLiteral("http://127.0.0.1:53682/callback");

// The S256 challenge: the SHA-256 of the verifier in URL-safe base64 without padding. A 32-byte
// hash gives 43 characters; the trailing "=" that ordinary base64 would add must go, or the
// provider's comparison fails.
QByteArray challengeOf(const QByteArray &verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Encodes names and values separately and joins them with "&", so that reserved characters in a
// value cannot split it. The state "st&a=te/+1" goes out as "st%26a%3Dte%2F%2B1". The result also
// serves as a query string for the login page.
QByteArray form(const QList<QPair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &f : fields)
        out += (out.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(f.first) + '=' +
               QUrl::toPercentEncoding(f.second);
    return out;
}

const QList<QPair<QByteArray, QByteArray>> kForm{{"Content-Type", "application/x-www-form-urlencoded"}};

// The fields common to the login page and its form post. The state is full of reserved characters
// on purpose: it comes back intact only if both directions encode and decode properly.
QList<QPair<QString, QString>> authorizeFields(const QString &redirect = kRedirect)
{
    return {{QStringLiteral("client_id"), QString::fromLatin1(sim::kAppClientId)},
            {QStringLiteral("redirect_uri"), redirect},
            {QStringLiteral("state"), QStringLiteral("st&a=te/+1")},
            {QStringLiteral("code_challenge"), QString::fromLatin1(challengeOf(kVerifier))},
            {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
            {QStringLiteral("scope"), QStringLiteral("openid email profile")},
            {QStringLiteral("identity_provider"), QStringLiteral("Google")}};
}

// Signs in on the login page and gives the code from the redirect.
QString authorize(SimHarness &sim, const QString &email, const QString &password)
{
    auto fields = authorizeFields();
    fields << qMakePair(QStringLiteral("email"), email) << qMakePair(QStringLiteral("password"), password);
    const SimResponse r = sim.send("POST", QStringLiteral("/idp/oauth2/authorize"), form(fields), kForm);
    // A failed sign-in does not redirect, so callers recognise it by the empty code.
    if (r.status != 302)
        return {};
    const QUrl location(QString::fromUtf8(r.header("location")));
    const QUrlQuery q(location);
    // The code and state must be added to the redirect address as a query, with the rest of the
    // address left as it was requested.
    EXPECT_EQ(location.toString(QUrl::RemoveQuery), kRedirect);
    EXPECT_EQ(q.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), QStringLiteral("st&a=te/+1"));
    return q.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
}

// Trades a code for tokens. The redirect is a parameter because it has to equal the one the code
// was issued for, and one test sends another.
SimResponse exchange(SimHarness &sim, const QString &code, const QByteArray &verifier,
                     const QString &redirect = kRedirect)
{
    return sim.send("POST", QStringLiteral("/idp/oauth2/token"),
                    form({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                          {QStringLiteral("client_id"), QString::fromLatin1(sim::kAppClientId)},
                          {QStringLiteral("code"), code},
                          {QStringLiteral("redirect_uri"), redirect},
                          {QStringLiteral("code_verifier"), QString::fromLatin1(verifier)}}),
                    kForm);
}

// Checks the token as an outside client would: builds an RSA public key from the published modulus
// and exponent, then verifies the SHA-256 signature with OpenSSL. The provider's own signing code
// plays no part.
bool verifiesWithJwks(const QByteArray &token, const boost::json::object &jwks)
{
    // Takes the first published key without matching key ids, which holds as long as the signing
    // key comes first in the set.
    const auto &key = jwks.at("keys").as_array().at(0).as_object();
    auto b64 = [](const boost::json::value &v) {
        return QByteArray::fromBase64(QByteArray::fromStdString(str(v)), QByteArray::Base64UrlEncoding);
    };
    // JWKS gives both numbers as unsigned big-endian bytes in URL-safe base64, which is the byte
    // order BN_bin2bn reads.
    const QByteArray n = b64(key.at("n")), e = b64(key.at("e"));
    BIGNUM *bn = BN_bin2bn(reinterpret_cast<const unsigned char *>(n.constData()), int(n.size()), nullptr);
    BIGNUM *be = BN_bin2bn(reinterpret_cast<const unsigned char *>(e.constData()), int(e.size()), nullptr);
    // The builder refers to the pushed numbers until the parameters are made, so bn and be must
    // not be freed before OSSL_PARAM_BLD_to_param.
    OSSL_PARAM_BLD *bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be);
    OSSL_PARAM *params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY *pkey = nullptr;
    EVP_PKEY_fromdata_init(pctx);
    EVP_PKEY_fromdata(pctx, &pkey, EVP_PKEY_PUBLIC_KEY, params);
    const auto parts = token.split('.');
    // The signature covers the first two parts in their encoded form, with the dot between them.
    // Decoding them first would give other bytes, and no signature would match.
    const QByteArray input = parts[0] + '.' + parts[1];
    const QByteArray sig = QByteArray::fromBase64(parts[2], QByteArray::Base64UrlEncoding);
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    // pkey stays null if the key could not be built, so it is tested first. OpenSSL returns 1 for
    // success, 0 for a mismatch and possibly a negative value for an error; comparing with 1 keeps
    // an error from counting as true.
    const bool ok =
        pkey && EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, pkey) == 1 &&
        EVP_DigestVerify(md, reinterpret_cast<const unsigned char *>(sig.constData()), size_t(sig.size()),
                         reinterpret_cast<const unsigned char *>(input.constData()),
                         size_t(input.size())) == 1;
    // The result is already stored, so success and failure both pass through these frees. They
    // accept null, which covers a key that was never made.
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(pkey);
    EVP_PKEY_CTX_free(pctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(bn);
    BN_free(be);
    return ok;
}

TEST(IdentityProvider, DiscoveryNamesTheEndpointsUnderTheIssuer)
{
    SimHarness sim;
    const SimResponse r = sim.get(QStringLiteral("/idp/.well-known/openid-configuration"));
    ASSERT_EQ(r.status, 200);
    // The issuer is taken from the running harness, so the expected addresses follow wherever it
    // is served.
    const std::string issuer = sim.url(QStringLiteral("/idp")).toString().toStdString();
    EXPECT_EQ(str(r.json().at("issuer")), issuer);
    EXPECT_EQ(str(r.json().at("authorization_endpoint")), issuer + "/oauth2/authorize");
    EXPECT_EQ(str(r.json().at("token_endpoint")), issuer + "/oauth2/token");
    // Compares the whole array: S256 must be offered and nothing beside it, the plain method
    // included.
    EXPECT_EQ(r.json().at("code_challenge_methods_supported"), boost::json::array{"S256"});
    EXPECT_EQ(sim.get(QStringLiteral("/idp/.well-known/jwks.json")).status, 200);
}

TEST(IdentityProvider, LoginPageRefusesUnsafeRequestsAndEscapesWhatItEchoes)
{
    SimHarness sim;
    // Fetches the login page with the given fields in the query. It adds response_type, which the
    // shared fields leave out because the form post does without it.
    auto page = [&](QList<QPair<QString, QString>> fields) {
        fields << qMakePair(QStringLiteral("response_type"), QStringLiteral("code"));
        return sim.get(QStringLiteral("/idp/oauth2/authorize?") + QString::fromLatin1(form(fields)));
    };
    auto fields = authorizeFields();
    // The hint would close a quoted attribute and open a script element if it were echoed
    // unescaped.
    fields << qMakePair(QStringLiteral("login_hint"), QStringLiteral("\"><script>x</script>"));
    const SimResponse ok = page(fields);
    ASSERT_EQ(ok.status, 200);
    EXPECT_TRUE(ok.header("content-type").startsWith("text/html"));
    EXPECT_TRUE(ok.body.contains("<form"));
    // Looks for the bare tag anywhere in the page, so giving the page an inline script of its own
    // would fail here as well.
    EXPECT_FALSE(ok.body.contains("<script>"));

    EXPECT_EQ(page(authorizeFields(QStringLiteral("https://evil.example/cb"))).status, 400)
        << "foreign redirect";
    auto noPkce = authorizeFields();
    // Only the method is dropped and the challenge itself stays, so a challenge without a named
    // method must not pass.
    noPkce.removeIf([](const auto &f) { return f.first == QLatin1String("code_challenge_method"); });
    EXPECT_EQ(str(page(noPkce).json().at("error")), "invalid_request");
    EXPECT_EQ(page(authorizeFields(QStringLiteral("vorantis://callback"))).status, 200)
        << "the app's own scheme";
    // Loopback addresses are taken with any port, by name and by IPv6 too, since a desktop client
    // listens on whatever port it gets.
    for (const char *allowed :
         {"vorantis.beta://callback", "http://localhost:4711/callback", "http://[::1]:4711/callback"})
        EXPECT_EQ(page(authorizeFields(QString::fromLatin1(allowed))).status, 200) << allowed;
    for (const char *refused :
         {"vbscript:msgbox(1)", "ftp://127.0.0.1/cb", "javascript:alert(1)", "data:text/html,x",
          "file:///tmp/cb", "evil://callback", "http://127.0.0.1.evil.example/cb", "http://evil.example/cb"})
        EXPECT_EQ(page(authorizeFields(QString::fromLatin1(refused))).status, 400) << refused;
}

// Each failed exchange gets a code of its own, because a code does not survive a failed attempt.
TEST(IdentityProvider, CodeExchangeChecksPkceAndIssuesVerifiableTokens)
{
    SimHarness sim;
    EXPECT_TRUE(authorize(sim, QStringLiteral("super@vorantis.test"), QStringLiteral("wrong")).isEmpty());

    // A wrong verifier spends the code.
    const QString first =
        authorize(sim, QStringLiteral("super@vorantis.test"), QStringLiteral("Super-demo-1"));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(str(exchange(sim, first, kVerifier + "x").json().at("error")), "invalid_grant");
    // The verifier is right this time, so the refusal shows that the first attempt used up the
    // code.
    EXPECT_EQ(exchange(sim, first, kVerifier).status, 400);

    const QString second =
        authorize(sim, QStringLiteral("super@vorantis.test"), QStringLiteral("Super-demo-1"));
    // This address is a loopback one as well; it is refused because it differs from the one the
    // code was issued for.
    EXPECT_EQ(
        str(exchange(sim, second, kVerifier, QStringLiteral("http://127.0.0.1:1/other")).json().at("error")),
        "invalid_grant");

    const QString third =
        authorize(sim, QStringLiteral("super@vorantis.test"), QStringLiteral("Super-demo-1"));
    const SimResponse tokens = exchange(sim, third, kVerifier);
    ASSERT_EQ(tokens.status, 200) << tokens.body.toStdString();
    EXPECT_EQ(tokens.json().at("expires_in"), 3600);
    const QByteArray id = QByteArray::fromStdString(str(tokens.json().at("id_token")));
    EXPECT_EQ(jwtPayload(id).at("vo_super_admin"), true);
    EXPECT_TRUE(
        verifiesWithJwks(id, sim.get(QStringLiteral("/idp/.well-known/jwks.json")).json().as_object()));
    // The backend must accept the provider's ID token as a bearer, so the two have to agree on
    // keys and issuer.
    EXPECT_EQ(sim.get(QStringLiteral("/me"), id).status, 200);
    EXPECT_EQ(exchange(sim, third, kVerifier).status, 400) << "a code is used once";

    // The refresh grant needs neither a code nor a verifier, just the client id and the refresh
    // token from the exchange.
    const SimResponse refreshed =
        sim.send("POST", QStringLiteral("/idp/oauth2/token"),
                 form({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                       {QStringLiteral("client_id"), QString::fromLatin1(sim::kAppClientId)},
                       {QStringLiteral("refresh_token"),
                        QString::fromStdString(str(tokens.json().at("refresh_token")))}}),
                 kForm);
    EXPECT_EQ(refreshed.status, 200);
    EXPECT_FALSE(str(refreshed.json().at("id_token")).empty());
}

} // namespace
} // namespace vo::test

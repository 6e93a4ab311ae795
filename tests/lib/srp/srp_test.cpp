// SRP maths against vectors produced by the user pool's own JavaScript client
// (tools/srp-fixtures), on both sides of the exchange.

#include "lib/srp/srp.h"

#include <QFile>

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace {

// Numbers stay as hex text, just as the fixture file has them, and are turned into bytes only
// where a call needs that.
struct Case {
    QString label, poolName, userId, password, saltHex, smallAHex, largeAHex, smallBHex, largeBHex, kHex,
        uHex, xHex, verifierHex, keyHex, secretBlock, timestamp, signature;
};

// Supplies the parameters of the suite below. If the file cannot be opened the list is empty and
// the parameterised tests would have nothing to run, which is why HasCases demands at least three
// entries.
std::vector<Case> loadCases()
{
    QFile f(QStringLiteral(VO_SOURCE_DIR "/tests/fixtures/srp/cases.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const auto root = boost::json::parse(f.readAll().toStdString()).as_object();
    std::vector<Case> out;
    for (const auto &v : root.at("cases").as_array()) {
        const auto &o = v.as_object();
        auto s = [&](const char *k) { return QString::fromStdString(std::string(o.at(k).as_string())); };
        // Filled by position. Every field is a QString, so a swapped pair would still compile;
        // keep this order the same as in Case.
        out.push_back({s("label"), s("poolName"), s("userId"), s("password"), s("saltHex"), s("smallAHex"),
                       s("largeAHex"), s("smallBHex"), s("largeBHex"), s("kHex"), s("uHex"), s("xHex"),
                       s("verifierHex"), s("keyHex"), s("secretBlock"), s("timestamp"), s("signature")});
    }
    return out;
}

// Puts a zero before an odd number of digits so that they pair up from the right: "abc" becomes
// "0abc", the bytes 0a and bc.
QByteArray bytesOfHex(const QString &hex)
{
    return QByteArray::fromHex((hex.size() % 2 ? QStringLiteral("0") + hex : hex).toLatin1());
}

// Brings a number to its shortest form: "00a1" gives "a1" and "00" gives "0", as the last digit is
// always left.
QString stripZeros(QString hex)
{
    while (hex.size() > 1 && hex.startsWith(QLatin1Char('0')))
        hex.remove(0, 1);
    return hex;
}

class SrpFixtures : public ::testing::TestWithParam<Case> {};

TEST(SrpFixtureFile, HasCases)
{
    EXPECT_GE(loadCases().size(), 3u);
}

TEST_P(SrpFixtures, ClientSideMatchesReference)
{
    const Case &c = GetParam();
    // Passing the private value from the fixture instead of letting the client pick one makes A,
    // and all that follows from it, repeatable.
    srp::Client client(c.poolName, bytesOfHex(c.smallAHex));
    EXPECT_EQ(client.largeAHex(), c.largeAHex);
    // The intermediate values are checked one by one, so a mismatch shows which step went wrong
    // and not merely that the final key differs.
    EXPECT_EQ(srp::detail::kHex(), c.kHex);
    EXPECT_EQ(srp::detail::uHex(c.largeAHex, c.largeBHex), c.uHex);
    EXPECT_EQ(srp::detail::xHex(c.poolName, c.userId, c.password, c.saltHex), c.xHex);

    const auto key = client.passwordAuthenticationKey(c.userId, c.password, c.largeBHex, c.saltHex);
    ASSERT_TRUE(key);
    EXPECT_EQ(QString::fromLatin1(key->toHex()), c.keyHex);
    EXPECT_EQ(srp::signature(*key, c.poolName, c.userId, c.secretBlock.toLatin1(), c.timestamp),
              c.signature.toLatin1());
}

TEST_P(SrpFixtures, ServerSideMatchesReference)
{
    const Case &c = GetParam();
    const auto cred = srp::makeCredential(c.poolName, c.userId, c.password, bytesOfHex(c.saltHex));
    // The fixture's verifier may carry leading zeros that the credential does not have, so they
    // are removed before comparing.
    EXPECT_EQ(cred.verifierHex, stripZeros(c.verifierHex));
    srp::Server server(c.poolName, cred.verifierHex, bytesOfHex(c.smallBHex));
    EXPECT_EQ(server.largeBHex(), c.largeBHex);
    // The server sees only A and the verifier, never the password, and must still reach the key
    // that the client test expects.
    const auto key = server.passwordAuthenticationKey(c.largeAHex);
    ASSERT_TRUE(key);
    EXPECT_EQ(QString::fromLatin1(key->toHex()), c.keyHex);
}

// Google Test allows only letters, digits and underscores in these names, so dashes are replaced.
// The label is copied first because replace changes the string in place.
INSTANTIATE_TEST_SUITE_P(Reference, SrpFixtures, ::testing::ValuesIn(loadCases()), [](const auto &info) {
    return QString(info.param.label).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
});

TEST(Srp, RandomExchangeAgreesAndWrongPasswordDoesNot)
{
    const QString pool = QStringLiteral("Pool1");
    const auto cred = srp::makeCredential(pool, QStringLiteral("u1"), QStringLiteral("right"));
    // No fixed private values this time: both sides choose their own, so the agreement cannot
    // depend on the fixtures.
    srp::Server server(pool, cred.verifierHex);
    srp::Client client(pool);
    const auto serverKey = server.passwordAuthenticationKey(client.largeAHex());
    const auto good = client.passwordAuthenticationKey(QStringLiteral("u1"), QStringLiteral("right"),
                                                       server.largeBHex(), cred.saltHex);
    // A wrong password is no error on the client's side. It still gets a key, just not the one the
    // server has.
    const auto bad = client.passwordAuthenticationKey(QStringLiteral("u1"), QStringLiteral("wrong"),
                                                      server.largeBHex(), cred.saltHex);
    ASSERT_TRUE(serverKey && good && bad);
    EXPECT_EQ(*serverKey, *good);
    EXPECT_NE(*serverKey, *bad);
}

TEST(Srp, RejectsDegenerateOrMalformedNumbers)
{
    const QString pool = QStringLiteral("P");
    const auto cred = srp::makeCredential(pool, QStringLiteral("u"), QStringLiteral("p"));
    srp::Server server(pool, cred.verifierHex);
    srp::Client client(pool);
    // A or B equal to 0 or N would let an attacker fix the shared secret.
    const QString nHex = QStringLiteral(
        "ffffffffffffffffc90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74020bbea63b139b22514a08798e3404dd"
        "ef9519b3cd3a431b302b0a6df25f14374fe1356d6d51c245e485b576625e7ec6f44c42e9a637ed6b0bff5cb6f406b7ed"
        "ee386bfb5a899fa5ae9f24117c4b1fe649286651ece45b3dc2007cb8a163bf0598da48361c55d39a69163fa8fd24cf5f"
        "83655d23dca3ad961c62f356208552bb9ed529077096966d670c354e4abc9804f1746c08ca18217c32905e462e36ce3b"
        "e39e772c180e86039b2783a2ec07a28fb5c55df06f4c52c9de2bcbf6955817183995497cea956ae515d2261898fa0510"
        "15728e5a8aaac42dad33170d04507a33a85521abdf1cba64ecfb850458dbef0a8aea71575d060c7db3970f85a6e1e4c7"
        "abf5ae8cdb0933d71e8c94e04a25619dcee3d2261ad2ee6bf12ffa06d98a0864d87602733ec86a64521f2b18177b200c"
        "bbe117577a615d6c770988c0bad946e208e24fa074e5ab3143db5bfce0fd108e4b82d120a93ad2caffffffffffffffff");
    // Zero, N itself (which is zero modulo N), text that is not hex, nothing at all and a signed
    // number. Both sides must return no key for each of them.
    for (const QString &bad :
         {QStringLiteral("0"), nHex, QStringLiteral("xyz"), QString(), QStringLiteral("-5")}) {
        EXPECT_FALSE(server.passwordAuthenticationKey(bad)) << bad.left(8).toStdString();
        EXPECT_FALSE(
            client.passwordAuthenticationKey(QStringLiteral("u"), QStringLiteral("p"), bad, cred.saltHex))
            << bad.left(8).toStdString();
    }
}

TEST(Srp, TimestampIsEnglishWithUnpaddedDay)
{
    // The day has no leading zero while hours, minutes and seconds do: "Mar 5 04:05:06".
    EXPECT_EQ(srp::timestamp(QDateTime(QDate(2026, 3, 5), QTime(4, 5, 6), Qt::UTC)),
              QStringLiteral("Thu Mar 5 04:05:06 UTC 2026"));
    EXPECT_EQ(srp::timestamp(QDateTime(QDate(2026, 12, 20), QTime(23, 0, 9), Qt::UTC)),
              QStringLiteral("Sun Dec 20 23:00:09 UTC 2026"));
    // The pool name is what follows the underscore in the pool id.
    EXPECT_EQ(srp::poolNameFromPoolId(QStringLiteral("eu-west-1_AbC12")), QStringLiteral("AbC12"));
}

TEST(Srp, SignatureOfUndecodableBlockIsEmpty)
{
    // The block contains characters outside the base64 alphabet. QByteArray::fromBase64 skips
    // those by default, so an empty result needs strict decoding.
    EXPECT_TRUE(srp::signature(QByteArray(16, 'k'), QStringLiteral("P"), QStringLiteral("u"),
                               "@@@not base64@@@", QStringLiteral("t"))
                    .isEmpty());
}

} // namespace

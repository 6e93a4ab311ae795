/*
 * Carries out both sides of an SRP password exchange on OpenSSL big numbers. makeCredential()
 * turns a password into a salt and a verifier; a Client then offers A, a Server built from the
 * verifier offers B, and each side's passwordAuthenticationKey() combines the other's number with
 * its own secret into the same 16-byte key. signature() uses such a key to sign the names, a
 * secret block and a timestamp. Both sides must hash the same bytes in the same order, so the
 * number format of padded() and the order of joined fields are part of the protocol.
 */
#include "lib/srp/srp.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace srp {

// Owners of OpenSSL's numbers. They are named, not file-local: the states of
// Client and Server, types the whole program may see, hold them.
namespace bn {
// BN_clear_free wipes the digits before freeing them, as these numbers include secret exponents
// and values derived from the password.
struct BnFree {
    void operator()(BIGNUM *b) const { BN_clear_free(b); }
};
struct CtxFree {
    void operator()(BN_CTX *c) const { BN_CTX_free(c); }
};
} // namespace bn

using Bn = std::unique_ptr<BIGNUM, bn::BnFree>;
using Ctx = std::unique_ptr<BN_CTX, bn::CtxFree>;

namespace {

// The modulus N of all the group arithmetic. Verifiers depend on it, so a change makes stored ones
// useless.
constexpr const char *kNHex =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AAAC42DAD33170D04507A33A85521ABDF1CBA64ECFB850458DBEF0A8AEA71575D060C7DB3970F85A6E1E4C7"
    "ABF5AE8CDB0933D71E8C94E04A25619DCEE3D2261AD2EE6BF12FFA06D98A0864D87602733EC86A64521F2B18177B200C"
    "BBE117577A615D6C770988C0BAD946E208E24FA074E5AB3143DB5BFCE0FD108E4B82D120A93AD2CAFFFFFFFFFFFFFFFF";

// Enters the key derivation as HKDF's info value; another text gives another key, so both sides
// must agree on it.
constexpr const char kInfo[] = "Caldera Derived Key";


// Throws when OpenSSL has no memory, so callers use the number without a null check.
Bn newBn()
{
    Bn b(BN_new());
    if (!b)
        throw std::bad_alloc();
    return b;
}

Ctx newCtx()
{
    Ctx c(BN_CTX_new());
    if (!c)
        throw std::bad_alloc();
    return c;
}

// Parses unsigned hexadecimal text; none for anything else.
std::optional<Bn> fromHex(const QString &hex)
{
    if (hex.isEmpty())
        return std::nullopt;
    // BN_hex2bn alone would accept a leading minus and read "12xy" as 0x12, so the text is checked
    // first.
    for (QChar c : hex)
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return std::nullopt;
    // Given a null pointer, BN_hex2bn allocates the number itself; the returned Bn becomes its
    // owner.
    BIGNUM *raw = nullptr;
    const QByteArray latin = hex.toLatin1();
    if (BN_hex2bn(&raw, latin.constData()) == 0)
        return std::nullopt;
    return Bn(raw);
}

// Reads the bytes as a big-endian unsigned number; empty input gives zero.
Bn fromBytes(const QByteArray &bytes)
{
    Bn b(BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), nullptr));
    if (!b)
        throw std::bad_alloc();
    return b;
}

// Lower-case hexadecimal without leading zeros, as the pool writes numbers.
QString toHex(const BIGNUM *b)
{
    if (BN_is_zero(b))
        return QStringLiteral("0");
    // OpenSSL writes whole bytes in upper case: 0x1F0 comes out as "01F0" and leaves here as
    // "1f0". The text is OpenSSL's allocation, hence OPENSSL_free.
    char *s = BN_bn2hex(b);
    QString out = QString::fromLatin1(s).toLower();
    OPENSSL_free(s);
    while (out.startsWith(QLatin1Char('0')) && out.size() > 1)
        out.remove(0, 1);
    return out;
}

// Big-endian bytes with a leading zero byte when the top bit is set, so that the
// number reads as positive; the form every hash of the protocol covers.
QByteArray padded(const BIGNUM *b)
{
    QByteArray out(BN_num_bytes(b), '\0');
    BN_bn2bin(b, reinterpret_cast<unsigned char *>(out.data()));
    // 0x7F stays 7F, 0x80 becomes 00 80, and zero, which has no bytes at all, becomes a single 00.
    if (out.isEmpty() || (static_cast<unsigned char>(out.at(0)) & 0x80))
        out.prepend('\0');
    return out;
}

QByteArray sha256(const QByteArray &data)
{
    QByteArray out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
           reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    // Starts as the room for the largest digest; HMAC sets it to the real length, 32 for SHA-256,
    // and the buffer is cut to that.
    unsigned int len = EVP_MAX_MD_SIZE;
    QByteArray out(int(len), '\0');
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()),
              reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
              reinterpret_cast<unsigned char *>(out.data()), &len))
        throw std::runtime_error("HMAC-SHA256 failed");
    out.resize(int(len));
    return out;
}

// Derives 16 bytes with HKDF over SHA-256, extract and expand in one call.
QByteArray hkdf16(const QByteArray &ikm, const QByteArray &salt)
{
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr),
                                                          EVP_KDF_free);
    if (!kdf)
        throw std::runtime_error("HKDF unavailable");
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()),
                                                                  EVP_KDF_CTX_free);
    char digest[] = "SHA256";
    // The parameters take non-const pointers and copy nothing, so these buffers must live until
    // the derivation is done.
    QByteArray ikmCopy = ikm, saltCopy = salt;
    QByteArray info(kInfo);
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikmCopy.data(), size_t(ikmCopy.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltCopy.data(), size_t(saltCopy.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), size_t(info.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(16, '\0');
    // A context that could not be created is caught here too, before it is used.
    if (!ctx || EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                               params) != 1)
        throw std::runtime_error("HKDF failed");
    return out;
}

Bn hashToBn(const QByteArray &data)
{
    return fromBytes(sha256(data));
}

// The constants of the protocol: modulus N, generator g and multiplier k, which is the hash of N
// and g.
struct Group {
    Bn N;
    Bn g;
    Bn k;
};

const Group &group()
{
    // Built once, on first use; C++ makes concurrent first callers wait for it. N begins with byte
    // FF, so padded() puts 00 before it in the hash for k, while g goes in as the single byte 02.
    static const Group grp = [] {
        Group gr{*fromHex(QString::fromLatin1(kNHex)), newBn(), newBn()};
        BN_set_word(gr.g.get(), 2);
        gr.k = hashToBn(padded(gr.N.get()) + padded(gr.g.get()));
        return gr;
    }();
    return grp;
}

// A comes first on both sides; swapping the two would give a different u and so a different key.
Bn computeU(const BIGNUM *A, const BIGNUM *B)
{
    return hashToBn(padded(A) + padded(B));
}

Bn computeX(const QString &poolName, const QString &userId, const QString &password, const BIGNUM *salt)
{
    // Pool name and user id are joined without a separator: "abc", "joe" and "pw" hash as
    // "abcjoe:pw". The digest then follows the salt as its raw 32 bytes, without going through
    // padded().
    const QByteArray inner = sha256((poolName + userId + QLatin1Char(':') + password).toUtf8());
    return hashToBn(padded(salt) + inner);
}

Bn modExp(const BIGNUM *base, const BIGNUM *exp, BN_CTX *ctx)
{
    Bn r = newBn();
    if (!BN_mod_exp(r.get(), base, exp, group().N.get(), ctx))
        throw std::runtime_error("BN_mod_exp failed");
    return r;
}

// S is the key material and u the HKDF salt.
QByteArray keyFrom(const BIGNUM *S, const BIGNUM *u)
{
    return hkdf16(padded(S), padded(u));
}

// Catches multiples of N as well as zero itself: 0, N and 2N all leave remainder 0.
bool isZeroModN(const BIGNUM *v, BN_CTX *ctx)
{
    Bn r = newBn();
    BN_nnmod(r.get(), v, group().N.get(), ctx);
    return BN_is_zero(r.get());
}

} // namespace

// Cuts at the first underscore, so later ones stay: "eu_a_b" gives "a_b". An id without one is
// returned whole.
QString poolNameFromPoolId(const QString &poolId)
{
    const int i = poolId.indexOf(QLatin1Char('_'));
    return i < 0 ? poolId : poolId.mid(i + 1);
}

// The names come from fixed tables, so the locale has no effect. The day is not padded but the
// time is, as in "Tue Mar 5 07:04:09 UTC 2024". The text is part of the signed message, so its
// form must not change. `when` must be valid.
QString timestamp(const QDateTime &when)
{
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime utc = when.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    // dayOfWeek() and month() count from 1, the tables from 0.
    return QStringLiteral("%1 %2 %3 %4:%5:%6 UTC %7")
        .arg(QLatin1String(days[d.dayOfWeek() - 1]), QLatin1String(months[d.month() - 1]))
        .arg(d.day())
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}

QByteArray signature(const QByteArray &key, const QString &poolName, const QString &userId,
                     const QByteArray &secretBlockBase64, const QString &timestamp)
{
    const auto block =
        QByteArray::fromBase64Encoding(secretBlockBase64, QByteArray::AbortOnBase64DecodingErrors);
    // An empty result means the block was not valid Base64; a real signature is 44 characters
    // long.
    if (!block)
        return {};
    // The block enters as decoded bytes, the other parts as UTF-8, all without separators.
    const QByteArray message = poolName.toUtf8() + userId.toUtf8() + *block + timestamp.toUtf8();
    return hmacSha256(key, message).toBase64();
}

bool signaturesEqual(const QByteArray &a, const QByteArray &b)
{
    // CRYPTO_memcmp takes the same time wherever the first difference lies. It reads one length
    // from both buffers, so the sizes are compared first.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray randomBytes(int n)
{
    QByteArray out(n, '\0');
    // Throws on failure, as the buffer would otherwise go out as a predictable run of zeros.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), n) != 1)
        throw std::runtime_error("no random bytes available");
    return out;
}

// ---- client ----

struct Client::State {
    // The secret exponent, which stays inside this object.
    Bn a;
    Bn A;
};

// An empty smallA means 128 fresh random bytes; a given one makes the exchange repeatable. A = g^a
// mod N is computed once and kept, since both largeAHex() and the hash u need it.
Client::Client(QString poolName, const QByteArray &smallA)
    : m_poolName(std::move(poolName)),
      m_state(new State{fromBytes(smallA.isEmpty() ? randomBytes(128) : smallA), nullptr})
{
    Ctx ctx = newCtx();
    m_state->A = modExp(group().g.get(), m_state->a.get(), ctx.get());
}

Client::~Client()
{
    delete m_state;
}
// The source is left without a state, so it may only be destroyed or assigned to; its other
// methods would dereference null.
Client::Client(Client &&o) noexcept
    : m_poolName(std::move(o.m_poolName)), m_state(std::exchange(o.m_state, nullptr))
{}
Client &Client::operator=(Client &&o) noexcept
{
    // Swapping hands the old state to the source, whose destructor frees it.
    std::swap(m_poolName, o.m_poolName);
    std::swap(m_state, o.m_state);
    return *this;
}

QString Client::largeAHex() const
{
    return toHex(m_state->A.get());
}

std::optional<QByteArray> Client::passwordAuthenticationKey(const QString &userId, const QString &password,
                                                            const QString &largeBHex,
                                                            const QString &saltHex) const
{
    auto B = fromHex(largeBHex);
    auto salt = fromHex(saltHex);
    if (!B || !salt)
        return std::nullopt;
    Ctx ctx = newCtx();
    const Group &grp = group();
    // SRP has the client stop when B is a multiple of N.
    if (isZeroModN(B->get(), ctx.get()))
        return std::nullopt;
    Bn u = computeU(m_state->A.get(), B->get());
    // With u = 0 the term u * x would drop out of the exponent.
    if (BN_is_zero(u.get()))
        return std::nullopt;
    Bn x = computeX(m_poolName, userId, password, salt->get());
    // S = (B - k * g^x) ^ (a + u * x) mod N
    Bn gx = modExp(grp.g.get(), x.get(), ctx.get());
    Bn kgx = newBn();
    BN_mod_mul(kgx.get(), grp.k.get(), gx.get(), grp.N.get(), ctx.get());
    Bn base = newBn();
    // Takes k * g^x back out of B and leaves g^b. The result is kept within 0 to N-1: with N = 23,
    // B = 5 and k * g^x = 12, the difference -7 becomes 16.
    BN_mod_sub(base.get(), B->get(), kgx.get(), grp.N.get(), ctx.get());
    Bn exp = newBn();
    // The exponent is left at full length: reducing it mod N would change the power, since
    // exponents do not repeat with period N.
    BN_mul(exp.get(), u.get(), x.get(), ctx.get());
    BN_add(exp.get(), exp.get(), m_state->a.get());
    Bn S = modExp(base.get(), exp.get(), ctx.get());
    // A wrong password is not noticed here; it gives a different key, and the signatures made with
    // it do not match.
    return keyFrom(S.get(), u.get());
}

// ---- server ----

Credential makeCredential(const QString &poolName, const QString &userId, const QString &password,
                          const QByteArray &saltBytes)
{
    // 16 random bytes unless the caller supplies a salt.
    Bn salt = fromBytes(saltBytes.isEmpty() ? randomBytes(16) : saltBytes);
    Ctx ctx = newCtx();
    Bn x = computeX(poolName, userId, password, salt.get());
    Bn v = modExp(group().g.get(), x.get(), ctx.get());
    // toHex() drops leading zeros of the salt, which does no harm: computeX() hashes the number
    // through padded(), so the same x comes from the parsed text.
    return {toHex(salt.get()), toHex(v.get())};
}

// v and B stay null when the verifier could not be parsed.
struct Server::State {
    Bn v;
    Bn b;
    Bn B;
};

Server::Server(QString poolName, const QString &verifierHex, const QByteArray &smallB)
    : m_poolName(std::move(poolName)),
      m_state(new State{nullptr, fromBytes(smallB.isEmpty() ? randomBytes(128) : smallB), nullptr})
{
    auto v = fromHex(verifierHex);
    // The object still exists after a bad verifier, but largeBHex() is then empty and
    // passwordAuthenticationKey() returns none.
    if (!v)
        return;
    m_state->v = std::move(*v);
    Ctx ctx = newCtx();
    const Group &grp = group();
    // B = k * v + g^b mod N
    Bn kv = newBn();
    // Mixes the verifier into B. With N = 23, k * v = 12 and g^b = 16, B is 28 mod 23 = 5, from
    // which a client that knows x recovers 16.
    BN_mod_mul(kv.get(), grp.k.get(), m_state->v.get(), grp.N.get(), ctx.get());
    Bn gb = modExp(grp.g.get(), m_state->b.get(), ctx.get());
    m_state->B = newBn();
    BN_mod_add(m_state->B.get(), kv.get(), gb.get(), grp.N.get(), ctx.get());
}

Server::~Server()
{
    delete m_state;
}
// As with Client, the moved-from object has no state and may only be destroyed or assigned to.
Server::Server(Server &&o) noexcept
    : m_poolName(std::move(o.m_poolName)), m_state(std::exchange(o.m_state, nullptr))
{}
Server &Server::operator=(Server &&o) noexcept
{
    std::swap(m_poolName, o.m_poolName);
    std::swap(m_state, o.m_state);
    return *this;
}

QString Server::largeBHex() const
{
    return m_state->B ? toHex(m_state->B.get()) : QString();
}

std::optional<QByteArray> Server::passwordAuthenticationKey(const QString &largeAHex) const
{
    auto A = fromHex(largeAHex);
    if (!A || !m_state->B)
        return std::nullopt;
    Ctx ctx = newCtx();
    // A multiple of N would make S zero whatever the verifier is, so the key would say nothing
    // about the password.
    if (isZeroModN(A->get(), ctx.get()))
        return std::nullopt;
    Bn u = computeU(A->get(), m_state->B.get());
    // With u = 0, v^u is 1 and the verifier would drop out of S.
    if (BN_is_zero(u.get()))
        return std::nullopt;
    // S = (A * v^u) ^ b mod N
    Bn vu = modExp(m_state->v.get(), u.get(), ctx.get());
    Bn base = newBn();
    // A * v^u equals g^(a + u * x), as v is g^x. Raised to b, it is the S the client reaches by
    // raising g^b to a + u * x.
    BN_mod_mul(base.get(), A->get(), vu.get(), group().N.get(), ctx.get());
    Bn S = modExp(base.get(), m_state->b.get(), ctx.get());
    return keyFrom(S.get(), u.get());
}

namespace detail {

// This and the next two functions give the intermediate numbers as hexadecimal text, computed by
// the same helpers the exchange uses.
QString kHex()
{
    return toHex(group().k.get());
}

QString uHex(const QString &largeAHex, const QString &largeBHex)
{
    auto A = fromHex(largeAHex);
    auto B = fromHex(largeBHex);
    // Empty when either text is not hexadecimal, which differs from a zero result, written as "0".
    return A && B ? toHex(computeU(A->get(), B->get()).get()) : QString();
}

QString xHex(const QString &poolName, const QString &userId, const QString &password, const QString &saltHex)
{
    auto salt = fromHex(saltHex);
    return salt ? toHex(computeX(poolName, userId, password, salt->get()).get()) : QString();
}

} // namespace detail

} // namespace srp

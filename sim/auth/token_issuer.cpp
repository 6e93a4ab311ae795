/*
 * Signs and verifies JSON Web Tokens with RS256 and publishes the public half of the key. Issuers
 * start out sharing one RSA key per process, held through OpenSSL's reference count, until
 * useNewKey gives an issuer its own. sign and verify both work over the encoded header and payload
 * text, and jwks exports the modulus and exponent that match the current key.
 */
#include "sim/auth/token_issuer.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace sim {

namespace {

// OpenSSL allocates the number because bn starts as null, so it is freed here. The bytes are
// big-endian without leading zeros, as a JWK wants them: 65537 becomes 01 00 01.
QByteArray bnParam(EVP_PKEY *key, const char *name)
{
    BIGNUM *bn = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &bn))
        return {};
    QByteArray out(BN_num_bytes(bn), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char *>(out.data()));
    BN_free(bn);
    return out;
}

} // namespace

// Owns one reference to the key, not necessarily the key alone; the destructor gives back just
// that one.
struct TokenIssuer::Key {
    EVP_PKEY *pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

// JWT parts carry no padding: the single byte FF becomes "_w", not "_w==".
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

TokenIssuer::TokenIssuer() : m_key(std::make_unique<Key>())
{
    // One key per process, made on first use: generating RSA keys is slow, and
    // every issuer of one stand-in run signs alike.
    static EVP_PKEY *const processKey = [] {
        EVP_PKEY *k = EVP_RSA_gen(2048);
        if (!k)
            throw std::runtime_error("cannot generate the token signing key");
        return k;
    }();
    // Each issuer takes its own reference; without it, the first one destroyed would free the key
    // under the others.
    EVP_PKEY_up_ref(processKey);
    m_key->pkey = processKey;
}

TokenIssuer::~TokenIssuer() = default;

// Affects this issuer only. Tokens it signed before no longer verify here, and the key id stays
// the same. The new key is made before the old one is released, so a failure leaves the issuer
// usable.
void TokenIssuer::useNewKey()
{
    EVP_PKEY *k = EVP_RSA_gen(2048);
    if (!k)
        throw std::runtime_error("cannot generate a token signing key");
    EVP_PKEY_free(m_key->pkey);
    m_key->pkey = k;
}

QByteArray TokenIssuer::sign(const boost::json::object &claims) const
{
    const boost::json::object header{{"alg", "RS256"}, {"typ", "JWT"}, {"kid", kKeyId}};
    const QByteArray input = base64Url(QByteArray::fromStdString(boost::json::serialize(header))) + '.' +
                             base64Url(QByteArray::fromStdString(boost::json::serialize(claims)));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The first EVP_DigestSign call, with a null buffer, only asks for the size; the second one
    // signs. For a 2048-bit key that is 256 bytes, or 342 base64url characters.
    size_t len = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key->pkey) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(input.constData()),
                       size_t(input.size())) != 1)
        throw std::runtime_error("cannot sign a token");
    QByteArray sig(qsizetype(len), '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len,
                       reinterpret_cast<const unsigned char *>(input.constData()), size_t(input.size())) != 1)
        throw std::runtime_error("cannot sign a token");
    sig.resize(qsizetype(len));
    return input + '.' + base64Url(sig);
}

// Checks the form, algorithm and signature before it parses the payload, so claims are read only
// from a token this key signed. Each failure gives nullopt without a reason.
std::optional<boost::json::object> TokenIssuer::verify(const QByteArray &token, std::string_view use,
                                                       const QDateTime &now) const
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return std::nullopt;
    const auto opts = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                      QByteArray::AbortOnBase64DecodingErrors;
    const QByteArray::FromBase64Result hr = QByteArray::fromBase64Encoding(parts[0], opts),
                                       pr = QByteArray::fromBase64Encoding(parts[1], opts),
                                       sr = QByteArray::fromBase64Encoding(parts[2], opts);
    const QByteArray *header = hr ? &hr.decoded : nullptr, *payload = pr ? &pr.decoded : nullptr,
                     *sig = sr ? &sr.decoded : nullptr;
    if (!header || !payload || !sig)
        return std::nullopt;
    boost::system::error_code ec;
    const auto h = boost::json::parse(std::string_view(header->constData(), size_t(header->size())), ec);
    // The algorithm is fixed; the header can only agree with it, not choose another.
    if (ec || !h.is_object() || h.as_object().if_contains("alg") == nullptr ||
        h.as_object().at("alg") != "RS256")
        return std::nullopt;
    // The signature covers the encoded text as received, so nothing is serialized again.
    const QByteArray input = parts[0] + '.' + parts[1];
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key->pkey) != 1 ||
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(sig->constData()),
                         size_t(sig->size()), reinterpret_cast<const unsigned char *>(input.constData()),
                         size_t(input.size())) != 1)
        return std::nullopt;
    auto p = boost::json::parse(std::string_view(payload->constData(), size_t(payload->size())), ec);
    if (ec || !p.is_object())
        return std::nullopt;
    auto &claims = p.as_object();
    const auto *exp = claims.if_contains("exp");
    const auto *tokenUse = claims.if_contains("token_use");
    // A token is already expired in the second exp names: 1000 passes at 999 but not at 1000. An
    // exp with a fraction is refused.
    if (!exp || !exp->is_int64() || exp->as_int64() <= now.toSecsSinceEpoch())
        return std::nullopt;
    // Stops a token made for one use from passing as another.
    if (!tokenUse || !tokenUse->is_string() || tokenUse->as_string() != use)
        return std::nullopt;
    return std::move(claims);
}

// Only the public numbers n and e are exported, never the private part.
boost::json::object TokenIssuer::jwks() const
{
    const QByteArray n = base64Url(bnParam(m_key->pkey, OSSL_PKEY_PARAM_RSA_N));
    const QByteArray e = base64Url(bnParam(m_key->pkey, OSSL_PKEY_PARAM_RSA_E));
    boost::json::object key{{"kty", "RSA"},  {"alg", "RS256"},       {"use", "sig"},
                            {"kid", kKeyId}, {"n", n.toStdString()}, {"e", e.toStdString()}};
    return {{"keys", boost::json::array{key}}};
}

} // namespace sim

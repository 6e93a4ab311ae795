/*
 * Builds WebAuthn registration and assertion responses as JSON, using libcbor for the binary
 * structures and OpenSSL for keys and signatures. create replaces the key pair and credential id
 * and resets the counter, and assert_ then signs with that state, so create has to run first for
 * the response to carry a credential id. Both pair client data JSON with binary authenticator
 * data, and binary parts leave as unpadded base64url.
 */
#include "tests/support/software_authenticator.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <cbor.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <new>

namespace vo::test {

namespace {

// A missing key or a value that is not a string gives an empty string instead of an exception.
std::string textAt(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// Takes over the caller's reference: the item is released here, so it must not be used afterwards.
// The bytes are copied before the buffer libcbor allocated is freed.
QByteArray serialised(cbor_item_t *item)
{
    unsigned char *buffer = nullptr;
    size_t capacity = 0;
    const size_t length = cbor_serialize_alloc(item, &buffer, &capacity);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(length));
    std::free(buffer);
    cbor_decref(&item);
    return out;
}

// CBOR stores a negative integer n as -1 - n, so -7 is written as 6 and -1 as 0.
cbor_item_t *coseInteger(int value)
{
    return value < 0 ? cbor_build_negint16(uint16_t(-1 - value)) : cbor_build_uint16(uint16_t(value));
}

// The map takes its own reference and cbor_move gives up the caller's, which leaves the map as
// sole owner of a freshly built key and value.
void put(cbor_item_t *map, cbor_item_t *key, cbor_item_t *value)
{
    if (!cbor_map_add(map, cbor_pair{cbor_move(key), cbor_move(value)}))
        throw std::bad_alloc();
}

} // namespace

SoftwareAuthenticator::SoftwareAuthenticator() : m_key(EVP_EC_gen("P-256")) {}

SoftwareAuthenticator::~SoftwareAuthenticator()
{
    EVP_PKEY_free(m_key);
}

QByteArray SoftwareAuthenticator::publicKeyDer() const
{
    unsigned char *der = nullptr;
    // Given a null pointer, i2d_PUBKEY allocates the buffer itself, hence the OPENSSL_free below.
    const int n = i2d_PUBKEY(m_key, &der);
    QByteArray out(reinterpret_cast<const char *>(der), n);
    OPENSSL_free(der);
    return out;
}

QByteArray SoftwareAuthenticator::b64(const QByteArray &b)
{
    return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray SoftwareAuthenticator::noneAttestation(const QByteArray &authData)
{
    cbor_item_t *object = cbor_new_definite_map(3);
    put(object, cbor_build_string("fmt"), cbor_build_string("none"));
    put(object, cbor_build_string("attStmt"), cbor_new_definite_map(0));
    put(object, cbor_build_string("authData"),
        cbor_build_bytestring(reinterpret_cast<cbor_data>(authData.constData()), size_t(authData.size())));
    return serialised(object);
}

boost::json::object SoftwareAuthenticator::create(const boost::json::object &options,
                                                  const CreationTweaks &tweaks)
{
    // The previous private key is gone after this, so an earlier credential can no longer be
    // asserted.
    EVP_PKEY_free(m_key);
    m_key = EVP_EC_gen("P-256");
    QByteArray rawId(16, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(rawId.data()), int(rawId.size()));
    credentialId = QString::fromLatin1(b64(rawId));
    counter = 0;

    const auto *rp = options.if_contains("rp");
    const QString rpId = QString::fromStdString(rp && rp->is_object() ? textAt(rp->get_object(), "id") : "");
    const boost::json::object clientData{
        {"type", tweaks.type.toStdString()},
        {"challenge", textAt(options, "challenge")},
        {"origin",
         (tweaks.origin.isEmpty() ? QStringLiteral("https://") + rpId : tweaks.origin).toStdString()},
        {"crossOrigin", false}};
    const QByteArray clientDataJson = QByteArray::fromStdString(boost::json::serialize(clientData));

    // The uncompressed point closes the SubjectPublicKeyInfo: 0x04, x, y.
    const QByteArray point = publicKeyDer().right(64);
    // A definite map accepts no more pairs than it was created for: a sixth put would throw, so
    // the size must change along with the entries.
    cbor_item_t *coseKey = cbor_new_definite_map(5);
    put(coseKey, coseInteger(1), coseInteger(2)); // kty: EC2
    put(coseKey, coseInteger(3), coseInteger(tweaks.alg));
    put(coseKey, coseInteger(-1), coseInteger(1)); // crv: P-256
    put(coseKey, coseInteger(-2), cbor_build_bytestring(reinterpret_cast<cbor_data>(point.constData()), 32));
    put(coseKey, coseInteger(-3),
        cbor_build_bytestring(reinterpret_cast<cbor_data>(point.constData() + 32), 32));

    QByteArray authData = QCryptographicHash::hash((tweaks.rpId.isEmpty() ? rpId : tweaks.rpId).toUtf8(),
                                                   QCryptographicHash::Sha256);
    // The credential data below is appended whatever the flags say, so a tweak that clears 0x40
    // leaves the flags and the content at odds.
    authData.append(char(tweaks.flags));
    authData.append(QByteArray(4, '\0'));  // signature counter
    authData.append(QByteArray(16, '\0')); // AAGUID: none given with a "none" attestation
    QByteArray idLength(2, '\0');
    // The id length is two bytes, high byte first: 16 becomes 00 10.
    qToBigEndian<quint16>(quint16(rawId.size()), idLength.data());
    authData.append(idLength + rawId + serialised(coseKey));

    return {{"id", credentialId.toStdString()},
            {"rawId", credentialId.toStdString()},
            {"type", "public-key"},
            {"response",
             {{"clientDataJSON", b64(clientDataJson).toStdString()},
              {"attestationObject", b64(noneAttestation(authData)).toStdString()},
              {"transports", boost::json::array{"internal"}}}},
            {"clientExtensionResults", boost::json::object{}}};
}

boost::json::object SoftwareAuthenticator::assert_(const boost::json::object &options, const QString &origin)
{
    // Unlike create, a missing rpId or challenge throws here, because at does not fall back to an
    // empty string.
    const QString rpId = QString::fromStdString(std::string(options.at("rpId").as_string()));
    const std::string challenge(options.at("challenge").as_string());
    const boost::json::object clientData{
        {"type", "webauthn.get"},
        {"challenge", challenge},
        {"origin", (origin.isEmpty() ? QStringLiteral("https://") + rpId : origin).toStdString()}};
    const QByteArray clientDataJson = QByteArray::fromStdString(boost::json::serialize(clientData));
    QByteArray authData = QCryptographicHash::hash(rpId.toUtf8(), QCryptographicHash::Sha256);
    authData.append(char(0x05)); // user present and verified
    QByteArray count(4, '\0');
    // Incremented before it is written, so the first assertion after create carries 1, above the 0
    // sent at registration.
    qToBigEndian<quint32>(++counter, count.data());
    authData.append(count);
    // The signature covers 37 bytes of authenticator data (32 hash, 1 flags, 4 counter) followed
    // by the 32-byte hash of the client data. The response must carry these same bytes, since
    // serialising the JSON again in another form would no longer match the signature.
    const QByteArray signature =
        sign(authData + QCryptographicHash::hash(clientDataJson, QCryptographicHash::Sha256));
    return {{"id", credentialId.toStdString()},
            {"rawId", credentialId.toStdString()},
            {"type", "public-key"},
            {"response",
             {{"clientDataJSON", b64(clientDataJson).toStdString()},
              {"authenticatorData", b64(authData).toStdString()},
              {"signature", b64(signature).toStdString()}}}};
}

QByteArray SoftwareAuthenticator::sign(const QByteArray &message) const
{
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    size_t len = 0;
    EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, m_key);
    // With no output buffer this call only reports the largest possible size. A DER-encoded ECDSA
    // signature varies in length, so the second call stores the real one in len and the array is
    // trimmed to it.
    EVP_DigestSign(md, nullptr, &len, reinterpret_cast<const unsigned char *>(message.constData()),
                   size_t(message.size()));
    QByteArray sig(int(len), '\0');
    EVP_DigestSign(md, reinterpret_cast<unsigned char *>(sig.data()), &len,
                   reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(md);
    sig.resize(int(len));
    return sig;
}

} // namespace vo::test

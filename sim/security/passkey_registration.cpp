/*
 * Checks a WebAuthn registration response that carries a "none" attestation and takes the new
 * credential out of it. The two base64url parts are decoded, the client data is compared with the
 * expected type, challenge and origin, and then the attestation object is opened as CBOR and its
 * authenticator data read. That reading moves a cursor over header, credential id, public key and
 * extensions, and must end exactly at the last byte. The first failure ends the check with its
 * reason in why. Map lookups yield pointers into the loaded CBOR tree, so the tree has to stay
 * owned while they are used.
 */
#include "sim/security/passkey_registration.h"

#include "sim/auth/passkeys.h"
#include "sim/auth/token_issuer.h"
#include "sim/server/json_io.h"
#include "lib/srp/srp.h"

#include <QCryptographicHash>
#include <QHash>
#include <QtEndian>

#include <boost/json.hpp>

#include <cbor.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <limits>
#include <memory>

namespace sim {

namespace {

// Authenticator data flags (WebAuthn, section 6.1).
constexpr quint8 kUserPresent = 0x01;
constexpr quint8 kBackupEligible = 0x08;
constexpr quint8 kBackedUp = 0x10;
constexpr quint8 kAttestedData = 0x40;
constexpr quint8 kExtensionData = 0x80;
// rpIdHash (32), flags (1), signCount (4).
constexpr qsizetype kAuthDataHeader = 37;
// The AAGUID is stepped over and not passed on to the caller.
constexpr qsizetype kAaguidBytes = 16;
constexpr int kMaxCredentialIdBytes = 1023;

// COSE: key type EC2, algorithm ES256, curve P-256 (RFC 9053).
constexpr qint64 kCoseKty = 1, kCoseAlg = 3, kCoseCrv = -1, kCoseX = -2, kCoseY = -3;
constexpr qint64 kCoseEc2 = 2, kCoseEs256 = -7, kCoseP256 = 1;

// cbor_decref takes the pointer's address because it sets the pointer to null once the item is
// freed; here that is the deleter's own parameter.
struct CborFree {
    void operator()(cbor_item_t *item) const { cbor_decref(&item); }
};
using CborItem = std::unique_ptr<cbor_item_t, CborFree>;

// Whether no array or map in the bytes claims more items than the bytes
// that follow it could hold (one byte each at least, two for a map's entry).
// libcbor sets aside room for all of a definite array or map as soon as it
// reads its head, so a few bytes could otherwise make it claim gigabytes.
bool sizesFit(cbor_data data, size_t size)
{
    struct Claim {
        uint64_t items = 0;
    };
    // Only the heads of definite arrays and maps report a size. Indefinite ones arrive through
    // other callbacks and leave the claim at 0.
    cbor_callbacks callbacks = cbor_empty_callbacks;
    callbacks.array_start = [](void *claim, size_t items) { static_cast<Claim *>(claim)->items = items; };
    callbacks.map_start = [](void *claim, size_t entries) {
        // Saturates where doubling would overflow; a wrapped product could look small and pass the
        // test below.
        static_cast<Claim *>(claim)->items = entries > SIZE_MAX / 2 ? SIZE_MAX : uint64_t(entries) * 2;
    };
    // The stream decoder takes one head or one whole definite string per call and builds no items,
    // so nested containers are met in turn without recursion.
    for (size_t at = 0; at < size;) {
        Claim claim;
        const cbor_decoder_result r = cbor_stream_decode(data + at, size - at, &callbacks, &claim);
        if (r.status != CBOR_DECODER_FINISHED || r.read == 0)
            return r.status == CBOR_DECODER_NEDATA; // cut short: cbor_load says so itself
        at += r.read;
        // For example, the five bytes 9a 00 ff ff ff announce an array of 16,777,215 items;
        // nothing follows the head, so the claim exceeds the 0 bytes left and is refused.
        if (claim.items > size - at)
            return false;
    }
    return true;
}

// The one CBOR item at `from` in `data`; `read` is how many bytes it took.
// None when the bytes there are not well-formed CBOR.
CborItem loadItem(const QByteArray &data, qsizetype from, size_t &read)
{
    // The first test also covers a cursor that already stands at the end, where there is no item
    // to read.
    if (from >= data.size() ||
        !sizesFit(reinterpret_cast<cbor_data>(data.constData() + from), size_t(data.size() - from)))
        return {};
    cbor_load_result result{};
    cbor_item_t *item =
        cbor_load(reinterpret_cast<cbor_data>(data.constData() + from), size_t(data.size() - from), &result);
    if (!item)
        return {};
    // Owned before the error test, so that the return there releases the item too.
    CborItem owned(item);
    if (result.error.code != CBOR_ERR_NONE)
        return {};
    // Bytes after the item are no error here. Callers use the count to move their cursor or to
    // insist that nothing follows.
    read = result.read;
    return owned;
}

std::optional<QString> cborText(const cbor_item_t *item)
{
    // An indefinite string is kept as separate chunks, so its handle would not point at the text.
    if (!cbor_isa_string(item) || !cbor_string_is_definite(item))
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(cbor_string_handle(item)),
                             qsizetype(cbor_string_length(item)));
}

std::optional<QByteArray> cborBytes(const cbor_item_t *item)
{
    if (!cbor_isa_bytestring(item) || !cbor_bytestring_is_definite(item))
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(cbor_bytestring_handle(item)),
                      qsizetype(cbor_bytestring_length(item)));
}

std::optional<qint64> cborInteger(const cbor_item_t *item)
{
    if (!cbor_isa_uint(item) && !cbor_isa_negint(item))
        return std::nullopt;
    const uint64_t raw = cbor_get_int(item);
    // Larger values do not fit a qint64. At the limit itself the negative case still works: -1 -
    // 9223372036854775807 is the lowest qint64.
    if (raw > uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    // CBOR stores a negative number as its distance below -1: the ES256 label -7 arrives as raw 6,
    // and -1 - 6 gives -7.
    return cbor_isa_uint(item) ? qint64(raw) : -1 - qint64(raw);
}

// The entries of a definite-length map, by key; none when a key is not of
// the expected kind or appears twice.
template <typename Key, typename ReadKey>
std::optional<QHash<Key, const cbor_item_t *>> mapEntries(const cbor_item_t *map, ReadKey readKey)
{
    if (!map || !cbor_isa_map(map) || !cbor_map_is_definite(map))
        return std::nullopt;
    // The values are borrowed from the map and add no reference, so the caller must keep the
    // owning item alive as long as it uses the hash.
    QHash<Key, const cbor_item_t *> out;
    const cbor_pair *pairs = cbor_map_handle(map);
    for (size_t i = 0; i < cbor_map_size(map); ++i) {
        const std::optional<Key> key = readKey(pairs[i].key);
        // Refusing a repeated key means no lookup depends on which of two values happened to win.
        if (!key || out.contains(*key))
            return std::nullopt;
        out.insert(*key, pairs[i].value);
    }
    return out;
}

QByteArray decodeBase64Url(const QString &text)
{
    auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // Malformed text gives an empty array just as empty text does; checkNoneAttestation refuses
    // both with one test for emptiness.
    return decoded ? *decoded : QByteArray();
}

// The credential public key (a COSE_Key) as a P-256 SubjectPublicKeyInfo.
std::optional<QByteArray> es256PublicKey(const cbor_item_t *coseKey, QString &why)
{
    const auto entries = mapEntries<qint64>(coseKey, cborInteger);
    if (!entries) {
        why = QStringLiteral("the credential public key is not a COSE key");
        return std::nullopt;
    }
    const auto integerAt = [&](qint64 label) -> std::optional<qint64> {
        // A missing label gives a null pointer, which must not reach the libcbor type tests.
        const cbor_item_t *v = entries->value(label);
        return v ? cborInteger(v) : std::nullopt;
    };
    const auto bytesAt = [&](qint64 label) -> std::optional<QByteArray> {
        const cbor_item_t *v = entries->value(label);
        return v ? cborBytes(v) : std::nullopt;
    };
    // An empty optional differs from every number, so a missing or non-integer algorithm is
    // refused here as well.
    if (integerAt(kCoseAlg) != kCoseEs256) {
        why = QStringLiteral("only ES256 keys are accepted");
        return std::nullopt;
    }
    // Both coordinates must be full 32-byte values, leading zeros included, because the DER built
    // below has fixed lengths.
    const std::optional<QByteArray> x = bytesAt(kCoseX), y = bytesAt(kCoseY);
    // Exactly the public parameters of an EC2 P-256 key: nothing else, no private part.
    if (entries->size() != 5 || integerAt(kCoseKty) != kCoseEc2 || integerAt(kCoseCrv) != kCoseP256 || !x ||
        !y || x->size() != 32 || y->size() != 32) {
        why = QStringLiteral("the credential public key is not a P-256 key");
        return std::nullopt;
    }
    // The fixed DER prefix of an uncompressed P-256 SubjectPublicKeyInfo.
    const QByteArray der =
        QByteArray::fromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200") + char(0x04) + *x + *y;
    // d2i_PUBKEY advances the pointer it is given, so it gets a separate one. The buffer is 26
    // prefix bytes, the 04 marker and two coordinates of 32 bytes, 91 in all.
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    // Parsing checks that the point lies on the curve.
    EVP_PKEY *parsed = d2i_PUBKEY(nullptr, &p, long(der.size()));
    const bool p256 = parsed && EVP_PKEY_is_a(parsed, "EC") && EVP_PKEY_get_bits(parsed) == 256;
    // Freeing null does nothing, so a failed parse needs no branch of its own.
    EVP_PKEY_free(parsed);
    if (!p256) {
        why = QStringLiteral("the credential public key is not a point on P-256");
        return std::nullopt;
    }
    return der;
}

bool clientDataFits(const QByteArray &clientData, const QByteArray &challenge, QString &why)
{
    // With an error code passed in, malformed JSON is reported through it and not thrown.
    boost::system::error_code ec;
    const boost::json::value parsed =
        boost::json::parse(std::string_view(clientData.constData(), size_t(clientData.size())), ec);
    if (ec || !parsed.is_object()) {
        why = QStringLiteral("clientDataJSON is not a JSON object");
        return false;
    }
    const boost::json::object &cd = parsed.get_object();
    if (stringAt(cd, "type") != QLatin1String("webauthn.create")) {
        why = QStringLiteral("clientDataJSON is not of a registration");
        return false;
    }
    // Compared as decoded bytes, since the client data carries the challenge as base64url text.
    if (!srp::signaturesEqual(decodeBase64Url(stringAt(cd, "challenge")), challenge)) {
        why = QStringLiteral("clientDataJSON answers another challenge");
        return false;
    }
    // May be absent, but when present it must be the boolean false: true, null or the text "false"
    // is refused.
    const boost::json::value *crossOrigin = cd.if_contains("crossOrigin");
    if (stringAt(cd, "origin") != QStringLiteral("https://") + QLatin1String(kPasskeyRpId) ||
        (crossOrigin && !(crossOrigin->is_bool() && !crossOrigin->get_bool()))) {
        why = QStringLiteral("clientDataJSON comes from another origin");
        return false;
    }
    return true;
}

std::optional<AttestedPasskey> authDataPasskey(const QByteArray &authData, QString &why)
{
    if (authData.size() < kAuthDataHeader) {
        why = QStringLiteral("the authenticator data is too short");
        return std::nullopt;
    }
    // The first 32 bytes are the SHA-256 of the relying party id, which ties the data to this one.
    if (authData.left(32) != QCryptographicHash::hash(kPasskeyRpId, QCryptographicHash::Sha256)) {
        why = QStringLiteral("the authenticator data is for another relying party");
        return std::nullopt;
    }
    const quint8 flags = quint8(authData[32]);
    if (!(flags & kUserPresent)) {
        why = QStringLiteral("the user was not present");
        return std::nullopt;
    }
    // Being backed up presupposes being eligible for it: flags 0x51 are refused here, while 0x41,
    // 0x49 and 0x59 pass.
    if ((flags & kBackedUp) && !(flags & kBackupEligible)) {
        why = QStringLiteral("the authenticator data says backed up but not backup eligible");
        return std::nullopt;
    }
    if (!(flags & kAttestedData)) {
        why = QStringLiteral("the authenticator data holds no credential");
        return std::nullopt;
    }
    AttestedPasskey out;
    // The counter fills bytes 33 to 36, right after the flags byte; the length test above makes
    // this read possible.
    out.signCount = qFromBigEndian<quint32>(authData.constData() + 33);
    out.backedUp = (flags & kBackedUp) != 0;

    // The cursor starts at 37 + 16 = 53, where the two length bytes lie, so data shorter than 55
    // bytes stops here.
    qsizetype at = kAuthDataHeader + kAaguidBytes;
    if (authData.size() < at + 2) {
        why = QStringLiteral("the attested credential data is cut short");
        return std::nullopt;
    }
    const int idLength = qFromBigEndian<quint16>(authData.constData() + at);
    at += 2;
    // Tested before mid(), which would quietly return fewer bytes if the data ended early. With a
    // 16-byte id, for example, the id starts at 55 and the key at 71.
    if (idLength == 0 || idLength > kMaxCredentialIdBytes || authData.size() < at + idLength) {
        why = QStringLiteral("the credential id is missing, too long or cut short");
        return std::nullopt;
    }
    const QByteArray credentialId = authData.mid(at, idLength);
    at += idLength;
    size_t read = 0;
    // No length field precedes the key, so only decoding it shows where it ends; read then moves
    // the cursor on.
    const CborItem coseKey = loadItem(authData, at, read);
    if (!coseKey) {
        why = QStringLiteral("the credential public key is not CBOR");
        return std::nullopt;
    }
    at += qsizetype(read);
    const std::optional<QByteArray> der = es256PublicKey(coseKey.get(), why);
    if (!der)
        return std::nullopt;
    // The extensions must form a map with text keys. Their values are not looked at; loading them
    // serves to find their end.
    if (flags & kExtensionData) {
        const CborItem extensions = loadItem(authData, at, read);
        if (!extensions || !mapEntries<QString>(extensions.get(), cborText)) {
            why = QStringLiteral("the extension data is not a CBOR map");
            return std::nullopt;
        }
        at += qsizetype(read);
    }
    // This also refuses extension bytes sent without their flag, as the cursor then still stands
    // right after the key.
    if (at != authData.size()) {
        why = QStringLiteral("the authenticator data has bytes after its end");
        return std::nullopt;
    }
    out.credentialId = QString::fromLatin1(base64Url(credentialId));
    out.publicKeyDer = *der;
    return out;
}

} // namespace

std::optional<AttestedPasskey> checkNoneAttestation(const boost::json::value *credential,
                                                    const QByteArray &challenge, QString &why)
{
    // A null pointer, a value that is no object and a missing response all end in the single
    // refusal below.
    const boost::json::object *c = credential ? credential->if_object() : nullptr;
    const boost::json::value *response = c ? c->if_contains("response") : nullptr;
    if (!c || !response || !response->is_object() || stringAt(*c, "type") != QLatin1String("public-key")) {
        why = QStringLiteral("expected a public-key credential with a response");
        return std::nullopt;
    }
    const boost::json::object &r = response->get_object();
    const QByteArray clientData = decodeBase64Url(stringAt(r, "clientDataJSON"));
    const QByteArray attestation = decodeBase64Url(stringAt(r, "attestationObject"));
    if (clientData.isEmpty() || attestation.isEmpty()) {
        why = QStringLiteral("clientDataJSON and attestationObject must be base64url");
        return std::nullopt;
    }
    // Bounded before decoding: CBOR's nesting is taken apart recursively.
    if (attestation.size() > kMaxAttestationObjectBytes) {
        why = QStringLiteral("the attestation object is too large");
        return std::nullopt;
    }
    // Done before any CBOR is decoded, so a response to another challenge or from another origin
    // stops here; the helper has already set why.
    if (!clientDataFits(clientData, challenge, why))
        return std::nullopt;

    size_t read = 0;
    const CborItem object = loadItem(attestation, 0, read);
    const auto entries = object ? mapEntries<QString>(object.get(), cborText) : std::nullopt;
    // The map must span the whole input: a well-formed map with bytes behind it is refused too.
    if (!entries || read != size_t(attestation.size())) {
        why = QStringLiteral("the attestation object is not one CBOR map");
        return std::nullopt;
    }
    const cbor_item_t *fmt = entries->value(QStringLiteral("fmt"));
    const cbor_item_t *statement = entries->value(QStringLiteral("attStmt"));
    const cbor_item_t *authDataItem = entries->value(QStringLiteral("authData"));
    // Keys are unique, so three entries together with three successful lookups leave no room for
    // an unknown one.
    if (entries->size() != 3 || !fmt || !statement || !authDataItem) {
        why = QStringLiteral("the attestation object needs exactly fmt, attStmt and authData");
        return std::nullopt;
    }
    // Only "none": the stand-in keeps no attestation roots to check others with.
    const auto statementEntries = mapEntries<QString>(statement, cborText);
    if (cborText(fmt) != QStringLiteral("none") || !statementEntries || !statementEntries->isEmpty()) {
        why = QStringLiteral("only a \"none\" attestation with an empty statement is accepted");
        return std::nullopt;
    }
    const std::optional<QByteArray> authData = cborBytes(authDataItem);
    if (!authData) {
        why = QStringLiteral("authData is not a byte string");
        return std::nullopt;
    }
    // The helpers below fill why themselves, so their refusal is passed on as it is.
    std::optional<AttestedPasskey> passkey = authDataPasskey(*authData, why);
    if (!passkey)
        return std::nullopt;
    const QString id = stringAt(*c, "id");
    const boost::json::value *rawId = c->if_contains("rawId");
    // The id is compared as text with the re-encoded bytes, so another spelling of the same bytes
    // is refused. rawId may be missing, but if present it must equal id.
    if (id != passkey->credentialId || (rawId && stringAt(*c, "rawId") != id)) {
        why = QStringLiteral("the credential id is not the one in the authenticator data");
        return std::nullopt;
    }
    return passkey;
}

} // namespace sim

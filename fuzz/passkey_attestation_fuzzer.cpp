// The stand-in's reading of a new passkey's CBOR: the "none" attestation
// object of a registration and the authenticator data inside it, with its
// COSE key. Input: a first byte, then either the attestation object (first
// byte even) or the authenticator data, which the target wraps into a "none"
// attestation object (odd). The registration around it is a good one: client
// data of a registration for the stand-in's relying party and challenge, and
// the credential id the authenticator data names.
//
// An attestation is taken or refused with a reason. One taken holds a P-256
// public key that OpenSSL reads, and the id of the credential it came with.

#include "fuzz/fuzz_input.h"
#include "sim/auth/passkeys.h"
#include "sim/security/passkey_registration.h"

#include <QtEndian>

#include <boost/json.hpp>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {

using vo::fuzz::require;

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// CBOR's head of a major type with its length (RFC 8949, section 3).
QByteArray cborHead(quint8 major, quint64 length)
{
    QByteArray out;
    if (length < 24) {
        out.append(char(major << 5 | length));
    } else if (length <= 0xff) {
        out.append(char(major << 5 | 24));
        out.append(char(length));
    } else {
        out.append(char(major << 5 | 25));
        out.append(char(length >> 8));
        out.append(char(length & 0xff));
    }
    return out;
}

QByteArray cborText(const QByteArray &text)
{
    return cborHead(3, quint64(text.size())) + text;
}

QByteArray noneAttestation(const QByteArray &authData)
{
    return cborHead(5, 3) + cborText("fmt") + cborText("none") + cborText("attStmt") + cborHead(5, 0) +
           cborText("authData") + cborHead(2, quint64(authData.size())) + authData;
}

// The credential id the authenticator data names, where it can be told.
QByteArray credentialIdIn(const QByteArray &authData)
{
    constexpr qsizetype kIdLengthAt = 37 + 16;
    if (authData.size() < kIdLengthAt + 2)
        return {};
    const int length = qFromBigEndian<quint16>(authData.constData() + kIdLengthAt);
    return authData.mid(kIdLengthAt + 2, length);
}

bool isP256(const QByteArray &der)
{
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    EVP_PKEY *key = d2i_PUBKEY(nullptr, &p, long(der.size()));
    const bool ok = key && EVP_PKEY_is_a(key, "EC") && EVP_PKEY_get_bits(key) == 256;
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    vo::fuzz::quietQt();
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const bool wrapped = data[0] & 1;
    if (wrapped && rest.size() > 0xffff)
        return 0;
    const QByteArray attestation = wrapped ? noneAttestation(rest) : rest;
    const QByteArray challenge(32, '\x2a');
    const QByteArray clientData = R"({"type":"webauthn.create","challenge":")" + base64Url(challenge) +
                                  R"(","origin":"https://)" + sim::kPasskeyRpId + "\"}";
    const QByteArray id = base64Url(wrapped ? credentialIdIn(rest) : QByteArray("id"));
    const boost::json::value credential = {{"id", id.toStdString()},
                                           {"rawId", id.toStdString()},
                                           {"type", "public-key"},
                                           {"response",
                                            {{"clientDataJSON", base64Url(clientData).toStdString()},
                                             {"attestationObject", base64Url(attestation).toStdString()}}}};
    QString why;
    const std::optional<sim::AttestedPasskey> passkey =
        sim::checkNoneAttestation(&credential, challenge, why);
    if (!passkey) {
        require(!why.isEmpty(), "a refused attestation says why");
        return 0;
    }
    require(attestation.size() <= sim::kMaxAttestationObjectBytes,
            "only an attestation object within bounds");
    require(isP256(passkey->publicKeyDer), "the key taken is a P-256 public key");
    require(passkey->credentialId == QString::fromLatin1(id), "the credential is the one it came with");
    return 0;
}

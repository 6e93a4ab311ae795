#pragma once

#include <QByteArray>
#include <QString>

#include <boost/json/fwd.hpp>

#include <optional>

namespace sim {

// An attestation object larger than this is refused unread: a "none"
// attestation of a P-256 key is a few hundred bytes.
inline constexpr int kMaxAttestationObjectBytes = 16 * 1024;

// A new passkey as its checked attestation states it.
struct AttestedPasskey {
    QString credentialId;    // base64url, as the passkey's assertions name it
    QByteArray publicKeyDer; // P-256 SubjectPublicKeyInfo
    quint32 signCount = 0;
    bool backedUp = false; // the credential is synced to the user's other devices (the BS flag)
};

// Checks a WebAuthn registration response (the credential object the
// platform returned) that carries a "none" attestation, over the challenge
// the creation options gave: the client data's type, challenge and origin,
// the relying-party hash, user presence, and attested credential data with a
// P-256 key for ES256 whose id is the credential's. None when refused, with
// what failed in `why`.
std::optional<AttestedPasskey> checkNoneAttestation(const boost::json::value *credential,
                                                    const QByteArray &challenge, QString &why);

} // namespace sim

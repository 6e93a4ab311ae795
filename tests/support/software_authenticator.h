#pragma once

// A passkey authenticator in software: it creates P-256 passkeys for the
// backend's creation options (with a "none" attestation) and answers WebAuthn
// assertion requests with the latest one, the way a platform authenticator does.

#include <QByteArray>
#include <QString>

#include <boost/json.hpp>

#include <openssl/types.h>

namespace vo::test {

// What a test may bend in a passkey creation, to see the backend refuse it.
struct CreationTweaks {
    QString type = QStringLiteral("webauthn.create");
    QString origin;      // empty: "https://" + the relying party id
    QString rpId;        // hashed into the authenticator data; empty: the options' relying party
    quint8 flags = 0x45; // user present, user verified, attested credential data
    int alg = -7;        // the COSE algorithm the key claims (ES256)
};

class SoftwareAuthenticator {
public:
    SoftwareAuthenticator();
    ~SoftwareAuthenticator();
    SoftwareAuthenticator(const SoftwareAuthenticator &) = delete;
    SoftwareAuthenticator &operator=(const SoftwareAuthenticator &) = delete;

    QString credentialId;
    quint32 counter = 0;

    QByteArray publicKeyDer() const;
    static QByteArray b64(const QByteArray &b);

    // A new passkey for the backend's creation options ("rp", "challenge"): a
    // fresh key pair and credential id, which later assertions sign with, and
    // the registration response the platform hands back.
    boost::json::object create(const boost::json::object &options, const CreationTweaks &tweaks = {});
    // The "none" attestation object ({"fmt", "attStmt", "authData"}) around authenticator data.
    static QByteArray noneAttestation(const QByteArray &authData);

    // The assertion for the backend's request options (challenge and rpId),
    // as the platform hands it back.
    boost::json::object assert_(const boost::json::object &options, const QString &origin = {});

private:
    QByteArray sign(const QByteArray &message) const;
    EVP_PKEY *m_key;
};

} // namespace vo::test

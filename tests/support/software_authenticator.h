#pragma once

// A passkey authenticator in software: a P-256 key pair that answers WebAuthn
// assertion requests the way a platform authenticator does.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QtEndian>

#include <boost/json.hpp>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace vo::test {

class SoftwareAuthenticator {
public:
    SoftwareAuthenticator() : m_key(EVP_EC_gen("P-256")) {}
    ~SoftwareAuthenticator() { EVP_PKEY_free(m_key); }
    SoftwareAuthenticator(const SoftwareAuthenticator &) = delete;
    SoftwareAuthenticator &operator=(const SoftwareAuthenticator &) = delete;

    QString credentialId;
    quint32 counter = 0;

    QByteArray publicKeyDer() const
    {
        unsigned char *der = nullptr;
        const int n = i2d_PUBKEY(m_key, &der);
        QByteArray out(reinterpret_cast<const char *>(der), n);
        OPENSSL_free(der);
        return out;
    }

    static QByteArray b64(const QByteArray &b)
    {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    }

    // The assertion for the backend's request options (challenge and rpId),
    // as the platform hands it back.
    boost::json::object assert_(const boost::json::object &options, const QString &origin = {})
    {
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
        qToBigEndian<quint32>(++counter, count.data());
        authData.append(count);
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

private:
    QByteArray sign(const QByteArray &message) const
    {
        EVP_MD_CTX *md = EVP_MD_CTX_new();
        size_t len = 0;
        EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, m_key);
        EVP_DigestSign(md, nullptr, &len, reinterpret_cast<const unsigned char *>(message.constData()),
                       size_t(message.size()));
        QByteArray sig(int(len), '\0');
        EVP_DigestSign(md, reinterpret_cast<unsigned char *>(sig.data()), &len,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(md);
        sig.resize(int(len));
        return sig;
    }
    EVP_PKEY *m_key;
};

} // namespace vo::test

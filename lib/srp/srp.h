#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// SRP-6a as the user pool speaks it for password sign-in (USER_SRP_AUTH):
// the 3072-bit group of RFC 5054 with g = 2, SHA-256 over sign-padded big-endian
// numbers, x bound to the pool name, and a 16-byte HKDF key that signs the
// pool's secret block. Big numbers travel as lower-case hexadecimal text.
namespace srp {

// The pool name is the part of the pool id after the underscore ("eu-west-1_AbC" -> "AbC").
QString poolNameFromPoolId(const QString &poolId);

// The timestamp that the signature covers, "EEE MMM d HH:mm:ss UTC yyyy" in
// English whatever the locale, e.g. "Wed Dec 16 04:05:06 UTC 2026".
QString timestamp(const QDateTime &when);

// Base64 HMAC-SHA256 of pool name + user id + secret block + timestamp under the derived key.
// An undecodable secret block gives an empty result.
QByteArray signature(const QByteArray &key, const QString &poolName, const QString &userId,
                     const QByteArray &secretBlockBase64, const QString &timestamp);

// Both sides compare signatures in constant time.
bool signaturesEqual(const QByteArray &a, const QByteArray &b);

// Random bytes from the system's generator; throws std::runtime_error when none can be had.
QByteArray randomBytes(int n);

// The client side: holds the private ephemeral a.
class Client {
public:
    // smallA empty draws 128 random bytes (tests inject a fixed value).
    explicit Client(QString poolName, const QByteArray &smallA = {});
    ~Client();
    Client(Client &&) noexcept;
    Client &operator=(Client &&) noexcept;

    // A = g^a mod N, as sent in SRP_A.
    QString largeAHex() const;

    // The 16-byte key from the server's B and salt; none when B mod N or u is zero,
    // or a number is not hexadecimal.
    std::optional<QByteArray> passwordAuthenticationKey(const QString &userId, const QString &password,
                                                        const QString &largeBHex,
                                                        const QString &saltHex) const;

private:
    struct State;
    QString m_poolName;
    State *m_state;
};

// What the server stores per user instead of the password.
struct Credential {
    QString saltHex;
    QString verifierHex;
};
// saltBytes empty draws 16 random bytes.
Credential makeCredential(const QString &poolName, const QString &userId, const QString &password,
                          const QByteArray &saltBytes = {});

// The server side of one exchange: holds the private ephemeral b.
class Server {
public:
    // smallB empty draws 128 random bytes.
    Server(QString poolName, const QString &verifierHex, const QByteArray &smallB = {});
    ~Server();
    Server(Server &&) noexcept;
    Server &operator=(Server &&) noexcept;

    // B = k*v + g^b mod N, as sent in SRP_B; empty when the verifier was not hexadecimal.
    QString largeBHex() const;

    // The 16-byte key from the client's A; none when A mod N or u is zero or A is not hexadecimal.
    std::optional<QByteArray> passwordAuthenticationKey(const QString &largeAHex) const;

private:
    struct State;
    QString m_poolName;
    State *m_state;
};

namespace detail {
// Exposed for tests against reference vectors.
QString kHex();
QString uHex(const QString &largeAHex, const QString &largeBHex);
QString xHex(const QString &poolName, const QString &userId, const QString &password, const QString &saltHex);
} // namespace detail

} // namespace srp

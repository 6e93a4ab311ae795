#pragma once

#include <QByteArray>
#include <QDateTime>

#include <boost/json.hpp>

#include <memory>
#include <optional>

namespace sim {

// Signs and checks the stand-in's JWTs (RS256) with a key pair made at start,
// and publishes the public key as a JWK set for OpenID clients.
class TokenIssuer {
public:
    static constexpr const char *kKeyId = "vorantis-sim-1";

    TokenIssuer();
    ~TokenIssuer();

    QByteArray sign(const boost::json::object &claims) const;
    // The payload when the signature holds, the token has not expired at `now`
    // and its "token_use" equals `use`; none otherwise.
    std::optional<boost::json::object> verify(const QByteArray &token, std::string_view use,
                                              const QDateTime &now) const;

    boost::json::object jwks() const;

    // Signs with a key pair of its own from now on, as a stand-in that starts
    // again does: tokens signed before no longer verify. (Slow: a new RSA key.)
    void useNewKey();

private:
    struct Key;
    std::unique_ptr<Key> m_key;
};

QByteArray base64Url(const QByteArray &bytes);

} // namespace sim

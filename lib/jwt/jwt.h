#pragma once

// Reading the payload of a JSON Web Token. Nothing here checks a signature:
// the client only reads its own session's claims, which the backend verifies.

#include <boost/json/object.hpp>

#include <QString>
#include <stdexcept>

namespace jwt {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The payload as a JSON object. Throws FormatError "Not a JWT: expected 3
// dot-separated segments" or "JWT payload is not a JSON object". The messages
// never carry the token.
boost::json::object decodeJwtPayload(const QString &token);

} // namespace jwt

/*
 * Takes the middle segment of a token, decodes it from base64url and parses it as JSON, turning a
 * failure at each step into FormatError.
 */
#include "lib/jwt/jwt.h"

#include <boost/json/parse.hpp>

namespace jwt {

boost::json::object decodeJwtPayload(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        throw FormatError("Not a JWT: expected 3 dot-separated segments");
    QByteArray segment = parts[1].toLatin1();
    // JWTs drop the base64 padding, so it is put back up to a multiple of four: 10 characters get
    // two equals signs.
    while (segment.size() % 4 != 0)
        segment.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        segment, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatError("JWT payload is not valid base64url");
    boost::system::error_code ec;
    auto value = boost::json::parse(std::string_view(decoded.decoded.constData(), size_t(decoded.decoded.size())), ec);
    if (ec || !value.is_object())
        throw FormatError("JWT payload is not a JSON object");
    return std::move(value.as_object());
}

} // namespace jwt

// A token as the session holds it: the payload is read without a signature
// check, so any text must give an object or a FormatError, nothing else.
// Input: the token's text; a payload that is a JSON object is also wrapped
// into a token, which must then read back as that object.

#include "fuzz/fuzz_input.h"
#include "lib/json/reader.h"
#include "lib/jwt/jwt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const std::string_view text = vo::fuzz::bytes(data, size);
    try {
        jwt::decodeJwtPayload(vo::fuzz::utf8(text));
    } catch (const jwt::FormatError &) {
    }

    boost::system::error_code ec;
    const boost::json::value payload = boost::json::parse(text, ec);
    if (ec || !payload.is_object())
        return 0;
    const QByteArray segment = QByteArray(text.data(), qsizetype(text.size()))
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QString token = QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") + QString::fromLatin1(segment) +
                          QStringLiteral(".c2lnbmF0dXJl");
    try {
        vo::fuzz::require(jwt::decodeJwtPayload(token) == payload.get_object(), "the payload reads back",
                          token);
    } catch (const jwt::FormatError &e) {
        vo::fuzz::fail("a well-formed token reads", QString::fromUtf8(e.what()));
    }
    return 0;
}

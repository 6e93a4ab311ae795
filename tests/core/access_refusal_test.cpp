/*
 * Checks which failures isAccessRefusal takes as a sign that the user's access changed. A helper
 * builds the transport error of an answered request, and a table pairs such errors with the
 * expected verdict. The last rows hold failures without any response, down to a null pointer.
 */
#include "app/core/network/access_refusal.h"

#include "lib/http/transport_error.h"
#include "lib/json/reader.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vo {
namespace {

using Kind = http::TransportError::Kind;

// Builds a bad-response error with the given status. The error is copied into the exception
// pointer, so it outlives this function.
std::exception_ptr answered(int status, const char *body = nullptr, bool settled = false)
{
    http::TransportError e(Kind::BadResponse,
                           http::Request::get(QUrl(QStringLiteral("/clients/north-works/team"))));
    http::Response r;
    r.status = status;
    // A null body leaves the JSON unset, which is how the 403 without a body is made.
    if (body)
        r.json = json::parse(QByteArray(body));
    e.response = r;
    e.settled = settled;
    return std::make_exception_ptr(e);
}

// Only a refusal that may mean the user's access changed asks for it to be read again.
TEST(AccessRefusal, APlain403IsOneTheOthersAreNot)
{
    struct Case {
        const char *name;
        std::exception_ptr error;
        bool refusal;
    };
    // Status alone does not decide: a 403 is turned down when its body carries a known code, at
    // the top level or inside detail, or when it is already settled.
    const Case cases[] = {
        {"a 403 with the backend's code", answered(403, R"({"code":"forbidden","detail":"No access"})"),
         true},
        {"a 403 without a body", answered(403), true},
        {"a read-only view-as session", answered(403, R"({"code":"impersonating_read_only","detail":"x"})"),
         false},
        {"the same code inside detail",
         answered(403, R"({"detail":{"code":"impersonating_read_only","message":"x"}})"), false},
        {"beta access", answered(403, R"({"error":"beta_access_required"})"), false},
        {"beta access inside detail", answered(403, R"({"detail":{"error":"beta_access_required"}})"), false},
        {"a 401 is the token's", answered(401), false},
        {"a 404", answered(404, R"({"code":"site_not_found"})"), false},
        {"settled by the session", answered(403, nullptr, true), false},
        {"no answer",
         std::make_exception_ptr(http::TransportError(Kind::Connection, http::Request::get(QUrl()))), false},
        {"not a transport failure", std::make_exception_ptr(std::runtime_error("x")), false},
        {"no failure", nullptr, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isAccessRefusal(c.error), c.refusal) << c.name;
}

} // namespace
} // namespace vo

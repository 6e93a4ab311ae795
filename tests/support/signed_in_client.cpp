/*
 * Puts an interceptor on a new client that adds one fixed bearer token to the requests passing
 * through it. The token is kept as given and not renewed here, so a test that needs another user
 * builds another client.
 */
#include "tests/support/signed_in_client.h"

#include "lib/http/client.h"
#include "lib/http/interceptor.h"

namespace vo::test {

namespace {

class SignedInAs final : public http::Interceptor {
public:
    explicit SignedInAs(QByteArray token) : m_token(std::move(token)) {}
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override
    {
        // Set before next() runs, so the rest of the chain sees the header.
        request.headers.set("Authorization", "Bearer " + m_token);
        co_return co_await next(std::move(request));
    }

private:
    QByteArray m_token;
};

} // namespace

std::shared_ptr<http::Client> signedInClient(const QUrl &base, const QByteArray &idToken)
{
    http::ClientOptions options;
    options.baseUrl = base;
    auto client = http::Client::create(options);
    client->addInterceptor(std::make_shared<SignedInAs>(idToken));
    return client;
}

} // namespace vo::test

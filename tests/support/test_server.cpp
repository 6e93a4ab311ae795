/*
 * Records requests in the order the callback sees them; it is registered before listening starts,
 * so early ones are included.
 */
#include "tests/support/test_server.h"

namespace vo::test {

TestServer::TestServer()
{
    onRequest([this](const QHttpServerRequest &r) {
        sim::Call c{r, {}};
        m_requests.append({c.method(), r.url(), r.headers(), r.body()});
    });
    listenLoopback();
}

QUrl TestServer::url(const QString &path) const
{
    QUrl u = baseUrl();
    u.setPath(path);
    return u;
}

} // namespace vo::test

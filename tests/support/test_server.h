#pragma once

#include "sim/server/http_server.h"

#include <QHttpServerRequest>
#include <QList>
#include <QUrl>

namespace vo::test {

// A request as the test server received it.
struct RecordedRequest {
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};

// A real HTTP/WebSocket server on 127.0.0.1 for tests, recording every request.
class TestServer : public sim::HttpServer {
public:
    TestServer();
    QUrl url(const QString &path = {}) const;
    const QList<RecordedRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    QList<RecordedRequest> m_requests;
};

} // namespace vo::test

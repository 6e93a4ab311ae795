#pragma once

// The light snapshot of a site's on-call state, by e-mail address: who is on
// call now, who can be reached and through which channels. The team pages
// join it onto their members. A document that is no snapshot of the site is
// the unknown snapshot; a failed read is a failure (no fallback here).

#include "app/features/team/oncall_board.h"
#include "lib/reactive/reactive.h"

#include <boost/json/value.hpp>

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace http {
class Client;
}

namespace vo {

// Trimmed and in lower case; the empty text for anything but a string.
QString normalizeOnCallEmail(const boost::json::value *value);
QString normalizeOnCallEmail(const QString &email);

struct OnCallPerson {
    QString email; // normalised, never empty
    bool onCall = false;
    bool reachable = false;
    QStringList channels;
    std::optional<PushState> pushState;
    bool demoAccount = false;

    static std::optional<OnCallPerson> tryFromJson(const boost::json::value &value);
    bool operator==(const OnCallPerson &) const = default;
};

struct OnCallSnapshot {
    bool unknown = true;
    std::optional<QDateTime> asOf;
    std::optional<qint64> onCallCount;
    std::optional<bool> siteReachable;
    std::vector<OnCallPerson> people;

    static OnCallSnapshot unknownSnapshot() { return {}; }
    static OnCallSnapshot fromJson(const boost::json::value &document, const QString &clientId);
    bool operator==(const OnCallSnapshot &) const = default;
};

class OrbendOnCallClient {
public:
    explicit OrbendOnCallClient(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}
    virtual ~OrbendOnCallClient() = default;

    // GET /clients/<site>/oncall; a transport failure throws the application exception.
    virtual QCoro::Task<OnCallSnapshot> read(QString clientId);

private:
    std::shared_ptr<http::Client> m_http;
};

// Rebuilt with the backend HTTP client.
extern const reactive::Provider<std::shared_ptr<OrbendOnCallClient>> orbendOnCallClientProvider;

} // namespace vo

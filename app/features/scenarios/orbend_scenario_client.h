#pragma once

// The backend's demo scenarios of a site: the board, and a trigger or cancel
// of one scenario. Every failure of a request is a ScenarioException.

#include "app/core/error/app_exception.h"
#include "app/features/scenarios/scenario.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace http {
class Client;
class TransportError;
} // namespace http

namespace vo {

class ScenarioException : public std::exception {
public:
    ScenarioException(AppExceptionPtr cause, std::optional<int> status, std::optional<QString> detail);
    static ScenarioException fromTransport(const http::TransportError &error);

    AppExceptionPtr cause; // never null
    std::optional<int> status;
    std::optional<QString> detail; // the backend's "detail" when it is a text

    // "ScenarioException(409, <detail or message>)".
    QString text() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

using ScenarioClock = std::function<QDateTime()>;

class OrbendScenarioClient {
public:
    explicit OrbendScenarioClient(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}
    virtual ~OrbendScenarioClient() = default;

    // GET /clients/<id>/scenarios; receivedAt is the clock's value on arrival.
    virtual QCoro::Task<ScenarioBoard> list(QString clientId, ScenarioClock clock);
    // POST /clients/<id>/scenarios/<key>/trigger, sent once.
    virtual QCoro::Task<void> trigger(QString clientId, QString key);
    // POST /clients/<id>/scenarios/<key>/cancel, sent once.
    virtual QCoro::Task<void> cancel(QString clientId, QString key);

private:
    std::shared_ptr<http::Client> m_http;
};

extern const reactive::Provider<std::shared_ptr<OrbendScenarioClient>> orbendScenarioClientProvider;

} // namespace vo

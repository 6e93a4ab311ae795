#pragma once

// The backend's calls about the devices registered on the user's account:
// the list, a removal and a test push to one device.

#include "app/core/error/app_exception.h"
#include "app/features/devices/device_summary.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace http {
class Client;
}

namespace vo {

enum class TestPushOutcome { accepted, unregistered, failed, notificationsOff, unknown };

// "accepted", "unregistered", "failed", "notifications_off"; anything else is unknown.
TestPushOutcome testPushOutcomeFromWire(const QString &text);

struct TestPushResult {
    TestPushOutcome outcome = TestPushOutcome::unknown;
    QString message; // never empty
    bool operator==(const TestPushResult &) const = default;
};

// The answer body of a test push; what the backend said, or a fixed text when it said nothing.
TestPushResult testPushResultFromJson(const boost::json::value *body);

// The backend refused the test, or it never got there.
class TestPushException : public std::exception {
public:
    TestPushException(AppExceptionPtr cause, std::optional<int> status, std::optional<QString> code,
                      std::optional<QString> message, std::optional<int> retryAfterSeconds);
    // Reads the status and the error body of a failed request.
    static TestPushException fromTransport(const http::TransportError &error);

    AppExceptionPtr cause; // never null
    std::optional<int> status;
    std::optional<QString> code;
    std::optional<QString> message;
    std::optional<int> retryAfterSeconds;

    // What the user is told.
    QString text() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

class OrbendDevicesClient {
public:
    explicit OrbendDevicesClient(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}
    virtual ~OrbendDevicesClient() = default;

    // GET /me/devices. A transport failure is thrown as the application's exception.
    virtual QCoro::Task<QList<DeviceSummary>> list();
    // DELETE /me/devices/<id>. An id that names no single device (empty, "."
    // or "..") is refused with ApiException before anything is sent.
    virtual QCoro::Task<void> remove(QString deviceId);

    // Asks the backend to push a test notification to the device, as the real
    // user even while viewing as someone else, sent once. Throws TestPushException.
    virtual QCoro::Task<TestPushResult> testPush(QString deviceId);

private:
    std::shared_ptr<http::Client> m_http;
};

extern const reactive::Provider<std::shared_ptr<OrbendDevicesClient>> orbendDevicesClientProvider;

} // namespace vo

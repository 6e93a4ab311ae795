#pragma once

// The backend's personal routing endpoints of one site, under
// /me/notify/<site>: the document, the contact methods and their
// verification, timing, name and status updates, and the push switch. The
// read may be retried by the transport; no write ever is.

#include "app/core/error/app_exception.h"
#include "app/features/notify/notify_self.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace http {
class Client;
}

namespace vo {

// The failure of every call about personal routing. Not an application
// exception: it carries one, what the transport error mapped to, as its cause.
class NotifyException : public std::exception {
public:
    NotifyException(AppExceptionPtr cause, std::optional<int> status, std::optional<QString> code,
                    std::optional<QString> message, std::optional<qint64> attemptsRemaining = std::nullopt,
                    std::optional<qint64> retryAfter = std::nullopt,
                    std::optional<QDateTime> cooldownEndsAt = std::nullopt);

    AppExceptionPtr cause; // never null
    std::optional<int> status;
    std::optional<QString> code;
    std::optional<QString> message;
    std::optional<qint64> attemptsRemaining;
    std::optional<qint64> retryAfter;
    std::optional<QDateTime> cooldownEndsAt;

    // The backend's message when it gave one, else the cause's.
    QString text() const;
    // The site's alerting service could not match the user's account.
    bool isIdentityFailure() const;
    // "NotifyException(404, not_provisioned: …)"; null and "-" stand for no status and no code.
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    // A write that may have landed but whose answer could not be read.
    static NotifyException readBackFailed();

private:
    std::string m_what;
};

// The routing failure an error holds, or none for any other error.
std::optional<NotifyException> notifyFailureIn(const std::exception_ptr &error);
// The backend's own sentence of a refusal that carried a code, trimmed; none
// for any other error or an empty sentence.
std::optional<QString> notifyRefusalIn(const std::exception_ptr &error);

class OrbendNotifyClient {
public:
    explicit OrbendNotifyClient(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}
    virtual ~OrbendNotifyClient() = default;

    // Every call throws NotifyException for a transport error. A site or
    // method id that names no single path segment (empty, "." or "..") is
    // refused, as a NotifyException without a status, before anything is sent.
    virtual QCoro::Task<NotifySelf> read(QString site);
    virtual QCoro::Task<NotifyAddReceipt> addMethod(QString site, QString channel, QString label,
                                                    QString value);
    // The code travels as a JSON number.
    virtual QCoro::Task<NotifyMethod> verify(QString site, QString methodId, qint64 code);
    virtual QCoro::Task<NotifyResendReceipt> resend(QString site, QString methodId);
    // `acknowledgeSilent`: the user accepts that nothing is routed to the method.
    virtual QCoro::Task<NotifyMethod> setRules(QString site, QString methodId, std::vector<qint64> minutes,
                                               bool acknowledgeSilent);
    virtual QCoro::Task<NotifyMethod> rename(QString site, QString methodId, QString label);
    virtual QCoro::Task<NotifyMethod> setStatusUpdates(QString site, QString methodId, bool on);
    virtual QCoro::Task<NotifyDeleteReceipt> deleteMethod(QString site, QString methodId);
    virtual QCoro::Task<NotifyMethod> enablePush(QString site);
    virtual QCoro::Task<NotifyMethod> disablePush(QString site);

private:
    std::shared_ptr<http::Client> m_http;
};

// Rebuilt with the backend HTTP client.
extern const reactive::Provider<std::shared_ptr<OrbendNotifyClient>> orbendNotifyClientProvider;

} // namespace vo

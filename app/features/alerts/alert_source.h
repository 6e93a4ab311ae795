#pragma once

// The three sources the alert feature reads through. Start-up binds each to
// its backend implementation; tests bind fakes.

#include "app/core/error/app_exception.h"
#include "app/core/error/send_mapped.h"
#include "app/features/alerts/alert.h"
#include "app/features/alerts/alert_timeline.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QSet>

#include <memory>
#include <vector>

namespace http {
class Client;
struct Request;
struct Response;
} // namespace http

namespace vo::alerts {

// An action the alert itself rules out (nothing was sent).
class AlertActionRefused : public AppExceptionBase<AlertActionRefused> {
public:
    using AppExceptionBase::AppExceptionBase;
};

// A write whose outcome its failure left open (the answer lost to a dropped
// connection or a time-out, or a gateway's 502 or 504 in its place) that the
// alerts read back afterwards do not show done: they show it not done, or they
// cannot tell (the alert left the list, or the list could not be read), in
// which case it may have gone through.
class AlertWriteUnsettled : public AppExceptionBase<AlertWriteUnsettled> {
public:
    AlertWriteUnsettled(QString message, bool mayHaveLanded, bool serverError)
        : AppExceptionBase(std::move(message)), mayHaveLanded(mayHaveLanded), serverError(serverError)
    {}
    bool mayHaveLanded;
    bool serverError; // a 502 or 504 came, rather than no answer at all
};

class AlertSource {
public:
    virtual ~AlertSource() = default;
    // The site's active alerts.
    virtual QCoro::Task<std::vector<Alert>> activeAlerts() = 0;
    // Acknowledges the alert in GoAlert; refuses an alert GoAlert does not know.
    virtual QCoro::Task<> acknowledge(const Alert &alert) = 0;
    // Shelves the alert until `until`; refuses an alert without labels.
    virtual QCoro::Task<> silence(const Alert &alert, std::optional<QString> createdBy, QDateTime until) = 0;
    // Removes every silence that shelves the alert, stopping at a refusal;
    // one whose answer was lost does not stop the others.
    virtual QCoro::Task<> unsilence(const Alert &alert) = 0;
};

class AlertHistorySource {
public:
    virtual ~AlertHistorySource() = default;
    virtual QCoro::Task<AlertTimeline> history(QString slug, QDateTime from, QDateTime to) = 0;
};

enum class AlertMuteScope { rule, equipment };

// The scope's wire name ("rule", "equipment").
QString alertMuteScopeName(AlertMuteScope scope);

// One of the user's active mutes. It holds at one site: an alarm of the
// same name at another site is not muted by it. One the backend names no
// site for holds at every site.
struct AlertMute {
    QString key;                    // "rule:HighTemp"
    QString site;                   // the site's slug; empty: every site
    std::optional<QDateTime> until; // none: the backend did not say
    bool operator==(const AlertMute &) const = default;
};

class AlertMuteSource {
public:
    virtual ~AlertMuteSource() = default;
    virtual QCoro::Task<std::vector<AlertMute>> activeMutes() = 0;
    // `site`: the slug of the site whose alarm is muted.
    virtual QCoro::Task<> mute(AlertMuteScope scope, QString target, QDateTime until, QString site) = 0;
    virtual QCoro::Task<> unmute(AlertMuteScope scope, QString target, QString site) = 0;
};

// Kept alive; no default (reading one without a start-up override throws).
extern const reactive::Provider<std::shared_ptr<AlertSource>> alertSourceProvider;
extern const reactive::Provider<std::shared_ptr<AlertHistorySource>> alertHistorySourceProvider;
extern const reactive::Provider<std::shared_ptr<AlertMuteSource>> alertMuteSourceProvider;

} // namespace vo::alerts

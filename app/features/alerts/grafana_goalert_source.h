#pragma once

// The production alert source of the active site: the site's Grafana alert
// manager (alerts, silences) and its GoAlert server (incidents to page and
// acknowledge), both through the backend, joined into one list with the
// backend's acknowledgement attribution and the silences that shelve alerts.

#include "app/features/alerts/alert_source.h"
#include "app/features/alerts/alertmanager_parser.h"
#include "lib/async/clock.h"
#include "lib/http/client.h"

#include <boost/json/object.hpp>

#include <functional>
#include <memory>

namespace vo::alerts {

struct GoAlertAlert {
    qint64 alertID = 0;
    QString summary;
    bool acknowledged = false;
    bool operator==(const GoAlertAlert &) const = default;
};

// Who acknowledged a GoAlert alert, as the backend recorded it.
struct AckAttribution {
    std::optional<QDateTime> ackAt;
    std::optional<QString> ackBy;
    bool operator==(const AckAttribution &) const = default;
};
using AckAttributions = QHash<QString, AckAttribution>;

// One page of an ActiveAlerts answer.
struct GoAlertPage {
    std::vector<GoAlertAlert> alerts;
    std::optional<QString> endCursor;
    bool hasNextPage = false;
};

// Every GoAlert version answers pages of 100; later ones allow up to 1000.
inline constexpr int kGoAlertPageSize = 100;
// The most open alerts read for one site: a list past this is read no further.
inline constexpr int kGoAlertMaxAlerts = 1000;

extern const char *const kActiveAlertsDocument;
extern const char *const kAcknowledgeDocument;

// GoAlert's GraphQL as the backend proxies it for one site.
class GoAlertClient {
public:
    // Runs a document with its variables; gives the answer's "data" object.
    // Fails on a transport error (mapped), GraphQL errors or an answer without data.
    using Transport = std::function<QCoro::Task<boost::json::object>(QString document, boost::json::object variables)>;

    explicit GoAlertClient(Transport transport) : m_transport(std::move(transport)) {}

    // The unacknowledged and acknowledged alerts, page by page up to
    // kGoAlertMaxAlerts; a cursor met twice ends the read.
    QCoro::Task<std::vector<GoAlertAlert>> activeAlerts() const;
    // Raises the alert to acknowledged; already acknowledged is success.
    QCoro::Task<> acknowledge(qint64 alertId) const;

private:
    Transport m_transport;
};

// POST "/goalert/<slug>/graphql" on the backend client.
GoAlertClient goAlertClientFor(std::shared_ptr<http::Client> orbend, QString slug);

// The nodes and page info of an ActiveAlerts answer's data.
GoAlertPage parseGoAlertPage(const boost::json::object &data);

// The acknowledgement records of one site from a "/me/alerts" answer.
AckAttributions parseAckAttributions(const boost::json::value &body, const QString &slug);

// GoAlert's alerts first (each joined to the first Grafana alert whose name
// its summary holds), then the Grafana alerts no GoAlert alert matched.
std::vector<Alert> mergeAlerts(const std::vector<Alert> &grafana, const std::vector<GoAlertAlert> &goalert,
                               const AckAttributions &attribution);

// Marks each alert that a known silence shelves with the silence that ends last.
std::vector<Alert> overlaySilences(std::vector<Alert> alerts, const QHash<QString, ActiveSilence> &silences);

// The body of the silence that shelves an alert: one exact matcher per label.
boost::json::object shelveSilenceBody(const Alert &alert, const std::optional<QString> &createdBy,
                                      const QDateTime &startsAt, const QDateTime &endsAt);

class GrafanaGoAlertSource final : public AlertSource {
public:
    GrafanaGoAlertSource(std::shared_ptr<http::Client> site, GoAlertClient goalert,
                         std::shared_ptr<http::Client> orbend, QString slug,
                         async::Clock &clock = async::systemClock());

    QCoro::Task<std::vector<Alert>> activeAlerts() override;
    QCoro::Task<> acknowledge(const Alert &alert) override;
    QCoro::Task<> silence(const Alert &alert, std::optional<QString> createdBy, QDateTime until) override;
    QCoro::Task<> unsilence(const Alert &alert) override;

    const QString &slug() const { return m_slug; }

private:
    std::shared_ptr<http::Client> m_site;
    GoAlertClient m_goalert;
    std::shared_ptr<http::Client> m_orbend;
    QString m_slug;
    async::Clock &m_clock;
};

// The source of the active site (the empty slug's without one); rebuilt when
// the site or either client changes. Kept alive.
extern const reactive::Provider<std::shared_ptr<GrafanaGoAlertSource>> grafanaGoAlertSourceProvider;

} // namespace vo::alerts

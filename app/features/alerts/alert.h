#pragma once

// The one record the client uses for an active alarm, merged from Grafana
// alerting and GoAlert, and the small helpers every alert payload shares.

#include <boost/json/value.hpp>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vo::alerts {

// The alert model's own severity; its order is the sort rank (critical first).
enum class AlertSeverity { critical, warning, info };

enum class AlertStatus { firing };

QString severityName(AlertSeverity severity);
// An alert-manager "severity" label: "critical", "warning", anything else info.
AlertSeverity severityFromLabel(const std::optional<QString> &label);

// Labels in the order the alert manager listed them.
using AlertLabels = std::vector<std::pair<QString, QString>>;

struct Alert {
    // GoAlert's id as decimal text for alerts GoAlert knows, else the alert
    // manager's fingerprint (empty when it gave none). The key of lists.
    QString fingerprint;
    QString alertname;
    AlertSeverity severity = AlertSeverity::info;
    AlertStatus status = AlertStatus::firing;
    // The Unix epoch stands for an unknown start (see isKnownTime).
    QDateTime startsAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    QString summary;
    bool acknowledged = false;
    std::optional<QString> dashboardUid;
    std::optional<qint64> panelId;
    std::optional<QString> ackBy;
    std::optional<QDateTime> ackAt;
    AlertLabels labels;
    QStringList silencedBy;
    std::optional<QDateTime> shelvedUntil;
    std::optional<QString> shelvedBy;
    std::optional<QDateTime> shelvedAt;
    // The GoAlert alert behind this entry, when there is one: what
    // acknowledging sends. A Grafana fingerprint of digits only is no GoAlert id.
    std::optional<qint64> goAlertId;

    bool isShelved() const { return shelvedUntil.has_value(); }
    // Only alerts that GoAlert knows can be acknowledged, and only once.
    bool canAcknowledge() const { return goAlertId.has_value() && !acknowledged; }
    // A label's value, none when absent.
    std::optional<QString> label(const QString &key) const;
    // A copy shelved by one silence (its start and creator may be unknown).
    Alert withSilence(std::optional<QDateTime> startsAt, std::optional<QString> createdBy,
                      QDateTime endsAt) const;

    bool operator==(const Alert &) const = default;
};

// Epoch seconds (a number, truncated, or a decimal integer text) as a UTC
// instant; none for anything else, a non-finite number or an instant outside
// what a date can hold.
std::optional<QDateTime> parseEpochSecondsUtc(const boost::json::value *value);

// The name to show for an e-mail address: the trimmed part before the last
// "@", or the text unchanged when there is no such part.
QString actorName(const QString &text);

} // namespace vo::alerts

#pragma once

// The one record the client uses for an active alarm, merged from Grafana
// alerting and GoAlert, and the small helpers every alert payload shares.

#include "app/domain/entities/person_name.h"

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

// The name to show for a person the backend names by an e-mail address: a
// part before the last "@" made of words ("shift.lead", "dana_ruiz") reads
// as a name, each word capitalised ("Shift Lead"), as the backend names the
// same person in the alert history; a single word ("manager") would read as
// a role, so the address stays whole. A text without such a part (a name, a
// text starting with "@") is shown as it is, trimmed of surrounding blanks.
QString actorName(const QString &text);

// A person named on an alert (who acknowledged or shelved it, who did what
// in its timeline) as every screen shows them: "you" for the viewer (the
// same address, whatever its case, or their own name), else their name where
// the client knows them, else actorName.
QString personOnAlert(const QString &who, const std::optional<QString> &viewer, const KnownPeople &people = {});

} // namespace vo::alerts

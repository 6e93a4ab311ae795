#pragma once

// One event of the backend's alert socket.

#include <QString>

#include <optional>

namespace vo::alerts {

enum class AlertSocketKind { created, acknowledged, closed };

struct AlertSocketEvent {
    AlertSocketKind kind = AlertSocketKind::created;
    QString clientId; // site slug, never empty
    QString alertId;  // never empty
    QString summary;

    // "<site>:<alertId>": the tag of the alert's notification, local or pushed.
    QString tag() const { return clientId + u':' + alertId; }
    // "AlertSocketEvent(created, north-plant:4312)".
    QString toString() const;
    bool operator==(const AlertSocketEvent &) const = default;

    // A text frame holding an "alert" or "alert_status" object; none for
    // anything else.
    static std::optional<AlertSocketEvent> tryParse(const QString &frame);
};

QString alertSocketKindName(AlertSocketKind kind);

} // namespace vo::alerts

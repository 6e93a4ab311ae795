#pragma once

// One device registered on the user's account, as the backend lists it.

#include <QDateTime>
#include <QString>

#include <boost/json/fwd.hpp>

#include <optional>

namespace json {
class Reader;
}

namespace vo {

enum class DevicePlatform { ios, android, web, windows, macos, unknown };

// "ios", "android", "web", "windows", "macos" exactly; anything else is unknown.
DevicePlatform devicePlatformFromWire(const std::optional<QString> &text);

struct DeviceSummary {
    QString deviceId;
    DevicePlatform platform = DevicePlatform::unknown;
    std::optional<QString> label;
    std::optional<QString> osVersion;
    std::optional<QString> appVersion;
    QString appChannel = QStringLiteral("stable"); // "beta" or "stable"
    bool alertsEnabled = true;
    std::optional<QDateTime> mutedUntil; // UTC
    QDateTime updatedAt;                 // UTC; the epoch when the backend has none
    bool hasPushToken = false;
    std::optional<bool> notificationsEnabled; // none: the device never said
    bool receivingPush = false;

    bool muted(const QDateTime &now) const { return mutedUntil && *mutedUntil > now; }

    // Throws json::JsonError naming the member when one has the wrong type.
    static DeviceSummary fromJson(const json::Reader &entry);
    bool operator==(const DeviceSummary &) const = default;
};

// The "devices" array of a list answer, in the backend's order; no body or no
// "devices" is an empty list. Throws json::JsonError on a wrong type anywhere.
QList<DeviceSummary> deviceListFromJson(const boost::json::value *body);

} // namespace vo

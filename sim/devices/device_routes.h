#pragma once

#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <boost/json/object.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace sim {

// One registered device of a user, as the push sender would see it.
struct RegisteredDevice {
    QString deviceId;
    QString token; // empty: the messaging service gave up on it
    QString platform;
    std::optional<bool> notificationsEnabled; // none: the device never said
    QString label;
    QString osVersion;
    QString appVersion;
    QString appChannel = QStringLiteral("stable"); // "stable" or "beta"
    bool alertsEnabled = true;
    std::optional<qint64> mutedUntil;  // epoch seconds
    QDateTime updatedAt;               // its last registration
    std::optional<QDateTime> lastTest; // when the last test push was sent to it

    // Whether an alert sent now would reach it.
    bool receivingPushAt(const QDateTime &now) const;
    // One element of GET /me/devices.
    boost::json::object toJson(const QDateTime &now) const;
};

// Devices by user id, then by device id.
using DeviceBook = QHash<QString, QHash<QString, RegisteredDevice>>;

// A device accepts one test push in this window.
inline constexpr int kTestPushWindowSeconds = 30;

// POST /me/devices, PUT /me/devices/mute and POST /me/devices/<id>/test for
// the signed-in user; GET /me/devices and DELETE /me/devices/<id> for the
// effective one (the user an administrator views as).
std::shared_ptr<DeviceBook> installDeviceRoutes(HttpServer &server, Accounts &accounts,
                                                std::function<QDateTime()> clock);

} // namespace sim

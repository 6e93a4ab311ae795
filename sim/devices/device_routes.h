#pragma once

#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace sim {

// One registered device of a user, as the push sender would see it.
struct RegisteredDevice {
    QString deviceId;
    QString token;
    QString platform;
    bool notificationsEnabled = false;
    QString label;
    QString osVersion;
    QString appVersion;
    std::optional<qint64> mutedUntil;  // epoch seconds
    std::optional<QDateTime> lastTest; // when the last test push was sent to it
};

// Devices by user id, then by device id.
using DeviceBook = QHash<QString, QHash<QString, RegisteredDevice>>;

// A device accepts one test push in this window.
inline constexpr int kTestPushWindowSeconds = 30;

// POST /me/devices, PUT /me/devices/mute and POST /me/devices/<id>/test for the signed-in user.
std::shared_ptr<DeviceBook> installDeviceRoutes(HttpServer &server, Accounts &accounts,
                                                std::function<QDateTime()> clock);

} // namespace sim

#include "app/features/devices/device_summary.h"

#include "app/domain/entities/inert_text.h"
#include "lib/json/reader.h"

#include <cmath>

namespace vo {

namespace {

// A number of the given unit since the epoch; a fraction is cut off. A number
// no instant can hold is not a time this list can show.
std::optional<qint64> epochCount(const json::Reader &member, double limit)
{
    const std::optional<double> n = member.optNumber();
    if (!n)
        return std::nullopt;
    if (!std::isfinite(*n) || std::fabs(*n) > limit)
        member.fail("a time");
    return qint64(std::trunc(*n));
}

// About 190,000 years either way: beyond any real time, within what QDateTime holds.
constexpr double kMaxEpochSeconds = 6.0e12;

} // namespace

DevicePlatform devicePlatformFromWire(const std::optional<QString> &text)
{
    if (!text)
        return DevicePlatform::unknown;
    if (*text == QLatin1String("ios"))
        return DevicePlatform::ios;
    if (*text == QLatin1String("android"))
        return DevicePlatform::android;
    if (*text == QLatin1String("web"))
        return DevicePlatform::web;
    if (*text == QLatin1String("windows"))
        return DevicePlatform::windows;
    if (*text == QLatin1String("macos"))
        return DevicePlatform::macos;
    return DevicePlatform::unknown;
}

DeviceSummary DeviceSummary::fromJson(const json::Reader &entry)
{
    if (!entry.isObject())
        entry.fail("an object");
    // A null member reads as a missing one: the backend writes null for "none".
    DeviceSummary d;
    d.deviceId = entry["deviceId"].optString().value_or(QString());
    d.platform = devicePlatformFromWire(entry["platform"].optString());
    d.label = withInertDirections(entry["label"].optString());
    d.osVersion = entry["osVersion"].optString();
    d.appVersion = entry["appVersion"].optString();
    if (entry["appChannel"].optString() == QLatin1String("beta"))
        d.appChannel = QStringLiteral("beta");
    d.alertsEnabled = entry["alertsEnabled"].optBoolean().value_or(true);
    if (const auto seconds = epochCount(entry["mutedUntil"], kMaxEpochSeconds))
        d.mutedUntil = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
    d.updatedAt = QDateTime::fromMSecsSinceEpoch(
        epochCount(entry["updatedAt"], kMaxEpochSeconds * 1000).value_or(0), Qt::UTC);
    d.hasPushToken = entry["hasPushToken"].optBoolean().value_or(false);
    d.notificationsEnabled = entry["notificationsEnabled"].optBoolean();
    d.receivingPush = entry["receivingPush"].optBoolean().value_or(false);
    return d;
}

QList<DeviceSummary> deviceListFromJson(const boost::json::value *body)
{
    QList<DeviceSummary> out;
    if (!body || body->is_null())
        return out;
    const json::Reader root(*body);
    if (!root.isObject())
        root.fail("an object");
    const json::Reader devices = root["devices"];
    if (devices.isNull())
        return out;
    for (DeviceSummary &d : devices.list([](const json::Reader &e) { return DeviceSummary::fromJson(e); }))
        out.append(std::move(d));
    return out;
}

} // namespace vo

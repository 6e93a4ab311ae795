/*
 * Serves the /me/devices routes, with which a user registers a device for push, mutes it, sends it
 * a test, lists the devices and removes one. The handlers share one in-memory book that maps a
 * user's id to that user's devices by device id, and the installer returns the same book to its
 * caller. A device has to be registered first, since muting, testing and removing only find
 * devices already in the book. Registering, muting and testing act for the signed-in user, while
 * listing and removing act for the user that alerts::effectiveUser yields.
 */
#include "sim/devices/device_routes.h"

#include "sim/alerts/alert_http.h"
#include "sim/auth/auth_routes.h"
#include "sim/server/json_io.h"

#include <algorithm>

namespace sim {

// True only if nothing stands in the way of a push: alerts on, no mute in force, a token present
// and notifications reported as on. An unset notificationsEnabled counts as not receiving.
bool RegisteredDevice::receivingPushAt(const QDateTime &now) const
{
    // A mute runs out by itself, with no timer to clear it. With mutedUntil = 1000 the device is
    // muted at second 999 and no longer at 1000.
    const bool muted = mutedUntil && *mutedUntil > now.toSecsSinceEpoch();
    return alertsEnabled && !muted && !token.isEmpty() && notificationsEnabled == true;
}

// Needs the current time because receivingPush depends on whether a mute is still in force. The
// push token itself is not sent, only whether there is one.
boost::json::object RegisteredDevice::toJson(const QDateTime &now) const
{
    // Texts the app did not report are stored empty and go out as null. The sim:: prefix is needed
    // because this member function hides the free toJson.
    auto textOrNull = [](const QString &t) {
        return t.isEmpty() ? boost::json::value(nullptr) : sim::toJson(t);
    };
    // Mind the units: mutedUntil is in seconds since the epoch, updatedAt in milliseconds.
    boost::json::object o{
        {"deviceId", sim::toJson(deviceId)},
        {"platform", sim::toJson(platform)},
        {"label", textOrNull(label)},
        {"osVersion", textOrNull(osVersion)},
        {"appVersion", textOrNull(appVersion)},
        {"appChannel", sim::toJson(appChannel)},
        {"alertsEnabled", alertsEnabled},
        {"mutedUntil", mutedUntil ? boost::json::value(*mutedUntil) : boost::json::value(nullptr)},
        {"updatedAt", updatedAt.toMSecsSinceEpoch()},
        {"hasPushToken", !token.isEmpty()},
        {"notificationsEnabled",
         notificationsEnabled ? boost::json::value(*notificationsEnabled) : boost::json::value(nullptr)},
        {"receivingPush", receivingPushAt(now)},
    };
    return o;
}

namespace {

Reply badRequest(const QString &detail)
{
    return errorReply(400, QStringLiteral("invalid_request"), detail);
}

// A missing key and a value that is not a string both give an empty string, so callers refuse or
// ignore the two alike.
QString optionalText(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_string() ? QString::fromUtf8(v->as_string().data(), int(v->as_string().size()))
                               : QString();
}

// The signed-in user and the request's JSON object, or the reply refusing the request.
std::optional<Reply> userAndBody(Accounts &accounts, const Call &call, User *&user,
                                 std::optional<boost::json::object> &body)
{
    // The sign-in is checked before the body, so a request that fails on both counts is answered
    // as unauthorized. An empty result means go ahead: user is then not null and body holds an
    // object.
    user = authenticatedUser(accounts, call);
    if (!user)
        return unauthorized();
    body = jsonObjectBody(call);
    if (!body)
        return badRequest(QStringLiteral("expected a JSON object"));
    return std::nullopt;
}

} // namespace

// The handlers keep a reference to accounts, which must therefore outlive the routes. The clock is
// copied into the three handlers that need the time.
std::shared_ptr<DeviceBook> installDeviceRoutes(HttpServer &server, Accounts &accounts,
                                                std::function<QDateTime()> clock)
{
    auto book = std::make_shared<DeviceBook>();

    server.route("POST", QStringLiteral("/me/devices"), [&accounts, book, clock](const Call &call) {
        User *user = nullptr;
        std::optional<boost::json::object> body;
        if (auto refused = userAndBody(accounts, call, user, body))
            return *refused;
        RegisteredDevice d;
        d.deviceId = optionalText(*body, "deviceId");
        d.token = optionalText(*body, "fcmToken");
        d.platform = optionalText(*body, "platform");
        const auto *enabled = body->if_contains("notificationsEnabled");
        // A required text of the wrong type arrives here as empty and is refused too.
        // notificationsEnabled must be a real boolean; label, versions and channel may be missing.
        if (d.deviceId.isEmpty() || d.token.isEmpty() || d.platform.isEmpty() || !enabled ||
            !enabled->is_bool())
            return badRequest(
                QStringLiteral("deviceId, fcmToken, platform and notificationsEnabled are required"));
        d.notificationsEnabled = enabled->as_bool();
        d.label = optionalText(*body, "label");
        d.osVersion = optionalText(*body, "osVersion");
        d.appVersion = optionalText(*body, "appVersion");
        // Any other channel, or none, leaves the default of RegisteredDevice in place.
        if (optionalText(*body, "appChannel") == QLatin1String("beta"))
            d.appChannel = QStringLiteral("beta");
        d.updatedAt = clock();
        auto &mine = (*book)[user->userId];
        // Copied before the insert below replaces the entry. For an unknown device this is a
        // default record, recognisable by its empty deviceId.
        const RegisteredDevice before = mine.value(d.deviceId);
        // A new registration keeps what the user set for the device.
        d.mutedUntil = before.mutedUntil;
        // A new device starts with alerts on; a known one keeps its setting, so alerts switched
        // off stay off when the app registers again.
        d.alertsEnabled = before.deviceId.isEmpty() || before.alertsEnabled;
        mine.insert(d.deviceId, d);
        return jsonReply(200, boost::json::object{{"deviceId", toJson(d.deviceId)}});
    });

    server.route("PUT", QStringLiteral("/me/devices/mute"), [&accounts, book](const Call &call) {
        User *user = nullptr;
        std::optional<boost::json::object> body;
        if (auto refused = userAndBody(accounts, call, user, body))
            return *refused;
        const QString deviceId = optionalText(*body, "deviceId");
        const auto *until = body->if_contains("mutedUntil");
        // null and a missing mutedUntil differ: null lifts the mute, while a missing one is
        // refused, as are fractions and texts.
        if (deviceId.isEmpty() || !until || !(until->is_null() || until->is_int64() || until->is_uint64()))
            return badRequest(QStringLiteral("deviceId and mutedUntil (seconds or null) are required"));
        auto &mine = (*book)[user->userId];
        auto it = mine.find(deviceId);
        if (it == mine.end())
            return errorReply(404, QStringLiteral("not_found"), QStringLiteral("unknown device"));
        // A time already past is accepted and simply has no effect, because receivingPushAt
        // compares it with the clock.
        if (until->is_null())
            it->mutedUntil.reset();
        else
            it->mutedUntil = until->is_int64() ? until->as_int64() : qint64(until->as_uint64());
        return jsonReply(200, boost::json::object{{"deviceId", toJson(deviceId)}});
    });

    // The real backend hands the push to the messaging service and says how that went;
    // the stand-in has no messaging service, so an accepted test never arrives.
    server.route(
        "POST", QStringLiteral("/me/devices/([^/]+)/test"), [&accounts, book, clock](const Call &call) {
            User *user = authenticatedUser(accounts, call);
            if (!user)
                return unauthorized();
            const QString deviceId = call.captures.value(0);
            auto &mine = (*book)[user->userId];
            auto it = mine.find(deviceId);
            // Answered with 200 and an outcome rather than the 404 that muting gives, so the app
            // has a message to show.
            if (it == mine.end() || it->token.isEmpty())
                return jsonReply(
                    200, boost::json::object{{"outcome", "unregistered"},
                                             {"message",
                                              "This device isn't registered for push. Sign out and back in "
                                              "so it registers afresh."}});
            const QDateTime now = clock();
            if (it->lastTest) {
                const qint64 since = it->lastTest->secsTo(now);
                // The lower bound lets a test through if the clock was set back; otherwise the
                // wait could exceed the window. Within the window the wait runs from the full
                // length, right after a test, down to 1 second.
                if (since >= 0 && since < kTestPushWindowSeconds) {
                    const qint64 wait = kTestPushWindowSeconds - since;
                    const QString message =
                        QStringLiteral("A test was just sent to this device. Try again in ") +
                        QString::number(wait) + QStringLiteral(" s.");
                    return jsonReply(429, boost::json::object{{"detail", boost::json::object{
                                                                             {"code", "too_soon"},
                                                                             {"message", toJson(message)},
                                                                             {"retryAfterSeconds", wait},
                                                                         }}});
                }
            }
            // Only an explicit false stops the test; an unset value passes.
            if (it->notificationsEnabled == false)
                return jsonReply(
                    200, boost::json::object{{"outcome", "notifications_off"},
                                             {"message", "Notifications are turned off on this device."}});
            // Set only for an accepted test, so the refusals above neither start nor extend the
            // waiting time.
            it->lastTest = now;
            return jsonReply(
                200, boost::json::object{{"outcome", "accepted"},
                                         {"message", "Test sent. It should arrive in a few seconds."}});
        });

    server.route("GET", QStringLiteral("/me/devices"), [&accounts, book, clock](const Call &call) {
        const auto who = alerts::effectiveUser(accounts, call);
        if (const Reply *refused = std::get_if<Reply>(&who))
            return *refused;
        // value() gives a copy, so a user without devices gets an empty list and no entry in the
        // book, and the sorting leaves the book alone.
        QList<RegisteredDevice> mine = book->value(std::get<User *>(who)->userId).values();
        // Newest registration first, as the backend's query orders them.
        std::sort(mine.begin(), mine.end(), [](const RegisteredDevice &a, const RegisteredDevice &b) {
            // Equal times are ordered by device id, which keeps the list the same from one request
            // to the next.
            return a.updatedAt != b.updatedAt ? a.updatedAt > b.updatedAt : a.deviceId < b.deviceId;
        });
        // Read once, so that every device in the reply is judged at the same moment.
        const QDateTime now = clock();
        boost::json::array devices;
        for (const RegisteredDevice &d : mine)
            devices.push_back(d.toJson(now));
        return jsonReply(200, boost::json::object{{"devices", std::move(devices)}});
    });

    // Only the owner's own devices: another user's id is as unknown as one nobody has.
    server.route("DELETE", QStringLiteral("/me/devices/([^/]+)"), [&accounts, book](const Call &call) {
        const auto who = alerts::effectiveUser(accounts, call);
        if (const Reply *refused = std::get_if<Reply>(&who))
            return *refused;
        auto &mine = (*book)[std::get<User *>(who)->userId];
        // remove() reports whether anything was removed, so deleting the same device twice gives
        // 204 and then 404.
        if (!mine.remove(call.captures.value(0)))
            return errorReply(404, QStringLiteral("not_found"), QStringLiteral("unknown device"));
        return Reply{204, {}, "application/json", {}};
    });

    return book;
}

} // namespace sim

#pragma once

#include "sim/auth/accounts.h"
#include "sim/plant/plant.h"
#include "sim/server/http_server.h"

#include <QString>

#include <optional>
#include <variant>

// What the alert endpoints share: who is asking, for which site, and the
// wire forms of instants and query strings.
namespace sim::alerts {

// The user a personal read or write runs as: the signed-in user, or the user
// a super admin views the app as ("X-Acting-As" with that user's user name).
// 401 without a valid token, 403 for an acting-as header from anyone else, 404
// for a user name nobody has.
std::variant<User *, Reply> effectiveUser(Accounts &accounts, const Call &call);

// The signed-in user when they may reach the site's peers: 401, 404 for an
// unknown site, 403 for a site the user has no role at.
std::variant<User *, Reply> siteUser(Accounts &accounts, const Plant &plant, const Call &call,
                                     const QString &slug);

// UTC ISO-8601 with milliseconds, ending in "Z".
QString isoMs(qint64 epochMs);
// An RFC 3339 instant (any number of fraction digits, "Z" or an offset) in epoch milliseconds.
std::optional<qint64> parseInstant(const QString &text);

// The query as a web form decodes it: "+" is a space, then percent escapes.
QList<QPair<QString, QString>> queryFields(const Call &call);
std::optional<QString> queryValue(const QList<QPair<QString, QString>> &fields, const QString &key);

// A loopback peer; the stand-in's control endpoints answer no one else.
bool fromLoopback(const Call &call);

} // namespace sim::alerts

/*
 * Works out which user a request runs as and turns its timestamps and query string into typed
 * values. The two user lookups give either a user or a finished error reply, so a handler has to
 * check the variant before going on. Both authenticate first, so a missing or invalid token ends
 * in 401 whatever else is wrong with the request.
 */
#include "sim/alerts/alert_http.h"

#include "sim/auth/auth_routes.h"
#include "sim/faults/fault_routes.h"
#include "sim/plant/plant_routes.h"
#include "sim/server/json_io.h"
#include "lib/time/wire_instant.h"

#include <QRegularExpression>

namespace sim::alerts {

std::variant<User *, Reply> effectiveUser(Accounts &accounts, const Call &call)
{
    User *user = authenticatedUser(accounts, call);
    if (!user)
        return unauthorized();
    const QByteArray actingAs = call.header("x-acting-as").trimmed();
    if (actingAs.isEmpty())
        return user;
    // Tested before the name is looked up, so the 403 is the same whether or not that user exists.
    if (!user->superAdmin)
        return errorReply(403, QStringLiteral("forbidden"),
                          QStringLiteral("Only super admins can view as another user"));
    User *target = accounts.findByLogin(QString::fromUtf8(actingAs));
    if (!target)
        return errorReply(404, QStringLiteral("user_not_found"), QStringLiteral("No such user"));
    return target;
}

std::variant<User *, Reply> siteUser(Accounts &accounts, const Plant &plant, const Call &call,
                                     const QString &slug)
{
    User *user = authenticatedUser(accounts, call);
    if (!user)
        return unauthorized();
    if (!plant.site(slug))
        return errorReply(404, QStringLiteral("site_not_found"), QStringLiteral("Unknown site %1").arg(slug));
    if (!canSeeSite(*user, slug))
        return errorReply(403, QStringLiteral("forbidden"), QStringLiteral("No access to site %1").arg(slug));
    return user;
}

QString isoMs(qint64 epochMs)
{
    return wiretime::isoMillisUtc(QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC));
}

std::optional<qint64> parseInstant(const QString &text)
{
    // The peer takes RFC 3339 only: seconds and a zone are required, a
    // fraction has at most nine digits, and there is no leap second.
    static const QRegularExpression rfc3339(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:(?!60)\d{2}(?:\.\d{1,9})?(?:[Zz]|[+-]\d{2}:\d{2})$)"));
    // Only the shape is checked here: month 13 still matches and is left to the parser.
    if (!rfc3339.match(text).hasMatch())
        return std::nullopt;
    const auto at = wiretime::parseIsoInstant(text);
    return at ? std::optional<qint64>(at->toMSecsSinceEpoch()) : std::nullopt;
}

QList<QPair<QString, QString>> queryFields(const Call &call)
{
    // Kept percent-encoded so that %26 inside a value is not taken for a separator when the pairs
    // are split.
    return formFields(call.request.url().query(QUrl::FullyEncoded).toUtf8());
}

std::optional<QString> queryValue(const QList<QPair<QString, QString>> &fields, const QString &key)
{
    // A repeated key gives its first value; nullopt means the key is absent, not empty.
    for (const auto &f : fields)
        if (f.first == key)
            return f.second;
    return std::nullopt;
}

bool fromLoopback(const Call &call)
{
    return isLoopbackPeer(call.request.remoteAddress());
}

} // namespace sim::alerts

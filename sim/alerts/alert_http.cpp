#include "sim/alerts/alert_http.h"

#include "sim/auth/auth_routes.h"
#include "sim/faults/fault_routes.h"
#include "sim/plant/plant_routes.h"
#include "sim/server/json_io.h"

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
    if (!user->superAdmin)
        return errorReply(403, QStringLiteral("forbidden"), QStringLiteral("Only super admins can view as another user"));
    User *target = accounts.findByLogin(QString::fromUtf8(actingAs));
    if (!target)
        return errorReply(404, QStringLiteral("user_not_found"), QStringLiteral("No such user"));
    return target;
}

std::variant<User *, Reply> siteUser(Accounts &accounts, const Plant &plant, const Call &call, const QString &slug)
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
    return QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QLatin1Char('Z');
}

std::optional<qint64> parseInstant(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    qint64 ms = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    if (m.hasCaptured(7))
        ms += m.captured(7).leftJustified(3, QLatin1Char('0')).left(3).toInt();
    if (m.hasCaptured(9)) {
        const qint64 offset = (m.captured(10).toInt() * 60 + m.captured(11).toInt()) * 60'000LL;
        ms += m.captured(9) == QLatin1String("+") ? -offset : offset;
    }
    return ms;
}

QList<QPair<QString, QString>> queryFields(const Call &call)
{
    return formFields(call.request.url().query(QUrl::FullyEncoded).toUtf8());
}

std::optional<QString> queryValue(const QList<QPair<QString, QString>> &fields, const QString &key)
{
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

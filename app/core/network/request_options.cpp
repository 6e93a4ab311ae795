/*
 * Writes and reads the markers that requests carry in their extra map. Each reader checks the
 * stored type as well as the key, so a value of another type counts as absent. The acting-as key
 * has two meanings, told apart by type: false means actor-only, and a non-empty string names the
 * viewed user.
 */
#include "app/core/network/request_options.h"

namespace vo {

bool isActorOnly(const http::Request &request)
{
    const auto it = request.extra.constFind(QLatin1String(kActingAsExtraKey));
    return it != request.extra.constEnd() && it->typeId() == QMetaType::Bool && !it->toBool();
}

QVariantMap actorOnlyOptions()
{
    return QVariantMap{{QLatin1String(kActingAsExtraKey), false}};
}

QVariantMap sentAsOptions(const std::optional<QString> &viewedUser)
{
    // An empty name becomes actor-only because tiedActingAs would read an empty string as no tie.
    if (!viewedUser || viewedUser->isEmpty())
        return actorOnlyOptions();
    return QVariantMap{{QLatin1String(kActingAsExtraKey), *viewedUser}};
}

std::optional<QString> tiedActingAs(const http::Request &request)
{
    const auto it = request.extra.constFind(QLatin1String(kActingAsExtraKey));
    if (it == request.extra.constEnd() || it->typeId() != QMetaType::QString || it->toString().isEmpty())
        return std::nullopt;
    return it->toString();
}

QVariantMap refusalAnswersOptions()
{
    return QVariantMap{{QLatin1String(kRefusalAnswersExtraKey), true}};
}

bool refusalAnswers(const http::Request &request)
{
    const auto it = request.extra.constFind(QLatin1String(kRefusalAnswersExtraKey));
    return it != request.extra.constEnd() && it->typeId() == QMetaType::Bool && it->toBool();
}

QVariantMap sentByOptions(const QString &subject)
{
    return QVariantMap{{QLatin1String(kSessionExtraKey), subject}};
}

std::optional<QString> tiedSession(const http::Request &request)
{
    const auto it = request.extra.constFind(QLatin1String(kSessionExtraKey));
    if (it == request.extra.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    // An empty subject is returned as it is: the request is then tied to nobody, which differs
    // from not being tied yet.
    return it->toString();
}

} // namespace vo

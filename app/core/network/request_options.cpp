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

} // namespace vo

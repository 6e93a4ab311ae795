/*
 * Checks a dashboard uid through isPlainId with a 40-character limit.
 */
#include "app/data/models/dashboard_uid.h"

#include "app/domain/entities/backend_id.h"

namespace vo {

bool isDashboardUid(QStringView uid)
{
    constexpr qsizetype kMaxLength = 40;
    return isPlainId(uid, kMaxLength);
}

} // namespace vo

#include "app/data/models/dashboard_uid.h"

namespace vo {

bool isDashboardUid(QStringView uid)
{
    constexpr qsizetype kMaxLength = 40;
    if (uid.isEmpty() || uid.size() > kMaxLength)
        return false;
    for (const QChar c : uid) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace vo

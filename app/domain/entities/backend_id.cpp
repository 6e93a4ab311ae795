/*
 * Checks ids against a fixed ASCII alphabet and a length limit, refusing empty text.
 */
#include "app/domain/entities/backend_id.h"

namespace vo {

bool isPlainId(QStringView id, qsizetype maxLength)
{
    if (id.isEmpty() || id.size() > maxLength)
        return false;
    for (const QChar c : id) {
        // Compared by code unit, so accented letters, non-Latin digits and surrogate halves all
        // fail.
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool isBackendId(QStringView id)
{
    constexpr qsizetype kMaxLength = 128;
    return isPlainId(id, kMaxLength);
}

} // namespace vo

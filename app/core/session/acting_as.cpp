#include "app/core/session/acting_as.h"

namespace vo {

QString ActingAs::displayName() const
{
    if (name && !name->trimmed().isEmpty())
        return name->trimmed();
    return email;
}

QString actingReadOnlyMessage(const QString &displayName)
{
    return QStringLiteral("You're viewing as ") + displayName +
           QStringLiteral(" \u2014 actions are off while viewing as someone. Turn them on in Settings \u203a "
                          "Admin tools.");
}

} // namespace vo

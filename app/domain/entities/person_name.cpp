#include "app/domain/entities/person_name.h"

namespace vo {

std::optional<QString> personName(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString personDisplayName(const std::optional<QString> &name, const QString &email, const QString &username)
{
    if (const std::optional<QString> given = personName(name))
        return *given;
    return email.isEmpty() ? username : email;
}

} // namespace vo

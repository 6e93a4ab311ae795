/*
 * Chooses the name to show for a person and recognises the viewer among known people. Names pass
 * through personName(), so blank ones count as missing everywhere.
 */
#include "app/domain/entities/person_name.h"

#include "app/domain/entities/inert_text.h"
namespace vo {

std::optional<QString> personName(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    // Controls go before the trim: blanks they enclosed are then trimmed too, and a name made only
    // of controls becomes none.
    const QString trimmed = withInertDirections(*name).trimmed();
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

namespace vo {

void KnownPeople::add(const QString &email, const std::optional<QString> &name)
{
    // nameOf() must normalise the address in the same way, or stored names would not be found.
    // Adding an address again replaces its name.
    const QString key = email.trimmed().toLower();
    const std::optional<QString> named = personName(name);
    if (!key.isEmpty() && named)
        namesByEmail.insert(key, *named);
}

std::optional<QString> KnownPeople::nameOf(const QString &email) const
{
    const auto it = namesByEmail.constFind(email.trimmed().toLower());
    if (it == namesByEmail.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> knownPersonName(const QString &who, const std::optional<QString> &viewerEmail,
                                       const KnownPeople &people)
{
    const QString text = who.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const auto isViewer = [&](const std::optional<QString> &email) {
        // A blank viewer address never matches.
        return email && !email->trimmed().isEmpty() &&
               text.compare(email->trimmed(), Qt::CaseInsensitive) == 0;
    };
    if (isViewer(viewerEmail) || isViewer(people.viewerEmail))
        return QStringLiteral("you");
    // Unlike the addresses, the name must match exactly, case included. The viewer is tested
    // before the lookup, so "you" wins over a stored name.
    if (people.viewerName && text == *people.viewerName)
        return QStringLiteral("you");
    return people.nameOf(text);
}

} // namespace vo

#pragma once

// How a person is named on screen, by one rule wherever they appear: the
// account card, the team, the on-call board, view-as and the beta list.

#include <QHash>
#include <QString>

#include <optional>

namespace vo {

// Their name trimmed, none when it is absent or blank.
std::optional<QString> personName(const std::optional<QString> &name);

// Their name when they have one, else their e-mail, else their user name.
QString personDisplayName(const std::optional<QString> &name, const QString &email,
                          const QString &username = QString());

// The people the client can name where the backend names someone by an
// address (who acknowledged, shelved or ran something): the site's people as
// far as the client knows them, and the viewer's own name, by which the
// backend's history names the viewer.
struct KnownPeople {
    QHash<QString, QString> namesByEmail; // lower-case address, trimmed → name
    std::optional<QString> viewerEmail;
    std::optional<QString> viewerName;

    // Adds a person with a name; one without a name or address adds nothing.
    void add(const QString &email, const std::optional<QString> &name);
    // The name of the person with this address, whatever its case.
    std::optional<QString> nameOf(const QString &email) const;
    bool operator==(const KnownPeople &) const = default;
};

// "you" when `who` is the viewer (`viewerEmail` or the people's viewer, the
// address whatever its case, or the name the backend gives them), else the known name for the address, else
// none: the caller falls back to what the address alone can tell.
std::optional<QString> knownPersonName(const QString &who, const std::optional<QString> &viewerEmail,
                                       const KnownPeople &people);

} // namespace vo

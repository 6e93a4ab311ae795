#pragma once

// How a person is named on screen, by one rule wherever they appear: the
// account card, the team, the on-call board, view-as and the beta list.

#include <QString>

#include <optional>

namespace vo {

// Their name trimmed, none when it is absent or blank.
std::optional<QString> personName(const std::optional<QString> &name);

// Their name when they have one, else their e-mail, else their user name.
QString personDisplayName(const std::optional<QString> &name, const QString &email,
                          const QString &username = QString());

} // namespace vo

#pragma once

// Which way an e-mail signs in: staff of the maker go through the staff
// identity provider, everyone else types a password.

#include "lib/reactive/providers.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace vo {

struct IdpLogin {
    QString provider; // the identity provider's name as the user pool knows it
    bool operator==(const IdpLogin &) const = default;
};

struct PasswordLogin {
    bool operator==(const PasswordLogin &) const = default;
};

using LoginMethod = std::variant<PasswordLogin, IdpLogin>;

// The maker's staff e-mail domains (compiled-in product configuration).
const QSet<QString> &staffEmailDomains();

class LoginMethodResolver {
public:
    // `domainProviders`: further domains with their identity provider.
    explicit LoginMethodResolver(QHash<QString, QString> domainProviders = {},
                                 QSet<QString> staffDomains = staffEmailDomains());

    LoginMethod resolve(const QString &email) const;

    // The text after the last "@", trimmed and lower-cased; none without one.
    static std::optional<QString> domainOf(const QString &email);

private:
    QHash<QString, QString> m_domainProviders;
    QSet<QString> m_staffDomains;
};

extern const reactive::Provider<std::shared_ptr<const LoginMethodResolver>> loginMethodResolverProvider;

} // namespace vo

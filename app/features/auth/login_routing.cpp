/*
 * Turns a typed e-mail into a sign-in method: the domain is cut out and normalised, looked up
 * among the staff domains first and then in the table of further domains, and an address that
 * matches neither, or has no domain, gets a password.
 */
#include "app/features/auth/login_routing.h"

namespace vo {

namespace {

const QString kStaffProvider = QStringLiteral("Google");

} // namespace

const QSet<QString> &staffEmailDomains()
{
    static const QSet<QString> domains{QStringLiteral("vorantis.io"), QStringLiteral("vorantis.com")};
    return domains;
}

LoginMethodResolver::LoginMethodResolver(QHash<QString, QString> domainProviders, QSet<QString> staffDomains)
    : m_domainProviders(std::move(domainProviders)), m_staffDomains(std::move(staffDomains))
{}

std::optional<QString> LoginMethodResolver::domainOf(const QString &email)
{
    // The last "@" counts, so "a@b@ Example.COM" gives "example.com"; a text without "@", or with
    // nothing but blanks after it, gives none.
    const qsizetype at = email.lastIndexOf(u'@');
    if (at < 0 || at == email.size() - 1)
        return std::nullopt;
    const QString domain = email.mid(at + 1).trimmed().toLower();
    if (domain.isEmpty())
        return std::nullopt;
    return domain;
}

LoginMethod LoginMethodResolver::resolve(const QString &email) const
{
    const auto domain = domainOf(email.trimmed());
    if (!domain)
        return PasswordLogin{};
    if (m_staffDomains.contains(*domain))
        return IdpLogin{kStaffProvider};
    // The lookup is exact against a lower-cased domain, so the keys of the table must be lower
    // case too.
    const auto it = m_domainProviders.constFind(*domain);
    if (it != m_domainProviders.cend())
        return IdpLogin{it.value()};
    return PasswordLogin{};
}

const reactive::Provider<std::shared_ptr<const LoginMethodResolver>> loginMethodResolverProvider =
    reactive::Provider<std::shared_ptr<const LoginMethodResolver>>(
        QStringLiteral("loginMethodResolverProvider"),
        [](reactive::Ref &) { return std::make_shared<const LoginMethodResolver>(); });

} // namespace vo

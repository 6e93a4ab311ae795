#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace reactive {

// A provider declared without a default was read in a container that does
// not override it.
class ProviderNotOverridden : public std::logic_error {
public:
    ProviderNotOverridden(const QString &provider, const QString &message)
        : std::logic_error(message.toStdString()), m_provider(provider)
    {
    }
    const QString &provider() const { return m_provider; }

private:
    QString m_provider;
};

// A provider that (through others) watches itself.
class CircularDependency : public std::logic_error {
public:
    explicit CircularDependency(const QStringList &chain)
        : std::logic_error(("circular dependency between providers: " + chain.join(QStringLiteral(" -> ")))
                               .toStdString()),
          m_chain(chain)
    {
    }
    const QStringList &chain() const { return m_chain; }

private:
    QStringList m_chain;
};

// A Ref was used after its build was replaced or its provider disposed.
class RefUnmounted : public std::logic_error {
public:
    explicit RefUnmounted(const QString &provider)
        : std::logic_error(("ref of " + provider + " used after its build ended").toStdString())
    {
    }
};

} // namespace reactive

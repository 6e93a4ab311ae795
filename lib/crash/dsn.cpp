/*
 * Reads a DSN's text into its parts and builds addresses back from them. parseDsn() stops at the
 * first rule the text breaks and returns the reason; only when all rules pass does it return the
 * parts, which envelopeUrl() and text() then join without checking them again.
 */
#include "lib/crash/dsn.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace crash {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Other names are not looked up: they give a null address and count as remote.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

DsnParse refuse(const QString &reason)
{
    return {std::nullopt, reason};
}

} // namespace

QUrl Dsn::envelopeUrl() const
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    url.setPath(pathPrefix + QStringLiteral("/api/") + projectId + QStringLiteral("/envelope/"));
    return url;
}

QString Dsn::text() const
{
    QUrl url;
    url.setScheme(scheme);
    url.setUserName(publicKey);
    url.setHost(host);
    url.setPort(port);
    url.setPath(pathPrefix + QLatin1Char('/') + projectId);
    return url.toString(QUrl::FullyEncoded);
}

DsnParse parseDsn(const QString &text)
{
    static const QRegularExpression hexKey(QStringLiteral("^[0-9a-fA-F]{32}$"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    // The lookahead bars "." and ".." as whole segments: "" and "/a/b" pass, "/a/../b" and "//" do
    // not.
    static const QRegularExpression prefixSegments(QStringLiteral(R"(^(/(?!\.\.?(/|$))[A-Za-z0-9._~-]+)*$)"));

    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return refuse(QStringLiteral("no DSN is set"));
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return refuse(QStringLiteral("the DSN is not an absolute address"));

    Dsn dsn;
    dsn.scheme = url.scheme().toLower();
    dsn.host = url.host();
    if (dsn.scheme != QLatin1String("https") &&
        !(dsn.scheme == QLatin1String("http") && isLoopbackHost(dsn.host)))
        return refuse(QStringLiteral("the DSN must use https"));
    if (url.hasQuery() || url.hasFragment())
        return refuse(QStringLiteral("the DSN carries a query or fragment"));
    if (!url.password().isEmpty())
        return refuse(QStringLiteral("the DSN carries a secret key, which a client must not hold"));
    dsn.publicKey = url.userName();
    if (!hexKey.match(dsn.publicKey).hasMatch())
        return refuse(QStringLiteral("the DSN's public key is not 32 hexadecimal digits"));
    dsn.port = url.port();

    // Kept encoded, so that an escaped slash stays "%2F" and fails the prefix pattern, which has
    // no "%".
    const QString path = url.path(QUrl::FullyEncoded);
    // For "/relay/42" cut is 6, giving project "42" and prefix "/relay". "/42" gives an empty
    // prefix; "/42/" gives an empty project and is refused.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut < 0)
        return refuse(QStringLiteral("the DSN has no project number"));
    dsn.projectId = path.mid(cut + 1);
    dsn.pathPrefix = path.left(cut);
    if (!digits.match(dsn.projectId).hasMatch())
        return refuse(QStringLiteral("the DSN has no project number"));
    if (!prefixSegments.match(dsn.pathPrefix).hasMatch())
        return refuse(QStringLiteral("the DSN's path is not plain"));
    return {dsn, {}};
}

} // namespace crash

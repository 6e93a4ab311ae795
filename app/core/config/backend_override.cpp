/*
 * Takes the backend address from the command line and gives a normalised URL, one error, or
 * neither when the option is absent. All arguments are scanned before the value is judged, so a
 * repeated option is reported whatever its URLs hold. The checks then run from malformed to
 * disallowed, with plain http left to the loopback test.
 */
#include "app/core/config/backend_override.h"

#include <QHostAddress>

namespace vo {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only literal addresses parse here and no name is looked up, so a host name that merely
    // resolves to a loopback address is refused.
    QHostAddress addr;
    return addr.setAddress(host) && addr.isLoopback();
}

namespace {

bool hasDotSegment(const QUrl &url)
{
    // Decoded before splitting, so a segment written as "%2e%2e" is found as "..".
    const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    return segments.contains(QLatin1String("..")) || segments.contains(QLatin1String("."));
}

} // namespace

BackendOverride parseBackendOverride(const QStringList &arguments)
{
    BackendOverride out;
    QString value;
    int given = 0;
    // Starts at 1 because the first argument is the program's name.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--backend")) {
            ++given;
            // value() gives an empty string when "--backend" comes last, and the empty check below
            // refuses it.
            value = arguments.value(i + 1);
            ++i;
        } else if (a.startsWith(QLatin1String("--backend="))) {
            ++given;
            // 10 is the length of "--backend=".
            value = a.mid(10);
        }
    }
    if (given == 0)
        return out;
    // Which of two would be meant is anybody's guess.
    if (given > 1) {
        out.error = QStringLiteral("--backend was given %1 times; give it once").arg(given);
        return out;
    }

    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (value.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        out.error = QStringLiteral("--backend needs an absolute URL, such as https://backend.example.com");
    } else if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        out.error = QStringLiteral("--backend takes a plain base URL without credentials, query or fragment");
    } else if (hasDotSegment(url)) {
        // Every request path would climb out of the base, and the client refuses each.
        out.error = QStringLiteral("--backend: the base URL's path may not hold a '.' or '..' segment");
    } else if (scheme == QLatin1String("https")
               || (scheme == QLatin1String("http") && isLoopbackHost(url.host()))) {
        QUrl clean = url;
        QString path = clean.path();
        // A path of "/api//" becomes "/api", and a bare "/" becomes empty.
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        clean.setPath(path);
        out.url = clean;
    } else if (scheme == QLatin1String("http")) {
        out.error = QStringLiteral("--backend: plain http is only allowed towards this machine (127.0.0.1, ::1, localhost)");
    } else {
        out.error = QStringLiteral("--backend: only https URLs are allowed");
    }
    return out;
}

} // namespace vo

// The backend named on the command line, "--backend URL" or "--backend=URL".
// Input: the program's arguments, one a line.
//
// Without the option there is neither a backend nor an error; with it,
// exactly one of the two. A backend taken is a plain base URL that a token
// may travel to: https, or http towards this machine only, with a host and
// no credentials, query, fragment or trailing "/", and it reads back the same
// from its own text.

#include "app/core/config/backend_override.h"
#include "fuzz/fuzz_input.h"

#include <QStringList>
#include <QUrl>

namespace {

using vo::fuzz::require;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    QStringList arguments{QStringLiteral("vorantis")};
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    while (!lines.rest().empty() && arguments.size() < 16)
        arguments << vo::fuzz::utf8(lines.next());

    const vo::BackendOverride got = vo::parseBackendOverride(arguments);
    bool given = false;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        given = given || arguments[i] == QLatin1String("--backend") ||
                arguments[i].startsWith(QLatin1String("--backend="));
    const QString shown = arguments.join(QLatin1Char('\n'));
    require(given == (got.url.has_value() || !got.error.isEmpty()),
            "only the option gives a backend or an error", shown);
    require(!(got.url && !got.error.isEmpty()), "a backend or an error, not both", shown);
    if (!got.url)
        return 0;

    const QUrl &url = *got.url;
    const QString scheme = url.scheme().toLower();
    require(url.isValid() && !url.host().isEmpty(), "a backend has a host", shown);
    require(scheme == QLatin1String("https") ||
                (scheme == QLatin1String("http") && vo::isLoopbackHost(url.host())),
            "a token goes in the clear only to this machine", url.toString());
    require(url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment(),
            "no credentials, query or fragment", url.toString());
    require(!url.path().endsWith(QLatin1Char('/')), "no trailing slash", url.toString());
    const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    require(!segments.contains(QLatin1String("..")) && !segments.contains(QLatin1String(".")),
            "no dot segment in the base", url.toString());
    const QUrl again(url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    require(again == url, "the backend reads back the same", url.toString(QUrl::FullyEncoded));
    return 0;
}

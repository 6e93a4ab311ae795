// The sign-in page's location as a link can write it ("/login?from=…"): the
// return location it carries, and where the redirect then goes. Whatever the
// link says, the client only ever goes to a plain in-app path.

#include "app/routing/app_redirect.h"
#include "app/core/deep_links/return_location.h"
#include "fuzz/fuzz_input.h"
#include "lib/router/location.h"

#include <QUrl>

namespace {

using vo::fuzz::require;

// No form of it, however often its escapes are decoded, leaves the app.
void requireStaysInApp(const QString &location, const char *what)
{
    QString form = location;
    for (int round = 0; round < 8; ++round) {
        require(vo::isPlainInAppPath(form), what, location);
        const QUrl url(form, QUrl::TolerantMode);
        require(url.scheme().isEmpty() && url.host().isEmpty(), what, location);
        const auto decoded = router::percentDecode(form);
        if (!decoded || *decoded == form)
            return;
        form = *decoded;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const QString text = vo::fuzz::utf8(vo::fuzz::bytes(data, size));
    const router::Location location = router::Location::parse(text);
    const std::optional<QString> from = location.queryValue(QStringLiteral("from"));

    for (const std::optional<QString> &candidate : {from, std::optional<QString>(text)}) {
        if (const auto safe = vo::safeReturnLocation(candidate)) {
            require(safe == candidate, "a safe location is returned as given", *safe);
            requireStaysInApp(*safe, "a safe return location stays in the app");
            // Carried in a query and read back, it is the same location.
            const QString query = vo::returnQuery(candidate);
            require(query.startsWith(QStringLiteral("?from=")), "the return query names it", query);
            const auto back =
                router::Location::parse(QStringLiteral("/login") + query).queryValue(QStringLiteral("from"));
            require(back == safe, "the return query reads back", query);
        } else {
            require(vo::returnQuery(candidate).isEmpty(), "no return query without a safe location");
        }
        // The redirect after signing in goes to the return location or home.
        for (const QString &at : {QStringLiteral("/login"), QStringLiteral("/splash")}) {
            const auto target = vo::authRedirect(candidate, /*signedIn=*/true, at, /*loading=*/false);
            require(target.has_value(), "signing in leaves the sign-in page");
            if (*target != QStringLiteral("/"))
                requireStaysInApp(*target, "signing in goes to an in-app path");
        }
    }

    vo::RedirectState state;
    for (const auto session :
         {vo::SessionStatus::loading, vo::SessionStatus::signedIn, vo::SessionStatus::signedOut}) {
        state.session = session;
        const vo::RedirectDecision decision = vo::appRedirect(text, state);
        if (decision.location)
            requireStaysInApp(router::Location::parse(*decision.location).path,
                              "a redirect stays in the app");
    }
    return 0;
}

// Places opened from outside: an app link, a push message's data (one
// "key=value" per line), a notification's payload and a launch argument.
// Each gives nothing or an in-app location whose outside parts stayed inside
// their segment, and which a notification carries and reads back unchanged.

#include "app/core/deep_links/navigation_target.h"
#include "app/core/deep_links/return_location.h"
#include "fuzz/fuzz_input.h"
#include "lib/router/location.h"

namespace {

using vo::fuzz::require;

const vo::AppLinkDomains kDomains{QStringLiteral("vo.link"), QStringLiteral("plants.example"),
                                  QStringLiteral("app"),     QStringLiteral("beta"),
                                  QStringLiteral("auth"),    QStringLiteral("backend"),
                                  QStringLiteral("api")};

QString describe(const vo::NavigationTarget &t)
{
    return t.clientId.value_or(QStringLiteral("-")) + QLatin1Char(' ') + t.location;
}

// The locations links and messages may open, with the number of segments
// after the first that outside text may fill.
bool knownShape(const QString &path)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    const QString first = segments.value(1);
    const qsizetype more = segments.size() - 2;
    if (path == QStringLiteral("/") || path == QStringLiteral("/alerts") ||
        path == QStringLiteral("/dashboards") || path == QStringLiteral("/login") ||
        path == QStringLiteral("/settings/notifications"))
        return true;
    if (first == QStringLiteral("dashboards"))
        return more == 2 && segments[2] == QStringLiteral("d") && !segments[3].isEmpty();
    if (first == QStringLiteral("approve"))
        return more == 1 && !segments[2].isEmpty();
    return false;
}

void check(const std::optional<vo::NavigationTarget> &target, bool fromOurPayload)
{
    if (!target)
        return;
    require(vo::isPlainInAppPath(target->location), "an in-app location", describe(*target));
    require(!target->clientId || !target->clientId->isEmpty(), "a site is named or absent",
            describe(*target));
    if (!fromOurPayload)
        require(knownShape(router::Location::parse(target->location).path),
                "outside text stays in its segment", describe(*target));
    const auto back = vo::decodeAppLinkTarget(vo::encodeAppLinkTarget(*target));
    require(back == target, "a notification carries the target unchanged", describe(*target));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const std::string_view bytes = vo::fuzz::bytes(data, size);
    const QString text = vo::fuzz::utf8(bytes);

    check(vo::deepLinkLocation(QUrl(text), kDomains), false);
    check(vo::deepLinkLocation(QUrl(text.trimmed(), QUrl::StrictMode), kDomains), false);
    check(vo::decodeAppLinkTarget(text), true);
    const bool payloadLaunch = vo::isLocalToastLaunch(text);
    check(vo::launchTarget(text), payloadLaunch);

    vo::PushData push;
    vo::fuzz::Lines lines(bytes);
    while (!lines.rest().empty()) {
        const QString line = vo::fuzz::utf8(lines.next());
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            push.insert(line.left(eq), line.mid(eq + 1));
    }
    check(vo::pushRouteFromData(push), false);
    if (const auto tag = vo::pushNotificationTag(push))
        require(!tag->isEmpty(), "a tag is named or absent");
    return 0;
}

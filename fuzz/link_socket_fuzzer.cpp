// The line a second start of the program hands the running one over the
// link socket. Input: the bytes that arrived, read as the socket reads them.
//
// A line is taken only whole (its newline within the limit) and only as an
// https link with a host and no control character; what is forwarded is the
// line's own text, trimmed, and resolves in the application as any link
// does, without failing.

#include "app/core/deep_links/navigation_target.h"
#include "fuzz/fuzz_input.h"
#include "host/plugins/app_links_plugin.h"

#include <QUrl>

namespace {

using vo::fuzz::require;

const vo::AppLinkDomains kDomains{
    QStringLiteral("vo.link"), QStringLiteral("vorantis.io"), QStringLiteral("app"), QStringLiteral("beta"),
    QStringLiteral("auth"),    QStringLiteral("orbend"),      QStringLiteral("api")};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // What the socket reads: up to the first newline, at most as many bytes
    // as a line may hold.
    const qsizetype end = bytes.indexOf('\n');
    const QByteArray line = (end < 0 ? bytes : bytes.left(end + 1)).left(host::AppLinksPlugin::kMaxLinkBytes);

    const std::optional<QString> link = host::AppLinksPlugin::linkFromLine(line);
    if (!link)
        return 0;
    require(line.endsWith('\n') && line.size() <= host::AppLinksPlugin::kMaxLinkBytes, "only a whole line");
    require(*link == QString::fromUtf8(line.chopped(1)).trimmed(), "the line's own text is forwarded", *link);
    if (link->isEmpty())
        return 0; // a start without a link: the window comes to the front
    for (const QChar c : *link)
        require(c.unicode() >= 0x20 && c.unicode() != 0x7f && c != QChar::ReplacementCharacter,
                "no control character or broken text in a link", *link);
    const QUrl url(*link, QUrl::StrictMode);
    require(url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty(),
            "only https links with a host", *link);
    // What the application makes of it never fails, and a dashboard it opens
    // is named by an id a dashboard can have.
    if (const auto target = vo::deepLinkLocation(url, kDomains)) {
        require(target->location.startsWith(QLatin1Char('/')) &&
                    !target->location.startsWith(QStringLiteral("//")),
                "an in-app location", target->location);
        require(!target->location.startsWith(QStringLiteral("/dashboards/d/")) ||
                    !target->location.mid(14).contains(QLatin1Char('%')),
                "a dashboard id needs no escaping", target->location);
    } else {
        (void)vo::refusedDeepLinkReason(url, kDomains);
    }
    return 0;
}

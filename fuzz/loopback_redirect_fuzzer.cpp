// The request head the browser brings back to the sign-in's loopback
// listener. Input: a first line with the state the sign-in waits for (none
// when empty), then the bytes the connection sent.
//
// The listener waits only while no head has ended within its limit. It hands
// on only a GET of its callback carrying the sign-in's state, as a URL of the
// listener itself: 127.0.0.1 at its port, the callback's path and no
// fragment; anything else is answered and dropped.

#include "fuzz/fuzz_input.h"
#include "lib/oidc/loopback_redirect.h"

#include <QUrlQuery>

namespace {

using vo::fuzz::require;
using Verdict = oidc::RedirectHead::Verdict;

constexpr quint16 kPort = 49152;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    const QString state = vo::fuzz::utf8(lines.next());
    const QByteArray bytes(lines.rest().data(), qsizetype(lines.rest().size()));
    const oidc::RedirectHead head = oidc::RedirectHead::read(bytes, kPort, state);
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (head.verdict == Verdict::incomplete) {
        require(end < 0 && bytes.size() <= oidc::RedirectHead::kMaxBytes,
                "a head is waited for only within the limit");
        return 0;
    }
    require(end >= 0 || bytes.size() > oidc::RedirectHead::kMaxBytes,
            "a head is read only once it has ended");
    if (head.verdict != Verdict::redirect) {
        require(head.url.isEmpty(), "only the redirect hands on a URL");
        return 0;
    }
    require(bytes.startsWith("GET /") && end + 4 <= oidc::RedirectHead::kMaxBytes,
            "only a GET of a path within the limit");
    const QUrl &url = head.url;
    require(url.isValid() && url.scheme() == QLatin1String("http") &&
                url.host() == QLatin1String("127.0.0.1") && url.port() == kPort && url.userInfo().isEmpty(),
            "the URL handed on is the listener's", url.toString());
    require(url.path() == QLatin1String("/callback") && !url.hasFragment(), "only the callback",
            url.toString());
    if (!state.isEmpty())
        require(QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state,
                "only the sign-in's own state", url.toString());
    return 0;
}

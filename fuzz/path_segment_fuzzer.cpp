// Outside text (one piece per line) through the segment and query encoders:
// what comes out holds only unreserved characters and escapes, decodes back
// to the text, and stays inside its segment or query value in a URL.

#include "fuzz/fuzz_input.h"
#include "lib/http/url.h"
#include "lib/router/location.h"

namespace {

using vo::fuzz::require;

// Accepts upper-case escapes only: "%2F" passes, "%2f" and a cut-off "%2" do not. An empty string
// passes, as an empty piece encodes to nothing.
bool onlyUnreservedAndEscapes(const QString &encoded)
{
    static const QString unreserved = QStringLiteral("-._~");
    static const QString hex = QStringLiteral("0123456789ABCDEF");
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        // The limit of 128 below matters because isLetterOrNumber is also true for letters such as
        // "é", which must be escaped.
        const QChar c = encoded[i];
        if (c == QLatin1Char('%')) {
            if (i + 2 >= encoded.size() || !hex.contains(encoded[i + 1]) || !hex.contains(encoded[i + 2]))
                return false;
            // Skips the two hex digits; the loop's own step then passes the last of them.
            i += 2;
        } else if (!(c.unicode() < 128 && (c.isLetterOrNumber() || unreserved.contains(c)))) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    QStringList pieces;
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    // The body runs before the test, so even empty input gives one piece.
    do {
        pieces << vo::fuzz::utf8(lines.next());
    } while (!lines.rest().empty());

    // Dots are unreserved, so "." and ".." leave the encoder unchanged and can act as path steps
    // in a URL. Whether a piece is exactly one of them is noted here and compared with
    // hasDotSegment further down.
    bool dotSegment = false;
    for (const QString &piece : pieces) {
        const QString segment = http::encodePathSegment(piece);
        require(onlyUnreservedAndEscapes(segment), "a segment holds only unreserved characters", segment);
        require(router::percentDecode(segment) == piece, "a segment decodes back", segment);
        // toLatin1 loses nothing, as the segment was just shown to be ASCII.
        require(QUrl::fromPercentEncoding(segment.toLatin1()) == piece, "a URL decodes the segment back",
                segment);
        require(router::encodePathSegment(piece) == segment, "one segment encoder");
        // Query text must be encoded exactly like a segment, so a space becomes "%20", never "+",
        // and a literal "+" becomes "%2B".
        require(http::encodeQueryComponent(piece) == segment &&
                    router::encodeQueryComponent(piece) == segment,
                "one query encoder");
        dotSegment = dotSegment || piece == QStringLiteral(".") || piece == QStringLiteral("..");
    }

    http::QueryItems query;
    // Neighbouring pieces form key and value. With three pieces a, b and c the only pair is a=b,
    // and c appears in the path alone.
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2)
        query.append({pieces[i], pieces[i + 1]});

    // In a request URL: every piece is one segment, every pair one query item.
    // Requests name their endpoint first, as every caller does.
    const QStringList request = QStringList{QStringLiteral("api")} + pieces;
    const QUrl relative = http::relativeUrl(request, query);
    require(relative.isValid(), "the URL is valid", relative.toString());
    // The encoded form is needed for the split below: decoded, the piece "a/b" would look like two
    // segments.
    const QString path = relative.path(QUrl::FullyEncoded);
    require(path == http::encodePath(request), "the path is the encoded segments", path);
    // The leading slash leaves an empty first entry, which mid(1) drops: "/api/a%2Fb" gives "api"
    // and "a%2Fb", matching the two entries of the request.
    const QStringList segments = path.split(QLatin1Char('/')).mid(1);
    require(segments.size() == request.size(), "no segment splits", path);
    for (qsizetype i = 0; i < segments.size(); ++i)
        require(router::percentDecode(segments[i]) == request[i], "each segment reads back", path);
    require(http::queryItems(relative) == query, "the query reads back", relative.toString());

    // The base ends in a slash and the relative path starts with one. Joining must leave a single
    // slash, so "/api/x" becomes "/grafana/north-works/api/x".
    const QUrl base(QStringLiteral("https://backend.example/grafana/north-works/"));
    const QUrl joined = http::joinUrl(base, relative);
    require(joined.host() == base.host() && joined.scheme() == base.scheme(), "the host stays",
            joined.toString());
    require(joined.path(QUrl::FullyEncoded) == QStringLiteral("/grafana/north-works") + path,
            "the base path stays", joined.toString());
    require(http::queryItems(joined) == query, "the joined query reads back", joined.toString());
    // Neither the base nor "api" is a dot segment, so one can only come from the pieces. Equality
    // catches both a missed one and a false report.
    require(http::hasDotSegment(joined) == dotSegment, "dot segments are seen", joined.toString());
    // Only the paths are compared, because appendPath is given no query.
    const QUrl appended = http::appendPath(base, request);
    require(appended.path(QUrl::FullyEncoded) == joined.path(QUrl::FullyEncoded), "appending is joining",
            appended.toString());

    // In an in-app location.
    router::QueryItems items;
    for (const auto &[k, v] : query)
        items.append({k, v});
    // Builds the location and parses it again, so a value holding "?", "&" or "#" must neither
    // change the path nor split an item. A single piece makes no pair and must read back as an
    // empty query.
    const router::Location location =
        router::Location::parse(router::withQuery(QStringLiteral("/alerts"), items));
    require(location.path == QStringLiteral("/alerts"), "the location's path stays", location.toString());
    require(location.query == items, "the location's query reads back", location.toString());
    return 0;
}

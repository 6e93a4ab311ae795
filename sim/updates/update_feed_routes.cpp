/*
 * Serves an RSS appcast with a single item from the simulator's HTTP server. The route handler
 * reads the offered version afresh on each request, answers 404 while it is empty, and otherwise
 * hands it with the captured publication time to appcastFor, which fills one XML template.
 */
#include "sim/updates/update_feed_routes.h"

#include <QLocale>

namespace sim {

namespace {

QString xmlText(const QString &s)
{
    // Double quotes are escaped as well, which matters because the version also lands inside
    // quoted attributes.
    return s.toHtmlEscaped();
}

// RFC 822 dates, as RSS wants them, in English whatever the machine's locale.
QString rssDate(const QDateTime &t)
{
    // Converting to UTC first is what makes the fixed suffix true: 12:00 at +02:00 is written as
    // 10:00:00 +0000.
    return QLocale(QLocale::English, QLocale::UnitedStates)
               .toString(t.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) +
           QStringLiteral(" +0000");
}

} // namespace

QByteArray appcastFor(const QString &version, const QDateTime &publishedAt)
{
    const QString v = xmlText(version);
    const QString page = QStringLiteral("https://vorantis.io/download/linux");
    // The three values go in through one arg() call, so a "%1" inside the version is not replaced
    // in turn.
    const QString xml =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
            "  <channel>\n"
            "    <title>Vorantis</title>\n"
            "    <link>%1</link>\n"
            "    <description>Vorantis for Linux</description>\n"
            "    <language>en</language>\n"
            "    <item>\n"
            "      <title>Vorantis %2</title>\n"
            "      <link>%1</link>\n"
            "      <sparkle:version>%2</sparkle:version>\n"
            "      <sparkle:shortVersionString>%2</sparkle:shortVersionString>\n"
            "      <pubDate>%3</pubDate>\n"
            "      <enclosure url=\"https://updates.vorantis.io/linux/production/vorantis_%2_amd64.deb\" "
            "length=\"48211968\" type=\"application/vnd.debian.binary-package\" "
            "sparkle:version=\"%2\" sparkle:shortVersionString=\"%2\"/>\n"
            "    </item>\n"
            "  </channel>\n"
            "</rss>\n")
            .arg(page, v, rssDate(publishedAt));
    return xml.toUtf8();
}

void installUpdateFeedRoutes(HttpServer &server, std::shared_ptr<const QString> offered,
                             const QDateTime &publishedAt)
{
    server.route(
        "GET", QStringLiteral("/linux/production/appcast\\.xml"), [offered, publishedAt](const Call &) {
            // One copy serves both the check and the document, so they agree on the version.
            const QString version = *offered;
            if (version.isEmpty())
                return Reply::text(404, "no update is published for this platform");
            return Reply{200, appcastFor(version, publishedAt), "application/rss+xml; charset=utf-8", {}};
        });
}

} // namespace sim

/*
 * Picks the newest version that a Sparkle update feed offers over the running one. readAppcast
 * streams through the XML collecting items, and only once the whole document has parsed does it
 * compare them, using compareVersions, which works on the numbers versionParts extracts. The
 * outcome is an offer, an error text, or neither when nothing is newer.
 */
#include "host/plugins/appcast.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <vector>

namespace host {

namespace {

const QString kSparkleNs = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

// The leading number of each dotted part; none when the first part has no digits.
std::optional<std::vector<qulonglong>> versionParts(const QString &version)
{
    std::vector<qulonglong> parts;
    for (const QString &part : version.trimmed().split(QLatin1Char('.'))) {
        qsizetype digits = 0;
        // Eighteen digits always fit a qulonglong, so the conversion below cannot overflow;
        // isDigit() alone would also take the digits of other scripts.
        while (digits < part.size() && digits < 18 && part.at(digits).isDigit() &&
               part.at(digits).unicode() < 128)
            ++digits;
        if (digits == 0) {
            if (parts.empty())
                return std::nullopt;
            break; // "2.4.beta": what follows the numbers does not count
        }
        parts.push_back(part.left(digits).toULongLong());
        if (digits < part.size())
            break; // "2.4.0-rc1" reads as 2.4.0
    }
    return parts;
}

struct Item {
    QString version;
    QString shortVersion;
    QString link;
};

} // namespace

// Returns -1, 0 or 1. A version without a leading number, such as "v2.4", ranks below every
// readable one, and two such versions count as equal.
int compareVersions(const QString &a, const QString &b)
{
    const auto pa = versionParts(a);
    const auto pb = versionParts(b);
    if (!pa || !pb)
        return pa ? 1 : (pb ? -1 : 0);
    const std::size_t n = std::max(pa->size(), pb->size());
    for (std::size_t i = 0; i < n; ++i) {
        // Missing parts count as 0, so 2.4 equals 2.4.0; 2.10 beats 2.9 because parts compare as
        // numbers.
        const qulonglong x = i < pa->size() ? (*pa)[i] : 0;
        const qulonglong y = i < pb->size() ? (*pb)[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

AppcastReading readAppcast(const QByteArray &xml, const QString &runningVersion)
{
    QXmlStreamReader reader(xml);
    std::vector<Item> items;
    QString channelLink;
    bool sawRss = false;
    // Engaged only between an item's start and end tags, which tells an item's elements from the
    // channel's.
    std::optional<Item> item;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            const bool sparkle = reader.namespaceUri() == kSparkleNs;
            const bool plain = reader.namespaceUri().isEmpty();
            if (!sawRss) {
                if (name != QLatin1String("rss"))
                    return {std::nullopt, QStringLiteral("the update feed is not an RSS document")};
                sawRss = true;
            } else if (plain && name == QLatin1String("item")) {
                item.emplace();
            } else if (item && plain && name == QLatin1String("enclosure")) {
                const auto attrs = reader.attributes();
                // The attributes only fill gaps, so a non-empty version element wins whether it
                // stands before or after the enclosure.
                if (item->version.isEmpty())
                    item->version = attrs.value(kSparkleNs, QStringLiteral("version")).toString().trimmed();
                if (item->shortVersion.isEmpty())
                    item->shortVersion =
                        attrs.value(kSparkleNs, QStringLiteral("shortVersionString")).toString().trimmed();
            } else if (item && sparkle && name == QLatin1String("version")) {
                // readElementText() consumes the closing tag too, so the end-element branch below
                // never sees it.
                item->version = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            } else if (item && sparkle && name == QLatin1String("shortVersionString")) {
                item->shortVersion = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            } else if (plain && name == QLatin1String("link")) {
                const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                if (item)
                    item->link = text;
                else
                    channelLink = text;
            }
        } else if (reader.isEndElement() && item && reader.namespaceUri().isEmpty() &&
                   reader.name() == QLatin1String("item")) {
            items.push_back(std::move(*item));
            item.reset();
        }
    }
    // A feed that breaks off halfway offers nothing, even if whole items were read before the
    // error.
    if (reader.hasError())
        return {std::nullopt, QStringLiteral("the update feed could not be read: ") + reader.errorString()};
    if (!sawRss)
        return {std::nullopt, QStringLiteral("the update feed is empty")};

    std::optional<AppcastOffer> best;
    for (const Item &i : items) {
        // The version people see when the item has one; Sparkle's build version otherwise.
        const QString version = i.shortVersion.isEmpty() ? i.version : i.shortVersion;
        // An equal version is skipped as well: with 2.4.0 running, 2.4.0-rc1 compares as 0 and is
        // not offered.
        if (version.isEmpty() || compareVersions(version, runningVersion) <= 0)
            continue;
        // Between equal versions the earlier item in the feed stays.
        if (best && compareVersions(version, best->version) <= 0)
            continue;
        const QString link = i.link.isEmpty() ? channelLink : i.link;
        best = AppcastOffer{version, QUrl(link, QUrl::StrictMode)};
    }
    return {best, {}};
}

} // namespace host

#pragma once

// The update feed: an RSS document in the appcast form that Sparkle reads,
// whose items carry a version (sparkle:version, sparkle:shortVersionString, on
// the item or on its enclosure) and a link to the release.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace host {

// Dotted versions compared part by part as numbers ("2.10" > "2.9"; missing
// parts count as 0; text after a part's digits is ignored). Answers <0, 0, >0.
// A version without a leading number compares below every other.
int compareVersions(const QString &a, const QString &b);

struct AppcastOffer {
    QString version;
    QUrl link; // may be empty
    bool operator==(const AppcastOffer &) const = default;
};

struct AppcastReading {
    // The newest item above the running version; none when nothing newer is offered.
    std::optional<AppcastOffer> offer;
    // Set when the document is not a readable appcast.
    QString error;
};

AppcastReading readAppcast(const QByteArray &xml, const QString &runningVersion);

} // namespace host

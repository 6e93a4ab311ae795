#pragma once

// Every sentence that tells a user how alarms reach them: pure functions over
// the routing document, so that the contact-methods screen, its sheets, the
// site rows, the push nudge and the settings say the same thing in the same
// words. None of them fails on any document, the unknown one included. `site`
// is always the site's display name; a device count is the number of the
// user's devices receiving push, none while it is unknown.

#include "app/features/notify/notify_self.h"

#include <QString>

#include <optional>
#include <vector>

namespace vo::notify_copy {

struct TimingPreset {
    std::vector<qint64> minutes;
    QString label;
    QString detail;
};

// The five timing choices, immediate first, "Never use this for alarms" last.
const std::vector<TimingPreset> &timingPresets();

struct ChannelNoun {
    QString plural;   // "Text messages"
    QString singular; // "a text message"
};

struct Reading {
    bool attention = false;
    QString detail;
    QString headline;
    bool operator==(const Reading &) const = default;
};

struct VerifiedReading {
    QString body;
    bool offerRouting = false; // verified but not in use: offer to route alarms to it
    QString title;
    bool operator==(const VerifiedReading &) const = default;
};

struct TextReading {
    bool on = false;
    QString detail;
    bool shown = false; // false: the text-message row takes no space
    bool operator==(const TextReading &) const = default;
};

struct PushCopy {
    std::optional<QString> warning;
    QString detail;
    bool operator==(const PushCopy &) const = default;
};

struct NudgeCopy {
    QString body;
    QString title;
};

// The site's own label for the channel when it gave one, else the built-in one.
QString channelLabel(const NotifySelf &document, const QString &key);
ChannelNoun channelNoun(const NotifySelf &document, const QString &key);
QString destinationFieldLabel(const NotifySelf &document, const QString &key);
// The preset with exactly these minutes, or none.
const TimingPreset *presetFor(const std::vector<qint64> &minutes);
QString minutesWord(qint64 minutes);
QString firesPhrase(const std::vector<qint64> &minutes);
Reading methodReading(const NotifySelf &document, const NotifyMethod &method);
VerifiedReading verifiedReading(const NotifyMethod &method, const QString &destination, const QString &site);
Reading siteReading(const NotifySelf &document, const QString &site, std::optional<int> deviceCount);
Reading siteStatusLine(const NotifySelf &document, std::optional<int> deviceCount);
TextReading siteTextReading(const NotifySelf &document);
PushCopy sitePushCopy(const QString &site, std::optional<bool> pushEnabled, std::optional<int> deviceCount);
NudgeCopy pushSiteNudgeCopy(const QString &site);
QString methodCountLabel(const NotifySelf &document);

} // namespace vo::notify_copy

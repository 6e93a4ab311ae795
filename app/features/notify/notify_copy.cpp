/*
 * Turns a NotifySelf and its methods into the words shown to the user. The functions keep no state
 * apart from a constant table of timing presets and get what they need as arguments. Readings of a
 * whole site first rule out an unknown document, then an unreachable user, and only then look at
 * the single methods. Channel names go through channelLabel() unless a text needs its own wording,
 * and lists of minutes become text through presetFor() or firesPhrase().
 */
#include "app/features/notify/notify_copy.h"

#include <QStringList>

namespace vo::notify_copy {

namespace {

bool copyIsKey(const QString &key, const char *word)
{
    // The match is exact and case-sensitive, so a key in capitals counts as a channel without
    // built-in wording.
    return key == QLatin1String(word);
}

// "a", "a and b", "a, b and c".
QString copyAndJoined(const QStringList &words)
{
    // value(0) gives an empty string for an empty list, where first() would not be allowed. For a,
    // b and c, mid() takes the first two, join() makes "a, b", and the last word follows after
    // "and".
    if (words.size() <= 1)
        return words.value(0);
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + words.last();
}

// The short word of the one-line status.
QString copyShortLabel(const NotifySelf &document, const QString &key)
{
    // These four words are fixed and ignore a label set in the document, which keeps the status
    // line short. Other keys fall through to channelLabel(), where the document's label comes
    // first.
    if (copyIsKey(key, "sms"))
        return QStringLiteral("Text");
    if (copyIsKey(key, "voice"))
        return QStringLiteral("Phone call");
    if (copyIsKey(key, "email"))
        return QStringLiteral("Email");
    if (copyIsKey(key, "webhook"))
        return QStringLiteral("Push");
    return channelLabel(document, key);
}

bool copyIsUnknown(const NotifySelf &document)
{
    // Callers dereference document.reachable after this check, so a missing value has to count as
    // unknown even when the flag is not set.
    return document.unknown || !document.reachable.has_value();
}

} // namespace

const std::vector<TimingPreset> &timingPresets()
{
    // Built on first use and kept until the program ends, which lets presetFor() hand out pointers
    // into it. Each list holds the minutes after the start of an alarm at which a message goes
    // out; the empty list means the method is not used for alarms.
    static const std::vector<TimingPreset> presets{
        {{0}, QStringLiteral("As soon as an alarm starts"), QStringLiteral("One message, immediately.")},
        {{0, 5},
         QStringLiteral("Straight away, then again after 5 minutes"),
         QStringLiteral("A second message if the alarm is still open.")},
        {{0, 5, 15},
         QStringLiteral("Straight away, then 5 and 15 minutes"),
         QStringLiteral("Keeps nudging while the alarm is open.")},
        {{5},
         QStringLiteral("After 5 minutes"),
         QStringLiteral("Nothing immediately — only if the alarm is still open.")},
        {{},
         QStringLiteral("Never use this for alarms"),
         QStringLiteral("It keeps its number and stops being used. You are not paged on it.")},
    };
    return presets;
}

QString channelLabel(const NotifySelf &document, const QString &key)
{
    // The document's own label wins over the built-in names. An empty label is passed over, so the
    // key still gets a name from the list below.
    for (const NotifyChannel &c : document.channels)
        if (c.channel == key && !c.label.isEmpty())
            return c.label;
    if (copyIsKey(key, "sms"))
        return QStringLiteral("Text message");
    if (copyIsKey(key, "voice"))
        return QStringLiteral("Phone call");
    if (copyIsKey(key, "email"))
        return QStringLiteral("Email");
    if (copyIsKey(key, "webhook"))
        return QStringLiteral("This app");
    if (key.isEmpty())
        return QStringLiteral("Contact method");
    // A key without a built-in name is shown as it is, which is still more use to the reader than
    // a general word.
    return key;
}

ChannelNoun channelNoun(const NotifySelf &document, const QString &key)
{
    if (copyIsKey(key, "sms"))
        return {QStringLiteral("Text messages"), QStringLiteral("a text message")};
    if (copyIsKey(key, "voice"))
        return {QStringLiteral("Phone calls"), QStringLiteral("a phone call")};
    if (copyIsKey(key, "email"))
        return {QStringLiteral("Emails"), QStringLiteral("an email")};
    // Other channels build both forms from the label: "Pager" becomes "Pager alerts" and "pager".
    // The second form has no article, unlike the three fixed ones above.
    const QString label = channelLabel(document, key);
    return {label + QStringLiteral(" alerts"), label.toLower()};
}

QString destinationFieldLabel(const NotifySelf &document, const QString &key)
{
    if (copyIsKey(key, "sms") || copyIsKey(key, "voice"))
        return QStringLiteral("Phone number");
    if (copyIsKey(key, "email"))
        return QStringLiteral("Email address");
    return channelLabel(document, key);
}

const TimingPreset *presetFor(const std::vector<qint64> &minutes)
{
    // The lists must agree in length, values and order: 0, 5 finds the second preset, while 5, 0
    // or 0, 10 finds none. An empty list finds the preset for never, so null means custom timing
    // and not missing timing.
    for (const TimingPreset &preset : timingPresets())
        if (preset.minutes == minutes)
            return &preset;
    return nullptr;
}

QString minutesWord(qint64 minutes)
{
    // Catches zero and negative values. From 1 upwards at least one of the two parts below is
    // filled, so the result cannot be empty.
    if (minutes < 1)
        return QStringLiteral("0 minutes");
    // 125 minutes give 2 hours and a rest of 5, hence "2 hours 5 minutes"; 60 give "1 hour" with
    // no minutes part, and 61 give "1 hour 1 minute".
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    QStringList parts;
    if (hours > 0)
        parts << QString::number(hours) + (hours == 1 ? QStringLiteral(" hour") : QStringLiteral(" hours"));
    if (rest > 0)
        parts << QString::number(rest) + (rest == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
    return parts.join(QLatin1Char(' '));
}

QString firesPhrase(const std::vector<qint64> &minutes)
{
    if (minutes.empty())
        return QStringLiteral("Nothing is routed to it");
    QStringList parts;
    // Keeps the order of the list and does not sort it. 0, 5 becomes "Alerts you straight away,
    // then after 5 minutes".
    for (qint64 m : minutes)
        parts << (m == 0 ? QStringLiteral("straight away") : QStringLiteral("after ") + minutesWord(m));
    return QStringLiteral("Alerts you ") + parts.join(QStringLiteral(", then "));
}

Reading methodReading(const NotifySelf &document, const NotifyMethod &method)
{
    // Live is the one state that asks for no attention, and its headline is the method's display
    // text instead of a state. There is no default case, so a compiler that checks enum switches
    // can point out a state added later.
    switch (method.state) {
    case NotifyMethodState::live:
        return {false,
                channelLabel(document, method.channel) + QStringLiteral(" · ") +
                    firesPhrase(method.firesAfterMinutes),
                method.display};
    case NotifyMethodState::unverified:
        return {true,
                QStringLiteral("Enter the 6-digit code we sent to ") + method.display +
                    QStringLiteral(", or send a new one."),
                QStringLiteral("Needs the code")};
    case NotifyMethodState::stopped:
        // Texts get their own advice because a STOP reply blocks further messages to that number,
        // a new code among them, until START is sent.
        if (copyIsKey(method.channel, "sms"))
            return {
                true,
                QStringLiteral("This was working and is now turned off. If you texted STOP, text START, then "
                               "send a new code."),
                QStringLiteral("Stopped")};
        return {true, QStringLiteral("This was working and is now switched off. Nothing will be sent to it."),
                QStringLiteral("Stopped")};
    case NotifyMethodState::silent:
        return {true,
                channelLabel(document, method.channel) +
                    QStringLiteral(" is set up but nothing is routed to it."),
                QStringLiteral("Not reachable")};
    case NotifyMethodState::unknown:
        break;
    }
    // Reached for the unknown state and for a value outside the enum, so a Reading is returned in
    // each case.
    return {true, QStringLiteral("We couldn't read the state of this contact method."),
            QStringLiteral("Unknown")};
}

VerifiedReading verifiedReading(const NotifyMethod &method, const QString &destination, const QString &site)
{
    // Goes by the state the method has after the check and not by the fact that a code was
    // accepted, since a checked method can still be stopped or have nothing routed to it. The
    // middle value is true only for silent, where routing is all that is lacking.
    switch (method.state) {
    case NotifyMethodState::live:
        return {QStringLiteral("Alarms at ") + site + QStringLiteral(" will now reach ") + destination +
                    QStringLiteral("."),
                false, QStringLiteral("Done")};
    case NotifyMethodState::unverified:
        return {destination + QStringLiteral(" is still waiting for a code, so an alarm at ") + site +
                    QStringLiteral(" will not be sent to it."),
                false, QStringLiteral("Still needs the code")};
    case NotifyMethodState::stopped: {
        QString body = destination + QStringLiteral(" is switched off, so an alarm at ") + site +
                       QStringLiteral(" will not be sent to it.");
        if (copyIsKey(method.channel, "sms"))
            body += QStringLiteral(" If you texted STOP, text START, then send a new code.");
        return {body, false, QStringLiteral("Checked, but switched off")};
    }
    case NotifyMethodState::silent:
        return {destination +
                    QStringLiteral(" is checked and working, but nothing is routed to it. An alarm at ") +
                    site + QStringLiteral(" will not be sent to it."),
                true, QStringLiteral("Checked, but not in use")};
    case NotifyMethodState::unknown:
        break;
    }
    return {QStringLiteral("We couldn't read the state of ") + destination +
                QStringLiteral(", so we cannot say whether an alarm at ") + site +
                QStringLiteral(" would reach it."),
            false, QStringLiteral("We couldn't check")};
}

Reading siteReading(const NotifySelf &document, const QString &site, std::optional<int> deviceCount)
{
    if (copyIsUnknown(document))
        return {true,
                QStringLiteral("We couldn't check with ") + site +
                    QStringLiteral("'s alerting service. Nothing here has changed."),
                QStringLiteral("Unknown")};
    // The user cannot be reached. The number of methods without routing only picks the sentence:
    // none, one in the singular, or for 3 "You have 3 contact methods at", followed by the site.
    if (!*document.reachable) {
        const std::size_t n = document.notRoutedMethods().size();
        QString detail;
        if (n == 0)
            detail = QStringLiteral("Nothing at ") + site + QStringLiteral(" can alert you.");
        else if (n == 1)
            detail = QStringLiteral("You have a contact method at ") + site +
                     QStringLiteral(", but nothing is routed to it.");
        else
            detail = QStringLiteral("You have ") + QString::number(n) +
                     QStringLiteral(" contact methods at ") + site +
                     QStringLiteral(", but nothing is routed to them.");
        return {true, detail, QStringLiteral("Not reachable")};
    }
    // A device count that is not known counts as received, so push is reported as missing only
    // when the count is known to be 0.
    const bool pushReceived = !deviceCount || *deviceCount > 0;
    QStringList words;
    bool pushUnreceived = false;
    // Only live methods count. With no receiving device, a managed method adds no word and is
    // merely noted: live push plus a live email then reads "reaches you on email", while push
    // alone falls through to the last return.
    for (const NotifyMethod &m : document.methods) {
        if (m.state != NotifyMethodState::live)
            continue;
        if (!m.managed)
            words << channelLabel(document, m.channel).toLower();
        else if (pushReceived)
            words << QStringLiteral("this app");
        else
            pushUnreceived = true;
    }
    if (!words.isEmpty())
        return {false,
                QStringLiteral("An alarm at ") + site + QStringLiteral(" reaches you on ") +
                    copyAndJoined(words) + QStringLiteral("."),
                QStringLiteral("On")};
    // Nothing was named and no push is going unreceived, yet the document says the user is
    // reachable. That answer is trusted over the list, in general words.
    if (!pushUnreceived)
        return {false, QStringLiteral("An alarm at ") + site + QStringLiteral(" has a way to reach you."),
                QStringLiteral("On")};
    return {true,
            QStringLiteral("Push is on at ") + site + QStringLiteral(", but no device is receiving it."),
            QStringLiteral("Not reachable")};
}

Reading siteStatusLine(const NotifySelf &document, std::optional<int> deviceCount)
{
    if (copyIsUnknown(document))
        return {true, QStringLiteral("Couldn't check how alarms reach you here."), QStringLiteral("Unknown")};
    if (!*document.reachable)
        return {true, QStringLiteral("Not reachable"), QStringLiteral("Off")};
    QStringList words;
    bool attention = false;
    // Push comes first in the line and is named once, so the loop stops at the first live managed
    // method.
    for (const NotifyMethod &m : document.methods)
        if (m.managed && m.state == NotifyMethodState::live) {
            // A missing count does not equal 0 in this comparison, so an unknown number of devices
            // raises no attention.
            attention = deviceCount == 0;
            words << (attention ? QStringLiteral("Push (no device receiving)") : QStringLiteral("Push"));
            break;
        }
    for (const NotifyMethod &m : document.methods) {
        if (m.managed || m.state != NotifyMethodState::live)
            continue;
        const QString word = copyShortLabel(document, m.channel);
        // Two live phone numbers give a single "Text". With push in front the line reads "Push ·
        // Text".
        if (!words.contains(word))
            words << word;
    }
    return {attention,
            words.isEmpty() ? QStringLiteral("A way to reach you is set up.")
                            : words.join(QStringLiteral(" · ")),
            QStringLiteral("On")};
}

TextReading siteTextReading(const NotifySelf &document)
{
    std::vector<NotifyMethod> numbers;
    for (const NotifyMethod &m : document.methods)
        if (!m.managed && copyIsKey(m.channel, "sms"))
            numbers.push_back(m);
    bool offered = false;
    for (const NotifyChannel &c : document.channels)
        offered = offered || (copyIsKey(c.channel, "sms") && c.available);
    // The one case whose last value is false. A number that is already stored keeps the text row
    // in place even when the site no longer offers texts.
    if (!offered && numbers.empty())
        return {false, QString(), false};
    // Holds pointers into numbers, which must not grow after this point or they would dangle.
    std::vector<const NotifyMethod *> live;
    for (const NotifyMethod &m : numbers)
        if (m.state == NotifyMethodState::live)
            live.push_back(&m);
    if (live.size() == 1) {
        // With a single live number there is room for its timing: 0, 5 gives the preset's label
        // after the number, while 0, 10 matches no preset and reads "custom timing".
        const TimingPreset *preset = presetFor(live.front()->firesAfterMinutes);
        return {true,
                live.front()->display + QStringLiteral(" · ") +
                    (preset ? preset->label : QStringLiteral("custom timing")),
                true};
    }
    if (live.size() > 1)
        return {true, QString::number(live.size()) + QStringLiteral(" numbers"), true};
    // Numbers exist but none is live, so the first value is false and the first number in document
    // order stands for them all.
    if (!numbers.empty())
        return {false, numbers.front().display + QStringLiteral(" · not used for alarms"), true};
    return {false, QStringLiteral("Add your phone number to get alarms by text."), true};
}

PushCopy sitePushCopy(const QString &site, std::optional<bool> pushEnabled, std::optional<int> deviceCount)
{
    // A missing value differs from true as well, so a setting that is not known gets the same text
    // as push turned off.
    if (pushEnabled != true)
        return {std::nullopt, QStringLiteral("Turn on to have alarms at ") + site +
                                  QStringLiteral(" pushed to the Vorantis app.")};
    const QString pushed =
        QStringLiteral("Alarms at ") + site + QStringLiteral(" are pushed to the Vorantis app.");
    if (!deviceCount)
        return {std::nullopt, pushed};
    // A count of 0 is the one case that fills the first value; the second then still says that
    // alarms are pushed, as the setting itself is on.
    if (*deviceCount == 0)
        return {QStringLiteral(
                    "No device is receiving push yet. Turn on alert push notifications on the phone or "
                    "tablet you want alarms on."),
                pushed};
    if (*deviceCount == 1)
        return {std::nullopt,
                QStringLiteral("Alarms at ") + site + QStringLiteral(" go to the 1 device receiving push.")};
    return {std::nullopt, QStringLiteral("Alarms at ") + site + QStringLiteral(" go to the ") +
                              QString::number(*deviceCount) + QStringLiteral(" devices receiving push.")};
}

NudgeCopy pushSiteNudgeCopy(const QString &site)
{
    return {QStringLiteral("This device can receive push, but push is turned off for you at ") + site +
                QStringLiteral("."),
            QStringLiteral("Alarms at ") + site + QStringLiteral(" aren't pushed to this app")};
}

QString methodCountLabel(const NotifySelf &document)
{
    // Tested before the list, because an unknown document with no methods would otherwise read
    // "None yet".
    if (document.unknown)
        return QStringLiteral("Unknown");
    if (document.methods.empty())
        return QStringLiteral("None yet");
    // Counts all methods whatever their state, managed ones included: one live and two unverified
    // give "3 set up".
    return QString::number(document.methods.size()) + QStringLiteral(" set up");
}

} // namespace vo::notify_copy

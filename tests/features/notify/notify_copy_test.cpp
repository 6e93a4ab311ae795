// The routing sentences: each function over the documents that change its
// answer, the unknown document included.

#include "app/features/notify/notify_copy.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace notify_copy_test {

using namespace vo::notify_copy;

// Calls the wording functions directly on documents built by hand; no client, server or clock
// takes part. The three helpers below make a method, a channel and a readable document with
// defaults for the usual case, so a test spells out just what changes the sentence. Most tests are
// tables whose loops compare whole result structs, so a wrong flag or value fails as surely as a
// wrong sentence.
const QString kSite = QStringLiteral("North Works");

// Defaults to an unmanaged method that fires at once. The state is set by hand and not derived
// from the rules, so a silent method may still list {0}.
NotifyMethod method(const char *id, const char *channel, NotifyMethodState state,
                    std::vector<qint64> fires = {0}, bool managed = false)
{
    NotifyMethod m;
    m.id = QString::fromLatin1(id);
    m.channel = QString::fromLatin1(channel);
    m.label = QStringLiteral("Label ") + m.id;
    // The last digit is the length of the id, which makes numbers predictable: "a" gives +44 7700
    // 900001 and "bb" gives +44 7700 900002.
    m.display = QStringLiteral("+44 7700 90000") + QString::number(m.id.size());
    m.state = state;
    m.firesAfterMinutes = std::move(fires);
    m.managed = managed;
    return m;
}

// The label is empty by default, which stands for a site that gave the channel no name of its own.
NotifyChannel channel(const char *key, bool available, const char *label = "")
{
    NotifyChannel c;
    c.channel = QString::fromLatin1(key);
    c.available = available;
    c.label = QString::fromLatin1(label);
    return c;
}

// A document that could be read. Its verdict may still be missing: pass std::nullopt for reachable
// to get that, which differs from NotifySelf::unknownDocument().
NotifySelf known(std::vector<NotifyMethod> methods, std::optional<bool> reachable = true,
                 std::vector<NotifyChannel> channels = {})
{
    NotifySelf s;
    s.reachable = reachable;
    s.methods = std::move(methods);
    s.channels = std::move(channels);
    return s;
}

TEST(NotifyCopy, ChannelWordsPreferTheSitesNonEmptyLabel)
{
    // Three situations at once: a label that is empty, one that differs from the built-in word,
    // and one on a channel that is not available, which is used all the same.
    const NotifySelf labelled = known(
        {}, true,
        {channel("sms", true, ""), channel("voice", true, "Voice Call"), channel("slack", false, "Slack")});
    struct Case {
        const char *key;
        QString label, plural, singular, field;
    };
    // The site's "Voice Call" changes the label alone; the nouns stay "Phone calls" and "a phone
    // call". For "slack", which has no built-in words, the label feeds the plural and, in lower
    // case, the singular. "pager" is neither built in nor labelled, so its key is shown, and an
    // empty key falls back to "Contact method".
    const std::vector<Case> cases{
        {"sms", "Text message", "Text messages", "a text message", "Phone number"},
        {"voice", "Voice Call", "Phone calls", "a phone call", "Phone number"},
        {"email", "Email", "Emails", "an email", "Email address"},
        {"webhook", "This app", "This app alerts", "this app", "This app"},
        {"slack", "Slack", "Slack alerts", "slack", "Slack"},
        {"pager", "pager", "pager alerts", "pager", "pager"},
        {"", "Contact method", "Contact method alerts", "contact method", "Contact method"},
    };
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(channelLabel(labelled, key), c.label) << c.key;
        EXPECT_EQ(channelNoun(labelled, key).plural, c.plural) << c.key;
        EXPECT_EQ(channelNoun(labelled, key).singular, c.singular) << c.key;
        EXPECT_EQ(destinationFieldLabel(labelled, key), c.field) << c.key;
    }
}

// Covers the three layers of timing text: the named presets, the length of a delay, and the phrase
// made from a list of delays.
TEST(NotifyCopy, TimingWords)
{
    EXPECT_EQ(presetFor({0, 5})->label, QStringLiteral("Straight away, then again after 5 minutes"));
    // An empty list is a preset of its own, not a missing one; the null pointer is kept for
    // timings that no preset matches.
    EXPECT_EQ(presetFor({})->label, QStringLiteral("Never use this for alarms"));
    EXPECT_EQ(presetFor({0, 15}), nullptr);
    EXPECT_EQ(presetFor({5, 0}), nullptr); // compared as given
    // A negative delay is shown as 0 minutes. From 60 on, hours are split off and a zero remainder
    // is left out: 60 gives "1 hour", while 125 gives 2 hours and 5 minutes. 121 checks that both
    // parts choose singular or plural on their own.
    const std::vector<std::pair<qint64, QString>> words{
        {-3, "0 minutes"},          {0, "0 minutes"},         {1, "1 minute"},
        {59, "59 minutes"},         {60, "1 hour"},           {90, "1 hour 30 minutes"},
        {125, "2 hours 5 minutes"}, {121, "2 hours 1 minute"}};
    for (const auto &[m, word] : words)
        EXPECT_EQ(minutesWord(m), word) << m;
    EXPECT_EQ(firesPhrase({}), QStringLiteral("Nothing is routed to it"));
    EXPECT_EQ(firesPhrase({0}), QStringLiteral("Alerts you straight away"));
    // The delays are each counted from the alarm, not from the one before, so 15 stays "after 15
    // minutes" and does not become 10.
    EXPECT_EQ(firesPhrase({0, 5, 15}),
              QStringLiteral("Alerts you straight away, then after 5 minutes, then after 15 minutes"));
    // Without a 0 in front, the phrase must not promise an alert straight away.
    EXPECT_EQ(firesPhrase({90}), QStringLiteral("Alerts you after 1 hour 30 minutes"));
}

// Runs two functions over the same state: the line in the list of methods, and the result shown
// after a code was checked.
TEST(NotifyCopy, MethodAndVerifiedReadingsByState)
{
    // No channels are given, so the built-in labels apply.
    const NotifySelf doc = known({});
    struct Case {
        NotifyMethodState state;
        const char *channel;
        Reading reading;
        VerifiedReading verified;
    };
    // Differs from the method's display on purpose: the list line speaks of the stored display,
    // the result screen of the destination passed in.
    const QString dest = QStringLiteral("max@example.com");
    // Live is the one state whose Reading opens with false. A stopped text number gets the advice
    // to text START, which would make no sense for a stopped voice number, hence the two stopped
    // cases. Only the silent state sets the flag in the verified result: the method works, but
    // nothing is routed to it. The unknown state says that it cannot tell and promises neither
    // outcome.
    const std::vector<Case> cases{
        {NotifyMethodState::live,
         "sms",
         {false, "Text message · Alerts you straight away", "+44 7700 900001"},
         {"Alarms at North Works will now reach max@example.com.", false, "Done"}},
        {NotifyMethodState::unverified,
         "email",
         {true, "Enter the 6-digit code we sent to +44 7700 900001, or send a new one.", "Needs the code"},
         {"max@example.com is still waiting for a code, so an alarm at North Works will not be sent to it.",
          false, "Still needs the code"}},
        {NotifyMethodState::stopped,
         "sms",
         {true,
          "This was working and is now turned off. If you texted STOP, text START, then send a new code.",
          "Stopped"},
         {"max@example.com is switched off, so an alarm at North Works will not be sent to it. If you texted "
          "STOP, "
          "text START, then send a new code.",
          false, "Checked, but switched off"}},
        {NotifyMethodState::stopped,
         "voice",
         {true, "This was working and is now switched off. Nothing will be sent to it.", "Stopped"},
         {"max@example.com is switched off, so an alarm at North Works will not be sent to it.", false,
          "Checked, but switched off"}},
        {NotifyMethodState::silent,
         "email",
         {true, "Email is set up but nothing is routed to it.", "Not reachable"},
         {"max@example.com is checked and working, but nothing is routed to it. An alarm at North Works will "
          "not be "
          "sent to it.",
          true, "Checked, but not in use"}},
        {NotifyMethodState::unknown,
         "email",
         {true, "We couldn't read the state of this contact method.", "Unknown"},
         {"We couldn't read the state of max@example.com, so we cannot say whether an alarm at North Works "
          "would "
          "reach it.",
          false, "We couldn't check"}},
    };
    for (const Case &c : cases) {
        const NotifyMethod m = method("1", c.channel, c.state);
        EXPECT_EQ(methodReading(doc, m), c.reading) << int(c.state) << c.channel;
        EXPECT_EQ(verifiedReading(m, dest, kSite), c.verified) << int(c.state) << c.channel;
    }
}

// Compares the full sentence on a site's page with the short line in the site list, from the same
// document and device count.
TEST(NotifyCopy, SiteVerdictAndStatusLine)
{
    // The push route as these functions know it: a managed method on the "webhook" channel.
    const NotifyMethod push = method("p", "webhook", NotifyMethodState::live, {0}, true);
    const NotifyMethod text1 = method("t1", "sms", NotifyMethodState::live);
    const NotifyMethod text2 = method("t2", "sms", NotifyMethodState::live);
    const NotifyMethod mail = method("e", "email", NotifyMethodState::live);
    const NotifyMethod silent = method("s", "voice", NotifyMethodState::silent);
    const NotifyMethod stopped = method("x", "sms", NotifyMethodState::stopped);
    struct Case {
        const char *name;
        NotifySelf doc;
        // No value means that the count is not known, which must read differently from 0.
        std::optional<int> devices;
        Reading verdict;
        Reading status;
    };
    // A missing verdict reads like an unknown document, even with a live text number. An
    // unreachable site counts methods that are not routed, so silent and stopped together make 2.
    // With push, two texts and a mail, the sentence names "text message" twice, but the status
    // line names a channel once. Push with 0 devices is a warning, while an unknown count leaves
    // push believed. When reachable is true and no live method explains it, both texts stay
    // general and do not contradict the verdict.
    const std::vector<Case> cases{
        {"unknown document",
         NotifySelf::unknownDocument(),
         1,
         {true, "We couldn't check with North Works's alerting service. Nothing here has changed.",
          "Unknown"},
         {true, "Couldn't check how alarms reach you here.", "Unknown"}},
        {"no verdict",
         known({text1}, std::nullopt),
         1,
         {true, "We couldn't check with North Works's alerting service. Nothing here has changed.",
          "Unknown"},
         {true, "Couldn't check how alarms reach you here.", "Unknown"}},
        {"unreachable, nothing set up",
         known({}, false),
         1,
         {true, "Nothing at North Works can alert you.", "Not reachable"},
         {true, "Not reachable", "Off"}},
        {"unreachable, one not routed",
         known({silent}, false),
         1,
         {true, "You have a contact method at North Works, but nothing is routed to it.", "Not reachable"},
         {true, "Not reachable", "Off"}},
        {"unreachable, two not routed",
         known({silent, stopped}, false),
         1,
         {true, "You have 2 contact methods at North Works, but nothing is routed to them.", "Not reachable"},
         {true, "Not reachable", "Off"}},
        {"push and two texts",
         known({push, text1, text2, mail}),
         2,
         {false, "An alarm at North Works reaches you on this app, text message, text message and email.",
          "On"},
         {false, "Push · Text · Email", "On"}},
        {"push with no receiving device",
         known({push}),
         0,
         {true, "Push is on at North Works, but no device is receiving it.", "Not reachable"},
         {true, "Push (no device receiving)", "On"}},
        {"push, device count unknown",
         known({push}),
         std::nullopt,
         {false, "An alarm at North Works reaches you on this app.", "On"},
         {false, "Push", "On"}},
        {"reachable with nothing live the client knows",
         known({silent}),
         1,
         {false, "An alarm at North Works has a way to reach you.", "On"},
         {false, "A way to reach you is set up.", "On"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(siteReading(c.doc, kSite, c.devices), c.verdict) << c.name;
        EXPECT_EQ(siteStatusLine(c.doc, c.devices), c.status) << c.name;
    }
}

// The first flag is whether text alarms are on; the last is true when the site offers text or the
// user has a number of their own.
TEST(NotifyCopy, TextSwitchReading)
{
    const NotifyChannel sms = channel("sms", true);
    // {0, 15} matches no preset, so the summary has no name for it and says "custom timing".
    NotifyMethod custom = method("c", "sms", NotifyMethodState::live, {0, 15});
    struct Case {
        const char *name;
        NotifySelf doc;
        TextReading reading;
    };
    // One live number is described with its timing, two become a count. With no live number the
    // first one is named as not used: "a" is silent and "bb" stopped, so 900001 is shown. A
    // managed route does not count as a number, so it reads the same as having none.
    const std::vector<Case> cases{
        {"no text channel, no number",
         known({method("e", "email", NotifyMethodState::live)}),
         {false, "", false}},
        {"offered, no number",
         known({}, true, {sms}),
         {false, "Add your phone number to get alarms by text.", true}},
        {"one live number",
         known({method("a", "sms", NotifyMethodState::live, {0, 5})}),
         {true, "+44 7700 900001 · Straight away, then again after 5 minutes", true}},
        {"custom timing", known({custom}), {true, "+44 7700 900001 · custom timing", true}},
        {"two live numbers",
         known({method("a", "sms", NotifyMethodState::live), method("bb", "sms", NotifyMethodState::live)}),
         {true, "2 numbers", true}},
        {"a number not in use",
         known({method("a", "sms", NotifyMethodState::silent, {}),
                method("bb", "sms", NotifyMethodState::stopped)}),
         {false, "+44 7700 900001 · not used for alarms", true}},
        {"a managed text route is not the user's number",
         known({method("m", "sms", NotifyMethodState::live, {0}, true)}),
         {false, "", false}},
        {"unknown document", NotifySelf::unknownDocument(), {false, "", false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(siteTextReading(c.doc), c.reading) << c.name;
}

// Also covers the nudge for a site with push off, and the label that counts contact methods.
TEST(NotifyCopy, PushSwitchCopyNudgeAndCount)
{
    struct Case {
        std::optional<bool> enabled;
        std::optional<int> devices;
        PushCopy copy;
    };
    // Shared by two cases, an unknown device count and a count of 0: neither may name a number of
    // devices in the sentence.
    const QString pushed = QStringLiteral("Alarms at North Works are pushed to the Vorantis app.");
    // With push off, the two devices have no effect on the text, and an unknown switch reads like
    // one that is off. A count of 0 keeps the plain sentence but adds the warning in front; an
    // unknown count must not, since devices may well be receiving. 1 and 3 check "device" against
    // "devices".
    const std::vector<Case> cases{
        {false, 2, {std::nullopt, "Turn on to have alarms at North Works pushed to the Vorantis app."}},
        {std::nullopt,
         2,
         {std::nullopt, "Turn on to have alarms at North Works pushed to the Vorantis app."}},
        {true, std::nullopt, {std::nullopt, pushed}},
        {true,
         0,
         {QStringLiteral(
              "No device is receiving push yet. Turn on alert push notifications on the phone or tablet "
              "you want alarms on."),
          pushed}},
        {true, 1, {std::nullopt, "Alarms at North Works go to the 1 device receiving push."}},
        {true, 3, {std::nullopt, "Alarms at North Works go to the 3 devices receiving push."}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sitePushCopy(kSite, c.enabled, c.devices), c.copy);
    EXPECT_EQ(pushSiteNudgeCopy(kSite).title,
              QStringLiteral("Alarms at North Works aren't pushed to this app"));
    EXPECT_EQ(pushSiteNudgeCopy(kSite).body,
              QStringLiteral("This device can receive push, but push is turned off for you at North Works."));

    // An unreadable document must not be shown as "None yet", which would tell the user that
    // nothing is set up.
    EXPECT_EQ(methodCountLabel(NotifySelf::unknownDocument()), QStringLiteral("Unknown"));
    EXPECT_EQ(methodCountLabel(known({})), QStringLiteral("None yet"));
    // The push route counts: a user with push on and nothing else has one.
    EXPECT_EQ(methodCountLabel(known({method("p", "webhook", NotifyMethodState::live, {0}, true)})),
              QStringLiteral("1 set up"));
}

} // namespace notify_copy_test
} // namespace vo::test

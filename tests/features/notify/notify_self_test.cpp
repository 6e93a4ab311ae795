// The routing document as the client reads it: which answers are the unknown
// document, each lenient field reader, and the lists derived from the
// document.

#include "app/features/notify/notify_self.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace vo::test {
namespace notify_self {

// The slug passed to fromJson as the site that was asked for. An answer's clientId is compared
// with it.
const QString kSite = QStringLiteral("north-works");

boost::json::value parsed(const char *text)
{
    return boost::json::parse(text);
}

// A clientId rejects the answer when it is a text that, once trimmed, names another site. A
// missing, empty or numeric one is no mismatch, so it passes. The unknown flag is strict the other
// way round: the answer counts as known when the flag is the boolean false, and null, 0, the text
// "false" or no flag at all give the unknown document.
TEST(NotifySelfRead, ADocumentAboutAnotherSiteOrNotMarkedKnownIsTheUnknownDocument)
{
    struct Case {
        const char *answer;
        bool unknown;
    };
    const std::vector<Case> cases{
        {R"({"clientId":"north-works","unknown":false})", false},
        {R"({"clientId":"river-plant","unknown":false})", true},
        {R"({"clientId":"  north-works ","unknown":false})", false},
        {R"({"clientId":"","unknown":false})", false},
        {R"({"unknown":false})", false},
        {R"({"clientId":7,"unknown":false})", false},
        {R"({"clientId":"north-works"})", true},
        {R"({"clientId":"north-works","unknown":null})", true},
        {R"({"clientId":"north-works","unknown":true})", true},
        {R"({"clientId":"north-works","unknown":"false"})", true},
        {R"({"clientId":"north-works","unknown":0})", true},
        {R"([])", true},
        {R"({})", true},
    };
    for (const Case &c : cases) {
        const NotifySelf doc = NotifySelf::fromJson(parsed(c.answer), kSite);
        EXPECT_EQ(doc.unknown, c.unknown) << c.answer;
        // Comparing the whole document shows that a rejected answer leaves no half-read channels,
        // methods or limits behind, which the flag alone would not show.
        if (c.unknown) {
            EXPECT_EQ(doc, NotifySelf::unknownDocument()) << c.answer;
        }
    }
}

// One answer mixes good and malformed values, so each expectation also shows that a bad neighbour
// did not spoil the entry or field being checked.
TEST(NotifySelfRead, FieldsAreReadLenientlyAndMalformedEntriesDropAlone)
{
    const NotifySelf doc = NotifySelf::fromJson(parsed(R"({
        "clientId": "north-works", "unknown": false, "reachable": "yes", "pushEnabled": false,
        "asOf": 1765879200, "linked": true,
        "channels": [
            {"channel": "sms", "available": true, "label": " Text ", "fieldId": "phone", "prefix": "+44",
             "hint": "  ", "placeholder": 7, "supportsValidation": true},
            {"channel": "", "available": true},
            {"channel": "slack", "available": "true", "label": 3},
            "voice"
        ],
        "methods": [
            {"id": " m1 ", "channel": "sms", "label": "Cell", "display": "+44 7700 900123", "state": "live",
             "managed": "true", "statusUpdates": true, "firesAfterMinutes": [15, "x", 0, 5.9, null],
             "cooldownEndsAt": "2026-12-16T10:01:00Z"},
            {"id": "   ", "state": "live"},
            {"channel": "email"},
            {"id": "m2", "state": "paused", "firesAfterMinutes": 5, "cooldownEndsAt": "soon"},
            {"id": "m3", "state": "silent", "managed": true}
        ],
        "limits": {"methodsPerUser": 6.7, "rulesPerUser": "12", "verifyAttempts": 5}
    })"),
                                                kSite);
    EXPECT_FALSE(doc.unknown);
    EXPECT_EQ(doc.reachable, std::nullopt); // a text is no verdict, not a "no"
    EXPECT_EQ(doc.pushEnabled, false);

    // Of four entries two remain. The empty channel name and the bare text "voice" drop, while
    // slack stays because its bad fields fall back one by one.
    ASSERT_EQ(doc.channels.size(), 2u);
    EXPECT_EQ(doc.channels[0].label, QStringLiteral("Text"));
    EXPECT_EQ(doc.channels[0].fieldId, QStringLiteral("phone"));
    EXPECT_EQ(doc.channels[0].hint, std::nullopt);
    EXPECT_EQ(doc.channels[0].placeholder, std::nullopt);
    // The text "true" is not the boolean, so the channel reads as unavailable.
    EXPECT_FALSE(doc.channels[1].available);
    // A label that is not text becomes an empty string, whereas the optional hint and placeholder
    // above become nullopt.
    EXPECT_EQ(doc.channels[1].label, QString());

    // The blank id and the entry without an id drop, which leaves m1, m2 and m3.
    ASSERT_EQ(doc.methods.size(), 3u);
    const NotifyMethod &cell = doc.methods[0];
    EXPECT_EQ(cell.id, QStringLiteral("m1"));
    EXPECT_EQ(cell.state, NotifyMethodState::live);
    EXPECT_FALSE(cell.managed);
    EXPECT_TRUE(cell.statusUpdates);
    // From [15, "x", 0, 5.9, null] the numbers are kept, 5.9 is cut to 5, and the result is
    // sorted, so the order sent does not matter.
    EXPECT_EQ(cell.firesAfterMinutes, (std::vector<qint64>{0, 5, 15}));
    EXPECT_EQ(cell.cooldownEndsAt, QDateTime(QDate(2026, 12, 16), QTime(10, 1), Qt::UTC));
    // A state the client does not recognise keeps its method in the list under the unknown state.
    EXPECT_EQ(doc.methods[1].state, NotifyMethodState::unknown);
    // A bare 5 is not a list, and it is not taken as a list of one.
    EXPECT_TRUE(doc.methods[1].firesAfterMinutes.empty());
    EXPECT_EQ(doc.methods[1].cooldownEndsAt, std::nullopt);

    // 6.7 is cut to 6, but the text "12" is not converted and leaves its limit unset.
    EXPECT_EQ(doc.limits.methodsPerUser, 6);
    EXPECT_EQ(doc.limits.rulesPerUser, std::nullopt);
    EXPECT_EQ(doc.limits.maxDelayMinutes, std::nullopt);
    EXPECT_EQ(doc.limits.verifyAttempts, 5);

    // Lists and limits of the wrong JSON type read as empty while the document itself stays known.
    const NotifySelf noLists = NotifySelf::fromJson(
        parsed(R"({"unknown":false,"channels":{},"methods":"none","limits":[]})"), kSite);
    EXPECT_TRUE(noLists.channels.empty());
    EXPECT_TRUE(noLists.methods.empty());
    EXPECT_EQ(noLists.limits, NotifyLimits{});
}

TEST(NotifySelfRead, DerivedListsFollowManagedAvailabilityAndState)
{
    const NotifySelf doc = NotifySelf::fromJson(parsed(R"({
        "unknown": false,
        "channels": [
            {"channel": "sms", "available": true, "fieldId": "phone"},
            {"channel": "webhook", "available": true},
            {"channel": "voice", "available": false, "fieldId": "phone"},
            {"channel": "slack"}
        ],
        "methods": [
            {"id": "push", "channel": "webhook", "state": "silent", "managed": true},
            {"id": "a", "state": "live"}, {"id": "b", "state": "silent"},
            {"id": "c", "state": "stopped"}, {"id": "d", "state": "unverified"}
        ]
    })"),
                                                kSite);
    // NotifyMethod has a channel as well as an id, so the branch is chosen by type. The decay
    // strips the const reference that decltype gives for the loop variable.
    const auto ids = [](const auto &list) {
        QStringList out;
        for (const auto &e : list) {
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, NotifyMethod>)
                out << e.id;
            else
                out << e.channel;
        }
        return out;
    };
    // The push method is managed, so it is left out here and also below, although it is silent.
    EXPECT_EQ(ids(doc.personalMethods()), (QStringList{"a", "b", "c", "d"}));
    // Silent and stopped methods count as not routed. The unverified one does not, nor does the
    // live one.
    EXPECT_EQ(ids(doc.notRoutedMethods()), (QStringList{"b", "c"}));
    // A channel has to be available and have a fieldId. Webhook lacks the field and voice is not
    // available.
    EXPECT_EQ(ids(doc.addableChannels()), (QStringList{"sms"}));
    // Slack says nothing about availability and so counts as unavailable. Webhook is available
    // without a field, which puts it in neither list.
    EXPECT_EQ(ids(doc.unavailableChannels()), (QStringList{"voice", "slack"}));
}

} // namespace notify_self
} // namespace vo::test

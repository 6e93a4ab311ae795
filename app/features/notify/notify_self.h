#pragma once

// A user's alert routing at one site as the backend answers it: the channels
// the site offers, the user's contact methods with their state and timing,
// and the site's limits. Every reader is lenient: a wrong type gives the
// field's empty value, a malformed channel or method is dropped alone, and a
// document about another site, or not marked known, is the unknown document.

#include <boost/json/value.hpp>

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vo {

enum class NotifyMethodState { live, unverified, stopped, silent, unknown };

// "live", "unverified", "stopped" and "silent"; anything else is unknown.
NotifyMethodState notifyMethodStateFromWire(const boost::json::value *value);

struct NotifyLimits {
    std::optional<qint64> methodsPerUser;
    std::optional<qint64> rulesPerUser;
    std::optional<qint64> maxDelayMinutes;
    std::optional<qint64> verifyAttempts;

    // An object gives its four numbers; anything else, limits without any.
    static NotifyLimits fromJson(const boost::json::value *value);
    bool operator==(const NotifyLimits &) const = default;
};

struct NotifyMethod {
    QString id; // never empty
    QString channel;
    QString label;
    QString display;
    NotifyMethodState state = NotifyMethodState::unknown;
    bool managed = false; // the push route of this app, run for the user
    bool statusUpdates = false;
    bool statusUpdatesLocked = false;
    std::vector<qint64> firesAfterMinutes; // ascending; empty: nothing is routed to it
    std::optional<QDateTime> cooldownEndsAt;

    // None unless an object with a non-empty "id".
    static std::optional<NotifyMethod> tryFromJson(const boost::json::value &value);
    bool operator==(const NotifyMethod &) const = default;
};

struct NotifyChannel {
    QString channel; // never empty
    bool available = false;
    QString label;
    std::optional<QString> fieldId; // without it the channel cannot be added
    std::optional<QString> inputType;
    std::optional<QString> prefix;
    std::optional<QString> hint;
    std::optional<QString> placeholder;
    std::optional<QString> disclaimer;

    // None unless an object with a non-empty "channel".
    static std::optional<NotifyChannel> tryFromJson(const boost::json::value &value);
    bool operator==(const NotifyChannel &) const = default;
};

struct NotifySelf {
    bool unknown = false; // nothing usable could be said; every other field is empty then
    std::optional<bool> reachable;
    std::optional<bool> pushEnabled;
    std::vector<NotifyChannel> channels; // document order
    std::vector<NotifyMethod> methods;   // document order, managed ones included
    NotifyLimits limits;

    static NotifySelf unknownDocument();
    // The document for `requestedSlug`: unknown when it names another site or
    // does not say "unknown": false.
    static NotifySelf fromJson(const boost::json::value &answer, const QString &requestedSlug);

    std::vector<NotifyMethod> personalMethods() const;
    std::vector<NotifyChannel> addableChannels() const;
    std::vector<NotifyChannel> unavailableChannels() const;
    // Personal methods that are silent or stopped.
    std::vector<NotifyMethod> notRoutedMethods() const;

    bool operator==(const NotifySelf &) const = default;
};

struct NotifyAddReceipt {
    QString id; // empty when the answer held no text id
    bool verificationSent = false;
    std::optional<QDateTime> cooldownEndsAt;
    bool operator==(const NotifyAddReceipt &) const = default;
};

struct NotifyResendReceipt {
    bool sameCode = false; // the code already issued was sent again
    std::optional<QDateTime> cooldownEndsAt;
    bool operator==(const NotifyResendReceipt &) const = default;
};

struct NotifyDeleteReceipt {
    std::optional<QString> warning;
    bool leftUnreachable() const { return warning == QLatin1String("no_reachable_method_left"); }
    bool operator==(const NotifyDeleteReceipt &) const = default;
};

} // namespace vo

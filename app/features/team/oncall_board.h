#pragma once

// A site's on-call setup as the backend reads it from the site's alerting
// system: its people, schedules with their members' hours and the shifts of a
// window of days, rotations, escalation policies and the backend's coverage
// verdicts. Parsing is lenient: an element that lacks what it needs is
// dropped, an ill-typed value takes its default, and a document that is not a
// board of the requested site is the unknown board. Only two values must have
// the right shape when present (the verdict list and a rotation's hand-off
// times): any other shape fails the read (OnCallBoardShapeError).

#include <boost/json/value.hpp>

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace vo {

class OnCallBoardShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PushState { receiving, muted, noDevice, unknown, demoAccount };
// The value of exactly that wire text ("receiving", "no_device", …); none for
// any other text or a value that is no string.
std::optional<PushState> pushStateTryParse(const boost::json::value *value);

enum class RotationCadence { hourly, daily, weekly, monthly };
// Exactly "hourly", "daily", "weekly" or "monthly"; else none.
std::optional<RotationCadence> rotationCadenceOf(const QString &text);
QString rotationCadenceWire(RotationCadence cadence);
QString rotationCadenceLabel(RotationCadence cadence); // "Weekly"
QString rotationCadenceUnit(RotationCadence cadence);  // "week"

enum class CoverageCode {
    chainEmpty,
    stepReachesNobody,
    scheduleEmpty,
    noOneOnCall,
    personOnCallUnreachable,
    methodPendingNeverVerified,
    unrecognised,
};
// The code of exactly that wire text; every other text is unrecognised.
CoverageCode coverageCodeOf(const QString &text);

// Instant text: trimmed ISO-8601 in UTC; a text without an offset is the
// device's local time. None for anything else.
std::optional<QDateTime> parseIsoUtc(const boost::json::value *value);

// "Mon" for "mon" … "Sun" for "sun"; any other text unchanged.
QString weekdayShort(const QString &key);

namespace oncall {
// The word for a kind of contact method: "sms" is "text message", "voice"
// "phone call", "push" and "webhook" "this app", "slack" and "slack_dm"
// "Slack" (compared in lower case); any other kind comes back unchanged.
QString channelLabel(const QString &kind);
} // namespace oncall

struct BoardPerson {
    QString goalertUserId;
    QString label;
    std::optional<QString> email;
    bool reachable = false;
    bool onCall = false;
    QStringList channels;
    std::optional<PushState> pushState;
    bool demoAccount = false;
    bool notPaged = false;

    static std::optional<BoardPerson> tryFromJson(const boost::json::value &value);
    // "text message, phone call and this app"; none without channels.
    std::optional<QString> describeChannels() const;
    bool operator==(const BoardPerson &) const = default;
};

struct DeleteBlocker {
    QString kind; // "policy", "schedule", "service", …
    QString id;
    QString name;
    QString detail;

    static std::optional<DeleteBlocker> tryFromJson(const boost::json::value &value);
    // "The Night escalation policy still pages it at step 2.", …
    QString sentence() const;
    bool operator==(const DeleteBlocker &) const = default;
};

struct Deletable {
    bool ok = false;
    std::vector<DeleteBlocker> blockedBy;

    static std::optional<Deletable> tryFromJson(const boost::json::value &value);
    bool operator==(const Deletable &) const = default;
};

struct ChainTarget {
    QString kind; // "user", "schedule", "rotation", or what else the backend sends
    QString id;
    QString label;
    bool opaque = true;
    std::optional<bool> notPaged;

    static std::optional<ChainTarget> tryFromJson(const boost::json::value &value);
    bool operator==(const ChainTarget &) const = default;
};

struct ChainStep {
    QString id;
    std::optional<qint64> delayMinutes;
    std::vector<ChainTarget> targets;
    QStringList reaches;
    bool reachesNobody = false;
    std::optional<bool> pagesNobody;

    static std::optional<ChainStep> tryFromJson(const boost::json::value &value);
    bool operator==(const ChainStep &) const = default;
};

struct ChainPolicy {
    QString id;
    QString name;
    bool fixture = false;
    std::optional<qint64> repeat;
    bool live = false;
    QString fingerprint;
    std::vector<ChainStep> steps;
    std::optional<Deletable> deletable;

    static std::optional<ChainPolicy> tryFromJson(const boost::json::value &value);
    bool operator==(const ChainPolicy &) const = default;
};

struct RotationParticipant {
    QString goalertUserId;
    QString label;
    qint64 position = 0;

    static std::optional<RotationParticipant> tryFromJson(const boost::json::value &value);
    bool operator==(const RotationParticipant &) const = default;
};

struct BoardRotation {
    QString id;
    QString name;
    QString timeZone;
    std::optional<RotationCadence> cadence;
    QString cadenceText;
    std::optional<qint64> shiftLength;
    QString fingerprint;
    std::vector<RotationParticipant> participants;
    std::optional<RotationParticipant> activeParticipant;
    std::vector<QDateTime> nextHandoffTimes;
    std::optional<Deletable> deletable;

    // Throws OnCallBoardShapeError for "nextHandoffTimes" that is no list.
    static std::optional<BoardRotation> tryFromJson(const boost::json::value &value);
    // "Weekly", "Every 2 weeks", the wire text of an unknown cadence, or "Unknown cadence".
    QString describeCadence() const;
    bool operator==(const BoardRotation &) const = default;
};

struct ScheduleRule {
    QString start; // HH:MM
    QString end;
    bool allDay = false;
    QStringList weekdays; // "mon" … "sun", in the document's order
    bool neverFires = true;

    static ScheduleRule fromJson(const boost::json::object &object);
    // "7:00 AM–7:00 PM, every day", "All day, Mon, Wed", "Never — no days selected".
    QString describe() const;
    bool operator==(const ScheduleRule &) const = default;
};

struct ScheduleTarget {
    QString kind; // "user" for a person, other kinds for rotations
    QString id;
    QString label;
    std::vector<ScheduleRule> rules;

    static std::optional<ScheduleTarget> tryFromJson(const boost::json::value &value);
    bool everFires() const;
    QString describeHours() const;
    bool operator==(const ScheduleTarget &) const = default;
};

struct BoardShift {
    QString goalertUserId;
    QString label;
    QDateTime start;
    QDateTime end;
    bool truncated = false;
    bool startsBeforeWindow = false;

    static std::optional<BoardShift> tryFromJson(const boost::json::value &value);
    bool operator==(const BoardShift &) const = default;
};

// A cover booked on a schedule (who is added, who is taken off, for which
// window), as the board lists those not yet over: a booking whose answer
// was lost is found here.
struct BoardCover {
    QString id;
    QDateTime start;
    QDateTime end;
    std::optional<QString> addUserId;
    std::optional<QString> removeUserId;

    static std::optional<BoardCover> tryFromJson(const boost::json::value &value);
    bool operator==(const BoardCover &) const = default;
};

struct BoardSchedule {
    QString id;
    QString name;
    QString timeZone;
    QString fingerprint;
    std::vector<ScheduleTarget> targets;
    qint64 temporaryBlockCount = 0;
    std::vector<BoardShift> shifts;
    // None when the board does not list covers.
    std::optional<std::vector<BoardCover>> covers;
    std::optional<Deletable> deletable;

    static std::optional<BoardSchedule> tryFromJson(const boost::json::value &value);
    std::vector<ScheduleTarget> people() const;
    std::vector<ScheduleTarget> rotations() const;
    bool operator==(const BoardSchedule &) const = default;
};

struct CoverageSubject {
    QString kind;
    QString label;
    bool operator==(const CoverageSubject &) const = default;
};

struct CoverageVerdict {
    CoverageCode code = CoverageCode::unrecognised;
    QString codeText;
    bool blocking = true;
    std::vector<CoverageSubject> subjects;
    QString fixIntent;
    QString fixTarget;

    static std::optional<CoverageVerdict> tryFromJson(const boost::json::value &value);
    std::optional<CoverageSubject> subject(const QString &kind) const;
    bool operator==(const CoverageVerdict &) const = default;
};

struct OnCallBoard {
    bool unknown = true;
    std::optional<QDateTime> asOf;
    qint64 days = 0;
    std::optional<QDateTime> windowStart;
    std::optional<QDateTime> windowEnd;
    std::optional<bool> siteReachable;
    std::vector<CoverageVerdict> verdicts;
    std::vector<BoardSchedule> schedules;
    std::vector<BoardRotation> rotations;
    std::vector<ChainPolicy> policies;
    std::vector<BoardPerson> people;
    QSet<QString> notPaged;

    static OnCallBoard unknownBoard() { return {}; }
    // The board of `clientId`, or the unknown board; throws
    // OnCallBoardShapeError for a verdict list or hand-off times of the wrong shape.
    static OnCallBoard fromJson(const boost::json::value &document, const QString &clientId);

    std::vector<BoardPerson> onCallNow() const;
    const BoardPerson *person(const QString &goalertUserId) const;
    const BoardSchedule *schedule(const QString &id) const;
    std::vector<BoardPerson> pickerPeople(const QSet<QString> &leaveOut) const;
    bool operator==(const OnCallBoard &) const = default;
};

} // namespace vo

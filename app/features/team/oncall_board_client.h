#pragma once

// The backend's on-call endpoints of one site, under /clients/<site>/oncall:
// the board, and every edit of escalation policies, rotations, schedules,
// people's hours and cover. Edits of existing items name the version of the
// item the user saw (its fingerprint), so the backend can refuse an edit made
// on an out-of-date board, or one that would leave alarms reaching nobody
// unless the user confirms: such refusals arrive as OnCallRefusal, every other
// failure as a member of the application exception family.
//
// Writes are sent once: neither the transport nor its retry repeats them, for
// a lost answer may follow an edit the backend made. Reads are retried as
// every read is.

#include "app/features/team/oncall_board.h"
#include "lib/reactive/reactive.h"

#include <boost/json/object.hpp>

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace http {
class Client;
}

namespace vo {

enum class ChainTargetKind { person, schedule, rotation };
QString chainTargetKindWire(ChainTargetKind kind); // "user", "schedule", "rotation"

enum class CoverIntent { add, off, replace };
QString coverIntentWire(CoverIntent intent); // "add", "off", "replace"

// One window of a schedule member's hours.
struct HoursIntent {
    bool allDay = false;
    std::optional<QString> startTime; // HH:MM
    std::optional<QString> endTime;
    QStringList weekdays; // "mon" … "sun"

    boost::json::object toJson() const;
    // The window's sentence: "All day, Mon, Wed, Fri", "9:00 PM–6:00 AM, every day".
    QString describe() const;
    bool operator==(const HoursIntent &) const = default;
};

// A member's complete hours.
struct HoursSet {
    std::vector<HoursIntent> windows;
    boost::json::object toJson() const;
    bool operator==(const HoursSet &) const = default;
};

// A cover the backend booked. The id is empty when the answer named none
// usable, and then the booking cannot be undone from here.
struct CoverBooking {
    QString id;
    QString scheduleId;
    bool operator==(const CoverBooking &) const = default;
};

// The backend's refusal of an on-call write.
class OnCallRefusal : public std::exception {
public:
    struct Window {
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
        bool operator==(const Window &) const = default;
    };

    QString code;    // "plan_stale", "has_dependents", "cover_conflict", …
    QString message; // a sentence for the user
    // The flag with which the backend would take the same edit:
    // "confirmHandoff", or any other text for the plain confirm flag.
    std::optional<QString> confirmWith;
    QStringList reachesNowStructural;
    QString blastRadius; // "site-dark": after the edit an alarm would reach nobody at all
    QStringList darkPolicies;
    QStringList subjects;
    Window conflictingWindow;
    std::vector<DeleteBlocker> dependents;
    // The HTTP status it came with; none for a refusal read from a body alone.
    std::optional<int> status;

    bool siteDark() const { return blastRadius == QLatin1String("site-dark"); }
    QString toString() const { return QStringLiteral("OnCallRefusal(") + code + u')'; }
    const char *what() const noexcept override;

    // The refusal a failure's body carries: the object under "detail" when
    // that is an object, else the body itself; none without a code and a message.
    static std::optional<OnCallRefusal> tryFrom(const boost::json::value *body);

private:
    mutable std::string m_what;
};

class OrbendOnCallBoardClient {
public:
    explicit OrbendOnCallBoardClient(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}
    virtual ~OrbendOnCallBoardClient() = default;

    // The next 14 days. A document that is no board of this site is the
    // unknown board; a transport failure throws the application exception.
    virtual QCoro::Task<OnCallBoard> readBoard(QString clientId);

    // Each write completes when the backend took it, with its answer as an
    // object (empty when it had no body). An id that names no single path
    // segment (empty, "." or "..") is refused before anything is sent.
    virtual QCoro::Task<boost::json::object> deletePolicy(QString clientId, QString policyId);
    virtual QCoro::Task<boost::json::object> setChainRepeat(QString clientId, QString policyId, int repeat,
                                                            QString expectedFingerprint);
    virtual QCoro::Task<boost::json::object> addChainStep(QString clientId, QString policyId,
                                                          int delayMinutes, ChainTargetKind kind,
                                                          QString targetId, QString expectedFingerprint);
    virtual QCoro::Task<boost::json::object> setChainStepDelay(QString clientId, QString policyId,
                                                               QString stepId, int delayMinutes,
                                                               QString expectedFingerprint);
    virtual QCoro::Task<boost::json::object> removeChainStep(QString clientId, QString policyId,
                                                             QString stepId, bool confirm,
                                                             QString expectedFingerprint);
    virtual QCoro::Task<boost::json::object> moveChainStep(QString clientId, QString policyId, QString stepId,
                                                           int toPosition, QString expectedFingerprint);
    // kind: the target's kind as the board gave it.
    virtual QCoro::Task<boost::json::object> removeChainStepTarget(QString clientId, QString policyId,
                                                                   QString stepId, QString kind,
                                                                   QString targetId, bool confirm,
                                                                   QString expectedFingerprint);
    virtual QCoro::Task<boost::json::object> addChainStepTarget(QString clientId, QString policyId,
                                                                QString stepId, ChainTargetKind kind,
                                                                QString targetId,
                                                                QString expectedFingerprint);
    virtual QCoro::Task<boost::json::object> deleteRotation(QString clientId, QString rotationId);
    virtual QCoro::Task<boost::json::object> createRotation(QString clientId, QString name, QString timeZone,
                                                            RotationCadence cadence, int turnLength,
                                                            QDateTime firstHandoff, QStringList participants);
    virtual QCoro::Task<boost::json::object> updateRotationSettings(QString clientId, QString rotationId,
                                                                    QString name, QString timeZone,
                                                                    RotationCadence cadence, int turnLength,
                                                                    std::optional<QDateTime> firstHandoff,
                                                                    QString expectedFingerprint);
    virtual QCoro::Task<boost::json::object> setRotationParticipants(QString clientId, QString rotationId,
                                                                     QStringList orderedUserIds,
                                                                     std::optional<QString> keepOnCall,
                                                                     QString expectedFingerprint,
                                                                     bool confirm, bool confirmHandoff);
    virtual QCoro::Task<boost::json::object> setRotationActive(QString clientId, QString rotationId,
                                                               QString goalertUserId,
                                                               QString expectedFingerprint);
    virtual QCoro::Task<boost::json::object> createSchedule(QString clientId, QString name, QString timeZone);
    virtual QCoro::Task<boost::json::object> deleteSchedule(QString clientId, QString scheduleId);
    virtual QCoro::Task<boost::json::object> setSchedulePerson(QString clientId, QString scheduleId,
                                                               QString goalertUserId, HoursSet hours,
                                                               QString expectedFingerprint);
    virtual QCoro::Task<boost::json::object> removeSchedulePerson(QString clientId, QString scheduleId,
                                                                  QString goalertUserId, bool confirm,
                                                                  QString expectedFingerprint);
    virtual QCoro::Task<CoverBooking> createCover(QString clientId, QString scheduleId, CoverIntent intent,
                                                  QDateTime start, QDateTime end,
                                                  std::optional<QString> addUserId,
                                                  std::optional<QString> removeUserId);
    virtual QCoro::Task<boost::json::object> deleteCover(QString clientId, QString coverId,
                                                         QString scheduleId);

private:
    std::shared_ptr<http::Client> m_http;
};

} // namespace vo

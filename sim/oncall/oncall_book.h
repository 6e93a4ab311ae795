#pragma once

#include "sim/auth/accounts.h"
#include "sim/plant/plant.h"
#include "sim/server/http_server.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// Each site's on-call setup as its GoAlert server holds it, in GoAlert's own
// shapes and ids, and the backend's reading of it: the board of the next days
// with its coverage verdicts, the light snapshot, and the edits the backend
// makes in GoAlert for the client, each weighed against the version the user
// saw (the item's fingerprint) and against leaving alarms reaching nobody.
namespace sim::oncall {

// A contact method of a GoAlert user. "WEBHOOK" is the backend's own push to
// the app; it reaches the user only while a device receives it.
struct GoContactMethod {
    QString id;
    QString name;
    QString type; // "SMS", "VOICE", "EMAIL", "WEBHOOK", "SLACK_DM"
    QString value;
    bool disabled = false;
    bool pending = false; // its confirmation code was never entered
};

struct GoUser {
    QString id; // UUID
    QString name;
    QString email;
    QList<GoContactMethod> contactMethods;
    // The backend's view of the user's app push: "receiving", "muted",
    // "no_device", "unknown", "demo_account".
    QString pushState = QStringLiteral("unknown");
    bool demoAccount = false;
};

// A GoAlert target: type "user", "schedule", "rotation", "slackChannel", …
struct GoTarget {
    QString type;
    QString id;
    QString name; // what GoAlert shows for targets it does not hold (a Slack channel)
    bool operator==(const GoTarget &) const = default;
};

struct GoScheduleRule {
    QString id;
    QString start;                       // "HH:MM" wall clock in the schedule's zone
    QString end;                         // the same as start: the whole day
    std::array<bool, 7> weekdayFilter{}; // Sunday first, as GoAlert keeps it
};

struct GoScheduleTarget {
    GoTarget target; // "user" or "rotation"
    QList<GoScheduleRule> rules;
};

struct GoShift {
    QString userID;
    QDateTime start;
    QDateTime end;
};

// A temporary schedule: within its span it replaces the schedule's shifts.
struct GoTemporarySchedule {
    QDateTime start;
    QDateTime end;
    QList<GoShift> shifts;
};

struct GoSchedule {
    QString id;
    QString name;
    QString description;
    QString timeZone;
    QList<GoScheduleTarget> targets;
    QList<GoTemporarySchedule> temporarySchedules;
};

struct GoRotation {
    QString id;
    QString name;
    QString description;
    QString timeZone;
    QString type = QStringLiteral("weekly"); // "hourly", "daily", "weekly", "monthly"
    int shiftLength = 1;
    QDateTime start;         // a hand-off; the others follow every shiftLength units
    QStringList userIDs;     // a user may stand in it twice
    int activeUserIndex = 0; // the position that holds the pager in the turn now
};

struct GoEscalationStep {
    QString id;
    int delayMinutes = 5;
    QList<GoTarget> targets;
};

struct GoEscalationPolicy {
    QString id;
    QString name;
    QString description;
    int repeat = 0;
    QList<GoEscalationStep> steps;
    bool fixture = false; // the backend's mark: pages nobody real by design
};

struct GoService {
    QString id;
    QString name;
    QString escalationPolicyID;
};

// A user override of a schedule: add (addUserID only), remove (removeUserID
// only) or replace (both) within its span.
struct GoUserOverride {
    QString id;
    QString scheduleID;
    QString addUserID;
    QString removeUserID;
    QDateTime start;
    QDateTime end;
};

struct GoAlertSite {
    QList<GoUser> users;
    QList<GoSchedule> schedules;
    QList<GoRotation> rotations;
    QList<GoEscalationPolicy> policies;
    QList<GoService> services;
    QList<GoUserOverride> overrides;
    // The backend's version of each schedule, rotation and policy: every
    // write raises it, and the fingerprint follows.
    QHash<QString, int> versions;

    const GoUser *user(const QString &id) const;
    GoSchedule *schedule(const QString &id);
    const GoSchedule *schedule(const QString &id) const;
    GoRotation *rotation(const QString &id);
    const GoRotation *rotation(const QString &id) const;
    GoEscalationPolicy *policy(const QString &id);
    const GoEscalationPolicy *policy(const QString &id) const;
};

// The shifts a schedule gives within [from, to): its members' hours, its
// rotations' turns within theirs (the turn of `now` is the active
// position's), temporary schedules and overrides, merged per person and
// ordered by start.
QList<GoShift> scheduleShifts(const GoAlertSite &site, const GoSchedule &schedule, const QDateTime &now,
                              const QDateTime &from, const QDateTime &to);

// Who holds the rotation's pager now: its active position; none without participants.
std::optional<QString> rotationHolder(const GoRotation &rotation);
// The next `count` hand-offs after `after`; none with fewer than two participants.
QList<QDateTime> nextHandoffs(const GoRotation &rotation, const QDateTime &after, int count);

// Base64 of the first ten bytes of a digest of the item's kind, id and version.
QString fingerprintOf(const QString &kind, const QString &id, int version);

} // namespace sim::oncall

namespace sim {

class OnCallBook {
public:
    using Clock = std::function<QDateTime()>;
    OnCallBook(Accounts &accounts, const Plant &plant, Clock clock);

    // The site's GoAlert; none for a site the stand-in does not have.
    oncall::GoAlertSite *site(const QString &slug);
    const oncall::GoAlertSite *site(const QString &slug) const;
    QString fingerprint(const QString &slug, const QString &itemId) const;

    boost::json::object board(const QString &slug, int days) const;
    boost::json::object snapshot(const QString &slug) const;

    void install(HttpServer &server);

private:
    Reply handle(const Call &call, const QString &site, const QByteArray &method, const QStringList &path);

    Accounts &m_accounts;
    const Plant &m_plant;
    Clock m_clock;
    QHash<QString, oncall::GoAlertSite> m_sites;
};

// The demo sites' on-call setups, laid out around `now`.
void seedDemoOnCall(OnCallBook &book, const QDateTime &now);

} // namespace sim

#pragma once

#include "sim/plant/plant.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace sim {

enum class AlertSeverity { critical, warning, info };
QString severityName(AlertSeverity severity);

// One Grafana alert rule over a plant signal: it fires while the reading is at
// or above its threshold (a valve rule: while the valve reports a fault). A
// warning below a critical rule of the same signal fires only in the band
// between the two ("is within range"), so a reading stands in one alarm at a
// time, of the grade its panel shows.
struct AlertRule {
    QString uid;
    QString title; // the "alertname" label
    AlertSeverity severity = AlertSeverity::warning;
    QString tag; // the plant signal it watches
    double threshold = 0;
    std::optional<double> below; // the band's upper end, where the critical rule takes over
    int panelId = 0; // the panel of the site's overview dashboard it belongs to
};

// The state of one rule. A held rule ignores the readings: the demo's standing
// alerts and the rules fired by hand stay firing, a rule resolved by hand stays
// quiet for a while.
struct RuleState {
    bool firing = false;
    qint64 startsAtMs = 0;
    // The reading at the latest evaluation, which the annotations quote: Grafana
    // renders them again at every evaluation of a firing rule.
    double lastValue = 0;
    int streak = 0; // evaluations in a row that disagree with the state
    enum class Hold { none, firing, normal } hold = Hold::none;
    qint64 holdUntilMs = 0;
    std::optional<qint64> goAlertId; // the incident a critical rule opened while it fires
};

// One GoAlert incident of a site.
struct GoAlertIncident {
    enum class Status { unacknowledged, acknowledged, closed };
    qint64 id = 0;
    QString ruleUid;
    QString summary;
    QString details;
    Status status = Status::unacknowledged;
    qint64 createdAtMs = 0;
    QString ackedBy; // the e-mail of whoever acknowledged it through the backend
    qint64 ackedAtMs = 0;
};

struct SilenceMatcher {
    QString name;
    QString value;
    bool isRegex = false;
    bool isEqual = true;
    QRegularExpression regex; // compiled when isRegex

    bool matches(const QMap<QString, QString> &labels) const;
};

// An alert-manager silence.
struct Silence {
    QString id;
    QList<SilenceMatcher> matchers;
    qint64 startsAtMs = 0;
    qint64 endsAtMs = 0;
    qint64 updatedAtMs = 0;
    QString createdBy;
    QString comment;

    enum class State { pending, active, expired };
    State stateAt(qint64 nowMs) const;
    bool matches(const QMap<QString, QString> &labels) const;
};
QString silenceStateName(Silence::State state);

// One entry of a site's alert history.
struct HistoryEvent {
    qint64 seq = 0; // orders events that share an instant
    QString kind;   // fired, acknowledged, shelved, unshelved, resolved
    qint64 atS = 0;
    QString alertId;
    QString name;
    QString summary;
    QString actor;
    std::optional<AlertSeverity> severity;
    std::optional<qint64> untilS;
    QString reason; // resolved: auto-close or integration
};

// A change that the alert socket announces.
struct AlertChange {
    enum class Kind { created, acknowledged, closed };
    Kind kind = Kind::created;
    QString clientId;
    QString alertId;
    QString summary;
    qint64 atS = 0;
};

// One acknowledgement that GoAlert applied.
struct AckRecord {
    QString clientId;
    qint64 alertId = 0;
    QString by;
    qint64 atMs = 0;
};

// A mute holds at one site (`clientId`); one without a site, as made before
// mutes named one, holds at every site.
struct AlertMute {
    QString scope;
    QString target;
    qint64 mutedUntilS = 0;
    QString clientId;
};

// Everything the alerting peers of the stand-in know, per site: the Grafana
// rules and their firing instances, the GoAlert incidents that critical rules
// open, the alert manager's silences, the backend's history and its per-user
// mutes. Changes reach the listener (the alert socket) as they happen.
class AlertBook {
public:
    using Clock = std::function<QDateTime()>;
    static constexpr qint64 kEvaluateEveryMs = 60'000;
    // A rule fires (or resolves) once this many evaluations in a row say so.
    static constexpr int kPendingEvaluations = 2;
    static constexpr qint64 kQuietAfterResolveMs = 15 * 60'000;
    // Evaluations replayed at the start, one a minute: the last three hours.
    static constexpr int kReplayEvaluations = 180;
    // How long a reading takes to rise to where a rule fired by hand stands it.
    static constexpr qint64 kStandRampMs = 10'000;

    struct SiteBook {
        const Site *site = nullptr;
        QString serviceId;
        QList<AlertRule> rules;
        QHash<QString, RuleState> states; // by rule uid
        std::vector<GoAlertIncident> incidents;
        qint64 nextIncidentId = 1;
        std::vector<Silence> silences;
        std::vector<HistoryEvent> history; // oldest first
    };

    // A firing rule as the alert manager shows it.
    struct FiringAlert {
        const AlertRule *rule = nullptr;
        const RuleState *state = nullptr;
        QMap<QString, QString> labels;
        QMap<QString, QString> annotations;
        QString fingerprint;
    };

    AlertBook(Plant &plant, Clock clock, quint64 seed);

    qint64 nowMs() const { return m_clock().toMSecsSinceEpoch(); }
    SiteBook *site(const QString &slug);
    const SiteBook *site(const QString &slug) const;

    // Evaluates every rule at the clock's time.
    void evaluate();

    QList<FiringAlert> firing(const QString &slug) const;
    // The ids of the active silences that silence these labels.
    QStringList silencedBy(const SiteBook &book, const QMap<QString, QString> &labels) const;
    // The alert id the backend, its history and its socket use: the GoAlert
    // incident's id while there is one, else the Grafana fingerprint.
    static QString alertIdOf(const FiringAlert &alert);
    // The history's name for an ended episode of an alert that had no GoAlert
    // incident: the fingerprint comes back with the next episode of the same
    // labels, so what is over is filed under the fingerprint and its start.
    static QString endedEpisodeId(const QString &fingerprint, qint64 startsAtMs);
    QString goAlertSummary(const SiteBook &book, const AlertRule &rule) const;

    int activeAlarms(const QString &slug) const;
    std::optional<qint64> lastResolvedAtS(const QString &slug) const;

    const AlertRule *findRule(const SiteBook &book, const QString &key) const; // by uid or title
    enum class Outcome { done, unknown, unchanged };
    // Fires a rule now and holds it firing, its reading standing in the rule's band.
    Outcome fire(const QString &slug, const QString &ruleKey);
    // Resolves a rule now and holds it quiet for a while, its reading inside its limits.
    Outcome resolve(const QString &slug, const QString &ruleKey);

    // GoAlert's status update: only a rising status changes an incident. Gives
    // the ids that changed, in the order asked.
    QList<qint64> updateIncidents(const QString &slug, const QList<qint64> &ids,
                                  GoAlertIncident::Status newStatus, const QString &actorEmail,
                                  const QString &actorName);

    // Adds or replaces a silence and records the shelving of the alerts it silences.
    QString putSilence(const QString &slug, Silence silence);
    enum class Expiry { expired, alreadyExpired, unknown };
    Expiry expireSilence(const QString &slug, const QString &id, const QString &actorName);

    const QList<AckRecord> &ackLog() const { return m_acks; }

    QList<AlertMute> mutes(const QString &userId) const; // the active ones
    void putMute(const QString &userId, const AlertMute &mute);
    void removeMute(const QString &userId, const QString &scope, const QString &target,
                    const QString &clientId = {});

    void onChange(std::function<void(const AlertChange &)> listener) { m_listener = std::move(listener); }

private:
    void evaluateAt(SiteBook &book, qint64 atMs, bool announce);
    void setFiring(SiteBook &book, const AlertRule &rule, RuleState &state, qint64 atMs, bool announce);
    void setResolved(SiteBook &book, const AlertRule &rule, RuleState &state, qint64 atMs,
                     const QString &reason, bool announce);
    bool conditionAt(const SiteBook &book, const AlertRule &rule, qint64 atMs, double *value) const;
    FiringAlert firingAlert(const SiteBook &book, const AlertRule &rule, const RuleState &state) const;
    void record(SiteBook &book, HistoryEvent event);
    void announce(const AlertChange &change);
    void seedDemo(SiteBook &book);
    // Where a rule fired by hand stands its reading: past its limit, within its band.
    double bandLevel(const SiteBook &book, const AlertRule &rule) const;
    // Another rule of the same reading is held firing: the reading stays where that one stands it.
    bool heldBeside(const SiteBook &book, const AlertRule &rule) const;

    Plant &m_plant; // a rule fired or resolved by hand stands its reading there
    Clock m_clock;
    quint64 m_seed;
    std::vector<SiteBook> m_sites;
    QList<AckRecord> m_acks;
    QHash<QString, QHash<QString, AlertMute>> m_mutes; // user id -> site "|" mute key -> mute
    qint64 m_seq = 0;
    std::function<void(const AlertChange &)> m_listener;
};

// The Alertmanager fingerprint of a label set: FNV-1a over the sorted pairs, 16 hex digits.
QString labelFingerprint(const QMap<QString, QString> &labels);

} // namespace sim

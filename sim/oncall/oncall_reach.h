#pragma once

#include "sim/oncall/oncall_book.h"

#include <QPair>
#include <QSet>

// Whom a site's escalation reaches, as the backend works it out from GoAlert:
// now (the shifts and pager holders of this moment) and by structure (everyone
// who stands behind a step at some hour: a schedule's members whose rules
// select a day, a rotation's participants), with the coverage verdicts and
// delete blockers that follow from it.
namespace sim::oncall {

struct Blocker {
    QString kind; // "policy", "schedule", "service"
    QString id;
    QString name;
    QString detail;
};

struct Verdict {
    QString code;
    QString severity;                        // "error" or "warning"
    QList<QPair<QString, QString>> subjects; // kind, label
    QString fixIntent;
    QString fixTarget;
};

class Reach {
public:
    Reach(const GoAlertSite &site, const QDateTime &now);

    // A usable contact method, or app push that a device receives; never a demo account.
    bool reachable(const GoUser &user) const;
    // The kinds ("sms", "voice", "email", "push", "slack_dm") the user can be paged through.
    QStringList channels(const GoUser &user) const;
    QString targetLabel(const GoTarget &target) const;
    // Whether the target stands for people (a user, a schedule, a rotation).
    bool resolvesToPeople(const GoTarget &target) const;

    // A service points at the policy.
    bool live(const GoEscalationPolicy &policy) const;
    // The users of live policies' steps this moment.
    const QSet<QString> &onCallNow() const { return m_onCallNow; }
    QSet<QString> stepNow(const GoEscalationStep &step) const;
    QSet<QString> stepStructural(const GoEscalationStep &step) const;
    // Some user the step reaches now is paged (not a demo account).
    bool stepPagesSomebody(const GoEscalationStep &step) const;
    // Reachable, paged people of live policies that are no fixtures, by structure.
    QSet<QString> policyReachable(const GoEscalationPolicy &policy) const;
    bool siteReachable() const;

    // What still points at a schedule, rotation or policy.
    QList<Blocker> blockersOf(const QString &itemId) const;
    QList<Verdict> verdicts() const;

private:
    QSet<QString> targetNow(const GoTarget &target) const;
    QSet<QString> targetStructural(const GoTarget &target) const;

    const GoAlertSite &m_site;
    QDateTime m_now;
    QHash<QString, QSet<QString>> m_scheduleNow; // schedule id -> users on shift now
    QSet<QString> m_onCallNow;
};

// What an edit would do to the site's reach: the live policies (not
// fixtures) that reach a person now and would reach nobody after it.
struct DarkCheck {
    QStringList reachesNow;   // labels of the reachable people, by structure, before
    QStringList reachesAfter; // and after
    QStringList darkPolicies;
    bool siteDark = false; // after the edit, nothing at the site reaches anybody
    bool goesDark() const { return !darkPolicies.isEmpty(); }
};
DarkCheck darkCheck(const GoAlertSite &before, const GoAlertSite &after, const QDateTime &now);

} // namespace sim::oncall

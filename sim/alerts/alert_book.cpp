/*
 * Keeps, for each plant site, its alert rules, their firing states, GoAlert-style incidents,
 * silences and an event history, and plays Grafana and GoAlert against the simulated plant. The
 * constructor derives the rules from the site's signals, seeds a year of history and some standing
 * alerts, then replays recent evaluations. After that, evaluate() compares readings with limits,
 * while fire() and resolve() force a rule and move the plant's reading to suit. Both routes meet
 * in setFiring() and setResolved(), which change the state, write history and tell the listener. A
 * critical alert goes by its incident number, others by a fingerprint of their labels, and
 * history, silences and announcements rely on that id.
 */
#include "sim/alerts/alert_book.h"

#include "sim/grafana/demo_dashboards.h"

#include <QCryptographicHash>
#include <QUuid>

#include <algorithm>
#include <tuple>

namespace sim {

namespace {

constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// A small seeded generator (splitmix64): the same seed gives the same history.
struct Draws {
    // Advances with each draw, so results depend on how many draws came before. Adding or removing
    // one draw in seedDemo changes the whole history after it.
    quint64 state;
    quint64 next()
    {
        quint64 z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53, so the
    // result lies in 0 up to but not including 1.
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
    // Takes lo but not hi: between(2 h, 10 h) with unit() at 0.5 gives 6 h. It needs hi to be at
    // least lo.
    qint64 between(qint64 lo, qint64 hi) { return lo + qint64(unit() * double(hi - lo)); }
    bool chance(double p) { return unit() < p; }
};

// Packs the first eight digest bytes into a number, the first byte highest, so a text gives the
// same value on any machine. Qt's own qHash is no substitute, since its seed can differ from run
// to run.
quint64 hashOf(const QString &text)
{
    const QByteArray d = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | quint8(d.at(i));
    return v;
}

// A missing member, or one that is not a string, comes back as a null QString, so callers can
// chain if_contains() without checking first.
QString textOf(const boost::json::value *v)
{
    return v && v->is_string() ? QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()))
                               : QString();
}

// Whether a panel's query reads the signal: a consolidated "now" binding of its
// column, or SQL that picks its tag.
bool readsSignal(const boost::json::object &panel, const Signal &signal)
{
    // The binding is compared with the signal's label, while the SQL test below goes by its tag.
    if (const auto *bound = panel.if_contains("solvane"); bound && bound->is_object())
        if (textOf(bound->get_object().if_contains("column")) == signal.label)
            return true;
    // The SQL test is a plain text search for tag = 'x' with exactly these spaces and quotes, so a
    // panel query written otherwise is not recognised.
    if (const auto *targets = panel.if_contains("targets"); targets && targets->is_array())
        for (const auto &t : targets->get_array())
            if (t.is_object() && textOf(t.get_object().if_contains("rawSql"))
                                     .contains(QStringLiteral("tag = '%1'").arg(signal.tag)))
                return true;
    return false;
}

// The overview panel that shows a signal, as the rule's link names it: the
// panel titled with the signal, else one that reads it (the members of
// collapsed rows included), else the equipment table.
int overviewPanelFor(const Site &site, const Signal &signal)
{
    // Panel id 0 stands for "no panel" throughout: it is returned when there is no dashboard or
    // panel list, and idOf gives it for a panel without an integer id.
    const auto dash = dashboardJson(site, overviewUid(site));
    if (!dash)
        return 0;
    const auto *top = dash->if_contains("panels");
    if (!top || !top->is_array())
        return 0;
    // Holds pointers into dash, so dash must stay alive and unchanged until the search is over.
    std::vector<const boost::json::object *> panels;
    for (const auto &p : top->get_array()) {
        if (!p.is_object())
            continue;
        panels.push_back(&p.get_object());
        if (const auto *members = p.get_object().if_contains("panels"); members && members->is_array())
            for (const auto &m : members->get_array())
                if (m.is_object())
                    panels.push_back(&m.get_object());
    }
    const auto idOf = [](const boost::json::object &o) {
        const auto *id = o.if_contains("id");
        return id && id->is_int64() ? int(id->get_int64()) : 0;
    };
    int reading = 0, table = 0;
    for (const boost::json::object *o : panels) {
        const QString title = textOf(o->if_contains("title"));
        // A title match ends the search at once, but only if the panel has an id; without one the
        // search goes on to the weaker candidates.
        if (title == signal.label && idOf(*o))
            return idOf(*o);
        const QString type = textOf(o->if_contains("type"));
        // The first reading panel with an id wins, because the test on reading stops later ones.
        // Time series and rows are passed over even when they read the signal.
        if (!reading && type != QLatin1String("timeseries") && type != QLatin1String("row") &&
            readsSignal(*o, signal))
            reading = idOf(*o);
        if (title == QLatin1String("Equipment"))
            table = idOf(*o);
    }
    return reading ? reading : table;
}

QList<AlertRule> rulesOf(const Site &site)
{
    QList<AlertRule> rules;
    const auto add = [&](const QString &tag, const QString &title, AlertSeverity severity, double threshold,
                         std::optional<double> below = std::nullopt) {
        // A site without the signal simply gets no such rule, which lets one list of titles serve
        // sites with different equipment.
        const Signal *s = site.signal(tag);
        if (!s)
            return;
        // The uid is the first 14 hex digits of a SHA-1 over slug and title. It is the same on
        // every start, but changing a title's wording gives the rule a new uid.
        const QString uid =
            QString::fromLatin1(QCryptographicHash::hash((site.slug + QLatin1Char('/') + title).toUtf8(),
                                                         QCryptographicHash::Sha1)
                                    .toHex()
                                    .left(14));
        rules << AlertRule{uid, title, severity, tag, threshold, below, overviewPanelFor(site, *s)};
    };
    const auto crit = AlertSeverity::critical;
    const auto warn = AlertSeverity::warning;
    for (const Signal *s : site.ofKind(Signal::Kind::level))
        add(s->tag, s->equipment + QStringLiteral(" level high"), crit, s->alarm);
    for (const Signal *s : site.ofKind(Signal::Kind::pressure))
        add(s->tag, s->equipment + QStringLiteral(" pressure high"), crit, s->alarm);
    for (const Signal *s : site.ofKind(Signal::Kind::temperature))
        add(s->tag, s->equipment + QStringLiteral(" temperature high"), crit, s->alarm);
    // The one limit written here as a number; the other rules take theirs from the signal or, for
    // valves, from valveFault.
    add(QStringLiteral("main_flow"), QStringLiteral("Main flow high"), crit, 230);
    // The warnings watch their signal's warning band, as its panels grade it.
    const auto band = [&](const QString &tag, const QString &title) {
        // The band runs from the signal's warn up to its alarm, so a warning gives way where the
        // critical limit begins. With warn 70 and alarm 80, a reading of 75 is a warning and 80 no
        // longer is.
        if (const Signal *s = site.signal(tag))
            add(tag, title, warn, s->warn, s->alarm);
    };
    band(QStringLiteral("tank2_level"), QStringLiteral("Tank 2 level above normal"));
    band(QStringLiteral("boiler1_temp"), QStringLiteral("Boiler 1 running warm"));
    band(QStringLiteral("pump3_pressure"), QStringLiteral("Pump 3 pressure elevated"));
    band(QStringLiteral("site_power"), QStringLiteral("Site power demand high"));
    // A valve's threshold is a state code, not a limit: conditionAt compares it for equality, and
    // grafanaSummary leaves the figure out.
    for (const Signal *s : site.ofKind(Signal::Kind::valve))
        add(s->tag, s->equipment + QStringLiteral(" fault"), warn, double(valveFault));
    return rules;
}

QString shiftLead(const Site &site)
{
    return QStringLiteral("shift.lead@%1.example").arg(site.slug);
}

// The rule's summary template: the reading and the limit as the dashboards show them.
QString grafanaSummary(const Site &site, const AlertRule &rule, double value)
{
    // Without its signal there is no unit or format to show a figure in, so the title has to do.
    const Signal *s = site.signal(rule.tag);
    if (!s)
        return rule.title;
    if (s->kind == Signal::Kind::valve)
        return QStringLiteral("%1 reports a fault").arg(s->label);
    return QStringLiteral("%1 at %2 (limit %3)")
        .arg(s->label, s->displayText(value), s->displayText(rule.threshold));
}

} // namespace

QString severityName(AlertSeverity severity)
{
    switch (severity) {
    case AlertSeverity::critical:
        return QStringLiteral("critical");
    case AlertSeverity::warning:
        return QStringLiteral("warning");
    case AlertSeverity::info:
        // Leaves the switch for the final return, which also catches a value outside the enum.
        break;
    }
    return QStringLiteral("info");
}

QString silenceStateName(Silence::State state)
{
    switch (state) {
    case Silence::State::pending:
        return QStringLiteral("pending");
    case Silence::State::active:
        return QStringLiteral("active");
    case Silence::State::expired:
        break;
    }
    return QStringLiteral("expired");
}

// A label that is absent reads as empty text, so a negative matcher can hold for an alert lacking
// the label altogether.
bool SilenceMatcher::matches(const QMap<QString, QString> &labels) const
{
    const QString v = labels.value(name);
    // QRegularExpression looks for a hit anywhere in the text, so whether the whole value must
    // match depends on anchors in the pattern itself.
    const bool hit = isRegex ? regex.match(v).hasMatch() : v == value;
    // Covers the equal and the not-equal forms at once. For "severity is not critical" and a
    // warning, hit is false and isEqual is false, so the matcher holds.
    return hit == isEqual;
}

Silence::State Silence::stateAt(qint64 nowMs) const
{
    // The end is exclusive and tested first: a silence whose start and end are both now is
    // expired, not active. expireSilence relies on this when it ends a pending one.
    if (endsAtMs <= nowMs)
        return State::expired;
    return startsAtMs > nowMs ? State::pending : State::active;
}

bool Silence::matches(const QMap<QString, QString> &labels) const
{
    // All matchers must hold. The empty check is needed because all_of is true for an empty range,
    // and a silence without matchers would then cover each alert.
    return !matchers.isEmpty() && std::all_of(matchers.begin(), matchers.end(),
                                              [&](const SilenceMatcher &m) { return m.matches(labels); });
}

// A 64-bit FNV-1a hash over the sorted labels, so equal label sets give the same id whatever order
// they were filled in. Changing a label's name, value or presence changes the id that history
// events refer to.
QString labelFingerprint(const QMap<QString, QString> &labels)
{
    quint64 h = 14695981039346656037ULL;
    const auto add = [&h](const QByteArray &bytes) {
        for (const char c : bytes) {
            h ^= quint8(c);
            h *= 1099511628211ULL;
        }
    };
    for (auto it = labels.constBegin(); it != labels.constEnd(); ++it) { // QMap keeps names sorted
        add(it.key().toUtf8());
        // The byte 0xff cannot occur in UTF-8, so it marks the ends of name and value clearly:
        // "ab" with "c" hashes other bytes than "a" with "bc".
        add(QByteArray(1, char(0xff)));
        add(it.value().toUtf8());
        add(QByteArray(1, char(0xff)));
    }
    // Padded with zeros to 16 hex digits, so that ids have one length even when the hash starts
    // with zero bits.
    return QStringLiteral("%1").arg(h, 16, 16, QLatin1Char('0'));
}

AlertBook::AlertBook(Plant &plant, Clock clock, quint64 seed)
    : m_plant(plant), m_clock(std::move(clock)), m_seed(seed)
{
    int index = 0;
    for (const Site &s : plant.sites()) {
        SiteBook book;
        // Only a pointer is kept, so the plant's sites must stay where they are for as long as
        // this book is used.
        book.site = &s;
        book.serviceId = QUuid::fromRfc4122(QCryptographicHash::hash(("goalert-service/" + s.slug).toUtf8(),
                                                                     QCryptographicHash::Md5))
                             .toString(QUuid::WithoutBraces);
        book.rules = rulesOf(s);
        // Each rule gets a state up front, so later states[uid] lookups find an entry instead of
        // adding one, and references to other states are not disturbed.
        for (const AlertRule &r : std::as_const(book.rules))
            book.states.insert(r.uid, RuleState{});
        book.nextIncidentId = 4301 + 1000 * index;
        m_sites.push_back(std::move(book));
        ++index;
    }
    const qint64 now = nowMs();
    for (SiteBook &book : m_sites) {
        // Seeding must come before the replay. It puts the standing alerts on hold, and evaluateAt
        // leaves held rules alone; otherwise the replay would open episodes of its own for the
        // same readings. Neither step announces anything.
        seedDemo(book);
        // Grafana has been evaluating all along: the last hours are evaluated
        // again, so that an alarm standing at the start began where its
        // reading crossed, not at the start.
        for (qint64 t = now - kReplayEvaluations * kEvaluateEveryMs; t <= now; t += kEvaluateEveryMs)
            evaluateAt(book, t, false);
    }
}

AlertBook::SiteBook *AlertBook::site(const QString &slug)
{
    for (SiteBook &b : m_sites)
        if (b.site->slug == slug)
            return &b;
    return nullptr;
}

const AlertBook::SiteBook *AlertBook::site(const QString &slug) const
{
    // Shares the one search loop between both overloads. The cast does no harm because the lookup
    // changes nothing and the result is const again.
    return const_cast<AlertBook *>(this)->site(slug);
}

const AlertRule *AlertBook::findRule(const SiteBook &book, const QString &key) const
{
    // A key may be the exact uid or the title in any letter case; the first rule that fits wins.
    // The pointer refers into book.rules, which heldBeside depends on.
    for (const AlertRule &r : book.rules)
        if (r.uid == key || r.title.compare(key, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

void AlertBook::record(SiteBook &book, HistoryEvent event)
{
    // Must be set before the search below, which uses it to order events of the same second. An
    // alert fired and acknowledged within one second thus stays in the order it was recorded.
    event.seq = ++m_seq;
    // Almost always the newest: keep the list in time order without sorting it all again.
    auto at = std::upper_bound(book.history.begin(), book.history.end(), event,
                               [](const HistoryEvent &a, const HistoryEvent &b) {
                                   return a.atS != b.atS ? a.atS < b.atS : a.seq < b.seq;
                               });
    book.history.insert(at, std::move(event));
}

void AlertBook::announce(const AlertChange &change)
{
    if (m_listener)
        m_listener(change);
}

// The demo's standing situation and a year of history before it.
void AlertBook::seedDemo(SiteBook &book)
{
    const Site &site = *book.site;
    const qint64 now = nowMs();
    // Mixing in the slug's hash gives each site its own sequence from one seed. Only the draws
    // repeat between runs; the times are counted back from the present clock.
    Draws draws{m_seed * 0x100000001B3ULL ^ hashOf(site.slug)};
    static const QStringList actors{QStringLiteral("Max Manager"), QStringLiteral("Olivia Operator"),
                                    QStringLiteral("Ada Admin"), QStringLiteral("Shift Lead")};

    // A year of incidents: one every few hours, most acknowledged, some shelved, all resolved.
    QList<const AlertRule *> weighted;
    // Rules on these three signals go in four times, others once, so they are picked four times as
    // often. This goes by tag, so the critical and the warning rule on one tank both gain.
    for (const AlertRule &r : std::as_const(book.rules)) {
        weighted << &r;
        if (r.tag == QLatin1String("tank2_level") || r.tag == QLatin1String("pump3_pressure") ||
            r.tag == QLatin1String("boiler1_temp"))
            weighted << &r << &r << &r;
    }
    qint64 t = now - 365 * kDay;
    while (true) {
        // The gap runs from onset to onset and averages six hours, which makes roughly 1,460
        // episodes a year. An episode can last up to four hours, so two may overlap.
        t += draws.between(2 * kHour, 10 * kHour);
        const AlertRule &rule = *weighted.at(int(draws.next() % quint64(weighted.size())));
        const qint64 resolvedAt = t + draws.between(8 * kMinute, 4 * kHour);
        // Stops at the first episode that would end within the last four hours. This keeps the
        // random past clear of the standing alerts, the oldest of which began 150 minutes ago.
        if (resolvedAt > now - 4 * kHour)
            break;
        // Only the fingerprint may be used from this: the state pointer inside refers to a
        // temporary that is gone after this statement.
        const FiringAlert shape = firingAlert(book, rule, RuleState{});
        const bool critical = rule.severity == AlertSeverity::critical;
        // Past critical alerts use up incident numbers but get no incident entry, only history, so
        // the standing incidents carry on from higher numbers. Warnings get the id an ended
        // episode has in setResolved.
        const QString id =
            critical ? QString::number(book.nextIncidentId++) : endedEpisodeId(shape.fingerprint, t);
        const Signal *s = site.signal(rule.tag);
        // Places the reading past the limit. In a band from 70 to 80 it falls between 72.5 and
        // 77.5; without a band, a limit of 90 on a 0 to 100 scale gives 93 up to 96.
        const double u = draws.unit();
        // Past the limit, within the rule's band when it has one.
        const double value = !s           ? rule.threshold
                             : rule.below ? rule.threshold + (*rule.below - rule.threshold) * (0.25 + 0.5 * u)
                                          : rule.threshold + (s->max - s->min) * 0.03 * (1 + u);
        // Capped at the top of the scale: with a limit of 98 on 0 to 100 the formula gives 101 or
        // more, which the summary then shows as 100.
        const QString summary = grafanaSummary(site, rule, std::min(value, s ? s->max : value));
        // The leading 0 is a placeholder, since record() sets the sequence number. The episode's
        // later events are copies of this one, which keeps their id, title and summary alike.
        HistoryEvent fired{0,  QStringLiteral("fired"), t / 1000, id, rule.title, summary,
                           {}, rule.severity,           {},       {}};
        record(book, fired);
        if (critical && draws.chance(0.75)) {
            HistoryEvent ack = fired;
            ack.kind = QStringLiteral("acknowledged");
            // Episodes last at least 8 minutes, so the upper bound stays above the lower one and
            // the acknowledgement comes before the end. An 8-minute episode is acknowledged 2 to 8
            // minutes in.
            ack.atS = (t + draws.between(2 * kMinute, std::min<qint64>(25 * kMinute, resolvedAt - t))) / 1000;
            ack.actor = actors.at(int(draws.next() % quint64(actors.size())));
            record(book, ack);
        }
        if (!critical && draws.chance(0.12)) {
            HistoryEvent shelve = fired;
            shelve.kind = QStringLiteral("shelved");
            // Falls in the first half of the episode: for one of 8 minutes, 1 to 4 minutes in.
            const qint64 at = t + draws.between(kMinute, std::max<qint64>(2 * kMinute, (resolvedAt - t) / 2));
            shelve.atS = at / 1000;
            shelve.untilS = (at + draws.between(kHour, 8 * kHour)) / 1000;
            shelve.actor = actors.at(int(draws.next() % quint64(actors.size())));
            record(book, shelve);
            if (draws.chance(0.5)) {
                HistoryEvent unshelve = shelve;
                unshelve.kind = QStringLiteral("unshelved");
                // The copy still carries the shelving's end time, which means nothing on an
                // unshelving.
                unshelve.untilS.reset();
                // Halfway between the shelving and the end, so the order shelved, unshelved,
                // resolved holds.
                unshelve.atS = (at + (resolvedAt - at) / 2) / 1000;
                record(book, unshelve);
            }
        }
        HistoryEvent resolved = fired;
        resolved.kind = QStringLiteral("resolved");
        resolved.atS = resolvedAt / 1000;
        resolved.reason = draws.chance(0.85) ? QStringLiteral("integration") : QStringLiteral("auto-close");
        record(book, resolved);
    }

    // Standing alerts, held firing; the plant stands each one's reading in its
    // rule's band from about a minute before its onset on.
    const auto hold = [&](const QString &title, qint64 startsAt) -> RuleState * {
        // A site without this rule yields nullptr, and callers that add more to the alert test for
        // it.
        const AlertRule *rule = findRule(book, title);
        if (!rule)
            return nullptr;
        RuleState &state = book.states[rule->uid];
        // Keeps the replay and later evaluations from resolving the alert; it stands until
        // resolve() is called for it.
        state.hold = RuleState::Hold::firing;
        setFiring(book, *rule, state, startsAt, false);
        return &state;
    };
    hold(QStringLiteral("Tank 2 level high"), now - 25 * kMinute);
    if (RuleState *acked = hold(QStringLiteral("Tank 3 level high"), now - 20 * kMinute)) {
        for (GoAlertIncident &i : book.incidents)
            if (acked->goAlertId && i.id == *acked->goAlertId) {
                // Written directly instead of through updateIncidents, so that the acknowledgement
                // can lie in the past, 8 minutes after onset. It therefore leaves no entry in
                // m_acks and announces nothing.
                i.status = GoAlertIncident::Status::acknowledged;
                i.ackedBy = shiftLead(site);
                i.ackedAtMs = now - 12 * kMinute;
                record(book, HistoryEvent{0,
                                          QStringLiteral("acknowledged"),
                                          i.ackedAtMs / 1000,
                                          QString::number(i.id),
                                          QStringLiteral("Tank 3 level high"),
                                          {},
                                          QStringLiteral("Shift Lead"),
                                          AlertSeverity::critical,
                                          {},
                                          {}});
            }
    }
    hold(QStringLiteral("Boiler 1 running warm"), now - 150 * kMinute);
    if (hold(QStringLiteral("Pump 3 pressure elevated"), now - 50 * kMinute)) {
        const AlertRule *rule = findRule(book, QStringLiteral("Pump 3 pressure elevated"));
        // The state passed in is a temporary copy, so from here on only the labels and the
        // fingerprint are read, not the state pointer.
        const FiringAlert alert = firingAlert(book, *rule, book.states.value(rule->uid));
        const auto silenceFor = [&](const QString &by, qint64 start, qint64 end, const QString &comment) {
            Silence s;
            // Derived from site, creator and start, so the two silences get different ids.
            s.id = QUuid::fromRfc4122(
                       QCryptographicHash::hash((site.slug + by + QString::number(start)).toUtf8(),
                                                QCryptographicHash::Md5))
                       .toString(QUuid::WithoutBraces);
            // Matching on alertname and equipment alone is enough to single out this alert; the
            // other labels would only make the silence longer to read.
            for (auto it = alert.labels.constBegin(); it != alert.labels.constEnd(); ++it)
                if (it.key() == QLatin1String("alertname") || it.key() == QLatin1String("equipment"))
                    s.matchers << SilenceMatcher{it.key(), it.value(), false, true, {}};
            s.startsAtMs = start;
            s.endsAtMs = end;
            s.updatedAtMs = start;
            s.createdBy = by;
            s.comment = comment;
            return s;
        };
        const QString managerEmail = QStringLiteral("manager@demo.vorantis.test");
        book.silences.push_back(silenceFor(managerEmail, now - 45 * kMinute, now + 2 * kHour,
                                           QStringLiteral("Surge test on pump 3, see work order 2231")));
        // Overlaps the first silence and outlasts it: when that one ends in two hours, this one
        // still covers the alert for four more.
        book.silences.push_back(silenceFor(shiftLead(site), now - 20 * kMinute, now + 6 * kHour,
                                           QStringLiteral("Shelved from Vorantis")));
        // Must run before the expired silence is added below. That one belongs to another rule,
        // and this loop files each silence it finds under the pump alert.
        for (const Silence &s : book.silences)
            record(book, HistoryEvent{0,
                                      QStringLiteral("shelved"),
                                      s.startsAtMs / 1000,
                                      alert.fingerprint,
                                      rule->title,
                                      {},
                                      s.createdBy == managerEmail ? QStringLiteral("Max Manager")
                                                                  : QStringLiteral("Shift Lead"),
                                      rule->severity,
                                      s.endsAtMs / 1000,
                                      {}});
    }
    // An old silence that has run out, as every alert manager has some.
    if (const AlertRule *power = findRule(book, QStringLiteral("Site power demand high"))) {
        Silence s;
        s.id = QUuid::fromRfc4122(
                   QCryptographicHash::hash(("expired/" + site.slug).toUtf8(), QCryptographicHash::Md5))
                   .toString(QUuid::WithoutBraces);
        s.matchers << SilenceMatcher{QStringLiteral("alertname"), power->title, false, true, {}};
        // A three-hour window that closed two days ago, so stateAt gives expired from the start.
        // No history event is written for it.
        s.startsAtMs = now - 2 * kDay - 3 * kHour;
        s.endsAtMs = now - 2 * kDay;
        s.updatedAtMs = s.startsAtMs;
        s.createdBy = QStringLiteral("admin@demo.vorantis.test");
        s.comment = QStringLiteral("Load test of the new compressor");
        book.silences.push_back(std::move(s));
    }
}

bool AlertBook::conditionAt(const SiteBook &book, const AlertRule &rule, qint64 atMs, double *value) const
{
    // When the signal is unknown the result is false and *value is left as it was.
    const Signal *s = book.site->signal(rule.tag);
    if (!s)
        return false;
    const double v = m_plant.value(*book.site, *s, atMs);
    if (value)
        *value = v;
    if (s->kind == Signal::Kind::valve)
        return v == double(valveFault);
    // The limit itself counts as breached, the band's upper end does not. For a band from 70 to
    // 80, readings of 70 and 79.9 breach and 80 does not.
    return v >= rule.threshold && (!rule.below || v < *rule.below);
}

void AlertBook::evaluate()
{
    // Read once, so that all sites are judged at the same moment.
    const qint64 now = nowMs();
    for (SiteBook &book : m_sites)
        evaluateAt(book, now, true);
}

void AlertBook::evaluateAt(SiteBook &book, qint64 atMs, bool announceChanges)
{
    for (const AlertRule &rule : std::as_const(book.rules)) {
        RuleState &state = book.states[rule.uid];
        // Every rule is evaluated, a held one too: its annotations quote this reading.
        double value = 0;
        const bool breached = conditionAt(book, rule, atMs, &value);
        state.lastValue = value;
        if (state.hold == RuleState::Hold::firing)
            continue;
        // Set by resolve(). Until the time is up the rule cannot fire, whatever it reads; the
        // first evaluation at or after that time treats it normally again, with a fresh count.
        if (state.hold == RuleState::Hold::normal) {
            if (atMs < state.holdUntilMs)
                continue;
            state.hold = RuleState::Hold::none;
            state.streak = 0;
        }
        // The reading agrees with the state, so the count starts over. Only disagreements in
        // direct succession add up, and a single stray reading changes nothing.
        if (breached == state.firing) {
            state.streak = 0;
            continue;
        }
        // Works in both directions: the same number of evaluations in a row is needed to fire as
        // to resolve. The change takes effect on the last of them, so startsAtMs is that moment,
        // not the first crossing.
        if (++state.streak < kPendingEvaluations)
            continue;
        state.streak = 0;
        if (state.firing)
            setResolved(book, rule, state, atMs, QStringLiteral("integration"), announceChanges);
        else
            setFiring(book, rule, state, atMs, announceChanges);
    }
}

// Carries no reading, unlike the Grafana summary, so the incident's text stays true while the
// value moves.
QString AlertBook::goAlertSummary(const SiteBook &book, const AlertRule &rule) const
{
    return QStringLiteral("%1 at %2").arg(rule.title, book.site->name);
}

void AlertBook::setFiring(SiteBook &book, const AlertRule &rule, RuleState &state, qint64 atMs,
                          bool announceIt)
{
    // A rule held firing against the readings quotes them all the same: the
    // summary never shows a figure that no panel shows.
    conditionAt(book, rule, atMs, &state.lastValue);
    state.firing = true;
    state.startsAtMs = atMs;
    state.streak = 0;
    // Built after the reading was refreshed above, because the summary quotes state.lastValue.
    const FiringAlert alert = firingAlert(book, rule, state);
    QString announced = alert.annotations.value(QStringLiteral("summary"));
    QString id = alert.fingerprint;
    // Only critical rules open an incident. Its number replaces the fingerprint as the alert's id,
    // and its summary is what gets announced, while history keeps the Grafana summary.
    if (rule.severity == AlertSeverity::critical) {
        GoAlertIncident incident;
        incident.id = book.nextIncidentId++;
        incident.ruleUid = rule.uid;
        incident.summary = goAlertSummary(book, rule);
        incident.details = QStringLiteral("**%1**\n\n%2\n\nSeverity: critical · Rule: %3")
                               .arg(rule.title, announced, rule.uid);
        incident.createdAtMs = atMs;
        // The link from rule to incident: alertIdOf, setResolved and updateIncidents go by it.
        state.goAlertId = incident.id;
        id = QString::number(incident.id);
        announced = incident.summary;
        book.incidents.push_back(std::move(incident));
    }
    record(book, HistoryEvent{0,
                              QStringLiteral("fired"),
                              atMs / 1000,
                              id,
                              rule.title,
                              alert.annotations.value(QStringLiteral("summary")),
                              {},
                              rule.severity,
                              {},
                              {}});
    if (announceIt)
        announce({AlertChange::Kind::created, book.site->slug, id, announced, atMs / 1000});
}

void AlertBook::setResolved(SiteBook &book, const AlertRule &rule, RuleState &state, qint64 atMs,
                            const QString &reason, bool announceIt)
{
    // Must come before the state is cleared below. The alert points to this same state, and
    // alertIdOf reads goAlertId through it.
    const FiringAlert alert = firingAlert(book, rule, state);
    const QString id = alertIdOf(alert);
    QString summary = alert.annotations.value(QStringLiteral("summary"));
    if (state.goAlertId) {
        for (GoAlertIncident &i : book.incidents)
            if (i.id == *state.goAlertId) {
                i.status = GoAlertIncident::Status::closed;
                summary = i.summary;
            }
    }
    // Two ids from here on: history is filed under this one, while the listener is told the id it
    // got when the alert fired.
    QString filed = id;
    // A critical rule whose incident was closed earlier through updateIncidents comes here too,
    // since its link is gone and it goes by its fingerprint.
    if (!state.goAlertId) {
        // The episode is over: its events leave the fingerprint to the next one.
        filed = endedEpisodeId(id, state.startsAtMs);
        // Earlier episodes were renamed when they ended, so the bare fingerprint now finds just
        // this one. Changing alertId in place keeps the list sorted, as the order depends on time
        // and sequence only.
        for (HistoryEvent &past : book.history)
            if (past.alertId == id)
                past.alertId = filed;
    }
    state.firing = false;
    state.goAlertId.reset();
    state.streak = 0;
    HistoryEvent e{
        0, QStringLiteral("resolved"), atMs / 1000, filed, rule.title, {}, {}, rule.severity, {}, reason};
    record(book, e);
    if (announceIt)
        announce({AlertChange::Kind::closed, book.site->slug, id, summary, atMs / 1000});
}

// The result points to the rule and state passed in and must not outlive them.
AlertBook::FiringAlert AlertBook::firingAlert(const SiteBook &book, const AlertRule &rule,
                                              const RuleState &state) const
{
    const Site &site = *book.site;
    const Signal *s = site.signal(rule.tag);
    FiringAlert a;
    a.rule = &rule;
    a.state = &state;
    // These labels make up the fingerprint, so nothing that varies during an alert may go in here.
    // The reading belongs in the annotations, or the id would change with each evaluation.
    a.labels = {{QStringLiteral("alertname"), rule.title},
                {QStringLiteral("severity"), severityName(rule.severity)},
                {QStringLiteral("equipment"), s ? s->equipment : QString()},
                {QStringLiteral("instrument"), rule.tag},
                {QStringLiteral("site"), site.slug},
                {QStringLiteral("grafana_folder"), site.name},
                {QStringLiteral("__alert_rule_uid__"), rule.uid}};
    a.fingerprint = labelFingerprint(a.labels);
    a.annotations = {{QStringLiteral("summary"), grafanaSummary(site, rule, state.lastValue)},
                     {QStringLiteral("description"),
                      QStringLiteral("%1 on %2 crossed its %3 limit.")
                          .arg(s ? s->label : rule.tag, site.name, severityName(rule.severity))},
                     {QStringLiteral("__dashboardUid__"), overviewUid(site)},
                     {QStringLiteral("__panelId__"), QString::number(rule.panelId)}};
    return a;
}

// Follows the order of the site's rules and includes silenced alerts; an unknown site gives an
// empty list. The entries point into the book, so use them before its rules or states change.
QList<AlertBook::FiringAlert> AlertBook::firing(const QString &slug) const
{
    QList<FiringAlert> out;
    const SiteBook *book = site(slug);
    if (!book)
        return out;
    for (const AlertRule &rule : book->rules) {
        const auto it = book->states.constFind(rule.uid);
        if (it != book->states.constEnd() && it->firing)
            out << firingAlert(*book, rule, *it);
    }
    return out;
}

// Gives the ids of all silences in force now that cover the labels, in the order they were added;
// pending and expired ones do not count.
QStringList AlertBook::silencedBy(const SiteBook &book, const QMap<QString, QString> &labels) const
{
    QStringList ids;
    const qint64 now = nowMs();
    for (const Silence &s : book.silences)
        if (s.stateAt(now) == Silence::State::active && s.matches(labels))
            ids << s.id;
    return ids;
}

QString AlertBook::alertIdOf(const FiringAlert &alert)
{
    // A warning, or a critical alert whose incident was closed by hand, has no incident link and
    // falls back to the fingerprint.
    return alert.state && alert.state->goAlertId ? QString::number(*alert.state->goAlertId)
                                                 : alert.fingerprint;
}

QString AlertBook::endedEpisodeId(const QString &fingerprint, qint64 startsAtMs)
{
    // Fingerprint plus start in whole seconds: a start of 1700000000999 ms ends in "@1700000000".
    // It tells episodes of one rule apart, as they all share the fingerprint.
    return fingerprint + QLatin1Char('@') + QString::number(startsAtMs / 1000);
}

int AlertBook::activeAlarms(const QString &slug) const
{
    return int(firing(slug).size());
}

std::optional<qint64> AlertBook::lastResolvedAtS(const QString &slug) const
{
    const SiteBook *book = site(slug);
    if (!book)
        return std::nullopt;
    const qint64 now = nowMs() / 1000;
    // History is in time order, so the first hit from the back is the latest. Events dated after
    // the clock's present are passed over.
    for (auto it = book->history.rbegin(); it != book->history.rend(); ++it)
        if (it->kind == QLatin1String("resolved") && it->atS <= now)
            return it->atS;
    return std::nullopt;
}

// Chooses a reading that conditionAt accepts for this rule. A band from 70 to 80 gives 75; a limit
// of 90 on a 0 to 100 scale gives 93, and never more than the scale's top.
double AlertBook::bandLevel(const SiteBook &book, const AlertRule &rule) const
{
    const Signal *s = book.site->signal(rule.tag);
    if (!s || s->kind == Signal::Kind::valve)
        return double(valveFault);
    if (rule.below)
        return (rule.threshold + *rule.below) / 2;
    return std::min(rule.threshold + 0.03 * (s->max - s->min), s->max);
}

// Two rules can watch one signal, which has only one reading. The rule itself is told apart by
// address, so it must be an element of book.rules and not a copy.
bool AlertBook::heldBeside(const SiteBook &book, const AlertRule &rule) const
{
    for (const AlertRule &other : book.rules)
        if (&other != &rule && other.tag == rule.tag &&
            book.states.value(other.uid).hold == RuleState::Hold::firing)
            return true;
    return false;
}

AlertBook::Outcome AlertBook::fire(const QString &slug, const QString &ruleKey)
{
    SiteBook *book = site(slug);
    const AlertRule *rule = book ? findRule(*book, ruleKey) : nullptr;
    if (!rule)
        return Outcome::unknown;
    RuleState &state = book->states[rule->uid];
    const qint64 now = nowMs();
    // Firing a rule again does not move a reading already in place, and a second rule on the same
    // signal leaves the reading to the one that holds it.
    if (state.hold != RuleState::Hold::firing && !heldBeside(*book, *rule)) {
        // The reading stands past the limit from the moment the rule fires, so
        // that its panel, its evidence and its summary say what the alert says.
        m_plant.release(slug, rule->tag, now);
        // The stand begins one ramp length in the past, so the full level is reached by now. It
        // has to be in place before setFiring, which reads the plant for the summary.
        m_plant.stand(slug, rule->tag,
                      Stand{bandLevel(*book, *rule), now - kStandRampMs, std::nullopt, kStandRampMs});
    }
    // Set even when the rule already fires by itself, so that evaluations no longer resolve it; in
    // that case no second event is recorded.
    state.hold = RuleState::Hold::firing;
    if (state.firing)
        return Outcome::unchanged;
    setFiring(*book, *rule, state, now, true);
    return Outcome::done;
}

AlertBook::Outcome AlertBook::resolve(const QString &slug, const QString &ruleKey)
{
    SiteBook *book = site(slug);
    const AlertRule *rule = book ? findRule(*book, ruleKey) : nullptr;
    if (!rule)
        return Outcome::unknown;
    RuleState &state = book->states[rule->uid];
    const qint64 now = nowMs();
    // Quiet inside its limits while the rule is held quiet, then on its own course again.
    if (const Signal *s = book->site->signal(rule->tag); s && !heldBeside(*book, *rule)) {
        // Skipped while another rule on this signal is held firing, since its reading must stay;
        // this rule is then kept quiet by the hold below alone.
        m_plant.release(slug, rule->tag, now);
        m_plant.stand(
            slug, rule->tag,
            Stand{Plant::quietLevel(*s), now - kStandRampMs, now + kQuietAfterResolveMs, kStandRampMs, true});
    }
    state.hold = RuleState::Hold::normal;
    // The same end as the quiet stand above, so the rule is judged again just as its reading
    // returns to its own course.
    state.holdUntilMs = now + kQuietAfterResolveMs;
    // The hold is already set by now, so resolving a rule that is not firing still keeps it from
    // firing for the quiet time.
    if (!state.firing)
        return Outcome::unchanged;
    setResolved(*book, *rule, state, nowMs(), QStringLiteral("integration"), true);
    return Outcome::done;
}

QList<qint64> AlertBook::updateIncidents(const QString &slug, const QList<qint64> &ids,
                                         GoAlertIncident::Status newStatus, const QString &actorEmail,
                                         const QString &actorName)
{
    QList<qint64> changed;
    SiteBook *book = site(slug);
    if (!book)
        return changed;
    const qint64 now = nowMs();
    for (const qint64 id : ids) {
        auto it = std::find_if(book->incidents.begin(), book->incidents.end(),
                               [id](const GoAlertIncident &i) { return i.id == id; });
        // A status only moves forward, which relies on the order of the enum's values: an
        // acknowledged incident can be closed, a closed one cannot be acknowledged. Unknown and
        // repeated ids are skipped, so the returned list holds only real changes.
        if (it == book->incidents.end() || int(newStatus) <= int(it->status) || changed.contains(id))
            continue;
        it->status = newStatus;
        changed << id;
        const AlertRule *rule = findRule(*book, it->ruleUid);
        // The kind is left empty here and filled in by the branch taken below, before record() is
        // called.
        HistoryEvent e{0,
                       {},
                       now / 1000,
                       QString::number(id),
                       rule ? rule->title : it->summary,
                       it->summary,
                       actorName,
                       rule ? std::optional(rule->severity) : std::nullopt,
                       {},
                       {}};
        if (newStatus == GoAlertIncident::Status::acknowledged) {
            it->ackedBy = actorEmail;
            it->ackedAtMs = now;
            m_acks << AckRecord{slug, id, actorEmail, now};
            e.kind = QStringLiteral("acknowledged");
            record(*book, e);
            announce({AlertChange::Kind::acknowledged, slug, QString::number(id), it->summary, now / 1000});
        } else {
            // Closed in GoAlert: the rule may still fire in Grafana, now without its incident.
            for (RuleState &state : book->states)
                if (state.goAlertId == id)
                    state.goAlertId.reset();
            e.kind = QStringLiteral("resolved");
            record(*book, e);
            announce({AlertChange::Kind::closed, slug, QString::number(id), it->summary, now / 1000});
        }
    }
    return changed;
}

QString AlertBook::putSilence(const QString &slug, Silence silence)
{
    SiteBook *book = site(slug);
    if (!book)
        return {};
    const qint64 now = nowMs();
    silence.updatedAtMs = now;
    auto existing = std::find_if(book->silences.begin(), book->silences.end(), [&](const Silence &s) {
        // An empty id is a request for a new silence and matches nothing, so it cannot overwrite
        // an entry.
        return !silence.id.isEmpty() && s.id == silence.id;
    });
    if (existing != book->silences.end()) {
        *existing = silence;
    } else {
        // Reached for an empty id and for one not found: the caller's id is replaced, so only the
        // returned value names the stored silence.
        silence.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        book->silences.push_back(silence);
    }
    // Only alerts firing at this moment get an event. A pending silence records nothing here, and
    // saving an active one again records the shelving again.
    if (silence.stateAt(now) == Silence::State::active) {
        for (const FiringAlert &a : firing(slug))
            if (silence.matches(a.labels))
                record(*book, HistoryEvent{0,
                                           QStringLiteral("shelved"),
                                           now / 1000,
                                           alertIdOf(a),
                                           a.rule->title,
                                           a.annotations.value(QStringLiteral("summary")),
                                           silence.createdBy,
                                           a.rule->severity,
                                           silence.endsAtMs / 1000,
                                           {}});
    }
    return silence.id;
}

AlertBook::Expiry AlertBook::expireSilence(const QString &slug, const QString &id, const QString &actorName)
{
    SiteBook *book = site(slug);
    if (!book)
        return Expiry::unknown;
    auto it = std::find_if(book->silences.begin(), book->silences.end(),
                           [&](const Silence &s) { return s.id == id; });
    if (it == book->silences.end())
        return Expiry::unknown;
    const qint64 now = nowMs();
    // Taken before the times are changed, because both the events and the new start depend on what
    // the silence was.
    const Silence::State state = it->stateAt(now);
    if (state == Silence::State::expired)
        return Expiry::alreadyExpired;
    if (state == Silence::State::active) {
        for (const FiringAlert &a : firing(slug))
            if (it->matches(a.labels))
                record(*book, HistoryEvent{0,
                                           QStringLiteral("unshelved"),
                                           now / 1000,
                                           alertIdOf(a),
                                           a.rule->title,
                                           a.annotations.value(QStringLiteral("summary")),
                                           actorName,
                                           a.rule->severity,
                                           {},
                                           {}});
    }
    // Pulls the start back to now so that it does not lie after the end. Start and end are then
    // equal, which stateAt reads as expired.
    if (state == Silence::State::pending)
        it->startsAtMs = now;
    // Ends the silence at once, since the end is exclusive. The entry stays in the list with its
    // new times.
    it->endsAtMs = now;
    it->updatedAtMs = now;
    return Expiry::expired;
}

QList<AlertMute> AlertBook::mutes(const QString &userId) const
{
    QList<AlertMute> out;
    const qint64 now = nowMs() / 1000;
    // A copy, empty for a user without mutes. Mutes that have run out are left out of the result
    // but stay stored.
    const auto user = m_mutes.value(userId);
    for (const AlertMute &m : user)
        if (m.mutedUntilS > now)
            out << m;
    // A fixed order by client, scope and target, so the answer does not depend on how the mutes
    // are stored.
    std::sort(out.begin(), out.end(), [](const AlertMute &a, const AlertMute &b) {
        return std::tie(a.clientId, a.scope, a.target) < std::tie(b.clientId, b.scope, b.target);
    });
    return out;
}

namespace {

// Builds the key that putMute and removeMute must agree on, for example "c1|rule:abc". A change to
// its form has to reach both, which is why they share it.
QString muteSlot(const QString &clientId, const QString &scope, const QString &target)
{
    return clientId + QLatin1Char('|') + scope + QLatin1Char(':') + target;
}

} // namespace

void AlertBook::putMute(const QString &userId, const AlertMute &mute)
{
    // A second mute for the same client, scope and target replaces the first, for instance to give
    // it a new end time.
    m_mutes[userId].insert(muteSlot(mute.clientId, mute.scope, mute.target), mute);
}

void AlertBook::removeMute(const QString &userId, const QString &scope, const QString &target,
                           const QString &clientId)
{
    // Uses find() so that an unknown user is not added as an empty entry. The client comes last in
    // this signature but first in muteSlot, and since all are strings a mix-up would still
    // compile.
    auto it = m_mutes.find(userId);
    if (it != m_mutes.end())
        it->remove(muteSlot(clientId, scope, target));
}

} // namespace sim

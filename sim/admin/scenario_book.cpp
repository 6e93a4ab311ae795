/*
 * Plays scripted demo incidents, each going through requested, running and recovering to done or
 * cancelled. The trigger route creates a request and starts a one-second timer; advance() moves it
 * on by comparing the clock with stored times, and fires and resolves the matching alert on the
 * way. The routes call advance() themselves before they read or change anything, so answers don't
 * depend on when the timer last ran. The rule that only one scenario is active at a time is kept
 * by the trigger route.
 */
#include "sim/admin/scenario_book.h"

#include "lib/async/clock.h"
#include "lib/time/wire_instant.h"
#include "sim/alerts/alert_http.h"
#include "sim/plant/plant_routes.h"
#include "sim/server/json_io.h"

namespace sim {

namespace {

const QString kDemo = QStringLiteral("demo");

boost::json::value millisOrNull(const QDateTime &at)
{
    return at.isValid() ? boost::json::value(toJson(wiretime::isoMillisUtc(at))) : boost::json::value(nullptr);
}

// The states that still need advance(). They also block another trigger, keep the timer going and
// fill the board's "active"; done, cancelled and rejected are final.
bool activeState(const QString &state)
{
    return state == QLatin1String("requested") || state == QLatin1String("running") ||
           state == QLatin1String("recovering");
}

// Adds the message to the extra fields, so a client gets both a sentence and data, such as
// "detail" next to "cooldown_until".
Reply conflict(const QString &detail, boost::json::object extra = {})
{
    extra["detail"] = toJson(detail);
    return jsonReply(409, extra);
}

} // namespace

ScenarioBook::ScenarioBook(Accounts &accounts, AlertBook &alerts, Clock clock, async::TimerSource &timers)
    : m_accounts(accounts), m_alerts(alerts), m_clock(std::move(clock)), m_timers(timers)
{
    const QDateTime now = m_clock();
    m_scenarios = {
        {QStringLiteral("tank-2-overflow"), QStringLiteral("Tank 2 overflow"), QStringLiteral("Tank 2"),
         QStringLiteral("The inlet valve sticks open: tank 2 fills past its high-level alarm, then the valve "
                        "frees and the level falls back."),
         QStringLiteral("Tank 2 level high"), 180, 45, 600, std::nullopt, {}},
        {QStringLiteral("pump-3-cavitation"), QStringLiteral("Pump 3 cavitation"), QStringLiteral("Pump 3"),
         QStringLiteral("Suction pressure drops and pump 3's discharge pressure surges past its limit."),
         QStringLiteral("Pump 3 pressure high"), 240, 60, 900, std::nullopt, {}},
        {QStringLiteral("boiler-1-overheat"), QStringLiteral("Boiler 1 overheat"), QStringLiteral("Boiler 1"),
         QStringLiteral("The burner control holds high fire and boiler 1's water temperature climbs over its alarm."),
         QStringLiteral("Boiler 1 temperature high"), 300, 90, 1200, std::nullopt, {}},
        {QStringLiteral("main-flow-surge"), QStringLiteral("Main flow surge"), QStringLiteral("Main flow"),
         QStringLiteral("A downstream valve opens fully and the main flow rises above its limit."),
         QStringLiteral("Main flow high"), 120, 30, 600, std::nullopt, {}},
    };
    // Boiler 1 ran a little while ago and is cooling down; the surge was
    // turned down because the replay was not at its live edge.
    Request done{37, QStringLiteral("done"), false, now.addSecs(-900), now.addSecs(-898), now.addSecs(-510),
                 now.addSecs(-898).toMSecsSinceEpoch(), QStringLiteral("super@vorantis.test"), {}, {}};
    // The indices follow the list above, 2 for boiler 1 and 3 for the surge, so reordering the
    // list would give these histories to other scenarios.
    m_scenarios[2].last = done;
    // The cooldown counts from the finish 510 seconds ago: 1200 - 510 leaves 690 seconds in which
    // a trigger gets 409.
    m_scenarios[2].cooldownUntil = now.addSecs(-510 + 1200);
    Request rejected{38, QStringLiteral("rejected"), false, now.addSecs(-7200), {}, now.addSecs(-7190),
                     std::nullopt, QStringLiteral("super@vorantis.test"),
                     QStringLiteral("The replay was not at its live edge"), {}};
    m_scenarios[3].last = rejected;
}

ScenarioBook::~ScenarioBook()
{
    // The timer's callback uses this object, so it has to be cancelled before the object goes
    // away.
    if (m_tick)
        m_tick->cancel();
}

ScenarioBook::Scenario *ScenarioBook::find(const QString &key)
{
    for (Scenario &s : m_scenarios)
        if (s.key == key)
            return &s;
    return nullptr;
}

ScenarioBook::Scenario *ScenarioBook::activeOne()
{
    for (Scenario &s : m_scenarios)
        if (s.last && activeState(s.last->state))
            return &s;
    return nullptr;
}

// The steps are separate ifs in order of time, so one late call can take a request through several
// of them. With durationS 180 and recoveryS 45, a call 300 seconds after t0 fires the alert,
// resolves it and finishes the request in one go.
void ScenarioBook::advance()
{
    const QDateTime now = m_clock();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    for (Scenario &s : m_scenarios) {
        if (!s.last || !activeState(s.last->state))
            continue;
        Request &r = *s.last;
        if (r.state == QLatin1String("requested") && nowMs >= r.requestedAt.toMSecsSinceEpoch() + kStartDelayMs) {
            r.state = QStringLiteral("running");
            // The start is derived from the request time and not from this call, so a late tick
            // doesn't shift the run.
            r.t0Ms = r.requestedAt.toMSecsSinceEpoch() + kStartDelayMs;
            r.startedAt = QDateTime::fromMSecsSinceEpoch(*r.t0Ms, Qt::UTC);
            r.waiting.clear();
            m_alerts.fire(kDemo, s.rule);
        }
        // Without t0 this is 0, which does no harm: a request has t0 from the moment it is
        // running.
        const qint64 runEnd = r.t0Ms ? *r.t0Ms + qint64(s.durationS) * 1000 : 0;
        if (r.state == QLatin1String("running") && nowMs >= runEnd) {
            r.state = QStringLiteral("recovering");
            m_alerts.resolve(kDemo, s.rule);
        }
        if (r.state == QLatin1String("recovering")) {
            // A cancel during the run noted its time in finishedAt, and recovery counts from
            // there: with durationS 180 and recoveryS 45, a cancel at 60 seconds ends at 105
            // instead of 225. A cancel during recovery leaves finishedAt unset, so the planned end
            // still counts.
            const qint64 recoverFrom = r.cancelRequested && r.finishedAt.isValid() ? r.finishedAt.toMSecsSinceEpoch()
                                                                                   : runEnd;
            if (nowMs >= recoverFrom + qint64(s.recoveryS) * 1000) {
                r.state = r.cancelRequested ? QStringLiteral("cancelled") : QStringLiteral("done");
                // Replaces the cancel time that finishedAt may have held until now. The cooldown
                // starts from this moment too, for cancelled runs as well.
                r.finishedAt = now;
                s.cooldownUntil = now.addSecs(s.cooldownS);
            }
        }
    }
}

void ScenarioBook::tickWhileActive()
{
    // A set handle means that a timer is already running; a second one would only repeat its work.
    if (m_tick)
        return;
    m_tick = m_timers.periodic(std::chrono::seconds(1), [this] {
        advance();
        // Checked after advance(), so the tick that finishes the last request also stops the
        // timer. Clearing the handle lets the next trigger start a new one.
        if (!activeOne() && m_tick) {
            m_tick->cancel();
            m_tick.reset();
        }
    });
}

boost::json::object ScenarioBook::requestJson(const Scenario &s) const
{
    // The scenario must have a last request; callers check this first.
    const Request &r = *s.last;
    boost::json::object detail;
    if (!r.reason.isEmpty())
        detail["reason"] = toJson(r.reason);
    if (!r.waiting.isEmpty())
        detail["waiting"] = toJson(r.waiting);
    return boost::json::object{
        {"id", r.id},
        {"key", toJson(s.key)},
        {"state", toJson(r.state)},
        {"cancel_requested", r.cancelRequested},
        {"t0_ms", r.t0Ms ? boost::json::value(*r.t0Ms) : boost::json::value(nullptr)},
        {"requested_at", millisOrNull(r.requestedAt)},
        {"started_at", millisOrNull(r.startedAt)},
        {"finished_at", millisOrNull(r.finishedAt)},
        {"requested_by", toJson(r.requestedBy)},
        {"detail", detail},
    };
}

// Only reads, so the caller runs advance() beforehand to get current states. A cooldown that has
// passed is shown as null.
boost::json::object ScenarioBook::board() const
{
    boost::json::array scenarios;
    boost::json::value active = nullptr;
    const QDateTime now = m_clock();
    for (const Scenario &s : m_scenarios) {
        boost::json::object o{
            {"key", toJson(s.key)},         {"title", toJson(s.title)},
            {"equipment", toJson(s.equipment)}, {"description", toJson(s.description)},
            {"duration_s", s.durationS},    {"recovery_s", s.recoveryS},
            {"cooldown_s", s.cooldownS},
            {"last_request", s.last ? boost::json::value(requestJson(s)) : boost::json::value(nullptr)},
            {"cooldown_until", s.cooldownUntil > now ? millisOrNull(s.cooldownUntil) : boost::json::value(nullptr)},
        };
        // At most one scenario gets here, since a trigger is refused while another is active.
        // "active" is a shortened copy of its last_request.
        if (s.last && activeState(s.last->state)) {
            boost::json::object a = requestJson(s);
            a.erase("requested_at");
            a.erase("finished_at");
            a.erase("cancel_requested");
            active = std::move(a);
        }
        scenarios.push_back(std::move(o));
    }
    return boost::json::object{{"scenarios", scenarios}, {"active", active},
                               {"server_time", toJson(wiretime::isoMillisUtc(now))}};
}

void ScenarioBook::install(HttpServer &server)
{
    // The board is the demo site's; anyone who sees that site reads it, only
    // super admins (as the effective user) change it.
    auto who = [this](const Call &call, bool write) -> std::variant<User *, Reply> {
        auto user = alerts::effectiveUser(m_accounts, call);
        if (auto *r = std::get_if<Reply>(&user))
            return *r;
        User *u = std::get<User *>(user);
        if (call.captures.value(0) != kDemo)
            return errorReply(404, QStringLiteral("site_not_found"), QStringLiteral("This site has no scenarios"));
        // Reading takes sight of the demo site, writing takes a super admin. The site was checked
        // before, so another site gives 404 whatever the user's rights.
        if (!u->superAdmin && (write || !canSeeSite(*u, kDemo)))
            return errorReply(403, QStringLiteral("forbidden"), QStringLiteral("Only super admins run demo scenarios"));
        return u;
    };
    server.route("GET", QStringLiteral("/clients/([^/]+)/scenarios"), [this, who](const Call &call) {
        auto u = who(call, false);
        if (auto *r = std::get_if<Reply>(&u))
            return *r;
        advance();
        return jsonReply(200, board());
    });
    server.route("POST", QStringLiteral("/clients/([^/]+)/scenarios/([^/]+)/trigger"), [this, who](const Call &call) {
        auto u = who(call, true);
        if (auto *r = std::get_if<Reply>(&u))
            return *r;
        // Brings states up to date first, so a scenario whose time is up no longer blocks this
        // trigger.
        advance();
        Scenario *s = find(call.captures.value(1));
        if (!s)
            return errorReply(404, QStringLiteral("scenario_not_found"), QStringLiteral("No such scenario"));
        // Also catches a second trigger of the same scenario while it is active.
        if (Scenario *a = activeOne())
            return conflict(a->title + QStringLiteral(" is running. One scenario runs at a time."),
                            {{"active", requestJson(*a)}});
        const QDateTime now = m_clock();
        if (s->cooldownUntil > now)
            return conflict(s->title + QStringLiteral(" is cooling down until ") +
                                wiretime::isoSecondsUtc(s->cooldownUntil) + u'.',
                            {{"cooldown_until", toJson(wiretime::isoSecondsUtc(s->cooldownUntil))}});
        // Replaces the previous request, as a scenario keeps only its last one. "live_edge" is
        // reported as what it waits for until advance() starts the run and clears it.
        s->last = Request{++m_nextId, QStringLiteral("requested"), false, now, {}, {}, std::nullopt,
                          std::get<User *>(u)->email, {}, QStringLiteral("live_edge")};
        s->cooldownUntil = {};
        tickWhileActive();
        return jsonReply(200, boost::json::object{{"request", requestJson(*s)}});
    });
    server.route("POST", QStringLiteral("/clients/([^/]+)/scenarios/([^/]+)/cancel"), [this, who](const Call &call) {
        auto u = who(call, true);
        if (auto *r = std::get_if<Reply>(&u))
            return *r;
        advance();
        Scenario *s = find(call.captures.value(1));
        if (!s)
            return errorReply(404, QStringLiteral("scenario_not_found"), QStringLiteral("No such scenario"));
        if (!s->last || !activeState(s->last->state))
            return conflict(s->title + QStringLiteral(" is not running."));
        Request &r = *s->last;
        // A second cancel is refused so that it can't move the time from which recovery counts.
        if (r.cancelRequested)
            return conflict(s->title + QStringLiteral(" is already being cancelled."));
        r.cancelRequested = true;
        const QDateTime now = m_clock();
        // Before the start no alert has fired, so the request ends at once without recovery. No
        // cooldown is set either, and the scenario can be triggered again right away.
        if (r.state == QLatin1String("requested")) {
            r.state = QStringLiteral("cancelled");
            r.finishedAt = now;
        } else if (r.state == QLatin1String("running")) {
            r.state = QStringLiteral("recovering");
            r.finishedAt = now; // recovery runs from here
            // Has to happen here: advance() resolves the alert only when it finds the request
            // running, which it no longer is. A request already recovering needs just the flag,
            // which makes it end as cancelled instead of done.
            m_alerts.resolve(kDemo, s->rule);
        }
        return jsonReply(200, boost::json::object{{"request", requestJson(*s)}});
    });
}

} // namespace sim

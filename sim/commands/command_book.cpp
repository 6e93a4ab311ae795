/*
 * Keeps the commands of each site and the records of their runs, and serves them over HTTP.
 * challenge() checks the caller and the command, records a pending run and issues a step-up
 * challenge; once that is verified, its callback calls start(), which plays the run forward with
 * timers. No device is driven: okResult() makes up a successful result for each step. The reading
 * handlers first call giveUpOverdue(), so a run that stayed under way too long is shown as
 * interrupted. Records are found by run id, both by the handlers and by the timers.
 */
#include "sim/commands/command_book.h"

#include "sim/alerts/alert_http.h"
#include "sim/server/json_io.h"
#include "lib/time/wire_instant.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>

namespace sim {

namespace {

// A site's recent runs, and one command's history, are at most this long.
constexpr int kSiteRunsLimit = 50;
constexpr int kHistoryLimit = 100;

// Absent and invalid times both become JSON null, so a run that has not started or finished still
// carries the member.
boost::json::value wireInstant(const std::optional<QDateTime> &at)
{
    if (!at || !at->isValid())
        return nullptr;
    return toJson(wiretime::isoMillisUtc(*at));
}

// Rank of a role claim; an unknown floor is the highest site role.
int floorRank(const std::optional<QString> &floor)
{
    // A command without a floor, or with a blank one, is open to every role at the site. Any word
    // other than "operator" and "manager" ends at 2, so a misspelt floor narrows access and does
    // not widen it.
    const QString word = floor ? floor->trimmed() : QString();
    if (word.isEmpty() || word == QLatin1String("operator"))
        return 0;
    if (word == QLatin1String("manager"))
        return 1;
    return 2;
}

// Uses the same scale as floorRank(), so the two can be compared. The first entry for the site
// decides; a role word not known here counts as 0, the lowest. No entry gives nullopt, which is
// different from rank 0.
std::optional<int> roleRank(const User &user, const QString &site)
{
    if (user.superAdmin)
        return 2;
    for (const auto &role : user.roles)
        if (role.first == site) {
            if (role.second == QLatin1String("client_admin"))
                return 2;
            if (role.second == QLatin1String("manager"))
                return 1;
            return 0;
        }
    return std::nullopt;
}

QString stepKind(const boost::json::object &step)
{
    return stringAt(step, "kind");
}

// A member as it stands, or the fallback when absent.
boost::json::value memberOr(const boost::json::object &o, std::string_view key, boost::json::value fallback)
{
    // Returns a copy, so the result does not depend on the object staying alive. A member that is
    // present but null is returned as null, not replaced by the fallback.
    const boost::json::value *v = o.if_contains(key);
    return v ? *v : std::move(fallback);
}

// A 64-bit number takes at most 13 digits in base 36. Digits, lower-case letters and the hyphen
// fit the single path segment the run route matches.
QString newRunId()
{
    return QStringLiteral("run-") + QString::number(QRandomGenerator::global()->generate64(), 36);
}

} // namespace

// An explicit armedReady decides alone, whatever the steps are. Without it, each step must be of
// kind "relay" or "co", so one "plc_write" step makes the command not ready. An empty step list
// counts as ready.
bool PlantCommand::ready() const
{
    if (armedReady)
        return *armedReady;
    return std::all_of(steps.begin(), steps.end(), [](const boost::json::value &s) {
        const QString kind = s.is_object() ? stepKind(s.get_object()) : QString();
        return kind == QLatin1String("relay") || kind == QLatin1String("co");
    });
}

// The calls are written sim::toJson because this member of the same name would otherwise hide the
// free function. "armed_ready" and "min_role" are left out when unset, while "armed_reasons" is
// sent even when empty.
boost::json::object PlantCommand::toJson() const
{
    boost::json::object o{{"id", sim::toJson(id)},
                          {"label", sim::toJson(label)},
                          {"description", sim::toJson(description)},
                          {"steps", steps},
                          {"confirmation_text", sim::toJson(confirmationText)}};
    if (armedReady)
        o["armed_ready"] = *armedReady;
    boost::json::array reasons;
    for (const QString &r : armedReasons)
        reasons.push_back(sim::toJson(r));
    o["armed_reasons"] = std::move(reasons);
    if (minRole)
        o["min_role"] = sim::toJson(*minRole);
    o["updated_at"] = wireInstant(updatedAt);
    return o;
}

// The site and the creation time are not part of what clients get. "started_at", "finished_at" and
// "auth_rung" are null until the run reaches them.
boost::json::object CommandRunRecord::toJson() const
{
    boost::json::object o{{"id", sim::toJson(id)},
                          {"command_id", sim::toJson(commandId)},
                          {"label", sim::toJson(label)},
                          {"status", sim::toJson(status)},
                          {"source", sim::toJson(source)}};
    // With neither email nor name the requester is null; with one of them the object holds just
    // that member, so clients do not meet empty strings.
    if (requesterEmail.isEmpty() && requesterName.isEmpty()) {
        o["requested_by"] = nullptr;
    } else {
        boost::json::object by;
        if (!requesterEmail.isEmpty())
            by["email"] = sim::toJson(requesterEmail);
        if (!requesterName.isEmpty())
            by["name"] = sim::toJson(requesterName);
        o["requested_by"] = std::move(by);
    }
    // Both branches are wrapped as a JSON value because the conditional operator needs one common
    // type.
    o["auth_rung"] =
        authRung.isEmpty() ? boost::json::value(nullptr) : boost::json::value(sim::toJson(authRung));
    o["started_at"] = wireInstant(startedAt);
    o["finished_at"] = wireInstant(finishedAt);
    o["step_results"] = stepResults;
    return o;
}

CommandBook::CommandBook(Accounts &accounts, const Plant &plant, PasskeySignIn &passkeys, StepUpStore &stepUp,
                         Clock clock, async::TimerSource &timers)
    : m_accounts(accounts), m_plant(plant), m_passkeys(passkeys), m_stepUp(stepUp), m_clock(std::move(clock)),
      m_timers(timers)
{}

// The timer callbacks hold `this`, so they must not fire after the book is gone.
CommandBook::~CommandBook()
{
    for (const auto &timer : m_pending)
        timer->cancel();
}

// Appending may move the list's elements, so a pointer obtained earlier from command() must not be
// used after this.
void CommandBook::addCommand(PlantCommand command)
{
    m_commands.append(std::move(command));
}

// Each record sits behind a shared pointer, so its address stays the same while other runs are
// added; run() and runs() hand out raw pointers that rely on this.
void CommandBook::addRun(CommandRunRecord run)
{
    auto record = std::make_shared<CommandRunRecord>(std::move(run));
    m_runs.insert(record->id, record);
}

// The id is looked up within the site, so the same id may exist at two sites. Returns null when
// there is no match; the pointer refers into m_commands.
const PlantCommand *CommandBook::command(const QString &site, const QString &id) const
{
    for (const PlantCommand &c : m_commands)
        if (c.site == site && c.id == id)
            return &c;
    return nullptr;
}

// Reuses the const lookup. Casting the const away is allowed because this overload is called only
// on a book that is not const.
PlantCommand *CommandBook::command(const QString &site, const QString &id)
{
    return const_cast<PlantCommand *>(std::as_const(*this).command(site, id));
}

// An unknown id gives an empty shared pointer and so null. The book keeps ownership of the record.
const CommandRunRecord *CommandBook::run(const QString &id) const
{
    return m_runs.value(id).get();
}

// An empty commandId selects the runs of all the site's commands. The result comes newest first,
// so callers get the most recent runs by cutting off the tail.
QList<const CommandRunRecord *> CommandBook::runs(const QString &site, const QString &commandId) const
{
    QList<const CommandRunRecord *> out;
    for (const auto &r : m_runs)
        if (r->site == site && (commandId.isEmpty() || r->commandId == commandId))
            out.append(r.get());
    std::sort(out.begin(), out.end(), [](const CommandRunRecord *a, const CommandRunRecord *b) {
        // A run that has not started is placed by its creation time, so pending runs sort among
        // the others. Equal times fall back to the id, which keeps the order the same from call to
        // call.
        const QDateTime at = a->startedAt.value_or(a->createdAt), bt = b->startedAt.value_or(b->createdAt);
        return at != bt ? at > bt : a->id < b->id;
    });
    return out;
}

// Tells the client which means of confirmation the user has. "ready" depends on passkeys alone,
// the same condition challenge() checks, so a verified phone without a passkey still gives false.
boost::json::object CommandBook::factors(const User &user) const
{
    const StepUpFactors &f = m_stepUp.factors(user.userId);
    boost::json::value phone = nullptr;
    // With no phone enrolled the member is null. An unverified one is listed with
    // "pending_verification" true, so the client can tell the two apart.
    if (f.mobile) {
        boost::json::object p{{"masked", toJson(f.mobile->masked())},
                              {"active", f.mobile->usableAt(m_clock())},
                              {"pending_verification", !f.mobile->verified},
                              {"source", toJson(f.mobile->source)}};
        if (!f.mobile->sourceClient.isEmpty())
            p["source_client"] = toJson(f.mobile->sourceClient);
        phone = std::move(p);
    }
    const qsizetype passkeys = m_passkeys.listings(user.userId).size();
    return {{"ready", passkeys > 0},
            {"phone", std::move(phone)},
            {"email", boost::json::object{{"masked", toJson(maskedEmail(user.email))}}},
            {"passkeys", passkeys},
            {"approval_devices", f.activeApprovalDevices().size()}};
}

Reply CommandBook::list(const Call &call)
{
    const QString site = call.captures.value(0);
    // Gives either a finished refusal, returned as it is, or the signed-in user. The other
    // handlers start the same way, so nothing of a site is read for a caller who was refused.
    const auto who = alerts::siteUser(m_accounts, m_plant, call, site);
    if (const Reply *refused = std::get_if<Reply>(&who))
        return *refused;
    boost::json::array commands;
    for (const PlantCommand &c : m_commands)
        if (c.site == site)
            commands.push_back(c.toJson());
    return jsonReply(200, boost::json::object{{"commands", std::move(commands)},
                                              {"factors", factors(*std::get<User *>(who))}});
}

Reply CommandBook::siteRuns(const Call &call)
{
    // Overdue runs are settled before the list is built, so the client does not see a run as under
    // way past its limit.
    giveUpOverdue();
    const QString site = call.captures.value(0);
    const auto who = alerts::siteUser(m_accounts, m_plant, call, site);
    if (const Reply *refused = std::get_if<Reply>(&who))
        return *refused;
    boost::json::array runs;
    for (const CommandRunRecord *r : this->runs(site).mid(0, kSiteRunsLimit))
        runs.push_back(r->toJson());
    return jsonReply(200, boost::json::object{{"runs", std::move(runs)}});
}

Reply CommandBook::oneRun(const Call &call)
{
    giveUpOverdue();
    const QString site = call.captures.value(0);
    const auto who = alerts::siteUser(m_accounts, m_plant, call, site);
    if (const Reply *refused = std::get_if<Reply>(&who))
        return *refused;
    const CommandRunRecord *r = run(call.captures.value(1));
    // Another site's run is not found here, exactly as an id nobody has.
    if (!r || r->site != site)
        return stepUpError(404, "run_not_found", QStringLiteral("This run was not found."));
    return jsonReply(200, boost::json::object{{"run", r->toJson()}});
}

Reply CommandBook::history(const Call &call)
{
    giveUpOverdue();
    const QString site = call.captures.value(0);
    const auto who = alerts::siteUser(m_accounts, m_plant, call, site);
    if (const Reply *refused = std::get_if<Reply>(&who))
        return *refused;
    const QString commandId = call.captures.value(1);
    // The history hangs on the command, so it answers 404 once the command is not in the book,
    // while its runs still appear in siteRuns().
    if (!command(site, commandId))
        return stepUpError(404, "command_not_available",
                           QStringLiteral("This command is no longer available."));
    boost::json::array runs;
    for (const CommandRunRecord *r : this->runs(site, commandId).mid(0, kHistoryLimit))
        runs.push_back(r->toJson());
    return jsonReply(200, boost::json::object{{"runs", std::move(runs)}});
}

// The refusals come in a fixed order: unknown command, role, acting as someone else, missing
// passkey, unfinished command, malformed body, changed text. A refusal leaves no run behind, since
// the record is added only after the last check. Success answers 201 with the challenge; the run
// itself waits for the verification.
Reply CommandBook::challenge(const Call &call)
{
    const QString site = call.captures.value(0);
    const auto who = alerts::siteUser(m_accounts, m_plant, call, site);
    if (const Reply *refused = std::get_if<Reply>(&who))
        return *refused;
    const User &user = *std::get<User *>(who);
    const PlantCommand *c = command(site, call.captures.value(1));
    if (!c)
        return stepUpError(404, "command_not_available",
                           QStringLiteral("This command is no longer available."));
    // No role at the site counts as -1, below the lowest floor of 0, so such a user is refused
    // even for a command open to operators.
    if (roleRank(user, site).value_or(-1) < floorRank(c->minRole))
        return stepUpError(
            403, "role_insufficient",
            QStringLiteral("Your role at this site cannot run %1. Nothing was sent.").arg(c->label));
    // A command runs as the person who confirmed it, never as someone viewed.
    if (!call.header("x-acting-as").trimmed().isEmpty())
        return stepUpError(403, "not_while_acting",
                           QStringLiteral("Commands cannot run while viewing as someone"));
    if (m_passkeys.listings(user.userId).isEmpty())
        return stepUpError(409, "factors_not_ready", QStringLiteral("Set up two-step verification first"));
    if (!c->ready())
        return stepUpError(409, "command_incomplete",
                           QStringLiteral("The command's setup at the site is not finished"));
    const auto body = jsonObjectBody(call);
    // The body may be missing or not an object, so both members are looked up through the optional
    // and stay null in that case. "confirmed_at" must parse as an instant, but its value is not
    // used further here.
    const boost::json::value *confirmedAt = body ? body->if_contains("confirmed_at") : nullptr;
    const boost::json::value *digest = body ? body->if_contains("confirmation_text_sha256") : nullptr;
    if (!confirmedAt || !confirmedAt->is_string() || !digest || !digest->is_string() ||
        !alerts::parseInstant(stringAt(*body, "confirmed_at")))
        return stepUpError(
            400, "invalid_request",
            QStringLiteral("expected {\"confirmed_at\": an instant, \"confirmation_text_sha256\": hex}"));
    // The client sends the hash of the text its user confirmed. If the text was edited meanwhile
    // the hashes differ and the user has to confirm again. toHex() writes lower case and the
    // comparison is exact, so the digest must be lower case too.
    const QByteArray expected =
        QCryptographicHash::hash(c->confirmationText.toUtf8(), QCryptographicHash::Sha256).toHex();
    if (stringAt(*body, "confirmation_text_sha256").toLatin1() != expected)
        return stepUpError(409, "command_changed",
                           QStringLiteral("The command changed since it was confirmed"));

    // Recorded before the challenge is issued, so the callback has a run to start. If nobody
    // completes the challenge, the record stays "pending".
    CommandRunRecord run;
    run.id = newRunId();
    run.site = site;
    run.commandId = c->id;
    // Label, email and name are copied into the record, so it still reads as it did if the command
    // or the user changes later.
    run.label = c->label;
    run.status = QStringLiteral("pending");
    run.requesterEmail = user.email;
    run.requesterName = user.name;
    run.createdAt = m_clock();
    // Copied because `run` is moved from in the next line, while the id is still needed for the
    // challenge and its callback.
    const QString runId = run.id;
    addRun(std::move(run));

    StepUpIssue issue;
    issue.userId = user.userId;
    issue.purpose = QString::fromLatin1(kCommandPurpose);
    // The challenge gets its own copy of the label, description and steps, so what the user is
    // asked to approve does not depend on `c` staying valid.
    issue.command = StepUpCommand{c->label, c->description, c->steps};
    issue.client = site;
    issue.runId = runId;
    issue.confirmationText = c->confirmationText;
    issue.requestedFrom = m_stepUp.requestedFrom(call, user.userId);
    // Holds the run's id, not a pointer; start() looks the run up again when the verification
    // arrives. What start() returns is passed back to the step-up store.
    issue.onVerified = [this, runId](const StepUpChallenge &challenge) {
        return start(runId, challenge.verifiedRung);
    };
    return jsonReply(201, m_stepUp.issueJson(m_stepUp.issue(std::move(issue))));
}

// Builds the result of one step as if it had gone well. The members common to all kinds come
// first; only a "plc_write" step with a "plc" object gets the readback as well.
boost::json::object CommandBook::okResult(const boost::json::object &step, bool simulated)
{
    const QString kind = stepKind(step);
    boost::json::object result{{"position", memberOr(step, "position", 0)},
                               {"label", memberOr(step, "label", "")},
                               {"status", "ok"},
                               {"kind", toJson(kind)},
                               {"error", nullptr},
                               {"gateway_status", 200},
                               {"ms", kind == QLatin1String("plc_write") ? 640 : 180}};
    const boost::json::value *plc = step.if_contains("plc");
    // Leaves early for other kinds, and also for a "plc_write" whose "plc" is absent or not an
    // object, which then reports success without a readback.
    if (kind != QLatin1String("plc_write") || !plc || !plc->is_object())
        return result;
    result["plc"] = *plc;
    // Turns a list of expected tag values into rows of checks. A missing list gives an empty
    // array, and entries that are not objects are skipped.
    const auto rows = [](const boost::json::value *list) {
        boost::json::array out;
        if (list && list->is_array())
            for (const boost::json::value &e : list->get_array())
                if (e.is_object()) {
                    // The expected value is also reported as the actual one, so the row agrees
                    // with its "ok". An entry with "equals" 5 reads back 5; one without it gives
                    // null for both.
                    const boost::json::value equals = memberOr(e.get_object(), "equals", nullptr);
                    out.push_back(boost::json::object{{"tag", memberOr(e.get_object(), "tag", "")},
                                                      {"equals", equals},
                                                      {"actual", equals},
                                                      {"ok", true},
                                                      {"state", "live"}});
                }
        return out;
    };
    result["readback"] =
        boost::json::object{{"written", true},
                            {"simulated", simulated},
                            {"preconditions", rows(plc->get_object().if_contains("preconditions"))},
                            {"verify", rows(plc->get_object().if_contains("verify"))}};
    return result;
}

// No timer watches for this; the reading handlers call it, so a run changes state when someone
// next looks. Pending runs have no start time and are left alone.
void CommandBook::giveUpOverdue()
{
    const QDateTime now = m_clock();
    for (const auto &r : std::as_const(m_runs)) {
        const bool underWay = r->status == QLatin1String("verified") ||
                              r->status == QLatin1String("running") ||
                              r->status == QLatin1String("dispatch_unknown");
        if (!underWay || !r->startedAt)
            continue;
        const QDateTime givenUp = r->startedAt->addSecs(kRunGiveUpSeconds);
        // The limit itself counts as overdue: a run is given up as soon as kRunGiveUpSeconds have
        // passed since its start.
        if (givenUp > now)
            continue;
        r->status = QStringLiteral("interrupted");
        // The finish is set to the moment the limit was reached, not to now, so the record does
        // not depend on when it was first read.
        r->finishedAt = givenUp;
    }
}

// Runs `step` on the record after the delay. The run is looked up by id when the timer fires, and
// nothing happens if it is not found.
void CommandBook::after(int seconds, std::function<void(CommandRunRecord &)> step, const QString &runId)
{
    // The timer's handle is kept so that the destructor can cancel it.
    m_pending.push_back(
        m_timers.singleShot(std::chrono::seconds(seconds), [this, runId, step = std::move(step)] {
            if (const auto r = m_runs.value(runId))
                step(*r);
        }));
}

// Called when the challenge is verified. Only a pending run starts, so a repeated call changes
// nothing and returns nullopt, the same as a normal start. The only failure reported is
// dispatchUnknown.
std::optional<HandOverFailure> CommandBook::start(const QString &runId, const QString &rung)
{
    const auto r = m_runs.value(runId);
    if (!r || r->status != QLatin1String("pending"))
        return std::nullopt;
    const PlantCommand *c = command(r->site, r->commandId);
    // Copied, because the timers fire later and `c` may not be valid by then. If the command has
    // gone since the challenge was issued, the run goes on with no steps.
    const boost::json::array steps = c ? c->steps : boost::json::array{};
    const bool simulated = c && c->simulated;
    r->status = QStringLiteral("verified");
    r->authRung = rung;
    r->startedAt = m_clock();
    // Writes the results of all steps afresh, so the final state is complete whether or not the
    // earlier reports ran.
    const auto finish = [this, steps, simulated](CommandRunRecord &run) {
        run.stepResults.clear();
        for (const boost::json::value &s : steps)
            if (s.is_object())
                run.stepResults.push_back(okResult(s.get_object(), simulated));
        run.status = QStringLiteral("succeeded");
        run.finishedAt = m_clock();
    };
    // The caller is told that the hand-over is uncertain, yet the run still ends as succeeded
    // after kDispatchSettleSeconds. The "running" state and the step reports are skipped.
    if (c && c->handsOverUnknown) {
        r->status = QStringLiteral("dispatch_unknown");
        after(kDispatchSettleSeconds, finish, runId);
        return HandOverFailure::dispatchUnknown;
    }
    after(
        kRunStartSeconds, [](CommandRunRecord &run) { run.status = QStringLiteral("running"); }, runId);
    // Each step reports in turn; the last report ends the run.
    for (int i = 0; i < int(steps.size()); ++i) {
        // With three steps the reports come one, two and three times kRunStepSeconds after the run
        // turned "running". The third uses `finish`, so the last step's result and the end of the
        // run appear together.
        const int at = kRunStartSeconds + (i + 1) * kRunStepSeconds;
        if (i + 1 == int(steps.size())) {
            after(at, finish, runId);
            break;
        }
        after(
            at,
            [this, steps, simulated, i](CommandRunRecord &run) {
                // Rebuilds the results of steps 0 to i in place of appending one, so the outcome
                // depends only on i and a repeated report cannot double an entry.
                run.stepResults.clear();
                for (int k = 0; k <= i; ++k)
                    if (steps[k].is_object())
                        run.stepResults.push_back(okResult(steps[k].get_object(), simulated));
            },
            runId);
    }
    // The loop above schedules nothing for an empty list, so without this the run would stay
    // "running" until it was given up.
    if (steps.empty())
        after(kRunStartSeconds + kRunStepSeconds, finish, runId);
    return std::nullopt;
}

// The callbacks hold `this`, so the book must outlive the server's use of these routes.
void CommandBook::install(HttpServer &server)
{
    // The site is the first capture in each pattern and the run or command id the second; the
    // handlers read them as captures 0 and 1, so a new group in front would shift both.
    const QString site = QStringLiteral("/clients/([^/]+)/commands");
    server.route("GET", site, [this](const Call &call) { return list(call); });
    server.route("GET", site + QStringLiteral("/runs"), [this](const Call &call) { return siteRuns(call); });
    server.route("GET", site + QStringLiteral("/runs/([^/]+)"),
                 [this](const Call &call) { return oneRun(call); });
    server.route("GET", site + QStringLiteral("/([^/]+)/history"),
                 [this](const Call &call) { return history(call); });
    server.route("POST", site + QStringLiteral("/([^/]+)/challenge"),
                 [this](const Call &call) { return challenge(call); });
}

} // namespace sim

// The demo sites' plant commands and the runs they had before the start.

#include "sim/commands/command_book.h"
#include "sim/server/json_io.h"

namespace sim {

namespace {

// Builds one entry of a command's step list with the keys the header names, all but "plc". For
// relays and contact outputs, n is the number that the error texts of the runs below repeat, so
// step n = 3 of the vent command goes with "Relay 3 did not confirm".
boost::json::object step(int position, const char *label, const char *device, const char *kind, int n,
                         const char *mode)
{
    return {{"position", position}, {"label", label}, {"device_name", device},
            {"kind", kind},         {"n", n},         {"mode", mode}};
}

// One tag and the value it should have. The same shape serves both lists of a PLC step: what must
// hold before the write, and what must be read back after it. checkRow is its counterpart on the
// result side.
boost::json::object expectation(const char *tag, boost::json::value equals)
{
    return {{"tag", tag}, {"equals", std::move(equals)}};
}

// Starts from step() with kind "plc_write" and n = 0, since a tag is written here and no numbered
// output is switched, then adds the "plc" object. The value is a JSON value, so each caller's type
// reaches the wire unchanged: 88.5 and 85 as numbers, true as a boolean, "CLOSE" as a string.
boost::json::object plcStep(int position, const char *label, const char *device, const char *tag,
                            boost::json::value value, boost::json::array preconditions,
                            boost::json::array verify)
{
    boost::json::object s = step(position, label, device, "plc_write", 0, "");
    s["plc"] = boost::json::object{{"endpoint", "opc.tcp://10.20.4.11:4840"},
                                   {"tag", tag},
                                   {"value", std::move(value)},
                                   {"preconditions", std::move(preconditions)},
                                   {"verify", std::move(verify)},
                                   {"verify_timeout_s", 10}};
    return s;
}

// Fills only the fields that every demo command has. armedReady, armedReasons, handsOverUnknown
// and simulated keep their defaults, and the seeding code sets them afterwards on the commands
// that need them. Passing std::nullopt as minRole leaves the role off the wire.
PlantCommand command(const char *site, const char *id, const char *label, const char *description,
                     const char *confirmation, boost::json::array steps, std::optional<QString> minRole,
                     const QDateTime &updatedAt)
{
    PlantCommand c;
    c.site = QString::fromLatin1(site);
    c.id = QString::fromLatin1(id);
    // The label, description and confirmation go through UTF-8 because some contain characters
    // such as "°" or "—"; read as Latin-1 these would turn into several wrong characters. Site and
    // id are plain ASCII.
    c.label = QString::fromUtf8(label);
    c.description = QString::fromUtf8(description);
    c.confirmationText = QString::fromUtf8(confirmation);
    c.steps = std::move(steps);
    c.minRole = std::move(minRole);
    c.updatedAt = updatedAt;
    return c;
}

// Who asked for a past run. A null pointer means that part is not known; PastRun::add turns it
// into an empty string, which is how CommandRunRecord marks a value as not given.
struct Requester {
    const char *email;
    const char *name;
};
constexpr Requester kOlivia{"operator@demo.vorantis.test", "Olivia Operator"};
constexpr Requester kMax{"manager@demo.vorantis.test", "Max Manager"};
constexpr Requester kShiftLead{"shift.lead@north-works.example", nullptr}; // known by e-mail only
constexpr Requester kNightShift{nullptr, "Night shift (Jonas)"};           // known by name only
// Neither e-mail nor name. The runs that use it also pass tessel = true, so their source is the
// only hint of where they came from.
constexpr Requester kTessel{nullptr, nullptr};

// One past run; minutesAgo counts back from the start, a run of several steps took a minute.
struct PastRun {
    CommandBook &book;
    QDateTime now;
    // Counts the runs added through this helper. Each site gets its own PastRun, so the count
    // starts again at 1 there, and the site within the id keeps the ids distinct.
    int serial = 0;

    // Derives all times of a run from its status and its age, then hands the record to the book.
    // It copies site, id and label from the command, so it has to be called before that command is
    // moved away.
    void add(const PlantCommand &c, const char *status, int minutesAgo, Requester who,
             boost::json::array results, const char *rung = "passkey", bool tessel = false)
    {
        CommandRunRecord r;
        // The number is padded to three digits: the first run of North Works becomes
        // "run-north-works-001".
        r.id = QStringLiteral("run-%1-%2").arg(c.site).arg(++serial, 3, 10, QLatin1Char('0'));
        r.site = c.site;
        r.commandId = c.id;
        r.label = c.label;
        r.status = QString::fromLatin1(status);
        r.source = tessel ? QStringLiteral("tessel") : QStringLiteral("solvane");
        r.requesterEmail = who.email ? QString::fromLatin1(who.email) : QString();
        r.requesterName = who.name ? QString::fromUtf8(who.name) : QString();
        // A run is asked for 45 seconds before it starts. With minutesAgo = 4 it was created 285
        // seconds before now, and would have started 240 seconds before now.
        r.createdAt = now.addSecs(-60LL * minutesAgo - 45);
        // A pending run has not been approved yet, so it keeps an empty authRung and has neither a
        // start nor an end.
        if (r.status != QLatin1String("pending")) {
            // Runs from the other source carry no rung. Their callers pass a null pointer for it,
            // which is not read on this path.
            r.authRung = tessel ? QString() : QString::fromLatin1(rung);
            r.startedAt = now.addSecs(-60LL * minutesAgo);
            // These three statuses mean that the outcome is still open, so such a run has a start
            // but no end. A new status without an end has to be added here, or it would be given a
            // finishing time.
            const bool inFlight = r.status == QLatin1String("verified") ||
                                  r.status == QLatin1String("running") ||
                                  r.status == QLatin1String("dispatch_unknown");
            // The length follows from the number of step results: none gives 6 seconds, one gives
            // 10 and two give 14.
            if (!inFlight)
                r.finishedAt = r.startedAt->addSecs(6 + 4 * qsizetype(results.size()));
        }
        // Moved only now, because the finishing time above still needs the size of the list.
        r.stepResults = std::move(results);
        book.addRun(std::move(r));
    }
};

// The results of a run in which every step went as planned, in the order of the command's steps.
// Entries that are not objects are skipped.
boost::json::array allOk(const PlantCommand &c, bool simulated = false)
{
    boost::json::array out;
    for (const boost::json::value &s : c.steps)
        if (s.is_object())
            out.push_back(CommandBook::okResult(s.get_object(), simulated));
    return out;
}

// Takes the result of a successful step and overwrites status and error, so the other fields still
// describe a success, read-backs included. A failed PLC step therefore needs its "readback"
// replaced by the caller. An index past the last step throws.
boost::json::object stepOutcome(const PlantCommand &c, std::size_t index, const char *status,
                                boost::json::value error)
{
    boost::json::object r = CommandBook::okResult(c.steps.at(index).as_object(), false);
    r["status"] = status;
    r["error"] = std::move(error);
    if (QString::fromLatin1(status).isEmpty()) {
        r["gateway_status"] = nullptr;
        r["ms"] = nullptr;
    }
    return r;
}

// One row of a read-back's "preconditions" or "verify" list. ok is taken as given and not worked
// out from equals and actual, so the caller has to keep the three consistent. A null actual stands
// for a value that was not read.
boost::json::object checkRow(const char *tag, boost::json::value equals, boost::json::value actual, bool ok,
                             const char *state)
{
    return {{"tag", tag},
            {"equals", std::move(equals)},
            {"actual", std::move(actual)},
            {"ok", ok},
            {"state", state}};
}

} // namespace

// All times count back from now, so the history has the same ages whenever the demo starts. Each
// site follows one order: build the commands, set their extra flags, add the runs, and only then
// move the commands into the book. Moving them earlier would leave the runs to be built from
// moved-from commands.
void seedDemoCommands(CommandBook &book, const QDateTime &now)
{
    const QDateTime lastWeek = now.addDays(-7);
    const QString manager = QStringLiteral("manager");

    // North Works Water Treatment: every floor, a command not ready, one whose
    // hand-over the site never confirms, and a history with every status.
    PlantCommand vent = command(
        "north-works", "vent-boiler-2", "Open boiler 2 steam vent",
        "Opens the steam vent on boiler 2 to relieve drum pressure.", "Open the boiler 2 steam vent now.",
        {step(1, "Open steam vent", "Boiler 2 PLC", "relay", 3, "on")}, QStringLiteral("operator"), lastWeek);
    PlantCommand standby =
        command("north-works", "pump-3-standby", "Put pump 3 on standby",
                "Stops pump 3 and hands its duty to pump 1.",
                "Stop pump 3 and hand its duty to pump 1 — discharge pressure dips for about 20 s.",
                {step(1, "Stop pump 3", "Pump house RIO", "co", 2, "off"),
                 step(2, "Start duty pump 1", "Pump house RIO", "co", 1, "on")},
                manager, lastWeek);
    // The new setpoint appears in the confirmation text, the written value and the verify
    // expectation, and again in the timed-out read-back below. A change to 88.5 has to reach all
    // of them.
    PlantCommand highLevel =
        command("north-works", "tank-2-high-level", "Lower tank 2 high-level alarm",
                "Writes the tank 2 high-level alarm setpoint in the tank farm PLC.",
                "Set tank 2's high-level alarm to 88.5 % (it is 90 % now).",
                {plcStep(1, "Write high-level setpoint", "Tank farm PLC", "TANK2.HL_SP", 88.5,
                         {expectation("TANK2.MODE", "AUTO")}, {expectation("TANK2.HL_SP", 88.5)})},
                manager, now.addDays(-2));
    // Has to be said explicitly: without armed_ready a command counts as ready only if its steps
    // are relays and contact outputs, and this one writes to a PLC.
    highLevel.armedReady = true;
    PlantCommand flush = command(
        "north-works", "dosing-flush", "Flush chlorine dosing line",
        "Runs the dosing skid's flush sequence for 90 seconds.", "Flush the chlorine dosing line for 90 s.",
        {plcStep(1, "Start flush sequence", "Dosing skid PLC", "DOSING.FLUSH_CMD", true,
                 {expectation("DOSING.PUMP_RUN", false)}, {expectation("DOSING.FLUSH_ACTIVE", true)})},
        std::nullopt, now.addDays(-1));
    // armedReady stays unset and the step is a PLC write, so the command is not ready. These
    // reasons tell the user why.
    flush.armedReasons = {QStringLiteral("The dosing skid's PLC gateway is not commissioned yet."),
                          QStringLiteral("Tag DOSING.FLUSH_CMD is still a placeholder.")};
    PlantCommand tripReset = command("north-works", "site-trip-reset", "Reset site trip",
                                     "Resets the site's emergency trip relay after the cause was cleared.",
                                     "Reset the site trip. Every interlocked drive may restart.",
                                     {step(1, "Reset trip relay", "Main switchboard", "relay", 8, "pulse")},
                                     QStringLiteral("supervisor"), now.addDays(-30));
    PlantCommand firePump = command("north-works", "fire-pump-test", "Start fire pump weekly test",
                                    "Runs the diesel fire pump for its 10-minute weekly test.",
                                    "Start the weekly fire pump test run (10 minutes).",
                                    {step(1, "Start fire pump", "Fire main panel", "relay", 1, "on")},
                                    QStringLiteral("operator"), lastWeek);
    firePump.handsOverUnknown = true;

    PastRun north{book, now};
    north.add(vent, "succeeded", 26 * 60, kOlivia, allOk(vent), "email");
    // The error names relay 3 because that is the step's n.
    north.add(vent, "failed", 3 * 24 * 60, kShiftLead,
              {stepOutcome(vent, 0, "failed", boost::json::value("Relay 3 did not confirm within 5 s"))});
    north.add(vent, "cancelled", 5 * 24 * 60, kNightShift, {});
    north.add(vent, "pending", 4, kOlivia, {});
    // The first step worked and the second did not, which is what makes the run partial rather
    // than failed. The results follow the order of the command's steps.
    north.add(standby, "partial", 2 * 60 + 10, kMax,
              {stepOutcome(standby, 0, "ok", nullptr),
               stepOutcome(standby, 1, "failed", boost::json::value("Output 1 did not confirm within 5 s"))},
              "push");
    north.add(standby, "interrupted", 4 * 24 * 60, kShiftLead,
              {stepOutcome(standby, 0, "ok", nullptr), stepOutcome(standby, 1, "", nullptr)});
    // The run never reached its steps, so it has no results, yet it is over and gets an end 6
    // seconds after its start.
    north.add(standby, "dispatch_failed", 6 * 24 * 60, kShiftLead, {}, "sms");
    north.add(highLevel, "succeeded", 50, kMax, allOk(highLevel), "push");
    {
        boost::json::object stale =
            stepOutcome(highLevel, 0, "failed", boost::json::value("precondition_failed"));
        // TANK2.MODE was MANUAL instead of AUTO, so nothing was written and there is nothing to
        // verify: written is false and the verify list is empty.
        stale["readback"] = boost::json::object{
            {"written", false},
            {"simulated", false},
            {"preconditions", boost::json::array{checkRow("TANK2.MODE", "AUTO", "MANUAL", false, "live")}},
            {"verify", boost::json::array{}}};
        north.add(highLevel, "failed", 2 * 24 * 60, kMax, {std::move(stale)});
        boost::json::object timedOut =
            stepOutcome(highLevel, 0, "failed", boost::json::value("verify_timeout"));
        // Here the precondition held, but the setpoint could not be read back: the verify row has
        // no actual value and a stale state. written is null, as the result claims neither that
        // the write happened nor that it did not.
        timedOut["readback"] = boost::json::object{
            {"written", nullptr},
            {"simulated", false},
            {"preconditions", boost::json::array{checkRow("TANK2.MODE", "AUTO", "AUTO", true, "live")}},
            {"verify", boost::json::array{checkRow("TANK2.HL_SP", 88.5, nullptr, false, "stale")}}};
        north.add(highLevel, "failed", 9 * 24 * 60, kMax, {std::move(timedOut)});
    }
    north.add(highLevel, "pending", 12, kMax, {});
    north.add(tripReset, "succeeded", 20 * 24 * 60, kTessel, allOk(tripReset), nullptr, true);
    // Under way as the demo starts, and the site never finishes them: the
    // backend gives each up ten minutes after its start (kRunGiveUpSeconds).
    north.add(tripReset, "running", 3, kTessel, {}, nullptr, true);
    // Started five minutes ago, so it reaches the ten-minute limit about five minutes after
    // seeding. The running one above started three minutes ago and has about seven minutes left.
    north.add(tripReset, "verified", 5, kTessel, {}, nullptr, true);
    north.add(firePump, "dispatch_unknown", 6, kShiftLead, {}, "email");
    north.add(firePump, "succeeded", 14 * 24 * 60, kOlivia, allOk(firePump), "email");
    // Goes through pointers so that the commands themselves can be moved; an initializer list of
    // commands would copy them. The locals must not be used after this loop.
    for (PlantCommand *c : {&vent, &standby, &highLevel, &flush, &tripReset, &firePump})
        book.addCommand(std::move(*c));

    // River Plant Boiler House.
    PlantCommand setpoint = command(
        "river-plant", "boiler-1-setpoint", "Raise boiler 1 setpoint to 85 °C",
        "Writes boiler 1's water temperature setpoint.",
        "Raise boiler 1's water temperature setpoint to 85 °C.",
        {plcStep(1, "Write temperature setpoint", "Boiler house PLC", "B1.TEMP_SP", 85,
                 {expectation("B1.BURNER_STATE", "RUNNING"), expectation("B1.LOCAL_REMOTE", "REMOTE")},
                 {expectation("B1.TEMP_SP", 85)})},
        QStringLiteral("operator"), lastWeek);
    setpoint.armedReady = true;
    // Needs no armedReady: its steps are a relay and a contact output, which count as ready by
    // default.
    PlantCommand purge = command("river-plant", "purge-burner-1", "Purge boiler 1 burner",
                                 "Runs a 60-second pre-purge of boiler 1's combustion chamber.",
                                 "Purge boiler 1's burner for 60 s.",
                                 {step(1, "Start purge fan", "Burner management", "relay", 2, "on"),
                                  step(2, "Open air damper", "Burner management", "co", 4, "open")},
                                 manager, lastWeek);
    PastRun river{book, now};
    river.add(setpoint, "succeeded", 3 * 60, kOlivia, allOk(setpoint), "email");
    river.add(purge, "succeeded", 30 * 60, kTessel, allOk(purge), nullptr, true);
    for (PlantCommand *c : {&setpoint, &purge})
        book.addCommand(std::move(*c));

    // Harbour Fuel Depot: its PLC gateway answers from the simulator.
    PlantCommand isolate = command(
        "harbour-depot", "tank-3-isolate", "Isolate tank 3 inlet",
        "Closes tank 3's inlet valve through the depot PLC.", "Close tank 3's inlet valve.",
        {plcStep(1, "Close inlet valve", "Depot PLC", "T3.INLET_VLV_CMD", "CLOSE",
                 {expectation("T3.INLET_VLV_MODE", "REMOTE")}, {expectation("T3.INLET_VLV_OPEN", false)})},
        QStringLiteral("operator"), lastWeek);
    isolate.armedReady = true;
    // The past run below passes true to allOk to match this flag. Nothing links the two, so change
    // them together.
    isolate.simulated = true;
    PlantCommand transfer = command("harbour-depot", "transfer-pump-stop", "Stop fuel transfer pump",
                                    "Stops the jetty transfer pump.", "Stop the jetty fuel transfer pump.",
                                    {step(1, "Stop transfer pump", "Jetty RIO", "co", 1, "off")},
                                    QStringLiteral("operator"), lastWeek);
    PastRun harbour{book, now};
    harbour.add(isolate, "succeeded", 5 * 60, kOlivia, allOk(isolate, true), "email");
    for (PlantCommand *c : {&isolate, &transfer})
        book.addCommand(std::move(*c));

    // The shared demo site.
    PlantCommand demoVent = command(
        "demo", "vent-boiler-2", "Open boiler 2 steam vent",
        "Opens the steam vent on boiler 2 to relieve drum pressure.", "Open the boiler 2 steam vent now.",
        {step(1, "Open steam vent", "Boiler 2 PLC", "relay", 3, "on")}, QStringLiteral("operator"), lastWeek);
    // Has the same id as the North Works command; commands are looked up by site and id together,
    // so they do not clash. This site starts without any runs.
    book.addCommand(std::move(demoVent));
}

} // namespace sim

// The command records read leniently, the PLC write outcome, the newest run
// of each command and the digest that binds a challenge to its text.

#include "app/features/commands/commands_providers.h"
#include "app/features/commands/orbend_commands_client.h"
#include "app/features/commands/site_command.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>

namespace vo::test {
namespace site_command {

// The text must be valid JSON with an object at the top, since parse throws on malformed input.
// What the tests vary is therefore the type and presence of fields, not the syntax.
boost::json::object objectOf(const char *text)
{
    return boost::json::parse(text).as_object();
}

// A fixed day in UTC, so times read from other notations can be compared with it: "11:00:00+01:00"
// on that day equals utc(10).
QDateTime utc(int h, int mi = 0)
{
    return QDateTime(QDate(2026, 12, 16), QTime(h, mi), Qt::UTC);
}

// A field of the wrong type must cost only that field or entry, never the whole record. The cases
// cover missing keys, null, wrong types and stray list entries.
TEST(SiteCommandReading, CommandsAreReadLeniently)
{
    // Pairs an input with a function instead of an expected record, so a case can check just the
    // fields it is about.
    struct Case {
        const char *json;
        std::function<void(const SiteCommand &)> check;
    };
    const std::vector<Case> cases{
        {"{}",
         [](const SiteCommand &c) {
             // The whole record is compared here, so the defaults of all its fields are pinned at
             // once. The lone true is armedReady: without steps, nothing needs a setup.
             EXPECT_EQ(c, (SiteCommand{{}, {}, {}, {}, {}, true, {}, VoRole::operatorRole}))
                 << "no steps: ready; no floor: every role";
         }},
        {R"({"id":42,"label":true,"description":null,"confirmation_text":"  Open it.  ",
             "steps":[{"kind":"relay"},{"kind":"relay","position":2.9,"n":"3"}]})",
         [](const SiteCommand &c) {
             // The texts of a command accept other scalars: the number 42 becomes "42" and true
             // becomes "true", while null becomes empty.
             EXPECT_EQ(c.id, "42");
             EXPECT_EQ(c.label, "true");
             EXPECT_EQ(c.description, "");
             EXPECT_EQ(c.confirmationText, "  Open it.  ") << "kept exactly, the digest is over it";
             ASSERT_EQ(c.steps.size(), 2u);
             EXPECT_EQ(c.steps[1].position, 2) << "cut toward zero";
             EXPECT_EQ(c.steps[1].n, 0) << "a text is no number";
             // The input has no armed_ready, so readiness is derived from the steps, and relays
             // alone are ready. The cases below show the other side: one plc_write, or a kind that
             // is not exactly "relay", makes the derived answer false, and a null armed_ready
             // counts as missing. A value that is present decides by itself, and only true arms
             // the command.
             EXPECT_TRUE(c.armedReady) << "two relays need no setup";
         }},
        {R"({"steps":[{"kind":"relay"},{"kind":"plc_write"}]})",
         [](const SiteCommand &c) { EXPECT_FALSE(c.armedReady) << "a PLC write needs its setup"; }},
        {R"({"steps":[{"kind":"co"},{"kind":"Relay"}],"armed_ready":null})",
         [](const SiteCommand &c) { EXPECT_FALSE(c.armedReady) << "an unknown kind is not ready"; }},
        {R"({"steps":[{"kind":"plc_write"}],"armed_ready":true})",
         [](const SiteCommand &c) { EXPECT_TRUE(c.armedReady); }},
        {R"({"steps":[{"kind":"relay"}],"armed_ready":"true"})",
         [](const SiteCommand &c) { EXPECT_FALSE(c.armedReady) << "only JSON true"; }},
        {R"({"steps":"relay","armed_reasons":["Gateway offline",7,null,"Tag missing"]})",
         [](const SiteCommand &c) {
             // A text in place of the list gives no steps and does not fail the read. The reasons
             // are stricter than the id: 7 and null are dropped, not turned into text.
             EXPECT_TRUE(c.steps.empty());
             EXPECT_EQ(c.armedReasons, (QStringList{"Gateway offline", "Tag missing"}));
         }},
        {R"({"steps":[1,"x",{"kind":"plc_write","label":"Write","device_name":"PLC-2","mode":"set",
              "plc":{"tag":"T2.SP","value":88.5,"preconditions":[{"tag":"T2.MODE","equals":"AUTO"},3],
                     "verify":{"tag":"T2.SP"},"endpoint":"opc.tcp://x","verify_timeout_s":10}}]})",
         [](const SiteCommand &c) {
             // The 1 and the "x" go, so the write that stood third in the input is now steps[0].
             // An index into steps is not an index into the JSON.
             ASSERT_EQ(c.steps.size(), 1u) << "entries that are not objects are skipped";
             const CommandStep &s = c.steps[0];
             EXPECT_EQ(s.deviceName, "PLC-2");
             ASSERT_TRUE(s.plc);
             EXPECT_EQ(s.plc->tag, "T2.SP");
             EXPECT_EQ(s.plc->value, boost::json::value(88.5));
             // The same skipping applies inside the write: the bare 3 is dropped and the one real
             // precondition stays. The value above is compared as JSON, so 88.5 remains a number.
             ASSERT_EQ(s.plc->preconditions.size(), 1u);
             EXPECT_EQ(s.plc->preconditions[0], (PlcTagExpectation{"T2.MODE", "AUTO"}));
             EXPECT_TRUE(s.plc->verify.empty()) << "not a list";
         }},
        {R"({"steps":[{"kind":"plc_write","plc":"T2.SP"}]})",
         [](const SiteCommand &c) { EXPECT_EQ(c.steps[0].plc, std::nullopt); }},
    };
    for (const Case &c : cases) {
        // The checks run inside lambdas, so a failure alone would not say which input it belongs
        // to; the trace adds the JSON.
        SCOPED_TRACE(c.json);
        c.check(SiteCommand::fromJson(objectOf(c.json)));
    }
}

// A missing, null or blank floor opens the command to operators, but a word that is not understood
// must not: it falls to client admin. The name is trimmed before it is matched, so " manager " is
// read, but case counts, so "Manager" is an unknown word and ends at client admin.
TEST(SiteCommandReading, TheFloorFallsToOperatorWhenMissingAndToClientAdminWhenUnknown)
{
    const std::vector<std::pair<const char *, VoRole>> cases{
        {"{}", VoRole::operatorRole},
        {R"({"min_role":null})", VoRole::operatorRole},
        {R"({"min_role":"   "})", VoRole::operatorRole},
        {R"({"min_role":" manager "})", VoRole::manager},
        {R"({"min_role":"client_admin"})", VoRole::clientAdmin},
        {R"({"min_role":"supervisor"})", VoRole::clientAdmin},
        {R"({"min_role":"Manager"})", VoRole::clientAdmin},
    };
    for (const auto &[json, role] : cases)
        EXPECT_EQ(SiteCommand::fromJson(objectOf(json)).minRole, role) << json;
}

TEST(SiteCommandReading, TheCatalogueKeepsObjectEntriesAndReadsFactors)
{
    const SiteCommandList list =
        SiteCommandList::fromJson(objectOf(R"({"commands":["vent",{"id":"a"},{"id":"b"}],
                     "factors":{"ready":true,"phone":{"masked":"+44 •••• ••0123","source_client":"north-works",
                                "active":true},"email":{"masked":"m•••@x"},"passkeys":2}})"));
    // Three entries go in and two come out, because the text "vent" is not an object; that is why
    // index 1 is "b".
    ASSERT_EQ(list.commands.size(), 2u);
    EXPECT_EQ(list.commands[1].id, "b");
    // The expected value is built from ready, the phone's mask and its source client alone. The
    // email, the passkeys and the phone's active flag in the input must make no difference to it.
    EXPECT_EQ(list.factors,
              (CommandFactors{true, QStringLiteral("+44 •••• ••0123"), QStringLiteral("north-works")}));

    // Readiness needs a real true, so 1 leaves it false. Within the phone the two texts differ: a
    // numeric mask 7 becomes "7", but a numeric source_client 3 is dropped.
    const std::vector<std::pair<const char *, CommandFactors>> factors{
        {"{}", {}},
        {R"({"factors":"ready"})", {}},
        {R"({"factors":{"ready":1,"phone":"+44"}})", {}},
        {R"({"factors":{"ready":true,"phone":{"masked":7,"source_client":3}}})",
         {true, QStringLiteral("7"), {}}},
        {R"({"factors":{"phone":{}}})", {false, QString(), {}}},
    };
    for (const auto &[json, expected] : factors)
        EXPECT_EQ(SiteCommandList::fromJson(objectOf(json)).factors, expected) << json;
}

// Three answers come from one word, and they do not move together. "pending" and "verified" both
// show as sending, yet only the first sets the pending flag that newestRunPerCommand skips.
// "dispatch_unknown" and words that are not recognised are not final, so they do not count as the
// end of a run.
TEST(CommandRunReading, StatusesMapAndOnlyPendingIsPending)
{
    struct Case {
        // Raw JSON with its own quotes, so that the list can also hold the number 3 and null.
        const char *status;
        CommandRunStatus expected;
        bool pending;
        bool final;
    };
    const std::vector<Case> cases{
        {R"("pending")", CommandRunStatus::sending, true, false},
        {R"("verified")", CommandRunStatus::sending, false, false},
        {R"("running")", CommandRunStatus::running, false, false},
        {R"("succeeded")", CommandRunStatus::succeeded, false, true},
        {R"("partial")", CommandRunStatus::partial, false, true},
        {R"("failed")", CommandRunStatus::failed, false, true},
        {R"("interrupted")", CommandRunStatus::interrupted, false, true},
        {R"("dispatch_unknown")", CommandRunStatus::dispatchUnknown, false, false},
        {R"("dispatch_failed")", CommandRunStatus::notSent, false, true},
        {R"("cancelled")", CommandRunStatus::unknown, false, false},
        {R"("Succeeded")", CommandRunStatus::unknown, false, false},
        {"3", CommandRunStatus::unknown, false, false},
        {"null", CommandRunStatus::unknown, false, false},
    };
    for (const Case &c : cases) {
        // Puts the raw status into an object: "\"failed\"" becomes {"status":"failed"}, and "3"
        // becomes {"status":3}.
        const CommandRun run =
            CommandRun::fromJson(objectOf((std::string(R"({"status":)") + c.status + "}").c_str()));
        EXPECT_EQ(run.status, c.expected) << c.status;
        EXPECT_EQ(run.pending, c.pending) << c.status;
        EXPECT_EQ(run.isFinal(), c.final) << c.status;
    }
    EXPECT_EQ(CommandRun::fromJson({}).status, CommandRunStatus::unknown);
}

TEST(CommandRunReading, RunsAreReadLeniently)
{
    struct Case {
        const char *json;
        std::function<void(const CommandRun &)> check;
    };
    const std::vector<Case> cases{
        {R"({"run_id":"r-7","command_id":"vent"})",
         [](const CommandRun &r) {
             // The fallback is for an id that is missing or null. A number still counts as an id,
             // so 12 next to run_id "r-8" gives "12", as the cases below show.
             EXPECT_EQ(r.id, "r-7") << "the id falls back to run_id";
             EXPECT_EQ(r.commandId, "vent");
         }},
        {R"({"id":null,"run_id":"r-8"})", [](const CommandRun &r) { EXPECT_EQ(r.id, "r-8"); }},
        {R"({"id":12,"run_id":"r-8"})", [](const CommandRun &r) { EXPECT_EQ(r.id, "12"); }},
        {"{}",
         [](const CommandRun &r) {
             EXPECT_EQ(r.id, "");
             EXPECT_EQ(r.source, CommandRunSource::solvane);
             EXPECT_EQ(r.startedAt, std::nullopt);
         }},
        {R"({"label":5,"source":"tessel","requested_by":{"email":"a@b.example","name":4},
             "started_at":"2026-12-16T11:00:00+01:00","finished_at":"x","auth_rung":"email"})",
         [](const CommandRun &r) {
             // Stricter than a command's label, where true became "true": here 5 gives no label at
             // all. The same holds for the requester's name 4, while the email beside it is kept.
             EXPECT_EQ(r.label, std::nullopt) << "only a string";
             EXPECT_EQ(r.source, CommandRunSource::tessel);
             EXPECT_EQ(r.requestedByEmail, "a@b.example");
             EXPECT_EQ(r.requestedByName, std::nullopt);
             // The offset is applied, so 11:00 at +01:00 is 10:00 UTC.
             EXPECT_EQ(r.startedAt, utc(10));
         }},
        {R"({"label":"Open vent","source":"Tessel","requested_by":"Max","started_at":1797415200})",
         [](const CommandRun &r) {
             EXPECT_EQ(r.label, "Open vent");
             // The match is by case, so "Tessel" is not the tessel source and falls back to
             // solvane, just as a missing source does.
             EXPECT_EQ(r.source, CommandRunSource::solvane);
             EXPECT_EQ(r.requestedByEmail, std::nullopt);
             // A number is also accepted as a start: 1797415200 seconds is 10:00 UTC on the same
             // day. A number too large for a date, such as 1e300, and a blank text both give no
             // start.
             EXPECT_EQ(r.startedAt, utc(10)) << "epoch seconds";
         }},
        {R"({"started_at":1e300})", [](const CommandRun &r) { EXPECT_EQ(r.startedAt, std::nullopt); }},
        {R"({"started_at":"  "})", [](const CommandRun &r) { EXPECT_EQ(r.startedAt, std::nullopt); }},
        {R"({"step_results":[{"position":1,"status":"ok","kind":"relay","readback":{"written":true}},"x",
             {"position":"2","status":null,"kind":"plc_write","error":"precondition_failed",
              "readback":{"simulated":true,"preconditions":[{"tag":"T2.MODE","equals":null,"expected":5,
                "actual":"MANUAL","ok":"true","state":"live"},{"tag":"T2.SP","expected":5,"ok":true,"state":3}],
                "verify":"none"}}]})",
         [](const CommandRun &r) {
             // The "x" between the two objects is dropped, so the PLC step is at index 1 although
             // it was third in the input.
             ASSERT_EQ(r.stepResults.size(), 2u);
             const CommandStepResult &relay = r.stepResults[0];
             EXPECT_TRUE(relay.ok());
             // The read-back does say written, but the kind is looked at first, so a relay step
             // never claims a PLC write.
             EXPECT_EQ(relay.written, PlcWritten::notReported) << "relays report no write";
             const CommandStepResult &plc = r.stepResults[1];
             // The position "2" is a text, and a text is no number, so it falls to 0 and not to 2.
             EXPECT_EQ(plc.position, 0);
             EXPECT_EQ(plc.status, "");
             EXPECT_FALSE(plc.ok());
             EXPECT_EQ(plc.error, "precondition_failed");
             EXPECT_TRUE(plc.simulated);
             // The read-back has no written key and the status is null, so the error decides:
             // precondition_failed means nothing was written.
             EXPECT_EQ(plc.written, PlcWritten::no);
             ASSERT_EQ(plc.preconditions.size(), 2u);
             // The row holds tag, expected value, actual value, ok and state. Since the key equals
             // is present, its null is taken and not the 5 under expected. The ok is the text
             // "true", not the JSON value, so it reads as false.
             EXPECT_EQ(plc.preconditions[0],
                       (PlcCheckRow{"T2.MODE", nullptr, "MANUAL", false, QStringLiteral("live")}))
                 << "a present equals wins even when null";
             // Without equals, the 5 under expected is used. A missing actual reads as JSON null,
             // and the state 3 is not a text, so there is none.
             EXPECT_EQ(plc.preconditions[1], (PlcCheckRow{"T2.SP", 5, nullptr, true, std::nullopt}));
             EXPECT_TRUE(plc.verify.empty());
         }},
        {R"({"step_results":[{"kind":"plc_write","readback":[{"written":true}],"plc":{"tag":"X","value":[1,2]}}]})",
         [](const CommandRun &r) {
             const CommandStepResult &s = r.stepResults.at(0);
             EXPECT_FALSE(s.simulated);
             EXPECT_TRUE(s.preconditions.empty());
             // With the list set aside there is no status and no error either, so nothing says
             // whether the write happened.
             EXPECT_EQ(s.written, PlcWritten::unknown) << "a list is no read-back";
             ASSERT_TRUE(s.plc);
             // The value is kept as JSON of whatever shape, here a list, and is not forced into a
             // number or text.
             EXPECT_EQ(s.plc->value, boost::json::parse("[1,2]"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        c.check(CommandRun::fromJson(objectOf(c.json)));
    }
}

// Walks the order of evidence. A read-back with a written key settles the matter even against the
// status: true with "failed" is yes, false with "ok" is no. Without that key, "ok" means yes and
// "skipped" means no. Only after that does the error count.
TEST(PlcWriteOutcome, TheReadBackDecidesThenTheStatusThenTheError)
{
    struct Case {
        // nullptr means that the key is absent, while the text "null" is a key holding JSON null;
        // both occur below for the read-back.
        const char *error;    // raw JSON, nullptr: absent
        const char *readback; // raw JSON, nullptr: absent
        const char *status;   // raw JSON, nullptr: absent
        PlcWritten expected;
    };
    // A written key that is neither true nor false ends the search: "maybe" next to "ok" gives
    // unknown, not yes. Among the errors, five exact codes mean that nothing was written. Others,
    // such as plc_unreachable, leave it unknown, and so does a known code in another case, like
    // "Precondition_failed" or the status "OK".
    const std::vector<Case> cases{
        {nullptr, R"({"written":true})", R"("failed")", PlcWritten::yes},
        {nullptr, R"({"written":false})", R"("ok")", PlcWritten::no},
        {nullptr, R"({"written":"maybe"})", R"("ok")", PlcWritten::unknown},
        {nullptr, R"({"written":null})", R"("ok")", PlcWritten::unknown},
        {nullptr, R"({"verify":[]})", R"("ok")", PlcWritten::yes},
        {nullptr, nullptr, R"("skipped")", PlcWritten::no},
        {nullptr, "[]", R"("ok")", PlcWritten::yes},
        {R"("stale_or_offline")", nullptr, R"("failed")", PlcWritten::no},
        {R"("precondition_failed")", nullptr, nullptr, PlcWritten::no},
        {R"("tag_placeholder")", "null", R"("failed")", PlcWritten::no},
        {R"("gateway_api_not_ready")", nullptr, R"("failed")", PlcWritten::no},
        {R"("device_not_eligible")", nullptr, R"("failed")", PlcWritten::no},
        {R"("plc_unreachable")", nullptr, R"("failed")", PlcWritten::unknown},
        {R"("Precondition_failed")", nullptr, R"("failed")", PlcWritten::unknown},
        {nullptr, nullptr, nullptr, PlcWritten::unknown},
        {nullptr, nullptr, R"("OK")", PlcWritten::unknown},
    };
    // Returns the parsed value inside an optional, so an absent argument stays apart from a JSON
    // null.
    const auto raw = [](const char *text) {
        return text ? std::optional(boost::json::parse(text)) : std::nullopt;
    };
    for (const Case &c : cases) {
        // plcWriteOutcome takes pointers, so the parsed values are held in locals that live until
        // the call and the comparison are done.
        const auto error = raw(c.error), readback = raw(c.readback), status = raw(c.status);
        EXPECT_EQ(plcWriteOutcome(error ? &*error : nullptr, readback ? &*readback : nullptr,
                                  status ? &*status : nullptr),
                  c.expected)
            << (c.error ? c.error : "-") << ' ' << (c.readback ? c.readback : "-") << ' '
            << (c.status ? c.status : "-");
    }
}

// The result depends on the order of the input as well as on the times: the first run seen for a
// command is stored, and a later one replaces it only if both have a start and the later one's is
// strictly greater.
TEST(NewestRunPerCommand, KeepsTheLatestStartedRunThatIsNotPending)
{
    // Sets the pending flag but leaves the status at its default, which shows that the flag alone
    // keeps a run out.
    const auto run = [](const char *id, const char *command, std::optional<QDateTime> started,
                        bool pending = false) {
        CommandRun r;
        r.id = QString::fromLatin1(id);
        r.commandId = QString::fromLatin1(command);
        r.startedAt = started;
        r.pending = pending;
        return r;
    };
    struct Case {
        const char *what;
        std::vector<CommandRun> runs;
        std::map<QString, QString> newest; // command -> run id
    };
    // The case to watch is the run without a start. Given "a" with none and then "b" at 10:00, "a"
    // stays, because there is no time to compare with. Given "a" at 9:00 and then "b" with none,
    // "a" stays as well. For "pump", "b" at 8:00 gives way to "c" at 11:00, while "vent" keeps its
    // own run.
    const std::vector<Case> cases{
        {"pending runs are skipped",
         {run("p", "vent", utc(10), true), run("s", "vent", utc(9))},
         {{"vent", "s"}}},
        {"a later start wins", {run("a", "vent", utc(9)), run("b", "vent", utc(10))}, {{"vent", "b"}}},
        {"an earlier start does not", {run("a", "vent", utc(10)), run("b", "vent", utc(9))}, {{"vent", "a"}}},
        {"a stored run without a start stays",
         {run("a", "vent", std::nullopt), run("b", "vent", utc(10))},
         {{"vent", "a"}}},
        {"a run without a start never replaces",
         {run("a", "vent", utc(9)), run("b", "vent", std::nullopt)},
         {{"vent", "a"}}},
        {"equal starts keep the first seen",
         {run("a", "vent", utc(9)), run("b", "vent", utc(9))},
         {{"vent", "a"}}},
        {"no command id, never", {run("a", "", utc(9))}, {}},
        {"each command its own",
         {run("a", "vent", utc(9)), run("b", "pump", utc(8)), run("c", "pump", utc(11))},
         {{"vent", "a"}, {"pump", "c"}}},
        {"only pending runs", {run("a", "vent", utc(9), true)}, {}},
    };
    for (const Case &c : cases) {
        const QHash<QString, CommandRun> newest = newestRunPerCommand(c.runs);
        // Reduced to ids in an ordered map, so the comparison does not depend on the hash's order.
        // Because whole maps are compared, an entry too many fails as well as one too few.
        std::map<QString, QString> ids;
        for (auto it = newest.begin(); it != newest.end(); ++it)
            ids[it.key()] = it->id;
        EXPECT_EQ(ids, c.newest) << c.what;
    }
}

// The digest is what ties a challenge to the words the user saw, so a difference of one byte has
// to show. The boiler text appears twice, once with a space at each end, and must give two
// digests: trimming before hashing would make them equal.
TEST(ConfirmationDigest, HashesTheUtf8BytesExactlyAsGiven)
{
    // Known values from sha256sum over the same UTF-8 bytes.
    const std::vector<std::pair<QString, const char *>> cases{
        {QString(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {QStringLiteral("Raise boiler 1's water temperature setpoint to 85 °C."),
         "117fd6bd9c93246a8a992816bf4f2ab30bfaccb6590b23e03b649eac2eb0f754"},
        {QStringLiteral(" Raise boiler 1's water temperature setpoint to 85 °C. "),
         "e6847c9d72c9a963fb24ae582384bf7b89e7367e891c6c930b79f6642024883c"},
        {QStringLiteral("Stop pump 3 and hand its duty to pump 1 — discharge pressure dips for about 20 s."),
         "231e1c0e45f0845f00d0bc5f87b7ce9bfc2afeee30a6a6349bfb28e82949542f"},
        // Composed and decomposed forms are different texts: no normalisation.
        {QStringLiteral("Caf\u00e9"), "73473dcc12b763085904a5279d048c4d5b3b008c46f1f32443b99de04aa83a14"},
        {QStringLiteral("Cafe\u0301"), "c42cc7a1ca08364b6fd859fa50d2454730a8236290a423373cc630da77c6d711"},
    };
    for (const auto &[text, digest] : cases)
        EXPECT_EQ(confirmationTextSha256(text), QString::fromLatin1(digest)) << text.toStdString();
}

} // namespace site_command
} // namespace vo::test

// What the command screens say, as pure functions: the step rows a run's
// results make, step titles, PLC values, reasons and check lines, the run
// sheet's banner and start line, the card's last-run, role-gate and not-ready
// lines, and the history's titles and subtitles.

#include "app/features/commands/command_history_sheet.h"
#include "app/features/commands/command_run_sheet.h"
#include "app/features/commands/command_step_rows.h"
#include "app/features/commands/commands_card.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace command_texts {

// boost::json::parse throws on malformed text and as_object throws when the top value is not an
// object, so a typo in a test's JSON fails that test instead of giving empty data. The result is
// returned by value and outlives the parsed temporary.
boost::json::object objectOf(const char *text)
{
    return boost::json::parse(text).as_object();
}

CommandStepResult resultOf(const char *json)
{
    return CommandStepResult::fromJson(objectOf(json));
}

CommandStep stepOf(const char *json)
{
    return CommandStep::fromJson(objectOf(json));
}

CommandRun runOf(const char *json)
{
    return CommandRun::fromJson(objectOf(json));
}

// The date defaults to 16 December 2026, the day most start times in the JSON fall on, and the
// time is UTC like their Z suffix. So at(12) is noon, and a run started at 11:55 is five minutes
// old.
QDateTime at(int h, int mi = 0, int day = 16)
{
    return QDateTime(QDate(2026, 12, day), QTime(h, mi), Qt::UTC);
}

TEST(CommandStepRows, ResultsAloneAreSortedAndALaterResultAtAPositionWins)
{
    // Positions come as 2, 1, 2, 3, 4, so neither order nor uniqueness is given. Five results must
    // make four rows: the two at position 2 share one, and the "ok" that comes later in the list
    // replaces the "failed" before it.
    const std::vector<CommandStepResult> results{
        resultOf(R"({"position":2,"label":"Close drain","status":"failed"})"),
        resultOf(R"({"position":1,"label":"  ","kind":"relay","status":"ok"})"),
        resultOf(R"({"position":2,"label":"Close drain","status":"ok"})"),
        resultOf(R"({"position":3,"kind":"plc_write","status":"ok"})"),
        resultOf(R"({"position":4,"kind":"relay","plc":{"tag":"T1"}})"),
    };
    const std::vector<CommandStepRowSpec> rows = commandStepRows(results, {});
    // An ASSERT and not an EXPECT, because the lines below index the rows and must not run on a
    // shorter vector.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].label, "Step") << "a blank label without a step";
    EXPECT_EQ(rows[1].label, "Close drain");
    EXPECT_EQ(rows[1].result->status, "ok") << "the later of the two results at position 2";
    EXPECT_FALSE(rows[0].isPlc);
    EXPECT_TRUE(rows[2].isPlc) << "by its kind";
    EXPECT_TRUE(rows[3].isPlc) << "by the write it carries";
    // This row's kind is "relay" and it still counts as a PLC row, because its result carries a
    // plc object. Its tag must reach the row from that object, as there is no catalogue step to
    // take it from.
    EXPECT_EQ(rows[3].plc->tag, "T1");
}

TEST(CommandStepRows, CatalogueStepsDecideTheRows)
{
    // Given in reverse, so the order of the rows has to come from the position. The first step
    // listed has no label, and its title is built from device, tag and value: "PLC-2 — T2.SP =
    // 88".
    const std::vector<CommandStep> steps{
        stepOf(R"({"position":2,"device_name":"PLC-2","kind":"plc_write",
                   "plc":{"tag":"T2.SP","value":88,"verify":[{"tag":"T2.SP","equals":88}]}})"),
        stepOf(R"({"position":1,"label":"Open vent","kind":"relay"})"),
    };
    // With steps at hand a result only fills in the row at its own position. Position 1 has a
    // match, position 2 has none, and position 9 belongs to no step and drops out, which leaves
    // two rows.
    const std::vector<CommandStepResult> results{
        resultOf(R"({"position":1,"status":"ok"})"),
        resultOf(R"({"position":9,"status":"failed","label":"Stray"})"),
    };
    const std::vector<CommandStepRowSpec> rows = commandStepRows(results, steps);
    ASSERT_EQ(rows.size(), 2u) << "a result at no step's position is not shown";
    EXPECT_EQ(rows[0].label, "Open vent");
    ASSERT_TRUE(rows[0].result);
    EXPECT_EQ(rows[1].label, "PLC-2 — T2.SP = 88");
    // A step without a result still gets its row. The missing result is what commandStepStateText
    // later words as "Waiting" or "Not run".
    EXPECT_FALSE(rows[1].result);
    EXPECT_TRUE(rows[1].isPlc);
    ASSERT_TRUE(rows[1].plc);
    EXPECT_EQ(rows[1].plc->verify.size(), 1u) << "the step's own write configuration";
}

TEST(CommandStepRows, TitlesFromLabelsAndSteps)
{
    // The cases go down the order of preference. A label wins once trimmed, even over a full relay
    // description. Next come device, kind, number and upper-case mode for relay and co, or device,
    // tag and value for plc_write. A plc_write without its plc object, or another kind, gives the
    // device name alone, and an empty name ends at "Step".
    const std::vector<std::pair<const char *, const char *>> cases{
        {R"({"label":" Open vent ","kind":"relay","device_name":"PLC-2"})", "Open vent"},
        {R"({"kind":"relay","device_name":"PLC-2","n":3,"mode":"on"})", "PLC-2 relay 3 → ON"},
        {R"({"kind":"co","device_name":"RTU-1","n":12,"mode":"pulse"})", "RTU-1 co 12 → PULSE"},
        {R"({"kind":"plc_write","device_name":"PLC-4","plc":{"tag":"dose.run","value":true}})",
         "PLC-4 — dose.run = true"},
        {R"({"kind":"plc_write","device_name":"PLC-4"})", "PLC-4"},
        {R"({"kind":"valve","device_name":""})", "Step"},
        {R"({"kind":"valve","device_name":"Valve 7"})", "Valve 7"},
    };
    for (const auto &[json, title] : cases) {
        // Kept in a named variable because commandStepLabel takes the step by pointer, next to the
        // label taken from the same step.
        const CommandStep step = stepOf(json);
        EXPECT_EQ(commandStepLabel(step.label, &step), QString::fromUtf8(title)) << json;
    }
    EXPECT_EQ(commandStepLabel(QStringLiteral("   "), nullptr), "Step");
}

TEST(CommandStepRows, PlcValuesReasonsAndChecks)
{
    // Whole doubles lose their fraction, negative zero loses its sign, and 1e21 is written out in
    // digits instead of an exponent. Strings keep their quotes, so an empty string shows as "" and
    // the text "5" could not be mistaken for the number 5.
    const std::vector<std::pair<const char *, const char *>> values{
        {"null", "nothing"},    {"true", "true"},   {"false", "false"}, {"5.0", "5"},
        {"-0.0", "0"},          {"2.5", "2.5"},     {"7", "7"},         {"1e21", "1000000000000000000000"},
        {R"("on")", R"("on")"}, {R"("")", R"("")"}, {"[1,2]", "[1,2]"}, {R"({"a":1})", R"({"a":1})"},
    };
    for (const auto &[json, text] : values)
        EXPECT_EQ(plcValueText(boost::json::parse(json)), QString::fromUtf8(text)) << json;

    // A missing code and a blank one both give no text. Known codes are matched after trimming,
    // and an unknown one such as gateway_timeout is shown as it came, so a new code from the
    // backend still tells the user something.
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> reasons{
        {std::nullopt, std::nullopt},
        {QStringLiteral("  "), std::nullopt},
        {QStringLiteral(" verify_failed "), QStringLiteral("PLC did not confirm")},
        {QStringLiteral("stale_or_offline"), QStringLiteral("Values stale or PLC offline")},
        {QStringLiteral("device_not_eligible"), QStringLiteral("Gateway not eligible")},
        {QStringLiteral("gateway_timeout"), QStringLiteral("gateway_timeout")},
    };
    for (const auto &[code, text] : reasons)
        EXPECT_EQ(plcReasonText(code), text) << code.value_or(QStringLiteral("(none)")).toStdString();

    // The expected value comes from "equals" whenever that key is present, even as null: the third
    // case says "nothing" and not 5. "expected" serves when "equals" is absent. Without an
    // "actual", a live state means the tag was read and held nothing, while a stale or absent
    // state means it was not read.
    const std::vector<std::pair<const char *, const char *>> checks{
        {R"({"tag":"T2.SP","equals":92,"actual":92,"ok":true})", "T2.SP — expected 92, read 92"},
        {R"({"tag":"T2.MODE","expected":"AUTO","actual":"MAN","ok":false})",
         R"(T2.MODE — expected "AUTO", read "MAN")"},
        {R"({"tag":"T2.SP","equals":null,"expected":5})", "T2.SP — expected nothing, not read"},
        {R"({"tag":"T2.SP","equals":1,"state":"live"})", "T2.SP — expected 1, read nothing"},
        {R"({"tag":"T2.SP","equals":1,"state":"stale"})", "T2.SP — expected 1, not read"},
    };
    for (const auto &[json, line] : checks)
        EXPECT_EQ(plcCheckLine(PlcCheckRow::fromJson(objectOf(json))), QString::fromUtf8(line)) << json;
}

TEST(CommandStepRows, StateWords)
{
    // The flag says whether the run is still going. It settles the word when there is no result:
    // "Waiting" while live, "Not run" afterwards. A result without a status is "Waiting" too in
    // the live case, and an unknown status appears unchanged.
    const std::vector<std::tuple<const char *, bool, const char *>> cases{
        {nullptr, true, "Waiting"},
        {nullptr, false, "Not run"},
        {R"({"status":"ok"})", false, "Done"},
        {R"({"status":"failed"})", true, "Failed"},
        {R"({"status":"skipped"})", true, "Skipped"},
        {R"({})", true, "Waiting"},
        {R"({"status":"running"})", true, "running"},
    };
    for (const auto &[json, live, word] : cases) {
        // A null pointer becomes no result at all, which is a different case from the empty object
        // "{}", a result that has no status.
        const std::optional<CommandStepResult> result =
            json ? std::optional<CommandStepResult>(resultOf(json)) : std::nullopt;
        EXPECT_EQ(commandStepStateText(result, live), QString::fromUtf8(word)) << (json ? json : "none");
    }
}

TEST(CommandRunSheetTexts, BannerFollowsTheRun)
{
    // No run yet is the time between opening the sheet and the first reading of the run, and it
    // has a banner of its own.
    EXPECT_EQ(commandRunBannerFor(std::nullopt),
              (RunBanner{QStringLiteral("Starting…"), RunBannerTone::primary}));
    // An unlisted status such as "cancelled" falls back to the running banner. A simulated
    // readback in a step changes the text only once the run has succeeded: the same readback under
    // "running" keeps the running text. The simulated banner also takes the primary tone, so it
    // does not look like a real success.
    const std::vector<std::tuple<const char *, const char *, RunBannerTone>> cases{
        {R"({"status":"pending"})", "Sending…", RunBannerTone::primary},
        {R"({"status":"verified"})", "Sending…", RunBannerTone::primary},
        {R"({"status":"running"})", "Running. Each step reports as it finishes.", RunBannerTone::primary},
        {R"({"status":"cancelled"})", "Running. Each step reports as it finishes.", RunBannerTone::primary},
        {R"({"status":"dispatch_unknown"})", "Confirming with the site…", RunBannerTone::primary},
        {R"({"status":"succeeded"})", "Done. Every step succeeded.", RunBannerTone::ok},
        {R"({"status":"partial"})", "Partly done. Some steps failed.", RunBannerTone::warning},
        {R"({"status":"dispatch_failed"})", "Not sent. The command could not be handed to the site.",
         RunBannerTone::warning},
        {R"({"status":"failed"})", "Failed. No step succeeded.", RunBannerTone::alarm},
        {R"({"status":"interrupted"})", "Interrupted. The run was cut short before it finished.",
         RunBannerTone::alarm},
        {R"({"status":"succeeded","step_results":[{"readback":{"simulated":true}}]})", "Simulated run",
         RunBannerTone::primary},
        {R"({"status":"running","step_results":[{"readback":{"simulated":true}}]})",
         "Running. Each step reports as it finishes.", RunBannerTone::primary},
    };
    for (const auto &[json, text, tone] : cases)
        EXPECT_EQ(commandRunBannerFor(runOf(json)), (RunBanner{QString::fromUtf8(text), tone})) << json;
}

TEST(CommandRunSheetTexts, StartLineNamesWhoStartedIt)
{
    // A zone with summer time, so the conversion from UTC shows. In December 14:05Z reads 2:05 PM,
    // while in July 09:05Z reads 10:05 AM, one hour on.
    const QTimeZone zone("Europe/London");
    // Without a start time there is no line at all. The name is trimmed and comes before the
    // email, a blank name gives way to the trimmed email, and a null requested_by drops the "by"
    // part.
    const std::vector<std::pair<const char *, std::optional<QString>>> cases{
        {R"({})", std::nullopt},
        {R"({"started_at":"2026-12-16T14:05:00Z"})", QStringLiteral("Started 2:05 PM")},
        {R"({"started_at":"2026-12-16T09:05:00Z","requested_by":{"name":"  Dana Whitfield ","email":"d@x"}})",
         QStringLiteral("Started 9:05 AM · by Dana Whitfield")},
        {R"({"started_at":"2026-12-16T09:05:00Z","requested_by":{"name":" ","email":" olga@x "}})",
         QStringLiteral("Started 9:05 AM · by olga@x")},
        {R"({"started_at":"2026-07-16T09:05:00Z","requested_by":null})", QStringLiteral("Started 10:05 AM")},
    };
    for (const auto &[json, line] : cases)
        EXPECT_EQ(commandRunStartLine(runOf(json), zone), line) << json;
}

TEST(CommandsCardTexts, LastRunLines)
{
    const QDateTime now = at(12);
    // Runs under way show their state alone, even when start time and user are known. For the
    // others, age and user each drop out when missing. Ages are whole units rounded down: 3 days
    // and 1 hour is "3d". A start 30 seconds after now, as when two clocks differ, reads "0s" and
    // not a negative age.
    const std::vector<std::pair<std::optional<const char *>, const char *>> cases{
        {std::nullopt, "Never run"},
        {R"({"status":"verified","started_at":"2026-12-16T11:59:00Z"})", "Sending…"},
        {R"({"status":"running","started_at":"2026-12-16T11:59:00Z"})", "Running now"},
        {R"({"status":"dispatch_unknown"})", "Confirming with the site…"},
        {R"({"status":"failed"})", "Last run · Failed"},
        {R"({"status":"partial","started_at":"2026-12-16T10:00:00Z","requested_by":{"name":"Dana"}})",
         "Last run 2h ago · Partly done · by Dana"},
        {R"({"status":"succeeded","started_at":"2026-12-16T11:55:00Z","requested_by":{"email":" o@x "}})",
         "Last run 5m ago · Succeeded · by o@x"},
        {R"({"status":"cancelled","started_at":"2026-12-13T11:00:00Z"})", "Last run 3d ago · Unknown"},
        {R"({"status":"dispatch_failed","started_at":"2026-12-16T12:00:30Z"})", "Last run 0s ago · Not sent"},
    };
    for (const auto &[json, line] : cases) {
        const std::optional<CommandRun> run = json ? std::optional<CommandRun>(runOf(*json)) : std::nullopt;
        EXPECT_EQ(lastRunLine(run, now), QString::fromUtf8(line)) << json.value_or("none");
    }
}

TEST(CommandsCardTexts, RoleGateAndNotReadyLines)
{
    EXPECT_EQ(commandRoleGateLine(VoRole::operatorRole), "Needs Operator or above to run");
    EXPECT_EQ(commandRoleGateLine(VoRole::manager), "Needs Manager or above to run");
    EXPECT_EQ(commandRoleGateLine(VoRole::clientAdmin), "Needs Client admin or above to run");

    // Known reasons appear once each, in the order they first occur. Unknown ones are left out
    // beside a known one, and when none is known, or the list is empty, the general line stands
    // in.
    const std::vector<std::pair<QStringList, const char *>> cases{
        {{"tag_placeholder", "tag_placeholder", "gateway_api_not_ready"},
         "Needs the PLC tag · Site gateway not ready"},
        {{"gateway_api_not_ready", "other", "tag_placeholder"}, "Site gateway not ready · Needs the PLC tag"},
        {{"other"}, "Not ready to run yet"},
        {{}, "Not ready to run yet"},
    };
    for (const auto &[reasons, line] : cases)
        EXPECT_EQ(commandNotReadyLine(reasons), QString::fromUtf8(line)) << reasons.join(',').toStdString();
}

TEST(CommandHistoryTexts, TitlesSubtitlesAndWhatIsListed)
{
    const QDateTime now = at(12);
    EXPECT_EQ(historyRunTitle(runOf(R"({"status":"succeeded","started_at":"2026-12-13T11:00:00Z"})"), now),
              "Succeeded · 3d ago");
    EXPECT_EQ(historyRunTitle(runOf(R"({"status":"dispatch_unknown"})"), now), "Confirming with the site…");

    // The two parts are joined by a dot when both exist and stand alone otherwise. With neither
    // there is no subtitle, as opposed to an empty one.
    const std::vector<std::pair<const char *, std::optional<QString>>> subtitles{
        {R"({})", std::nullopt},
        {R"({"source":"tessel","requested_by":{"email":"ops@tessel.example"}})",
         QStringLiteral("by ops@tessel.example · from Tessel")},
        {R"({"source":"tessel"})", QStringLiteral("from Tessel")},
        {R"({"requested_by":{"name":" Dana ","email":"d@x"}})", QStringLiteral("by Dana")},
    };
    for (const auto &[json, line] : subtitles)
        EXPECT_EQ(historyRunSubtitle(runOf(json)), line) << json;

    // The pending run must be left out of the history. The other two are listed earliest start
    // first, 09:00 before 11:00, so a sort by newest start would swap them and fail the test.
    const std::vector<CommandRun> runs{
        runOf(R"({"id":"a","status":"pending"})"),
        runOf(R"({"id":"b","status":"failed","started_at":"2026-12-16T09:00:00Z"})"),
        runOf(R"({"id":"c","status":"succeeded","started_at":"2026-12-16T11:00:00Z"})")};
    const std::vector<CommandRun> listed = historyRuns(runs);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, "b") << "the backend's order, not the start times'";
    EXPECT_EQ(listed[1].id, "c");
}

} // namespace command_texts
} // namespace vo::test

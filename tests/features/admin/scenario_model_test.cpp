/*
 * Checks how a board of demo scenarios is read from JSON and put into words. The text becomes a
 * board together with the instant it was received, and the status, the time left and the grouping
 * are then worked out from that board and a given device time. Because the board carries the
 * backend's clock, an expected value has to be reckoned in server time, not device time. The last
 * tests cover the short time labels and the sentence shown for a refused request.
 */
#include "app/core/error/app_exception.h"
#include "app/core/error/format_error.h"
#include "app/features/scenarios/demo_scenarios_section.h"
#include "app/features/scenarios/orbend_scenario_client.h"
#include "app/features/scenarios/scenario.h"
#include "app/features/scenarios/scenario_status.h"
#include "lib/json/reader.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace scenario_model_test {

using namespace vo;

// A fixed instant used both as the time of receipt and as now. No time passes between the two, so
// any shift in a result comes from the server time in the JSON.
const QDateTime kDevice(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);

ScenarioBoard board(const std::string &json, const QDateTime &receivedAt = kDevice)
{
    return ScenarioBoard::fromJson(boost::json::parse(json), receivedAt);
}

// ISODate writes no milliseconds. The instants passed in fall on whole seconds, so nothing is lost
// on the way through the JSON.
std::string iso(const QDateTime &t)
{
    return t.toString(Qt::ISODate).toStdString();
}

TEST(ScenarioBoardReading, FieldsFallbacksAndShapeErrors)
{
    const ScenarioBoard empty = board("{}");
    EXPECT_TRUE(empty.scenarios.isEmpty());
    EXPECT_EQ(empty.serverNow(kDevice.addSecs(5)), kDevice.addSecs(5)) << "no server time: the local clock";

    // A title that is missing falls back to the key, 90.9 seconds are cut to 90, a null request is
    // no request, and an active that is not text is ignored.
    const ScenarioBoard one = board(R"({"scenarios":[{"key":"k1","duration_s":90.9,"last_request":null}],"active":7})");
    ASSERT_EQ(one.scenarios.size(), 1);
    EXPECT_EQ(one.scenarios.at(0).title, QStringLiteral("k1"));
    EXPECT_EQ(one.scenarios.at(0).duration.count(), 90);
    EXPECT_EQ(scenarioMinutesLabel(one.scenarios.at(0).cooldown), QStringLiteral("0 s"));
    EXPECT_FALSE(one.active);

    // Two kinds of failure are kept apart: a JsonError for an entry of the wrong shape or without
    // its key, and a FormatError for a text that cannot be understood, such as an unknown time or
    // state.
    EXPECT_THROW(board(R"({"scenarios":["text"]})"), json::JsonError);
    EXPECT_THROW(board(R"({"scenarios":[{"title":"no key"}]})"), json::JsonError);
    EXPECT_THROW(board(R"({"server_time":"soon"})"), FormatError);
    // Caught by hand, not with EXPECT_THROW, because the message has to name the state that was
    // not understood.
    try {
        board(R"({"scenarios":[{"key":"k","last_request":{"id":1,"state":"paused"}}]})");
        FAIL() << "an unknown state fails the board";
    } catch (const FormatError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown scenario state \"paused\""));
    }
}

// A start time beyond any instant (a broken or hostile answer) is no start;
// converting it would be undefined behaviour.
TEST(ScenarioBoardReading, AStartNoInstantCanHoldIsNoStart)
{
    // The start times are pasted into the JSON as raw text, so they arrive as numbers, exponent
    // included. 9.3e18 lies just above the largest 64-bit integer, about 9.22e18, while 8.64e15
    // fits and is kept exactly. A fraction of a millisecond is cut off.
    const struct {
        const char *t0;
        std::optional<qint64> read;
    } cases[] = {
        {"1.8e136", std::nullopt},
        {"-1.8e136", std::nullopt},
        {"9.3e18", std::nullopt},
        {"8.64e15", qint64(8'640'000'000'000'000)},
        {"1765000000123.9", qint64(1'765'000'000'123)},
    };
    for (const auto &c : cases) {
        const ScenarioBoard b = board(std::string(R"({"scenarios":[{"key":"k","duration_s":60,)") +
                                      R"("last_request":{"id":1,"state":"running","t0_ms":)" + c.t0 + "}}]}");
        ASSERT_EQ(b.scenarios.size(), 1) << c.t0;
        ASSERT_TRUE(b.scenarios.at(0).lastRequest) << c.t0;
        EXPECT_EQ(b.scenarios.at(0).lastRequest->t0Ms, c.read) << c.t0;
        // Without a start there is nothing to count down from, so the time left is empty and not
        // zero, even though the duration is known.
        if (!c.read) {
            EXPECT_EQ(b.remaining(b.scenarios.at(0), kDevice), std::nullopt) << c.t0;
        }
    }
}

TEST(ScenarioBoardReading, StatusFollowsTheBackendsClock)
{
    // The backend's clock runs 120 s ahead of this device.
    const QDateTime server = kDevice.addSecs(120);
    const qint64 t0 = server.addSecs(-60).toMSecsSinceEpoch(); // started a minute ago by its clock
    // Device time is 9:00 and server time 9:02. "run" started at 9:01 and lasts 360 s, so 300 s
    // are left, shown as 5:00. The cooldown of "cool" ended at 9:01 and is over, while that of
    // "cool2" lasts until 9:10.
    const std::string json =
        R"({"server_time":")" + iso(server) + R"(","scenarios":[
        {"key":"run","title":"Run","duration_s":360,"last_request":{"id":1,"state":"running","t0_ms":)" +
        std::to_string(t0) + R"(}},
        {"key":"cool","cooldown_until":")" + iso(kDevice.addSecs(60)) + R"("},
        {"key":"cool2","cooldown_until":")" + iso(kDevice.addSecs(600)) + R"("},
        {"key":"nostart","last_request":{"id":2,"state":"running"}},
        {"key":"over","duration_s":10,"last_request":{"id":3,"state":"running","t0_ms":)" + std::to_string(t0) + R"(}},
        {"key":"wait","last_request":{"id":4,"state":"requested","detail":{"waiting":"another_active"}}},
        {"key":"edge","last_request":{"id":5,"state":"requested","detail":{"waiting":"live_edge"}}},
        {"key":"odd","last_request":{"id":6,"state":"requested","detail":{"waiting":"operator"}}},
        {"key":"req","last_request":{"id":7,"state":"requested"}},
        {"key":"rej","last_request":{"id":8,"state":"rejected","detail":{"reason":"busy"}}},
        {"key":"rejcool","cooldown_until":")" + iso(kDevice.addSecs(900)) + R"(",
                         "last_request":{"id":9,"state":"rejected","detail":{"reason":"busy"}}},
        {"key":"cancel","last_request":{"id":10,"state":"recovering","cancel_requested":true}},
        {"key":"rec","last_request":{"id":11,"state":"recovering"}},
        {"key":"done","last_request":{"id":12,"state":"done"}}]})";
    const ScenarioBoard b = board(json);
    const QDateTime now = kDevice; // whatever the device clock says
    struct Case {
        const char *key;
        const char *status;
        ScenarioTone tone;
    };
    // "over" ran out 50 s ago and stops at 0:00 instead of going negative. A waiting reason
    // without wording of its own, such as "operator", is shown as it came. A requested cancel
    // outweighs the recovering state.
    const Case cases[] = {
        {"run", "Running \u00b7 5:00 left", ScenarioTone::running},
        {"cool", "Idle", ScenarioTone::idle}, // 60 s ahead here is already past there
        {"nostart", "Running", ScenarioTone::running},
        {"over", "Running \u00b7 0:00 left", ScenarioTone::running},
        {"wait", "Waiting: another scenario is active", ScenarioTone::pending},
        {"edge", "Waiting: the live edge", ScenarioTone::pending},
        {"odd", "Waiting: operator", ScenarioTone::pending},
        {"req", "Requested", ScenarioTone::pending},
        {"rej", "Rejected: busy", ScenarioTone::rejected},
        {"cancel", "Cancelling", ScenarioTone::pending},
        {"rec", "Recovering", ScenarioTone::recovering},
        {"done", "Idle", ScenarioTone::idle},
    };
    for (const Case &c : cases) {
        const auto it = std::find_if(b.scenarios.begin(), b.scenarios.end(),
                                     [&](const Scenario &s) { return s.key == QLatin1String(c.key); });
        // A mistyped key would otherwise lead to reading past the end of the list on the next
        // line.
        ASSERT_NE(it, b.scenarios.end()) << c.key;
        const ScenarioStatus st = scenarioStatusOf(*it, b, now);
        EXPECT_EQ(st.text, QString::fromUtf8(c.status)) << c.key;
        EXPECT_EQ(st.tone, c.tone) << c.key;
    }
    // Kept out of the table because its text ends in a time, so only the beginning is compared. A
    // cooldown still running takes precedence over the rejection.
    const auto rejcool = std::find_if(b.scenarios.begin(), b.scenarios.end(),
                                      [](const Scenario &s) { return s.key == QLatin1String("rejcool"); });
    EXPECT_TRUE(scenarioStatusOf(*rejcool, b, now).text.startsWith(QStringLiteral("Cooldown until ")));
    EXPECT_EQ(scenarioStatusOf(*rejcool, b, now).tone, ScenarioTone::cooldown);

    // A request that is waiting, requested, cancelling or recovering is grouped with the running
    // ones, and each group keeps the board's order. A rejected scenario with no cooldown can be
    // started again, so it is available. The groups add up to the board: 9 + 2 + 3 = 14.
    const ScenarioGroups groups = ScenarioGroups::of(b, now);
    QStringList running, cooling;
    for (const Scenario &s : groups.running)
        running << s.key;
    for (const Scenario &s : groups.cooling)
        cooling << s.key;
    EXPECT_EQ(running, (QStringList{"run", "nostart", "over", "wait", "edge", "odd", "req", "cancel", "rec"}));
    EXPECT_EQ(cooling, (QStringList{"cool2", "rejcool"}));
    EXPECT_EQ(groups.available.size(), 3) << "cool, rej and done";
}

TEST(ScenarioBoardReading, Labels)
{
    using std::chrono::seconds;
    // Minutes are not carried into hours, so 3725 s reads 62:05, and a negative time is shown as
    // 0:00.
    EXPECT_EQ(scenarioClockLabel(seconds(245)), QStringLiteral("4:05"));
    EXPECT_EQ(scenarioClockLabel(seconds(3725)), QStringLiteral("62:05"));
    EXPECT_EQ(scenarioClockLabel(seconds(-3)), QStringLiteral("0:00"));
    // Under a minute the label stays in seconds. Above that it is in minutes with at most one
    // decimal, left out when it is zero: 100 s is 1.67 minutes and reads 1.7, while 600 s reads
    // 10.
    EXPECT_EQ(scenarioMinutesLabel(seconds(45)), QStringLiteral("45 s"));
    EXPECT_EQ(scenarioMinutesLabel(seconds(600)), QStringLiteral("10 min"));
    EXPECT_EQ(scenarioMinutesLabel(seconds(90)), QStringLiteral("1.5 min"));
    EXPECT_EQ(scenarioMinutesLabel(seconds(100)), QStringLiteral("1.7 min"));
    Scenario s;
    s.duration = seconds(180);
    s.recovery = seconds(45);
    s.cooldown = seconds(600);
    EXPECT_EQ(scenarioDurationsLabel(s), QStringLiteral("3 min run \u00b7 45 s recovery \u00b7 10 min cooldown"));
}

// A refusal is told in the backend's words, and a blank detail, which says
// nothing, gives way to the failure's own.
TEST(ScenarioErrorText, ARefusalIsToldInWordsEvenWhenItsDetailIsBlank)
{
    // An empty text, one of blanks and a line break, and no detail at all have to end in the same
    // sentence.
    const struct {
        std::optional<QString> detail;
        QString told;
    } cases[] = {
        {QStringLiteral("That scenario is already running."), QStringLiteral("That scenario is already running.")},
        {QString(), QStringLiteral("Something went wrong. Please try again.")},
        {QStringLiteral("  \n"), QStringLiteral("Something went wrong. Please try again.")},
        {std::nullopt, QStringLiteral("Something went wrong. Please try again.")},
    };
    for (const auto &c : cases) {
        // The wrapped exception says "Not found", a text that must not reach the reader in any of
        // the cases.
        const auto error = std::make_exception_ptr(
            ScenarioException(std::make_shared<ApiException>(QStringLiteral("Not found"), std::nullopt, 404), 404,
                              c.detail));
        EXPECT_EQ(scenarioErrorText(error), c.told) << (c.detail ? c.detail->toStdString() : "no detail");
    }
}

} // namespace scenario_model_test

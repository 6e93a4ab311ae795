// The step-up values as read from the backend's JSON, the failure read from an
// HTTP error, and the words the user is shown for every failure.

#include "app/core/passkeys/passkey_bridge.h"
#include "app/features/stepup/stepup_challenge.h"
#include "lib/json/reader.h"
#include "tests/support/qt_printers.h"

#include <boost/json.hpp>

#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace vo::test {
namespace {

// Turns a fixture into the object that the fromJson readers take. Both parse and as_object throw,
// on malformed text or on a root that is not an object, so a mistyped fixture fails its test
// instead of being read as an empty answer. Use boost::json::parse directly where the root may be
// another kind of value.
boost::json::object objectOf(const char *text)
{
    return boost::json::parse(text).as_object();
}

// Returns an optional so that the result compares directly with the optional instants under test
// and can share a table column with std::nullopt. Fixing the zone to UTC keeps the expected
// instants independent of the time zone of the machine running the tests.
std::optional<QDateTime> utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

TEST(StepUpRungsRead, OffersFollowTheRungsObject)
{
    struct Case {
        const char *json;
        bool passkey, push, sms, email;
        std::optional<QString> smsMasked, emailMasked;
    };
    // Each rung has its own rule. A passkey needs an options object, and an allowCredentials list
    // that is empty withdraws the offer, while a missing or non-list one does not. Push and email
    // need just an object, so email stays offered even with "available":false. SMS needs
    // "available" to be the boolean true; the text "true" is not enough. The masked address is
    // read apart from the offer, so it can be present on an SMS rung that is not offered, and a
    // number there gives none.
    const std::vector<Case> cases{
        {R"({})", false, false, false, false, {}, {}},
        {R"({"passkey":{"options":{"challenge":"c"}}})", true, false, false, false, {}, {}},
        {R"({"passkey":{"options":{"allowCredentials":[]}}})", false, false, false, false, {}, {}},
        {R"({"passkey":{"options":{"allowCredentials":[{"id":"a"}]}}})", true, false, false, false, {}, {}},
        {R"({"passkey":{"options":{"allowCredentials":"all"}}})", true, false, false, false, {}, {}},
        {R"({"passkey":{"options":[1]}})", false, false, false, false, {}, {}},
        {R"({"passkey":true})", false, false, false, false, {}, {}},
        {R"({"push":{}})", false, true, false, false, {}, {}},
        {R"({"push":true})", false, false, false, false, {}, {}},
        {R"({"sms":{"masked":"+44 •••• 12"}})", false, false, false, false, "+44 •••• 12", {}},
        {R"({"sms":{"available":"true","masked":7}})", false, false, false, false, {}, {}},
        {R"({"sms":{"available":true,"masked":"+44 •••• 12"}})",
         false,
         false,
         true,
         false,
         "+44 •••• 12",
         {}},
        {R"({"email":{"available":false,"masked":"j•••@plant.example"}})",
         false,
         false,
         false,
         true,
         {},
         "j•••@plant.example"},
        {R"({"email":{}})", false, false, false, true, {}, {}},
        {R"({"email":"yes","sms":[]})", false, false, false, false, {}, {}},
    };
    for (const Case &c : cases) {
        // Adds the row's JSON to a failure message, since the expectations in the loop share the
        // same lines for all rows.
        SCOPED_TRACE(c.json);
        const StepUpRungs r = StepUpRungs::fromJson(objectOf(c.json));
        EXPECT_EQ(r.passkeyOffered(), c.passkey);
        EXPECT_EQ(r.pushOffered, c.push);
        EXPECT_EQ(r.smsOffered, c.sms);
        EXPECT_EQ(r.emailOffered, c.email);
        EXPECT_EQ(r.smsMasked, c.smsMasked);
        EXPECT_EQ(r.emailMasked, c.emailMasked);
    }
}

TEST(StepUpRungsRead, PushDevicesKeepOnlyObjectsInOrderAndOptionsPassUnchanged)
{
    // The devices list mixes two objects with a string and a null. The string and the null are
    // dropped without leaving gaps, so the fourth element becomes index 1.
    const StepUpRungs r = StepUpRungs::fromJson(objectOf(R"({
        "passkey":{"options":{"rpId":"plant.example","allowCredentials":[{"id":"a","type":"public-key"}]}},
        "push":{"devices":[{"device_id":"d1","label":"Pixel","platform":"android"}, "d2", null,
                           {"device_id":7,"label":null}]}})"));
    // Fatal on purpose: the next expectation dereferences the optional, which would be undefined
    // if it were empty. The size check before indexing pushDevices below has the same role.
    ASSERT_TRUE(r.passkeyOptions);
    EXPECT_EQ(*r.passkeyOptions,
              objectOf(R"({"rpId":"plant.example","allowCredentials":[{"id":"a","type":"public-key"}]})"));
    ASSERT_EQ(r.pushDevices.size(), 2u);
    EXPECT_EQ(r.pushDevices[0], (StepUpApprovalDevice{"d1", "Pixel", "android"}));
    // Device members are read leniently as text: the number 7 becomes "7", and a null label and an
    // absent platform both become empty strings, so an odd member does not cost the user the
    // device.
    EXPECT_EQ(r.pushDevices[1], (StepUpApprovalDevice{"7", "", ""}));

    // A "devices" member that is an object rather than a list yields no devices and does not
    // throw.
    EXPECT_TRUE(StepUpRungs::fromJson(objectOf(R"({"push":{"devices":{"d1":{}}}})")).pushDevices.empty());
}

TEST(StepUpChallengeRead, MembersAndMissingRungs)
{
    const StepUpChallenge c = StepUpChallenge::fromJson(objectOf(
        R"({"challenge_id":"ch-1","run_id":"run-9","expires_at":60.25,"confirmation_text":"Open vent 3?",
            "rungs":{"email":{}}})"));
    EXPECT_EQ(c.challengeId, "ch-1");
    EXPECT_EQ(c.runId, "run-9");
    // 60.25 seconds after the epoch is one minute plus 250 ms, so the fraction has to survive the
    // conversion to milliseconds.
    EXPECT_EQ(c.expiresAt, utc(1970, 1, 1, 0, 1, 0, 250));
    EXPECT_EQ(c.confirmationText, "Open vent 3?");
    EXPECT_TRUE(c.rungs.emailOffered);

    // Read as text; "text or none" only from strings; no rungs are the empty rungs.
    const StepUpChallenge bare =
        StepUpChallenge::fromJson(objectOf(R"({"challenge_id":42,"run_id":42,"rungs":"all"})"));
    // The same number 42 is read in two ways: the challenge id is required text, so it becomes
    // "42", while the run id is optional and taken from strings alone, so it becomes none. A null
    // or unusable required text becomes "" rather than failing the read.
    EXPECT_EQ(bare.challengeId, "42");
    EXPECT_EQ(bare.runId, std::nullopt);
    EXPECT_EQ(bare.expiresAt, std::nullopt);
    EXPECT_EQ(bare.rungs, StepUpRungs{});
    EXPECT_FALSE(bare.rungs.passkeyOffered());
    EXPECT_EQ(StepUpChallenge::fromJson(objectOf(R"({"challenge_id":null})")).challengeId, "");
}

TEST(StepUpInstants, EpochSecondsOrIsoText)
{
    struct Case {
        // Held as a JSON value rather than as text, so that a row can carry infinity, which JSON
        // text cannot spell.
        boost::json::value value;
        std::optional<QDateTime> instant;
    };
    // Numbers are epoch seconds kept to the millisecond: 0.0004 s is 0.4 ms and lands on the epoch
    // itself, and -1.5 lands 1.5 s before midnight, at 23:59:58.500. Text is trimmed and read as
    // an ISO instant with its offset applied, so 01:00+01:00 is midnight UTC. A number written as
    // text, such as "60.25", is not taken for epoch seconds. Whatever cannot be read gives none
    // instead of an error.
    const std::vector<Case> cases{
        {60.25, utc(1970, 1, 1, 0, 1, 0, 250)},
        {1773480600, utc(2026, 3, 14, 9, 30)},
        {0.0004, utc(1970, 1, 1, 0, 0)},
        {-1.5, utc(1969, 12, 31, 23, 59, 58, 500)},
        {"2026-03-14T01:00:00+01:00", utc(2026, 3, 14, 0, 0)},
        {"  2026-03-14T09:30:00.5Z ", utc(2026, 3, 14, 9, 30, 0, 500)},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"soon", std::nullopt},
        {"60.25", std::nullopt},
        {true, std::nullopt},
        {nullptr, std::nullopt},
        {boost::json::array{1}, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(boost::json::serialize(c.value));
        EXPECT_EQ(parseStepUpUtc(&c.value), c.instant);
    }
    // The parameter is a pointer so that an absent member can be passed as a null pointer; it
    // gives none, just as a JSON null does in the table.
    EXPECT_EQ(parseStepUpUtc(nullptr), std::nullopt);
}

TEST(StepUpInstants, ANumberBeyondAnyDateFailsTheWholeRead)
{
    // Finite but out of range, so it throws, whereas infinity in the table above gives none. The
    // 1e17 used below is 1e20 ms, more than a signed 64-bit count of milliseconds can hold (about
    // 9.2e18). The JsonError must leave fromJson as well: a challenge with a valid id is still
    // rejected whole rather than returned without its expiry.
    const boost::json::value huge = 1e300;
    EXPECT_THROW(parseStepUpUtc(&huge), json::JsonError);
    EXPECT_THROW(StepUpChallenge::fromJson(objectOf(R"({"challenge_id":"c","expires_at":1e17})")),
                 json::JsonError);
    EXPECT_THROW(StepUpInfo::fromJson(objectOf(R"({"expires_at":-1e17})")), json::JsonError);
}

TEST(StepUpAnswers, StatusVerifiedCodeAndPushAnswers)
{
    struct StatusCase {
        const char *json;
        StepUpStatus status;
        bool verified, denied, expired;
    };
    // "consumed" counts as verified here, because a spent challenge must have been verified first.
    // Status words and rung names are matched exactly: "Verified" sets none of the three flags,
    // and "SMS", "passkey " with its trailing blank and the number 1 all leave the rung empty. An
    // unknown status keeps its text and matches no predicate, so it behaves like "pending".
    const std::vector<StatusCase> statuses{
        {R"({"status":"verified","verified_rung":"sms","run_id":"r1"})",
         {"verified", StepUpRung::sms, "r1"},
         true,
         false,
         false},
        {R"({"status":"consumed","verified_rung":"push"})",
         {"consumed", StepUpRung::push, {}},
         true,
         false,
         false},
        {R"({"status":"denied","verified_rung":"SMS"})", {"denied", {}, {}}, false, true, false},
        {R"({"status":"expired","verified_rung":1})", {"expired", {}, {}}, false, false, true},
        {R"({"status":"pending","verified_rung":"passkey "})", {"pending", {}, {}}, false, false, false},
        {R"({"status":"Verified"})", {"Verified", {}, {}}, false, false, false},
        {R"({})", {"", {}, {}}, false, false, false},
    };
    for (const StatusCase &c : statuses) {
        SCOPED_TRACE(c.json);
        const StepUpStatus s = StepUpStatus::fromJson(objectOf(c.json));
        // Compares status, rung and run id in one go, so a row must spell out an empty rung or run
        // id for the members it expects to be missing.
        EXPECT_EQ(s, c.status);
        EXPECT_EQ(s.isVerified(), c.verified);
        EXPECT_EQ(s.isDenied(), c.denied);
        EXPECT_EQ(s.isExpired(), c.expired);
        // The approving device's view reads the same words the same way.
        const StepUpInfo info = StepUpInfo::fromJson(objectOf(c.json));
        EXPECT_EQ(info.isVerified(), c.verified);
        EXPECT_EQ(info.isDenied(), c.denied);
        EXPECT_EQ(info.isExpired(), c.expired);
    }

    // StepUpVerified is stricter than StepUpStatus: just "verified" passes, and "consumed" does
    // not. Keep the two predicates apart when changing either one.
    EXPECT_TRUE(StepUpVerified::fromJson(objectOf(R"({"status":"verified","run_id":"r2"})")).isVerified());
    EXPECT_EQ(StepUpVerified::fromJson(objectOf(R"({"status":"verified","run_id":"r2"})")).runId, "r2");
    EXPECT_FALSE(StepUpVerified::fromJson(objectOf(R"({"status":"consumed"})")).isVerified());
    EXPECT_FALSE(StepUpVerified::fromJson(objectOf(R"({})")).isVerified());

    using std::chrono::seconds;
    // Waits are cut to whole seconds, so 42.9 becomes 42, and a wait given as text counts as 0.
    // "sent" must be the boolean true. Unlike the masked number of an SMS rung, "masked" is read
    // here as plain text, so 5 becomes "5" and a missing one becomes "".
    EXPECT_EQ(StepUpCodeSent::fromJson(objectOf(R"({"sent":true,"masked":"j•••@x","resend_after_s":42.9})")),
              (StepUpCodeSent{true, "j•••@x", seconds(42)}));
    EXPECT_EQ(StepUpCodeSent::fromJson(objectOf(R"({"sent":"true","masked":5,"resend_after_s":"30"})")),
              (StepUpCodeSent{false, "5", seconds(0)}));
    EXPECT_EQ(StepUpCodeSent::fromJson(objectOf(R"({})")), (StepUpCodeSent{false, "", seconds(0)}));

    EXPECT_EQ(StepUpPushSent::fromJson(objectOf(R"({"sent":2.7})")).sent, 2);
    EXPECT_EQ(StepUpPushSent::fromJson(objectOf(R"({"sent":"2"})")).sent, 0);
    EXPECT_EQ(StepUpPushSent::fromJson(objectOf(R"({})")).sent, 0);
    // 1e12 does not fit an int, and converting such a double directly is undefined in C++, so the
    // count is held at the int maximum. Fractions are cut (2.7 gives 2), and text or a missing
    // member gives 0.
    EXPECT_EQ(StepUpPushSent::fromJson(objectOf(R"({"sent":1e12})")).sent, std::numeric_limits<int>::max());
}

TEST(StepUpInfoRead, TheApprovingDevicesView)
{
    const StepUpInfo info = StepUpInfo::fromJson(objectOf(R"({
        "status":"pending","purpose":"command","client":"north-works",
        "command":{"label":"Open vent","description":"Vents tank 3","steps":[
            {"label":"Open vent","device_name":"PLC-2","kind":"relay","n":3,"mode":"on"}, "Wait 5 s", null]},
        "requested_from":{"device_label":"Jo's laptop","platform":"linux","ip_masked":"10.0.•.•"},
        "expires_at":"2026-03-14T09:35:00Z"})"));
    EXPECT_EQ(info.status, "pending");
    EXPECT_EQ(info.purpose, "command");
    EXPECT_EQ(info.client, "north-works");
    EXPECT_EQ(info.label, "Open vent");
    EXPECT_EQ(info.description, "Vents tank 3");
    // One line per step, in order: the object is composed into label, target and mode, the string
    // is used as it is, and the null still takes its place as an empty line, so the list keeps the
    // length of the backend's steps.
    EXPECT_EQ(info.steps, (QStringList{"Open vent — PLC-2 relay 3 → ON", "Wait 5 s", ""}));
    EXPECT_EQ(info.deviceLabel, "Jo's laptop");
    EXPECT_EQ(info.platform, "linux");
    EXPECT_EQ(info.ipMasked, "10.0.•.•");
    EXPECT_EQ(info.expiresAt, utc(2026, 3, 14, 9, 35));
    EXPECT_EQ(info.passkeyOptions, std::nullopt);

    // Members of the wrong kind are treated as absent: "command" as text and "requested_from" as a
    // list give no label, steps or device. The purpose is required text and becomes "", while the
    // label and device label are optional and become none.
    const StepUpInfo bare =
        StepUpInfo::fromJson(objectOf(R"({"command":"reboot","requested_from":[],"purpose":null})"));
    EXPECT_EQ(bare.purpose, "");
    EXPECT_EQ(bare.label, std::nullopt);
    EXPECT_TRUE(bare.steps.isEmpty());
    EXPECT_EQ(bare.deviceLabel, std::nullopt);
    EXPECT_TRUE(StepUpInfo::fromJson(objectOf(R"({"command":{"steps":"one"}})")).steps.isEmpty());
}

TEST(StepUpInfoRead, PasskeyOptionsFromTheFirstPlaceThatHoldsAnObject)
{
    struct Case {
        const char *json;
        // No value means that the read must find no options at all, which differs from finding an
        // empty object.
        std::optional<const char *> options;
    };
    // The search order is "passkey_options" if it is an object, then the top-level "passkey", then
    // the one under "rungs". A "passkey_options" of the wrong kind is passed over, but a top-level
    // "passkey" of the wrong kind ends the search; only null or absence lets the search go on to
    // "rungs".
    const std::vector<Case> cases{
        {R"({"passkey_options":{"a":1},"passkey":{"options":{"b":1}}})", R"({"a":1})"},
        {R"({"passkey_options":"x","passkey":{"options":{"b":1}}})", R"({"b":1})"},
        {R"({"passkey":{"options":{"b":1}},"rungs":{"passkey":{"options":{"c":1}}}})", R"({"b":1})"},
        {R"({"passkey":null,"rungs":{"passkey":{"options":{"c":1}}}})", R"({"c":1})"},
        {R"({"rungs":{"passkey":{"options":{"c":1}}}})", R"({"c":1})"},
        // A top-level "passkey" that is there (not null) is the one consulted.
        {R"({"passkey":{},"rungs":{"passkey":{"options":{"c":1}}}})", std::nullopt},
        {R"({"passkey":"off","rungs":{"passkey":{"options":{"c":1}}}})", std::nullopt},
        {R"({"rungs":{"passkey":{"options":[]}}})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const StepUpInfo info = StepUpInfo::fromJson(objectOf(c.json));
        if (c.options) {
            ASSERT_TRUE(info.passkeyOptions);
            EXPECT_EQ(*info.passkeyOptions, objectOf(*c.options));
        } else {
            EXPECT_EQ(info.passkeyOptions, std::nullopt);
        }
    }
}

TEST(StepUpStepLines, LabelTargetAndMode)
{
    struct Case {
        const char *step;
        QString line;
    };
    // A line is label, " — ", target, " → ", mode. The target joins device name, kind and n with
    // blanks; parts are trimmed and blank ones left out with their separators. A mode without a
    // target follows the label after the dash ("Reset — AUTO"), and the arrow appears only after a
    // target. The number is cut towards zero, so 3.9 gives 3 and -2.5 gives -2, and an n given as
    // text is ignored. Steps that are not objects are turned into text, a list being joined with
    // commas.
    const std::vector<Case> cases{
        {R"({"label":"Open vent","device_name":"PLC-2","kind":"relay","n":3,"mode":"on"})",
         "Open vent — PLC-2 relay 3 → ON"},
        {R"("Drain line 2")", "Drain line 2"},
        {R"(null)", ""},
        {R"(12.5)", "12.5"},
        {R"(false)", "false"},
        {R"(["a","b"])", "a,b"},
        {R"({"label":"  Close valve  "})", "Close valve"},
        {R"({"mode":"off"})", "OFF"},
        {R"({"device_name":" PLC-2 ","n":3.9})", "PLC-2 3"},
        {R"({"n":-2.5,"kind":" "})", "-2"},
        {R"({"n":"3","kind":"relay"})", "relay"},
        {R"({"label":"  ","kind":"relay","mode":" on "})", "relay → ON"},
        {R"({"label":"Reset","mode":"auto"})", "Reset — AUTO"},
        {R"({"device_name":7,"mode":true})", "7 → TRUE"},
        {R"({})", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        // Parsed directly rather than through objectOf, because a step may be any JSON value,
        // including null or a bare string.
        EXPECT_EQ(stepUpStepLine(boost::json::parse(c.step)), c.line);
    }
}

TEST(StepUpFailures, TextFormAndTheFailuresStepUpRaisesItself)
{
    struct Case {
        StepUpException e;
        QString text;
    };
    // The form is status, code and message, with "null" for a missing status and "-" for a missing
    // code. In the last two rows the detail "Wrong code" is preferred to the cause's own message,
    // and the cause's message is used when there is no detail.
    const std::vector<Case> cases{
        {StepUpException::challengeExpired(), "StepUpException(410, challenge_expired: Challenge expired)"},
        {StepUpException::challengeSpent(), "StepUpException(409, challenge_consumed: Challenge spent)"},
        {StepUpException::unexpectedAnswer(), "StepUpException(null, -: Unexpected response)"},
        {StepUpException::rungUnavailable(), "StepUpException(null, rung_unavailable: Unexpected response)"},
        {StepUpException(std::make_shared<ApiException>("API error: 400"), 400, "code_invalid", "Wrong code"),
         "StepUpException(400, code_invalid: Wrong code)"},
        {StepUpException(std::make_shared<NetworkException>("No network connection"), {}, {}, {}),
         "StepUpException(null, -: No network connection)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.e.toString(), c.text);
        // what() must carry the same text as toString(), so that code catching it as a plain
        // std::exception logs the same words.
        EXPECT_EQ(QString::fromStdString(c.e.what()), c.text);
    }
    // The logged form says "Unexpected response", but the user gets worded advice instead. The two
    // failures differ just in the code: without one the general text is used, and
    // "rung_unavailable" selects its own.
    EXPECT_EQ(stepUpErrorText(std::make_exception_ptr(StepUpException::unexpectedAnswer())),
              "Couldn't verify. Try again.");
    EXPECT_EQ(stepUpErrorText(std::make_exception_ptr(StepUpException::rungUnavailable())),
              "That way of verifying isn't available right now. Try another.");
}

// Builds the error for an HTTP answer with an error status, filling both the raw body and the
// parsed JSON. The body must be valid JSON because parse throws otherwise; an unreadable answer
// therefore has to be put together by hand, as the garbled case below does.
http::TransportError refusal(int status, const char *body)
{
    http::TransportError e(http::TransportError::Kind::BadResponse,
                           http::Request::post(QUrl(QStringLiteral("/stepup/c/code/verify"))));
    http::Response r;
    r.status = status;
    r.body = body;
    r.json = boost::json::parse(body);
    e.response = r;
    return e;
}

TEST(StepUpFailures, ReadFromTheErrorBody)
{
    using std::chrono::seconds;
    struct Case {
        int status;
        const char *body;
        std::optional<QString> code, detail;
        std::optional<int> attempts;
        std::optional<seconds> retry;
    };
    // Members are looked up in a nested "detail" object first and then at the top level, and null
    // counts as absent. For the wait, the name outranks the place: "retry_after_s" is tried in
    // both places before "resend_after_s", so a top-level retry of 5 beats a nested resend of 6.
    // When "detail" is a string, it is the detail itself and the code comes from the top level. A
    // body that is not an object yields no members.
    const std::vector<Case> cases{
        {400,
         R"({"detail":{"code":"code_invalid","detail":"Wrong code","attempts_left":2}})",
         "code_invalid",
         "Wrong code",
         2,
         {}},
        {429, R"({"code":"resend_cooldown","resend_after_s":42})", "resend_cooldown", {}, {}, seconds(42)},
        {409,
         R"({"detail":{"code":"challenge_busy","retry_after_s":3},"retry_after_s":9})",
         "challenge_busy",
         {},
         {},
         seconds(3)},
        {400, R"({"detail":{"attempts_left":null},"attempts_left":4.8})", {}, {}, 4, {}},
        // A member that is there decides, even when it is no number.
        {400, R"({"detail":{"attempts_left":"2"},"attempts_left":3})", {}, {}, {}, {}},
        {429,
         R"({"detail":{"retry_after_s":null,"resend_after_s":6},"resend_after_s":5})",
         {},
         {},
         {},
         seconds(6)},
        {429, R"({"detail":{"resend_after_s":6},"retry_after_s":5})", {}, {}, {}, seconds(5)},
        {410,
         R"({"detail":"Challenge has expired","code":"challenge_expired"})",
         "challenge_expired",
         "Challenge has expired",
         {},
         {}},
        {502, R"(["bad gateway"])", {}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        const StepUpException e = stepUpFailure(refusal(c.status, c.body));
        // The status comes from the response and not from the body, so it is there even for the
        // 502 row, whose body holds nothing usable.
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.detail, c.detail);
        EXPECT_EQ(e.attemptsLeft, c.attempts);
        EXPECT_EQ(e.retryAfter, c.retry);
        ASSERT_TRUE(e.cause);
    }
}

TEST(StepUpFailures, TheCauseIsTheMappedTransportError)
{
    const http::Request request = http::Request::get(QUrl(QStringLiteral("/stepup/c/status")));
    // No response is attached, so there is no status, code or detail to read, and the user's words
    // must come from the mapped cause alone.
    const StepUpException offline =
        stepUpFailure(http::TransportError(http::TransportError::Kind::Connection, request));
    EXPECT_EQ(offline.status, std::nullopt);
    EXPECT_EQ(offline.code, std::nullopt);
    EXPECT_EQ(offline.detail, std::nullopt);
    EXPECT_TRUE(dynamic_cast<const NetworkException *>(offline.cause.get()));
    EXPECT_EQ(stepUpErrorText(std::make_exception_ptr(offline)), "Check your connection and try again.");

    const StepUpException readOnly = stepUpFailure(
        refusal(403, R"({"detail":{"code":"impersonating_read_only","detail":"Viewing as Jo"}})"));
    // The backend's code decides the reason kept in the cause, which lets the wording tell a
    // read-only refusal from an ordinary missing permission. The pointer is null if the cause has
    // another type, hence the fatal check before it is used.
    const auto *auth = dynamic_cast<const AuthException *>(readOnly.cause.get());
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->reason, AuthFailureReason::actingReadOnly);

    // An answer that does not parse is no connection trouble.
    http::TransportError garbled(http::TransportError::Kind::Unknown, request,
                                 QStringLiteral("The answer is not valid JSON"));
    // The inner FormatError marks a parsing failure: the server did answer, with status 200 and a
    // body that breaks off. The user must therefore not be told to check the connection, and the
    // status is still kept.
    garbled.inner = std::make_exception_ptr(http::FormatError("unexpected end"));
    http::Response r;
    r.status = 200;
    r.body = "{\"status\":";
    garbled.response = r;
    const StepUpException unreadable = stepUpFailure(garbled);
    EXPECT_EQ(unreadable.status, 200);
    EXPECT_EQ(stepUpErrorText(std::make_exception_ptr(unreadable)), "Couldn't verify. Try again.");
}

// Builds a failure with a fixed status of 400 so that a row names just what it varies. The default
// cause is an ApiException, which has no wording of its own and falls through to the general text;
// pass another cause to test how the cause is worded.
StepUpException refused(std::optional<QString> code, std::optional<QString> detail = {},
                        std::optional<int> attempts = {}, std::optional<std::chrono::seconds> retry = {},
                        AppExceptionPtr cause = std::make_shared<ApiException>("API error: 400"))
{
    return StepUpException(std::move(cause), 400, std::move(code), std::move(detail), attempts, retry);
}

TEST(StepUpWording, EveryCodeHasItsText)
{
    struct Case {
        const char *code;
        QString text;
    };
    // These rows carry a code and nothing else, so they fix the wording used when extras are
    // missing: "code_invalid" without a count, "resend_cooldown" without a wait and
    // "role_insufficient" without a detail.
    const std::vector<Case> cases{
        {"not_while_acting", "You can't do this while viewing as someone else."},
        {"factors_not_ready", "Set up two-step verification first."},
        {"command_not_available", "This command is no longer available."},
        {"command_changed", "This command changed since you confirmed it. Start again."},
        {"role_insufficient", "Your role cannot run this command. Nothing was sent."},
        {"command_incomplete",
         "This command isn't ready to run yet — its setup at the site isn't finished. Nothing was sent."},
        {"challenge_expired", "This verification expired. Start again."},
        {"challenge_consumed", "This verification was already used. Start again."},
        {"code_invalid", "That code isn't right."},
        {"too_many_attempts", "Too many tries. Start again."},
        {"rung_unavailable", "That way of verifying isn't available right now. Try another."},
        {"passkey_invalid", "This device's passkey wasn't accepted. Try another way."},
        {"stepup_unavailable", "Verification is unavailable right now. Try again in a moment."},
        {"resend_cooldown", "Wait a moment before sending another code."},
        {"dispatch_failed",
         "The command was not sent to the site, so nothing changed. Start again to try once more."},
        {"dispatch_unknown",
         "The command may or may not have reached the site. Its record is being confirmed — "
         "check the run before trying again."},
        {"challenge_busy", "This verification is already being completed. Try again in a moment."},
        {"send_failed", "We couldn't send the code. Try again, or choose another way."},
        {"stepup_required", "Verify it is you first, then try again."},
        {"passkey_not_found", "That passkey isn't on your account any more. Try another way."},
        {"phone_invalid", "That mobile number isn't valid. Check it and try again."},
        {"passkey_login_disabled", "Passkey sign-in is turned off for this account. Use your password."},
        {"email_required", "Your account has no email address. Ask an admin to add one, then try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(stepUpErrorText(std::make_exception_ptr(refused(QString::fromLatin1(c.code)))), c.text);
        // A known code speaks for itself, whatever detail the backend added
        // (but for the one code whose text is the detail).
        if (QLatin1String(c.code) != QLatin1String("role_insufficient")) {
            EXPECT_EQ(
                stepUpErrorText(std::make_exception_ptr(refused(QString::fromLatin1(c.code), "Internal"))),
                c.text);
        }
    }
}

TEST(StepUpWording, CountsWaitsDetailsAndCauses)
{
    using std::chrono::seconds;
    const AppExceptionPtr api = std::make_shared<ApiException>("API error: 500");
    struct Case {
        const char *name;
        StepUpException e;
        QString text;
    };
    // The text is chosen in order: a known code, then a detail that is not blank, then the cause.
    // For "code_invalid" a count of 2 is plural and 1 is singular, and zero or less gives the
    // words of "too_many_attempts", so a negative count is never shown. Details are trimmed, and
    // one of blanks alone counts as missing. Codes are case-sensitive, so "CHALLENGE_EXPIRED" is
    // an unknown code and gets the general text.
    const std::vector<Case> cases{
        {"two tries", refused("code_invalid", {}, 2), "That code isn't right. 2 tries left."},
        {"one try", refused("code_invalid", {}, 1), "That code isn't right. 1 try left."},
        {"no tries", refused("code_invalid", {}, 0), "Too many tries. Start again."},
        {"below zero", refused("code_invalid", {}, -3), "Too many tries. Start again."},
        {"cool-down", refused("resend_cooldown", {}, {}, seconds(42)), "You can send a new code in 42s."},
        {"role with detail", refused("role_insufficient", "  Only managers run this.  "),
         "Only managers run this."},
        {"role with blank detail", refused("role_insufficient", "   "),
         "Your role cannot run this command. Nothing was sent."},
        {"unknown code, detail", refused("site_offline", "  Site offline  "), "Site offline"},
        {"no code, detail", refused({}, "Site offline"), "Site offline"},
        {"codes are exact", refused("CHALLENGE_EXPIRED"), "Couldn't verify. Try again."},
        {"unknown code, offline",
         refused("x", {}, {}, {}, std::make_shared<NetworkException>("No network connection")),
         "Check your connection and try again."},
        {"no code, blank detail, offline",
         refused({}, "  ", {}, {}, std::make_shared<NetworkException>("Connection timed out")),
         "Check your connection and try again."},
        {"read-only cause",
         refused({}, {}, {}, {},
                 std::make_shared<AuthException>("Viewing as Jo — actions are off",
                                                 AuthFailureReason::actingReadOnly)),
         "Viewing as Jo — actions are off"},
        {"forbidden cause",
         refused({}, {}, {}, {},
                 std::make_shared<AuthException>("Forbidden", AuthFailureReason::unauthorized)),
         "You don't have permission to do this."},
        {"expired session cause",
         refused({}, {}, {}, {}, std::make_shared<AuthException>("Unauthorized", AuthFailureReason::expired)),
         "Couldn't verify. Try again."},
        {"server error", refused({}, {}, {}, {}, api), "Couldn't verify. Try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stepUpErrorText(std::make_exception_ptr(c.e)), c.text);
    }
}

TEST(StepUpWording, OtherErrorsByType)
{
    struct Case {
        const char *name;
        std::exception_ptr error;
        // No value means that nothing is to be shown, which is how a passkey prompt cancelled by
        // the user is told apart from a failure.
        std::optional<QString> text;
    };
    // Here the errors stand alone, not as the cause of a StepUpException, and that changes one
    // outcome: a plain "unauthorized" AuthException gets the general text, whereas the same
    // exception as a cause says that permission is missing. Each error is stored under its
    // concrete type, since make_exception_ptr copies by static type and the wording depends on the
    // type. The int shows that a thrown value outside std::exception is also given the general
    // text.
    const std::vector<Case> cases{
        {"passkey failure",
         std::make_exception_ptr(PasskeyFailure("The passkey was not accepted.", "invalid")),
         "The passkey was not accepted."},
        {"passkey unavailable",
         std::make_exception_ptr(PasskeyUnavailableException("Passkeys aren't available.")),
         "Passkeys aren't available."},
        {"passkey cancelled", std::make_exception_ptr(PasskeyCancelledException()), std::nullopt},
        {"read-only gate", std::make_exception_ptr(ActingReadOnlyException("You're viewing as Jo")),
         "You're viewing as Jo"},
        {"read-only refusal",
         std::make_exception_ptr(AuthException("Viewing as Jo", AuthFailureReason::actingReadOnly)),
         "Viewing as Jo"},
        {"other auth failure",
         std::make_exception_ptr(AuthException("Forbidden", AuthFailureReason::unauthorized)),
         "Couldn't verify. Try again."},
        {"network", std::make_exception_ptr(NetworkException("No network connection")),
         "Check your connection and try again."},
        {"malformed answer", std::make_exception_ptr(json::JsonError("expires_at", "beyond dates")),
         "Couldn't verify. Try again."},
        {"anything else", std::make_exception_ptr(std::runtime_error("boom")), "Couldn't verify. Try again."},
        {"not an exception", std::make_exception_ptr(42), "Couldn't verify. Try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stepUpErrorText(c.error), c.text);
    }
}

} // namespace
} // namespace vo::test

/*
 * Checks how a wire timestamp becomes a UTC instant, how account states map to names and flags,
 * and how a last-active instant turns into wording and an avatar presence. Most tests are tables
 * that pair an input with its expected result. The current moment is an argument throughout, so
 * results do not depend on when the tests run. The wording functions also take a zone, which
 * settles calendar days and clock times, and a flag that picks the text when there is no instant.
 */
#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/formats/last_active.h"
#include "app/domain/entities/account_state.h"
#include "app/domain/entities/wire_instant.h"

#include "tests/support/qt_printers.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

namespace {

using namespace vo;

// Time fields left out are zero, so utcAt(2028, 2, 29, 10) is 10:00 exactly; milliseconds come
// last and need the seconds spelled out before them.
QDateTime utcAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

const QTimeZone kUtc = QTimeZone::utc();
const QTimeZone kBerlin("Europe/Berlin");

TEST(WireInstantStrict, ReadsWhatTheBackendSends)
{
    // The offset is subtracted to reach UTC: 10:30 at +02:00 is 08:30, and 18:30 on the 11th at
    // -14:00 is 08:30 on the 12th. Text without a zone is read as UTC. The rows also mark the
    // limits: 14:00 is the widest offset, nine fraction digits pass and ten do not, and a small z
    // is accepted but a small t is not.
    const std::pair<const char *, std::optional<QDateTime>> cases[] = {
        {"2026-10-12T08:30:00Z", utcAt(2026, 10, 12, 8, 30)},
        {"2026-10-12 08:30", utcAt(2026, 10, 12, 8, 30)},
        {"2026-10-12T10:30:00.123456789+02:00", utcAt(2026, 10, 12, 8, 30, 0, 123)},
        {"2026-10-12T10:30:00+0200", utcAt(2026, 10, 12, 8, 30)},
        {"  2026-10-12T08:30:00z  ", utcAt(2026, 10, 12, 8, 30)},
        {"2026-10-12T22:30:00+14:00", utcAt(2026, 10, 12, 8, 30)},
        {"2026-10-11T18:30:00-14:00", utcAt(2026, 10, 12, 8, 30)},
        {"2028-02-29T10:00:00Z", utcAt(2028, 2, 29, 10)},
        // Refused: no such date, out-of-range fields, loose forms the time module would take.
        {"2026-02-29T10:00:00Z", std::nullopt},
        {"2026-04-31T10:00:00Z", std::nullopt},
        {"2026-13-01T10:00:00Z", std::nullopt},
        {"2026-10-12T24:00:00Z", std::nullopt},
        {"2026-10-12", std::nullopt},
        {"2026-10-12T10:30:00+15:00", std::nullopt},
        {"2026-10-12T10:30:00+14:01", std::nullopt},
        {"2026-10-12T10:30:00+05:60", std::nullopt},
        {"2026-10-12T10:30:00+02", std::nullopt},
        {"2026-10-12t10:30:00Z", std::nullopt},
        {"2026-10-12T10:30:00,5Z", std::nullopt},
        {"2026-10-12T10:30:00.1234567890Z", std::nullopt},
        {"2026-10-12T10:30:60Z", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        const auto got = parseWireInstant(QString::fromUtf8(text));
        EXPECT_EQ(got, expected) << text;
        if (got) {
            // QDateTime equality compares moments whatever their time spec, so the result being in
            // UTC needs its own check.
            EXPECT_EQ(got->timeSpec(), Qt::UTC) << text;
        }
        // The same through JSON.
        EXPECT_EQ(parseWireInstant(boost::json::value(text)), expected) << text;
    }
    // Only a JSON string can hold an instant. A bare number is not taken as a count of seconds,
    // and an array is refused even when its single element is a valid timestamp.
    for (const char *json : {"12345", "null", "true", "{}", "[\"2026-10-12T08:30:00Z\"]"})
        EXPECT_EQ(parseWireInstant(boost::json::parse(json)), std::nullopt) << json;
}

TEST(AccountStates, WireNamesLabelsAndAttention)
{
    struct Case {
        const char *wire;
        AccountState state;
        const char *label;
        bool attention;
        bool neverSignedIn;
    };
    // Each row is checked in both directions, wire name to state and back. The two flags are
    // independent: invite_expired sets both, reset_required only attention, invited only
    // neverSignedIn. The unknown state has a wire name of its own but an empty label.
    const Case cases[] = {
        {"active", AccountState::active, "Active", false, false},
        {"not_invited", AccountState::notInvited, "Not invited", false, true},
        {"invited", AccountState::invited, "Invited", false, true},
        {"invite_expired", AccountState::inviteExpired, "Invite expired", true, true},
        {"reset_required", AccountState::resetRequired, "Reset required", true, false},
        {"disabled", AccountState::disabled, "Disabled", true, false},
        {"unknown", AccountState::unknown, "", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(accountStateFromWire(QString::fromLatin1(c.wire)), c.state) << c.wire;
        EXPECT_EQ(accountStateWire(c.state), QLatin1String(c.wire));
        EXPECT_EQ(accountStateLabel(c.state), QLatin1String(c.label));
        EXPECT_EQ(accountStateNeedsAttention(c.state), c.attention) << c.wire;
        EXPECT_EQ(accountStateNeverSignedIn(c.state), c.neverSignedIn) << c.wire;
    }
    // The count equals the rows above, unknown included, so adding a state fails here until the
    // number is changed; the table needs a row for it too.
    EXPECT_EQ(allAccountStates().size(), 7);
    // Names match exactly, with no trimming or case folding, and whatever does not match falls
    // back to unknown.
    for (const char *odd : {"INVITED", "Active", " active", "", "pending"})
        EXPECT_EQ(accountStateFromWire(QString::fromLatin1(odd)), AccountState::unknown) << odd;
    EXPECT_EQ(accountStateFromWire(std::nullopt), AccountState::unknown);
}

TEST(LastActiveWording, LabelAndRowAtAFixedNoon)
{
    const QDateTime now = utcAt(2026, 11, 18, 12, 0);
    struct Case {
        qint64 secondsBefore;
        const char *label;
        const char *row;
    };
    // Rows sit on either side of each threshold. Ages are cut down, not rounded: 3599 seconds is
    // 59m. A negative value puts the instant in the future, which still reads "Just now". From
    // 86400 seconds on the calendar day decides, and 400 days back falls in 2025, so the year
    // appears.
    const Case cases[] = {
        {-300, "Just now", "Active just now"},
        {0, "Just now", "Active just now"},
        {59, "Just now", "Active just now"},
        {60, "1m ago", "Active 1m ago"},
        {3599, "59m ago", "Active 59m ago"},
        {3600, "1h ago", "Active 1h ago"},
        {86399, "23h ago", "Active 23h ago"},
        {86400, "Yesterday 12:00 PM", "Yesterday 12:00 PM"},
        {2 * 86400, "Nov 16", "Nov 16"},
        {400 * 86400, "Oct 14, 2025", "Oct 14, 2025"},
    };
    for (const Case &c : cases) {
        const QDateTime at = now.addSecs(-c.secondsBefore);
        EXPECT_EQ(lastActiveLabel(at, now, true, kUtc), QLatin1String(c.label)) << c.secondsBefore;
        // The row puts "Active" before an age but leaves a day or date as it stands.
        EXPECT_EQ(lastActiveRowText(at, now, true, kUtc), QLatin1String(c.row)) << c.secondsBefore;
    }
    EXPECT_EQ(lastActiveSpoken(now.addSecs(-300), now, true, kUtc), "last active 5m ago");
    EXPECT_EQ(lastActiveSpoken(now.addSecs(-86400), now, true, kUtc), "last active yesterday 12:00 PM");
    // The absolute form carries the year even when it is the year of now; the short label leaves
    // it out in that case.
    EXPECT_EQ(lastActiveAbsolute(utcAt(2026, 3, 4, 14, 5), now, true, kUtc), "Mar 4, 2026 · 2:05 PM");
}

TEST(LastActiveWording, CalendarDaysFollowTheZoneOfNow)
{
    // 00:30 in Berlin (winter, UTC+1) on 18 November.
    const QDateTime now = QDateTime(QDate(2026, 11, 18), QTime(0, 30), kBerlin).toUTC();
    // 23:00 two calendar days earlier, only 25.5 hours ago: a date, not "Yesterday".
    const QDateTime twoDaysLate = QDateTime(QDate(2026, 11, 16), QTime(23, 0), kBerlin).toUTC();
    // Counting hours alone would give one day here, since 25.5 hours is less than two days; the
    // dates in Berlin are two apart.
    EXPECT_EQ(lastActiveLabel(twoDaysLate, now, true, kBerlin), "Nov 16");
    // 23:59 the previous day is 31 minutes ago.
    const QDateTime lastNight = QDateTime(QDate(2026, 11, 17), QTime(23, 59), kBerlin).toUTC();
    // An age under a day is shown as an age even when midnight lies in between.
    EXPECT_EQ(lastActiveRowText(lastNight, now, true, kBerlin), "Active 31m ago");
    // Read in UTC the same moments fall on other days and clock times.
    const QDateTime dayBefore = now.addSecs(-30 * 3600); // 18:30 UTC on the 16th, 19:30 in Berlin
    // In UTC now is 23:30 on the 17th, so a moment on the 16th is yesterday. In Berlin now is
    // already the 18th, which puts the same moment two days back.
    EXPECT_EQ(lastActiveLabel(dayBefore, now, true, kBerlin), "Nov 16");
    EXPECT_EQ(lastActiveLabel(dayBefore, now, true, kUtc), "Yesterday 5:30 PM");
    EXPECT_EQ(lastActiveAbsolute(dayBefore, now, true, kBerlin), "Nov 16, 2026 · 6:30 PM");
    EXPECT_EQ(lastActiveAbsolute(dayBefore, now, true, kUtc), "Nov 16, 2026 · 5:30 PM");
}

TEST(LastActiveWording, NoInstantDependsOnWhetherTheyEverSignedIn)
{
    const QDateTime now = utcAt(2026, 11, 18, 12, 0);
    // Without an instant the flag decides: false gives the "Before Oct 12" wording, true gives
    // "Never". The zone and now do not appear in either.
    EXPECT_EQ(lastActiveLabel(std::nullopt, now, false, kBerlin), "Before Oct 12");
    EXPECT_EQ(lastActiveRowText(std::nullopt, now, false, kBerlin), "Before Oct 12");
    EXPECT_EQ(lastActiveSpoken(std::nullopt, now, false, kBerlin), "not active since Oct 12");
    EXPECT_EQ(lastActiveAbsolute(std::nullopt, now, false, kBerlin), "Before Oct 12, 2026");
    EXPECT_EQ(lastActiveLabel(std::nullopt, now, true, kBerlin), "Never");
    EXPECT_EQ(lastActiveRowText(std::nullopt, now, true, kBerlin), "Never");
    EXPECT_EQ(lastActiveSpoken(std::nullopt, now, true, kBerlin), "never active");
    EXPECT_EQ(lastActiveAbsolute(std::nullopt, now, true, kBerlin), "Never");
}

TEST(LastActiveWording, AvatarPresence)
{
    const QDateTime now = utcAt(2026, 11, 18, 12, 0);
    struct Case {
        bool enabled;
        std::optional<QDateTime> seen;
        AccountState state;
        AvatarPresence expected;
    };
    // A disabled state or a false enabled flag gives inactive, however recent the instant.
    // Otherwise active needs the active state and an instant no older than ten minutes: 600
    // seconds still counts, 600001 milliseconds does not. A future instant counts as recent, and
    // an unknown state gives none even when seen right now.
    const Case cases[] = {
        {true, now.addSecs(-600), AccountState::active, AvatarPresence::active},
        {true, now.addMSecs(-600001), AccountState::active, AvatarPresence::none},
        {true, now.addSecs(120), AccountState::active, AvatarPresence::active},
        {true, std::nullopt, AccountState::active, AvatarPresence::none},
        {true, now, AccountState::unknown, AvatarPresence::none},
        {false, now, AccountState::active, AvatarPresence::inactive},
        {true, now, AccountState::disabled, AvatarPresence::inactive},
        {false, std::nullopt, AccountState::unknown, AvatarPresence::inactive},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(avatarPresenceFor(c.enabled, c.seen, now, c.state), c.expected) << i;
    }
}

} // namespace

// The sign-in and verification cards' wording at a fixed zone and clock:
// day labels (local dates, across midnight, daylight saving and years),
// passkey lines, where a number came from, the mobile-number card's rows,
// approval devices and the load-error line.

#include "app/core/error/app_exception.h"
#include "app/features/settings/sections/security_copy.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vo {
namespace {

// Berlin is one hour ahead of UTC in winter and two in summer, so local and UTC dates differ
// around midnight and a missing conversion shows up in the expected texts.
const QTimeZone kBerlin("Europe/Berlin");

// Takes a wall-clock time in Berlin, so the cases can be read as local times whatever the offset
// is on that date.
QDateTime berlin(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), kBerlin);
}

TEST(SecurityCopy, DayLabelsFollowTheLocalCalendar)
{
    // Labels count calendar dates, not elapsed hours. Two minutes across midnight is yesterday,
    // while 12 March 23:59 to 14 March 00:01 is little more than 24 hours but two dates apart, so
    // it gets a date. The year is added when it differs from the year of now, yet yesterday wins
    // over that on 1 January. A coming day gets a plain date, not a word of its own.
    const struct {
        const char *name;
        QDateTime instant;
        QDateTime now;
        const char *expected;
    } cases[] = {
        // 00:30 local is still the day before in UTC.
        {"earlier today", berlin(2026, 3, 14, 0, 30), berlin(2026, 3, 14, 10, 30), "today"},
        {"later today", berlin(2026, 3, 14, 23, 0), berlin(2026, 3, 14, 10, 30), "today"},
        {"yesterday across midnight", berlin(2026, 3, 13, 23, 59), berlin(2026, 3, 14, 0, 1), "yesterday"},
        {"two days ago", berlin(2026, 3, 12, 23, 59), berlin(2026, 3, 14, 0, 1), "12 Mar"},
        {"tomorrow", berlin(2026, 3, 15, 8, 0), berlin(2026, 3, 14, 10, 30), "15 Mar"},
        {"another year", berlin(2025, 3, 5, 12, 0), berlin(2026, 3, 14, 10, 30), "5 Mar 2025"},
        {"yesterday in the old year", berlin(2025, 12, 31, 22, 0), berlin(2026, 1, 1, 8, 0), "yesterday"},
        // The day the clocks go forward has 23 hours; it is still yesterday.
        {"across the spring change", berlin(2026, 3, 29, 12, 0), berlin(2026, 3, 30, 9, 0), "yesterday"},
        {"across the autumn change", berlin(2026, 10, 25, 12, 0), berlin(2026, 10, 26, 9, 0), "yesterday"},
    };
    // Both instants go in as UTC, so the function has to convert them itself. In the midnight case
    // 23:59 and 00:01 local are 22:59 and 23:01 on one and the same UTC day, and comparing UTC
    // dates would answer today.
    for (const auto &c : cases)
        EXPECT_EQ(securityDayLabel(c.instant.toUTC(), c.now.toUTC(), kBerlin), QString::fromUtf8(c.expected))
            << c.name;
}

TEST(SecurityCopy, PasskeyLines)
{
    // One minute past midnight puts the first case's two times on different days: added at 00:00
    // is today, used at 23:59 is yesterday, though they lie a minute apart.
    const QDateTime now = berlin(2026, 3, 14, 0, 1);
    // Fixes the id and the name, which do not appear in the expected lines, and leaves open the
    // three values that do.
    const auto passkey = [](std::optional<QDateTime> added, std::optional<QDateTime> used, bool synced) {
        return PasskeySummary{QStringLiteral("pk"), QStringLiteral("Key"), added, used, synced};
    };
    // The parts keep one order, added, last used, synced, and a missing part takes its separator
    // with it. A passkey without any of them gives an empty text rather than a placeholder.
    const struct {
        PasskeySummary passkey;
        const char *expected;
    } cases[] = {
        {passkey(berlin(2026, 3, 14, 0, 0), berlin(2026, 3, 13, 23, 59), true),
         "Added today · Last used yesterday · Synced"},
        {passkey(berlin(2025, 3, 5, 9, 0), std::nullopt, false), "Added 5 Mar 2025"},
        {passkey(std::nullopt, berlin(2026, 3, 1, 9, 0), false), "Last used 1 Mar"},
        {passkey(std::nullopt, std::nullopt, true), "Synced"},
        {passkey(std::nullopt, std::nullopt, false), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(passkeyRowSubtitle(c.passkey, now, kBerlin), QString::fromUtf8(c.expected)) << c.expected;
}

// The defaults describe a number that is verified and usable at once, with nobody named as having
// set it, so a case spells out just what differs from that.
PhoneFactor phone(PhoneSource source, bool verified = true, std::optional<QString> setBy = std::nullopt,
                  std::optional<QDateTime> activeFrom = std::nullopt)
{
    PhoneFactor p;
    // The mobile-number card's cases expect this same masked text as the row title, so the two
    // literals have to be changed together.
    p.masked = QStringLiteral("+44 •••• ••• 456");
    p.verified = verified;
    p.source = source;
    p.setBy = std::move(setBy);
    p.activeFrom = std::move(activeFrom);
    return p;
}

TEST(SecurityCopy, WhereTheNumberCameFrom)
{
    const std::optional<QString> site = QStringLiteral("North Works");
    const std::optional<QString> none;
    // The site and the name are separate optional pieces of the sentence. The name is trimmed, so
    // " Jo " becomes (Jo), and one of blanks alone counts as no name and leaves no empty brackets.
    // An unknown source gives no line at all, even when a name is present.
    const struct {
        PhoneFactor phone;
        std::optional<QString> site;
        std::optional<QString> expected;
    } cases[] = {
        {phone(PhoneSource::goalert), none,
         QStringLiteral("Your on-call text number is used automatically.")},
        {phone(PhoneSource::goalertImport), site,
         QStringLiteral("Your on-call text number at North Works is used automatically.")},
        {phone(PhoneSource::manager, true, QStringLiteral(" Jo ")), site,
         QStringLiteral("Set by your site manager at North Works (Jo).")},
        {phone(PhoneSource::manager, true, QStringLiteral("  ")), none,
         QStringLiteral("Set by your site manager.")},
        {phone(PhoneSource::manager), site, QStringLiteral("Set by your site manager at North Works.")},
        {phone(PhoneSource::self), site, QStringLiteral("Verified by you.")},
        {phone(PhoneSource::unknown, true, QStringLiteral("Jo")), site, std::nullopt},
    };
    // An expected line that is missing is printed as "none", so a failing unknown-source case can
    // still be told from the others.
    for (const auto &c : cases)
        EXPECT_EQ(phoneSourceLine(c.phone, c.site), c.expected)
            << c.expected.value_or(QStringLiteral("none")).toStdString();
}

TEST(SecurityCopy, MobileNumberCardRows)
{
    // Now is 65 minutes before the number becomes usable on the same day, which puts the cases
    // that carry an activeFrom into the cooling-off state.
    const QDateTime now = berlin(2026, 3, 7, 8, 0);
    const QDateTime usableFrom = berlin(2026, 3, 7, 9, 5);
    using Kind = SolvaneRowKind;
    using Act = MobileNumberAction;
    const QString masked = QStringLiteral("+44 •••• ••• 456");
    // This second row is expected when a number exists, the session is not a demo and the
    // own-alerts flag is set. Without that flag the number's row stands alone.
    const MobileNumberRow change{QStringLiteral("security-phone-change"),
                                 QStringLiteral("Change number"),
                                 QStringLiteral("Add or change your text number under Notifications."),
                                 std::nullopt,
                                 Kind::navigate,
                                 false,
                                 std::nullopt,
                                 Act::openNotifications};
    // Starts with a space because it is appended to the sentence saying where the number came
    // from.
    const QString verify = QStringLiteral(" Verify it to use texted codes.");
    // The time is Berlin wall-clock time and the date puts the day before the month: 7 March,
    // 09:05. The same instant is 08:05 in UTC, so a skipped conversion would change this text.
    const QString replaced =
        QStringLiteral(" Because it replaced another number, texted codes start 7/3 at 09:05.");
    // The two flags in an input are the demo session and then own alerts. Without a number, demo
    // is decided first, and own alerts then choose between an Add row and a read-only hint. With
    // an unverified number, an unknown source still gets a sentence here, "Added by", although
    // phoneSourceLine gives none. In a demo session the row keeps its words but loses its action.
    // The case at usableFrom itself is already usable, so that boundary belongs to the verified
    // state.
    const struct {
        const char *name;
        MobileNumberInput in;
        std::vector<MobileNumberRow> rows;
    } cases[] = {
        {"no number, demo",
         {std::nullopt, std::nullopt, true, true, now},
         {{QStringLiteral("security-phone-none"), QStringLiteral("No mobile number"),
           QStringLiteral("The shared demo account has no text number."), std::nullopt, Kind::readOnly, false,
           std::nullopt, Act::none}}},
        {"no number, no alerting site",
         {std::nullopt, std::nullopt, false, false, now},
         {{QStringLiteral("security-phone-none"), QStringLiteral("No mobile number"),
           QStringLiteral(
               "Your on-call text number is used automatically once you have one. Ask your manager "
               "to add one from the Team page."),
           std::nullopt, Kind::readOnly, false, std::nullopt, Act::none}}},
        {"no number, own alerts",
         {std::nullopt, std::nullopt, false, true, now},
         {{QStringLiteral("security-phone-add"), QStringLiteral("No mobile number"),
           QStringLiteral(
               "Add a text number under Notifications for any site and it will be used here, or set "
               "one now."),
           QStringLiteral("Add"), Kind::navigate, false, std::nullopt, Act::openNotifications}}},
        {"set by a manager, unverified",
         {phone(PhoneSource::manager, false, QStringLiteral("Jo")), QStringLiteral("North Works"), false,
          true, now},
         {{QStringLiteral("security-phone"), masked,
           QStringLiteral("Set by your site manager at North Works (Jo).") + verify,
           QStringLiteral("Verify now"), Kind::action, true, std::nullopt, Act::verify},
          change}},
        {"unverified, unknown source, set-by text",
         {phone(PhoneSource::unknown, false, QStringLiteral("Jo")), std::nullopt, false, false, now},
         {{QStringLiteral("security-phone"), masked, QStringLiteral("Added by Jo.") + verify,
           QStringLiteral("Verify now"), Kind::action, true, std::nullopt, Act::verify}}},
        {"unverified, unknown source, no set-by text",
         {phone(PhoneSource::unknown, false), std::nullopt, false, false, now},
         {{QStringLiteral("security-phone"), masked, QStringLiteral("Added by your manager.") + verify,
           QStringLiteral("Verify now"), Kind::action, true, std::nullopt, Act::verify}}},
        {"unverified in a demo session",
         {phone(PhoneSource::self, false), std::nullopt, true, true, now},
         {{QStringLiteral("security-phone"), masked, QStringLiteral("Verified by you.") + verify,
           QStringLiteral("Verify now"), Kind::readOnly, true, std::nullopt, Act::none}}},
        {"cooling off",
         {phone(PhoneSource::self, true, std::nullopt, usableFrom), std::nullopt, false, true, now},
         {{QStringLiteral("security-phone"), masked, QStringLiteral("Verified by you.") + replaced,
           QStringLiteral("Usable soon"), Kind::readOnly, false, std::nullopt, Act::none},
          change}},
        {"cooling off, unknown source",
         {phone(PhoneSource::unknown, true, std::nullopt, usableFrom), std::nullopt, false, false, now},
         {{QStringLiteral("security-phone"), masked, QStringLiteral("Verified.") + replaced,
           QStringLiteral("Usable soon"), Kind::readOnly, false, std::nullopt, Act::none}}},
        {"usable from now on",
         {phone(PhoneSource::self, true, std::nullopt, usableFrom), std::nullopt, false, false, usableFrom},
         {{QStringLiteral("security-phone"), masked, QStringLiteral("Verified by you. Texted codes go here."),
           QStringLiteral("Verified"), Kind::readOnly, false, char16_t(0xE06C), Act::none}}},
        {"verified, unknown source",
         {phone(PhoneSource::unknown), std::nullopt, false, false, now},
         {{QStringLiteral("security-phone"), masked, QStringLiteral("Texted codes go here."),
           QStringLiteral("Verified"), Kind::readOnly, false, char16_t(0xE06C), Act::none}}},
    };
    for (const auto &c : cases) {
        // The cases are const, so the input is copied before its times are changed.
        MobileNumberInput in = c.in;
        // Both times are handed over in UTC, which leaves the conversion to the zone passed to
        // mobileNumberRows. The instants stay the same, so the comparison of now with activeFrom
        // is not affected.
        in.now = in.now.toUTC();
        if (in.phone && in.phone->activeFrom)
            in.phone->activeFrom = in.phone->activeFrom->toUTC();
        const std::vector<MobileNumberRow> rows = mobileNumberRows(in, kBerlin);
        // Has to stop the test on a mismatch, because the loop below uses one index for both
        // vectors and would read past the end of a shorter expected list.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The key and the subtitle are compared on their own first so that a failure names the
            // field. The whole-row comparison after them covers the title, the action and the
            // rest.
            EXPECT_EQ(rows[i].key, c.rows[i].key) << c.name;
            EXPECT_EQ(rows[i].subtitle, c.rows[i].subtitle) << c.name;
            EXPECT_EQ(rows[i], c.rows[i]) << c.name << " row " << i;
        }
    }
}

TEST(SecurityCopy, ApprovalDeviceTitlesAndLines)
{
    // The device's own label wins once trimmed, and a label of blanks counts as none. The platform
    // then names the device, and a platform that is unknown or empty falls back to the plain word.
    const struct {
        const char *label;
        const char *platform;
        const char *expected;
    } titles[] = {
        {"  Max's iPhone ", "ios", "Max's iPhone"},
        {" ", "macos", "Mac"},
        {"", "ios", "iPhone or iPad"},
        {"", "android", "Android device"},
        {"", "web", "Web browser"},
        {"", "windows", "Windows PC"},
        {"", "blackberry", "Device"},
        {"", "", "Device"},
    };
    for (const auto &t : titles)
        EXPECT_EQ(approverDeviceTitle(QString::fromUtf8(t.label), QString::fromUtf8(t.platform)),
                  QString::fromUtf8(t.expected))
            << t.expected;

    const QDateTime now = berlin(2026, 3, 14, 10, 0);
    // Sets the id and the two fields the line is made of. The other fields keep their defaults.
    const auto device = [](std::optional<QDateTime> at, ApproverEnrolledVia via) {
        ApprovalDeviceSummary d;
        d.deviceId = QStringLiteral("d");
        d.enrolledAt = std::move(at);
        d.enrolledVia = via;
        return d;
    };
    // The way of enrolling follows the date in lower case after a separator, but opens with a
    // capital when there is no date to follow. An unknown way adds nothing, so with neither piece
    // the line is empty.
    const struct {
        ApprovalDeviceSummary device;
        const char *expected;
    } lines[] = {
        {device(berlin(2026, 3, 14, 8, 0), ApproverEnrolledVia::passkeySignIn),
         "Added today · after a passkey sign-in"},
        {device(berlin(2026, 3, 13, 8, 0), ApproverEnrolledVia::security),
         "Added yesterday · after a security check"},
        {device(berlin(2025, 3, 5, 8, 0), ApproverEnrolledVia::unknown), "Added 5 Mar 2025"},
        {device(std::nullopt, ApproverEnrolledVia::command), "After verifying a command"},
        {device(std::nullopt, ApproverEnrolledVia::passkeyAdded), "When a passkey was added"},
        {device(std::nullopt, ApproverEnrolledVia::unknown), ""},
    };
    for (const auto &l : lines)
        EXPECT_EQ(approverRowSubtitle(l.device, now, kBerlin), QString::fromUtf8(l.expected)) << l.expected;
}

TEST(SecurityCopy, LoadErrorLines)
{
    // Held in one place because two cases pass it in and expect it back word for word, including
    // the dash and the arrow sign.
    const QString refusal =
        QStringLiteral("You're viewing as Olga Operator — actions are off while viewing as "
                       "someone. Turn them on in Settings › Admin tools.");
    // Wraps a cause the way a failed step-up does. The cases built with it need the cause inside
    // to be looked at, since the outer type is the same for a lost connection, a server error and
    // a refusal.
    const auto stepUp = [](AppExceptionPtr cause) {
        return std::make_exception_ptr(
            StepUpException(std::move(cause), std::nullopt, std::nullopt, std::nullopt));
    };
    // A lost connection and a read-only refusal with words have lines of their own. The reason
    // decides, not the type: an AuthException marked unauthorized does not show its "Forbidden",
    // and a read-only one with an empty message falls back to the general line rather than showing
    // a blank.
    const struct {
        const char *name;
        std::exception_ptr error;
        QString expected;
    } cases[] = {
        {"no connection", stepUp(std::make_shared<NetworkException>(QStringLiteral("No network connection"))),
         QStringLiteral("Check your connection, then tap to retry.")},
        {"a server error", stepUp(std::make_shared<ApiException>(QStringLiteral("API error: 503"))),
         QStringLiteral("Tap to try again.")},
        {"the read-only gate", std::make_exception_ptr(ActingReadOnlyException(refusal)), refusal},
        {"the backend's read-only refusal",
         stepUp(std::make_shared<AuthException>(refusal, AuthFailureReason::actingReadOnly)), refusal},
        {"a read-only refusal without words",
         std::make_exception_ptr(AuthException(QString(), AuthFailureReason::actingReadOnly)),
         QStringLiteral("Tap to try again.")},
        {"another refusal",
         std::make_exception_ptr(AuthException(QStringLiteral("Forbidden"), AuthFailureReason::unauthorized)),
         QStringLiteral("Tap to try again.")},
        {"anything else", std::make_exception_ptr(std::runtime_error("parse")),
         QStringLiteral("Tap to try again.")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(securityLoadErrorSubtitle(c.error), c.expected) << c.name;
}

} // namespace
} // namespace vo

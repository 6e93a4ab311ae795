/*
 * Turns passkeys, mobile numbers, approval devices and load failures into the words and row
 * descriptions the security cards show. The functions hold no state between calls: the caller
 * passes in the clock, and the overloads without a zone look up the local one and hand over to
 * those that take it. Dates in the passkey and approver lines go through the day label, and the
 * mobile-number rows build on the line that says where the number came from. Both error texts
 * first unwrap the failure in the same way, so a cause inside a step-up failure is worded like a
 * bare one.
 */
#include "app/features/settings/sections/security_copy.h"

#include "app/core/error/app_exception.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/devices/device_copy.h"

namespace vo {

namespace {

// The check mark beside a number that texted codes may use.
constexpr char16_t kVerifiedGlyph = 0xE06C;

// Shared by the passkey and approver subtitles, so both lines separate their parts alike.
const QString kPartsJoin = QStringLiteral(" · ");

// Treats missing, empty and whitespace-only text as the same thing, so callers test once and can't
// end up with empty brackets or "Added by ." in a sentence.
std::optional<QString> nonBlankText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// The application exception a failure carries, looking inside a step-up failure.
AppExceptionPtr securityFailureOf(const std::exception_ptr &error)
{
    // A step-up failure is answered with its cause, without trying the outer error as well. A null
    // result passes through the callers' dynamic_cast as null, so it matches no exception type and
    // gets the general wording.
    if (const std::optional<StepUpException> stepUp = stepUpFailureIn(error))
        return stepUp->cause;
    return appExceptionOf(error);
}

} // namespace

QString securityDayLabel(const QDateTime &instant, const QDateTime &now, const QTimeZone &zone)
{
    // Both instants must be moved to the same zone before their dates are taken. With 23:30 on 4
    // March and now 00:10 on 5 March in that zone, only 40 minutes have passed, yet the dates
    // differ by one and the label is "yesterday".
    const QDate day = instant.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    // Calendar days, not 24-hour spans: a day that loses an hour to daylight
    // saving is still a whole day.
    const qint64 days = day.daysTo(today);
    if (days == 0)
        return QStringLiteral("today");
    if (days == 1)
        return QStringLiteral("yesterday");
    // Also reached by a day after today, where the count is negative: 6 March seen on 5 March
    // gives -1 and shows as a plain date.
    QString text = SolvaneFormats::dayMonth(day);
    // The year is compared by calendar, not by distance. 31 December 2025 seen on 2 January 2026
    // gets " 2025" although it is two days back; seen on 1 January it has already returned as
    // "yesterday".
    if (day.year() != today.year())
        text += QLatin1Char(' ') + QString::number(day.year());
    return text;
}

QString securityDayLabel(const QDateTime &instant, const QDateTime &now)
{
    return securityDayLabel(instant, now, SolvaneFormats::localZone());
}

QString passkeyRowSubtitle(const PasskeySummary &passkey, const QDateTime &now, const QTimeZone &zone)
{
    // Collecting the parts first means a missing date leaves no stray separator: with no creation
    // date, a synced passkey last used today reads "Last used today · Synced".
    QStringList parts;
    if (passkey.createdAt)
        parts << QStringLiteral("Added ") + securityDayLabel(*passkey.createdAt, now, zone);
    if (passkey.lastUsedAt)
        parts << QStringLiteral("Last used ") + securityDayLabel(*passkey.lastUsedAt, now, zone);
    if (passkey.backedUp)
        parts << QStringLiteral("Synced");
    return parts.join(kPartsJoin);
}

QString passkeyRowSubtitle(const PasskeySummary &passkey, const QDateTime &now)
{
    return passkeyRowSubtitle(passkey, now, SolvaneFormats::localZone());
}

std::optional<QString> phoneSourceLine(const PhoneFactor &phone, const std::optional<QString> &siteName)
{
    switch (phone.source) {
    case PhoneSource::goalert:
    case PhoneSource::goalertImport:
        // The site is optional in the wording; without a name the sentence closes without a place.
        if (siteName)
            return QStringLiteral("Your on-call text number at ") + *siteName +
                   QStringLiteral(" is used automatically.");
        return QStringLiteral("Your on-call text number is used automatically.");
    case PhoneSource::manager: {
        QString text = QStringLiteral("Set by your site manager");
        if (siteName)
            text += QStringLiteral(" at ") + *siteName;
        // The full stop belongs to whichever ending is chosen. Site "Hillside" and setter "Front
        // desk" give "Set by your site manager at Hillside (Front desk)."; with a blank setter it
        // ends "at Hillside."
        if (const std::optional<QString> setBy = nonBlankText(phone.setBy))
            text += QStringLiteral(" (") + *setBy + QStringLiteral(").");
        else
            text += QLatin1Char('.');
        return text;
    }
    case PhoneSource::self:
        return QStringLiteral("Verified by you.");
    // An unknown source yields no line, and mobileNumberRows then falls back to wording of its
    // own. The switch has no default, so a compiler can warn when a new source is left out.
    case PhoneSource::unknown:
        break;
    }
    return std::nullopt;
}

std::vector<MobileNumberRow> mobileNumberRows(const MobileNumberInput &in, const QTimeZone &zone)
{
    std::vector<MobileNumberRow> rows;
    // Governs the "Change number" row at the end. The branch without a number applies the same
    // rule by testing demo before the permission.
    const bool managesOwn = in.canSetUpOwnAlerts && !in.demo;
    // The states are tested in order: no number, not yet verified, verified but still waiting,
    // usable. The result is one row for the number's state, plus a "Change number" row when there
    // is a number and the person may manage it.
    if (!in.phone) {
        MobileNumberRow row;
        row.key = QStringLiteral("security-phone-none");
        row.label = QStringLiteral("No mobile number");
        if (in.demo) {
            row.subtitle = QStringLiteral("The shared demo account has no text number.");
        } else if (!in.canSetUpOwnAlerts) {
            row.subtitle = QStringLiteral("Your on-call text number is used automatically once you have one. "
                                          "Ask your manager to add one from the Team page.");
        } else {
            // The key changes together with the kind and action, so the row that can be tapped has
            // a different name from the plain "no number" row.
            row.key = QStringLiteral("security-phone-add");
            row.subtitle = QStringLiteral("Add a text number under Notifications for any site and it will be "
                                          "used here, or set one now.");
            row.value = QStringLiteral("Add");
            row.kind = SolvaneRowKind::navigate;
            row.action = MobileNumberAction::openNotifications;
        }
        rows.push_back(std::move(row));
        // "Add" already leads to where the number is managed.
        return rows;
    }

    const PhoneFactor &phone = *in.phone;
    const std::optional<QString> source = phoneSourceLine(phone, in.siteName);
    MobileNumberRow row;
    row.key = QStringLiteral("security-phone");
    row.label = phone.masked;
    if (!phone.verified) {
        const QString verify = QStringLiteral("Verify it to use texted codes.");
        // Picks the best known origin: the source line, else the person who set the number, else
        // the manager. The request to verify follows in each case.
        if (source) {
            row.subtitle = *source + QLatin1Char(' ') + verify;
        } else if (const std::optional<QString> setBy = nonBlankText(phone.setBy)) {
            row.subtitle = QStringLiteral("Added by ") + *setBy + QStringLiteral(". ") + verify;
        } else {
            row.subtitle = QStringLiteral("Added by your manager. ") + verify;
        }
        row.value = QStringLiteral("Verify now");
        row.attention = true;
        // In the demo the row keeps its wording but stays read-only, and its action stays at none,
        // so the card attaches no tap.
        if (in.demo) {
            row.kind = SolvaneRowKind::readOnly;
        } else {
            row.kind = SolvaneRowKind::action;
            row.action = MobileNumberAction::verify;
        }
    } else if (phone.isCoolingOffAt(in.now)) {
        // Relies on activeFrom being set whenever isCoolingOffAt is true; it is dereferenced
        // without another test. It is converted to the given zone so that day and time match the
        // reader's clock. The date is written day first: 5 March becomes 5/3.
        const QDateTime from = phone.activeFrom->toTimeZone(zone);
        row.subtitle = source.value_or(QStringLiteral("Verified.")) +
                       QStringLiteral(" Because it replaced another number, texted codes start ") +
                       QString::number(from.date().day()) + QLatin1Char('/') +
                       QString::number(from.date().month()) + QStringLiteral(" at ") +
                       SolvaneFormats::twoDigitClock(from.time()) + QLatin1Char('.');
        row.value = QStringLiteral("Usable soon");
    } else {
        const QString here = QStringLiteral("Texted codes go here.");
        row.subtitle = source ? *source + QLatin1Char(' ') + here : here;
        row.leadingGlyph = kVerifiedGlyph;
        row.value = QStringLiteral("Verified");
    }
    rows.push_back(std::move(row));

    if (managesOwn) {
        MobileNumberRow change;
        change.key = QStringLiteral("security-phone-change");
        change.label = QStringLiteral("Change number");
        change.subtitle = QStringLiteral("Add or change your text number under Notifications.");
        change.kind = SolvaneRowKind::navigate;
        change.action = MobileNumberAction::openNotifications;
        rows.push_back(std::move(change));
    }
    return rows;
}

QString approverDeviceTitle(const QString &label, const QString &platform)
{
    // A label of spaces counts as no label, so the row still gets a readable title from the
    // platform.
    const QString trimmed = label.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    return deviceDefaultLabel(devicePlatformFromWire(platform));
}

QString approverRowSubtitle(const ApprovalDeviceSummary &device, const QDateTime &now, const QTimeZone &zone)
{
    std::optional<QString> phrase;
    switch (device.enrolledVia) {
    case ApproverEnrolledVia::passkeySignIn:
        phrase = QStringLiteral("after a passkey sign-in");
        break;
    case ApproverEnrolledVia::command:
        phrase = QStringLiteral("after verifying a command");
        break;
    case ApproverEnrolledVia::security:
        phrase = QStringLiteral("after a security check");
        break;
    case ApproverEnrolledVia::passkeyAdded:
        phrase = QStringLiteral("when a passkey was added");
        break;
    case ApproverEnrolledVia::unknown:
        break;
    }
    // The phrase is kept in lower case because it normally follows the date. Without a date it
    // opens the line, so its first letter is raised below: "after verifying a command" becomes
    // "After verifying a command". With neither, the text is empty.
    if (device.enrolledAt) {
        QString text = QStringLiteral("Added ") + securityDayLabel(*device.enrolledAt, now, zone);
        if (phrase)
            text += kPartsJoin + *phrase;
        return text;
    }
    if (!phrase)
        return QString();
    return phrase->left(1).toUpper() + phrase->mid(1);
}

QString approverRowSubtitle(const ApprovalDeviceSummary &device, const QDateTime &now)
{
    return approverRowSubtitle(device, now, SolvaneFormats::localZone());
}

std::optional<QString> readOnlyRefusalText(const std::exception_ptr &error)
{
    const AppExceptionPtr failure = securityFailureOf(error);
    bool readOnly = dynamic_cast<const ActingReadOnlyException *>(failure.get()) != nullptr;
    // For an AuthException the reason alone decides, so other sign-in failures are not taken for a
    // read-only refusal.
    if (const auto *auth = dynamic_cast<const AuthException *>(failure.get()))
        readOnly = auth->reason == AuthFailureReason::actingReadOnly;
    // The order matters: readOnly can be true only after a cast succeeded, so failure is not null
    // once message() is reached. A blank message gives none, which lets the caller use its own
    // wording instead of showing an empty line.
    if (!readOnly || failure->message().trimmed().isEmpty())
        return std::nullopt;
    return failure->message();
}

QString securityLoadErrorSubtitle(const std::exception_ptr &error)
{
    // A connection failure is tested first because its advice differs. A read-only refusal then
    // shows its own message, and the rest get the general retry line.
    const AppExceptionPtr failure = securityFailureOf(error);
    if (dynamic_cast<const NetworkException *>(failure.get()))
        return QStringLiteral("Check your connection, then tap to retry.");
    if (const std::optional<QString> refusal = readOnlyRefusalText(error))
        return *refusal;
    return QStringLiteral("Tap to try again.");
}

} // namespace vo

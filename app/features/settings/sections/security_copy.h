#pragma once

// The wording of the sign-in and verification cards: days, passkey lines,
// where a mobile number came from, the mobile-number card's rows, approval
// devices and the load-error line. Pure, with the zone given, so the tables
// can be checked at a fixed clock.

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/stepup/orbend_security_client.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <exception>
#include <optional>
#include <vector>

namespace vo {

// "today", "yesterday", else "5 Mar" (with " 2025" when the year differs from now's), by local date.
QString securityDayLabel(const QDateTime &instant, const QDateTime &now, const QTimeZone &zone);
QString securityDayLabel(const QDateTime &instant, const QDateTime &now);

// "Added today · Last used yesterday · Synced"; empty when none applies.
QString passkeyRowSubtitle(const PasskeySummary &passkey, const QDateTime &now, const QTimeZone &zone);
QString passkeyRowSubtitle(const PasskeySummary &passkey, const QDateTime &now);

// Where the number came from; none when the source is unknown.
std::optional<QString> phoneSourceLine(const PhoneFactor &phone, const std::optional<QString> &siteName);

// What the mobile-number card does when a row is tapped.
enum class MobileNumberAction { none, openNotifications, verify };

struct MobileNumberRow {
    QString key;
    QString label;
    QString subtitle;
    std::optional<QString> value;
    SolvaneRowKind kind = SolvaneRowKind::readOnly;
    bool attention = false;
    std::optional<char16_t> leadingGlyph;
    MobileNumberAction action = MobileNumberAction::none;
    bool operator==(const MobileNumberRow &) const = default;
};

struct MobileNumberInput {
    std::optional<PhoneFactor> phone;
    std::optional<QString> siteName; // of the number's source site
    bool demo = false;
    bool canSetUpOwnAlerts = false;
    QDateTime now;
};

// The card's rows, top to bottom (a divider between each two).
std::vector<MobileNumberRow> mobileNumberRows(const MobileNumberInput &in, const QTimeZone &zone);

// The label when not blank, else a name for the platform text.
QString approverDeviceTitle(const QString &label, const QString &platform);

// "Added 5 Mar · after a passkey sign-in", "After verifying a command", or empty.
QString approverRowSubtitle(const ApprovalDeviceSummary &device, const QDateTime &now, const QTimeZone &zone);
QString approverRowSubtitle(const ApprovalDeviceSummary &device, const QDateTime &now);

// The refusal's message when the error is a read-only refusal while viewing
// as someone (itself or inside a step-up failure) and has one; else none.
std::optional<QString> readOnlyRefusalText(const std::exception_ptr &error);

// The subtitle of the load-error row.
QString securityLoadErrorSubtitle(const std::exception_ptr &error);

} // namespace vo

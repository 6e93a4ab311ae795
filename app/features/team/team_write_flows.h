#pragma once

// The writes a manager makes to a team from the team pages: inviting a
// person, changing a role, removing someone, setting the number texted codes
// go to, and re-sending an invitation or a password reset. Each asks what it
// needs, runs the write on the team list, and tells the outcome on the snack
// bar it took before its first wait (so the message still shows when the page
// has closed meanwhile). None throws for a refused or failed write.

#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/team/member_sheet.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vo {

class SolvaneSnackHost;

// Marks the member with that username busy (their row ignores taps) until called with none.
using BusySetter = std::function<void(std::optional<QString>)>;

inline const QString kRosterNotRefreshed = QStringLiteral(". The roster could not be refreshed — pull to refresh.");

// Runs one team write and tells its outcome on the snack bar: the success
// text (when it gives one) or the fallback, with the roster note when the
// list's reload failed; a failure in its words instead, and for a write
// whose answer was lost and that the list could not confirm, that it may
// have been saved.
QCoro::Task<void> runTeamMutation(QPointer<SolvaneSnackHost> messenger, std::function<QCoro::Task<void>()> write,
                                  std::function<bool()> rosterFailed, QString fallbackText,
                                  std::function<std::optional<QString>()> successText = {});

QString addMemberOutcomeText(std::optional<AddMemberOutcome> outcome, const QString &email, const QString &scope);
QString teamLastAdminLine(const RosterEntry &entry, const QString &place);
SolvaneConfirmSpec roleConfirmSpec(const RosterEntry &entry, VoRole next, const QString &place);
// Removing someone from the site; for a person this is the last site of, it says so.
SolvaneConfirmSpec removeConfirmSpec(const RosterEntry &entry, const QString &place);
bool canManageCredentials(const VoClaims &claims, const QString &site);
// Every action but opening the partner's page and viewing as the member writes.
bool isTeamWrite(MemberSheetAction action);

// ---- the site team's flows ----------------------------------------------------
QCoro::Task<void> showAddMember(QWidget *page, reactive::Container &container, VoClaims claims, QString site,
                                QString siteName);
QCoro::Task<void> showChangeRole(QWidget *page, reactive::Container &container, RosterEntry entry, VoClaims claims,
                                 QString site, QString siteName, BusySetter busy);
QCoro::Task<void> confirmRemove(QWidget *page, reactive::Container &container, RosterEntry entry, QString site,
                                QString siteName, BusySetter busy);
QCoro::Task<void> setMemberPhone(QWidget *page, reactive::Container &container, RosterEntry entry, QString site,
                                 BusySetter busy);
QCoro::Task<void> confirmCredentialAction(QWidget *page, reactive::Container &container, RosterEntry entry,
                                          QString site, BusySetter busy, bool resend);

// ---- a partner's team -----------------------------------------------------------
QCoro::Task<void> showAddPartnerMember(QWidget *page, reactive::Container &container, VoClaims claims, QString partner,
                                       QString label);
QCoro::Task<void> showChangePartnerRole(QWidget *page, reactive::Container &container, RosterEntry entry,
                                        VoClaims claims, QString partner, QString label, BusySetter busy);
QCoro::Task<void> confirmPartnerRemove(QWidget *page, reactive::Container &container, RosterEntry entry,
                                       QString partner, QString label, BusySetter busy);

// What "View as this person" starts: filled by the administration tools;
// without it the action does nothing.
using TeamViewAsStarter = std::function<QCoro::Task<void>(QWidget *page, reactive::Container &container,
                                                          QString shownName, BusySetter busy, QString username)>;
extern const reactive::Provider<TeamViewAsStarter> teamViewAsStarterProvider;

} // namespace vo

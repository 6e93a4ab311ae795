#pragma once

// The sign-in state of a person's account as the backend reports it for team
// members and for the people an administrator can view the application as.

#include <QList>
#include <QString>

#include <optional>

namespace vo {

enum class AccountState { active, notInvited, invited, inviteExpired, resetRequired, disabled, unknown };

// Every state, in declaration order.
const QList<AccountState> &allAccountStates();

// The state whose wire name equals the text exactly (case-sensitive); no match,
// or no text, is unknown.
AccountState accountStateFromWire(const std::optional<QString> &wire);
QString accountStateWire(AccountState state);
// "Active", "Not invited", …; empty for unknown, which is never shown.
QString accountStateLabel(AccountState state);
// Invite expired, reset required and disabled ask a manager to act.
bool accountStateNeedsAttention(AccountState state);
// Not invited, invited and invite expired: the person has never used the
// application, so a missing last-seen time means "Never" rather than "no
// activity since tracking began".
bool accountStateNeverSignedIn(AccountState state);

} // namespace vo

/*
 * Keeps the wire name, label and attention flag of each account state in one table, from which the
 * list of states and the lookups in both directions are read.
 */
#include "app/domain/entities/account_state.h"

namespace vo {

namespace {

struct StateRow {
    AccountState state;
    const char *wire;
    const char *label;
    bool attention;
};

// Rows must stand in the enum's declaration order, because rowOf() uses the enum value as the
// index; a swapped row would give a state another's label. The empty label of unknown keeps it
// from being shown.
constexpr StateRow kStates[] = {
    {AccountState::active, "active", "Active", false},
    {AccountState::notInvited, "not_invited", "Not invited", false},
    {AccountState::invited, "invited", "Invited", false},
    {AccountState::inviteExpired, "invite_expired", "Invite expired", true},
    {AccountState::resetRequired, "reset_required", "Reset required", true},
    {AccountState::disabled, "disabled", "Disabled", true},
    {AccountState::unknown, "unknown", "", false},
};

const StateRow &rowOf(AccountState state) { return kStates[int(state)]; }

} // namespace

const QList<AccountState> &allAccountStates()
{
    static const QList<AccountState> all = [] {
        QList<AccountState> list;
        for (const StateRow &row : kStates)
            list.append(row.state);
        return list;
    }();
    return all;
}

// Scans the rows for an exact match, so "Active" with a capital is unknown, as is a name the table
// lacks.
AccountState accountStateFromWire(const std::optional<QString> &wire)
{
    if (!wire)
        return AccountState::unknown;
    for (const StateRow &row : kStates) {
        if (*wire == QLatin1String(row.wire))
            return row.state;
    }
    return AccountState::unknown;
}

QString accountStateWire(AccountState state) { return QString::fromLatin1(rowOf(state).wire); }

QString accountStateLabel(AccountState state) { return QString::fromLatin1(rowOf(state).label); }

bool accountStateNeedsAttention(AccountState state) { return rowOf(state).attention; }

bool accountStateNeverSignedIn(AccountState state)
{
    return state == AccountState::notInvited || state == AccountState::invited ||
           state == AccountState::inviteExpired;
}

} // namespace vo

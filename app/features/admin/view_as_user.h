#pragma once

// A person in the view-as picker and the beta-access list, and the filter
// both lists apply.

#include "app/domain/entities/account_state.h"
#include "app/domain/entities/vo_claims.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <boost/json/value.hpp>

#include <optional>

namespace vo {

struct ViewAsSite {
    QString slug;
    QString name;
    std::optional<VoRole> role;
    bool operator==(const ViewAsSite &) const = default;
};

enum class ViewAsChip { superAdmin, disabled, noSites };

struct ViewAsUser {
    QString username;
    QString email;
    std::optional<QString> name;
    bool enabled = true;
    bool superAdmin = false;
    QList<ViewAsSite> sites;
    AccountState state = AccountState::unknown;
    std::optional<QDateTime> lastSeen;
    std::optional<QString> sub;
    std::optional<bool> betaAccess; // none: unknown

    static ViewAsUser fromJson(const boost::json::value &element);

    QString displayName() const;
    // "Manager at North Works"; without a role "Super admin" or "No role".
    QString roleAt(const ViewAsSite &site) const;
    // "e-mail · Manager at North Works · +2 sites".
    QString subtitle() const;
    QString subtitleAt(const QDateTime &now) const;
    // "Super admin — every site", every site's role, or "No sites — they can sign in but see nothing".
    QString rolesLine() const;
    std::optional<ViewAsChip> chip() const;
    std::optional<AccountState> stateBadge() const;
    // ", invited, never active" (empty while the state is unknown).
    QString spokenPresence(const QDateTime &now) const;
    bool matches(const QString &query) const;
    bool operator==(const ViewAsUser &) const = default;
};

struct ViewAsMatches {
    QList<ViewAsUser> rows; // at most kViewAsRowCap
    int total = 0;
    bool operator==(const ViewAsMatches &) const = default;
};

inline constexpr int kViewAsRowCap = 50;

// The people matching the query, the signed-in person (by user name or
// e-mail, in any letter case) left out; the first 50 and how many matched.
ViewAsMatches filterViewAsUsers(const QList<ViewAsUser> &users, const QString &query, const QString &ownEmail,
                                const QString &ownUsername);

// "Showing 50 of 73 — keep typing".
QString viewAsCapText(const ViewAsMatches &matches);
// "No one matches '<query>'".
QString viewAsNoMatch(const QString &query);

} // namespace vo

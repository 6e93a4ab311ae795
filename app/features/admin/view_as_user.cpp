/*
 * Turns one JSON element into a person record and derives from it the texts, chip and badge for
 * showing that person. fromJson fills the record once; the other methods are const and work from
 * its fields, with the current time passed in where a text depends on it. filterViewAsUsers runs
 * matches over a list, and viewAsCapText words its result.
 */
#include "app/features/admin/view_as_user.h"

#include "app/design_system/formats/last_active.h"
#include "app/domain/entities/inert_text.h"
#include "app/domain/entities/person_name.h"
#include "app/domain/entities/wire_instant.h"
#include "lib/json/reader.h"

#include <boost/json.hpp>

namespace vo {

ViewAsUser ViewAsUser::fromJson(const boost::json::value &element)
{
    const json::Reader r(element);
    ViewAsUser u;
    u.username = r["username"].text();
    u.email = r["email"].text();
    u.name = personName(r["name"].nonEmptyText());
    // Only an explicit JSON false disables; a missing or non-boolean value leaves the person
    // enabled.
    u.enabled = !(r["enabled"].isBool() && !r["enabled"].boolean());
    u.superAdmin = r["super_admin"].exactlyTrue();
    if (r["sites"].isArray()) {
        for (const boost::json::value &e : r["sites"].array()) {
            // An entry that is not an object is dropped, and the rest of the list is still read.
            if (!e.is_object())
                continue;
            const json::Reader s(e);
            ViewAsSite site{s["slug"].textOrNone().value_or(QString()),
                            withInertDirections(s["name"].textOrNone().value_or(QString())), std::nullopt};
            // A site without role text is kept with no role, and roleAt then picks its words from
            // superAdmin.
            if (const auto role = s["role"].textOrNone())
                site.role = voRoleFromClaim(*role);
            u.sites.push_back(std::move(site));
        }
    }
    u.state = accountStateFromWire(r["state"].textOrNone());
    if (!r["last_seen"].isMissing())
        u.lastSeen = parseWireInstant(*r["last_seen"].raw());
    u.sub = r["sub"].nonEmptyText();
    // Left unset for anything but a boolean, so that unknown can be told from a plain false.
    if (r["beta_access"].isBool())
        u.betaAccess = r["beta_access"].boolean();
    return u;
}

QString ViewAsUser::displayName() const
{
    return personDisplayName(name, email);
}

QString ViewAsUser::roleAt(const ViewAsSite &site) const
{
    QString role;
    if (site.role)
        role = roleLabel(*site.role);
    else
        role = superAdmin ? QStringLiteral("Super admin") : QStringLiteral("No role");
    return role + QStringLiteral(" at ") + site.name;
}

QString ViewAsUser::subtitle() const
{
    if (sites.isEmpty())
        return email;
    QStringList parts{email, roleAt(sites.first())};
    // The first site is named and the rest are counted: two sites give "+1 site", three give "+2
    // sites".
    const qsizetype others = sites.size() - 1;
    if (others > 0)
        parts << u'+' + QString::number(others) +
                     (others == 1 ? QStringLiteral(" site") : QStringLiteral(" sites"));
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString ViewAsUser::subtitleAt(const QDateTime &now) const
{
    // While the state is unknown nothing is said of activity, even if lastSeen is set.
    if (state == AccountState::unknown)
        return subtitle();
    return subtitle() + QStringLiteral(" \u00b7 ") +
           lastActiveRowText(lastSeen, now, accountStateNeverSignedIn(state));
}

QString ViewAsUser::rolesLine() const
{
    if (superAdmin)
        return QStringLiteral("Super admin \u2014 every site");
    if (sites.isEmpty())
        return QStringLiteral("No sites \u2014 they can sign in but see nothing");
    QStringList parts;
    for (const ViewAsSite &s : sites)
        parts << roleAt(s);
    return parts.join(QStringLiteral(" \u00b7 "));
}

std::optional<ViewAsChip> ViewAsUser::chip() const
{
    // The first match wins, so a disabled person shows as disabled even with no sites.
    if (!enabled || state == AccountState::disabled)
        return ViewAsChip::disabled;
    if (sites.isEmpty())
        return ViewAsChip::noSites;
    if (superAdmin)
        return ViewAsChip::superAdmin;
    return std::nullopt;
}

std::optional<AccountState> ViewAsUser::stateBadge() const
{
    switch (state) {
    case AccountState::notInvited:
    case AccountState::invited:
    case AccountState::inviteExpired:
    case AccountState::resetRequired:
        return state;
    default:
        return std::nullopt;
    }
}

QString ViewAsUser::spokenPresence(const QDateTime &now) const
{
    if (state == AccountState::unknown)
        return QString();
    return QStringLiteral(", ") + accountStateLabel(state).toLower() + QStringLiteral(", ") +
           lastActiveSpoken(lastSeen, now, accountStateNeverSignedIn(state));
}

bool ViewAsUser::matches(const QString &query) const
{
    const QString q = query.trimmed().toLower();
    // A blank query matches everyone, so an empty search field shows the whole list up to the cap.
    if (q.isEmpty())
        return true;
    return name.value_or(QString()).toLower().contains(q) || email.toLower().contains(q);
}

ViewAsMatches filterViewAsUsers(const QList<ViewAsUser> &users, const QString &query, const QString &ownEmail,
                                const QString &ownUsername)
{
    ViewAsMatches out;
    const QString me = ownEmail.toLower();
    for (const ViewAsUser &u : users) {
        // Without the empty checks here and below, an unknown own user name or e-mail would leave
        // out every person whose field is empty too.
        if (!ownUsername.isEmpty() && u.username == ownUsername)
            continue;
        if (!me.isEmpty() && u.email.toLower() == me)
            continue;
        if (!u.matches(query))
            continue;
        // Counted before the cap is tested: 73 matches give a total of 73 but 50 rows.
        ++out.total;
        if (out.rows.size() < kViewAsRowCap)
            out.rows.push_back(u);
    }
    return out;
}

QString viewAsCapText(const ViewAsMatches &matches)
{
    return QStringLiteral("Showing ") + QString::number(matches.rows.size()) + QStringLiteral(" of ") +
           QString::number(matches.total) + QStringLiteral(" \u2014 keep typing");
}

QString viewAsNoMatch(const QString &query)
{
    return QStringLiteral("No one matches '") + query + u'\'';
}

} // namespace vo

/*
 * Reads roles out of sign-in claims and answers permission questions from them. parseVoClaims()
 * fills the site and partner role lists, which the VoClaims methods then search; a super admin
 * passes every permission check without a search. Unreadable claims yield no roles instead of an
 * error.
 */
#include "app/domain/entities/vo_claims.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace vo {

namespace {

QString qstr(const boost::json::string &s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QList<QPair<QString, VoRole>> roleMap(const boost::json::value *claim)
{
    QList<QPair<QString, VoRole>> out;
    if (!claim)
        return out;
    // Declared outside the branches because obj may point into it until the loop ends.
    boost::json::value decoded;
    const boost::json::object *obj = nullptr;
    if (claim->is_object()) {
        obj = &claim->get_object();
    } else if (claim->is_string() && !claim->get_string().empty()) {
        // The claim may also arrive as an object written out as JSON text. With an error code the
        // parser reports bad text here instead of throwing.
        boost::system::error_code ec;
        decoded = boost::json::parse(claim->get_string(), ec);
        if (ec || !decoded.is_object())
            return out;
        obj = &decoded.get_object();
    } else {
        return out;
    }
    for (const auto &kv : *obj) {
        // An entry whose value is not text is dropped and grants no role, while unknown role text
        // is kept and read as operator.
        if (!kv.value().is_string())
            continue;
        out.append({QString::fromUtf8(kv.key().data(), static_cast<qsizetype>(kv.key().size())),
                    voRoleFromClaim(qstr(kv.value().get_string()))});
    }
    return out;
}

// No entry gives nullopt, which callers must keep apart from the operator role: it means no access
// at all.
std::optional<VoRole> lookup(const QList<QPair<QString, VoRole>> &map, const QString &key)
{
    for (const auto &[k, v] : map)
        if (k == key)
            return v;
    return std::nullopt;
}

} // namespace

QString claimText(VoRole role)
{
    switch (role) {
    case VoRole::operatorRole: return QStringLiteral("operator");
    case VoRole::manager: return QStringLiteral("manager");
    case VoRole::clientAdmin: return QStringLiteral("client_admin");
    }
    return QStringLiteral("operator");
}

QString roleLabel(VoRole role)
{
    switch (role) {
    case VoRole::clientAdmin:
        return QStringLiteral("Client admin");
    case VoRole::manager:
        return QStringLiteral("Manager");
    case VoRole::operatorRole:
        break;
    }
    return QStringLiteral("Operator");
}

// Unrecognised text falls to operator, so a misspelt claim cannot grant a higher role.
VoRole voRoleFromClaim(const QString &text)
{
    if (text == QLatin1String("manager"))
        return VoRole::manager;
    if (text == QLatin1String("client_admin"))
        return VoRole::clientAdmin;
    return VoRole::operatorRole;
}

std::optional<VoRole> VoClaims::roleFor(const QString &slug) const { return lookup(roles, slug); }

std::optional<VoRole> VoClaims::partnerRoleFor(const QString &key) const { return lookup(partnerRoles, key); }

bool VoClaims::canManageTeam(const QString &slug) const
{
    if (superAdmin)
        return true;
    const auto r = roleFor(slug);
    // Relies on VoRole's values rising with authority, as does canRunCommand().
    return r && *r > VoRole::operatorRole;
}

bool VoClaims::canManagePartnerTeam(const QString &key) const
{
    // Managers do not qualify here, unlike for a site's team; a missing role compares unequal and
    // is refused.
    return superAdmin || partnerRoleFor(key) == VoRole::clientAdmin;
}

// A site role is needed even when the floor is operator.
bool VoClaims::canRunCommand(const QString &slug, VoRole floor) const
{
    if (superAdmin)
        return true;
    const auto r = roleFor(slug);
    return r && static_cast<int>(*r) >= static_cast<int>(floor);
}

// Lists only sites with a role entry: partner keys are left out, and being super admin adds none.
QStringList VoClaims::entitledSites() const
{
    QStringList out;
    for (const auto &[k, v] : roles)
        out.append(k);
    return out;
}

VoClaims parseVoClaims(const boost::json::value &claims)
{
    VoClaims out;
    if (!claims.is_object())
        return out;
    const auto &o = claims.get_object();
    out.roles = roleMap(o.if_contains("vo_roles"));
    const auto *sa = o.if_contains("vo_super_admin");
    // Only a JSON true counts; the text "true" or the number 1 does not.
    out.superAdmin = sa && sa->is_bool() && sa->get_bool();
    out.partnerRoles = roleMap(o.if_contains("vo_partner_roles"));
    return out;
}

// Absent, null or blank means no special floor, so operator. Unrecognised content goes the other
// way from voRoleFromClaim(), to the strictest role: here a higher role means fewer people may run
// the command.
VoRole parseCommandFloor(const boost::json::value *raw)
{
    if (!raw || raw->is_null())
        return VoRole::operatorRole;
    // Values other than text are serialised, so a number such as 5 becomes "5", matches no role
    // and ends at client admin.
    const QString text = raw->is_string() ? qstr(raw->get_string()).trimmed()
                                          : QString::fromStdString(boost::json::serialize(*raw)).trimmed();
    if (text.isEmpty())
        return VoRole::operatorRole;
    for (VoRole r : {VoRole::operatorRole, VoRole::manager, VoRole::clientAdmin})
        if (text == claimText(r))
            return r;
    return VoRole::clientAdmin;
}

} // namespace vo

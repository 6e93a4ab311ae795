#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <boost/json/value.hpp>

#include <optional>

namespace vo {

// A user's role at one site or partner organisation, in ascending order of rights.
enum class VoRole { operatorRole = 0, manager = 1, clientAdmin = 2 };

QString claimText(VoRole role);
// The role as people read it: "Operator", "Manager", "Client admin".
QString roleLabel(VoRole role);
// The role whose claim text is exactly text; anything else is operatorRole.
VoRole voRoleFromClaim(const QString &text);

// The rights part of a session. Role maps keep the claim's key order.
struct VoClaims {
    QList<QPair<QString, VoRole>> roles;
    bool superAdmin = false;
    QList<QPair<QString, VoRole>> partnerRoles;

    std::optional<VoRole> roleFor(const QString &slug) const;
    std::optional<VoRole> partnerRoleFor(const QString &partnerKey) const;
    bool canManageTeam(const QString &slug) const;
    bool canManagePartnerTeam(const QString &partnerKey) const;
    bool canRunCommand(const QString &slug, VoRole floor) const;
    QStringList entitledSites() const;

    bool operator==(const VoClaims &) const = default;
};

// Claims from a decoded ID-token payload (or any JSON object carrying the same keys).
VoClaims parseVoClaims(const boost::json::value &claims);

// The minimum role a plant command needs, from its raw floor field; none gives
// operatorRole, an unknown text the most restrictive clientAdmin.
VoRole parseCommandFloor(const boost::json::value *raw);

} // namespace vo

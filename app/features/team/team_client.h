#pragma once

// The backend's team membership: the members of a site's team and of a
// partner organisation's team, the writes that change them, and the partner
// organisations the user can see. Answers are read strictly where the backend
// promises a type (a text or a flag of the wrong JSON type fails the whole
// list, with its path) and leniently for enumerations, which fall back.

#include "app/domain/entities/account_state.h"
#include "app/domain/entities/vo_claims.h"

#include <boost/json/fwd.hpp>

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace http {
class Client;
}

namespace vo {

enum class MemberOrigin { site, partner, staff };
MemberOrigin memberOriginFromWire(const std::optional<QString> &wire);

enum class CredentialState { invited, active, other, unknown };
CredentialState credentialStateFromWire(const QString &wire);

enum class AddMemberOutcome { created, addedExisting, alreadyMember };
AddMemberOutcome addMemberOutcomeFromWire(const std::optional<QString> &wire);

// The number for texted verification codes, masked by the backend.
struct MemberPhone {
    QString masked;
    bool verified = false;
    bool operator==(const MemberPhone &) const = default;
};

struct TeamMember {
    QString username;
    QString email;
    std::optional<QString> name; // trimmed, never empty
    VoRole role = VoRole::operatorRole;
    bool enabled = true;
    MemberOrigin origin = MemberOrigin::site;
    std::optional<QString> originLabel; // as sent
    CredentialState credential = CredentialState::unknown;
    AccountState state = AccountState::unknown;
    std::optional<QDateTime> lastSignIn;
    std::optional<QDateTime> lastSeen;
    std::optional<QDateTime> invitedAt;
    std::optional<MemberPhone> phone;
    // How many sites besides this one the person reaches; none when not told.
    std::optional<qint64> otherSites;

    // Throws json::JsonError (with the path) for a strictly typed key of the wrong type.
    static TeamMember fromJson(const boost::json::value &value, const std::string &path = {});
    // The state, with an enabled-less unknown counting as disabled.
    AccountState effectiveState() const;
    bool operator==(const TeamMember &) const = default;
};

struct AddMemberResult {
    AddMemberOutcome outcome = AddMemberOutcome::alreadyMember;
    static AddMemberResult fromJson(const boost::json::value &value);
};

struct PartnerSite {
    QString slug;
    QString name;
    bool operator==(const PartnerSite &) const = default;
};

struct PartnerSummary {
    QString slug;
    QString name;
    QList<PartnerSite> sites;

    static PartnerSummary fromJson(const boost::json::value &value, const std::string &path = {});
    // Exactly that slug, letter case included.
    bool managesSite(const QString &siteSlug) const;
    bool operator==(const PartnerSummary &) const = default;
};

// A list answer: null counts as the empty list; anything but an array, or an
// element that is not an object, fails.
QList<TeamMember> parseTeamMembers(const boost::json::value *document);
QList<PartnerSummary> parsePartners(const boost::json::value *document);

// Transport failures reach callers as the application exceptions; a malformed
// answer as json::JsonError.
class OrbendTeamClient {
public:
    explicit OrbendTeamClient(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}

    QCoro::Task<QList<TeamMember>> listTeam(QString site);
    QCoro::Task<AddMemberResult> addMember(QString site, QString email, VoRole role);
    // None clears the number.
    QCoro::Task<void> setPhone(QString site, QString username, std::optional<QString> numberE164);
    QCoro::Task<void> resetPassword(QString site, QString username);
    QCoro::Task<void> resendInvite(QString site, QString username);
    QCoro::Task<void> removeMember(QString site, QString username, VoRole role);
    QCoro::Task<void> setRole(QString site, QString username, VoRole current, VoRole next);

    QCoro::Task<QList<PartnerSummary>> listPartners();
    QCoro::Task<QList<TeamMember>> listPartnerTeam(QString partner);
    QCoro::Task<AddMemberResult> addPartnerMember(QString partner, QString email, VoRole role);
    QCoro::Task<void> removePartnerMember(QString partner, QString username, VoRole role);
    QCoro::Task<void> setPartnerRole(QString partner, QString username, VoRole current, VoRole next);

private:
    std::shared_ptr<http::Client> m_http;
};

} // namespace vo

/*
 * Serves the team lists of sites and partners over HTTP and carries out the changes made to them.
 * The install method binds each URL to handleSite, handlePartner or listPartners, which work out
 * the effective user, turn that user's grants into a rank and compare it with the rank of the role
 * being given, changed or removed. Grants live on the users in the shared accounts, as pairs of a
 * site or partner slug and a role, so a change shows in the next list read. Account state is not
 * stored but derived from flags on the user whenever it is needed.
 */
#include "sim/alerts/alert_http.h"
#include "sim/server/json_io.h"
#include "sim/plant/plant_routes.h"
#include "sim/team/team_book.h"

#include "lib/time/wire_instant.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>

#include <variant>

namespace sim {

namespace {

// Origin label for super admins, who appear on a site's team without a grant there.
const QString kStaffLabel = QStringLiteral("Ostrel Controls");
// Seven days, 604800 seconds. The invitation mail states the same period in words, so change both
// together.
constexpr qint64 kTeamInviteLifetimeSeconds = 7 * 24 * 3600;

// Operator 0, manager 1, client admin 2; -1 for any other text.
int roleRank(const QString &role)
{
    // The numbers are compared with < and >=, so a new role must take its place in this order. The
    // -1 also lets callers test for an unknown role with "< 0".
    if (role == QLatin1String("operator"))
        return 0;
    if (role == QLatin1String("manager"))
        return 1;
    if (role == QLatin1String("client_admin"))
        return 2;
    return -1;
}

// What the caller may do at a site or in a partner: super admins may give
// every role (3); anyone else the roles below their own; no role, nothing.
int siteRank(const User &user, const QString &site)
{
    if (user.superAdmin)
        return 3;
    // Starts below operator, so a user without a grant here ranks under every role. Only direct
    // site grants count; a role held through a partner does not raise this rank.
    int best = -1;
    for (const auto &grant : user.roles)
        if (grant.first == site)
            best = std::max(best, roleRank(grant.second));
    return best;
}

int partnerRank(const User &user, const QString &partner)
{
    if (user.superAdmin)
        return 3;
    // Takes the highest grant, as a user may hold several for one partner.
    int best = -1;
    for (const auto &grant : user.partnerRoles)
        if (grant.first == partner)
            best = std::max(best, roleRank(grant.second));
    return best;
}

// The highest of a user's grants in a role list under `key`; empty when none.
QString grantedRole(const RoleList &roles, const QString &key)
{
    // The empty start ranks -1, so any known role beats it and an unknown one never does. For
    // grants of manager and operator at the same site the result is manager, in whichever order
    // they are stored.
    QString best;
    for (const auto &grant : roles)
        if (grant.first == key && roleRank(grant.second) > roleRank(best))
            best = grant.second;
    return best;
}

bool hasGrant(const RoleList &roles, const QString &key, const QString &role)
{
    // An empty role matches any grant under the key, which is how the handlers ask whether someone
    // is a member at all.
    for (const auto &grant : roles)
        if (grant.first == key && (role.isEmpty() || grant.second == role))
            return true;
    return false;
}

void setGrant(RoleList &roles, const QString &key, const QString &role)
{
    // Drops every grant under the key, not just the first, so at most one is left afterwards. An
    // empty role therefore means removal.
    roles.removeIf([&](const auto &grant) { return grant.first == key; });
    if (!role.isEmpty())
        roles.append({key, role});
}

Reply detail(int status, const QString &message)
{
    // Carries a message under "detail" and no error code; used for the 422 and 409 answers.
    return jsonReply(status, boost::json::object{{"detail", toJson(message)}});
}

Reply teamForbidden(const QString &message)
{
    return errorReply(403, QStringLiteral("forbidden"), message);
}

Reply noSuchMember() { return errorReply(404, QStringLiteral("member_not_found"), QStringLiteral("No such member")); }

Reply teamNoContent()
{
    Reply r;
    r.status = 204;
    return r;
}

QString maskedPhone(const QString &e164)
{
    // "+44 •••• ••0123": the country prefix and the last four digits.
    return e164.left(3) + QStringLiteral(" •••• ••") + e164.right(4);
}

boost::json::value instant(const std::optional<QDateTime> &at)
{
    // A time that was never recorded goes out as null rather than being left out.
    if (!at)
        return nullptr;
    return toJson(wiretime::isoSecondsUtc(*at));
}

QString temporaryPassword()
{
    // Meets the pool's policy: fourteen characters, upper and lower case, digits and a symbol.
    return QStringLiteral("Temp-%1-Vo").arg(QRandomGenerator::system()->bounded(100000, 999999));
}

bool plausibleEmail(const QString &email)
{
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    // As mail systems take them: at most 64 characters before the "@", 254 in all.
    return shape.match(email).hasMatch() && email.indexOf(QLatin1Char('@')) <= 64 && email.size() <= 254;
}

// What an invitation asks for: the address (trimmed, lower case) and a role
// below the caller's own.
struct Invitation {
    QString email;
    QString role;
};

std::variant<Reply, Invitation> readInvitation(const Call &call, int callerRank)
{
    // Checks run from the shape of the request to the right to make it: a bad body, address or
    // role gives 422, and only a well-formed request can get the 403.
    const std::optional<boost::json::object> body = jsonObjectBody(call);
    if (!body)
        return detail(422, QStringLiteral("The request body must be a JSON object."));
    Invitation asked{stringAt(*body, "email").trimmed().toLower(), stringAt(*body, "role")};
    if (!plausibleEmail(asked.email))
        return detail(422, QStringLiteral("Enter a valid email address."));
    if (roleRank(asked.role) < 0)
        return detail(422, QStringLiteral("Unknown role."));
    // Strictly below: a manager (1) may invite operators (0) but not managers, a client admin (2)
    // may also invite managers, and a super admin (3) may give every role.
    if (roleRank(asked.role) >= callerRank)
        return teamForbidden(QStringLiteral("You can only give roles below your own"));
    return asked;
}

} // namespace

// Accounts and plant are held by reference and must outlive this object. The clock is called for
// states and invitations, so it must not be an empty function.
TeamBook::TeamBook(Accounts &accounts, const Plant &plant, Clock clock)
    : m_accounts(accounts), m_plant(plant), m_clock(std::move(clock))
{
}

const Partner *TeamBook::partner(const QString &slug) const
{
    // The result points into m_partners, so don't keep it across a change to that list, which
    // partners() lets callers make. Null means no such slug.
    for (const Partner &p : m_partners)
        if (p.slug == slug)
            return &p;
    return nullptr;
}

QString TeamBook::accountState(const User &user) const
{
    // The first match wins, so the order is part of the result: a disabled account is reported as
    // disabled even while its invitation is open.
    if (user.disabled)
        return QStringLiteral("disabled");
    if (user.resetRequired)
        return QStringLiteral("reset_required");
    if (user.notInvited)
        return QStringLiteral("not_invited");
    if (user.mustChangePassword) {
        // Exactly seven days still counts as invited; one second more is expired. Without an
        // invitation time the person stays invited.
        const bool expired = user.invitedAt && user.invitedAt->secsTo(m_clock()) > kTeamInviteLifetimeSeconds;
        return expired ? QStringLiteral("invite_expired") : QStringLiteral("invited");
    }
    return QStringLiteral("active");
}

boost::json::object TeamBook::memberJson(const User &user, const QString &role, const QString &origin,
                                         const QString &originLabel) const
{
    // Both the state and the coarser credential come from this one reading, so they cannot
    // disagree about an invitation that is just running out.
    const QString state = accountState(user);
    const bool invitedState = state == QLatin1String("invited") || state == QLatin1String("invite_expired") ||
                              state == QLatin1String("not_invited");
    boost::json::object o;
    o["username"] = toJson(user.userId);
    o["email"] = toJson(user.email);
    o["name"] = user.name.isEmpty() ? boost::json::value(nullptr) : boost::json::value(toJson(user.name));
    o["role"] = toJson(role);
    o["enabled"] = !user.disabled;
    o["origin"] = toJson(origin);
    o["origin_label"] = originLabel.isEmpty() ? boost::json::value(nullptr) : boost::json::value(toJson(originLabel));
    // Folds six states into three: the invitation states give "invited", disabled gives "other",
    // and both active and reset_required give "active".
    o["credential"] = invitedState ? "invited" : user.disabled ? "other" : "active";
    o["state"] = toJson(state);
    o["last_sign_in"] = instant(user.lastSignIn);
    o["last_seen"] = instant(user.lastSeen);
    o["invited_at"] = instant(user.invitedAt);
    if (user.phoneE164.isEmpty())
        o["phone"] = nullptr;
    else
        o["phone"] = boost::json::object{{"masked", toJson(maskedPhone(user.phoneE164))},
                                         {"verified", user.phoneVerified}};
    return o;
}

boost::json::array TeamBook::siteTeam(const QString &site) const
{
    // Built in three passes: direct grants, partner people, then staff. The later passes skip
    // anyone with a direct grant here, so nobody appears under two origins. A person may still
    // have several records, one per grant or one per partner that manages the site.
    boost::json::array out;
    // Granted at the site: one record per grant, as the backend stores them.
    for (const User &u : m_accounts.users())
        for (const auto &grant : u.roles)
            if (grant.first == site) {
                boost::json::object member = memberJson(u, grant.second, QStringLiteral("site"), QString());
                // Whether a removal here leaves them any site at all.
                qint64 others = 0;
                // Each comparison adds 0 or 1, so this counts the visible sites apart from this
                // one. Only records from direct grants carry the field.
                for (const Site *s : visibleSites(m_plant, u))
                    others += s->slug != site;
                member["other_sites"] = others;
                out.push_back(std::move(member));
            }
    // Through a partner that manages the site, unless granted here as well.
    for (const Partner &p : m_partners) {
        if (!p.sites.contains(site))
            continue;
        for (const User &u : m_accounts.users()) {
            const QString role = grantedRole(u.partnerRoles, p.slug);
            // Super admins are left to the staff pass below, even when they also hold a partner
            // role.
            if (!role.isEmpty() && !hasGrant(u.roles, site, QString()) && !u.superAdmin)
                out.push_back(memberJson(u, role, QStringLiteral("partner"), p.name));
        }
    }
    for (const User &u : m_accounts.users())
        if (u.superAdmin && !hasGrant(u.roles, site, QString()))
            out.push_back(memberJson(u, QStringLiteral("client_admin"), QStringLiteral("staff"), kStaffLabel));
    return out;
}

boost::json::array TeamBook::partnerTeam(const QString &partner) const
{
    // Granted through the partner, so named after it as on a site's team.
    const Partner *p = this->partner(partner);
    // An unknown slug stands in for its own label; handlePartner has already refused such slugs
    // before it asks for the list.
    const QString label = p ? p->name : partner;
    boost::json::array out;
    for (const User &u : m_accounts.users())
        for (const auto &grant : u.partnerRoles)
            if (grant.first == partner)
                out.push_back(memberJson(u, grant.second, QStringLiteral("partner"), label));
    return out;
}

void TeamBook::mailInvitation(User &user)
{
    const QString password = temporaryPassword();
    // Set before the flags, so that the flags below have the last word on the account's state.
    m_accounts.setPassword(user, password);
    // Together these lines make accountState report invited, unless the account is disabled, and
    // start the seven days afresh, both for a new person and for a repeated invitation.
    user.mustChangePassword = true;
    user.notInvited = false;
    user.resetRequired = false;
    user.invitedAt = m_clock().toUTC();
    // The password is passed twice, once inside the text and once by itself.
    m_accounts.send({user.email, QStringLiteral("You are invited to Vorantis"),
                     QStringLiteral("Sign in with your e-mail address and the temporary password %1 within seven "
                                    "days, then choose your own password.")
                         .arg(password),
                     password, m_clock()});
}

User &TeamBook::inviteNew(const QString &email)
{
    User fresh;
    fresh.userId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    fresh.email = email;
    // Work goes on with the returned reference, since fresh is only a local object. The password
    // given here is replaced at once by the one that mailInvitation creates and mails.
    User &added = m_accounts.addUser(fresh, temporaryPassword());
    mailInvitation(added);
    // The account has no role yet; the caller must append one, or the person belongs to no team.
    return added;
}

Reply TeamBook::handleSite(const Call &call, const QByteArray &method, const QString &site, const QString &username,
                           const QString &action)
{
    // Yields either a finished refusal, passed on as it is, or the user whose grants are checked
    // from here on.
    const auto who = alerts::effectiveUser(m_accounts, call);
    if (const Reply *refused = std::get_if<Reply>(&who))
        return *refused;
    User *caller = std::get<User *>(who);
    if (!m_plant.site(site))
        return errorReply(404, QStringLiteral("site_not_found"), QStringLiteral("Unknown site %1").arg(site));
    const int rank = siteRank(*caller, site);
    // Operators (0) and people without a grant (-1) stop here, so every branch below can count on
    // rank 1 or more.
    if (rank < 1)
        return teamForbidden(QStringLiteral("Only managers and client admins can see this site's team"));
    const QString callerId = caller->userId;

    // An empty username means the team as a whole; the routes for a single person always fill it.
    if (username.isEmpty() && method == "GET")
        return jsonReply(200, siteTeam(site));
    if (username.isEmpty() && method == "POST") {
        const std::variant<Reply, Invitation> asked = readInvitation(call, rank);
        if (const Reply *refused = std::get_if<Reply>(&asked))
            return *refused;
        const QString email = std::get<Invitation>(asked).email;
        const QString role = std::get<Invitation>(asked).role;
        if (User *existing = m_accounts.findByEmail(email)) {
            // Answers 200 without touching the role, even when the request asked for a different
            // one. Super admins count as members already, as siteTeam lists them anyway.
            if (hasGrant(existing->roles, site, QString()) || existing->superAdmin)
                return jsonReply(200, boost::json::object{{"outcome", "already_member"}});
            // Someone with an account gets only the grant: no mail, no new password.
            existing->roles.append({site, role});
            return jsonReply(200, boost::json::object{{"outcome", "added_existing"},
                                                      {"member", memberJson(*existing, role, "site", {})}});
        }
        User &added = inviteNew(email);
        // The grant is added before the reply is built, and the new member is reported as invited.
        added.roles.append({site, role});
        return jsonReply(201, boost::json::object{{"outcome", "created"},
                                                  {"member", memberJson(added, role, "site", {})}});
    }

    User *member = m_accounts.findById(username);
    // People who are staff or hold any partner role get a 403 saying that their access is managed
    // elsewhere; everyone else without a grant here gets a 404.
    if (!member || !hasGrant(member->roles, site, QString()))
        return member && (member->superAdmin || !member->partnerRoles.isEmpty())
                   ? teamForbidden(QStringLiteral("This person's access is not managed at this site"))
                   : noSuchMember();
    // The highest role held, which need not be the one the caller names. For someone recorded as
    // manager and operator, a manager who asks to remove the operator role is refused, as 1 >= 1.
    const QString current = grantedRole(member->roles, site);
    const bool self = member->userId == callerId;

    if (method == "DELETE" && action.isEmpty()) {
        // The role the caller saw in the list. If it is no longer held the answer is 409, so
        // nobody acts on an outdated list; without it, any grant passes.
        const QString stated = QUrlQuery(call.request.url()).queryItemValue(QStringLiteral("role"));
        if (!hasGrant(member->roles, site, stated))
            return detail(409, QStringLiteral("%1's role changed meanwhile. Look at the list again.").arg(member->email));
        // The self test matters for a super admin who also has a grant here: rank 3 is above that
        // role, so the comparison alone would let them remove themselves.
        if (self || roleRank(current) >= rank)
            return teamForbidden(QStringLiteral("You can only remove people below your own role"));
        // Takes away all grants at this site, while the account and its roles elsewhere remain.
        setGrant(member->roles, site, QString());
        return teamNoContent();
    }
    if (method == "PUT" && action == QLatin1String("role")) {
        const std::optional<boost::json::object> body = jsonObjectBody(call);
        if (!body)
            return detail(422, QStringLiteral("The request body must be a JSON object."));
        const QString stated = stringAt(*body, "current_role");
        const QString next = stringAt(*body, "new_role");
        // An empty or missing role ranks -1 and ends here, so unlike in the removal above the
        // stated role can't be omitted.
        if (roleRank(next) < 0 || roleRank(stated) < 0)
            return detail(422, QStringLiteral("Unknown role."));
        if (!hasGrant(member->roles, site, stated))
            return detail(409, QStringLiteral("%1's role changed meanwhile. Look at the list again.").arg(member->email));
        // Both the old and the new role must be below the caller's. A client admin (2) may turn an
        // operator into a manager, but can't make a client admin, as 2 >= 2.
        if (self || roleRank(current) >= rank || roleRank(next) >= rank)
            return teamForbidden(QStringLiteral("You can only change roles below your own"));
        // One grant again, which also mends a person recorded twice.
        setGrant(member->roles, site, next);
        return teamNoContent();
    }
    if (method == "PUT" && action == QLatin1String("phone")) {
        const std::optional<boost::json::object> body = jsonObjectBody(call);
        // A missing key is an error, while an explicit null is a request to delete the number.
        if (!body || !body->contains("number_e164"))
            return detail(422, QStringLiteral("number_e164 is required."));
        const boost::json::value &number = body->at("number_e164");
        if (number.is_null()) {
            member->phoneE164.clear();
            member->phoneVerified = false;
            return teamNoContent();
        }
        // A plus sign and 7 to 15 digits, the first not zero; "+447700900123" has twelve.
        static const QRegularExpression e164(QStringLiteral("^\\+[1-9][0-9]{6,14}$"));
        // Any value that isn't a string becomes empty text and so fails the pattern.
        const QString text = number.is_string() ? json::toQString(number.get_string()) : QString();
        if (!e164.match(text).hasMatch())
            return detail(422, QStringLiteral("Enter the full number with its country code."));
        member->phoneE164 = text;
        // Verification belongs to the number, so a newly entered one starts unverified.
        member->phoneVerified = false;
        return teamNoContent();
    }
    if (method == "POST" && (action == QLatin1String("reset-password") || action == QLatin1String("resend-invite"))) {
        // A higher bar than for the rest of the team page: managers (1) are refused, client admins
        // and super admins pass.
        if (rank < 2)
            return teamForbidden(QStringLiteral("Only client admins can manage sign-in"));
        const QString state = accountState(*member);
        if (action == QLatin1String("reset-password")) {
            if (state == QLatin1String("disabled"))
                return detail(409, QStringLiteral("This account is disabled."));
            // From now on accountState reports reset_required; mailInvitation clears the flag
            // again.
            member->resetRequired = true;
            m_accounts.startPasswordReset(*member);
            return teamNoContent();
        }
        // Only people still in an invitation state can be invited again, since mailInvitation
        // replaces their password.
        if (state != QLatin1String("invited") && state != QLatin1String("invite_expired") &&
            state != QLatin1String("not_invited"))
            return detail(409, QStringLiteral("%1 has already signed in.").arg(member->email));
        mailInvitation(*member);
        return teamNoContent();
    }
    // Each route in install has its branch above, so this catches a route added there without one.
    return errorReply(405, QStringLiteral("method_not_allowed"), QStringLiteral("Not here"));
}

Reply TeamBook::handlePartner(const Call &call, const QByteArray &method, const QString &slug, const QString &username)
{
    const auto who = alerts::effectiveUser(m_accounts, call);
    if (const Reply *refused = std::get_if<Reply>(&who))
        return *refused;
    User *caller = std::get<User *>(who);
    const Partner *p = partner(slug);
    if (!p)
        return errorReply(404, QStringLiteral("partner_not_found"), QStringLiteral("Unknown partner %1").arg(slug));
    const int rank = partnerRank(*caller, slug);
    // Stricter than for a site, where managers get in: here even reading the list takes a client
    // admin of the partner or a super admin.
    if (rank < 2)
        return teamForbidden(QStringLiteral("Only the partner's client admins can manage its team"));
    const QString callerId = caller->userId;

    if (username.isEmpty() && method == "GET")
        return jsonReply(200, partnerTeam(slug));
    if (username.isEmpty() && method == "POST") {
        const std::variant<Reply, Invitation> asked = readInvitation(call, rank);
        if (const Reply *refused = std::get_if<Reply>(&asked))
            return *refused;
        const QString email = std::get<Invitation>(asked).email;
        const QString role = std::get<Invitation>(asked).role;
        if (User *existing = m_accounts.findByEmail(email)) {
            // Unlike at a site, super admins aren't treated as members, so they can be given a
            // partner role. The replies here carry no member record.
            if (hasGrant(existing->partnerRoles, slug, QString()))
                return jsonReply(200, boost::json::object{{"outcome", "already_member"}});
            existing->partnerRoles.append({slug, role});
            return jsonReply(200, boost::json::object{{"outcome", "added_existing"}});
        }
        User &added = inviteNew(email);
        added.partnerRoles.append({slug, role});
        return jsonReply(201, boost::json::object{{"outcome", "created"}});
    }
    User *member = m_accounts.findById(username);
    if (!member || !hasGrant(member->partnerRoles, slug, QString()))
        return noSuchMember();
    const QString current = grantedRole(member->partnerRoles, slug);
    // Same order of checks as for a site: first that the stated role is still held, then that the
    // person is someone else and ranks below the caller.
    const bool self = member->userId == callerId;
    if (method == "DELETE") {
        const QString stated = QUrlQuery(call.request.url()).queryItemValue(QStringLiteral("role"));
        if (!hasGrant(member->partnerRoles, slug, stated))
            return detail(409, QStringLiteral("%1's role changed meanwhile. Look at the list again.").arg(member->email));
        if (self || roleRank(current) >= rank)
            return teamForbidden(QStringLiteral("You can only remove people below your own role"));
        setGrant(member->partnerRoles, slug, QString());
        return teamNoContent();
    }
    // Role is the only thing that can be changed here, so no action has to be told apart.
    if (method == "PUT") {
        const std::optional<boost::json::object> body = jsonObjectBody(call);
        if (!body)
            return detail(422, QStringLiteral("The request body must be a JSON object."));
        const QString stated = stringAt(*body, "current_role");
        const QString next = stringAt(*body, "new_role");
        if (roleRank(next) < 0 || roleRank(stated) < 0)
            return detail(422, QStringLiteral("Unknown role."));
        if (!hasGrant(member->partnerRoles, slug, stated))
            return detail(409, QStringLiteral("%1's role changed meanwhile. Look at the list again.").arg(member->email));
        if (self || roleRank(current) >= rank || roleRank(next) >= rank)
            return teamForbidden(QStringLiteral("You can only change roles below your own"));
        setGrant(member->partnerRoles, slug, next);
        return teamNoContent();
    }
    return errorReply(405, QStringLiteral("method_not_allowed"), QStringLiteral("Not here"));
}

Reply TeamBook::listPartners(const Call &call)
{
    const auto who = alerts::effectiveUser(m_accounts, call);
    if (const Reply *refused = std::get_if<Reply>(&who))
        return *refused;
    const User &user = *std::get<User *>(who);
    boost::json::array out;
    for (const Partner &p : m_partners) {
        // Any role in the partner is enough, even operator, but through one of its sites it takes
        // at least manager. An operator at a managed site doesn't see the partner.
        bool visible = user.superAdmin || partnerRank(user, p.slug) >= 0;
        for (const QString &site : p.sites)
            visible = visible || siteRank(user, site) >= 1;
        // Partners out of view are left out without an error, so a user who can see none gets 200
        // with an empty array.
        if (!visible)
            continue;
        boost::json::array sites;
        for (const QString &slug : p.sites) {
            const Site *s = m_plant.site(slug);
            // A site the plant doesn't know is still listed, with its slug as the name.
            sites.push_back(boost::json::object{{"slug", toJson(slug)}, {"name", toJson(s ? s->name : slug)}});
        }
        out.push_back(boost::json::object{{"slug", toJson(p.slug)}, {"name", toJson(p.name)}, {"sites", sites}});
    }
    return jsonReply(200, out);
}

void TeamBook::install(HttpServer &server)
{
    // Matches one path segment. In the patterns below arg replaces every %1, so one call fills
    // both places: capture 0 is the site or partner, capture 1 the username.
    const QString seg = QStringLiteral("([^/]+)");
    // The handlers keep this object's address, so it must live as long as the server can call
    // them. The method is captured by copy, because the loop variable ends with each round.
    for (const QByteArray method : {"GET", "POST"})
        server.route(method, QStringLiteral("/clients/%1/team").arg(seg), [this, method](const Call &call) {
            return handleSite(call, method, call.captures.value(0), QString(), QString());
        });
    server.route("DELETE", QStringLiteral("/clients/%1/team/%1").arg(seg), [this](const Call &call) {
        return handleSite(call, "DELETE", call.captures.value(0), call.captures.value(1), QString());
    });
    // The alternatives in the pattern are the action names that handleSite compares with, so a new
    // action needs a change in both places.
    server.route("PUT", QStringLiteral("/clients/%1/team/%1/(phone|role)").arg(seg), [this](const Call &call) {
        return handleSite(call, "PUT", call.captures.value(0), call.captures.value(1), call.captures.value(2));
    });
    server.route("POST", QStringLiteral("/clients/%1/team/%1/(reset-password|resend-invite)").arg(seg),
                 [this](const Call &call) {
                     return handleSite(call, "POST", call.captures.value(0), call.captures.value(1),
                                       call.captures.value(2));
                 });
    server.route("GET", QStringLiteral("/partners"), [this](const Call &call) { return listPartners(call); });
    for (const QByteArray method : {"GET", "POST"})
        server.route(method, QStringLiteral("/partners/%1/team").arg(seg), [this, method](const Call &call) {
            return handlePartner(call, method, call.captures.value(0), QString());
        });
    server.route("DELETE", QStringLiteral("/partners/%1/team/%1").arg(seg), [this](const Call &call) {
        return handlePartner(call, "DELETE", call.captures.value(0), call.captures.value(1));
    });
    // The trailing "role" isn't captured, as handlePartner takes every PUT for a role change.
    server.route("PUT", QStringLiteral("/partners/%1/team/%1/role").arg(seg), [this](const Call &call) {
        return handlePartner(call, "PUT", call.captures.value(0), call.captures.value(1));
    });
}

} // namespace sim

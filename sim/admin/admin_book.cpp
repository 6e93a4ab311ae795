/*
 * Keeps view-as sessions, beta flags and on-call imports in memory and serves them over HTTP.
 * install() registers judgeActingAs() as a guard and then the admin routes, which all begin with
 * the same super-admin check. Sessions are keyed by the administrator's user id: start() writes
 * them, PATCH and DELETE change them, and state() and judgeActingAs() read them. No timer ends a
 * session; readers compare expiresAt with the injected clock. The registered handlers hold a
 * pointer to this object, so it must outlive their use by the server.
 */
#include "sim/admin/admin_book.h"

#include "lib/time/wire_instant.h"
#include "sim/alerts/alert_http.h"
#include "sim/auth/auth_routes.h"
#include "sim/plant/plant_routes.h"
#include "sim/server/json_io.h"

#include <QRegularExpression>

namespace sim {

namespace {

// Local demo data only.
constexpr const char *kOperatorId = "7d0c1f52-0a6e-4c1b-9b1e-000000000001";
constexpr const char *kManagerId = "7d0c1f52-0a6e-4c1b-9b1e-000000000002";
constexpr const char *kAdminId = "7d0c1f52-0a6e-4c1b-9b1e-000000000003";
constexpr const char *kSuperId = "7d0c1f52-0a6e-4c1b-9b1e-000000000004";
constexpr const char *kDemoId = "7d0c1f52-0a6e-4c1b-9b1e-000000000005";
constexpr const char *kNewId = "7d0c1f52-0a6e-4c1b-9b1e-000000000006";
constexpr const char *kResetId = "7d0c1f52-0a6e-4c1b-9b1e-000000000007";
constexpr const char *kJonasId = "7d0c1f52-0a6e-4c1b-9b1e-000000000103";

QString id(const char *text)
{
    return QString::fromLatin1(text);
}

// An invalid QDateTime stands for "never" and becomes JSON null. userJson() relies on this when it
// passes an empty QDateTime for a user without a recorded time.
boost::json::value instantOrNull(const QDateTime &at)
{
    if (!at.isValid())
        return nullptr;
    return toJson(wiretime::isoSecondsUtc(at));
}

// Decides what judgeActingAs() holds back while actions are off. The method alone isn't enough,
// because some reads are sent as POST, so those paths are picked out before the rest counts as a
// write.
bool isWrite(const Call &call)
{
    const QByteArray method = call.method();
    if (method == "GET" || method == "HEAD" || method == "OPTIONS")
        return false;
    const QString path = call.path();
    // Queries are POSTed but read only.
    static const QRegularExpression query(QStringLiteral("^/grafana/[^/]+/(ds/batch|api/ds/query)$"));
    // The pattern is anchored at both ends: "/grafana/x/api/ds/query" is a read, while
    // "/grafana/x/api/ds/query/y" falls through and counts as a write.
    if (query.match(path).hasMatch())
        return false;
    // GraphQL sends queries and mutations to one path with one method, so only the body can tell
    // them apart.
    static const QRegularExpression goalert(QStringLiteral("^/goalert/[^/]+/graphql$"));
    if (goalert.match(path).hasMatch()) {
        const auto body = jsonObjectBody(call);
        const QString document = body ? stringAt(*body, "query").trimmed() : QString();
        return document.startsWith(QLatin1String("mutation"));
    }
    // Whatever isn't recognised above counts as a write, so a new POST route that only reads must
    // be added here or a session with actions off can't use it.
    return true;
}

// The paths whose rights are the token's own: the admin endpoints, sign-in
// and the stand-in's own controls.
bool judgedOnOwnClaims(const QString &path)
{
    // The first path segment has to match whole: "/admin" and "/admin/users" match,
    // "/administrator" doesn't.
    static const QRegularExpression own(QStringLiteral("^/(admin|auth|cognito|idp|sim|linux|health)(/|$)"));
    return own.match(path).hasMatch();
}

Reply forbidden(const QString &detail)
{
    return errorReply(403, QStringLiteral("forbidden"), detail);
}

} // namespace

// Accounts and plant are held by reference and must outlive the book. The body fills the demo
// state, so a new book starts with recent targets and on-call numbers but no session.
AdminBook::AdminBook(Accounts &accounts, const Plant &plant, Clock clock, int sessionMinutes)
    : m_accounts(accounts), m_plant(plant), m_clock(std::move(clock)), m_sessionMinutes(sessionMinutes)
{
    // One reading of the clock serves all seeded times, so their distances from each other are
    // exact.
    const QDateTime now = m_clock();
    // Given to a few; everyone else in the pool has it off until a super admin gives it.
    m_betaAccess = {{id(kOperatorId), true}, {id(kManagerId), false}, {id(kAdminId), true},
                    {id(kDemoId), false},    {id(kNewId), false},     {id(kResetId), false},
                    {id(kJonasId), true}};
    // Listed newest first (2 hours, 1 day, 3 days ago), the order start() keeps by prepending. The
    // later entries lack a reason, and the last a site as well, which the recent route reports as
    // null.
    m_recent[id(kSuperId)] = {
        {id(kManagerId), QStringLiteral("North Works Water Treatment"), QStringLiteral("Checking the roster"),
         now.addSecs(-2 * 3600)},
        {id(kOperatorId), QStringLiteral("River Plant"), {}, now.addDays(-1)},
        {id(kManagerId), {}, {}, now.addDays(-3)},
    };
    // The flag at the end tells whether the number belongs to a known account; the import lists an
    // entry with false as unmapped.
    m_oncallNumbers = {
        {QStringLiteral("north-works"), QStringLiteral("operator@demo.vorantis.test +447700900456"), true},
        {QStringLiteral("north-works"), QStringLiteral("new@demo.vorantis.test +447700900321"), true},
        {QStringLiteral("north-works"), QStringLiteral("night.shift@north-works.example"), false},
        {QStringLiteral("river-plant"), QStringLiteral("reset@demo.vorantis.test +447700900654"), true},
    };
    // The manager and the client admin already have numbers of their own.
    m_alreadySet = {QStringLiteral("north-works:manager"), QStringLiteral("river-plant:manager"),
                    QStringLiteral("north-works:admin")};
}

// Null when the administrator has no session. The pointer leads into m_sessions, so don't keep it
// across a start() or a removal, and check expiresAt before treating the session as live.
const AdminBook::Session *AdminBook::session(const QString &adminId) const
{
    auto it = m_sessions.constFind(adminId);
    return it == m_sessions.constEnd() ? nullptr : &*it;
}

// Does no checks of its own: the POST route has already made sure that the target exists and isn't
// the administrator.
void AdminBook::start(const QString &adminId, const User &target, const QString &reason, bool allowActions)
{
    const QDateTime now = m_clock();
    // Overwrites any earlier session, so an administrator holds at most one. The cast makes the
    // multiplication 64-bit; 60 minutes become 3600 seconds.
    m_sessions[adminId] =
        Session{target.userId, reason, now, now.addSecs(qint64(m_sessionMinutes) * 60), allowActions};
    QString site;
    // The site shown in the recent list is that of the target's first role. It stays empty for a
    // user without roles or with a slug the plant doesn't know.
    if (!target.roles.isEmpty())
        if (const Site *s = m_plant.site(target.roles.first().first))
            site = s->name;
    // operator[] creates the list on an administrator's first session. Viewing the same user twice
    // gives two entries, and beyond 20 the oldest are dropped.
    QList<Recent> &recent = m_recent[adminId];
    recent.prepend(Recent{target.userId, site, reason, now});
    while (recent.size() > 20)
        recent.removeLast();
}

// The answer shared by GET, POST and PATCH, built from the stored session and the target's current
// account, so a role changed during the session shows up at once.
boost::json::object AdminBook::state(const QString &adminId) const
{
    const Session *s = session(adminId);
    const User *target = s ? m_accounts.findById(s->targetId) : nullptr;
    // No session, a target that no longer exists and an expired session all read as inactive. The
    // end is exclusive: a 60 minute session started at 12:00:00 is inactive at 13:00:00 sharp.
    if (!s || !target || s->expiresAt <= m_clock())
        return boost::json::object{{"active", false}};
    boost::json::object roles, partners;
    for (const auto &r : target->roles)
        roles[r.first.toStdString()] = toJson(r.second);
    for (const auto &r : target->partnerRoles)
        partners[r.first.toStdString()] = toJson(r.second);
    // The list comes from visibleSites() and not from the roles above, so it follows the same
    // visibility rule as that function's other callers.
    boost::json::array sites;
    for (const Site *site : visibleSites(m_plant, *target))
        sites.push_back(boost::json::object{{"slug", toJson(site->slug)}, {"name", toJson(site->name)}});
    return boost::json::object{
        {"active", true},
        {"target",
         boost::json::object{{"username", toJson(target->userId)},
                             {"email", toJson(target->email)},
                             {"name", toJson(target->name)},
                             {"enabled", !target->disabled},
                             {"claims", boost::json::object{{"vo_roles", roles},
                                                            {"vo_super_admin", target->superAdmin},
                                                            {"vo_partner_roles", partners}}},
                             {"sites", sites}}},
        {"allow_actions", s->allowActions},
        {"reason", s->reason.isEmpty() ? boost::json::value(nullptr) : boost::json::value(toJson(s->reason))},
        {"started_at", instantOrNull(s->startedAt)},
        {"expires_at", instantOrNull(s->expiresAt)},
    };
}

// Builds one entry of the user list. With `invited` the user is a made-up record for someone who
// has no account yet, which overrides the state and supplies an invitation time.
boost::json::object AdminBook::userJson(const User &user, bool invited) const
{
    // The first match wins, so the order is a ranking: a disabled user who also needs a password
    // reset is reported as "disabled".
    QString state = QStringLiteral("active");
    if (invited)
        state = QStringLiteral("invited");
    else if (user.disabled)
        state = QStringLiteral("disabled");
    else if (user.resetRequired)
        state = QStringLiteral("reset_required");
    else if (user.notInvited)
        state = QStringLiteral("not_invited"); // as the team lists tell it: never signed in
    else if (user.mustChangePassword)
        state = QStringLiteral("invited");
    boost::json::array sites;
    boost::json::object roles, partners;
    for (const auto &r : user.roles) {
        // A slug the plant doesn't know is still listed, with the slug in place of the name.
        const Site *s = m_plant.site(r.first);
        sites.push_back(boost::json::object{{"slug", toJson(r.first)},
                                            {"name", toJson(s ? s->name : r.first)},
                                            {"role", toJson(r.second)}});
        roles[r.first.toStdString()] = toJson(r.second);
    }
    // A super admin without roles gets every site with a null role, while `roles` stays empty. One
    // role is enough to turn this off, and then only the sites of the roles are listed.
    if (user.superAdmin && user.roles.isEmpty())
        for (const Site &s : m_plant.sites())
            sites.push_back(boost::json::object{{"slug", toJson(s.slug)}, {"name", toJson(s.name)}, {"role", nullptr}});
    for (const auto &r : user.partnerRoles)
        partners[r.first.toStdString()] = toJson(r.second);
    // invited_at prefers the stored time, then a day before now for an invitee, then null.
    boost::json::object o{
        {"sub", toJson(user.userId)},
        {"username", toJson(user.userId)},
        {"email", toJson(user.email)},
        {"name", user.name.isEmpty() ? boost::json::value(nullptr) : boost::json::value(toJson(user.name))},
        {"enabled", !user.disabled},
        {"super_admin", user.superAdmin},
        {"sites", sites},
        {"roles", roles},
        {"partner_roles", partners},
        {"state", toJson(state)},
        // The same record the team lists read, so both tell one time.
        {"last_seen", instantOrNull(user.lastSeen.value_or(QDateTime()))},
        {"last_sign_in", instantOrNull(user.lastSignIn.value_or(QDateTime()))},
        {"invited_at", user.invitedAt ? instantOrNull(*user.invitedAt)
                       : invited      ? instantOrNull(m_clock().addDays(-1))
                                      : boost::json::value(nullptr)},
    };
    // The pool holds the flag for every account, off unless it was given.
    o["beta_access"] = user.superAdmin || m_betaAccess.value(user.userId, false);
    return o;
}

// Answers for each site on its own. A real run remembers the labels it copied, so repeating it
// copies nothing new. For north-works the first real run gives imported 2, skipped_existing 2 (the
// two seeded keys) and one unmapped; the second gives imported 0 and skipped_existing 4.
boost::json::object AdminBook::importAnswer(bool dryRun)
{
    boost::json::object clients;
    for (const Site &site : m_plant.sites()) {
        // Harbour Depot's on-call service does not answer.
        if (site.slug == QLatin1String("harbour-depot")) {
            clients[site.slug.toStdString()] =
                boost::json::object{{"error", boost::json::object{{"code", "upstream_unavailable"}}}};
            // A site that fails gets only an error object, and the remaining sites are still
            // handled.
            continue;
        }
        boost::json::array numbers, unmapped;
        int skipped = 0;
        // The colon belongs to the prefix: without it a site "north" would also count the keys of
        // "north-works".
        for (const QString &key : m_alreadySet)
            if (key.startsWith(site.slug + u':'))
                ++skipped;
        for (const PhoneEntry &e : m_oncallNumbers) {
            if (e.site != site.slug)
                continue;
            // Tested first, so an unmatched number is listed as unmapped on each run and never
            // enters m_imported.
            if (!e.matched)
                unmapped.push_back(toJson(e.label));
            else if (m_imported.contains(e.label))
                ++skipped;
            else
                numbers.push_back(toJson(e.label));
        }
        const int imported = int(numbers.size());
        // A dry run must leave m_imported alone, or the real run after it would skip the very
        // numbers it announced. The JSON string is converted with its explicit length.
        if (!dryRun)
            for (const auto &n : numbers)
                m_imported.insert(QString::fromUtf8(n.as_string().data(), qsizetype(n.as_string().size())));
        clients[site.slug.toStdString()] = boost::json::object{
            {"imported", imported},
            {"skipped_existing", skipped},
            {"unmapped", unmapped},
            {dryRun ? "would_import" : "numbers", numbers},
        };
    }
    return boost::json::object{{"dry_run", dryRun}, {"clients", clients}};
}

// An empty result lets the request go on. The order of the checks sets which answer a caller gets:
// identity first, then the session's target, its expiry, and last whether the request writes.
std::optional<Reply> AdminBook::judgeActingAs(const Call &call)
{
    const QByteArray header = call.header("x-acting-as").trimmed();
    // Leaving out the admin paths keeps a session manageable while the header is sent: otherwise
    // turning actions on with PATCH would itself be refused as a write.
    if (header.isEmpty() || judgedOnOwnClaims(call.path()))
        return std::nullopt;
    User *user = authenticatedUser(m_accounts, call);
    if (!user)
        return std::nullopt; // the route answers 401
    if (!user->superAdmin)
        return forbidden(QStringLiteral("Only super admins can view as another user"));
    const Session *s = session(user->userId);
    // The header is resolved as a login and compared by user id, so it needn't be spelled as it
    // was when the session started.
    const User *target = m_accounts.findByLogin(QString::fromUtf8(header));
    if (!s || !target || s->targetId != target->userId)
        return forbidden(QStringLiteral("No view-as session for that user"));
    // Reached only when the header names the session's own target, so 410 tells the client that
    // this very session ran out; a wrong name gets 403 even if the session has expired too.
    if (s->expiresAt <= m_clock())
        return errorReply(410, QStringLiteral("impersonation_expired"), QStringLiteral("The view-as session ran out"));
    if (!s->allowActions && isWrite(call))
        return errorReply(403, QStringLiteral("impersonating_read_only"),
                          QStringLiteral("You're viewing as ") + (target->name.isEmpty() ? target->email : target->name) +
                              QStringLiteral(" with actions off. Turn them on to do this."));
    return std::nullopt;
}

void AdminBook::install(HttpServer &server)
{
    server.guard([this](const Call &call) { return judgeActingAs(call); });

    // Every admin endpoint judges the token's own claims, whatever it views as.
    auto admin = [this](const Call &call) -> std::variant<User *, Reply> {
        // Yields either the super admin or the finished refusal: 401 without a valid sign-in, 403
        // for anyone else. Each route returns the Reply if there is one and may then take the User
        // pointer.
        User *user = authenticatedUser(m_accounts, call);
        if (!user)
            return unauthorized();
        if (!user->superAdmin)
            return forbidden(QStringLiteral("Only super admins can do this"));
        return user;
    };
    const QString impersonate = QStringLiteral("/admin/impersonate");
    server.route("GET", impersonate, [this, admin](const Call &call) {
        auto who = admin(call);
        if (auto *r = std::get_if<Reply>(&who))
            return *r;
        return jsonReply(200, state(std::get<User *>(who)->userId));
    });
    server.route("POST", impersonate, [this, admin](const Call &call) {
        auto who = admin(call);
        if (auto *r = std::get_if<Reply>(&who))
            return *r;
        const auto body = jsonObjectBody(call);
        // Trimming makes a username of blanks count as missing, the same as no body at all.
        const QString username = body ? stringAt(*body, "username").trimmed() : QString();
        if (username.isEmpty())
            return errorReply(400, QStringLiteral("invalid_request"), QStringLiteral("username is required"));
        User *target = m_accounts.findByLogin(username);
        if (!target)
            return errorReply(404, QStringLiteral("user_not_found"), QStringLiteral("No such user"));
        User *me = std::get<User *>(who);
        // Compared by id after the lookup, so any login that leads to the caller's own account is
        // refused.
        if (target->userId == me->userId)
            return errorReply(400, QStringLiteral("invalid_request"), QStringLiteral("You cannot view as yourself"));
        // The body has a value here, since without one the username was empty and the route has
        // returned. allowActions is left at its default, so even replacing a session that had
        // actions on turns them off again. The reason is cut to 200 characters.
        start(me->userId, *target, stringAt(*body, "reason").trimmed().left(200));
        return jsonReply(200, state(me->userId));
    });
    server.route("PATCH", impersonate, [this, admin](const Call &call) {
        auto who = admin(call);
        if (auto *r = std::get_if<Reply>(&who))
            return *r;
        const QString me = std::get<User *>(who)->userId;
        // Changes the stored session in place. expiresAt isn't touched, so turning actions on or
        // off doesn't prolong it.
        auto it = m_sessions.find(me);
        if (it == m_sessions.end())
            return errorReply(404, QStringLiteral("no_session"), QStringLiteral("No view-as session"));
        // An expired session stays in the map until it is replaced or deleted, which is why 410
        // can be told from the 404 for none.
        if (it->expiresAt <= m_clock())
            return errorReply(410, QStringLiteral("impersonation_expired"), QStringLiteral("The view-as session ran out"));
        const auto body = jsonObjectBody(call);
        const boost::json::value *allow = body ? body->if_contains("allow_actions") : nullptr;
        // Only a JSON bool is accepted; 1 or "true" gets 400 and leaves the session as it was.
        if (!allow || !allow->is_bool())
            return errorReply(400, QStringLiteral("invalid_request"), QStringLiteral("allow_actions must be a bool"));
        it->allowActions = allow->as_bool();
        return jsonReply(200, state(me));
    });
    server.route("DELETE", impersonate, [this, admin](const Call &call) {
        auto who = admin(call);
        if (auto *r = std::get_if<Reply>(&who))
            return *r;
        // Removing a missing key does nothing, so DELETE answers 204 with or without a session.
        // The recent list is kept.
        m_sessions.remove(std::get<User *>(who)->userId);
        return Reply{204, {}, "application/json", {}};
    });
    server.route("GET", QStringLiteral("/admin/impersonate/recent"), [this, admin](const Call &call) {
        auto who = admin(call);
        if (auto *r = std::get_if<Reply>(&who))
            return *r;
        boost::json::array recent;
        // value() gives an empty list for an administrator without history and, unlike operator[],
        // adds no entry.
        for (const Recent &e : m_recent.value(std::get<User *>(who)->userId)) {
            // Name and email are read from the account now, while site and reason are those noted
            // at the start. Targets that no longer exist are left out.
            const User *t = m_accounts.findById(e.targetId);
            if (!t)
                continue;
            recent.push_back(boost::json::object{
                {"username", toJson(t->userId)},
                {"email", toJson(t->email)},
                {"name", toJson(t->name)},
                {"site", e.site.isEmpty() ? boost::json::value(nullptr) : boost::json::value(toJson(e.site))},
                {"reason", e.reason.isEmpty() ? boost::json::value(nullptr) : boost::json::value(toJson(e.reason))},
                {"started_at", instantOrNull(e.startedAt)},
            });
        }
        return jsonReply(200, boost::json::object{{"recent", recent}});
    });
    server.route("GET", QStringLiteral("/admin/users"), [this, admin](const Call &call) {
        auto who = admin(call);
        if (auto *r = std::get_if<Reply>(&who))
            return *r;
        boost::json::array users;
        for (const User &u : m_accounts.users())
            users.push_back(userJson(u, false));
        // A pending invitee has no account, so a temporary user is filled in to let userJson()
        // give the entry the same shape as the others. It's listed only while the invitation is
        // pending.
        User invitee;
        invitee.userId = QStringLiteral("7d0c1f52-0a6e-4c1b-9b1e-000000000008");
        invitee.email = QStringLiteral("invitee@demo.vorantis.test");
        invitee.name = QStringLiteral("Ian Invitee");
        invitee.roles = {{QStringLiteral("harbour-depot"), QStringLiteral("operator")}};
        if (m_accounts.hasPendingInvite(invitee.email)) {
            boost::json::object o = userJson(invitee, true);
            o.erase("beta_access"); // never decided
            users.push_back(std::move(o));
        }
        return jsonReply(200, boost::json::object{{"users", users}});
    });
    server.route("PUT", QStringLiteral("/admin/users/([^/]+)/beta-access"), [this, admin](const Call &call) {
        auto who = admin(call);
        if (auto *r = std::get_if<Reply>(&who))
            return *r;
        User *person = m_accounts.findById(call.captures.value(0));
        if (!person)
            return errorReply(404, QStringLiteral("user_not_found"), QStringLiteral("No such user"));
        const auto body = jsonObjectBody(call);
        const boost::json::value *enabled = body ? body->if_contains("enabled") : nullptr;
        if (!enabled || !enabled->is_bool())
            return errorReply(400, QStringLiteral("invalid_request"), QStringLiteral("enabled must be a bool"));
        // Super admins always have it.
        const bool value = person->superAdmin || enabled->as_bool();
        // A super admin's flag isn't stored: {"enabled": false} for one is answered with
        // betaAccess true, and a value set earlier stays as it was.
        if (!person->superAdmin)
            m_betaAccess[person->userId] = value;
        return jsonReply(200, boost::json::object{{"sub", toJson(person->userId)}, {"betaAccess", value}});
    });
    server.route("POST", QStringLiteral("/admin/security/import-phones"), [this, admin](const Call &call) {
        auto who = admin(call);
        if (auto *r = std::get_if<Reply>(&who))
            return *r;
        // dry_run has no default. A call that leaves it out gets 400 instead of starting a real
        // import by accident.
        const auto dryRun = alerts::queryValue(alerts::queryFields(call), QStringLiteral("dry_run"));
        if (!dryRun || (*dryRun != QLatin1String("true") && *dryRun != QLatin1String("false")))
            return errorReply(400, QStringLiteral("invalid_request"), QStringLiteral("dry_run must be true or false"));
        return jsonReply(200, importAnswer(*dryRun == QLatin1String("true")));
    });
}

} // namespace sim

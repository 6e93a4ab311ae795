/*
 * Answers the backend's own sign-in requests by handing them to the shared Accounts object and
 * turning its results into replies. authenticatedUser maps a bearer ID token to a user and records
 * the activity; /me builds on it, while the demo, password and invitation routes need no token.
 * The handlers keep a reference to the accounts, so that object must outlive the server's use of
 * them.
 */
#include "sim/auth/auth_routes.h"

#include "sim/server/json_io.h"
#include "lib/time/wire_instant.h"

#include <QUrlQuery>

namespace sim {

namespace {

// Gives the roles as a nested JSON object, unlike the ID token, where the same claims travel as
// JSON text.
boost::json::object roleObject(const RoleList &roles)
{
    boost::json::object o;
    for (const auto &r : roles)
        o[r.first.toStdString()] = r.second.toStdString();
    return o;
}

} // namespace

User *authenticatedUser(Accounts &accounts, const Call &call)
{
    const QByteArray header = call.header("authorization");
    if (!header.startsWith("Bearer "))
        return nullptr;
    // Seven is the length of "Bearer " with its blank, so "Bearer abc" leaves "abc". An unknown,
    // expired or turned-off user's token comes back as null and leaves lastSeen alone.
    User *user = accounts.userForIdToken(header.mid(7).trimmed());
    // Every call a signed-in person makes is activity of theirs: the team
    // lists and the admin's people list tell it as "last seen". Viewing as
    // someone is the admin's activity, never the person viewed.
    if (user)
        user->lastSeen = accounts.now().toUTC();
    return user;
}

Reply unauthorized()
{
    Reply r =
        errorReply(401, QStringLiteral("unauthorized"), QStringLiteral("Missing or invalid bearer token"));
    // HTTP expects a 401 to name the scheme the client should use.
    r.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer")));
    return r;
}

void installAuthRoutes(HttpServer &server, Accounts &accounts, bool withMailbox)
{
    server.route("GET", QStringLiteral("/auth/demo-credential"), [&accounts](const Call &) {
        const auto cred = accounts.demoCredential();
        // Without a seeded demo account the route still exists but answers 404.
        if (!cred)
            return errorReply(404, QStringLiteral("not_found"), QStringLiteral("No demo account"));
        return jsonReply(
            200, boost::json::object{{"email", toJson(cred->first)}, {"password", toJson(cred->second)}});
    });

    server.route("GET", QStringLiteral("/me"), [&accounts](const Call &call) {
        User *user = authenticatedUser(accounts, call);
        if (!user)
            return unauthorized();
        // The user id is sent as both username and subject, matching cognito:username and sub in
        // the ID token.
        return jsonReply(200, boost::json::object{
                                  {"username", toJson(user->userId)},
                                  {"subject", toJson(user->userId)},
                                  {"email", toJson(user->email)},
                                  {"name", toJson(user->name)},
                                  {"demo", user->demo},
                                  {"vo_roles", roleObject(user->roles)},
                                  {"vo_super_admin", user->superAdmin},
                                  {"vo_partner_roles", roleObject(user->partnerRoles)},
                              });
    });

    server.route("POST", QStringLiteral("/auth/password/forgot"), [&accounts](const Call &call) {
        // A body that is not a JSON object leaves the address empty and so gets the same 400 as a
        // blank one.
        const auto body = jsonObjectBody(call);
        const QString email = body ? stringAt(*body, "email").trimmed() : QString();
        if (email.isEmpty())
            return errorReply(400, QStringLiteral("invalid_request"), QStringLiteral("email is required"));
        // The same answer whether or not the address is known.
        if (User *user = accounts.findByEmail(email))
            accounts.startPasswordReset(*user);
        // The code that startPasswordReset returns is dropped, so it reaches the person only
        // through the mailed message and never through this reply.
        return Reply{204, {}, "application/json", {}};
    });

    server.route("POST", QStringLiteral("/auth/invite"), [&accounts](const Call &call) {
        const auto body = jsonObjectBody(call);
        if (!body)
            return errorReply(400, QStringLiteral("invalid_request"),
                              QStringLiteral("The body is not a JSON object"));
        switch (accounts.acceptInvite(stringAt(*body, "email"), stringAt(*body, "token"),
                                      stringAt(*body, "new_password"))) {
        case Accounts::InviteOutcome::ok:
            return jsonReply(200, boost::json::object{{"status", "ok"}});
        case Accounts::InviteOutcome::invalid:
            // A wrong token, an expired invitation and an address that already has an account
            // share this answer, since acceptInvite does not tell them apart.
            return jsonReply(400,
                             boost::json::object{{"code", "invite_invalid"}, {"detail", "invite_invalid"}});
        case Accounts::InviteOutcome::passwordPolicy:
            // The invitation is still open after this answer, so the client can send the same
            // token with a stronger password.
            return jsonReply(400,
                             boost::json::object{{"code", "password_policy"}, {"detail", "password_policy"}});
        }
        // The switch covers the three outcomes, and this line only gives the function a result for
        // a value outside the enum.
        return errorReply(500, QStringLiteral("internal"), QStringLiteral("unreachable"));
    });

    // What the stand-in "e-mailed" to an address: reset codes and invitations.
    if (!withMailbox)
        return;
    // The early return above means that a route registered from here on exists only when
    // withMailbox is set.
    server.route("GET", QStringLiteral("/sim/mailbox"), [&accounts](const Call &call) {
        // Decoding fully turns %40 back into @, without which the address would not match. An
        // address with no mail gives an empty list, not an error.
        const QString to =
            QUrlQuery(call.request.url()).queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded);
        boost::json::array messages;
        for (const auto &m : accounts.mailbox(to))
            messages.push_back(boost::json::object{{"to", toJson(m.to)},
                                                   {"subject", toJson(m.subject)},
                                                   {"body", toJson(m.body)},
                                                   {"code", toJson(m.code)},
                                                   {"link", toJson(m.link)},
                                                   {"sentAt", toJson(wiretime::isoSecondsUtc(m.sentAt))}});
        return jsonReply(200, boost::json::object{{"messages", messages}});
    });
}

} // namespace sim

/*
 * Works out which plant sites a user may see, from the super admin flag or the slugs in the user's
 * roles, and answers GET /clients with their slugs and names.
 */
#include "sim/plant/plant_routes.h"

#include "sim/auth/auth_routes.h"
#include "sim/server/json_io.h"

namespace sim {

QList<const Site *> visibleSites(const Plant &plant, const User &user)
{
    QList<const Site *> out;
    if (user.superAdmin) {
        // The pointers aim into the plant's own list, so they must not outlive it.
        for (const Site &s : plant.sites())
            out << &s;
        return out;
    }
    // A role whose slug names no site of the plant adds nothing.
    for (const auto &role : user.roles)
        if (const Site *s = plant.site(role.first))
            out << s;
    return out;
}

bool canSeeSite(const User &user, const QString &slug)
{
    if (user.superAdmin)
        return true;
    for (const auto &role : user.roles)
        if (role.first == slug)
            return true;
    return false;
}

void installPlantRoutes(HttpServer &server, Accounts &accounts, const Plant &plant)
{
    // The handler holds both by reference, so accounts and plant must outlive the route.
    server.route("GET", QStringLiteral("/clients"), [&accounts, &plant](const Call &call) {
        User *user = authenticatedUser(accounts, call);
        if (!user)
            return unauthorized();
        boost::json::array clients;
        for (const Site *s : visibleSites(plant, *user))
            clients.push_back(boost::json::object{{"slug", toJson(s->slug)}, {"name", toJson(s->name)}});
        return jsonReply(200, boost::json::object{{"clients", clients}});
    });
}

} // namespace sim

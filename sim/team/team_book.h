#pragma once

#include "sim/auth/accounts.h"
#include "sim/plant/plant.h"
#include "sim/server/http_server.h"

#include <boost/json/array.hpp>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace sim {

// A partner organisation: a service company that manages some sites. Its
// people (the users with a partner role under its slug) reach every one of them.
struct Partner {
    QString slug;
    QString name;
    QStringList sites;
};

// The backend's team membership over the stand-in's one people model (the
// accounts): who belongs to a site's team (granted there, through a partner,
// or as staff), the partner organisations and their own teams, and the
// writes that change them, as the effective user.
class TeamBook {
public:
    using Clock = std::function<QDateTime()>;
    TeamBook(Accounts &accounts, const Plant &plant, Clock clock);

    void install(HttpServer &server);

    QList<Partner> &partners() { return m_partners; }
    const Partner *partner(const QString &slug) const;

    // The members as GET /clients/<site>/team and GET /partners/<partner>/team list them.
    boost::json::array siteTeam(const QString &site) const;
    boost::json::array partnerTeam(const QString &partner) const;
    // "active", "invited", … as the member lists report it.
    QString accountState(const User &user) const;

private:
    Reply handleSite(const Call &call, const QByteArray &method, const QString &site, const QString &username,
                     const QString &action);
    Reply handlePartner(const Call &call, const QByteArray &method, const QString &partner, const QString &username);
    Reply listPartners(const Call &call);
    boost::json::object memberJson(const User &user, const QString &role, const QString &origin,
                                   const QString &originLabel) const;
    // A new account for an invitation: a temporary password mailed with it.
    User &inviteNew(const QString &email);
    void mailInvitation(User &user);

    Accounts &m_accounts;
    const Plant &m_plant;
    Clock m_clock;
    QList<Partner> m_partners;
};

void seedDemoTeam(TeamBook &team, Accounts &accounts, const QDateTime &now);

} // namespace sim

/*
 * Fills the accounts and the partner list with a fixed cast, so that the member lists show an
 * example of each account state. It first replaces the partner list, then dates the sign-ins that
 * already exist, and last adds new people with site or partner grants. Existing accounts are
 * looked up by email and skipped when not found, so they must be created before this runs to get
 * their times. All times are counted back from the start time passed in.
 */
#include "sim/team/team_book.h"

namespace sim {

namespace {

// Local demo data only: these people cannot sign in (nobody knows their passwords).
User teamPerson(const char *id, const char *email, const char *name)
{
    // The name is read as UTF-8 and may hold any letters; the id and email are read as Latin-1, so
    // keep them plain ASCII.
    User u;
    u.userId = QString::fromLatin1(id);
    u.email = QString::fromLatin1(email);
    u.name = QString::fromUtf8(name);
    return u;
}

} // namespace

void seedDemoTeam(TeamBook &team, Accounts &accounts, const QDateTime &start)
{
    const QDateTime now = start.toUTC();
    const QString op = QStringLiteral("operator"), mgr = QStringLiteral("manager"),
                  adm = QStringLiteral("client_admin");
    const QString north = QStringLiteral("north-works"), harbour = QStringLiteral("harbour-depot");
    const QString acme = QStringLiteral("acme-service");
    // Grants and site lists are matched by slug, so the slugs here must equal those used in the
    // roles below and in the plant.
    team.partners() = {{acme, QStringLiteral("Acme Service"), {north, harbour}}};

    // The demo sign-ins, as the team lists show them.
    const auto seen = [&](const char *email, qint64 secondsAgo, qint64 signedInAgo, const char *phone = nullptr,
                          bool verified = false) {
        if (User *u = accounts.findByEmail(QString::fromLatin1(email))) {
            u->lastSeen = now.addSecs(-secondsAgo);
            u->lastSignIn = now.addSecs(-signedInAgo);
            if (phone) {
                u->phoneE164 = QString::fromLatin1(phone);
                u->phoneVerified = verified;
            }
        }
    };
    seen("admin@demo.vorantis.test", 4 * 60, 3 * 3600, "+447700900777", true);
    seen("manager@demo.vorantis.test", 2 * 60, 26 * 3600, "+447700900123", true);
    seen("operator@demo.vorantis.test", 5 * 3600, 2 * 86400);
    seen("super@vorantis.test", 3 * 86400, 3 * 86400);
    seen("demo@vorantis.test", 26 * 3600, 26 * 3600);
    if (User *fresh = accounts.findByEmail(QStringLiteral("new@demo.vorantis.test")))
        fresh->invitedAt = now.addSecs(-2 * 86400); // temporary password not changed yet: invited
    if (User *reset = accounts.findByEmail(QStringLiteral("reset@demo.vorantis.test")))
        reset->lastSeen = now.addDays(-40);

    // Everyone added below gets this same password; the state each one shows comes from the flags
    // set on the User.
    const QString unusable = QStringLiteral("Not-a-sign-in-1");
    User sam = teamPerson("7d0c1f52-0a6e-4c1b-9b1e-000000000101", "sam.night@north-works.example", "Sam Night");
    sam.roles = {{north, op}};
    sam.lastSeen = now.addSecs(-(86400 + 3 * 3600)); // yesterday
    sam.lastSignIn = now.addDays(-9);
    sam.phoneE164 = QStringLiteral("+15555550142");
    sam.phoneVerified = true;
    accounts.addUser(sam, unusable);

    User priya =
        teamPerson("7d0c1f52-0a6e-4c1b-9b1e-000000000102", "priya.pending@north-works.example", "Priya Pending");
    priya.roles = {{north, op}};
    priya.mustChangePassword = true;
    // Ten days is more than the seven an invitation lasts, so accountState reports invite_expired.
    priya.invitedAt = now.addDays(-10); // ran out three days ago
    accounts.addUser(priya, unusable);

    // Recorded twice, as manager and as operator: the roster shows one person.
    User jonas = teamPerson("7d0c1f52-0a6e-4c1b-9b1e-000000000103", "jonas.field@north-works.example", "Jonas Field");
    // siteTeam writes one record per grant, so he comes back twice, while grantedRole picks
    // manager as the higher of the two.
    jonas.roles = {{north, mgr}, {north, op}};
    jonas.lastSeen = now.addSecs(-40 * 60);
    jonas.lastSignIn = now.addDays(-1);
    jonas.phoneE164 = QStringLiteral("+447700900555");
    jonas.phoneVerified = false; // never verified in the app
    accounts.addUser(jonas, unusable);

    User lena = teamPerson("7d0c1f52-0a6e-4c1b-9b1e-000000000104", "lena.shift@north-works.example", "Lena Shift");
    lena.roles = {{north, op}};
    // Reported as reset_required, which accountState tests before the invitation flags.
    lena.resetRequired = true;
    lena.lastSeen = now.addDays(-6);
    lena.lastSignIn = now.addDays(-20);
    accounts.addUser(lena, unusable);

    User paul = teamPerson("7d0c1f52-0a6e-4c1b-9b1e-000000000105", "paul.hale@north-works.example", "Paul Hale");
    paul.roles = {{north, op}};
    // Disabled is tested before all other states, so it wins whatever else is set.
    paul.disabled = true;
    paul.lastSeen = now.addDays(-120); // months ago
    paul.lastSignIn = now.addDays(-121);
    accounts.addUser(paul, unusable);

    // The empty name is sent as null in the member record.
    User quinn = teamPerson("7d0c1f52-0a6e-4c1b-9b1e-000000000106", "quinn.ortiz@north-works.example", "");
    quinn.roles = {{north, op}};
    quinn.notInvited = true;
    accounts.addUser(quinn, unusable);

    User rosa = teamPerson("7d0c1f52-0a6e-4c1b-9b1e-000000000107", "rosa.lind@north-works.example", "Rosa Lind");
    rosa.roles = {{north, op}};
    rosa.mustChangePassword = true;
    // Two days into the seven, so still invited, unlike Priya.
    rosa.invitedAt = now.addDays(-2);
    accounts.addUser(rosa, unusable);

    // Acme Service's own people reach North Works and Harbour Depot through it.
    User tom = teamPerson("7d0c1f52-0a6e-4c1b-9b1e-000000000108", "tom.reyes@acme-service.example", "Tom Reyes");
    // A partner role only: siteTeam lists him at both of the partner's sites with origin
    // "partner", though he has no grant in roles.
    tom.partnerRoles = {{acme, mgr}};
    tom.lastSignIn = now.addDays(-90); // seen before last-seen times were recorded
    accounts.addUser(tom, unusable);

    User una = teamPerson("7d0c1f52-0a6e-4c1b-9b1e-000000000109", "una.berg@acme-service.example", "Una Berg");
    una.partnerRoles = {{acme, op}};
    una.lastSeen = now.addSecs(-50);
    una.lastSignIn = now.addSecs(-2 * 3600);
    accounts.addUser(una, unusable);

    User vic = teamPerson("7d0c1f52-0a6e-4c1b-9b1e-000000000110", "vic.adler@acme-service.example", "Vic Adler");
    vic.partnerRoles = {{acme, op}};
    vic.lastSeen = now.addDays(-15);
    vic.lastSignIn = now.addDays(-15);
    accounts.addUser(vic, unusable);
}

} // namespace sim

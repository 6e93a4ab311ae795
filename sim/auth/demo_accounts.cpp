/*
 * Fills an Accounts object with fixed demo users, set up so that different sign-in paths can be
 * tried: site and partner roles, an authenticator code, a forced password change, a pending reset
 * and an open invitation. Extra fields are set on a local User before addUser, which takes a copy,
 * so a later change to the local has no effect. Run it once per object, because addUser does not
 * look for duplicates.
 */
#include "sim/auth/demo_accounts.h"

namespace sim {

namespace {

// Fields not passed in keep the defaults of User, so passkey sign-in is on and no password change
// is due.
User user(const char *id, const char *email, const char *name, RoleList roles, bool superAdmin = false)
{
    User u;
    u.userId = QString::fromLatin1(id);
    u.email = QString::fromLatin1(email);
    u.name = QString::fromLatin1(name);
    u.roles = std::move(roles);
    u.superAdmin = superAdmin;
    return u;
}

} // namespace

void seedDemoAccounts(Accounts &accounts)
{
    const QString op = QStringLiteral("operator"), mgr = QStringLiteral("manager"),
                  adm = QStringLiteral("client_admin");
    const QString north = QStringLiteral("north-works"), river = QStringLiteral("river-plant"),
                  harbour = QStringLiteral("harbour-depot"), demo = QStringLiteral("demo");

    // Local demo data only: these passwords are published in sim/README.md.
    accounts.addUser(user("7d0c1f52-0a6e-4c1b-9b1e-000000000001", "operator@demo.vorantis.test",
                          "Olivia Operator", {{north, op}, {river, op}, {harbour, op}}),
                     QStringLiteral("Operator-demo-1"));
    User m = user("7d0c1f52-0a6e-4c1b-9b1e-000000000002", "manager@demo.vorantis.test", "Max Manager",
                  {{north, mgr}, {river, op}});
    m.partnerRoles = {{QStringLiteral("acme-service"), mgr}};
    m.totpSecret = QStringLiteral("JBFHX9CSUMMI2IFV"); // published in sim/README.md
    accounts.addUser(m, QStringLiteral("Manager-demo-1"));
    User a = user("7d0c1f52-0a6e-4c1b-9b1e-000000000003", "admin@demo.vorantis.test", "Ada Admin",
                  {{north, adm}, {harbour, mgr}});
    a.partnerRoles = {{QStringLiteral("acme-service"), adm}};
    a.passkeyLoginEnabled = false;
    accounts.addUser(a, QStringLiteral("Admin-demo-1"));
    // This user has no site roles; the last argument sets the super admin flag instead.
    accounts.addUser(
        user("7d0c1f52-0a6e-4c1b-9b1e-000000000004", "super@vorantis.test", "Sam Super", {}, true),
        QStringLiteral("Super-demo-1"));
    User d = user("7d0c1f52-0a6e-4c1b-9b1e-000000000005", "demo@vorantis.test", "Demo account", {{demo, op}});
    d.demo = true;
    accounts.addUser(d, QStringLiteral("Shared-demo-1"));
    // Must repeat the address and password given to addUser above, since /auth/demo-credential
    // hands out this pair unchecked.
    accounts.setDemoCredential(QStringLiteral("demo@vorantis.test"), QStringLiteral("Shared-demo-1"));

    User fresh =
        user("7d0c1f52-0a6e-4c1b-9b1e-000000000006", "new@demo.vorantis.test", "Nina New", {{north, op}});
    fresh.mustChangePassword = true;
    // The starting password has 11 characters, one below the policy. addUser does not apply the
    // policy, so it works here but could not be chosen as the new one.
    accounts.addUser(fresh, QStringLiteral("Temporary-1"));
    User merged =
        user("7d0c1f52-0a6e-4c1b-9b1e-000000000009", "merged@demo.vorantis.test", "Mara Merged", {{river, op}});
    merged.mustChangePassword = true;
    merged.mergedLogins = true;
    accounts.addUser(merged, QStringLiteral("Temporary-2"));
    User reset =
        user("7d0c1f52-0a6e-4c1b-9b1e-000000000007", "reset@demo.vorantis.test", "Rick Reset", {{river, op}});
    // No code is issued here; one comes from startPasswordReset, and confirming it clears the
    // flag.
    reset.resetRequired = true;
    accounts.addUser(reset, QStringLiteral("Forgotten-1"));

    // Gets no password and is not yet a user. The token is random, so it has to be read from the
    // mailbox.
    accounts.invite(user("7d0c1f52-0a6e-4c1b-9b1e-000000000008", "invitee@demo.vorantis.test", "Ian Invitee",
                         {{harbour, op}}));
}

} // namespace sim

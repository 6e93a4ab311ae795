/*
 * Fills a NotifyBook with the alert-notification state of four demo sites. Small builders make the
 * destination types a site offers, seedUser ties an account's email to a GoAlert user id, and
 * NotifySeeder adds contact methods and rules for one user at one site through the book's own
 * operations. A user has to be seeded before a NotifySeeder is built for it, because the seeder's
 * id is read from the site's user map. The result shows methods that are unverified, stopped, live
 * and silent, and a site whose service does not answer.
 */
#include "sim/notify/notify_book.h"

namespace sim {

namespace {

// The "tel" input type makes addMethod normalise what was typed, and the prefix completes a
// national number: "07700 900123" becomes "+447700900123".
GoAlertDestinationType smsType(bool enabled = true)
{
    GoAlertDestinationType t;
    t.channel = QStringLiteral("sms");
    t.type = QStringLiteral("SMS");
    t.name = QStringLiteral("Text Message");
    t.enabled = enabled;
    t.fieldId = QStringLiteral("phone_number");
    t.inputType = QStringLiteral("tel");
    t.prefix = QStringLiteral("+44");
    t.hint = QStringLiteral("A UK mobile number. Texts come from the site's alerting service.");
    t.placeholderText = QStringLiteral("7700 900123");
    t.userDisclaimer = QStringLiteral("By adding a number you agree to get alarm texts from this site. Reply "
                                      "STOP at any time to stop them.");
    t.supportsValidation = true;
    return t;
}

// Passing false keeps voice in the channel list as unavailable, and addMethod then refuses it.
GoAlertDestinationType voiceType(bool enabled = true)
{
    GoAlertDestinationType t;
    t.channel = QStringLiteral("voice");
    t.type = QStringLiteral("VOICE");
    t.name = QStringLiteral("Voice Call");
    t.enabled = enabled;
    t.fieldId = QStringLiteral("phone_number");
    t.inputType = QStringLiteral("tel");
    t.prefix = QStringLiteral("+44");
    t.hint = QStringLiteral("We call this number and read the alarm out.");
    t.placeholderText = QStringLiteral("1632 960100");
    t.supportsValidation = true;
    return t;
}

// The "email" input type makes addMethod check the shape of the address and store it in lower
// case.
GoAlertDestinationType emailType(bool enabled = true)
{
    GoAlertDestinationType t;
    t.channel = QStringLiteral("email");
    t.type = QStringLiteral("EMAIL");
    t.name = QStringLiteral("Email");
    t.enabled = enabled;
    t.fieldId = QStringLiteral("email_address");
    t.inputType = QStringLiteral("email");
    t.hint = QStringLiteral("Alarm e-mails come from alerts@northworks.example.");
    t.placeholderText = QStringLiteral("you@example.com");
    return t;
}

// Switched off at any site that lists it, so read() shows the channel as unavailable and addMethod
// turns it down.
GoAlertDestinationType slackType()
{
    GoAlertDestinationType t;
    t.channel = QStringLiteral("slack");
    t.type = QStringLiteral("SLACK_DM");
    t.name = QStringLiteral("Slack");
    t.enabled = false;
    t.fieldId = QStringLiteral("slack_user_id");
    t.inputType = QStringLiteral("text");
    return t;
}

// The push bridge: a webhook the backend runs; no user adds one.
GoAlertDestinationType webhookType()
{
    // fieldId stays empty, and addMethod skips types without one, which is what keeps users from
    // adding a webhook themselves.
    GoAlertDestinationType t;
    t.channel = QStringLiteral("webhook");
    t.type = QStringLiteral("WEBHOOK");
    t.name = QStringLiteral("Vorantis app");
    return t;
}

// Adds contact methods for one GoAlert user at one site. It holds references, so the book and the
// site record must outlive it.
struct NotifySeeder {
    NotifyBook &book;
    SiteGoAlert &site;
    // The GoAlert user id, not the account's email.
    QString user;

    // A contact method through GoAlert's own operations: created, its code sent and entered.
    QString verified(const char *type, const QString &name, const QString &value, const QString &formatted,
                     const QString &statusUpdates, std::vector<int> delays, bool managed = false)
    {
        GoAlertContactMethod m;
        m.type = QString::fromLatin1(type);
        m.name = name;
        m.value = value;
        m.formattedValue = formatted;
        m.statusUpdates = statusUpdates;
        m.managed = managed;
        // No default rule is asked for here, so the rules come from delays alone; a default of 0
        // next to {0, 5} would give two rules at minute 0.
        const QString id = book.createUserContactMethod(site, user, std::move(m), std::nullopt);
        // Checked before the stand-in started: GoAlert's record as it stood then.
        for (GoAlertContactMethod &made : site.methods)
            if (made.id == id)
                made.pending = made.disabled = false;
        // One rule per delay. An empty list leaves the method verified but "silent".
        for (int d : delays)
            book.createUserNotificationRule(site, id, d);
        return id;
    }

    // Builds the same managed webhook as enablePush, with a rule at minute 0, so push counts as
    // enabled from the start.
    QString push()
    {
        return verified("WEBHOOK", QStringLiteral("Vorantis app"),
                        QStringLiteral("https://push.vorantis.test/goalert/") + site.slug + QLatin1Char('/') +
                            user,
                        QStringLiteral("Vorantis app"), QStringLiteral("ENABLED_FORCED"), {0}, true);
    }
};

// The map is per site, so one email can have a different GoAlert id at each site, or none.
void seedUser(SiteGoAlert &site, const char *email, const char *goAlertId)
{
    site.users.insert(QString::fromLatin1(email), QString::fromLatin1(goAlertId));
}

} // namespace

// The time passed in should agree with the book's clock, since the age of the backdated code is
// measured against that clock.
void seedDemoNotify(NotifyBook &book, const QDateTime &now)
{
    // North Works: every channel but Slack; the manager's methods show each state.
    SiteGoAlert &north = book.site(QStringLiteral("north-works"));
    north.destinationTypes = {smsType(), voiceType(), emailType(), slackType(), webhookType()};
    // The manager ends up with five methods here (push, two SMS, voice, email), which leaves room
    // for one more.
    north.methodsPerUser = 6;
    seedUser(north, "manager@demo.vorantis.test", "5a1c0e7e-2d7a-4b8e-9f10-0000000000m1");
    seedUser(north, "operator@demo.vorantis.test", "5a1c0e7e-2d7a-4b8e-9f10-0000000000o1");
    seedUser(north, "admin@demo.vorantis.test", "5a1c0e7e-2d7a-4b8e-9f10-0000000000a1");
    seedUser(north, "new@demo.vorantis.test", "5a1c0e7e-2d7a-4b8e-9f10-0000000000n1");
    {
        NotifySeeder manager{book, north, north.users.value(QStringLiteral("manager@demo.vorantis.test"))};
        manager.push();
        manager.verified("SMS", QStringLiteral("Cell"), QStringLiteral("+447700900123"),
                         QStringLiteral("+44 7700 900123"), QStringLiteral("ENABLED"), {0, 5});
        // Was working until its owner switched it off: GoAlert disables a number that texts STOP.
        const QString desk =
            manager.verified("VOICE", QStringLiteral("Desk phone"), QStringLiteral("+441632960100"),
                             QStringLiteral("+44 1632 960100"), QStringLiteral("DISABLED_FORCED"), {5});
        // This has to follow verified(), which clears the flag. The rule at 5 minutes stays, yet
        // the state is "stopped" because stateOf looks at disabled before it looks at rules.
        for (GoAlertContactMethod &m : north.methods)
            if (m.id == desk)
                m.disabled = true;
        // Added two minutes before the start; its code is in the mailbox.
        GoAlertContactMethod work;
        work.type = QStringLiteral("EMAIL");
        work.name = QStringLiteral("Work email");
        work.value = QStringLiteral("max.manager@northworks.example");
        work.statusUpdates = QStringLiteral("DISABLED");
        // The 0 creates a rule at once, but the method stays "unverified" while it is pending.
        const QString workId = book.createUserContactMethod(north, manager.user, std::move(work), 0);
        book.sendContactMethodVerification(north, workId);
        // Must come after the send, because backdateCode does nothing when no code exists.
        // Lifetime and resend cooldown then both count from 120 seconds before now.
        book.backdateCode(workId, now.addSecs(-120));
        // No delays, so this number is checked but "silent".
        manager.verified("SMS", QStringLiteral("Home"), QStringLiteral("+447700900456"),
                         QStringLiteral("+44 7700 900456"), QStringLiteral("DISABLED"), {});
    }
    {
        NotifySeeder op{book, north, north.users.value(QStringLiteral("operator@demo.vorantis.test"))};
        op.push();
        op.verified("SMS", QStringLiteral("Cell"), QStringLiteral("+447700900789"),
                    QStringLiteral("+44 7700 900789"), QStringLiteral("DISABLED"), {0});
    }
    {
        // Push is off for the client admin here: the alerts screen nudges once push works.
        NotifySeeder admin{book, north, north.users.value(QStringLiteral("admin@demo.vorantis.test"))};
        // With one live email the admin is reachable although pushEnabled is false.
        admin.verified("EMAIL", QStringLiteral("Email"), QStringLiteral("ada.admin@northworks.example"),
                       QStringLiteral("ada.admin@northworks.example"), QStringLiteral("ENABLED"), {0});
    }

    // River Plant: no voice calls, and a limit of two that the manager has reached.
    SiteGoAlert &river = book.site(QStringLiteral("river-plant"));
    river.destinationTypes = {smsType(), voiceType(false), emailType(), webhookType()};
    // The managed push method counts towards the limit: push and one SMS make two, so adding
    // another answers 409.
    river.methodsPerUser = 2;
    seedUser(river, "manager@demo.vorantis.test", "8b2d1f9a-3e8b-4c9f-a021-0000000000m1");
    {
        NotifySeeder manager{book, river, river.users.value(QStringLiteral("manager@demo.vorantis.test"))};
        manager.push();
        manager.verified("SMS", QStringLiteral("Cell"), QStringLiteral("+447700900123"),
                         QStringLiteral("+44 7700 900123"), QStringLiteral("ENABLED"), {0});
    }
    // The operator has no profile in River Plant's GoAlert: not provisioned.

    // Harbour Depot: its GoAlert does not answer.
    SiteGoAlert &harbour = book.site(QStringLiteral("harbour-depot"));
    harbour.destinationTypes = {smsType(), emailType(), webhookType()};
    // read() then reports the site as unknown, and the other calls answer 503 before any user is
    // looked for, so no users are seeded.
    harbour.answering = false;

    // The shared demo account: fixed routing, shown read-only.
    SiteGoAlert &demo = book.site(QStringLiteral("demo"));
    demo.destinationTypes = {smsType(), emailType(), webhookType()};
    seedUser(demo, "demo@vorantis.test", "c3e4a5b6-4f9c-4d0a-b132-0000000000d1");
    {
        NotifySeeder account{book, demo, demo.users.value(QStringLiteral("demo@vorantis.test"))};
        // Push and the SMS number are both live here, the latter firing at 0 and 5 minutes.
        account.push();
        account.verified("SMS", QStringLiteral("Cell"), QStringLiteral("+447700900000"),
                         QStringLiteral("+44 7700 900000"), QStringLiteral("DISABLED"), {0, 5});
    }
}

} // namespace sim

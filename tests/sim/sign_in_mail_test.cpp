// The stand-in's reset and invitation mails carry the links the backend sends,
// and those links open in the client as its configuration reads app links.

#include "app/core/config/app_config.h"
#include "app/core/deep_links/app_link_domains.h"
#include "tests/sim/sim_harness.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

struct Mail {
    QString subject, body, code, link;
};

Mail lastMailTo(SimHarness &sim, const QString &to)
{
    const SimResponse r =
        sim.get(QStringLiteral("/sim/mailbox?to=") + QString::fromLatin1(QUrl::toPercentEncoding(to)));
    const auto &messages = r.json().at("messages").as_array();
    if (messages.empty())
        return {};
    const auto &m = messages.back();
    auto text = [&](const char *key) { return QString::fromStdString(str(m.at(key))); };
    return {text("subject"), text("body"), text("code"), text("link")};
}

// The link's query, each value decoded as the client decodes it.
QMap<QString, QString> queryOf(const QUrl &link)
{
    // A map, so comparisons ignore the order of the parameters; if a key came twice, its last
    // value would stay.
    QMap<QString, QString> out;
    for (const auto &[key, value] : QUrlQuery(link).queryItems(QUrl::FullyDecoded))
        out.insert(key, value);
    return out;
}

// Three routes lead to one kind of mail, and each is checked against the same link. The first two
// write to the same mailbox, so each mail has to be read before the next one is asked for.
TEST(SignInMail, ResetMailsCarryTheResetLinkWhicheverWayTheyWereAskedFor)
{
    SimHarness sim;
    const AppLinkDomains domains = appLinkDomainsOf(ProdConfig());
    const QString reset = QStringLiteral("reset@demo.vorantis.test");
    const QString lena = QStringLiteral("lena.shift@north-works.example");

    struct Ask {
        const char *how;
        QString to;
        std::function<void()> send;
    };
    // The first request carries capitals and blanks around the address, while the mail is looked
    // up and the link compared with the plain lower-case form: the backend has to normalise it.
    const std::vector<Ask> asks{
        {"the backend's forgotten-password request", reset,
         [&] { sim.postJson(QStringLiteral("/auth/password/forgot"), {{"email", " Reset@Demo.Vorantis.test "}}); }},
        {"the user pool's ForgotPassword", reset,
         [&] { sim.pool("ForgotPassword", {{"Username", reset.toStdString()}}); }},
        // The team page tells a client admin that this "emails them a link".
        {"a client admin's reset from the team page", lena,
         [&] {
             // The team route needs a client admin's token, so this one signs in first; the member
             // is then addressed by user id, not by e-mail.
             const SignedIn admin =
                 sim.signIn(QStringLiteral("admin@demo.vorantis.test"), QStringLiteral("Admin-demo-1"));
             const QString id = sim.backend().accounts().findByEmail(lena)->userId;
             const SimResponse r = sim.postJson(
                 QStringLiteral("/clients/north-works/team/%1/reset-password").arg(id), {}, admin.idToken);
             EXPECT_EQ(r.status, 204) << r.body.toStdString();
         }},
    };
    for (const Ask &ask : asks) {
        SCOPED_TRACE(ask.how);
        ask.send();
        const Mail mail = lastMailTo(sim, ask.to);
        ASSERT_FALSE(mail.code.isEmpty());
        // Strict mode rejects a badly encoded link, where the tolerant default would quietly
        // repair it and hide the mistake.
        const QUrl link(mail.link, QUrl::StrictMode);
        ASSERT_TRUE(link.isValid()) << mail.link.toStdString();
        EXPECT_EQ(link.scheme(), "https");
        EXPECT_EQ(link.host(), "app.vorantis.io");
        EXPECT_EQ(link.path(), "/login");
        EXPECT_EQ(queryOf(link), (QMap<QString, QString>{{"reset", "1"}, {"email", ask.to}, {"code", mail.code}}));
        EXPECT_TRUE(mail.body.contains(mail.link)) << "a person reads the link in the mail";

        const auto target = deepLinkLocation(link, domains);
        ASSERT_TRUE(target);
        EXPECT_FALSE(target->clientId);
        // The query must reach the login page still encoded, so that characters in the address or
        // code are not decoded twice.
        EXPECT_EQ(target->location, QStringLiteral("/login?") + link.query(QUrl::FullyEncoded));
    }
    // The code in the link is the one the pool takes.
    const SimResponse confirmed =
        sim.pool("ConfirmForgotPassword", {{"Username", reset.toStdString()},
                                           {"ConfirmationCode", queryOf(QUrl(lastMailTo(sim, reset).link))
                                                                    .value("code")
                                                                    .toStdString()},
                                           {"Password", "Fresh-pass-12"}});
    EXPECT_EQ(confirmed.status, 200) << confirmed.body.toStdString();
}

// The first address has its mail from the seeds; the second is invited here. Its + and & would
// fall apart in a query that is not encoded, and its capitals are expected in lower case in both
// the mailbox and the link.
TEST(SignInMail, InvitationMailsCarryTheInvitationLinkAndItsTokenIsAccepted)
{
    SimHarness sim;
    const AppLinkDomains domains = appLinkDomainsOf(ProdConfig());
    // An address whose characters mean something in a query.
    sim::User night;
    night.userId = QStringLiteral("u-plus");
    night.email = QStringLiteral("Ops+Night&Day@Plant.example");
    sim.backend().accounts().invite(night);

    for (const QString &to : {QStringLiteral("invitee@demo.vorantis.test"), QStringLiteral("ops+night&day@plant.example")}) {
        SCOPED_TRACE(to.toStdString());
        const Mail mail = lastMailTo(sim, to);
        const QUrl link(mail.link, QUrl::StrictMode);
        ASSERT_TRUE(link.isValid()) << mail.link.toStdString();
        EXPECT_EQ(link.host(), "app.vorantis.io");
        EXPECT_EQ(link.path(), "/login");
        // For an invitation the mail's code field holds the token, which the link carries under
        // that name.
        EXPECT_EQ(queryOf(link), (QMap<QString, QString>{{"invite", "1"}, {"email", to}, {"token", mail.code}}));
        EXPECT_TRUE(mail.body.contains(mail.link));
        const auto target = deepLinkLocation(link, domains);
        ASSERT_TRUE(target);
        EXPECT_TRUE(target->location.startsWith(QStringLiteral("/login?invite=1&")));

        // Address and token are taken from the link and not from the test's own values, so the
        // acceptance also proves that they survive encoding and decoding.
        const auto q = queryOf(link);
        const SimResponse accepted =
            sim.postJson(QStringLiteral("/auth/invite"), {{"email", q.value("email").toStdString()},
                                                         {"token", q.value("token").toStdString()},
                                                         {"new_password", "Chosen-pass-12"}});
        EXPECT_EQ(accepted.status, 200) << accepted.body.toStdString();
    }
}

} // namespace
} // namespace vo::test

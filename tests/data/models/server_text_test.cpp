// Text from the server is made inert where the client reads it: a title,
// name or message that holds controls turning its direction round (as
// "\u202Egnp.exe", which would show as "exe.png") is kept as the characters
// it holds, so no label, painter or tooltip that shows it needs to remember.
// The marks that cannot turn a run round stay, and the alert manager's labels
// stay as sent, since silences and mutes must match them.

#include "app/core/error/app_exception.h"
#include "app/core/sites/site.h"
#include "app/data/models/dashboard.h"
#include "app/domain/entities/inert_text.h"
#include "app/domain/entities/person_name.h"
#include "app/features/admin/orbend_admin_client.h"
#include "app/features/admin/view_as_user.h"
#include "app/features/alerts/alert_history.h"
#include "app/features/alerts/alert_socket_event.h"
#include "app/features/alerts/alertmanager_parser.h"
#include "app/features/alerts/grafana_goalert_source.h"
#include "app/features/auth/bff_client.h"
#include "app/features/commands/site_command.h"
#include "app/features/devices/device_summary.h"
#include "app/features/field_report/field_report.h"
#include "app/features/live_updates/dashboard_change_event.h"
#include "app/features/stepup/orbend_security_client.h"
#include "app/features/team/team_client.h"
#include "lib/json/reader.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace server_text_test {

using namespace vo;
namespace bj = boost::json;

// Turned round twice over, with an isolate inside, and a mark that stays.
const QString kTurned = QStringLiteral("\u202Egnp\u2066.exe\u2069\u200F");
// The result once U+202E, U+2066 and U+2069 are dropped from the text above: the letters keep the
// order they were sent in, and of the four marks only the right-to-left mark U+200F is left.
const QString kInert = QStringLiteral("gnp.exe\u200F");

// Fills a JSON template in before it is parsed, so the controls stand in it as raw characters, not
// as escapes. The text put in holds no quote and no backslash, which would end or change the JSON
// string around it.
bj::value given(const char *json)
{
    QString text = QString::fromUtf8(json);
    // Replaces each $T, so a template may turn several fields round at once; the dashboard's takes
    // four.
    text.replace(QStringLiteral("$T"), kTurned);
    return bj::parse(text.toStdString());
}

// Runs a table of readers over JSON whose displayed fields hold the turned string, then checks
// what is left alone. A model that gains a displayed text needs it both in the JSON and in the
// list its row returns, since only the returned texts are compared.
TEST(InertServerText, EveryReaderOfTitlesNamesAndMessagesMakesThemInert)
{
    // One row of the table: the name shown on a failure, the JSON template, and a function that
    // parses it and copies out the texts to check. Because a row ends in plain strings, models of
    // quite different types share one loop.
    struct Reader {
        const char *name;
        const char *json;
        std::function<QStringList(const bj::value &)> read;
    };
    const Reader readers[] = {
        {"a dashboard, its panels and their links",
         R"({"uid":"d1","title":"$T","panels":[{"type":"stat","id":1,"title":"$T","description":"$T",
             "gridPos":{"x":0,"y":0,"w":6,"h":4},"links":[{"title":"$T","url":"https://example.com/a"}]}]})",
         [](const bj::value &v) {
             const Dashboard d = Dashboard::fromJson(json::Reader(v));
             const Panel &p = d.panels.at(0);
             // An absent description becomes an empty string here, which differs from the expected
             // text, so a field that the parser drops fails the check as surely as one left
             // turned.
             return QStringList{d.title, p.title, p.description.value_or(QString()), p.links->at(0).title};
         }},
        {"the dashboard list", R"({"uid":"d1","title":"$T"})",
         [](const bj::value &v) { return QStringList{SiteDashboard::fromJson(json::Reader(v)).title}; }},
        {"a dashboard changed",
         R"({"action":"updated","dashboardUid":"d1","version":2,"timestamp":1,"title":"$T"})",
         [](const bj::value &v) { return QStringList{DashboardChangeEvent::fromJson(v.as_object()).title}; }},
        {"the alert manager's alerts",
         R"([{"fingerprint":"f1","labels":{"alertname":"$T","severity":"critical"},"annotations":{"summary":"$T"}}])",
         [](const bj::value &v) {
             // The same alertname label is read in two ways: this member must be inert, while
             // label() near the end of the test must give the text as sent.
             const alerts::Alert a = alerts::parseAlertmanagerAlerts(v).at(0);
             return QStringList{a.alertname, a.summary};
         }},
        {"GoAlert's alerts",
         R"({"alerts":{"nodes":[{"alertID":4,"status":"StatusUnacknowledged","summary":"$T"}]}})",
         [](const bj::value &v) {
             return QStringList{alerts::parseGoAlertPage(v.as_object()).alerts.at(0).summary};
         }},
        {"who acknowledged", R"({"alerts":[{"clientId":"north","alertId":"4","ackedBy":"$T"}]})",
         [](const bj::value &v) {
             // The client id passed in is the one in the JSON, and the result is looked up by
             // alert id, so the row checks the single acknowledgement it sent.
             return QStringList{alerts::parseAckAttributions(v, QStringLiteral("north"))
                                    .value("4")
                                    .ackBy.value_or(QString())};
         }},
        {"the alert history",
         R"({"kind":"acknowledged","at":1700000000,"name":"$T","summary":"$T","actor":"$T"})",
         [](const bj::value &v) {
             const auto e = alerts::parseHistoryEvent(v);
             return QStringList{e->name.value_or(QString()), e->actor.value_or(QString())};
         }},
        {"the alert socket", R"({"type":"alert","clientId":"north","alertId":"4","summary":"$T"})",
         [](const bj::value &v) {
             // This parser takes the socket's text and not a parsed value, so the filled-in JSON
             // is written out again first.
             return QStringList{
                 alerts::AlertSocketEvent::tryParse(QString::fromStdString(bj::serialize(v)))->summary};
         }},
        {"the sites", R"({"clients":[{"slug":"north","name":"$T"}]})",
         [](const bj::value &v) { return QStringList{parseClients(v).at(0).name}; }},
        {"the team", R"([{"username":"u1","email":"a@b.test","name":"$T","role":"operator"}])",
         [](const bj::value &v) { return QStringList{parseTeamMembers(&v).at(0).name.value_or(QString())}; }},
        {"the partners", R"([{"slug":"p1","name":"$T","sites":[{"slug":"north","name":"$T"}]}])",
         [](const bj::value &v) {
             const PartnerSummary p = parsePartners(&v).at(0);
             return QStringList{p.name, p.sites.at(0).name};
         }},
        {"the signed-in user", R"({"username":"u1","name":"$T"})",
         [](const bj::value &v) {
             return QStringList{VoMe::fromJson(v.as_object()).name.value_or(QString())};
         }},
        {"people to view as",
         R"({"username":"u1","email":"a@b.test","name":"$T","sites":[{"slug":"north","name":"$T"}]})",
         [](const bj::value &v) {
             const ViewAsUser u = ViewAsUser::fromJson(v);
             return QStringList{u.name.value_or(QString()), u.sites.at(0).name};
         }},
        {"people viewed as lately", R"({"username":"u1","email":"a@b.test","name":"$T","site":"$T"})",
         [](const bj::value &v) {
             const RecentTarget t = RecentTarget::fromJson(v);
             return QStringList{t.name.value_or(QString()), t.site.value_or(QString())};
         }},
        {"a command", R"({"id":"c1","label":"$T","description":"$T","confirmation_text":"$T","steps":[]})",
         [](const bj::value &v) {
             // The confirmation text is turned in this JSON too but is left out of the returned
             // list, because it must not be made inert; it has its own check after the loop.
             const SiteCommand c = SiteCommand::fromJson(v.as_object());
             return QStringList{c.label, c.description};
         }},
        {"a command's run",
         R"({"command_id":"c1","label":"$T","requested_by":{"email":"a@b.test","name":"$T"}})",
         [](const bj::value &v) {
             const CommandRun r = CommandRun::fromJson(v.as_object());
             return QStringList{r.label.value_or(QString()), r.requestedByName.value_or(QString())};
         }},
        {"the user's reports", R"({"reportId":"r1","category":"bug","message":"$T","statusName":"$T"})",
         [](const bj::value &v) {
             const ReportStatus s = ReportStatus::fromJson(v);
             return QStringList{s.message, s.statusName.value_or(QString())};
         }},
        {"what the backend says of a refusal", R"({"detail":{"code":"conflict","detail":"$T"}})",
         [](const bj::value &v) { return QStringList{orbendErrorDetail(&v).value_or(QString())}; }},
        {"a registered device", R"({"deviceId":"d1","platform":"linux","label":"$T"})",
         [](const bj::value &v) {
             return QStringList{DeviceSummary::fromJson(json::Reader(v)).label.value_or(QString())};
         }},
        {"a passkey", R"({"id":"p1","name":"$T"})",
         [](const bj::value &v) { return QStringList{PasskeySummary::fromJson(v.as_object()).name}; }},
    };
    for (const Reader &r : readers) {
        // Names the row in the failure message, as the comparison itself shows only the two
        // strings.
        SCOPED_TRACE(r.name);
        // The parsed value is a temporary that lives until read returns, so the function must hand
        // back copies, not views into it.
        const QStringList texts = r.read(given(r.json));
        // An empty list would let the inner loop pass without comparing anything. The assertion
        // ends the whole test, so the rows after a failing one are not run.
        ASSERT_FALSE(texts.isEmpty());
        for (const QString &text : texts)
            EXPECT_EQ(text, kInert);
    }

    // A command's confirmation is kept as sent: the digest of it binds the challenge.
    EXPECT_EQ(
        SiteCommand::fromJson(given(R"({"id":"c1","confirmation_text":"$T"})").as_object()).confirmationText,
        kTurned);
    // The labels a silence or a mute is matched against stay as the server sent them.
    const alerts::Alert a =
        alerts::parseAlertmanagerAlerts(given(R"([{"labels":{"alertname":"$T"}}])")).at(0);
    EXPECT_EQ(a.label(QStringLiteral("alertname")), kTurned);
    // A name of nothing but controls is no name.
    EXPECT_EQ(personName(QStringLiteral("\u202E\u2066 ")), std::nullopt);
}

} // namespace server_text_test

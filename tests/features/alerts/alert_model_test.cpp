// The alert model's pure functions: epoch parsing, names, landing filters,
// ordering, the shelve stamp, mute keys, the alert-manager readers, the merge
// and the socket's frames and address.

#include "app/features/alerts/alert_channel_io.h"
#include "app/features/alerts/alert_live_sync.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/alerts/alert_socket_event.h"
#include "app/features/alerts/alert_stamps.h"
#include "app/features/alerts/alert_timeline.h"
#include "app/features/alerts/alerts_landing.h"
#include "app/features/alerts/alertmanager_parser.h"
#include "app/features/alerts/grafana_goalert_source.h"
#include "lib/json/reader.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace vo::alerts {
namespace {

// Hour and minute default to midnight, so a bare date names the start of that day in UTC.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

TEST(AlertModel, EpochSecondsGiveAnInstantOrNone)
{
    struct Case {
        const char *json;
        std::optional<QDateTime> expected;
    };
    // 86400 seconds is one day after the epoch, hence 2 January 1970; the negative case lands one
    // day before it.
    const QDateTime day = utc(1970, 1, 2);
    // Fractions are cut off, so 86400.9 gives the same instant as 86400. Text counts only as a
    // plain whole number: an exponent, a leading space or an empty string gives none, as do
    // booleans, null and arrays.
    const Case cases[] = {
        {"86400", day},
        {"86400.9", day},
        {R"("86400")", day},
        {"-86400", utc(1969, 12, 31)},
        {R"("8.64e4")", std::nullopt},
        {R"("")", std::nullopt},
        {R"(" 86400")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[86400]", std::nullopt},
        // Beyond what a date holds: none, not an error.
        {"8640000000000001", std::nullopt},
        {"1e300", std::nullopt},
        {R"("99999999999999999999")", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        // Each case goes through the JSON reader, so a bare 86400 arrives as a number and a quoted
        // one as a string, the two forms the function has to accept.
        const auto value = json::parse(std::string_view(c.json));
        EXPECT_EQ(parseEpochSecondsUtc(&value), c.expected);
    }
    // A null pointer gives none, just as a JSON null does, so a caller can pass on a field it did
    // not find.
    EXPECT_EQ(parseEpochSecondsUtc(nullptr), std::nullopt);
}

// One person, one name: the backend's history calls shift.lead@… "Shift
// Lead"; an address that is one word ("manager") would read as a role.
TEST(AlertModel, ActorNameReadsAnAddressOfWordsAsANameAndKeepsAnyOtherWhole)
{
    // The part before the @ must split into at least two words at dots or underscores, and empty
    // pieces are skipped, so a doubled dot does no harm. One word, a second @ or nothing before
    // the @ keeps the text whole, with only its outer spaces trimmed.
    const std::pair<QString, QString> cases[] = {
        {"shift.lead@plant.example", "Shift Lead"},
        {"dana_ruiz@plant.example", "Dana Ruiz"},
        {"j..smith@plant.example", "J Smith"},
        {"manager@demo.vorantis.test", "manager@demo.vorantis.test"},
        {"a@b@plant.example", "a@b@plant.example"},
        {" jo @x", "jo @x"},
        {"@plant.example", "@plant.example"},
        {"  @plant.example", "@plant.example"},
        {"Operator One", "Operator One"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(actorName(in), out) << in.toStdString();

    // The viewer is "you", whatever the case of the address.
    const std::optional<QString> viewer = QStringLiteral("Shift.Lead@plant.example");
    EXPECT_EQ(personOnAlert(QStringLiteral("shift.lead@plant.example"), viewer), "you");
    EXPECT_EQ(personOnAlert(QStringLiteral("dana_ruiz@plant.example"), viewer), "Dana Ruiz");
    // With no viewer known, the address that was "you" above reads as a name again.
    EXPECT_EQ(personOnAlert(QStringLiteral("shift.lead@plant.example"), std::nullopt), "Shift Lead");
}

// The people the client knows are named by their names, the viewer "you"
// whether the backend gives their address or their name; the address alone
// is read only for someone the client does not know.
TEST(AlertModel, APersonIsNamedByTheNameTheClientKnows)
{
    KnownPeople people;
    people.add(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Olivia Operator"));
    // Mixed case, a trailing space and a padded name: the lookups below use the plain lower-case
    // address and expect the trimmed name, so both must be normalised.
    people.add(QStringLiteral("Manager@Demo.Vorantis.test "), QStringLiteral(" Max Manager "));
    // A blank name counts as no name. The address is then read by the usual rule and, being a
    // single word, stays whole.
    people.add(QStringLiteral("nameless@demo.vorantis.test"), QStringLiteral("  "));
    // The viewer is given here by address and by name. The calls below pass no separate viewer, so
    // each "you" they expect comes from these two fields.
    people.viewerEmail = QStringLiteral("operator@demo.vorantis.test");
    people.viewerName = QStringLiteral("Olivia Operator");
    // The last two rows are people the client does not know: an address of two words is read as a
    // name, and a name without an @ passes through unchanged.
    const struct {
        const char *who;
        const char *shown;
    } cases[] = {
        {"operator@demo.vorantis.test", "you"},
        {"OPERATOR@demo.vorantis.test", "you"},
        {"Olivia Operator", "you"},
        {"manager@demo.vorantis.test", "Max Manager"},
        {"Max Manager", "Max Manager"},
        {"nameless@demo.vorantis.test", "nameless@demo.vorantis.test"},
        {"shift.lead@north-works.example", "Shift Lead"},
        {"Shift Lead", "Shift Lead"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(personOnAlert(QString::fromUtf8(c.who), std::nullopt, people), QString::fromUtf8(c.shown)) << c.who;

    // The stamps name them the same way.
    const QTimeZone zone("Europe/London");
    const QDateTime at(QDate(2026, 3, 2), QTime(9, 58), Qt::UTC);
    EXPECT_EQ(ackStamp(at, QStringLiteral("manager@demo.vorantis.test"), std::nullopt, zone, people),
              "Acked by Max Manager \u00B7 9:58 AM");
    EXPECT_EQ(shelvedStamp(at, QStringLiteral("operator@demo.vorantis.test"), std::nullopt, zone, people),
              "Shelved by you until 9:58 AM");
}

TEST(AlertModel, LandingFiltersMatchExactly)
{
    EXPECT_EQ(tryParseAlertsLanding("critical"), AlertsLanding::critical);
    EXPECT_EQ(tryParseAlertsLanding("breaches"), AlertsLanding::breaches);
    // Matching is case-sensitive: a capital letter gives none rather than a guess.
    EXPECT_EQ(tryParseAlertsLanding("Critical"), std::nullopt);
    EXPECT_EQ(tryParseAlertsLanding(""), std::nullopt);
    // The link carries the same word that the parser accepts, so an opened location leads back to
    // the same filter.
    EXPECT_EQ(alertsLandingLocation(AlertsLanding::critical), "/alerts?show=critical");
    EXPECT_EQ(alertsLandingLocation(AlertsLanding::breaches), "/alerts?show=breaches");
}

// Sets the three fields the ordering looks at, plus an id to recognise the alert by; the rest keep
// their defaults.
Alert alertOf(const char *id, AlertSeverity severity, bool acked, QDateTime start)
{
    Alert a;
    a.fingerprint = id;
    a.severity = severity;
    a.acknowledged = acked;
    a.startsAt = start;
    return a;
}

TEST(AlertModel, ListsOrderUnacknowledgedThenSeverityThenNewest)
{
    // Epoch zero stands for a start that is not known. As the oldest time in the list it sorts
    // after the dated alerts of the same severity.
    const QDateTime unknown = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // The acknowledged alert is critical and the newest, at 10:30, yet must come last:
    // acknowledgement outweighs the rest. The warning from 9:00 must precede the info from 10:00,
    // as severity outweighs time. Among the open criticals the order is 10:05, 10:00, unknown.
    std::vector<Alert> alerts{
        alertOf("acked-critical", AlertSeverity::critical, true, utc(2026, 3, 14, 10, 30)),
        alertOf("info", AlertSeverity::info, false, utc(2026, 3, 14, 10, 0)),
        alertOf("critical-unknown", AlertSeverity::critical, false, unknown),
        alertOf("critical-1000", AlertSeverity::critical, false, utc(2026, 3, 14, 10, 0)),
        alertOf("critical-1005", AlertSeverity::critical, false, utc(2026, 3, 14, 10, 5)),
        alertOf("warning", AlertSeverity::warning, false, utc(2026, 3, 14, 9, 0)),
    };
    sortByPriority(alerts);
    QStringList order;
    for (const Alert &a : alerts)
        order << a.fingerprint;
    EXPECT_EQ(order, (QStringList{"critical-1005", "critical-1000", "critical-unknown", "warning", "info",
                                  "acked-critical"}));
}

TEST(AlertModel, ShelvedStampNamesTheCreator)
{
    const QTimeZone zone = QTimeZone::utc();
    // 15:05 is printed as 3:05 PM, in the zone handed to the stamp; UTC here leaves the hour
    // unshifted.
    const QDateTime until = utc(2026, 3, 14, 15, 5);
    const std::optional<QString> me = QStringLiteral("shift.lead@plant.example");
    // The creator comes before the viewer in the arguments. Both are optional strings, so swapping
    // them would compile and name the wrong person.
    EXPECT_EQ(shelvedStamp(until, me, QStringLiteral("other@plant.example"), zone),
              "Shelved by Shift Lead until 3:05 PM");
    EXPECT_EQ(shelvedStamp(until, me, me, zone), "Shelved by you until 3:05 PM");
    // A missing creator and an empty one read alike: the stamp drops "by" instead of leaving a gap
    // after it.
    EXPECT_EQ(shelvedStamp(until, std::nullopt, me, zone), "Shelved until 3:05 PM");
    EXPECT_EQ(shelvedStamp(until, QString(), me, zone), "Shelved until 3:05 PM");

    // An acknowledgement names its person by the same rule.
    const QDateTime at = utc(2026, 3, 14, 9, 58);
    EXPECT_EQ(ackStamp(at, me, me, zone), "Acked by you \u00B7 9:58 AM");
    EXPECT_EQ(ackStamp(at, me, QStringLiteral("other@plant.example"), zone), "Acked by Shift Lead \u00B7 9:58 AM");
    EXPECT_EQ(ackStamp(at, QStringLiteral("manager@demo.vorantis.test"), me, zone),
              "Acked by manager@demo.vorantis.test \u00B7 9:58 AM");
    // Without a person the wording changes as well, from "Acked by" to "Acknowledged".
    EXPECT_EQ(ackStamp(at, QString(), me, zone), "Acknowledged \u00B7 9:58 AM");
}

TEST(AlertModel, MuteKeysAndMutedAlerts)
{
    // The key is the scope, a colon and the label's text as it stands, spaces and capitals
    // included.
    EXPECT_EQ(alertMuteKey(AlertMuteScope::equipment, "Boiler 2"), "equipment:Boiler 2");
    EXPECT_EQ(alertMuteKey(AlertMuteScope::rule, "HighTemp"), "rule:HighTemp");
    Alert a;
    // The equipment label is present but empty. It yields no key, so a stray "equipment:" among
    // the mutes cannot silence every alert that lacks equipment.
    a.labels = {{"alertname", "HighTemp"}, {"equipment", ""}};
    EXPECT_TRUE(isMutedForMe(a, {"rule:HighTemp"}));
    EXPECT_FALSE(isMutedForMe(a, {"equipment:"}));
    // Keys are compared with case, so a mute holds only for the rule name exactly as the label
    // spells it.
    EXPECT_FALSE(isMutedForMe(a, {"rule:hightemp"}));
}

TEST(AlertModel, MuteKeysFollowTheRuleAndEquipmentLabels)
{
    struct Case {
        AlertLabels labels;
        QStringList keys;
        bool canMute;
        QSet<QString> mutes;
        bool muted;
    };
    // canMute follows the rule name alone, while muted asks whether one of the alert's keys is in
    // the set. The two can differ: with only equipment there is nothing to offer, yet an existing
    // equipment mute applies.
    const std::vector<Case> cases{
        {{{"alertname", "Pump 3 trip"}, {"equipment", "Pump 3"}},
         {"rule:Pump 3 trip", "equipment:Pump 3"},
         true,
         {"equipment:Pump 3"},
         true},
        // Without a rule name there is no rule key and no mute to offer, but a
        // mute of the equipment still counts.
        {{{"equipment", "Pump 3"}}, {"equipment:Pump 3"}, false, {"equipment:Pump 3"}, true},
        {{{"alertname", ""}, {"equipment", "Pump 3"}}, {"equipment:Pump 3"}, false, {"rule:"}, false},
        {{{"alertname", "HighTemp"}, {"equipment", ""}}, {"rule:HighTemp"}, true, {"equipment:"}, false},
        {{}, {}, false, {"rule:HighTemp"}, false},
    };
    for (const Case &c : cases) {
        Alert a;
        a.labels = c.labels;
        // Compared as a list, so order counts: the rule key comes before the equipment key.
        EXPECT_EQ(alertMuteKeys(a), c.keys);
        EXPECT_EQ(canMuteForMe(a), c.canMute) << c.keys.join(',').toStdString();
        EXPECT_EQ(isMutedForMe(a, c.mutes), c.muted) << c.keys.join(',').toStdString();
    }
}

TEST(AlertmanagerParser, ReadsAlertsAndTheirAnnotations)
{
    // The first entry is complete, the second has values that cannot be used, and the third has
    // neither labels nor a start. All three must still come through, since one poor field may not
    // cost the operator an alert.
    const auto list = json::parse(std::string_view(R"([
      {"fingerprint":"f1","labels":{"alertname":"HighTemp","severity":"critical","zone":3},
       "annotations":{"summary":"hot","__dashboardUid__":"","__panelId__":12},"startsAt":"2026-03-14T09:00:00+01:00"},
      {"labels":{"severity":"major"},"annotations":{"__panelId__":12.5},"startsAt":"yesterday"},
      {"annotations":{"__panelId__":"12"},"status":{"silencedBy":["s1",null,7]}}
    ])"));
    const auto alerts = parseAlertmanagerAlerts(list);
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[0].fingerprint, "f1");
    EXPECT_EQ(alerts[0].severity, AlertSeverity::critical);
    // The number 3 under zone becomes the text "3"; labels are kept as strings.
    EXPECT_EQ(alerts[0].labels,
              (AlertLabels{{"alertname", "HighTemp"}, {"severity", "critical"}, {"zone", "3"}}));
    // An empty dashboard uid counts as none, so nothing tries to link to a dashboard without an
    // id.
    EXPECT_EQ(alerts[0].dashboardUid, std::nullopt);
    // A panel id may be a whole number or its text: 12 and "12" both give 12, while 12.5 gives
    // none instead of being rounded.
    EXPECT_EQ(alerts[0].panelId, 12);
    // 09:00 at an offset of +01:00 is 08:00 UTC.
    EXPECT_EQ(alerts[0].startsAt, utc(2026, 3, 14, 8));
    EXPECT_EQ(alerts[1].fingerprint, "");
    // Without an alertname label the alert is called "Alert", and a severity outside the known
    // words, here "major", falls to info.
    EXPECT_EQ(alerts[1].alertname, "Alert");
    EXPECT_EQ(alerts[1].severity, AlertSeverity::info);
    EXPECT_EQ(alerts[1].panelId, std::nullopt);
    // "yesterday" cannot be read as a time, so the start becomes epoch zero, the mark for an
    // unknown one.
    EXPECT_EQ(alerts[1].startsAt.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(alerts[2].panelId, 12);
    // The null is skipped and the number 7 becomes text, so it can be looked up among silences,
    // whose ids are text too.
    EXPECT_EQ(alerts[2].silencedBy, (QStringList{"s1", "7"}));
    // Anything but a list is an error, not an empty result; otherwise a bad answer would look like
    // a plant without alerts.
    EXPECT_THROW(parseAlertmanagerAlerts(json::parse(std::string_view("null"))), json::JsonError);
    // A summary that is not text fails the whole read, unlike a label, where a number is
    // converted.
    EXPECT_THROW(parseAlertmanagerAlerts(json::parse(std::string_view(R"([{"annotations":{"summary":1}}])"))),
                 json::JsonError);
}

TEST(AlertmanagerParser, KeepsOnlyActiveOrPendingSilencesWithAnEnd)
{
    // Two of six entries survive, "a" and 7. The others fall out for an expired state, an end that
    // cannot be read, a missing id, and not being an object.
    const auto silences = parseActiveSilences(json::parse(std::string_view(R"([
      {"id":"a","status":{"state":"active"},"endsAt":"2026-03-14T12:00:00.000Z","createdBy":"x@y"},
      {"id":7,"status":{"state":"pending"},"startsAt":"nope","endsAt":"2026-03-14T14:00:00Z"},
      {"id":"c","status":{"state":"expired"},"endsAt":"2026-03-14T14:00:00Z"},
      {"id":"d","status":{"state":"active"},"endsAt":"soon"},
      {"status":{"state":"active"},"endsAt":"2026-03-14T14:00:00Z"},
      "junk"
    ])")));
    EXPECT_EQ(silences.size(), 2);
    EXPECT_EQ(silences.value("a").createdBy, "x@y");
    // An unreadable start costs only the start. The end is what a silence needs, so this one is
    // kept.
    EXPECT_EQ(silences.value("7").startsAt, std::nullopt);
    // The latest end wins; on a tie the first stays.
    QHash<QString, ActiveSilence> tie{{"p", {QStringLiteral("first"), utc(2026, 3, 14, 12), std::nullopt}},
                                      {"q", {QStringLiteral("second"), utc(2026, 3, 14, 12), std::nullopt}}};
    EXPECT_EQ(latestSilence({"missing", "p", "q"}, tie)->createdBy, "first");
    // When no id is known the result is empty, so a caller must check it before use.
    EXPECT_EQ(latestSilence({"missing"}, tie), std::nullopt);
}

// Three alerts for the merge: one that a GoAlert summary names, one whose name is also part of the
// first one's, and one with no name at all.
std::vector<Alert> grafanaAlerts()
{
    Alert high;
    high.fingerprint = "g-high";
    high.alertname = "HighTemp";
    high.severity = AlertSeverity::critical;
    high.summary = "Boiler hot";
    high.labels = {{"alertname", "HighTemp"}};
    high.silencedBy = {"s1"};
    Alert temp;
    temp.fingerprint = "g-temp";
    temp.alertname = "Temp";
    Alert unnamed;
    unnamed.fingerprint = "g-empty";
    return {high, temp, unnamed};
}

TEST(AlertMerge, JoinsGoAlertToTheFirstGrafanaNameInItsSummary)
{
    // The first summary contains both HighTemp and Temp, whatever the case, but an alert joins one
    // partner only: HighTemp is taken and Temp stays on its own. The second summary names neither.
    const std::vector<GoAlertAlert> paged{{41, "[north] HIGHTEMP and temp", true},
                                          {42, "pump stalled", false}};
    // Attributions are keyed by the GoAlert id as text, so the number 41 has to be found under
    // "41".
    const AckAttributions acks{{"41", {utc(2026, 3, 14, 9), QStringLiteral("op@x")}}};
    const auto merged = mergeAlerts(grafanaAlerts(), paged, acks);
    // Two GoAlert alerts, one of them joined, plus the two Grafana alerts left over make four.
    ASSERT_EQ(merged.size(), 4u);
    // A joined alert takes its identity and acknowledgement from GoAlert, and its name, severity,
    // summary and silences from Grafana.
    EXPECT_EQ(merged[0].fingerprint, "41");
    EXPECT_EQ(merged[0].goAlertId, 41);
    EXPECT_EQ(merged[0].alertname, "HighTemp");
    EXPECT_EQ(merged[0].severity, AlertSeverity::critical);
    EXPECT_EQ(merged[0].summary, "Boiler hot");
    EXPECT_EQ(merged[0].silencedBy, QStringList{"s1"});
    EXPECT_TRUE(merged[0].acknowledged);
    EXPECT_EQ(merged[0].ackBy, "op@x");
    // No match: its own summary, a warning, start unknown, no labels.
    EXPECT_EQ(merged[1].alertname, "pump stalled");
    EXPECT_EQ(merged[1].severity, AlertSeverity::warning);
    EXPECT_FALSE(isKnownTime(merged[1].startsAt));
    EXPECT_TRUE(merged[1].labels.empty());
    // Acknowledging goes by the GoAlert id, so this alert can be acknowledged without a Grafana
    // partner, while one known to Grafana alone cannot.
    EXPECT_TRUE(merged[1].canAcknowledge());
    // The unmatched Grafana alerts follow, in Grafana's order; an empty name never matches.
    EXPECT_EQ(merged[2].fingerprint, "g-temp");
    // Every summary contains the empty string, so a plain substring test would have joined this
    // alert to the first GoAlert one.
    EXPECT_EQ(merged[3].fingerprint, "g-empty");
    EXPECT_FALSE(merged[3].canAcknowledge());
}

TEST(AlertMerge, OverlaysOnlyKnownSilences)
{
    // With nothing from GoAlert the merge hands back the Grafana alerts in their order, so index 0
    // is the one silenced by "s1".
    auto merged = mergeAlerts(grafanaAlerts(), {}, {});
    // An id that the silences below do not contain, as when a silence has ended but the alert
    // still lists it.
    merged[1].silencedBy = {"gone"};
    const auto shelved =
        overlaySilences(merged, {{"s1", {QStringLiteral("a@x"), utc(2026, 3, 14, 14), utc(2026, 3, 14, 8)}}});
    // The silence's end becomes shelvedUntil and its start shelvedAt.
    EXPECT_EQ(shelved[0].shelvedUntil, utc(2026, 3, 14, 14));
    EXPECT_EQ(shelved[0].shelvedAt, utc(2026, 3, 14, 8));
    EXPECT_FALSE(shelved[1].isShelved());
    // The unknown id does not shelve the alert, but it is left in silencedBy rather than removed.
    EXPECT_EQ(shelved[1].silencedBy, QStringList{"gone"});
}

TEST(AlertMerge, ReadsGoAlertNodesAndAttribution)
{
    const auto data = json::parse(std::string_view(
        R"({"alerts":{"nodes":[{"alertID":5.7,"status":"StatusAcknowledged","summary":"s"},{"status":"StatusUnacknowledged"}]}})"));
    const auto nodes = parseGoAlertPage(data.as_object()).alerts;
    ASSERT_EQ(nodes.size(), 2u);
    // An id of 5.7 is cut to 5, in the same way as the epoch seconds above.
    EXPECT_EQ(nodes[0], (GoAlertAlert{5, "s", true}));
    // A node without id or summary is still returned, with 0 and an empty text.
    EXPECT_EQ(nodes[1], (GoAlertAlert{0, "", false}));
    // An answer without the alerts object gives an empty page, not an error.
    EXPECT_TRUE(parseGoAlertPage(boost::json::object{}).alerts.empty());

    // Two entries name alert 9, and the second, which also has the later time, replaces the first.
    // The entry with an empty id, the one for another site and the bare 3 are passed over, so a
    // single attribution remains.
    const auto acks = parseAckAttributions(json::parse(std::string_view(R"({"alerts":[
        {"clientId":"north","alertId":9,"ackedBy":"a@x","ackedAt":"100"},
        {"clientId":"north","alertId":9,"ackedBy":"b@x","ackedAt":200},
        {"clientId":"north","alertId":""},
        {"clientId":"south","alertId":10}, 3]})")),
                                           "north");
    EXPECT_EQ(acks.size(), 1);
    EXPECT_EQ(acks.value("9").ackBy, "b@x");
    // ackedAt is read as epoch seconds, and may be text or a number, as the two entries show.
    EXPECT_EQ(acks.value("9").ackAt, QDateTime::fromSecsSinceEpoch(200, Qt::UTC));
}

TEST(AlertSocketFrames, ParseOnlyAlertEventsWithSiteAndId)
{
    struct Case {
        const char *frame;
        std::optional<AlertSocketEvent> expected;
    };
    // Ids come as numbers or text and end up as text, so 4312 becomes "4312". Of the statuses,
    // acknowledged and closed give an event and resolved gives none. An empty site or a missing id
    // also gives none, since the event could not be matched to an alert.
    const Case cases[] = {
        {R"({"type":"alert","clientId":"north","alertId":4312,"summary":"Boiler hot"})",
         AlertSocketEvent{AlertSocketKind::created, "north", "4312", "Boiler hot"}},
        {R"({"type":"alert","clientId":"north","alertId":"7"})",
         AlertSocketEvent{AlertSocketKind::created, "north", "7", ""}},
        {R"({"type":"alert_status","status":"acknowledged","clientId":"n","alertId":"7"})",
         AlertSocketEvent{AlertSocketKind::acknowledged, "n", "7", ""}},
        {R"({"type":"alert_status","status":"closed","clientId":"n","alertId":"7"})",
         AlertSocketEvent{AlertSocketKind::closed, "n", "7", ""}},
        {R"({"type":"alert_status","status":"resolved","clientId":"n","alertId":"7"})", std::nullopt},
        {R"({"type":"data","clientId":"n","alertId":"7"})", std::nullopt},
        {R"({"type":"alert","clientId":"","alertId":"7"})", std::nullopt},
        {R"({"type":"alert","clientId":"n"})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        // A frame that is not JSON gives none instead of throwing, so one bad frame cannot end the
        // stream.
        EXPECT_EQ(AlertSocketEvent::tryParse(QString::fromUtf8(c.frame)), c.expected);
    }
    // The text form joins site and id as the notification tags do, and leaves the summary out.
    EXPECT_EQ((AlertSocketEvent{AlertSocketKind::closed, "north", "9", {}}.toString()),
              "AlertSocketEvent(closed, north:9)");
}

// The catch-up read keeps, like the socket, only alerts that name their site
// and id: those are what a notification is shown, tagged and matched by.
TEST(AlertSocketFrames, OpenAlertsOfTheCatchUpNameTheirSiteAndId)
{
    // Of eight entries only the first and the last have both a site and an id. An empty id, a null
    // site, an empty object and a bare number are skipped without losing the entries after them.
    const auto open = openAlertsFrom(json::parse(std::string_view(R"({"alerts":[
        {"clientId":"north","alertId":4312,"summary":"Boiler hot","ackedBy":"a@x"},
        {"clientId":"north","alertId":""}, {"clientId":"north"}, {"alertId":"7"}, {"clientId":null,"alertId":"7"},
        {}, 3, {"clientId":"south","alertId":"8"}]})")));
    // The last field says whether the entry carries ackedBy: true for the first, false for the
    // second, which has no summary either and so gets an empty one.
    EXPECT_EQ(open,
              (std::vector<OpenAlert>{{"north", "4312", "Boiler hot", true}, {"south", "8", "", false}}));
    // A list where an object is expected yields no open alerts and does not throw.
    EXPECT_TRUE(openAlertsFrom(json::parse(std::string_view("[]"))).empty());
}

TEST(AlertSocketFrames, TheSocketAddressFollowsTheBackend)
{
    // https turns into wss and http into ws, so the socket is encrypted exactly when the backend
    // is. Trailing slashes are dropped, two as well as one, while a port or a path prefix stays in
    // front of the socket's own path.
    const std::pair<QString, QString> cases[] = {
        {"https://api.vorantis.example", "wss://api.vorantis.example/ws/alerts"},
        {"http://127.0.0.1:8081//", "ws://127.0.0.1:8081/ws/alerts"},
        {"https://api.example/v1/", "wss://api.example/v1/ws/alerts"},
    };
    for (const auto &[base, url] : cases)
        EXPECT_EQ(alertsWsUrl(base).toString(), url);
}

} // namespace
} // namespace vo::alerts

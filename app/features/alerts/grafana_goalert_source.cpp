/*
 * Joins four reads into one alert list and sends the acknowledge, silence and unsilence writes.
 * Parse functions turn the JSON answers into plain values, which mergeAlerts and then
 * overlaySilences combine without sending anything. A failed GoAlert or attribution read only
 * leaves its part of the list empty, while a failed Grafana read fails the whole list. GraphQL
 * goes through a transport bound to the backend client and one slug; alerts and silences go
 * through the site client. Writes are refused before sending when the alert lacks what they need.
 */
#include "app/features/alerts/grafana_goalert_source.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/read_failure.h"
#include "app/core/error/send_mapped.h"
#include "app/core/network/network_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/domain/entities/backend_id.h"
#include "app/domain/entities/inert_text.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"
#include "lib/json/value_text.h"
#include "lib/time/wire_instant.h"

#include <QHash>
#include <QSet>

#include <stdexcept>

namespace vo::alerts {

// activeAlerts passes its options under the variable name input, and parseGoAlertPage reads
// alertID, status, summary and both pageInfo fields, so these names have to stay in step with the
// selection.
const char *const kActiveAlertsDocument =
    "query ActiveAlerts($input: AlertSearchOptions) {\n"
    "  alerts(input: $input) {\n"
    "    nodes { id alertID status summary details serviceID createdAt }\n"
    "    pageInfo { endCursor hasNextPage }\n"
    "  }\n"
    "}";

// Has to begin with the word mutation: runGraphQl tells a write from a read by that first word and
// leaves the retry flag off for a write.
const char *const kAcknowledgeDocument = "mutation UpdateAlertsMutation($input: UpdateAlertsInput!) {\n"
                                         "  updateAlerts(input: $input) { id alertID status }\n"
                                         "}";

namespace {

const QStringList kAlertsPath{QStringLiteral("api"),     QStringLiteral("alertmanager"),
                              QStringLiteral("grafana"), QStringLiteral("api"),
                              QStringLiteral("v2"),      QStringLiteral("alerts")};
// unsilence copies this list and swaps the last segment for the singular word, so silences has to
// stay last.
const QStringList kSilencesPath{QStringLiteral("api"),     QStringLiteral("alertmanager"),
                                QStringLiteral("grafana"), QStringLiteral("api"),
                                QStringLiteral("v2"),      QStringLiteral("silences")};

// The first GraphQL error's message, when the answer carries any.
std::optional<QString> graphQlError(const boost::json::object &body)
{
    const auto *errors = body.if_contains("errors");
    // A null errors value or an empty array counts as no error, so the answer's data is still
    // used.
    if (!errors || errors->is_null())
        return std::nullopt;
    if (errors->is_array() && errors->get_array().empty())
        return std::nullopt;
    if (errors->is_array() && errors->get_array().front().is_object())
        if (const auto *m = errors->get_array().front().get_object().if_contains("message");
            m && m->is_string())
            return json::toQString(m->get_string());
    // Errors in any other shape, such as a bare string or a first entry without a message, still
    // count as a failure and get this fixed text.
    return QStringLiteral("GoAlert reported an error.");
}

// Posts one document for one site and unwraps the answer's data object. Errors are looked at
// before data, so an answer that carries both is a refusal and its partial data is dropped. The
// parameters are taken by value, because the coroutine frame has to own them while the request is
// under way.
QCoro::Task<boost::json::object> runGraphQl(std::shared_ptr<http::Client> orbend, QString slug,
                                            QString document, boost::json::object variables)
{
    // Without a slug the path would name no site. In the list read goalertAlerts catches this, so
    // having no site means no GoAlert alerts and not a failed list.
    if (slug.isEmpty())
        throw std::logic_error("no site selected — cannot reach GoAlert");
    boost::json::object body;
    body["query"] = json::fromQString(document);
    body["variables"] = std::move(variables);
    http::Request request =
        http::Request::post(http::relativeUrl({QStringLiteral("goalert"), slug, QStringLiteral("graphql")}),
                            json::serialize(body));
    // A query may be sent again; a mutation reaches GoAlert once, and one whose
    // answer was lost is read back by its caller instead.
    if (!document.trimmed().startsWith(QLatin1String("mutation")))
        request.extra.insert(QStringLiteral("ro_enable_retry"), true);
    auto sending = sendMapped(orbend, std::move(request));
    const http::Response response = co_await std::move(sending);
    if (!response.json || !response.json->is_object())
        throw ApiException(QStringLiteral("GoAlert gave no answer."));
    const auto &answer = response.json->get_object();
    if (auto error = graphQlError(answer))
        throw ApiException(QStringLiteral("GoAlert refused: ") + *error);
    const auto *data = answer.if_contains("data");
    if (!data || !data->is_object())
        throw ApiException(QStringLiteral("GoAlert gave no answer."));
    // Copied out, since response ends together with this coroutine.
    co_return data->get_object();
}

QCoro::Task<std::vector<Alert>> grafanaFiring(std::shared_ptr<http::Client> site)
{
    auto sending = sendMapped(site, http::Request::get(http::relativeUrl(kAlertsPath)));
    const http::Response response = co_await std::move(sending);
    co_return parseAlertmanagerAlerts(jsonAnswer(response));
}

// The client is taken by value, so its transport lives in this frame while the pages are read. A
// failure on a later page drops the earlier pages too: the list holds all that activeAlerts gives
// or nothing from GoAlert.
QCoro::Task<std::vector<GoAlertAlert>> goalertAlerts(GoAlertClient client)
{
    try {
        auto reading = client.activeAlerts();
        co_return co_await std::move(reading);
    } catch (...) {
        co_return std::vector<GoAlertAlert>{}; // the list can do without GoAlert
    }
}

QCoro::Task<AckAttributions> ackAttribution(std::shared_ptr<http::Client> orbend, QString slug)
{
    // With no slug no record could belong to the site, so the request is spared.
    if (slug.isEmpty())
        co_return AckAttributions{};
    try {
        // As the effective user: the acting-as header applies.
        auto sending = sendMapped(
            orbend, http::Request::get(http::relativeUrl({QStringLiteral("me"), QStringLiteral("alerts")})));
        const http::Response response = co_await std::move(sending);
        co_return response.json ? parseAckAttributions(*response.json, slug) : AckAttributions{};
    } catch (...) {
        co_return AckAttributions{};
    }
}

// A silence list the alert manager could not give leaves the shelving
// unknown; an answer that is no silence list is no word that nothing is
// shelved, and fails the read instead of showing shelved alarms as loud.
QCoro::Task<std::optional<QHash<QString, ActiveSilence>>> activeSilences(std::shared_ptr<http::Client> site)
{
    // Declared outside the try so that the parsing below stays out of it: only a failure to fetch
    // may turn into none.
    std::optional<http::Response> response;
    try {
        auto sending = sendMapped(site, http::Request::get(http::relativeUrl(kSilencesPath)));
        response = co_await std::move(sending);
    } catch (...) {
        if (readFailureKindOf(std::current_exception()) == ReadFailureKind::unreadable)
            throw; // an answer came, cut short or more than is taken
        co_return std::nullopt;
    }
    // jsonAnswer and the parser run outside the try, so whatever they throw reaches the caller.
    co_return parseActiveSilences(jsonAnswer(*response));
}

} // namespace

QCoro::Task<std::vector<GoAlertAlert>> GoAlertClient::activeAlerts() const
{
    // Copied into the frame: the client object may be gone by the time a page arrives, and nothing
    // after the first wait goes back to it.
    auto transport = m_transport;
    std::vector<GoAlertAlert> out;
    // Holds indexes and not pointers, because out may move its elements as it grows.
    QHash<qint64, std::size_t> seen; // alert id -> its place in out
    QSet<QString> cursors;
    std::optional<QString> after;
    // Bounded by pages as well as alerts: a peer could hand out fresh cursors to the same alerts.
    for (int page = 0;
         page < kGoAlertMaxAlerts / kGoAlertPageSize && out.size() < std::size_t(kGoAlertMaxAlerts); ++page) {
        // With 1000 alerts at 100 a page this body runs at most ten times. The input is built anew
        // for each page, as it is moved into the variables.
        boost::json::object input;
        input["filterByStatus"] = boost::json::array{"StatusUnacknowledged", "StatusAcknowledged"};
        input["first"] = kGoAlertPageSize;
        if (after)
            input["after"] = json::fromQString(*after);
        boost::json::object variables;
        variables["input"] = std::move(input);
        auto running = transport(QString::fromLatin1(kActiveAlertsDocument), std::move(variables));
        const boost::json::object data = co_await std::move(running);
        GoAlertPage read = parseGoAlertPage(data);
        for (GoAlertAlert &a : read.alerts) {
            // An alert whose status changed between pages is listed twice: the later page is the newer word.
            if (a.alertID > 0) {
                if (const auto it = seen.constFind(a.alertID); it != seen.cend()) {
                    // Replaced in place to keep the order: if alert 7 sits at index 3 and a later
                    // page lists it as acknowledged, out[3] takes the new state and the list
                    // doesn't grow.
                    out[*it] = std::move(a);
                    continue;
                }
                seen.insert(a.alertID, out.size());
            }
            // Nodes without a positive id skip the duplicate check and are all kept: they share
            // the value 0, so treating it as an id would fold different alerts into one.
            out.push_back(std::move(a));
        }
        // A page that brings nothing, or a cursor met before, would only go round in circles.
        if (!read.hasNextPage || read.alerts.empty() || !read.endCursor || read.endCursor->isEmpty() ||
            cursors.contains(*read.endCursor))
            break;
        // Remembered before the next request, so a peer that answers with the same cursor again
        // ends the loop.
        cursors.insert(*read.endCursor);
        after = read.endCursor;
    }
    // The loop checks the size only between pages, and a page may hold more than was asked for:
    // nine pages of 100 and a last one of 150 make 1050, cut here to 1000.
    if (out.size() > std::size_t(kGoAlertMaxAlerts))
        out.resize(std::size_t(kGoAlertMaxAlerts));
    co_return out;
}

// Gives no result of its own: the returned data is dropped, and a refusal arrives as the exception
// the transport throws.
QCoro::Task<> GoAlertClient::acknowledge(qint64 alertId) const
{
    auto transport = m_transport;
    boost::json::object input;
    input["alertIDs"] = boost::json::array{alertId};
    input["newStatus"] = "StatusAcknowledged";
    boost::json::object variables;
    variables["input"] = std::move(input);
    auto running = transport(QString::fromLatin1(kAcknowledgeDocument), std::move(variables));
    co_await std::move(running);
}

// The transport owns its client and slug, so a GoAlertClient stays tied to the site it was made
// for even when another site becomes active.
GoAlertClient goAlertClientFor(std::shared_ptr<http::Client> orbend, QString slug)
{
    return GoAlertClient([orbend = std::move(orbend), slug = std::move(slug)](QString document,
                                                                              boost::json::object variables) {
        // The lambda is no coroutine itself. runGraphQl receives copies of the client and the
        // slug, so its task doesn't depend on the lambda's captures staying alive.
        return runGraphQl(orbend, slug, std::move(document), std::move(variables));
    });
}

GoAlertPage parseGoAlertPage(const boost::json::object &data)
{
    GoAlertPage out;
    const auto *alerts = data.if_contains("alerts");
    // An answer without an alerts object gives an empty page with hasNextPage false, which also
    // ends the paging in activeAlerts.
    if (!alerts || !alerts->is_object())
        return out;
    const json::Reader connection(alerts, "alerts");
    if (const auto *nodes = alerts->get_object().if_contains("nodes"); nodes && nodes->is_array()) {
        const json::Reader list = connection["nodes"];
        for (std::size_t i = 0; i < nodes->get_array().size(); ++i) {
            const json::Reader node = list.at(i);
            // A node of the wrong kind is reported through the reader, not skipped as
            // parseAckAttributions does with its elements.
            if (!node.isObject())
                node.fail("expected an object");
            GoAlertAlert a;
            // Only this exact word counts as acknowledged; a missing or different status shows the
            // alert as still open.
            a.acknowledged = node["status"].textOrNone() == QLatin1String("StatusAcknowledged");
            // 0 stands for no usable id: mergeAlerts then leaves goAlertId unset, so the row can
            // be shown but acknowledge refuses it.
            a.alertID = node["alertID"].wholeNumber().value_or(0);
            a.summary = withInertDirections(node["summary"].textOrNone().value_or(QString()));
            out.alerts.push_back(std::move(a));
        }
    }
    const json::Reader page = connection["pageInfo"];
    out.endCursor = page["endCursor"].textOrNone();
    out.hasNextPage = page["hasNextPage"].exactlyTrue();
    return out;
}

// Lenient by design of its checks: a body of another shape gives an empty result, and an element
// that is no object, belongs to another site or has no alert id is passed over without failing the
// rest.
AckAttributions parseAckAttributions(const boost::json::value &body, const QString &slug)
{
    AckAttributions out;
    if (!body.is_object())
        return out;
    const auto *alerts = body.get_object().if_contains("alerts");
    if (!alerts || !alerts->is_array())
        return out;
    for (const auto &element : alerts->get_array()) {
        if (!element.is_object())
            continue;
        const auto &o = element.get_object();
        // A missing or null field gives none, which never equals slug, so a record without a
        // clientId is skipped below.
        const auto text = [&](std::string_view key) -> std::optional<QString> {
            const auto *v = o.if_contains(key);
            return v && !v->is_null() ? std::optional<QString>(json::valueText(*v)) : std::nullopt;
        };
        const auto alertId = text("alertId");
        if (text("clientId") != slug || !alertId || alertId->isEmpty())
            continue;
        // Keyed by the id as text, since mergeAlerts looks it up with QString::number: alert 42 is
        // found under "42". When one id occurs twice, the later record replaces the earlier.
        out.insert(*alertId, AckAttribution{parseEpochSecondsUtc(o.if_contains("ackedAt")),
                                            withInertDirections(text("ackedBy"))});
    }
    return out;
}

// Works on copies and keeps both input orders. Names are compared in lower case as substrings: the
// summary "HighCPU on web-1" is joined to a Grafana alert named "highcpu", but one named "cpu"
// that stands earlier in the list takes it first.
std::vector<Alert> mergeAlerts(const std::vector<Alert> &grafana, const std::vector<GoAlertAlert> &goalert,
                               const AckAttributions &attribution)
{
    std::vector<Alert> out;
    // Holds fingerprints and not names, so a second Grafana alert with the same name but another
    // fingerprint still gets its own row at the end.
    QSet<QString> matched;
    for (const GoAlertAlert &g : goalert) {
        const QString summary = g.summary.toLower();
        const Alert *match = nullptr;
        for (const Alert &a : grafana)
            if (!a.alertname.isEmpty() && summary.contains(a.alertname.toLower())) {
                match = &a;
                break;
            }
        // A Grafana alert may be matched more than once: two GoAlert alerts that name it give two
        // rows, and the set holds its fingerprint once.
        if (match)
            matched.insert(match->fingerprint);
        const QString id = QString::number(g.alertID);
        // Without a record for the id this is a default value, with neither a name nor a time.
        const AckAttribution ack = attribution.value(id);

        Alert a;
        // A GoAlert row goes by its GoAlert id here, even when joined; the matched alert's own
        // fingerprint is only kept in matched.
        a.fingerprint = id;
        a.goAlertId = g.alertID > 0 ? std::optional<qint64>(g.alertID) : std::nullopt;
        a.alertname = match ? match->alertname : g.summary;
        // GoAlert's nodes are read without a severity, so an alert with no Grafana partner is
        // given warning.
        a.severity = match ? match->severity : AlertSeverity::warning;
        a.status = AlertStatus::firing;
        if (match)
            a.startsAt = match->startsAt;
        a.summary = match && !match->summary.isEmpty() ? match->summary : g.summary;
        a.acknowledged = g.acknowledged;
        // Without a match the row keeps empty labels and no silence ids, and silence then refuses
        // it for want of labels.
        if (match) {
            a.dashboardUid = match->dashboardUid;
            a.panelId = match->panelId;
            a.labels = match->labels;
            a.silencedBy = match->silencedBy;
        }
        a.ackBy = ack.ackBy;
        a.ackAt = ack.ackAt;
        out.push_back(std::move(a));
    }
    for (const Alert &a : grafana)
        if (!matched.contains(a.fingerprint))
            out.push_back(a);
    return out;
}

std::vector<Alert> overlaySilences(std::vector<Alert> alerts, const QHash<QString, ActiveSilence> &silences)
{
    // An empty table comes both from a site with nothing shelved and from a silence list that
    // could not be fetched; either way the alerts keep their silencedBy ids and get no shelving
    // details.
    if (silences.isEmpty())
        return alerts;
    for (Alert &a : alerts) {
        if (a.silencedBy.isEmpty())
            continue;
        // Ids that latestSilence finds nothing for leave the alert as it was.
        if (auto s = latestSilence(a.silencedBy, silences))
            a = a.withSilence(s->startsAt, s->createdBy, s->endsAt);
    }
    return alerts;
}

boost::json::object shelveSilenceBody(const Alert &alert, const std::optional<QString> &createdBy,
                                      const QDateTime &startsAt, const QDateTime &endsAt)
{
    boost::json::array matchers;
    // Alertmanager requires all matchers of a silence to hold, so each label narrows it further;
    // an alert that carries the same labels and some more is silenced as well.
    for (const auto &[name, value] : alert.labels) {
        boost::json::object m;
        m["name"] = json::fromQString(name);
        m["value"] = json::fromQString(value);
        // Values are compared literally: a label such as "web.1" doesn't match "web-1", as it
        // would if read as a pattern.
        m["isRegex"] = false;
        m["isEqual"] = true;
        matchers.push_back(std::move(m));
    }
    boost::json::object body;
    body["matchers"] = std::move(matchers);
    body["startsAt"] = json::fromQString(wiretime::isoMillisUtc(startsAt));
    body["endsAt"] = json::fromQString(wiretime::isoMillisUtc(endsAt));
    body["createdBy"] =
        json::fromQString(createdBy && !createdBy->isEmpty() ? *createdBy : QStringLiteral("solvane"));
    body["comment"] = "Shelved from Vorantis";
    return body;
}

// The clock is kept by reference, so one passed in has to outlive this source.
GrafanaGoAlertSource::GrafanaGoAlertSource(std::shared_ptr<http::Client> site, GoAlertClient goalert,
                                           std::shared_ptr<http::Client> orbend, QString slug,
                                           async::Clock &clock)
    : m_site(std::move(site)), m_goalert(std::move(goalert)), m_orbend(std::move(orbend)),
      m_slug(std::move(slug)), m_clock(clock)
{}

QCoro::Task<std::vector<Alert>> GrafanaGoAlertSource::activeAlerts()
{
    // The four reads run at once; the merge waits for all of them.
    auto firing = grafanaFiring(m_site);
    auto paged = goalertAlerts(m_goalert);
    auto acks = ackAttribution(m_orbend, m_slug);
    auto silences = activeSilences(m_site);

    // Kept aside and not thrown at once, so that the other three reads are awaited before the call
    // fails.
    std::exception_ptr grafanaFailure;
    std::vector<Alert> grafana;
    try {
        grafana = co_await std::move(firing);
    } catch (...) {
        grafanaFailure = std::current_exception();
    }
    // No try is needed around these two: goalertAlerts and ackAttribution turn their own failures
    // into empty results.
    std::vector<GoAlertAlert> goalert = co_await std::move(paged);
    AckAttributions attribution = co_await std::move(acks);
    std::exception_ptr silenceFailure;
    std::optional<QHash<QString, ActiveSilence>> active;
    try {
        active = co_await std::move(silences);
    } catch (...) {
        silenceFailure = std::current_exception();
    }
    // When both reads failed, the caller is told of the Grafana failure.
    if (grafanaFailure)
        std::rethrow_exception(grafanaFailure);
    if (silenceFailure)
        std::rethrow_exception(silenceFailure);
    // Silences are laid over after the merge, so a GoAlert row that took its silencedBy from a
    // matched Grafana alert is marked too.
    co_return overlaySilences(mergeAlerts(grafana, goalert, attribution),
                              active.value_or(QHash<QString, ActiveSilence>{}));
}

QCoro::Task<> GrafanaGoAlertSource::acknowledge(const Alert &alert)
{
    // The id is missing on rows that come from Grafana alone and on GoAlert rows whose node had no
    // positive id.
    if (!alert.goAlertId)
        throw AlertActionRefused(
            QStringLiteral("Only alerts paged through GoAlert can be acknowledged. Nothing was sent."));
    auto goalert = m_goalert;
    auto acking = goalert.acknowledge(*alert.goAlertId);
    co_await std::move(acking);
}

QCoro::Task<> GrafanaGoAlertSource::silence(const Alert &alert, std::optional<QString> createdBy,
                                            QDateTime until)
{
    // Without labels the matcher list would be empty and the silence would name no alert.
    if (alert.labels.empty())
        throw AlertActionRefused(
            QStringLiteral("This alert has no labels to match, so it can't be shelved. Nothing was sent."));
    // Built before the first wait, while the caller's alert is still there to be read; the silence
    // starts at the clock's present time.
    const auto body = shelveSilenceBody(alert, createdBy, m_clock.now(), until);
    http::Request request = http::Request::post(http::relativeUrl(kSilencesPath), json::serialize(body));
    // A silence posted twice is two silences: never repeated behind the user's back.
    request.extra.insert(QStringLiteral("ro_disable_retry"), true);
    auto sending = sendMapped(m_site, std::move(request));
    co_await std::move(sending);
}

QCoro::Task<> GrafanaGoAlertSource::unsilence(const Alert &alert)
{
    auto site = m_site;
    // Copied because alert is a reference and the loop waits between deletions, during which the
    // caller's list may be replaced.
    const QStringList ids = alert.silencedBy;
    // The ids come from the alert manager's answer and go into the path: one
    // that is no id of its kind (empty, a "/" or ".." in it) would delete
    // something else, or nothing. Checked before anything is sent, so that
    // no shelving is left half removed.
    for (const QString &id : ids)
        if (!isBackendId(id))
            throw AlertActionRefused(QStringLiteral("This alert's shelving can't be removed here: the alert "
                                                    "manager named it oddly. Nothing was sent."));
    // A deletion whose answer was lost is no refusal: the others are still
    // removed (each is another silence, sent once), and the loss is told at the end.
    std::exception_ptr lost;
    for (const QString &id : ids) {
        // A fresh copy for each id, otherwise the second path would still carry the first id.
        QStringList path = kSilencesPath;
        path.last() = QStringLiteral("silence"); // the alert manager deletes under …/silence/<id>
        path << id;
        // Sent once: a deletion whose answer was lost is read back by the caller.
        http::Request request = http::Request::del(http::relativeUrl(path));
        std::exception_ptr failure;
        try {
            auto sending = sendMapped(site, std::move(request));
            co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        if (writeOutcomeUnknown(failure)) {
            // Only the first lost answer is kept; later ones don't replace it.
            if (!lost)
                lost = failure;
            continue;
        }
        // A silence the alert manager no longer has is as good as removed.
        const AppExceptionPtr app = appExceptionOf(failure);
        // The cast gives null for any other kind of failure, which is then rethrown like a status
        // other than 404. Take three ids: the first answer is lost, the second gives 404 and the
        // third 500. The first is remembered, the second counts as removed, and the third stops
        // the loop and is what the caller sees.
        const auto *api = dynamic_cast<const ApiException *>(app.get());
        if (!api || api->status != 404)
            std::rethrow_exception(failure);
    }
    // Reached only after every id was tried and none was refused outright.
    if (lost)
        std::rethrow_exception(lost);
}

const reactive::Provider<std::shared_ptr<GrafanaGoAlertSource>> grafanaGoAlertSourceProvider =
    reactive::Provider<std::shared_ptr<GrafanaGoAlertSource>>(
        QStringLiteral("grafanaGoAlertSourceProvider"),
        [](reactive::Ref &ref) {
            const std::optional<Site> site = ref.watch(activeSiteProvider);
            // An empty slug stands for no site: runGraphQl then throws and ackAttribution returns
            // early, so neither adds anything to the list.
            const QString slug = site ? site->slug : QString();
            auto orbend = ref.watch(orbendHttpProvider);
            auto siteHttp = ref.watch(siteApiHttpProvider(slug));
            return std::make_shared<GrafanaGoAlertSource>(siteHttp, goAlertClientFor(orbend, slug), orbend,
                                                          slug);
        })
        .keepAlive();

} // namespace vo::alerts

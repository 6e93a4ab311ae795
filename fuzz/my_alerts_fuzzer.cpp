// The backend's "/me/alerts" family: the open alerts (as the live sync and
// the acknowledgement attribution read them), the user's mutes, and the alert
// history page by page. Input: up to three answers, each a status line and a
// body line; the first body is read as every one of them.
//
// Open alerts and acknowledgements name their site and alert; a history page
// gives events with a time, and the next page is asked for with its cursor
// unchanged; the timeline is built from any history.

#include "app/features/alerts/alert_history.h"
#include "app/features/alerts/alert_live_sync.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/grafana_goalert_source.h"
#include "fuzz/fuzz_async.h"
#include "lib/json/reader.h"

#include <QUrlQuery>

namespace {

using vo::fuzz::require;
namespace alerts = vo::alerts;

const QString kSite = QStringLiteral("north-works");
// Limits both the answers taken from the input and the pages the history source may ask for.
constexpr int kPages = 3;

// Reads one body as open alerts, acknowledgements and mutes, and checks them against each other.
// Only parseMutes may refuse with a JsonError; an exception from the other two readers leaves this
// function and ends the run.
void checkOpenAlerts(const boost::json::value &body)
{
    const std::vector<alerts::OpenAlert> open = alerts::openAlertsFrom(body);
    for (const alerts::OpenAlert &a : open)
        require(!a.clientId.isEmpty() && !a.alertId.isEmpty(), "an open alert names its site and id",
                a.tag());
    const alerts::AckAttributions acks = alerts::parseAckAttributions(body, kSite);
    for (auto it = acks.constBegin(); it != acks.constEnd(); ++it) {
        require(!it.key().isEmpty(), "an acknowledgement names its alert");
        require(!it->ackAt || it->ackAt->isValid(), "an acknowledgement time is a time", it.key());
        // The acknowledgements were read for kSite alone, so the open alert must match in site as
        // well as id.
        const bool listed = std::any_of(open.begin(), open.end(), [&](const alerts::OpenAlert &a) {
            return a.clientId == kSite && a.alertId == it.key();
        });
        require(listed, "an acknowledgement is of an open alert", it.key());
    }
    std::vector<alerts::AlertMute> read;
    try {
        read = alerts::parseMutes(body);
    } catch (const json::JsonError &) {
        // A refusal is accepted only when there is no array under "mutes": {"mutes":1} may be
        // refused, {"mutes":[1]} may not. The order of the tests matters, as the member is looked
        // up only once the body is known to be an object that has it.
        require(!body.is_object() || !body.get_object().contains("mutes") || !body.at("mutes").is_array(),
                "a list of mutes reads");
        return;
    }
    for (const alerts::AlertMute &m : read)
        require(!m.until || m.until->isValid(), "a mute's end is a time", m.key);
    const QSet<QString> mutes = alerts::muteKeysAt(read, kSite);
    alerts::Alert muted;
    // Each rule key replaces the labels, so the alert ends up with the name from the last one
    // visited. "rule:" is five characters long, so "rule:Heat" gives the alertname "Heat".
    for (const QString &key : mutes)
        if (key.startsWith(QLatin1String("rule:")))
            muted.labels = {{QStringLiteral("alertname"), key.mid(5)}};
    // A bare "rule:" key leaves an empty name and is passed over.
    if (!muted.labels.empty() && !muted.labels.front().second.isEmpty())
        require(alerts::isMutedForMe(muted, mutes), "a muted rule mutes its alerts",
                muted.labels.front().second);
}

// Reads the cursor apart from the source under test. A body that is not a JSON object, or has no
// text under "nextCursor", gives an empty string.
QString cursorOf(const vo::fuzz::Answer &answer)
{
    const auto body = json::tryParse(std::string_view(answer.body.constData(), size_t(answer.body.size())));
    if (!body || !body->is_object())
        return {};
    const auto *next = body->get_object().if_contains("nextCursor");
    return next && next->is_string() ? json::toQString(next->get_string()) : QString();
}

void checkHistory(const std::vector<vo::fuzz::Answer> &answers)
{
    // The client is built once and kept between runs, tied to these same canned answers. They must
    // be reset to the current input's answers before the source sends anything.
    static const auto canned = std::make_shared<vo::fuzz::CannedAnswers>();
    static const auto http = vo::fuzz::clientOver(canned);
    canned->reset(answers);
    alerts::OrbendAlertHistorySource source(http, kPages);
    const QDateTime now = vo::fuzz::fixedClock().now();
    alerts::AlertTimeline history;
    try {
        history = vo::fuzz::runNow(source.history(kSite, now.addDays(-1), now));
    } catch (const json::JsonError &) {
        return;
    } catch (const vo::AppException &) {
        return;
    }
    const auto &sent = canned->sent();
    require(!sent.empty() && sent.size() <= std::size_t(kPages), "at most the pages asked for");
    // Starts at 1 because the first request follows no answer: request 1 must carry the cursor
    // from answers[0], request 2 the one from answers[1]. The query value is decoded first, so
    // escaping in the URL does not count as a change.
    for (std::size_t i = 1; i < sent.size(); ++i)
        require(QUrlQuery(sent[i].url).queryItemValue(QStringLiteral("cursor"), QUrl::FullyDecoded) ==
                    cursorOf(answers[i - 1]),
                "the next page is asked with the cursor as given", sent[i].url.toString());
    for (const alerts::AlertTimelineEvent &e : history) {
        require(e.fromHistory && e.at.isValid(), "a history event has a time");
        require(!e.alertId || !e.alertId->isEmpty(), "an alert is named or absent");
        require(!e.name || (!e.name->isEmpty() && *e.name == e.name->trimmed()), "a name is trimmed text");
        require(!e.actor || (!e.actor->isEmpty() && *e.actor == e.actor->trimmed()),
                "an actor is trimmed text");
        require(!e.until || e.until->isValid(), "an end is a time");
    }
    (void)alerts::buildAlertTimeline({}, history, std::nullopt, QStringLiteral("operator@demo.vorantis.test"),
                                     now, std::chrono::hours(24));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::ensureApp();
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    const std::vector<vo::fuzz::Answer> answers = vo::fuzz::readAnswers(lines, kPages);
    // Without an answer there is no first body, and front() on an empty vector is undefined.
    if (answers.empty())
        return 0;
    const QByteArray &first = answers.front().body;
    // The first body is checked whatever its status, but only if it is JSON; the history check
    // below runs either way, on all the answers.
    if (const auto body = json::tryParse(std::string_view(first.constData(), size_t(first.size()))))
        checkOpenAlerts(*body);
    checkHistory(answers);
    return 0;
}

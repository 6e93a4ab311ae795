// A site's active alerts as the alert list reads them: the alert manager's
// alerts, GoAlert's answer page by page, the acknowledgements of "/me/alerts"
// and the silences, then GoAlert's answer to acknowledging an alert it knows.
// Input: answers in the order the client asks for them (GoAlert's next page
// as soon as a page says there is one), each a status line and a body line.
//
// Only the alert manager and an answer that is no silence list can fail the
// list; GoAlert, the acknowledgements and a silence read that failed degrade
// quietly. An alert GoAlert knows is listed once, with
// its positive id as its key; acknowledging ends or fails as an application
// error.

#include "app/features/alerts/alertmanager_parser.h"
#include "app/features/alerts/grafana_goalert_source.h"
#include "fuzz/fuzz_async.h"
#include "lib/json/reader.h"

#include <QSet>

namespace {

using vo::fuzz::require;
namespace alerts = vo::alerts;

const QString kSite = QStringLiteral("north-works");
// The alert manager, three of GoAlert's pages, "/me/alerts", the silences and an acknowledgement.
constexpr std::size_t kMostAnswers = 7;

// Whether the alert manager's answer alone fails the list.
bool grafanaFails(const vo::fuzz::Answer &answer)
{
    if (answer.status < 200 || answer.status > 299)
        return true;
    const auto list = json::tryParse(std::string_view(answer.body.constData(), size_t(answer.body.size())));
    if (!list)
        return true;
    try {
        alerts::parseAlertmanagerAlerts(*list);
    } catch (const json::JsonError &) {
        return true;
    }
    return false;
}

// Whether an answer, were it the silences', would fail the list: a 2xx that is no list.
bool silencesMayFail(const std::vector<vo::fuzz::Answer> &answers)
{
    for (std::size_t i = 1; i < answers.size(); ++i) {
        const vo::fuzz::Answer &a = answers[i];
        if (a.status < 200 || a.status > 299)
            continue;
        const auto list = json::tryParse(std::string_view(a.body.constData(), size_t(a.body.size())));
        if (!list || !list->is_array())
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::ensureApp();
    static const auto canned = std::make_shared<vo::fuzz::CannedAnswers>();
    static const auto http = vo::fuzz::clientOver(canned);
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    std::vector<vo::fuzz::Answer> answers = vo::fuzz::readAnswers(lines, kMostAnswers);
    const bool mayFail = answers.empty() || grafanaFails(answers.front()) || silencesMayFail(answers);
    canned->reset(answers);

    alerts::GrafanaGoAlertSource source(http, alerts::goAlertClientFor(http, kSite), http, kSite,
                                        vo::fuzz::fixedClock());
    std::vector<alerts::Alert> list;
    try {
        list = vo::fuzz::runNow(source.activeAlerts());
    } catch (const vo::AppException &) {
        require(mayFail, "only the alert manager or the silences fail the list");
        return 0;
    } catch (const json::JsonError &) {
        require(mayFail, "only the alert manager or the silences fail the list");
        return 0;
    }
    QSet<qint64> known;
    for (const alerts::Alert &a : list) {
        if (a.goAlertId) {
            require(*a.goAlertId > 0 && a.fingerprint == QString::number(*a.goAlertId),
                    "an alert GoAlert knows is keyed by its id", a.fingerprint);
            require(!known.contains(*a.goAlertId), "an alert GoAlert knows is listed once", a.fingerprint);
            known.insert(*a.goAlertId);
        }
        require(!a.isShelved() || a.shelvedUntil->isValid(), "a shelved alert has an end", a.fingerprint);
        if (!a.canAcknowledge())
            continue;
        try {
            vo::fuzz::runNow(source.acknowledge(a));
        } catch (const vo::AppException &) {
        }
        break; // one acknowledgement answer in the input
    }
    return 0;
}

// A site Grafana's alert manager (v2): its alert list and its silence list
// (the input is read as either). Alerts come one per element or the list
// fails with a shape error; each keeps its labels in order and reads its name
// and severity from them. Silences all have an end, and shelve the alerts that
// name them until the latest one ends. Instants written back read back equal.

#include "app/features/alerts/alertmanager_parser.h"
#include "app/features/alerts/grafana_goalert_source.h"
#include "fuzz/fuzz_input.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

namespace {

using vo::fuzz::require;
namespace alerts = vo::alerts;

void checkInstant(const QDateTime &t, const char *what)
{
    require(t.isValid(), what);
    if (t.toUTC().date().year() < 1 || t.toUTC().date().year() > 9999)
        return; // four digits of year is all the format has
    const QString text = wiretime::isoMillisUtc(t);
    require(wiretime::parseIsoInstant(text) == t, "an instant written reads back equal", text);
}

std::vector<alerts::Alert> checkAlerts(const boost::json::value &list)
{
    std::vector<alerts::Alert> out;
    try {
        out = alerts::parseAlertmanagerAlerts(list);
    } catch (const json::JsonError &) {
        return {};
    }
    require(out.size() == (list.is_array() ? list.get_array().size() : 0), "one alert per element");
    for (std::size_t i = 0; i < out.size(); ++i) {
        const alerts::Alert &a = out[i];
        const auto *labels = list.get_array()[i].get_object().if_contains("labels");
        require(a.labels.size() == (labels && labels->is_object() ? labels->get_object().size() : 0),
                "every label kept", a.alertname);
        require(a.alertname == a.label(QStringLiteral("alertname")).value_or(QStringLiteral("Alert")),
                "the name is the alertname label", a.alertname);
        require(a.severity == alerts::severityFromLabel(a.label(QStringLiteral("severity"))),
                "the severity is the severity label", a.alertname);
        require(!a.dashboardUid || !a.dashboardUid->isEmpty(), "a dashboard is named or absent", a.alertname);
        require(!a.goAlertId && !a.isShelved(), "the alert manager knows no GoAlert id or shelving");
        checkInstant(a.startsAt, "an alert has a start");
        (void)alerts::shelveSilenceBody(a, std::nullopt, a.startsAt, a.startsAt);
    }
    return out;
}

void checkSilences(const boost::json::value &list, const std::vector<alerts::Alert> &firing)
{
    QHash<QString, alerts::ActiveSilence> silences;
    try {
        silences = alerts::parseActiveSilences(list);
    } catch (const json::JsonError &) {
        require(!list.is_array(), "a list of silences reads");
        return;
    }
    QStringList ids;
    for (auto it = silences.constBegin(); it != silences.constEnd(); ++it) {
        checkInstant(it->endsAt, "a silence ends");
        if (it->startsAt)
            checkInstant(*it->startsAt, "a silence starts");
        ids << it.key();
    }
    if (const auto latest = alerts::latestSilence(ids, silences))
        for (const auto &s : silences)
            require(s.endsAt <= latest->endsAt, "the latest silence ends last");

    const std::vector<alerts::Alert> shelved = alerts::overlaySilences(firing, silences);
    require(shelved.size() == firing.size(), "silences remove no alert");
    for (std::size_t i = 0; i < shelved.size(); ++i) {
        const auto latest = alerts::latestSilence(firing[i].silencedBy, silences);
        require(shelved[i].isShelved() == latest.has_value(), "shelved exactly by a known silence",
                firing[i].silencedBy.join(QLatin1Char(',')));
        if (latest)
            require(shelved[i].shelvedUntil == latest->endsAt, "shelved until the latest silence ends");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const auto list = json::tryParse(vo::fuzz::bytes(data, size));
    if (!list)
        return 0;
    const std::vector<alerts::Alert> firing = checkAlerts(*list);
    checkSilences(*list, firing);
    return 0;
}

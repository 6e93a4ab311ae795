/*
 * Reads the alert manager's JSON lists into alerts and a lookup of silences by id. The two readers
 * differ in strictness: a malformed alert fails the whole alert list, while a silence that cannot
 * be used is passed over. An alert keeps the ids of the silences that cover it, and latestSilence
 * resolves such ids against the lookup to find the one that lasts longest. Integers are accepted
 * as JSON numbers or as text.
 */
#include "app/features/alerts/alertmanager_parser.h"

#include "app/domain/entities/inert_text.h"
#include "lib/json/reader.h"
#include "lib/json/value_text.h"
#include "lib/time/wire_instant.h"

#include <QRegularExpression>

#include <limits>

namespace vo::alerts {

namespace {

// Text where the format wants text: a string, or none when absent or null.
std::optional<QString> textAt(const json::Reader &r)
{
    if (r.isNull())
        return std::nullopt;
    // Failing on a wrong type keeps a malformed answer from passing as an alert with missing text.
    if (!r.isString())
        r.fail("expected a string");
    return r.string();
}

Alert alertFrom(const json::Reader &r)
{
    if (!r.isObject())
        r.fail("expected an object");
    Alert a;
    a.fingerprint = textAt(r["fingerprint"]).value_or(QString());

    const json::Reader labels = r["labels"];
    if (labels.isObject()) {
        // Values go through valueText rather than textAt, so a label that is not a string does not
        // fail the alert.
        for (const auto &member : labels.object())
            a.labels.emplace_back(json::toQString(member.key()), json::valueText(member.value()));
    } else if (!labels.isNull()) {
        labels.fail("expected an object");
    }
    // The labels stay as sent (silences and mutes match them); what is shown is inert.
    a.alertname = withInertDirections(a.label(QStringLiteral("alertname")).value_or(QStringLiteral("Alert")));
    a.severity = severityFromLabel(a.label(QStringLiteral("severity")));

    const json::Reader annotations = r["annotations"];
    // Absent or null annotations are allowed and leave the summary empty; another type fails the
    // list.
    if (!annotations.isNull() && !annotations.isObject())
        annotations.fail("expected an object");
    a.summary = withInertDirections(textAt(annotations["summary"]).value_or(QString()));
    // An empty uid is dropped, so a dashboardUid that is set always holds text.
    if (auto uid = textAt(annotations["__dashboardUid__"]); uid && !uid->isEmpty())
        a.dashboardUid = uid;
    a.panelId = intFrom(annotations["__panelId__"].raw());

    // A start that is text but no readable instant leaves startsAt at its default; a start that is
    // not text at all still throws.
    if (auto starts = textAt(r["startsAt"]))
        if (auto t = wiretime::parseIsoInstant(*starts))
            a.startsAt = *t;

    const json::Reader status = r["status"];
    const json::Reader silencedBy = status["silencedBy"];
    // Anything but an array is taken as no silences, and null entries are skipped.
    if (silencedBy.isArray())
        for (const auto &id : silencedBy.array())
            if (!id.is_null())
                a.silencedBy << json::valueText(id);
    return a;
}

} // namespace

std::vector<Alert> parseAlertmanagerAlerts(const boost::json::value &list)
{
    // null is no list: an alert manager with nothing firing answers [].
    const json::Reader r(list);
    return r.list([](const json::Reader &e) { return alertFrom(e); });
}

// Only a list of the wrong type throws. Skipping single elements keeps one odd silence from hiding
// the end times of all the others.
QHash<QString, ActiveSilence> parseActiveSilences(const boost::json::value &list)
{
    QHash<QString, ActiveSilence> out;
    if (!list.is_array())
        throw json::JsonError("$", "expected a list");
    for (const auto &element : list.get_array()) {
        if (!element.is_object())
            continue;
        const auto &o = element.get_object();
        const auto text = [&](std::string_view key) -> std::optional<QString> {
            const auto *v = o.if_contains(key);
            if (!v || v->is_null())
                return std::nullopt;
            return json::valueText(*v);
        };
        std::optional<QString> state;
        if (const auto *status = o.if_contains("status"); status && status->is_object())
            if (const auto *s = status->get_object().if_contains("state"); s && !s->is_null())
                state = json::valueText(*s);
        // A missing state equals neither text, so that silence is skipped too.
        if (state != QLatin1String("active") && state != QLatin1String("pending"))
            continue;
        const auto id = text("id");
        const auto ends = text("endsAt");
        const auto endsAt = ends ? wiretime::parseIsoInstant(*ends) : std::nullopt;
        // The id is the key and the end is what latestSilence compares, so a silence lacking
        // either is of no use.
        if (!id || !endsAt)
            continue;
        const auto starts = text("startsAt");
        // A repeated id replaces the earlier entry. A missing or unreadable start does not drop
        // the silence; it is stored as none.
        out.insert(*id, ActiveSilence{text("createdBy"), *endsAt,
                                      starts ? wiretime::parseIsoInstant(*starts) : std::nullopt});
    }
    return out;
}

std::optional<ActiveSilence> latestSilence(const QStringList &ids,
                                           const QHash<QString, ActiveSilence> &silences)
{
    std::optional<ActiveSilence> kept;
    for (const QString &id : ids) {
        auto it = silences.constFind(id);
        if (it == silences.constEnd())
            continue;
        // The strict comparison keeps the first on a tie: of ends 10:00, 12:00 and 12:00, the
        // second is returned. Ids not in the lookup were skipped above, and if none is known the
        // result is none.
        if (!kept || it->endsAt > kept->endsAt)
            kept = *it;
    }
    return kept;
}

std::optional<qint64> intFrom(const boost::json::value *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_int64())
        return value->get_int64();
    // The parser stores integers beyond the signed range as unsigned. 9223372036854775808, one
    // above the maximum, gives none instead of wrapping to a negative number.
    if (value->is_uint64())
        return value->get_uint64() <= quint64(std::numeric_limits<qint64>::max())
                   ? std::optional<qint64>(qint64(value->get_uint64()))
                   : std::nullopt;
    if (value->is_string()) {
        // Checked first because toLongLong also accepts surrounding spaces. "+7" gives 7, while "
        // 7", "12.5" and an empty text give none.
        static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = json::toQString(value->get_string());
        if (!decimal.match(text).hasMatch())
            return std::nullopt;
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        // Digits alone do not ensure a fit: a text too large for 64 bits clears ok and gives none.
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace vo::alerts

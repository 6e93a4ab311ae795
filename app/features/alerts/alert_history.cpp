/*
 * Reads a site's alert history for a chosen range and turns it into timeline events.
 * alertHistoryProvider resolves the active site and the preset, fixes the end of the range at the
 * clock's now and calls the source, which fetches page after page by cursor and passes each
 * element to parseHistoryEvent. Two kinds of bad data are told apart: an event of unknown kind or
 * without a readable time is left out, while a text field or page of the wrong shape fails the
 * whole read.
 */
#include "app/features/alerts/alert_history.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/send_mapped.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/time_range_control.h"
#include "app/domain/entities/inert_text.h"
#include "lib/async/cancellation.h"
#include "lib/async/microtask.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"
#include "lib/json/value_text.h"
#include "lib/reactive/pending_read.h"
#include "lib/time/wire_instant.h"

#include <stdexcept>

namespace vo::alerts {

namespace {

// Events asked for per request. Together with the source's page cap it bounds one history: 5 pages
// would ask for at most 1000 events.
constexpr int kPageLimit = 200;

std::optional<QString> trimmedText(const json::Reader &r)
{
    if (r.isNull())
        return std::nullopt;
    if (!r.isString())
        r.fail("expected a string");
    // Blank text counts as absent, which lets an event's name fall back on its summary.
    const QString t = r.string().trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

std::optional<AlertTimelineKind> kindFrom(const std::optional<QString> &kind)
{
    static const std::pair<const char *, AlertTimelineKind> kinds[] = {
        {"fired", AlertTimelineKind::fired},       {"acknowledged", AlertTimelineKind::acknowledged},
        {"shelved", AlertTimelineKind::shelved},   {"unshelved", AlertTimelineKind::unshelved},
        {"resolved", AlertTimelineKind::resolved},
    };
    // The match is exact; an unknown or missing kind gives none and the event is dropped.
    for (const auto &[name, k] : kinds)
        if (kind == QLatin1String(name))
            return k;
    return std::nullopt;
}

} // namespace

QList<HistoryPreset> historyPresets()
{
    static const QStringList ids{QStringLiteral("6h"),  QStringLiteral("24h"), QStringLiteral("7d"),
                                 QStringLiteral("30d"), QStringLiteral("3mo"), QStringLiteral("1y")};
    QList<HistoryPreset> out;
    // The order follows the ids above, not the standard presets, and an id without a standard
    // preset is left out.
    for (const QString &id : ids)
        for (const TimeRangePreset &p : standardTimeRangePresets())
            if (p.id == id)
                out.push_back({p.id, p.label, std::chrono::duration_cast<std::chrono::seconds>(p.duration)});
    return out;
}

std::optional<AlertTimelineEvent> parseHistoryEvent(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const json::Reader r(value);
    const json::Reader kindField = r["kind"];
    std::optional<QString> kindText;
    // A kind that is not a string reads as unknown and drops the event; it does not fail the read
    // as the text fields do.
    if (kindField.isString())
        kindText = kindField.string();
    const auto kind = kindFrom(kindText);
    const auto at = parseEpochSecondsUtc(r["at"].raw());
    // Text fields are checked before anything is dropped: a wrong type fails the read.
    const auto name = withInertDirections(trimmedText(r["name"]));
    const auto summary = withInertDirections(trimmedText(r["summary"]));
    const auto actor = withInertDirections(trimmedText(r["actor"]));
    if (!kind || !at)
        return std::nullopt;

    AlertTimelineEvent e;
    e.kind = *kind;
    e.at = *at;
    // A null id, or one whose text is empty, leaves alertId unset.
    if (const auto *id = r["alertId"].raw(); id && !id->is_null()) {
        const QString text = json::valueText(*id);
        if (!text.isEmpty())
            e.alertId = text;
    }
    e.name = name ? name : summary;
    e.actor = actor;
    // An unknown severity leaves the field at its default instead of dropping the event.
    const auto severity = r["severity"].textOrNone();
    if (severity == QLatin1String("critical"))
        e.severity = AlertSeverity::critical;
    else if (severity == QLatin1String("warning"))
        e.severity = AlertSeverity::warning;
    else if (severity == QLatin1String("info"))
        e.severity = AlertSeverity::info;
    // Unlike "at", an unreadable end does not cost the event.
    e.until = parseEpochSecondsUtc(r["until"].raw());
    const auto reason = r["reason"].textOrNone();
    if (reason == QLatin1String("auto-close"))
        e.reason = AlertResolveReason::autoClose;
    else if (reason == QLatin1String("integration"))
        e.reason = AlertResolveReason::integration;
    e.fromHistory = true;
    return e;
}

QCoro::Task<AlertTimeline> OrbendAlertHistorySource::history(QString slug, QDateTime from, QDateTime to)
{
    // Client and page cap are copied into the coroutine's frame, so nothing after an await reaches
    // through this.
    auto http = m_http;
    const int maxPages = m_maxPages;
    AlertTimeline out;
    std::optional<QString> cursor;
    // The cap ends the loop even if the server keeps handing out cursors; the events read until
    // then are returned.
    for (int page = 0; page < maxPages; ++page) {
        http::QueryItems query{{QStringLiteral("clientId"), slug},
                               {QStringLiteral("from"), QString::number(wiretime::epochSeconds(from))},
                               {QStringLiteral("to"), QString::number(wiretime::epochSeconds(to))},
                               {QStringLiteral("limit"), QString::number(kPageLimit)}};
        if (cursor)
            query.append({QStringLiteral("cursor"), *cursor}); // cursors may hold "+": encoded
        http::Request request = http::Request::get(http::relativeUrl(
            {QStringLiteral("me"), QStringLiteral("alerts"), QStringLiteral("history")}, query));
        auto sending = sendMapped(http, std::move(request));
        const std::optional<http::Response> response = co_await std::move(sending);
        // A page that is no page (not JSON, null, no list of events) fails the
        // history rather than reading as its end.
        const json::Reader body(jsonAnswer(*response));
        if (!body.isObject())
            body.fail("expected an object");
        for (const auto &element : body["events"].array())
            if (auto e = parseHistoryEvent(element))
                out.push_back(std::move(*e));
        const json::Reader next = body["nextCursor"];
        // A cursor of the wrong type is an error, since taking it for the last page would cut the
        // history short unnoticed.
        if (!next.isNull() && !next.isString())
            next.fail("expected a string");
        if (next.isNull() || next.string().isEmpty())
            break;
        cursor = next.string();
    }
    co_return out;
}

const reactive::Provider<async::Clock *> alertClockProvider = reactive::Provider<async::Clock *>(
    QStringLiteral("alertClockProvider"), [](reactive::Ref &) { return &async::systemClock(); });

const reactive::FutureFamily<AlertTimeline, QString> alertHistoryProvider(
    QStringLiteral("alertHistoryProvider"),
    [](reactive::Ref &ref, QString presetId) -> QCoro::Task<AlertTimeline> {
        const std::optional<Site> site = ref.watch(activeSiteProvider);
        if (!site) {
            // No site while the clients are still loading means not known yet: the read stays
            // pending until a rebuild instead of answering with an empty history.
            if (ref.watch(clientsProvider).isLoading()) {
                auto pending = reactive::pendingUntilRebuilt<AlertTimeline>(ref);
                co_return co_await pending;
            }
            co_return AlertTimeline{};
        }
        ref.belongsTo(site->slug);
        std::optional<HistoryPreset> preset;
        for (const HistoryPreset &p : historyPresets())
            if (p.id == presetId) {
                preset = p;
                break;
            }
        // Checked before the source is asked, so an unknown id costs no request.
        if (!preset)
            throw std::invalid_argument("not a history range: " + presetId.toStdString());
        // Read once, so both ends share one instant: for 24h the start is now minus 86400 s.
        const QDateTime now = ref.watch(alertClockProvider)->now().toUTC();
        auto source = ref.watch(alertHistorySourceProvider);
        auto reading = source->history(site->slug, now.addSecs(-preset->duration.count()), now);
        co_return co_await std::move(reading);
    });

} // namespace vo::alerts

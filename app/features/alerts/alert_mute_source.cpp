/*
 * Reads the signed-in user's alert mutes from the backend, writes and removes them, and answers
 * whether and until when an alert is muted. One read fills two views: myAlertMutesProvider stores
 * the full records in a shared holder and yields the keys that apply at the active site, and
 * myAlertMuteEndsProvider then derives the end times from the same records. Alerts are matched by
 * text keys built from their labels, which have to equal the keys the backend sends. The write
 * calls leave both views untouched, so a change shows only once the mutes are read again.
 */
#include "app/features/alerts/alert_mute_source.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/send_mapped.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/formats/solvane_formats.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

namespace vo::alerts {

namespace {

const QStringList kMutesPath{QStringLiteral("me"), QStringLiteral("alert-mutes")};

} // namespace

// The scope in front keeps a rule and a piece of equipment with the same name apart. The result is
// compared as plain text with the backend's "muteKey", so the separator and order cannot change on
// this side alone.
QString alertMuteKey(AlertMuteScope scope, const QString &target)
{
    return alertMuteScopeName(scope) + u':' + target;
}

// An empty list is a valid answer meaning no mutes, while a missing one throws. A single entry
// that is no object or has no text key is skipped, and the rest still count.
std::vector<AlertMute> parseMutes(const boost::json::value &body)
{
    // An answer without the list is no word that nothing is muted.
    std::vector<AlertMute> mutes;
    if (!body.is_object())
        throw json::JsonError("$", "expected an object");
    const auto *list = body.get_object().if_contains("mutes");
    if (!list || !list->is_array())
        throw json::JsonError("$.mutes", "expected a list");
    for (const auto &m : list->get_array()) {
        if (!m.is_object())
            continue;
        const auto &o = m.get_object();
        const auto *key = o.if_contains("muteKey");
        if (!key || !key->is_string())
            continue;
        AlertMute mute;
        mute.key = json::toQString(key->get_string());
        // Without a text "clientId" the site stays empty, which the filters below take as a mute
        // for every site.
        if (const auto *site = o.if_contains("clientId"); site && site->is_string())
            mute.site = json::toQString(site->get_string());
        mute.until = parseEpochSecondsUtc(o.if_contains("mutedUntil"));
        mutes.push_back(std::move(mute));
    }
    return mutes;
}

// With no active site the slug is empty and only mutes for every site match. End times are not
// looked at: a mute counts as long as the last read lists it.
QSet<QString> muteKeysAt(const std::vector<AlertMute> &mutes, const QString &site)
{
    QSet<QString> keys;
    for (const AlertMute &m : mutes)
        if (m.site.isEmpty() || m.site == site)
            keys.insert(m.key);
    return keys;
}

// The latest end wins whatever the list order: a key muted everywhere until 10:00 and at this site
// until 12:00 gives 12:00. A mute without an end adds no entry, so a key can be muted and still be
// absent here.
QHash<QString, QDateTime> muteEndsAt(const std::vector<AlertMute> &mutes, const QString &site)
{
    QHash<QString, QDateTime> ends;
    for (const AlertMute &m : mutes) {
        if (!(m.site.isEmpty() || m.site == site) || !m.until)
            continue;
        auto it = ends.find(m.key);
        if (it == ends.end())
            ends.insert(m.key, *m.until);
        else if (*m.until > *it)
            *it = *m.until;
    }
    return ends;
}

// Gives zero to two keys. An empty label is left out, since its key would be a bare scope prefix.
QStringList alertMuteKeys(const Alert &alert)
{
    QStringList keys;
    if (const auto rule = alert.label(QStringLiteral("alertname")); rule && !rule->isEmpty())
        keys << alertMuteKey(AlertMuteScope::rule, *rule);
    if (const auto equipment = alert.label(QStringLiteral("equipment")); equipment && !equipment->isEmpty())
        keys << alertMuteKey(AlertMuteScope::equipment, *equipment);
    return keys;
}

bool isMutedForMe(const Alert &alert, const QSet<QString> &muteKeys)
{
    if (muteKeys.isEmpty())
        return false;
    for (const QString &key : alertMuteKeys(alert))
        if (muteKeys.contains(key))
            return true;
    return false;
}

// Asks for the rule name alone, so an alert carrying just an equipment label gives false here
// although an equipment mute can still silence it.
bool canMuteForMe(const Alert &alert)
{
    const auto rule = alert.label(QStringLiteral("alertname"));
    return rule && !rule->isEmpty();
}

// The alert stays muted while either key is, so the later end counts: rule until 14:00 and
// equipment until 16:00 gives 16:00. None means that no end is known, not that the alert is
// unmuted.
std::optional<QDateTime> mutedUntil(const Alert &alert, const QHash<QString, QDateTime> &muteEnds)
{
    std::optional<QDateTime> until;
    for (const QString &key : alertMuteKeys(alert))
        if (const auto it = muteEnds.constFind(key); it != muteEnds.constEnd() && (!until || *it > *until))
            until = *it;
    return until;
}

// Days are compared as calendar dates in the given zone, not as elapsed hours: at 23:30 on Monday,
// an end at 00:30 on Tuesday reads "tomorrow".
QString mutedForMeText(const std::optional<QDateTime> &until, const QDateTime &now, const QTimeZone &zone)
{
    const QString muted = QStringLiteral("Muted for you");
    if (!until || !until->isValid())
        return muted;
    const QDate day = until->toTimeZone(zone).date();
    // An invalid current time counts as the end's own day, which leaves the bare clock time.
    const QDate today = now.isValid() ? now.toTimeZone(zone).date() : day;
    QString when = SolvaneFormats::clockTime(*until, zone);
    if (day == today.addDays(1))
        when = QStringLiteral("tomorrow ") + when;
    else if (day != today)
        when = SolvaneFormats::weekdayAbbreviation(day.dayOfWeek()) + u' ' + when;
    return muted + QStringLiteral(" until ") + when;
}

QString mutedForMeText(const std::optional<QDateTime> &until, const QDateTime &now)
{
    return mutedForMeText(until, now, SolvaneFormats::localZone());
}

QCoro::Task<std::vector<AlertMute>> OrbendAlertMuteSource::activeMutes()
{
    auto sending = sendMapped(m_http, http::Request::get(http::relativeUrl(kMutesPath)));
    const http::Response response = co_await std::move(sending);
    co_return parseMutes(jsonAnswer(response));
}

// The strings are taken by value because the coroutine can suspend while the caller's own are
// already gone.
QCoro::Task<> OrbendAlertMuteSource::mute(AlertMuteScope scope, QString target, QDateTime until, QString site)
{
    boost::json::object body;
    body["scope"] = json::fromQString(alertMuteScopeName(scope));
    body["target"] = json::fromQString(target);
    body["mutedUntil"] = wiretime::epochSeconds(until);
    // The alarm of one site: the same name at another site stays unmuted.
    if (!site.isEmpty())
        body["clientId"] = json::fromQString(site);
    // Sent once, like every write: one whose answer was lost is read back by the caller.
    http::Request request = http::Request::put(http::relativeUrl(kMutesPath), json::serialize(body));
    auto sending = sendMapped(m_http, std::move(request));
    co_await std::move(sending);
}

// Names the mute by the same scope, target and optional site that mute() sends, here in the query
// instead of a body.
QCoro::Task<> OrbendAlertMuteSource::unmute(AlertMuteScope scope, QString target, QString site)
{
    http::QueryItems query{{QStringLiteral("scope"), alertMuteScopeName(scope)},
                                         {QStringLiteral("target"), target}};
    if (!site.isEmpty())
        query.append({QStringLiteral("clientId"), site});
    http::Request request = http::Request::del(http::relativeUrl(kMutesPath, query));
    auto sending = sendMapped(m_http, std::move(request));
    co_await std::move(sending);
}

namespace {

// The mutes the last read gave, of every site: the ends beside the keys.
struct MuteRead {
    std::vector<AlertMute> mutes;
};

// The holder is changed in place, which notifies no watcher; whoever needs fresh records has to
// watch myAlertMutesProvider.
const reactive::Provider<std::shared_ptr<MuteRead>> muteReadProvider =
    reactive::Provider<std::shared_ptr<MuteRead>>(QStringLiteral("muteReadProvider"),
                                                  [](reactive::Ref &) { return std::make_shared<MuteRead>(); })
        .keepAlive();

QString activeSlug(reactive::Ref &ref)
{
    const std::optional<Site> site = ref.watch(activeSiteProvider);
    return site ? site->slug : QString();
}

} // namespace

const reactive::FutureProvider<QSet<QString>> myAlertMutesProvider =
    reactive::FutureProvider<QSet<QString>>(QStringLiteral("myAlertMutesProvider"),
                                            [](reactive::Ref &ref) -> QCoro::Task<QSet<QString>> {
                                                // A new view-as target is another user with other mutes.
                                                ref.watch(effectiveIdentityProvider);
                                                // Taken before the wait, so the keys fit the site
                                                // this run began with; a site change triggers
                                                // another run through the watch.
                                                const QString slug = activeSlug(ref);
                                                auto source = ref.watch(alertMuteSourceProvider);
                                                auto read = ref.read(muteReadProvider);
                                                // A failed read fails: the mutes last read stay
                                                // in force rather than every mute being lifted.
                                                auto reading = source->activeMutes();
                                                std::vector<AlertMute> mutes = co_await std::move(reading);
                                                // Stored before the keys are returned, so the end
                                                // times recomputed from that result find the new
                                                // records. A read that throws never gets here and
                                                // leaves the earlier ones.
                                                read->mutes = mutes;
                                                co_return muteKeysAt(mutes, slug);
                                            })
        .keepAlive();

const reactive::Provider<QHash<QString, QDateTime>>
    myAlertMuteEndsProvider("myAlertMuteEndsProvider", [](reactive::Ref &ref) {
        // Watched only as the signal to recompute; its keys carry no end times, so those come from
        // the holder.
        ref.watch(myAlertMutesProvider);
        return muteEndsAt(ref.read(muteReadProvider)->mutes, activeSlug(ref));
    });

} // namespace vo::alerts

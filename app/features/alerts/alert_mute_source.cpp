#include "app/features/alerts/alert_mute_source.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/send_mapped.h"
#include "app/core/session/session_providers.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

namespace vo::alerts {

namespace {

const QStringList kMutesPath{QStringLiteral("me"), QStringLiteral("alert-mutes")};

} // namespace

QString alertMuteKey(AlertMuteScope scope, const QString &target)
{
    return alertMuteScopeName(scope) + u':' + target;
}

QSet<QString> parseMuteKeys(const boost::json::value &body)
{
    // An answer without the list is no word that nothing is muted.
    QSet<QString> keys;
    if (!body.is_object())
        throw json::JsonError("$", "expected an object");
    const auto *mutes = body.get_object().if_contains("mutes");
    if (!mutes || !mutes->is_array())
        throw json::JsonError("$.mutes", "expected a list");
    for (const auto &m : mutes->get_array()) {
        if (!m.is_object())
            continue;
        if (const auto *key = m.get_object().if_contains("muteKey"); key && key->is_string())
            keys.insert(json::toQString(key->get_string()));
    }
    return keys;
}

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

bool canMuteForMe(const Alert &alert)
{
    const auto rule = alert.label(QStringLiteral("alertname"));
    return rule && !rule->isEmpty();
}

QCoro::Task<QSet<QString>> OrbendAlertMuteSource::activeMutes()
{
    auto sending = sendMapped(m_http, http::Request::get(http::relativeUrl(kMutesPath)));
    const http::Response response = co_await std::move(sending);
    co_return parseMuteKeys(jsonAnswer(response));
}

QCoro::Task<> OrbendAlertMuteSource::mute(AlertMuteScope scope, QString target, QDateTime until)
{
    boost::json::object body;
    body["scope"] = json::fromQString(alertMuteScopeName(scope));
    body["target"] = json::fromQString(target);
    body["mutedUntil"] = wiretime::epochSeconds(until);
    // Sent once, like every write: one whose answer was lost is read back by the caller.
    http::Request request = http::Request::put(http::relativeUrl(kMutesPath), json::serialize(body));
    auto sending = sendMapped(m_http, std::move(request));
    co_await std::move(sending);
}

QCoro::Task<> OrbendAlertMuteSource::unmute(AlertMuteScope scope, QString target)
{
    http::Request request = http::Request::del(
        http::relativeUrl(kMutesPath, {{QStringLiteral("scope"), alertMuteScopeName(scope)},
                                       {QStringLiteral("target"), target}}));
    auto sending = sendMapped(m_http, std::move(request));
    co_await std::move(sending);
}

const reactive::FutureProvider<QSet<QString>> myAlertMutesProvider =
    reactive::FutureProvider<QSet<QString>>(QStringLiteral("myAlertMutesProvider"),
                                            [](reactive::Ref &ref) -> QCoro::Task<QSet<QString>> {
                                                // A new view-as target is another user with other mutes.
                                                ref.watch(effectiveIdentityProvider);
                                                auto source = ref.watch(alertMuteSourceProvider);
                                                // A failed read fails: the mutes last read stay
                                                // in force rather than every mute being lifted.
                                                auto reading = source->activeMutes();
                                                co_return co_await std::move(reading);
                                            })
        .keepAlive();

} // namespace vo::alerts

/*
 * Sends the administrator's requests to the Orbend backend and turns the answers into typed values
 * or errors. A method builds a relative URL, sends the request through sendMapped on the shared
 * HTTP client and awaits the response; writes first pass through once(). Lists are then read by
 * elements(), a session that has to exist by activeState(), and the import report from answerOf().
 * The client holds no session state of its own, so what callers learn about a view-as session
 * comes from the backend's answer. The providers at the end create the client and load the people
 * with it.
 */
#include "app/features/admin/orbend_admin_client.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/format_error.h"
#include "app/core/error/send_mapped.h"
#include "app/core/network/network_providers.h"
#include "app/domain/entities/inert_text.h"
#include "app/domain/entities/person_name.h"
#include "lib/http/client.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

#include <boost/json.hpp>

namespace vo {

namespace {

// Writes are never repeated by the transport.
http::Request once(http::Request request)
{
    // The flag travels with the request, and sendMapped is called the same way for reads and
    // writes. A new write method therefore has to wrap its request in once() itself.
    request.extra.insert(QStringLiteral("ro_disable_retry"), true);
    return request;
}

QUrl impersonateUrl()
{
    return http::relativeUrl({QStringLiteral("admin"), QStringLiteral("impersonate")});
}

QUrl recentUrl()
{
    return http::relativeUrl(
        {QStringLiteral("admin"), QStringLiteral("impersonate"), QStringLiteral("recent")});
}

QUrl usersUrl()
{
    return http::relativeUrl({QStringLiteral("admin"), QStringLiteral("users")});
}

// The id is a path segment of its own: "42" gives admin/users/42/beta-access.
QUrl betaAccessUrl(const QString &personId)
{
    return http::relativeUrl(
        {QStringLiteral("admin"), QStringLiteral("users"), personId, QStringLiteral("beta-access")});
}

// Both cases spell the parameter out, so a real import says dry_run=false and does not lean on a
// backend default.
QUrl importPhonesUrl(bool dryRun)
{
    return http::relativeUrl(
        {QStringLiteral("admin"), QStringLiteral("security"), QStringLiteral("import-phones")},
        {{QStringLiteral("dry_run"), dryRun ? QStringLiteral("true") : QStringLiteral("false")}});
}

QByteArray body(const boost::json::object &o)
{
    return json::serialize(o);
}

// A null or missing body reads as an empty object.
boost::json::value answerOf(const http::Response &response)
{
    // Returns a copy, so the value does not depend on the response's lifetime. An array or a
    // scalar passes through unchanged; the caller has to check the shape.
    if (response.json && !response.json->is_null())
        return *response.json;
    return boost::json::object();
}

// For answers that must describe a running session. ActingAs::fromState gives no value for an
// inactive state, which current() accepts as a result but a start or an update has to treat as an
// error.
ActingAs activeState(const http::Response &response)
{
    if (auto acting = ActingAs::fromState(answerOf(response)))
        return std::move(*acting);
    throw FormatError(QStringLiteral("Orbend returned an inactive ImpersonationState for a start/update"));
}

// Reads the list under `key` in the answer object and converts its entries with `read`, keeping
// their order. An empty list is a valid result and gives an empty QList.
template <typename T, typename F> QList<T> elements(const http::Response &response, const char *key, F &&read)
{
    // A list the answer does not hold is a failed read, not an empty one.
    QList<T> out;
    const json::Reader answer(jsonAnswer(response));
    if (!answer.isObject())
        answer.fail("expected an object");
    const json::Reader list = answer[key];
    if (!list.isArray())
        list.fail("expected a list");
    // Entries that are not objects are skipped without failing the load: [{...}, null, {...}]
    // gives two elements. The result can thus be shorter than the backend's list.
    for (const boost::json::value &e : list.array())
        if (e.is_object())
            out.push_back(read(e));
    return out;
}

} // namespace

RecentTarget RecentTarget::fromJson(const boost::json::value &element)
{
    const json::Reader r(element);
    RecentTarget t;
    t.username = r["username"].text();
    t.email = r["email"].text();
    t.name = personName(r["name"].nonEmptyText());
    t.site = withInertDirections(r["site"].nonEmptyText());
    // The default stands both when started_at is absent and when its text does not parse, so a bad
    // time does not cost the whole entry.
    t.startedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    if (const auto text = r["started_at"].textOrNone())
        if (const auto at = wiretime::parseIsoInstant(*text))
            t.startedAt = *at;
    return t;
}

QString RecentTarget::displayName() const
{
    return personDisplayName(name, email);
}

QCoro::Task<std::optional<ActingAs>> OrbendAdminClient::current()
{
    http::Request request = http::Request::get(impersonateUrl());
    auto sending = sendMapped(m_http, std::move(request));
    const http::Response response = co_await std::move(sending);
    // Only an answer says whether a view-as session stands.
    co_return ActingAs::fromState(jsonAnswer(response));
}

QCoro::Task<ActingAs> OrbendAdminClient::start(QString username, std::optional<QString> reason)
{
    boost::json::object o{{"username", json::fromQString(username)}};
    // A reason of spaces alone is left out of the body, and " on call " is sent as "on call". The
    // username is sent exactly as given.
    if (reason && !reason->trimmed().isEmpty())
        o["reason"] = json::fromQString(reason->trimmed());
    http::Request request = once(http::Request::post(impersonateUrl(), body(o)));
    auto sending = sendMapped(m_http, std::move(request));
    const http::Response response = co_await std::move(sending);
    co_return activeState(response);
}

// The result is the session as the backend reports it after the change, not an echo of `allow`.
QCoro::Task<ActingAs> OrbendAdminClient::setAllowActions(bool allow)
{
    http::Request request =
        once(http::Request::patch(impersonateUrl(), body(boost::json::object{{"allow_actions", allow}})));
    auto sending = sendMapped(m_http, std::move(request));
    const http::Response response = co_await std::move(sending);
    co_return activeState(response);
}

QCoro::Task<void> OrbendAdminClient::stop()
{
    http::Request request = once(http::Request::del(impersonateUrl()));
    auto sending = sendMapped(m_http, std::move(request));
    // The response body is ignored. A failure thrown while sending reaches the caller through this
    // co_await, so normal completion is the sign of success.
    co_await std::move(sending);
}

QCoro::Task<QList<RecentTarget>> OrbendAdminClient::recent()
{
    http::Request request = http::Request::get(recentUrl());
    auto sending = sendMapped(m_http, std::move(request));
    const http::Response response = co_await std::move(sending);
    co_return elements<RecentTarget>(response, "recent", &RecentTarget::fromJson);
}

QCoro::Task<QList<ViewAsUser>> OrbendAdminClient::listUsers()
{
    http::Request request = http::Request::get(usersUrl());
    auto sending = sendMapped(m_http, std::move(request));
    const http::Response response = co_await std::move(sending);
    co_return elements<ViewAsUser>(response, "users", &ViewAsUser::fromJson);
}

QCoro::Task<bool> OrbendAdminClient::setBetaAccess(QString personId, bool enabled)
{
    http::Request request =
        once(http::Request::put(betaAccessUrl(personId), body(boost::json::object{{"enabled", enabled}})));
    auto sending = sendMapped(m_http, std::move(request));
    const http::Response response = co_await std::move(sending);
    const boost::json::value answer = answerOf(response);
    const json::Reader value = json::Reader(answer)["betaAccess"];
    // The request says "enabled" but the answer says "betaAccess". An empty body has become {} by
    // now and ends here too, so a missing value is reported as an error and not taken for false.
    if (!value.isBool())
        throw FormatError(QStringLiteral("Orbend returned no betaAccess for a beta-access update"));
    co_return value.boolean();
}

QCoro::Task<ImportPhonesReport> OrbendAdminClient::importPhones(bool dryRun)
{
    // A dry run is also a POST marked by once(); the query parameter alone tells it from a real
    // import.
    http::Request request = once(http::Request::post(importPhonesUrl(dryRun)));
    auto sending = sendMapped(m_http, std::move(request));
    const http::Response response = co_await std::move(sending);
    co_return ImportPhonesReport::fromJson(answerOf(response));
}

const reactive::Provider<std::shared_ptr<OrbendAdminClient>> orbendAdminClientProvider =
    reactive::Provider<std::shared_ptr<OrbendAdminClient>>(
        QStringLiteral("orbendAdminClientProvider"), [](reactive::Ref &ref) {
            return std::make_shared<OrbendAdminClient>(ref.watch(orbendHttpProvider));
        });

const reactive::FutureProvider<QList<ViewAsUser>>
    viewAsUsersProvider(QStringLiteral("viewAsUsersProvider"),
                        [](reactive::Ref &ref) -> QCoro::Task<QList<ViewAsUser>> {
                            // The local shared_ptr keeps the client alive while the coroutine is
                            // suspended. listUsers() is a member coroutine and does not hold a
                            // reference to its own object.
                            std::shared_ptr<OrbendAdminClient> client = ref.watch(orbendAdminClientProvider);
                            QList<ViewAsUser> users = co_await client->listUsers();
                            co_return users;
                        });

} // namespace vo

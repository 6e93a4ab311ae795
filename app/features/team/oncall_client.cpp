/*
 * Reads the on-call snapshot of one client over HTTP and turns its JSON into plain values. The
 * request is prepared first, then a coroutine sends it and hands the body to
 * OnCallSnapshot::fromJson, which parses each person through OnCallPerson::tryFromJson. Doubt
 * about the document as a whole gives an unknown snapshot, while an incomplete person is merely
 * left out.
 */
#include "app/features/team/oncall_client.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/send_mapped.h"
#include "app/core/network/network_providers.h"
#include "app/features/alerts/alert.h"
#include "lib/http/client.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"

#include <variant>

namespace vo {

namespace {

const boost::json::value *snapshotMember(const boost::json::object &o, std::string_view key)
{
    return o.if_contains(key);
}

// Keeps "not said" apart from false: a missing member, a 1 or the text "true" all give no value,
// and the caller decides what that means.
std::optional<bool> snapshotFlag(const boost::json::object &o, std::string_view key)
{
    const boost::json::value *v = snapshotMember(o, key);
    if (!v || !v->is_bool())
        return std::nullopt;
    return v->get_bool();
}

// Anything but an array gives an empty list, and unusable entries are skipped: [" sms ", "", 5]
// becomes ["sms"].
QStringList snapshotChannelList(const boost::json::value *v)
{
    QStringList out;
    if (!v || !v->is_array())
        return out;
    for (const boost::json::value &e : v->get_array())
        if (e.is_string())
            if (QString t = json::toQString(e.get_string()).trimmed(); !t.isEmpty())
                out << t;
    return out;
}

using SnapshotPrepared = std::variant<http::Request, std::exception_ptr>;

// Built outside the coroutine: GCC 12 rejects some braced lists of temporaries inside one.
SnapshotPrepared snapshotRequest(const QString &clientId)
{
    // The id becomes one segment of the path, so it is checked before the address is built. The
    // refusal is returned and not thrown, and reaches the caller through the task.
    if (!http::namesOneSegment(clientId))
        return std::make_exception_ptr(ApiException(QStringLiteral("Not a valid site")));
    return http::Request::get(
        http::relativeUrl({QStringLiteral("clients"), clientId, QStringLiteral("oncall")}));
}

// Takes its arguments by value, because they must outlive the suspension and the read() call that
// passed them.
QCoro::Task<OnCallSnapshot> snapshotRead(std::shared_ptr<http::Client> http, SnapshotPrepared prepared,
                                         QString clientId)
{
    if (const auto *refused = std::get_if<std::exception_ptr>(&prepared))
        std::rethrow_exception(*refused);
    auto sending = sendMapped(http, std::get<http::Request>(std::move(prepared)));
    const http::Response response = co_await std::move(sending);
    // A response without JSON becomes an empty object, which fromJson reports as unknown because
    // it lacks the "unknown" member.
    const boost::json::value document =
        response.json ? *response.json : boost::json::value(boost::json::object());
    co_return OnCallSnapshot::fromJson(document, clientId);
}

} // namespace

QString normalizeOnCallEmail(const QString &email)
{
    return email.trimmed().toLower();
}

// A missing or non-text value gives an empty address, which tryFromJson rejects.
QString normalizeOnCallEmail(const boost::json::value *value)
{
    if (!value || !value->is_string())
        return {};
    return normalizeOnCallEmail(json::toQString(value->get_string()));
}

std::optional<OnCallPerson> OnCallPerson::tryFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object &o = value.get_object();
    OnCallPerson p;
    p.email = normalizeOnCallEmail(snapshotMember(o, "email"));
    const std::optional<bool> onCall = snapshotFlag(o, "onCall");
    const std::optional<bool> reachable = snapshotFlag(o, "reachable");
    // A person needs an address and both flags. A missing "reachable" drops the person and is not
    // read as false, whereas a missing "demoAccount" does count as false below.
    if (p.email.isEmpty() || !onCall || !reachable)
        return std::nullopt;
    p.onCall = *onCall;
    p.reachable = *reachable;
    p.channels = snapshotChannelList(snapshotMember(o, "channels"));
    p.pushState = pushStateTryParse(snapshotMember(o, "pushState"));
    p.demoAccount = snapshotFlag(o, "demoAccount").value_or(false);
    return p;
}

OnCallSnapshot OnCallSnapshot::fromJson(const boost::json::value &document, const QString &clientId)
{
    if (!document.is_object())
        return unknownSnapshot();
    const boost::json::object &o = document.get_object();
    // A document that names another client is not used. One with no name, or a blank one, is
    // accepted.
    if (const boost::json::value *about = snapshotMember(o, "clientId"); about && about->is_string()) {
        const QString named = json::toQString(about->get_string()).trimmed();
        if (!named.isEmpty() && named != clientId)
            return unknownSnapshot();
    }
    const boost::json::value *unknown = snapshotMember(o, "unknown");
    // Only an explicit false lets the document through; a missing or malformed member counts as
    // unknown.
    if (!unknown || !unknown->is_bool() || unknown->get_bool())
        return unknownSnapshot();
    OnCallSnapshot s;
    s.unknown = false;
    s.asOf = alerts::parseEpochSecondsUtc(snapshotMember(o, "asOf"));
    // "reachableOnCallCount" and "unjoinableCount" are the backend's; nothing here reads them.
    s.onCallCount = json::Reader(snapshotMember(o, "onCallCount"), "onCallCount").wholeNumber();
    s.siteReachable = snapshotFlag(o, "siteReachable");
    // Entries that fail to parse are skipped, so this list can be shorter than onCallCount, which
    // is read from its own member.
    if (const boost::json::value *people = snapshotMember(o, "people"); people && people->is_array())
        for (const boost::json::value &p : people->get_array())
            if (std::optional<OnCallPerson> person = OnCallPerson::tryFromJson(p))
                s.people.push_back(std::move(*person));
    return s;
}

// Not a coroutine itself: it prepares the request at once and returns the task that sends it.
QCoro::Task<OnCallSnapshot> OrbendOnCallClient::read(QString clientId)
{
    return snapshotRead(m_http, snapshotRequest(clientId), clientId);
}

const reactive::Provider<std::shared_ptr<OrbendOnCallClient>> orbendOnCallClientProvider =
    reactive::Provider<std::shared_ptr<OrbendOnCallClient>>(
        QStringLiteral("orbendOnCallClientProvider"), [](reactive::Ref &ref) {
            return std::make_shared<OrbendOnCallClient>(ref.watch(orbendHttpProvider));
        });

} // namespace vo

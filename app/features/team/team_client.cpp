/*
 * Reads and changes the teams of sites and partners over HTTP and turns the JSON answers into
 * members, partners and results. Plain functions first build a request, or hold the exception for
 * a refused path segment; a coroutine then sends it, so both a refusal and a failed send reach the
 * caller who awaits the task. Parsing fills in defaults for missing fields, but a list request
 * whose answer has no list fails instead of looking empty. Site and partner calls share these
 * steps and differ in the first path segment.
 */
#include "app/features/team/team_client.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/send_mapped.h"
#include "app/domain/entities/inert_text.h"
#include "app/domain/entities/person_name.h"
#include "app/domain/entities/wire_instant.h"
#include "lib/http/client.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"

#include <variant>

namespace vo {

namespace {

using json::Reader;

// A request built outside the coroutines, or why it could not be: GCC 12
// rejects some braced lists of temporaries inside a coroutine, and a refused
// path segment is then thrown where the call is awaited.
using TeamPrepared = std::variant<http::Request, std::exception_ptr>;

// One bad segment refuses the whole request, so that a username cannot change which resource the
// path names.
bool teamSegmentsValid(const QStringList &segments)
{
    for (const QString &s : segments)
        if (!http::namesOneSegment(s))
            return false;
    return true;
}

// The exception is created but not thrown here; teamSend throws it. The same message serves
// whichever segment was refused, the site or partner included.
TeamPrepared teamRefused()
{
    return std::make_exception_ptr(ApiException(QStringLiteral("Not a valid team member")));
}

// With root "clients", key "acme" and rest {"ana", "phone"} the path is
// clients/acme/team/ana/phone. The segments must have been checked before, as teamRequest does.
QUrl teamUrl(const QString &root, const QString &key, const QStringList &rest,
             const http::QueryItems &query = {})
{
    QStringList segments{root, key, QStringLiteral("team")};
    segments << rest;
    return http::relativeUrl(segments, query);
}

// "/clients/<site>/team…" or "/partners/<partner>/team…".
TeamPrepared teamRequest(const QByteArray &method, const QString &root, const QString &key,
                         const QStringList &rest, const boost::json::value *body = nullptr,
                         const http::QueryItems &query = {})
{
    // Only the parts that come from callers of the client are checked; the root and "team" are
    // literals.
    QStringList named{key};
    named << rest;
    if (!teamSegmentsValid(named))
        return teamRefused();
    http::Request request(method, teamUrl(root, key, rest, query));
    // The body is serialized at once, so the pointer need only be valid during this call and
    // callers can pass the address of a local. Without a body no content type is set.
    if (body) {
        request.body = json::serialize(*body);
        request.headers.set("Content-Type", "application/json");
    }
    return request;
}

TeamPrepared teamBase(const QByteArray &method, const QString &site, const QStringList &rest = {},
                      const boost::json::value *body = nullptr, const http::QueryItems &query = {})
{
    return teamRequest(method, QStringLiteral("clients"), site, rest, body, query);
}

TeamPrepared partnerBase(const QByteArray &method, const QString &partner, const QStringList &rest = {},
                         const boost::json::value *body = nullptr, const http::QueryItems &query = {})
{
    return teamRequest(method, QStringLiteral("partners"), partner, rest, body, query);
}

// The answer's document: none for an empty body; a body that is not JSON fails.
QCoro::Task<std::optional<boost::json::value>> teamSend(std::shared_ptr<http::Client> http,
                                                        TeamPrepared prepared)
{
    // Thrown inside the coroutine, so a refused segment arrives at the co_await just like a failed
    // request, and nothing is sent.
    if (const auto *refused = std::get_if<std::exception_ptr>(&prepared))
        std::rethrow_exception(*refused);
    auto sending = sendMapped(http, std::get<http::Request>(std::move(prepared)));
    const http::Response response = co_await std::move(sending);
    if (response.json)
        co_return *response.json;
    // A body of nothing but whitespace counts as empty and gives no document; anything else that
    // was not parsed as JSON is an error.
    if (!response.body.trimmed().isEmpty())
        throw json::JsonError("$", "expected a JSON document");
    co_return std::nullopt;
}

boost::json::value emailRoleBody(const QString &email, VoRole role)
{
    return json::ObjectBuilder().add("email", email).add("role", claimText(role)).value();
}

boost::json::value roleChangeBody(VoRole current, VoRole next)
{
    return json::ObjectBuilder()
        .add("current_role", claimText(current))
        .add("new_role", claimText(next))
        .value();
}

// The removal requests carry no body, so the role travels in the query.
http::QueryItems roleQuery(VoRole role)
{
    return {{QStringLiteral("role"), claimText(role)}};
}

// No object means no phone at all. An object without a masked number still counts as a phone, with
// empty text.
std::optional<MemberPhone> phoneOf(const Reader &r)
{
    if (!r.isObject())
        return std::nullopt;
    MemberPhone phone;
    phone.masked = r["masked"].textOrNone().value_or(QString());
    phone.verified = r["verified"].exactlyTrue();
    return phone;
}

std::optional<QDateTime> instantOf(const Reader &r)
{
    // A field with no raw value gives no instant, so a member without, say, a last sign-in still
    // parses.
    return r.raw() ? parseWireInstant(*r.raw()) : std::nullopt;
}

// Stands for a missing document in teamAdd. As a named constant it lets the conditional there
// yield a reference, without copying the document.
const boost::json::value kNull;

// Anything but an object fails. Missing fields do not: an entry with only a username becomes an
// enabled member of origin site with an empty email.
TeamMember memberOf(const Reader &r)
{
    if (!r.isObject())
        r.fail("an object");
    TeamMember m;
    m.username = r["username"].optString().value_or(QString());
    m.email = r["email"].optString().value_or(QString());
    m.name = personName(r["name"].textOrNone());
    m.role = voRoleFromClaim(r["role"].optString().value_or(QString()));
    // A missing flag means enabled; otherwise effectiveState would report such a member as
    // disabled whenever the state is unknown too.
    m.enabled = r["enabled"].optBoolean().value_or(true);
    m.origin = memberOriginFromWire(r["origin"].optString());
    m.originLabel = r["origin_label"].optString();
    // Left unset when the field is absent, which differs from a credential that is present but not
    // recognised: that one becomes unknown.
    if (std::optional<QString> credential = r["credential"].textOrNone())
        m.credential = credentialStateFromWire(*credential);
    m.state = accountStateFromWire(r["state"].textOrNone());
    m.lastSignIn = instantOf(r["last_sign_in"]);
    m.lastSeen = instantOf(r["last_seen"]);
    m.invitedAt = instantOf(r["invited_at"]);
    m.phone = phoneOf(r["phone"]);
    m.otherSites = r["other_sites"].wholeNumber();
    return m;
}

PartnerSite partnerSiteOf(const Reader &r)
{
    if (!r.isObject())
        r.fail("an object");
    // Only the name, which is text for display, goes through withInertDirections. The slug is kept
    // exactly as sent because managesSite compares it.
    return {r["slug"].optString().value_or(QString()),
            withInertDirections(r["name"].optString().value_or(QString()))};
}

PartnerSummary partnerOf(const Reader &r)
{
    if (!r.isObject())
        r.fail("an object");
    PartnerSummary p;
    p.slug = r["slug"].optString().value_or(QString());
    p.name = withInertDirections(r["name"].optString().value_or(QString()));
    const Reader sites = r["sites"];
    // A partner with null sites is kept with an empty list and does not fail the whole answer.
    if (!sites.isNull())
        for (PartnerSite &s : sites.list(partnerSiteOf))
            p.sites.append(std::move(s));
    return p;
}

// Gives an empty list for a null pointer or a JSON null. Requests that must tell this from an
// empty team check for it before they parse.
template <typename T, typename F> QList<T> listOf(const boost::json::value *document, F &&each)
{
    if (!document || document->is_null())
        return {};
    QList<T> out;
    for (T &item : Reader(*document).list(each))
        out.append(std::move(item));
    return out;
}

// Client and request are taken by value because the coroutine can outlive the call that started
// it; references could dangle across the co_await.
QCoro::Task<QList<TeamMember>> teamList(std::shared_ptr<http::Client> http, TeamPrepared prepared)
{
    const std::optional<boost::json::value> document =
        co_await teamSend(std::move(http), std::move(prepared));
    // A team the answer does not list is unknown, never empty.
    if (!document || document->is_null())
        throw json::JsonError("$", "expected a list");
    co_return parseTeamMembers(&*document);
}

QCoro::Task<AddMemberResult> teamAdd(std::shared_ptr<http::Client> http, TeamPrepared prepared)
{
    const std::optional<boost::json::value> document =
        co_await teamSend(std::move(http), std::move(prepared));
    // An empty answer is read as JSON null, which gives the default result and not an error.
    co_return AddMemberResult::fromJson(document ? *document : kNull);
}

QCoro::Task<QList<PartnerSummary>> partnerList(std::shared_ptr<http::Client> http, TeamPrepared prepared)
{
    const std::optional<boost::json::value> document =
        co_await teamSend(std::move(http), std::move(prepared));
    // As for teams, a missing list must not pass for a user with no partners.
    if (!document || document->is_null())
        throw json::JsonError("$", "expected a list");
    co_return parsePartners(&*document);
}

// Although the document is dropped, teamSend still inspects the answer: a failed request or a body
// that is not JSON makes the write fail.
QCoro::Task<void> teamWrite(std::shared_ptr<http::Client> http, TeamPrepared prepared)
{
    // The answer of a write that returns nothing is not read.
    const std::optional<boost::json::value> ignored = co_await teamSend(std::move(http), std::move(prepared));
    Q_UNUSED(ignored);
}

} // namespace

// An empty optional equals none of the strings, so an absent origin and an unrecognised one both
// come out as site.
MemberOrigin memberOriginFromWire(const std::optional<QString> &wire)
{
    if (wire == QLatin1String("partner"))
        return MemberOrigin::partner;
    if (wire == QLatin1String("staff"))
        return MemberOrigin::staff;
    return MemberOrigin::site;
}

CredentialState credentialStateFromWire(const QString &wire)
{
    if (wire == QLatin1String("invited"))
        return CredentialState::invited;
    if (wire == QLatin1String("active"))
        return CredentialState::active;
    if (wire == QLatin1String("other"))
        return CredentialState::other;
    return CredentialState::unknown;
}

// A missing or unrecognised outcome falls back to alreadyMember, so creating or adding is reported
// only when the answer says so.
AddMemberOutcome addMemberOutcomeFromWire(const std::optional<QString> &wire)
{
    if (wire == QLatin1String("created"))
        return AddMemberOutcome::created;
    if (wire == QLatin1String("added_existing"))
        return AddMemberOutcome::addedExisting;
    return AddMemberOutcome::alreadyMember;
}

TeamMember TeamMember::fromJson(const boost::json::value &value, const std::string &path)
{
    return memberOf(Reader(&value, path));
}

AccountState TeamMember::effectiveState() const
{
    // The enabled flag counts only when the state is unknown. A known state is returned as it is,
    // even with enabled false.
    if (state == AccountState::unknown && !enabled)
        return AccountState::disabled;
    return state;
}

AddMemberResult AddMemberResult::fromJson(const boost::json::value &value)
{
    // Something other than an object gives a default result, while an object without an outcome
    // goes through the mapping and becomes alreadyMember.
    if (!value.is_object())
        return {};
    return {addMemberOutcomeFromWire(Reader(value)["outcome"].optString())};
}

PartnerSummary PartnerSummary::fromJson(const boost::json::value &value, const std::string &path)
{
    return partnerOf(Reader(&value, path));
}

// An exact, case-sensitive match on the slug; a partner without sites manages none.
bool PartnerSummary::managesSite(const QString &siteSlug) const
{
    for (const PartnerSite &s : sites)
        if (s.slug == siteSlug)
            return true;
    return false;
}

QList<TeamMember> parseTeamMembers(const boost::json::value *document)
{
    return listOf<TeamMember>(document, memberOf);
}

QList<PartnerSummary> parsePartners(const boost::json::value *document)
{
    return listOf<PartnerSummary>(document, partnerOf);
}

// Like the other methods here this is no coroutine itself: the path is checked and the request
// built before it returns, and the task it hands back does the sending.
QCoro::Task<QList<TeamMember>> OrbendTeamClient::listTeam(QString site)
{
    return teamList(m_http, teamBase("GET", site));
}

QCoro::Task<AddMemberResult> OrbendTeamClient::addMember(QString site, QString email, VoRole role)
{
    // A local is enough, since its text is copied into the request before the method returns.
    const boost::json::value body = emailRoleBody(email, role);
    return teamAdd(m_http, teamBase("POST", site, {}, &body));
}

QCoro::Task<void> OrbendTeamClient::setPhone(QString site, QString username,
                                             std::optional<QString> numberE164)
{
    const boost::json::value body = json::ObjectBuilder().add("number_e164", numberE164).value();
    // Kept in a variable so the retry flag can be set before sending. For a refused segment there
    // is no request to flag, and the held exception goes on to teamWrite unchanged.
    TeamPrepared prepared = teamBase("PUT", site, {username, QStringLiteral("phone")}, &body);
    // A number that is sent twice texts its code twice: never repeated on a transport failure.
    if (auto *request = std::get_if<http::Request>(&prepared))
        request->extra.insert(QStringLiteral("ro_disable_retry"), true);
    return teamWrite(m_http, std::move(prepared));
}

QCoro::Task<void> OrbendTeamClient::resetPassword(QString site, QString username)
{
    return teamWrite(m_http, teamBase("POST", site, {username, QStringLiteral("reset-password")}));
}

QCoro::Task<void> OrbendTeamClient::resendInvite(QString site, QString username)
{
    return teamWrite(m_http, teamBase("POST", site, {username, QStringLiteral("resend-invite")}));
}

// The role is part of the request next to the username, so the caller must know which role is
// being removed.
QCoro::Task<void> OrbendTeamClient::removeMember(QString site, QString username, VoRole role)
{
    return teamWrite(m_http, teamBase("DELETE", site, {username}, nullptr, roleQuery(role)));
}

// The caller supplies the present role as well as the new one, and both are sent; nothing here
// checks that they differ.
QCoro::Task<void> OrbendTeamClient::setRole(QString site, QString username, VoRole current, VoRole next)
{
    const boost::json::value body = roleChangeBody(current, next);
    return teamWrite(m_http, teamBase("PUT", site, {username, QStringLiteral("role")}, &body));
}

QCoro::Task<QList<PartnerSummary>> OrbendTeamClient::listPartners()
{
    // No part of this path comes from a caller, so it skips the segment check and is never
    // refused.
    return partnerList(m_http, http::Request::get(http::relativeUrl({QStringLiteral("partners")})));
}

QCoro::Task<QList<TeamMember>> OrbendTeamClient::listPartnerTeam(QString partner)
{
    return teamList(m_http, partnerBase("GET", partner));
}

// Sends the same body and reads the same result as addMember; only the path differs, starting at
// partners.
QCoro::Task<AddMemberResult> OrbendTeamClient::addPartnerMember(QString partner, QString email, VoRole role)
{
    const boost::json::value body = emailRoleBody(email, role);
    return teamAdd(m_http, partnerBase("POST", partner, {}, &body));
}

QCoro::Task<void> OrbendTeamClient::removePartnerMember(QString partner, QString username, VoRole role)
{
    return teamWrite(m_http, partnerBase("DELETE", partner, {username}, nullptr, roleQuery(role)));
}

QCoro::Task<void> OrbendTeamClient::setPartnerRole(QString partner, QString username, VoRole current,
                                                   VoRole next)
{
    // The same body as for a site's role change, so both follow one format.
    const boost::json::value body = roleChangeBody(current, next);
    return teamWrite(m_http, partnerBase("PUT", partner, {username, QStringLiteral("role")}, &body));
}

} // namespace vo

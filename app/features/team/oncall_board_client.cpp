/*
 * Talks to the backend's on-call endpoints of a site: reads the board and sends the edits to
 * policies, rotations, schedules and covers. A public method checks the ids that go into the path
 * and builds its request at once, then hands the request, or the exception that stopped it, to a
 * coroutine that sends it. Reads end in a parsed OnCallBoard; writes end in the backend's answer
 * object, an OnCallRefusal the backend explained, or a mapped application exception. Edits that
 * carry expectedFingerprint take it from the caller, and nothing is cached here, so a changed
 * board is seen only by reading it again.
 */
#include "app/features/team/oncall_board_client.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/send_mapped.h"
#include "app/domain/entities/inert_text.h"
#include "lib/http/client.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

#include <variant>

namespace vo {

namespace {

// Length of the window a board read asks for, sent as days=14.
constexpr int kBoardDays = 14;

// Null when the key is absent. The pointer borrows from the object, so it must not outlive the
// object or a change to it.
const boost::json::value *clientMember(const boost::json::object &o, std::string_view key)
{
    return o.if_contains(key);
}

// An absent member, a value that is no string and a blank string all come back as the empty
// string, so callers test isEmpty() and cannot tell the three apart.
QString clientTrimmedText(const boost::json::value *v)
{
    if (!v || !v->is_string())
        return {};
    return json::toQString(v->get_string()).trimmed();
}

// Keeps the order and any duplicates and drops elements that are no text or are blank: ["a", 3, "
// "] gives just "a". Anything but an array gives an empty list.
QStringList clientTrimmedTexts(const boost::json::value *v)
{
    QStringList out;
    if (!v || !v->is_array())
        return out;
    for (const boost::json::value &e : v->get_array())
        if (QString t = clientTrimmedText(&e); !t.isEmpty())
            out << t;
    return out;
}

boost::json::value clientJsonText(const QString &s)
{
    return boost::json::value(json::fromQString(s));
}

// An empty list becomes [], not null, so the receiver still gets a list.
boost::json::array clientJsonTexts(const QStringList &list)
{
    boost::json::array out;
    for (const QString &s : list)
        out.push_back(clientJsonText(s));
    return out;
}

// An id from the board that must name exactly one path segment; refused
// before anything is sent otherwise (a "." or ".." would name another path).
void clientRequireSegment(const QString &id, const char *what)
{
    // The word in `what` ends the message shown for the refusal, as in "Not a valid policy id". It
    // is read as Latin-1, so keep it to plain characters.
    if (!http::namesOneSegment(id))
        throw ApiException(QStringLiteral("Not a valid %1").arg(QLatin1String(what)));
}

// "/clients/<site>/oncall" and the given segments, each encoded as one.
// Built outside the coroutines: GCC 12 rejects some braced lists of
// temporaries inside a coroutine.
QUrl clientOncallUrl(const QString &clientId, const QStringList &tail, const http::QueryItems &query = {})
{
    // With site "s1" and tail {"chain", "p1"} the path is clients/s1/oncall/chain/p1. Callers
    // check ids with clientRequireSegment before they reach this point.
    QStringList segments{QStringLiteral("clients"), clientId, QStringLiteral("oncall")};
    segments << tail;
    return http::relativeUrl(segments, query);
}

// Carries for a DELETE, which is sent without a body, what other edits put in theirs. The confirm
// flag is left out rather than sent as "false"; the fingerprint is always present. Confirming with
// fingerprint "f" gives confirm=true&expectedFingerprint=f.
http::QueryItems clientConfirmQuery(bool confirm, const QString &expectedFingerprint)
{
    http::QueryItems query;
    if (confirm)
        query.append({QStringLiteral("confirm"), QStringLiteral("true")});
    query.append({QStringLiteral("expectedFingerprint"), expectedFingerprint});
    return query;
}

QString clientWireInstant(const QDateTime &at)
{
    return wiretime::isoSecondsUtc(at);
}

// A write is sent once: its answer may be lost after the backend made the edit.
http::Request clientWriteRequest(const QByteArray &method, const QUrl &url, const boost::json::object *body)
{
    http::Request request(method, url);
    // Without a body the request gets no Content-Type either; the deletes pass null here.
    if (body) {
        request.body = json::serialize(*body);
        request.headers.set("Content-Type", "application/json");
    }
    // The mark travels with the request itself. All writes in this file are built here, so a new
    // one must be too, or it would lack the mark.
    request.extra.insert(QString::fromLatin1(http::kSendOnceKey), true);
    return request;
}

// A success whose body is missing or is no JSON object counts as an empty object, so an edit the
// backend accepted is not turned into a failure by its answer.
boost::json::object clientAnswerObject(const http::Response &response)
{
    if (response.json && response.json->is_object())
        return response.json->get_object();
    return {};
}

// A request built outside the coroutines, or why it could not be: GCC 12
// rejects some braced lists of temporaries inside a coroutine, and a refused
// id is then thrown where the call is awaited.
using Prepared = std::variant<http::Request, std::exception_ptr>;

// Runs the builder before returning, so a lambda that captures the caller's parameters by
// reference is fine here: nothing keeps it afterwards. What it throws is kept as the variant's
// second alternative instead of leaving the calling method.
template <typename F> Prepared clientPrepare(F &&build)
{
    try {
        return build();
    } catch (...) {
        return std::current_exception();
    }
}

// Sends a write; a failure whose body is a refusal throws the refusal,
// whatever its status, any other transport failure the application exception.
QCoro::Task<boost::json::object> boardWrite(std::shared_ptr<http::Client> http, Prepared prepared)
{
    // Rethrown inside the coroutine body, so the exception is stored in the task and reaches
    // whoever awaits it. After this check the variant is known to hold a request, which the
    // std::get below relies on.
    if (const auto *refused = std::get_if<std::exception_ptr>(&prepared))
        std::rethrow_exception(*refused);
    // One of these three records the outcome: the response on success, otherwise the refusal or
    // the mapped exception. The handler below only fills them in; the throwing happens after it.
    // Exceptions other than TransportError pass through unmapped.
    std::optional<http::Response> response;
    std::optional<OnCallRefusal> refusal;
    AppExceptionPtr mapped;
    try {
        // The client is held by a shared_ptr parameter of the coroutine, so it stays alive across
        // this suspension even if the object that started the write is gone.
        response = co_await http->send(std::get<http::Request>(std::move(prepared)));
    } catch (const http::TransportError &e) {
        // Null when the failure came without a response or without JSON, which tryFrom takes as no
        // refusal. The pointer reaches into the caught exception, so it must be used up before the
        // handler ends; the refusal keeps its own copies.
        const boost::json::value *body = e.response && e.response->json ? &*e.response->json : nullptr;
        refusal = OnCallRefusal::tryFrom(body);
        // The body is not asked for the status; it is taken from the transport error here, after
        // parsing, so a refusal straight from tryFrom does not have it yet.
        if (refusal)
            refusal->status = e.status();
        else
            mapped = mapHttpException(e);
    }
    // The refusal goes first, as it says why the backend declined and may name what to confirm;
    // callers catch it as OnCallRefusal.
    if (refusal)
        throw *refusal;
    if (mapped)
        mapped->raise();
    co_return clientAnswerObject(*response);
}

// Failed reads are left to sendMapped, so unlike boardWrite this does not look for a refusal in
// the body.
QCoro::Task<OnCallBoard> boardRead(std::shared_ptr<http::Client> http, Prepared prepared, QString clientId)
{
    if (const auto *refused = std::get_if<std::exception_ptr>(&prepared))
        std::rethrow_exception(*refused);
    auto sending = sendMapped(http, std::get<http::Request>(std::move(prepared)));
    const http::Response response = co_await std::move(sending);
    // An answer without JSON is parsed as an empty object, which is no board of the requested site
    // and so ends as the unknown board. An OnCallBoardShapeError from the parser passes on to
    // whoever awaits the read.
    const boost::json::value document =
        response.json ? *response.json : boost::json::value(boost::json::object());
    co_return OnCallBoard::fromJson(document, clientId);
}

// The cover is booked once the backend answered: an id that is no text makes
// it a booking that cannot be undone from here, not a failed one.
QCoro::Task<CoverBooking> coverBooking(std::shared_ptr<http::Client> http, Prepared prepared,
                                       QString scheduleId)
{
    // Refusals and transport failures leave from here unchanged; what follows only interprets the
    // answer of a booking that succeeded.
    const boost::json::object answer = co_await boardWrite(http, std::move(prepared));
    const boost::json::value *id = clientMember(answer, "id");
    const boost::json::value *booked = clientMember(answer, "scheduleId");
    CoverBooking out;
    // The id is kept exactly as sent, untrimmed, since it has to name the cover again in
    // deleteCover. Empty means the answer had no id as text.
    out.id = id && id->is_string() ? json::toQString(id->get_string()) : QString();
    // Falls back to the schedule the cover was requested for when the answer names none or sends
    // something other than text, so the booking still says where it belongs.
    out.scheduleId = booked && booked->is_string() ? json::toQString(booked->get_string()) : scheduleId;
    co_return out;
}

} // namespace

// A person is "user" on the wire, the same word ChainTarget::kind uses on the board. The rotation
// case leaves the switch for the final return, so there is a result on every path; a new kind
// needs its own case or it would go out as "rotation".
QString chainTargetKindWire(ChainTargetKind kind)
{
    switch (kind) {
    case ChainTargetKind::person:
        return QStringLiteral("user");
    case ChainTargetKind::schedule:
        return QStringLiteral("schedule");
    case ChainTargetKind::rotation:
        break;
    }
    return QStringLiteral("rotation");
}

// Built like chainTargetKindWire: a new intent without its own case would be sent as "replace".
QString coverIntentWire(CoverIntent intent)
{
    switch (intent) {
    case CoverIntent::add:
        return QStringLiteral("add");
    case CoverIntent::off:
        return QStringLiteral("off");
    case CoverIntent::replace:
        break;
    }
    return QStringLiteral("replace");
}

// All-day hours leave the times out altogether, while timed hours send a missing time as an
// explicit null. A window from "07:00" with no end becomes allDay false, startTime "07:00",
// endTime null and its weekdays.
boost::json::object HoursIntent::toJson() const
{
    boost::json::object o;
    o["allDay"] = allDay;
    if (!allDay) {
        o["startTime"] = startTime ? clientJsonText(*startTime) : boost::json::value(nullptr);
        o["endTime"] = endTime ? clientJsonText(*endTime) : boost::json::value(nullptr);
    }
    o["weekdays"] = clientJsonTexts(weekdays);
    return o;
}

// Copies the hours into a ScheduleRule and uses its wording, so hours being edited read the same
// as hours on the board. All day on "mon" and "wed" gives "All day, Mon, Wed".
QString HoursIntent::describe() const
{
    ScheduleRule rule;
    rule.allDay = allDay;
    rule.start = startTime.value_or(QString());
    rule.end = endTime.value_or(QString());
    rule.weekdays = weekdays;
    // A fresh ScheduleRule has neverFires set to true, so this must be assigned, or hours with
    // days selected would keep that flag. No weekdays means the hours never apply.
    rule.neverFires = weekdays.isEmpty();
    return rule.describe();
}

// No windows still gives an object with an empty "windows" list. setSchedulePerson adds the
// fingerprint beside that key.
boost::json::object HoursSet::toJson() const
{
    boost::json::array list;
    for (const HoursIntent &w : windows)
        list.push_back(w.toJson());
    return boost::json::object{{"windows", std::move(list)}};
}

const char *OnCallRefusal::what() const noexcept
{
    // The text is rebuilt on each call and kept in the object, so the returned pointer holds only
    // until the next what() on the same refusal or until the refusal is destroyed.
    m_what = toString().toStdString();
    return m_what.c_str();
}

// Reads a failure's body as a refusal, or gives none if it is not one. Only a code and a message
// are required; the other fields are optional, and ill-formed ones are skipped rather than failing
// the parse, so the reason is not lost over a detail.
std::optional<OnCallRefusal> OnCallRefusal::tryFrom(const boost::json::value *body)
{
    if (!body || !body->is_object())
        return std::nullopt;
    const boost::json::object *o = &body->get_object();
    // The fields may sit at the top level or inside a "detail" object. Once "detail" is an object
    // only its members count: a body with code inside it and message beside it is no refusal. A
    // "detail" that is mere text leaves the top level in use.
    if (const boost::json::value *detail = clientMember(*o, "detail"); detail && detail->is_object())
        o = &detail->get_object();
    OnCallRefusal r;
    r.code = clientTrimmedText(clientMember(*o, "code"));
    r.message = withInertDirections(clientTrimmedText(clientMember(*o, "message")));
    // Without both, boardWrite treats the failure as an ordinary transport error. The message is
    // tested after trimming and withInertDirections, so one that is blank by then counts as
    // missing.
    if (r.code.isEmpty() || r.message.isEmpty())
        return std::nullopt;
    // Assigned only when there is text, so a blank value looks the same as an absent one.
    if (QString with = clientTrimmedText(clientMember(*o, "confirmWith")); !with.isEmpty())
        r.confirmWith = std::move(with);
    r.reachesNowStructural = clientTrimmedTexts(clientMember(*o, "reachesNowStructural"));
    r.blastRadius = clientTrimmedText(clientMember(*o, "blastRadius"));
    // Entries that are no object or have a blank name are passed over, so the list may be shorter
    // than the one sent. The names go through withInertDirections like the message.
    if (const boost::json::value *dark = clientMember(*o, "darkPolicies"); dark && dark->is_array())
        for (const boost::json::value &p : dark->get_array())
            if (p.is_object())
                if (QString name =
                        withInertDirections(clientTrimmedText(clientMember(p.get_object(), "name")));
                    !name.isEmpty())
                    r.darkPolicies << name;
    r.subjects = clientTrimmedTexts(clientMember(*o, "subjects"));
    // The two ends are parsed separately, so one may be none while the other is set; check both
    // before showing a range. A text without an offset is read as the device's local time.
    if (const boost::json::value *w = clientMember(*o, "conflictingWindow"); w && w->is_object()) {
        r.conflictingWindow.start = parseIsoUtc(clientMember(w->get_object(), "start"));
        r.conflictingWindow.end = parseIsoUtc(clientMember(w->get_object(), "end"));
    }
    // Uses the same parser as the blockers listed on the board, so a refused delete can be
    // explained with DeleteBlocker::sentence() too. Entries it cannot read are dropped.
    if (const boost::json::value *deps = clientMember(*o, "dependents"); deps && deps->is_array())
        for (const boost::json::value &d : deps->get_array())
            if (std::optional<DeleteBlocker> b = DeleteBlocker::tryFromJson(d))
                r.dependents.push_back(std::move(*b));
    return r;
}

// An ordinary function that returns a task, as are the other methods of this class: the request is
// ready when it returns, and an unusable site id shows up when the task is awaited, not at the
// call.
QCoro::Task<OnCallBoard> OrbendOnCallBoardClient::readBoard(QString clientId)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        const http::QueryItems query{{QStringLiteral("days"), QString::number(kBoardDays)}};
        return http::Request::get(clientOncallUrl(clientId, {QStringLiteral("board")}, query));
    });
    // The site id is needed twice: in the path, and here to check that the answer is the board of
    // that same site.
    return boardRead(m_http, std::move(request), clientId);
}

// Sends neither a fingerprint nor a confirm flag, unlike removing a step. If the backend refuses,
// the policies or other things in the way may be listed in OnCallRefusal::dependents.
QCoro::Task<boost::json::object> OrbendOnCallBoardClient::deletePolicy(QString clientId, QString policyId)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(policyId, "policy id");
        return clientWriteRequest("DELETE", clientOncallUrl(clientId, {QStringLiteral("chain"), policyId}),
                                  nullptr);
    });
    return boardWrite(m_http, std::move(request));
}

// The count is sent as given, with no range check here; a value the backend declines comes back
// through boardWrite as an exception.
QCoro::Task<boost::json::object> OrbendOnCallBoardClient::setChainRepeat(QString clientId, QString policyId,
                                                                         int repeat,
                                                                         QString expectedFingerprint)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(policyId, "policy id");
        const boost::json::object body{{"repeat", repeat},
                                       {"expectedFingerprint", clientJsonText(expectedFingerprint)}};
        return clientWriteRequest("PATCH", clientOncallUrl(clientId, {QStringLiteral("chain"), policyId}),
                                  &body);
    });
    return boardWrite(m_http, std::move(request));
}

// The target id travels in the body, so it is not held to the one-segment rule that the ids in the
// path must meet; compare removeChainStepTarget, where it is part of the path.
QCoro::Task<boost::json::object> OrbendOnCallBoardClient::addChainStep(QString clientId, QString policyId,
                                                                       int delayMinutes, ChainTargetKind kind,
                                                                       QString targetId,
                                                                       QString expectedFingerprint)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(policyId, "policy id");
        const boost::json::object body{{"delayMinutes", delayMinutes},
                                       {"kind", clientJsonText(chainTargetKindWire(kind))},
                                       {"targetId", clientJsonText(targetId)},
                                       {"expectedFingerprint", clientJsonText(expectedFingerprint)}};
        return clientWriteRequest(
            "POST", clientOncallUrl(clientId, {QStringLiteral("chain"), policyId, QStringLiteral("steps")}),
            &body);
    });
    return boardWrite(m_http, std::move(request));
}

// The ids are checked in the order site, policy, step, and the first bad one is the one reported.
// The delay is in minutes and is not range-checked here.
QCoro::Task<boost::json::object> OrbendOnCallBoardClient::setChainStepDelay(QString clientId,
                                                                            QString policyId, QString stepId,
                                                                            int delayMinutes,
                                                                            QString expectedFingerprint)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(policyId, "policy id");
        clientRequireSegment(stepId, "step id");
        const boost::json::object body{{"delayMinutes", delayMinutes},
                                       {"expectedFingerprint", clientJsonText(expectedFingerprint)}};
        return clientWriteRequest(
            "PATCH",
            clientOncallUrl(clientId, {QStringLiteral("chain"), policyId, QStringLiteral("steps"), stepId}),
            &body);
    });
    return boardWrite(m_http, std::move(request));
}

QCoro::Task<boost::json::object> OrbendOnCallBoardClient::removeChainStep(QString clientId, QString policyId,
                                                                          QString stepId, bool confirm,
                                                                          QString expectedFingerprint)
{
    // With confirm false the query holds the fingerprint alone, so a backend that wants
    // confirmation can refuse; the caller may then repeat the call with confirm true.
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(policyId, "policy id");
        clientRequireSegment(stepId, "step id");
        return clientWriteRequest(
            "DELETE",
            clientOncallUrl(clientId, {QStringLiteral("chain"), policyId, QStringLiteral("steps"), stepId},
                            clientConfirmQuery(confirm, expectedFingerprint)),
            nullptr);
    });
    return boardWrite(m_http, std::move(request));
}

// The position goes out unchanged and unchecked, so the caller has to count the way the backend
// does. The step keeps its id in the path; the body says only where it goes.
QCoro::Task<boost::json::object> OrbendOnCallBoardClient::moveChainStep(QString clientId, QString policyId,
                                                                        QString stepId, int toPosition,
                                                                        QString expectedFingerprint)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(policyId, "policy id");
        clientRequireSegment(stepId, "step id");
        const boost::json::object body{{"toPosition", toPosition},
                                       {"expectedFingerprint", clientJsonText(expectedFingerprint)}};
        return clientWriteRequest(
            "POST",
            clientOncallUrl(clientId, {QStringLiteral("chain"), policyId, QStringLiteral("steps"), stepId,
                                       QStringLiteral("move")}),
            &body);
    });
    return boardWrite(m_http, std::move(request));
}

// The kind is text here, not a ChainTargetKind, because the board may hold targets of kinds the
// enum lacks, and those can then be removed as well. Pass the kind as the board gave it, such as
// "user", not "person".
QCoro::Task<boost::json::object>
OrbendOnCallBoardClient::removeChainStepTarget(QString clientId, QString policyId, QString stepId,
                                               QString kind, QString targetId, bool confirm,
                                               QString expectedFingerprint)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(policyId, "policy id");
        clientRequireSegment(stepId, "step id");
        // Kind and target id are both path segments here, ending in targets/<kind>/<id>, so both
        // need the check; a stray slash would otherwise point the delete at another path.
        clientRequireSegment(kind, "target kind");
        clientRequireSegment(targetId, "target id");
        return clientWriteRequest("DELETE",
                                  clientOncallUrl(clientId,
                                                  {QStringLiteral("chain"), policyId, QStringLiteral("steps"),
                                                   stepId, QStringLiteral("targets"), kind, targetId},
                                                  clientConfirmQuery(confirm, expectedFingerprint)),
                                  nullptr);
    });
    return boardWrite(m_http, std::move(request));
}

// Adding takes the enum, so only people, schedules and rotations can be added, though removal
// accepts other kinds. This extends an existing step; addChainStep makes a new one with its first
// target.
QCoro::Task<boost::json::object> OrbendOnCallBoardClient::addChainStepTarget(QString clientId,
                                                                             QString policyId, QString stepId,
                                                                             ChainTargetKind kind,
                                                                             QString targetId,
                                                                             QString expectedFingerprint)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(policyId, "policy id");
        clientRequireSegment(stepId, "step id");
        const boost::json::object body{{"kind", clientJsonText(chainTargetKindWire(kind))},
                                       {"targetId", clientJsonText(targetId)},
                                       {"expectedFingerprint", clientJsonText(expectedFingerprint)}};
        return clientWriteRequest(
            "POST",
            clientOncallUrl(clientId, {QStringLiteral("chain"), policyId, QStringLiteral("steps"), stepId,
                                       QStringLiteral("targets")}),
            &body);
    });
    return boardWrite(m_http, std::move(request));
}

// Like deletePolicy, sends only the path, with no fingerprint or confirmation.
QCoro::Task<boost::json::object> OrbendOnCallBoardClient::deleteRotation(QString clientId, QString rotationId)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(rotationId, "rotation id");
        return clientWriteRequest(
            "DELETE", clientOncallUrl(clientId, {QStringLiteral("rotations"), rotationId}), nullptr);
    });
    return boardWrite(m_http, std::move(request));
}

// The turn length is sent as "shiftLength" and counts units of the cadence: weekly with 2 means a
// hand-off every 2 weeks. Participants keep the order given. There is no fingerprint, as no
// earlier state exists to compare with.
QCoro::Task<boost::json::object>
OrbendOnCallBoardClient::createRotation(QString clientId, QString name, QString timeZone,
                                        RotationCadence cadence, int turnLength, QDateTime firstHandoff,
                                        QStringList participants)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        const boost::json::object body{{"name", clientJsonText(name)},
                                       {"timeZone", clientJsonText(timeZone)},
                                       {"cadence", clientJsonText(rotationCadenceWire(cadence))},
                                       {"shiftLength", turnLength},
                                       {"firstHandoffAt", clientJsonText(clientWireInstant(firstHandoff))},
                                       {"participants", clientJsonTexts(participants)}};
        return clientWriteRequest("POST", clientOncallUrl(clientId, {QStringLiteral("rotations")}), &body);
    });
    return boardWrite(m_http, std::move(request));
}

// Name, time zone, cadence and turn length are sent on every call, so a caller changing one of
// them must pass the current values of the rest.
QCoro::Task<boost::json::object> OrbendOnCallBoardClient::updateRotationSettings(
    QString clientId, QString rotationId, QString name, QString timeZone, RotationCadence cadence,
    int turnLength, std::optional<QDateTime> firstHandoff, QString expectedFingerprint)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(rotationId, "rotation id");
        boost::json::object body{{"name", clientJsonText(name)},
                                 {"timeZone", clientJsonText(timeZone)},
                                 {"cadence", clientJsonText(rotationCadenceWire(cadence))},
                                 {"shiftLength", turnLength}};
        // Left out rather than sent as null when the caller gives no hand-off, which keeps "not
        // mentioned" distinct from a value.
        if (firstHandoff)
            body["firstHandoffAt"] = clientJsonText(clientWireInstant(*firstHandoff));
        body["expectedFingerprint"] = clientJsonText(expectedFingerprint);
        return clientWriteRequest(
            "PATCH", clientOncallUrl(clientId, {QStringLiteral("rotations"), rotationId}), &body);
    });
    return boardWrite(m_http, std::move(request));
}

// Sends the whole list in its new order, not a difference: to add or drop one person, pass
// everyone who should be in the rotation afterwards.
QCoro::Task<boost::json::object> OrbendOnCallBoardClient::setRotationParticipants(
    QString clientId, QString rotationId, QStringList orderedUserIds, std::optional<QString> keepOnCall,
    QString expectedFingerprint, bool confirm, bool confirmHandoff)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(rotationId, "rotation id");
        boost::json::object body{{"orderedUserIds", clientJsonTexts(orderedUserIds)}};
        // Optional members appear only when they are set, and the two confirmations only when
        // true. They are separate flags, so confirming the change does not also confirm the
        // hand-off.
        if (keepOnCall)
            body["keepOnCall"] = clientJsonText(*keepOnCall);
        body["expectedFingerprint"] = clientJsonText(expectedFingerprint);
        if (confirm)
            body["confirm"] = true;
        if (confirmHandoff)
            body["confirmHandoff"] = true;
        return clientWriteRequest("PUT",
                                  clientOncallUrl(clientId, {QStringLiteral("rotations"), rotationId,
                                                             QStringLiteral("participants")}),
                                  &body);
    });
    return boardWrite(m_http, std::move(request));
}

// The user id goes into the body and so is not checked as a path segment; only the site and the
// rotation are part of the path.
QCoro::Task<boost::json::object> OrbendOnCallBoardClient::setRotationActive(QString clientId,
                                                                            QString rotationId,
                                                                            QString goalertUserId,
                                                                            QString expectedFingerprint)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(rotationId, "rotation id");
        const boost::json::object body{{"goalertUserId", clientJsonText(goalertUserId)},
                                       {"expectedFingerprint", clientJsonText(expectedFingerprint)}};
        return clientWriteRequest(
            "PUT",
            clientOncallUrl(clientId, {QStringLiteral("rotations"), rotationId, QStringLiteral("active")}),
            &body);
    });
    return boardWrite(m_http, std::move(request));
}

// Creates the schedule with a name and time zone only; its people and their hours follow through
// setSchedulePerson. The answer is returned as it came, without picking out an id.
QCoro::Task<boost::json::object> OrbendOnCallBoardClient::createSchedule(QString clientId, QString name,
                                                                         QString timeZone)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        const boost::json::object body{{"name", clientJsonText(name)},
                                       {"timeZone", clientJsonText(timeZone)}};
        return clientWriteRequest("POST", clientOncallUrl(clientId, {QStringLiteral("schedules")}), &body);
    });
    return boardWrite(m_http, std::move(request));
}

// Takes the same bare form as deleting a policy or a rotation.
QCoro::Task<boost::json::object> OrbendOnCallBoardClient::deleteSchedule(QString clientId, QString scheduleId)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(scheduleId, "schedule id");
        return clientWriteRequest(
            "DELETE", clientOncallUrl(clientId, {QStringLiteral("schedules"), scheduleId}), nullptr);
    });
    return boardWrite(m_http, std::move(request));
}

QCoro::Task<boost::json::object>
OrbendOnCallBoardClient::setSchedulePerson(QString clientId, QString scheduleId, QString goalertUserId,
                                           HoursSet hours, QString expectedFingerprint)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(scheduleId, "schedule id");
        clientRequireSegment(goalertUserId, "person id");
        // The fingerprint joins "windows" at the top level of the body. An empty HoursSet is still
        // sent, as an empty list; taking the person off is the job of removeSchedulePerson.
        boost::json::object body = hours.toJson();
        body["expectedFingerprint"] = clientJsonText(expectedFingerprint);
        return clientWriteRequest("PUT",
                                  clientOncallUrl(clientId, {QStringLiteral("schedules"), scheduleId,
                                                             QStringLiteral("people"), goalertUserId}),
                                  &body);
    });
    return boardWrite(m_http, std::move(request));
}

// Addresses the same path as setSchedulePerson, but as a DELETE, so the fingerprint and
// confirmation move from the body to the query.
QCoro::Task<boost::json::object>
OrbendOnCallBoardClient::removeSchedulePerson(QString clientId, QString scheduleId, QString goalertUserId,
                                              bool confirm, QString expectedFingerprint)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(scheduleId, "schedule id");
        clientRequireSegment(goalertUserId, "person id");
        return clientWriteRequest("DELETE",
                                  clientOncallUrl(clientId,
                                                  {QStringLiteral("schedules"), scheduleId,
                                                   QStringLiteral("people"), goalertUserId},
                                                  clientConfirmQuery(confirm, expectedFingerprint)),
                                  nullptr);
    });
    return boardWrite(m_http, std::move(request));
}

// Nothing here checks that the end follows the start or that the user ids fit the intent, so the
// caller must pair them, for instance both ids for a replacement. If the answer is lost the call
// fails although the cover may exist; BoardSchedule::covers on a later read shows whether it does.
QCoro::Task<CoverBooking> OrbendOnCallBoardClient::createCover(QString clientId, QString scheduleId,
                                                               CoverIntent intent, QDateTime start,
                                                               QDateTime end,
                                                               std::optional<QString> addUserId,
                                                               std::optional<QString> removeUserId)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        // The schedule is named in the body, so the site is the only id checked as a segment.
        boost::json::object body{{"scheduleId", clientJsonText(scheduleId)},
                                 {"intent", clientJsonText(coverIntentWire(intent))},
                                 {"start", clientJsonText(clientWireInstant(start))},
                                 {"end", clientJsonText(clientWireInstant(end))}};
        if (addUserId)
            body["addUserId"] = clientJsonText(*addUserId);
        if (removeUserId)
            body["removeUserId"] = clientJsonText(*removeUserId);
        return clientWriteRequest("POST", clientOncallUrl(clientId, {QStringLiteral("cover")}), &body);
    });
    // The requested schedule id goes along as the fallback for an answer that does not name one.
    return coverBooking(m_http, std::move(request), scheduleId);
}

// Takes the two values a CoverBooking holds. The cover is named in the path and its schedule in
// the query, so only the former must be a single segment.
QCoro::Task<boost::json::object> OrbendOnCallBoardClient::deleteCover(QString clientId, QString coverId,
                                                                      QString scheduleId)
{
    Prepared request = clientPrepare([&] {
        clientRequireSegment(clientId, "site");
        clientRequireSegment(coverId, "cover id");
        const http::QueryItems query{{QStringLiteral("scheduleId"), scheduleId}};
        return clientWriteRequest(
            "DELETE", clientOncallUrl(clientId, {QStringLiteral("cover"), coverId}, query), nullptr);
    });
    return boardWrite(m_http, std::move(request));
}

} // namespace vo

// The backend's answers to edits of a site's on-call setup: a chain's
// repeat, a step removed with the user's confirmation, a rotation's people,
// a schedule member removed, a policy deleted, and cover booked. Input: a
// status line and the body, the answer to every one of those edits.
//
// A refusal (a code and a message, under "detail" or at top level) arrives
// as OnCallRefusal whatever its status, and keeps its code and status; every
// other failure is an application exception, never a connection problem for
// an answer that came but did not read. A 2xx gives the answer's object (an
// empty one for anything else), and booked cover the answer's own ids. Each
// edit sends one request that the transport never sends again.

#include "app/core/error/app_exception.h"
#include "app/features/team/oncall_board_client.h"
#include "fuzz/fuzz_async.h"
#include "lib/json/reader.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

using vo::fuzz::require;

struct Expect {
    bool ok;
    bool readable;
    std::optional<QString> code; // the refusal's, when the body carries one
    boost::json::object object;  // what a 2xx answers
};

QString trimmedText(const boost::json::object &o, const char *key)
{
    const boost::json::value *v = o.if_contains(key);
    return v && v->is_string() ? json::toQString(v->get_string()).trimmed() : QString();
}

std::optional<QString> refusalCode(const std::optional<boost::json::value> &body)
{
    if (!body || !body->is_object())
        return std::nullopt;
    const boost::json::object *o = &body->get_object();
    if (const boost::json::value *detail = o->if_contains("detail"); detail && detail->is_object())
        o = &detail->get_object();
    const QString code = trimmedText(*o, "code");
    if (code.isEmpty() || trimmedText(*o, "message").isEmpty())
        return std::nullopt;
    return code;
}

void checkInstant(const std::optional<QDateTime> &at)
{
    require(!at || (at->isValid() && at->timeSpec() == Qt::UTC), "a refusal's window is a valid UTC instant");
}

template <typename T, typename Check>
void edit(const vo::fuzz::OneAnswer &input, QCoro::Task<T> task, const Expect &expect, Check check)
{
    const vo::fuzz::Answer &answer = input.answer();
    try {
        check(vo::fuzz::runNow(std::move(task)));
        require(expect.ok && expect.readable, "only a 2xx that reads is taken");
    } catch (const vo::OnCallRefusal &r) {
        require(!expect.ok && expect.code == r.code, "a refusal keeps its code", r.code);
        require(r.status == answer.status, "a refusal keeps its status");
        require(!r.message.isEmpty(), "a refusal says why");
        checkInstant(r.conflictingWindow.start);
        checkInstant(r.conflictingWindow.end);
    } catch (const vo::AppException &e) {
        require(!expect.code || expect.ok, "a refusal is never told as another failure", e.message());
        require(!expect.ok || !expect.readable, "a 2xx that reads never fails", e.message());
        if (expect.ok)
            require(!dynamic_cast<const vo::NetworkException *>(&e),
                    "an answer that did not read is no connection problem", e.message());
    }
    vo::fuzz::requireSentOnce(vo::fuzz::sharedCanned(), true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = vo::fuzz::oneAnswer(data, size);
    if (!input)
        return 0;
    const auto &body = input->body;
    Expect expect{input->ok, input->readable, refusalCode(body), {}};
    if (expect.ok)
        expect.code.reset(); // a 2xx is taken whatever it says
    if (body && body->is_object())
        expect.object = body->get_object();

    const QString site = QStringLiteral("north-works");
    const QString fingerprint = QStringLiteral("fp-1");
    vo::OrbendOnCallBoardClient client(vo::fuzz::sharedClient());
    const auto sameObject = [&](const boost::json::object &o) {
        require(o == expect.object, "a taken edit answers the body's object");
    };
    vo::fuzz::sharedCanned().reset(input->answers);
    edit(*input, client.setChainRepeat(site, QStringLiteral("pol-1"), 2, fingerprint), expect, sameObject);
    edit(*input,
         client.removeChainStep(site, QStringLiteral("pol-1"), QStringLiteral("step-2"), true, fingerprint),
         expect, sameObject);
    edit(*input,
         client.setRotationParticipants(site, QStringLiteral("rot-1"),
                                        {QStringLiteral("u1"), QStringLiteral("u2")}, QStringLiteral("u1"),
                                        fingerprint, false, true),
         expect, sameObject);
    edit(*input,
         client.removeSchedulePerson(site, QStringLiteral("sch-1"), QStringLiteral("u2"), true, fingerprint),
         expect, sameObject);
    edit(*input, client.deletePolicy(site, QStringLiteral("pol-9")), expect, sameObject);
    const QDateTime start(QDate(2026, 3, 14), QTime(18, 0), QTimeZone::utc());
    edit(*input,
         client.createCover(site, QStringLiteral("sch-1"), vo::CoverIntent::replace, start,
                            start.addSecs(43200), QStringLiteral("u1"), QStringLiteral("u2")),
         expect, [&](const vo::CoverBooking &booking) {
             const boost::json::value *id = expect.object.if_contains("id");
             const boost::json::value *schedule = expect.object.if_contains("scheduleId");
             require(booking.id == (id && id->is_string() ? json::toQString(id->get_string()) : QString()),
                     "the booking is the answer's", booking.id);
             require(booking.scheduleId == (schedule && schedule->is_string()
                                                ? json::toQString(schedule->get_string())
                                                : QStringLiteral("sch-1")),
                     "the booking's schedule is the answer's, else the one asked for", booking.scheduleId);
         });
    return 0;
}

// The backend's answers about the user's own contact methods of a site
// (/me/notify/<site>): the routing document, adding, verifying and changing a
// method, resending its code, deleting it, and the push switch. Input: a
// status line and the body, the answer to every one of those calls.
//
// Every call gives its value or a NotifyException, never anything else. A
// refusal keeps its status and its code; a 2xx that did not read is not told
// as a connection problem; a change whose answer names no method is the
// "read back" failure, never a silent success. Each call sends one request,
// and no write may be sent again by the transport.

#include "app/core/error/app_exception.h"
#include "app/features/notify/orbend_notify_client.h"
#include "fuzz/fuzz_async.h"
#include "lib/json/reader.h"

#include <QDateTime>

namespace {

using vo::fuzz::require;

struct Expect {
    bool ok;                     // a 2xx
    std::optional<QString> code; // the refusal's code, as the body gives it
    bool readable;               // the body read (or there was none)
};

std::optional<QString> detailCode(const std::optional<boost::json::value> &body)
{
    if (!body || !body->is_object())
        return std::nullopt;
    const boost::json::value *detail = body->get_object().if_contains("detail");
    if (!detail || !detail->is_object())
        return std::nullopt;
    const boost::json::value *code = detail->get_object().if_contains("code");
    if (!code || !code->is_string())
        return std::nullopt;
    const QString text = json::toQString(code->get_string()).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

void checkInstant(const std::optional<QDateTime> &at, const char *what)
{
    require(!at || (at->isValid() && at->timeSpec() == Qt::UTC), what);
}

void checkFailure(const vo::NotifyException &e, const vo::fuzz::Answer &answer, const Expect &expect,
                  bool answersWithMethod)
{
    require(e.cause != nullptr && !e.text().isEmpty(), "a failure says what happened", e.toString());
    checkInstant(e.cooldownEndsAt, "a cool-down ends at a valid UTC instant");
    if (!expect.ok) {
        require(e.status == answer.status, "a refusal keeps its status", e.toString());
        require(e.code == expect.code, "a refusal keeps its code", e.toString());
        return;
    }
    if (!expect.readable) {
        require(e.status == answer.status, "an unreadable answer keeps its status", e.toString());
        require(!dynamic_cast<const vo::NetworkException *>(e.cause.get()),
                "an answer that did not read is no connection problem", e.toString());
        return;
    }
    require(answersWithMethod && e.code == QStringLiteral("read_back_failed"),
            "a 2xx that reads fails only a change whose answer names no method", e.toString());
}

template <typename T, typename Check>
void call(const vo::fuzz::OneAnswer &input, QCoro::Task<T> task, const Expect &expect, bool answersWithMethod,
          bool write, Check check)
{
    try {
        check(vo::fuzz::runNow(std::move(task)));
        require(expect.ok && expect.readable, "only a 2xx that reads succeeds");
    } catch (const vo::NotifyException &e) {
        checkFailure(e, input.answer(), expect, answersWithMethod);
    }
    vo::fuzz::requireSentOnce(vo::fuzz::sharedCanned(), write);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = vo::fuzz::oneAnswer(data, size);
    if (!input)
        return 0;
    const Expect expect{input->ok, detailCode(input->body), input->readable};

    const QString site = QStringLiteral("north-works");
    const QString method = QStringLiteral("cm-1");
    vo::OrbendNotifyClient client(vo::fuzz::sharedClient());
    const auto methodChecks = [](const vo::NotifyMethod &m) {
        require(!m.id.isEmpty(), "a method has an id");
        checkInstant(m.cooldownEndsAt, "a method's cool-down ends at a valid UTC instant");
    };
    vo::fuzz::sharedCanned().reset(input->answers);
    call(*input, client.read(site), expect, false, false, [&](const vo::NotifySelf &) {});
    call(*input,
         client.addMethod(site, QStringLiteral("sms"), QStringLiteral("Mobile"),
                          QStringLiteral("+447700900123")),
         expect, false, true, [](const vo::NotifyAddReceipt &r) {
             require(r.id == r.id.trimmed(), "a receipt's id is trimmed");
             checkInstant(r.cooldownEndsAt, "a receipt's cool-down ends at a valid UTC instant");
         });
    call(*input, client.verify(site, method, 123456), expect, true, true, methodChecks);
    call(*input, client.resend(site, method), expect, false, true, [](const vo::NotifyResendReceipt &r) {
        checkInstant(r.cooldownEndsAt, "a resend's cool-down ends at a valid UTC instant");
    });
    call(*input, client.setRules(site, method, {0, 5, 15}, false), expect, true, true, methodChecks);
    call(*input, client.rename(site, method, QStringLiteral("Desk phone")), expect, true, true, methodChecks);
    call(*input, client.setStatusUpdates(site, method, true), expect, true, true, methodChecks);
    call(*input, client.deleteMethod(site, method), expect, false, true,
         [](const vo::NotifyDeleteReceipt &) {});
    call(*input, client.enablePush(site), expect, true, true, methodChecks);
    call(*input, client.disablePush(site), expect, true, true, methodChecks);
    return 0;
}
